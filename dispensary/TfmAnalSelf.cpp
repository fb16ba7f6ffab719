// The results window's behaviour: set-up, showing a result, a new result,
// the header boxes, the sheet's events, save, cancel, delete, navigation,
// the chart, the fixation and the print.
#include "dispensary/TfmAnalSelf.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "reports/api/ReportLinks.h"
#include "core/TDatamod.h"
#include "core/TUserInfo.h"
#include "core/qelCommon.h"
#include "dispensary/AnalysisRoutines.h"
#include "dispensary/AnalysisWidgets.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/CellFormat.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::FieldBinding;
namespace kit = platform::ui::kit;
namespace sheet = platform::sheet;

namespace {

// RGB(244, 243, 234) as the sheet keeps colours (blue in the high byte).
constexpr quint32 kPatternColour = (234u << 16) | (243u << 8) | 244u;
// The same shade as kPatternColour, here in red, green, blue order; a change to one has to be made
// in the other to keep the chart and the sheet alike.
const QColor kChartBackground(244, 243, 234);
// PrepareSheet frames the rows down to this one whatever the number of parameters; the rows really
// in use are counted by m_paramCount.
constexpr int kLastFormattedRow = 91;
const QString kCodeMissing = QStringLiteral("Такой код отсутствует в справочнике");

// Gives null when there is no data module, so callers test the pointer before touching the data.
ClientDataSet *ds(const char *name)
{
    return Datamod ? Datamod->dataSet(QString::fromLatin1(name)) : nullptr;
}

ShownPatientRow patient()
{
    return currentPatient().RowOf(Datamod);
}

QString patientText(const char *field)
{
    // With no patient row the answer is an empty string, which the title and the printed form
    // simply leave out.
    const ShownPatientRow p = patient();
    return p.Has() ? p.FieldByName(QString::fromLatin1(field)).AsString() : QString();
}

// Turns the number of decimals into a sheet format: with 2 the value 3.456 is shown as 3.46. A
// null or a number outside 0 to 3 gives an empty string, and FormShow then sets no format.
QString numberFormatOf(const QVariant &dz)
{
    if (!dz.isValid() || dz.isNull())
        return {};
    switch (dz.toInt()) {
    case 0: return QStringLiteral("# ##0");
    case 1: return QStringLiteral("0.0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("0.000");
    default: return {};
    }
}

// A norm bound as the books show a number: "120", "3,5" (no trailing zeros).
QString boundText(const platform::db::Field &field)
{
    QString text = field.AsString();
    // Zeros are cut only behind a comma, so "120" keeps its last one. "3,50" becomes "3,5", and
    // "4,00" loses both zeros and then the comma, leaving "4".
    if (text.contains(QLatin1Char(','))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char(',')))
            text.chop(1);
    }
    return text;
}

// "I10." and " I10 " are "I10"; the lone point of an empty box is nothing.
QString icdCode(const QString &text)
{
    QString code = text.trimmed();
    if (code.endsWith(QLatin1Char('.')))
        code.chop(1);
    // The second trim is for a space before the point: "I10 ." is first cut to "I10 " and only
    // here becomes "I10".
    return code.trimmed();
}

void codeMissing()
{
    platform::ui::messages().show(
        platform::ui::Message{platform::ui::kErrorCaption, kCodeMissing, platform::ui::MessageIcon::Error});
}

// True for a new row as well as for a changed one; callers that must tell them apart use Adding
// and Changing.
bool isEditing(const ClientDataSet *d)
{
    return d && (d->State() == DataSetState::Edit || d->State() == DataSetState::Insert);
}

} // namespace

// Reads what the window needs from the analysis itself: the tariff, which NewResult offers as the
// cost, and the name of the printed form. If the analysis is not found, both members keep their
// initial values.
TfmAnalSelf::TfmAnalSelf(int analysisCode, QWidget *parent) : kit::Window(parent), m_code(analysisCode)
{
    setObjectName(QStringLiteral("fmAnalSelf"));
    resize(900, 620);
    if (Datamod) {
        const auto head = Datamod->SQLConnection1.query(
            QStringLiteral("SELECT CAST(COALESCE(TARIF, 0) AS DOUBLE PRECISION), OUTFORM FROM ANALYSIS WHERE KOD = ?"),
            {analysisCode});
        if (!head.rows.isEmpty()) {
            m_tariff = head.rows[0].at(0).toDouble();
            m_outForm = head.rows[0].at(1).toString();
        }
    }
    BuildWindow();
    // The window is registered after its widgets exist, so code reaching it through the data
    // module does not meet a half-built one.
    if (Datamod)
        Datamod->AnalysisResults = this;
}

TfmAnalSelf::~TfmAnalSelf()
{
    // Another window may have registered itself since; comparing the pointer keeps its entry from
    // being wiped.
    if (Datamod && Datamod->AnalysisResults == this)
        Datamod->AnalysisResults = nullptr;
    // The data set can outlive the window, so the handler set by FormShow is taken off it here.
    if (ClientDataSet *r = results())
        r->AfterScroll = nullptr;
}

// Loads the parameters of the analysis and the patient's results for it. It has to run before the
// window is shown, because FormShow fills the sheet from these data sets and does not open them.
void TfmAnalSelf::OpenDataSets(int analysisCode, int idp)
{
    ClientDataSet *params = ds("cdsAPar");
    ClientDataSet *r = ds("cdsAself");
    if (!params || !r)
        return;
    // Both sets are closed before their parameters change, so that Open runs the query with the
    // new values.
    params->Close();
    params->Params().ParamByName(QStringLiteral("P_KODAN")).SetAsInteger(analysisCode);
    // With the handler off, the moves made by Open and Last do not call into a results window;
    // FormShow sets it again.
    r->AfterScroll = nullptr;
    params->Open();
    r->Close();
    r->Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(idp);
    r->Params().ParamByName(QStringLiteral("P_KODAN")).SetAsInteger(analysisCode);
    r->Open();
    r->Last();
}

void TfmAnalSelf::CloseDataSets()
{
    // The scroll handler goes first, so that closing the results cannot trigger it.
    ClientDataSet *params = ds("cdsAPar");
    ClientDataSet *r = ds("cdsAself");
    if (r) {
        r->AfterScroll = nullptr;
        r->Close();
    }
    if (params)
        params->Close();
}

ClientDataSet *TfmAnalSelf::results() const
{
    return ds("cdsAself");
}

sheet::Workbook &TfmAnalSelf::book() const
{
    // The sheet view is created in BuildWindow, so this must not be called before that.
    return *Book->book();
}

// Tells a result that is not stored yet from a stored one being changed: UpdateActions leaves it
// out of its count, and bDeleteClick drops it instead of deleting.
bool TfmAnalSelf::Adding() const
{
    const ClientDataSet *r = results();
    return r && r->State() == DataSetState::Insert;
}

bool TfmAnalSelf::Changing() const
{
    const ClientDataSet *r = results();
    return r && r->State() == DataSetState::Edit;
}

// Creates the widgets and connects them, but shows no result yet; that is left to FormShow. The
// handlers read the current row, m_row and the change flags at the time they run.
void TfmAnalSelf::BuildWindow()
{
    auto *root = new QVBoxLayout(this);
    auto *head = new QGridLayout;
    root->addLayout(head);
    const auto caption = [&](const QString &text, int row, int col) {
        head->addWidget(new QLabel(text, this), row, col);
    };
    const auto box = [&](QLineEdit *&e, const char *name, int row, int col, int width = 70) {
        e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaximumWidth(width);
        head->addWidget(e, row, col);
    };
    const auto label = [&](QLabel *&l, const char *name, int row, int col, int span = 1) {
        l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        head->addWidget(l, row, col, 1, span);
    };
    caption(QStringLiteral("Дата анализа"), 0, 0);
    dteDate = kit::dateBox(this, "dteDate");
    head->addWidget(dteDate, 0, 1);
    caption(QStringLiteral("Код МКБ"), 0, 2);
    box(edMKB, "edMKB", 0, 3);
    edMKB->setMaxLength(6);
    // Every part of the pattern is optional, so an empty box and a half-typed code are accepted.
    // The longest match, such as "I10.15", has exactly the six characters allowed above.
    edMKB->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[A-Za-z]?[0-9]{0,2}\\.?[0-9]{0,2}")), edMKB));
    // setText does not emit textEdited, so writing the capitals back does not call this handler
    // again.
    connect(edMKB, &QLineEdit::textEdited, edMKB, [this](const QString &text) {
        if (text != text.toUpper())
            edMKB->setText(text.toUpper());
    });
    label(laMKB, "laMKB", 0, 4, 3);
    caption(QStringLiteral("Стоимость"), 1, 0);
    box(edCost, "edCost", 1, 1);
    caption(QStringLiteral("Вид оплаты"), 1, 2);
    box(edPayment, "edPayment", 1, 3);
    label(laPayment, "laPayment", 1, 4);
    caption(QStringLiteral("Отделение"), 2, 0);
    box(edDepart, "edDepart", 2, 1);
    label(laDepart, "laDepart", 2, 2, 2);
    caption(QStringLiteral("Анализ проводил:"), 2, 4);
    box(edSpec, "edSpec", 2, 5);
    label(laSpec, "laSpec", 2, 6);
    head->setColumnStretch(6, 1);

    auto *middle = new QHBoxLayout;
    root->addLayout(middle, 1);
    Book = new sheet::SheetView(this);
    Book->setObjectName(QStringLiteral("Book"));
    middle->addWidget(Book, 3);
    chartData.background = kChartBackground;
    chartData.titleFont = QFontDatabase::families().contains(QStringLiteral("Arial")) ? QFont(QStringLiteral("Arial"))
                                                                                     : QFont();
    chartData.titleFont.setBold(true);
    // The chart itself is made when it is first shown: its library is loaded then.
    chartView = new QWidget(this);
    chartView->setObjectName(QStringLiteral("chartView"));
    auto *chartLayout = new QVBoxLayout(chartView);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartView->hide();
    middle->addWidget(chartView, 2);

    // A child of the sheet, so that ShowChoices can lay it over the cell being filled.
    lbChoices = new QListWidget(Book);
    lbChoices->setObjectName(QStringLiteral("lbChoices"));
    lbChoices->hide();
    dbgDates = new platform::ui::DataGrid(this);
    dbgDates->setObjectName(QStringLiteral("dbgDates"));
    dbgDates->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgDates->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbgDates->hide();
    head->addWidget(dbgDates, 3, 1, 1, 3);

    auto *buttons = new QHBoxLayout;
    root->addLayout(buttons);
    const auto button = [&](QPushButton *&b, const char *name, const QString &text) {
        b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // Enter is used to walk through the boxes; an auto-default button would be pressed by it
        // instead.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    };
    button(bPrior, "bPrior", QStringLiteral("<<"));
    button(bNext, "bNext", QStringLiteral(">>"));
    button(bAdd, "bAdd", QStringLiteral("Добавить запись"));
    button(bDelete, "bDelete", QStringLiteral("Удалить"));
    cbChart = new QCheckBox(QStringLiteral("Диаграмма"), this);
    cbChart->setObjectName(QStringLiteral("cbChart"));
    cbChart->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    buttons->addWidget(cbChart);
    cbFix = new QCheckBox(QStringLiteral("Фиксация анализа"), this);
    cbFix->setObjectName(QStringLiteral("cbFix"));
    cbFix->setToolTip(QStringLiteral("Зафиксировать работу с этим анализом"));
    buttons->addWidget(cbFix);
    buttons->addStretch(1);
    button(bPrint, "bPrint", QStringLiteral("Печать анализа"));
    bPrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    button(bSave, "bSave", QStringLiteral("Сохранить"));
    button(bCancel, "bCancel", QStringLiteral("Отменить"));
    kit::markWindowCancel(bCancel);

    // The ICD box is the one header box without a binding: its text is set by hand when a row is
    // shown or started, and bSaveClick carries it into the row.
    if (ClientDataSet *r = results()) {
        FieldBinding::bind(dteDate, r, QStringLiteral("DATEA"))->setWriteAtOnce(true);
        FieldBinding::bind(edCost, r, QStringLiteral("COST"))->setWriteAtOnce(true);
        FieldBinding::bind(edPayment, r, QStringLiteral("PAYMENT"))->setWriteAtOnce(true);
        FieldBinding::bind(edDepart, r, QStringLiteral("DEPART"))->setWriteAtOnce(true);
        FieldBinding::bind(edSpec, r, QStringLiteral("SPEC"))->setWriteAtOnce(true);
        // The date list shows the results data set itself, so it shares its current row with the
        // header boxes.
        dbgDates->setDataSet(r);
        dbgDates->gridModel()->setColumns({platform::ui::DataSetGridModel::Column{QStringLiteral("DATEA"),
                                                                                   QStringLiteral("Дата")}});
        connect(r, &ClientDataSet::stateChanged, this, &TfmAnalSelf::UpdateActions);
    }
    // The header changed: one of its columns written (by its box or a
    // picker), not a row shown or started.
    if (ClientDataSet *r = results())
        connect(r, &ClientDataSet::recordChanged, this, [this](platform::db::Field *field) {
            static const QStringList header{QStringLiteral("DATEA"), QStringLiteral("PAYMENT"),
                                            QStringLiteral("DEPART"), QStringLiteral("COST"), QStringLiteral("SPEC")};
            // NewResult sets m_loading while it fills in the defaults, so a fresh row does not
            // count as changed and "Сохранить" stays disabled until the user enters something.
            if (!m_loading && field && header.contains(field->FieldName(), Qt::CaseInsensitive)) {
                HeaderChanged = true;
                UpdateActions();
            }
        });

    connect(bSave, &QPushButton::clicked, this, [this] { bSaveClick(); });
    connect(bCancel, &QPushButton::clicked, this, &TfmAnalSelf::bCancelClick);
    connect(bDelete, &QPushButton::clicked, this, &TfmAnalSelf::bDeleteClick);
    connect(bPrior, &QPushButton::clicked, this, &TfmAnalSelf::bPriorClick);
    connect(bNext, &QPushButton::clicked, this, &TfmAnalSelf::bNextClick);
    connect(bAdd, &QPushButton::clicked, this, [this] {
        NewResult();
        UpdateActions();
    });
    connect(cbChart, &QCheckBox::clicked, this, &TfmAnalSelf::cbChartClick);
    connect(cbFix, &QCheckBox::clicked, this, &TfmAnalSelf::cbFixClick);
    connect(bPrint, &QPushButton::clicked, this, &TfmAnalSelf::Print);

    // The sheet's events.
    connect(Book, &sheet::SheetView::SelChange, this, &TfmAnalSelf::SelChange);
    // A cell with a fixed list of values is not typed into: the in-cell editor is refused, and the
    // list appears once the sheet has finished handling the event.
    connect(Book, &sheet::SheetView::StartEdit, this, [this](QString &, bool &cancel) {
        if (book().NumberRC(m_row, ColChoice) == 1) {
            cancel = true;
            QTimer::singleShot(0, this, [this] { ShowChoices(); });
        }
    });
    // Finishing an in-cell edit marks the sheet as changed without comparing the new text with the
    // old.
    connect(Book, &sheet::SheetView::EndEdit, this, [this](const QString &, bool &) {
        SheetChanged = true;
        UpdateActions();
    });
    connect(Book, &sheet::SheetView::KeyDown, this, [this](int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Escape) {
            // Clearing the key tells the sheet that it has been dealt with. The first Esc closes a
            // visible chart, and the next one asks to close the window.
            key = 0;
            if (chartView->isVisible()) {
                chartView->hide();
                cbChart->setChecked(false);
            } else {
                CloseAsked();
            }
        }
    });
    // Esc elsewhere in the window takes the chart away first.
    kit::onKey(this, Qt::Key_Escape, [this] {
        if (!chartView->isVisible())
            return false;
        chartView->hide();
        cbChart->setChecked(false);
        return true;
    });
    // The sheet cell is written only by Enter or a double click; Esc below hides the list and
    // leaves the cell as it was.
    kit::onEnter(lbChoices, [this] {
        ChooseValue();
        return true;
    });
    // Item views receive mouse events on their viewport, so the handler is attached there and not
    // to the list.
    kit::onDoubleClick(lbChoices->viewport(), [this] {
        ChooseValue();
        return true;
    });
    kit::onKey(lbChoices, Qt::Key_Escape, [this] {
        lbChoices->hide();
        Book->setFocus();
        return true;
    });

    // The header boxes: look-ups on leaving, pickers on F3 and double click.
    const std::pair<QLineEdit *, bool (TfmAnalSelf::*)()> exits[] = {
        {edPayment, &TfmAnalSelf::edPaymentExit},
        {edDepart, &TfmAnalSelf::edDepartExit},
        {edSpec, &TfmAnalSelf::edSpecExit}};
    for (const auto &[box, exit] : exits)
        platform::ui::kit::onFieldLeft(box, [this, box = box, exit = exit] {
            // While the window closes, a wrong code must neither raise a message nor pull the
            // focus back.
            if (m_closing)
                return;
            // The focus change is still under way here, so going back to the box has to wait for
            // the event loop.
            if (!(this->*exit)())
                QTimer::singleShot(0, box, [box] { box->setFocus(); });
        });
    const std::pair<QLineEdit *, void (TfmAnalSelf::*)()> pickers[] = {{edPayment, &TfmAnalSelf::PickPayment},
                                                                       {edDepart, &TfmAnalSelf::PickDepart},
                                                                       {edSpec, &TfmAnalSelf::PickSpec}};
    for (const auto &[box, pick] : pickers) {
        const auto open = [this, pick = pick] {
            (this->*pick)();
            return true;
        };
        kit::onKey(box, Qt::Key_F3, open);
        kit::onDoubleClick(box, open);
    }
    // The ICD-10 code: its own shape (no mask), Enter by the order below.
    auto *icd = new kit::IcdField(edMKB, laMKB, false);
    // Enter in this box already runs edMKBExit through enterTo below, so a second check on the
    // same key is switched off.
    icd->CheckOnEnter = false;
    icd->Check = [this] { return m_closing || edMKBExit(); };
    icd->Pick = [this] { PickMKB(); };
    // Enter: date, ICD code, cost, payment kind, department, researcher, "Сохранить".
    const auto enterTo = [this](QWidget *from, std::function<QWidget *()> next) {
        kit::onEnter(from, [next] {
            if (QWidget *to = next(); to && to->isEnabled())
                to->setFocus();
            return true;
        });
    };
    enterTo(dteDate, [this] { return edMKB; });
    enterTo(edMKB, [this]() -> QWidget * { return edMKBExit() ? edCost : nullptr; });
    enterTo(edCost, [this] { return edPayment; });
    enterTo(edPayment, [this]() -> QWidget * { return edPaymentExit() ? edDepart : nullptr; });
    enterTo(edDepart, [this]() -> QWidget * { return edDepartExit() ? edSpec : nullptr; });
    enterTo(edSpec, [this]() -> QWidget * { return edSpecExit() ? bSave : nullptr; });
    // The date list moves through the stored results: not over a row being entered.
    kit::onKey(dteDate, Qt::Key_F3, [this] {
        if (!isEditing(results())) {
            dbgDates->setVisible(true);
            dbgDates->setFocus();
        }
        return true;
    });
    kit::onKey(dteDate, Qt::Key_Escape, [this] {
        dbgDates->hide();
        return true;
    });
    kit::onDoubleClick(dteDate, [this] {
        // With fewer than two results there is no other date to go to, so a double click does not
        // open the list.
        if (ClientDataSet *r = results(); r && r->RecordCount() >= 2 && !isEditing(r)) {
            dbgDates->setVisible(true);
            dbgDates->setFocus();
        }
        return true;
    });
    // Choosing needs no search, because the list works on the results data set itself; hiding it
    // is enough. Esc shares this action and so does not go back to an earlier row.
    const auto chooseDate = [this] {
        dbgDates->hide();
        Book->setFocus();
        return true;
    };
    kit::onEnter(dbgDates, chooseDate);
    kit::onKey(dbgDates, Qt::Key_Escape, chooseDate);
    connect(dbgDates, &QAbstractItemView::clicked, this, [chooseDate] { chooseDate(); });
}

void TfmAnalSelf::Showing()
{
    // FormShow clears the sheet and may start a new result, so a second showing must not repeat
    // it.
    if (!m_setUp) {
        m_setUp = true;
        FormShow();
    }
}

// Builds the empty frame of the sheet: hidden service rows and columns, the headings in row 10 and
// the formatted area below. The formatting calls act on the current selection, so their order
// matters here.
void TfmAnalSelf::PrepareSheet()
{
    sheet::Workbook &b = book();
    b.SetShowRowHeading(false);
    b.SetShowColHeading(false);
    b.SetShowZeroValues(false);
    b.SetDefaultFont(QStringLiteral("Times New Roman"), 10);
    b.SetRowHidden(1, 9, true);
    b.SetColHidden(1, 19, true);
    b.SetColWidth(ColName, ColName, 10240);
    // Clears what an earlier filling left; the test avoids a range that ends above its own start.
    if (b.LastRow() >= kFirstRow)
        b.ClearRange(kFirstRow, 2, b.LastRow(), 24, sheet::kClearAll);
    b.SetTextRC(10, ColName, QStringLiteral("Исследуемый компонент"));
    b.SetTextRC(10, ColUnit, QStringLiteral("Единица измерения"));
    b.SetTextRC(10, ColResult, QStringLiteral("Результат"));
    b.SetTextRC(10, ColNorm, QStringLiteral("Норма"));
    b.SetRowHeight(10, 10, 566);
    b.SetColWidth(ColUnit, 25, 5120);
    b.SetFixedRows(10);
    b.SetFixedCols(21);
    // Leaves the rows selected when it returns, and the alignment set after the heading row relies
    // on that.
    const auto framed = [&b](int r1, int r2) {
        b.SetSelection(r1, ColName, r2, 24);
        b.SetPattern(1, kPatternColour, 0xFFFFFF);
        b.SetBorder(1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0);
    };
    framed(10, 10);
    b.SetAlignment(sheet::kAlignCenter, true, sheet::kAlignVCenter, 0);
    framed(kFirstRow, kLastFormattedRow);
    b.SetRowHeight(kFirstRow, kLastFormattedRow, 340);
    // The result column is turned white after the whole block has been coloured; done the other
    // way round, the colour would cover it.
    b.SetSelection(kFirstRow, ColResult, kLastFormattedRow, ColResult);
    b.SetPattern(0, 0xFFFFFF, 0xFFFFFF);
    b.SetSelection(kFirstRow, ColUnit, kLastFormattedRow, 24);
    b.SetAlignment(sheet::kAlignCenter, true, sheet::kAlignBottom, 0);
}

// Fills the window from the open data sets: first the sheet's frame, then a row for each
// parameter, then the stored result, and finally a new one if the user may edit. Without either
// data set nothing is shown.
void TfmAnalSelf::FormShow()
{
    ClientDataSet *r = results();
    ClientDataSet *params = ds("cdsAPar");
    if (!r || !params)
        return;
    r->AfterScroll = [](ClientDataSet &d) {
        if (Datamod)
            Datamod->cdsAselfAfterScroll(d);
    };
    QStringList names{patientText("LAST_NAME"), patientText("FIRST_NAME"), patientText("MIDDLE_NAME")};
    // Empty parts are removed before joining, so a missing middle name leaves no stray space in
    // the title.
    names.removeAll(QString());
    setWindowTitle(names.join(QLatin1Char(' ')));
    HeaderChanged = SheetChanged = false;
    // Until this is switched on again at the end, SelChange returns at once. Otherwise selecting
    // cells for formatting would move m_row and rebuild the chart on each step.
    Book->SetDoSelChange(false);
    PrepareSheet();
    sheet::Workbook &b = book();

    m_loading = true;
    edMKB->setText(r->Active() && !r->IsEmpty() ? r->FieldByName(QStringLiteral("MKB")).AsString() : QString());
    m_loading = false;
    laMKB->setText(analyses::IcdName(icdCode(edMKB->text())).value_or(QString()));

    // The norms follow this exact text; a patient with another value, or no patient at all, is
    // treated as not male.
    const bool male = patientText("GENDER") == QStringLiteral("Мужской");
    // From here on the parameters are known by their place in the sheet: row kFirstRow + n holds
    // parameter n, counted from 0. Later loops go by this count and do not read cdsAPar again.
    m_paramCount = 0;
    int row = kFirstRow;
    if (params->Active())
        for (params->First(); !params->Eof(); params->Next(), ++row) {
            const auto text = [params](const char *f) {
                return params->FieldByName(QString::fromLatin1(f)).AsString();
            };
            // The number format applies to the selection, so the result cell is selected first.
            b.SetActiveCell(row, ColResult);
            b.SetSelection(row, ColResult, row, ColResult);
            if (const QString format = numberFormatOf(params->FieldByName(QStringLiteral("DZ")).Value());
                !format.isEmpty())
                b.SetNumberFormat(format);
            // The flag and the list are kept in cells of the row itself, where StartEdit and
            // ShowChoices look them up by row number.
            b.SetNumberRC(row, ColChoice, params->FieldByName(QStringLiteral("SELECTY")).AsInteger());
            if (b.NumberRC(row, ColChoice) == 1)
                b.SetTextRC(row, ColChoices, text("SELECTV"));
            b.SetTextRC(row, ColName, text("NAME"));
            b.SetTextRC(row, ColUnit, text("EDIZM"));
            // The first letter later decides between number and text, and those tests compare with
            // capitals, hence the upper case.
            const QString field = text("NAMEFIELD").trimmed().toUpper();
            b.SetTextRC(row, ColField, field);
            b.SetShowZeroValues(field.startsWith(QLatin1Char('N')));
            const auto norm = [params](const char *f) {
                return boundText(params->FieldByName(QString::fromLatin1(f)));
            };
            b.SetTextRC(row, ColNorm, analyses::NormText(male, norm("NORM1N"), norm("NORM1V"), norm("NORM2N"),
                                                         norm("NORM2V")));
            ++m_paramCount;
        }

    const bool any = r->Active() && !r->IsEmpty();
    if (any)
        ShowResultRecord();
    // 0 stands for no fixation, so the first test keeps it from ever matching an analysis code.
    cbFix->setChecked(CallerModeCode >= 1 && CallerModeCode == m_code);
    const bool edit = CurrentUser.LAB_ANAL_EDIT;
    Book->SetAllowInCellEditing(edit);
    for (QLineEdit *e : {edCost, edPayment, edDepart, edSpec, edMKB})
        e->setReadOnly(!edit);
    dteDate->setReadOnly(!edit);
    // A user with the right starts on an empty new result; the others see the last stored one.
    if (edit)
        NewResult();
    else if (any)
        r->Last();
    ShowHeaderNames();
    // Filling the window is not a change by the user, so the flags are cleared after it and before
    // UpdateActions reads them.
    HeaderChanged = SheetChanged = false;
    UpdateActions();
    Book->setFocus();
    b.SetActiveCell(kFirstRow, ColResult);
    b.SetSelection(kFirstRow, ColResult, kFirstRow, ColResult);
    // Set by hand, because SelChange is still switched off and would not record the row.
    m_row = kFirstRow;
    Book->SetDoSelChange(true);
}

void TfmAnalSelf::UpdateActions()
{
    const ClientDataSet *r = results();
    // A row being entered is not counted: two stored results and a new one give a RecordCount of 3
    // but a count of 2, which is just enough for the chart.
    const int count = r && r->Active() ? r->RecordCount() - (Adding() ? 1 : 0) : 0;
    const bool edit = CurrentUser.LAB_ANAL_EDIT;
    bPrior->setEnabled(count > 0);
    bNext->setEnabled(count > 0);
    cbChart->setEnabled(count >= 2);
    bAdd->setEnabled(edit);
    bDelete->setEnabled(edit);
    cbFix->setEnabled(edit);
    // Saving depends on the two change flags and not on the state of the data set, since a new
    // result is in Insert state before anything is typed.
    bSave->setEnabled(HeaderChanged || SheetChanged);
}

// Takes the codes from the current row, not from the boxes. With no row the values are null and
// the researcher's label is emptied.
void TfmAnalSelf::ShowHeaderNames()
{
    ClientDataSet *r = results();
    const bool row = r && r->Active() && !r->IsEmpty();
    const auto value = [&](const char *f) {
        return row ? r->FieldByName(QString::fromLatin1(f)).Value() : QVariant();
    };
    laSpec->setText(ResearcherName(value("SPEC")));
    laPayment->setText(analyses::BookName(QStringLiteral("cdsPaymentKind"), value("PAYMENT")).value_or(QString()));
    laDepart->setText(analyses::BookName(QStringLiteral("cdsDepart"), value("DEPART")).value_or(QString()));
}

// Gives the last name with initials, in the form "Last F.M." when all three parts are present. An
// empty or unknown code gives an empty string, which edSpecExit takes as not found.
QString TfmAnalSelf::ResearcherName(const QVariant &code)
{
    ClientDataSet *doctors = ds("cdsDoctor");
    if (!doctors || !code.isValid() || code.isNull() || code.toString().trimmed().isEmpty())
        return {};
    // The list of doctors is opened the first time a name is needed.
    if (!doctors->Active())
        doctors->Open();
    // Asking for three columns gives a list of three values; anything shorter is returned as plain
    // text.
    const QVariant found = doctors->Lookup(QStringLiteral("F_KOD"), code,
                                           QStringLiteral("F_LAST_NAME;F_FIRST_NAME;F_MIDDLE_NAME"));
    if (!found.isValid() || found.isNull())
        return {};
    const QVariantList names = found.toList();
    if (names.size() < 3)
        return found.toString();
    QString name = names.at(0).toString();
    if (const QString first = names.at(1).toString(); !first.isEmpty())
        name += QLatin1Char(' ') + first.left(1);
    if (const QString middle = names.at(2).toString(); !middle.isEmpty())
        name += QLatin1Char('.') + middle.left(1) + QLatin1Char('.');
    return name;
}

// Copies the current result into the sheet, with the column name stored in each parameter's row as
// the key. WriteValuesToRow is its counterpart.
void TfmAnalSelf::ShowResultRecord()
{
    ClientDataSet *r = results();
    // While NewResult works, m_loading blocks this, so a scroll cannot put old values into the
    // sheet.
    if (m_loading || !r || !r->Active() || !Book)
        return;
    const bool row = !r->IsEmpty();
    sheet::Workbook &b = book();
    for (int i = kFirstRow; i < kFirstRow + m_paramCount; ++i) {
        const QString field = b.TextRC(i, ColField);
        // With no row, or a column the data set does not have, the pointer is null: a numeric
        // parameter is then shown from 0 and a text one from an empty string.
        platform::db::Field *f = row ? r->FindField(field) : nullptr;
        if (field.startsWith(QLatin1Char('N')))
            b.SetNumberRC(i, ColResult, f ? f->AsFloat() : 0);
        else if (field.startsWith(QLatin1Char('C')))
            b.SetTextRC(i, ColResult, f ? f->AsString() : QString());
    }
    m_loading = true;
    edMKB->setText(row ? r->FieldByName(QStringLiteral("MKB")).AsString() : QString());
    m_loading = false;
    laMKB->setText(analyses::IcdName(icdCode(edMKB->text())).value_or(QString()));
    ShowHeaderNames();
}

// Starts a new result with its defaults and an empty result column. An unsaved row is cancelled
// first, so its values are lost.
void TfmAnalSelf::NewResult()
{
    ClientDataSet *r = results();
    if (!r || !Datamod)
        return;
    if (isEditing(r))
        r->Cancel();
    m_loading = true;
    // The guard resets the flag on each way out, also after an error; left set, it would stop
    // ShowResultRecord and hide header changes.
    auto loaded = qScopeGuard([this] { m_loading = false; });
    try {
        // The key is fetched before Append, so a failing generator leaves no started row behind.
        const int id = Datamod->SQLConnection1.scalar(QStringLiteral("SELECT F_ID FROM ASELF_GEN_ID")).toInt();
        r->Append();
        const QDate today = QDate::currentDate();
        r->FieldByName(QStringLiteral("ID")).SetValue(id);
        // bSaveClick compares this date with the current one and refuses to save on a later day.
        r->FieldByName(QStringLiteral("INPUTDATE")).SetAsDate(today);
        // Just the values go; the number formats set by FormShow stay on the cells.
        for (int i = kFirstRow; i < kFirstRow + m_paramCount; ++i)
            book().ClearRange(i, ColResult, i, ColResult, sheet::kClearValues);
        r->FieldByName(QStringLiteral("IDP")).SetValue(patient().Active() ? QVariant(currentPatient().Key()) : QVariant());
        r->FieldByName(QStringLiteral("KOD_AN")).SetValue(m_code);
        r->FieldByName(QStringLiteral("COST")).SetValue(m_tariff);
        r->FieldByName(QStringLiteral("USERID")).SetValue(CurrentUser.ID);
        ClientDataSet *initial = ds("cdsInitialValues");
        const auto initialValue = [initial](const char *f) {
            return initial && initial->Active() && !initial->IsEmpty()
                       ? initial->FieldByName(QString::fromLatin1(f)).Value()
                       : QVariant();
        };
        const QDate date = initialValue("DATE_AN").toDate();
        // The date from the initial values is offered if it is valid; a null or a missing set
        // falls back to today.
        r->FieldByName(QStringLiteral("DATEA")).SetAsDate(date.isValid() ? date : today);
        r->FieldByName(QStringLiteral("PAYMENT")).SetValue(initialValue("PAY_AN"));
        const QVariant spec = initialValue("LABOR_AN");
        // A code of 0 means no researcher and is stored as null, so that the box stays empty and
        // bSaveClick asks for one.
        r->FieldByName(QStringLiteral("SPEC")).SetValue(spec.isNull() || spec.toInt() == 0 ? QVariant() : spec);
    } catch (const std::exception &e) {
        // An error in the middle of the defaults would leave a partly filled row, so it is
        // dropped.
        if (isEditing(r))
            r->Cancel();
        platform::ui::error(kit::messageText(e));
        return;
    }
    ShowHeaderNames();
    // Not being bound, the ICD box would otherwise keep the code of the result shown before.
    edMKB->clear();
    laMKB->clear();
}

// Copies the result column of the sheet into the current row: "N" columns as numbers, the others
// as text. The row must already be in Edit or Insert state, which bSaveClick sees to.
void TfmAnalSelf::WriteValuesToRow()
{
    ClientDataSet *r = results();
    sheet::Workbook &b = book();
    for (int i = kFirstRow; i < kFirstRow + m_paramCount; ++i) {
        const QString field = b.TextRC(i, ColField);
        platform::db::Field *f = r->FindField(field);
        // A parameter whose column is empty or not in the data set is passed over, so the others
        // are still written.
        if (!f)
            continue;
        if (field.startsWith(QLatin1Char('N')))
            f->SetAsFloat(b.NumberRC(i, ColResult));
        else
            f->SetAsString(b.TextRC(i, ColResult));
    }
}

void TfmAnalSelf::StandardMessage(const QString &text)
{
    platform::ui::messages().show(platform::ui::Message{kit::applicationTitle(), text});
}

// Checks the header and the sheet, stores the result and closes the window. False means that a
// check, the user's answer or the posting stopped it; true means the window has been accepted.
bool TfmAnalSelf::bSaveClick()
{
    ClientDataSet *r = results();
    if (!r || !r->Active() || r->IsEmpty() || !Datamod)
        return false;
    if (r->FieldByName(QStringLiteral("INPUTDATE")).AsDate() != QDate::currentDate()) {
        StandardMessage(QStringLiteral("Изменять прошлые анализы запрещено!"));
        return false;
    }
    // Takes over a date still being typed, so that value() below does not return the previous one.
    dteDate->commitText();
    const QVariant date = dteDate->value();
    // 1 January 2000 itself is refused too; 2 January 2000 is the first date accepted.
    if (!date.isValid() || date.isNull() || date.toDate() <= QDate(2000, 1, 1)) {
        StandardMessage(QStringLiteral("Не верная дата!"));
        dteDate->setFocus();
        return false;
    }
    if (edPayment->text().trimmed().isEmpty()) {
        StandardMessage(QStringLiteral("Не задан вид оплаты!"));
        edPayment->setFocus();
        return false;
    }
    if (edSpec->text().isEmpty()) {
        StandardMessage(QStringLiteral("Не введен исследователь!"));
        edSpec->setFocus();
        return false;
    }
    // The question about a second result for the same date further down concerns new results
    // alone.
    const bool adding = Adding();
    // Typing in the sheet does not put the data set into Edit state, so a stored result is opened
    // for change here before its columns are written.
    if (!isEditing(r))
        r->Edit();
    WriteValuesToRow();
    bool given = false;
    for (int i = kFirstRow; i < kFirstRow + m_paramCount && !given; ++i) {
        const QString text = book().TextRC(i, ColResult).trimmed();
        // "0" counts as not filled in, because an empty numeric parameter can read as zero. A
        // result made up of nothing but zeros is therefore refused.
        given = !text.isEmpty() && text != QLatin1String("0");
    }
    if (!given) {
        StandardMessage(QStringLiteral("Не введены данные!"));
        return false;
    }
    if (adding) {
        // The new row has not been posted yet and is not in the count, so anything above 0 is
        // another result of this patient for the date. "No" is the default answer.
        const int same = Datamod->SQLConnection1
                             .scalar(QStringLiteral("select count(*) from ANALSELF where (IDP = ?) and (KOD_AN = ?) "
                                                    "and (DATEA = ?)"),
                                     {r->FieldByName(QStringLiteral("IDP")).Value(), m_code, date.toDate()})
                             .toInt();
        if (same > 0
            && platform::ui::askYesNo(QStringLiteral("Анализ на эту дату уже есть!\rСохранить еще один?"),
                                      platform::ui::kConfirmCaption, platform::ui::MessageButton::No)
                   != platform::ui::MessageButton::Yes) {
            dteDate->setFocus();
            return false;
        }
    }
    if (!edMKB->text().trimmed().isEmpty())
        r->FieldByName(QStringLiteral("MKB")).SetAsString(icdCode(edMKB->text()));
    if (HeaderChanged || SheetChanged) {
        if (!kit::applyGuarded(*r, QStringLiteral("Ошибка при сохранении анализа"), [r] { r->Post(); }))
            return false;
    }
    HeaderChanged = SheetChanged = false;
    // Set before accept, so that neither CloseQuery nor the checks on leaving a box hold the
    // window back.
    m_closing = true;
    QDialog::accept();
    return true;
}

void TfmAnalSelf::bCancelClick()
{
    ClientDataSet *r = results();
    if (isEditing(r)) {
        r->Cancel();
        // Cancel has brought back the stored row, and the sheet and the ICD box, which are not
        // bound, have to be filled from it again.
        ShowResultRecord();
    }
    HeaderChanged = SheetChanged = false;
    UpdateActions();
}

void TfmAnalSelf::bDeleteClick()
{
    ClientDataSet *r = results();
    if (!r || !r->Active() || r->IsEmpty() || !CurrentUser.LAB_ANAL_EDIT)
        return;
    if (Adding()) {
        // A new result is only in the window: there is nothing stored to delete.
        bCancelClick();
        return;
    }
    // An open change is dropped first, so that Delete meets the stored row and not an edit.
    if (Changing())
        r->Cancel();
    kit::applyGuarded(*r, QStringLiteral("Ошибка при удалении анализа"), [r] { r->Delete(); });
    HeaderChanged = SheetChanged = false;
    // After the deletion another row may be current, or none; the sheet is filled or emptied to
    // match.
    ShowResultRecord();
    UpdateActions();
}

void TfmAnalSelf::bPriorClick()
{
    ClientDataSet *r = results();
    if (!r || !r->Active() || r->IsEmpty())
        return;
    if (isEditing(r)) {
        // Leaving an unsaved row shows the result it stood on.
        bCancelClick();
    } else if (r->RecNo() > 1) {
        r->Prior();
    }
    Book->setFocus();
    UpdateActions();
}

void TfmAnalSelf::bNextClick()
{
    ClientDataSet *r = results();
    // Unlike bPriorClick, this leaves a row being entered untouched.
    if (!r || !r->Active() || r->IsEmpty() || isEditing(r))
        return;
    if (r->RecNo() < r->RecordCount())
        r->Next();
    Book->setFocus();
    UpdateActions();
}

void TfmAnalSelf::SelChange()
{
    // The selection is changed further down, and without this switch that would call the method
    // again.
    if (!Book->DoSelChange())
        return;
    sheet::Workbook &b = book();
    m_row = b.ActiveRow();
    // The parameters end at kFirstRow + m_paramCount - 1. Going further down than the row right
    // after them moves on to "Сохранить", provided there is something to save.
    if (m_row > kFirstRow + m_paramCount && bSave->isEnabled()) {
        bSave->setFocus();
        return;
    }
    Book->SetDoSelChange(false);
    // Wherever the user clicks in the row, the cursor returns to its result cell.
    b.SetActiveCell(m_row, ColResult);
    b.SetSelection(m_row, ColResult, m_row, ColResult);
    Book->SetDoSelChange(true);
    // The chart follows the selected parameter, so it is rebuilt on a change of row.
    RebuildChart();
}

// Collects the values of the selected parameter from the first five results and hands them to
// ShowChart. During an edit, or with fewer than two results, it returns before touching the old
// chart data, since walking through the rows would disturb the edit.
void TfmAnalSelf::RebuildChart()
{
    ClientDataSet *r = results();
    if (!r || !r->Active() || r->RecordCount() < 2 || isEditing(r))
        return;
    sheet::Workbook &b = book();
    const QString field = b.TextRC(m_row, ColField);
    chartData.title = b.TextRC(m_row, ColName);
    chartData.values.clear();
    chartData.categories.clear();
    double highest = 0;
    // The walk uses the data set the window is showing. Disabled controls, blocked signals and a
    // removed scroll handler keep the grid, the boxes and the sheet from following it.
    r->DisableControls();
    const platform::db::Bookmark mark = r->GetBookmark();
    {
        const QSignalBlocker quiet(r);
        const auto scroll = r->AfterScroll;
        r->AfterScroll = nullptr;
        r->First();
        bool first = true;
        // The limit counts rows, not bars: a skipped result still uses up one of the five, as
        // continue also runs the step of the loop.
        for (int n = 0; n < 5 && !r->Eof(); ++n, r->Next()) {
            platform::db::Field *f = field.isEmpty() ? nullptr : r->FindField(field);
            const auto value = f ? analyses::DecimalNumber(f->AsString()) : std::nullopt;
            // Results of 4, none and 6 give two bars, while none, 4 and 6 give no bars, because
            // the loop stops at the first row.
            if (!value) {
                // The first result decides whether there is a chart at all.
                if (first)
                    break;
                continue;
            }
            first = false;
            chartData.values << *value;
            chartData.categories << r->FieldByName(QStringLiteral("DATEA")).AsString();
            highest = std::max(highest, *value);
        }
        // The cursor goes back before the handler is restored, so the return is as silent as the
        // walk.
        r->GotoBookmark(mark);
        r->AfterScroll = scroll;
    }
    r->EnableControls();
    // Leaves a tenth of free space above the highest bar: a maximum of 50 puts the top at 55.
    chartData.top = highest * 1.1;
    ShowChart();
}

void TfmAnalSelf::cbChartClick() { ShowChart(); }

void TfmAnalSelf::ShowChart()
{
    double highest = 0;
    for (double v : chartData.values)
        highest = std::max(highest, v);
    // The box can stay ticked while the chart is hidden for a parameter without positive values;
    // the chart comes back with the next one that has them.
    const bool show = cbChart->isChecked() && highest > 0;
    // The chart drawn before is the only direct child widget, and deleting it also takes it out of
    // the layout. On the first call the pointer is null, which delete accepts.
    delete chartView->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    if (show) {
        QWidget *drawn = platform::chart::makeBarChart(chartData, chartView);
        // If no chart could be made, the tick is removed as well, so the box does not promise
        // something that is not there.
        if (!drawn) {
            cbChart->setChecked(false);
            chartView->hide();
            return;
        }
        chartView->layout()->addWidget(drawn);
    }
    chartView->setVisible(show);
}

void TfmAnalSelf::cbFixClick()
{
    // The code is kept outside the window, so that FormShow can tick the box when the same
    // analysis is opened again; 0 stands for none.
    CallerModeCode = cbFix->isChecked() ? m_code : 0;
}

bool TfmAnalSelf::ShowChoices()
{
    sheet::Workbook &b = book();
    if (b.NumberRC(m_row, ColChoice) != 1)
        return false;
    const QStringList items = analyses::SplitChoices(b.TextRC(m_row, ColChoices));
    lbChoices->clear();
    lbChoices->addItems(items);
    // Up to two values get a height of 38, three to six get 80, and longer lists 150. The width is
    // that of the cell, but at least 80.
    const int height = items.size() <= 2 ? 38 : items.size() <= 6 ? 80 : 150;
    const QRect cell = Book->CellScreenRect(m_row, ColResult);
    lbChoices->setGeometry(cell.left(), cell.top(), std::max(cell.width(), 80), height);
    // With the first value already current, Enter alone is enough to take it.
    lbChoices->setCurrentRow(0);
    lbChoices->show();
    lbChoices->raise();
    lbChoices->setFocus();
    return true;
}

void TfmAnalSelf::ChooseValue()
{
    // An empty list has no current item, and the cell is then left as it is.
    if (QListWidgetItem *item = lbChoices->currentItem())
        book().SetTextRC(m_row, ColResult, item->text());
    // The in-cell editor was refused for such a cell, so there is no EndEdit from it to set the
    // flag.
    SheetChanged = true;
    lbChoices->hide();
    Book->setFocus();
    UpdateActions();
}

// ---- Header boxes

bool TfmAnalSelf::edPaymentExit()
{
    const QString code = edPayment->text().trimmed();
    // Leaving the box empty is allowed here, so the user can move about freely; bSaveClick insists
    // on a payment kind later.
    if (code.isEmpty()) {
        laPayment->clear();
        return true;
    }
    const auto name = analyses::BookName(QStringLiteral("cdsPaymentKind"), code.toInt());
    if (!name) {
        codeMissing();
        // On false the caller brings the focus back to the box, or does not let Enter move on.
        return false;
    }
    laPayment->setText(*name);
    return true;
}

bool TfmAnalSelf::edDepartExit()
{
    const QString code = edDepart->text().trimmed();
    // An empty department passes here and is not asked for by bSaveClick either.
    if (code.isEmpty()) {
        laDepart->clear();
        return true;
    }
    const auto name = analyses::BookName(QStringLiteral("cdsDepart"), code.toInt());
    if (!name) {
        codeMissing();
        return false;
    }
    laDepart->setText(*name);
    return true;
}

bool TfmAnalSelf::edSpecExit()
{
    const QString code = edSpec->text().trimmed();
    if (code.isEmpty()) {
        laSpec->clear();
        return true;
    }
    const QString name = ResearcherName(code.toInt());
    // ResearcherName reports an unknown code as an empty string, so that is the test here instead
    // of an optional.
    if (name.isEmpty()) {
        laSpec->clear();
        codeMissing();
        return false;
    }
    laSpec->setText(name);
    return true;
}

bool TfmAnalSelf::edMKBExit()
{
    // The look-up uses the cleaned code, the same form that bSaveClick stores.
    const QString code = icdCode(edMKB->text());
    if (code.isEmpty())
        return true;
    const auto name = analyses::IcdName(code);
    if (!name) {
        codeMissing();
        return false;
    }
    laMKB->setText(*name);
    edMKB->setToolTip(*name);
    return true;
}

namespace {

// Opens the shared list picker and returns code and name, or nothing if no picker is registered,
// the data set is missing or the user backs out. The choice is read from the row on which the
// picker left the data set.
std::optional<std::pair<QString, QString>> pickBook(QWidget *owner, const ReferenceListCall &call)
{
    const auto pick = registry().Link(links::ReferenceListPicker);
    if (!pick || !call.dataSet || !pick(owner, call))
        return std::nullopt;
    return std::pair{call.dataSet->FieldByName(QStringLiteral("F_KOD")).AsString(),
                     call.dataSet->FieldByName(QStringLiteral("F_NAME")).AsString()};
}

} // namespace

void TfmAnalSelf::PickPayment()
{
    // F3 and a double click reach this on a read-only box too, so the right to change it is tested
    // here.
    if (edPayment->isReadOnly())
        return;
    ReferenceListCall call;
    call.dataSet = ds("cdsPaymentKind");
    call.table = QStringLiteral("PAYMENT_KIND");
    call.generatorProc = QStringLiteral("PAYMENT_KIND_GEN_ID");
    call.usageTable = QStringLiteral("ANALSELF");
    call.usageField = QStringLiteral("PAYMENT");
    call.rightsKind = 0;
    call.caption = QStringLiteral("Виды оплаты");
    call.addCaption = QStringLiteral("Новый вид оплаты");
    call.renameCaption = QStringLiteral("Изменение названия вида оплаты");
    const auto chosen = pickBook(this, call);
    if (!chosen)
        return;
    TakePicked(QStringLiteral("PAYMENT"), chosen->first, laPayment, chosen->second);
    // Goes on to the box that Enter would lead to next.
    edDepart->setFocus();
}

void TfmAnalSelf::PickDepart()
{
    if (edDepart->isReadOnly())
        return;
    ReferenceListCall call;
    call.dataSet = ds("cdsDepart");
    call.table = QStringLiteral("DEPARTMENT");
    call.generatorProc = QStringLiteral("DEPARTMENT_GEN_ID");
    call.usageTable = QStringLiteral("ANALSELF");
    call.usageField = QStringLiteral("DEPART");
    call.rightsKind = 2;
    call.caption = QStringLiteral("Выбор отделения");
    call.addCaption = QStringLiteral("Новое отделение");
    call.renameCaption = QStringLiteral("Изменение названия отделения");
    // The department takes the same path as the payment kind: picker, TakePicked, then on to the
    // next box.
    const auto chosen = pickBook(this, call);
    if (!chosen)
        return;
    TakePicked(QStringLiteral("DEPART"), chosen->first, laDepart, chosen->second);
    edSpec->setFocus();
}

void TfmAnalSelf::PickSpec()
{
    // The right is tested directly here, and it is the same right that makes the box read-only in
    // FormShow.
    if (!CurrentUser.LAB_ANAL_EDIT)
        return;
    const auto chosen = registry().Pick(QStringLiteral("LABOR_AN"), this);
    if (!chosen)
        return;
    // The name is built from the code by ResearcherName, so it has the same short form as when a
    // stored result is shown.
    TakePicked(QStringLiteral("SPEC"), chosen->code, laSpec, ResearcherName(chosen->code.toInt()));
}

// A header value chosen in a picker: into the result being entered, its
// name beside the box.
void TfmAnalSelf::TakePicked(const QString &field, const QString &code, QLabel *label, const QString &name)
{
    ClientDataSet *r = results();
    // A stored result that was only being viewed is opened for change first, because a column
    // cannot be written outside an edit.
    if (r && !isEditing(r))
        r->Edit();
    if (r)
        r->FieldByName(field).SetAsString(code);
    label->setText(name);
    HeaderChanged = true;
    UpdateActions();
}

void TfmAnalSelf::PickMKB()
{
    if (edMKB->isReadOnly())
        return;
    const auto chosen = registry().Pick(QStringLiteral("MKB_KOD"), this);
    if (!chosen)
        return;
    // The code goes into the box alone; with no binding, the row receives it when bSaveClick runs.
    edMKB->setText(chosen->code);
    laMKB->setText(chosen->name);
    edCost->setFocus();
}

// ---- Closing

void TfmAnalSelf::CloseAsked()
{
    if (HeaderChanged || SheetChanged) {
        // Set before the question, because the message box takes the focus away and the check of a
        // header box would otherwise run behind it.
        m_closing = true;
        if (platform::ui::askYesNo(QStringLiteral("Сохранить изменения?")) == platform::ui::MessageButton::Yes) {
            // A successful save has already closed the window with accept, so reject must not
            // follow it.
            if (bSaveClick())
                return;
        } else {
            bCancelClick();
        }
    }
    m_closing = true;
    QDialog::reject();
}

bool TfmAnalSelf::CloseQuery()
{
    // Set by saving and by CloseAsked before they close the window; without this test their own
    // closing would bring up the question again.
    if (m_closing)
        return true;
    // Closes the window itself when it may go.
    CloseAsked();
    return false;
}

// ---- Print

void TfmAnalSelf::Print()
{
    const auto print = registry().Link(links::PrintReportDocument);
    if (!print || !Datamod || m_outForm.trimmed().isEmpty())
        return;
    // A missing or empty template prints nothing.
    const int found = Datamod->SQLConnectF1Tables
                          .scalar(QStringLiteral("select count(*) from CAT where KODALT = ? and TABF1 is not null"),
                                  {m_outForm})
                          .toInt();
    if (found == 0)
        return;
    sheet::Workbook &own = book();
    // Four lists, one per printed column: name, unit, result and norm. They depend on these
    // columns standing side by side in the sheet, starting at ColName, and hold the text as
    // displayed, with its number format.
    QStringList rows[4];
    for (int i = kFirstRow; i < kFirstRow + m_paramCount; ++i)
        for (int c = 0; c < 4; ++c)
            rows[c] << own.FormattedTextRC(i, ColName + c);
    const QString first = patientText("FIRST_NAME");
    const QString middle = patientText("MIDDLE_NAME");
    ClientDataSet *hospitals = Datamod->cdsOurHospitals;
    QString address;
    if (hospitals && hospitals->Active()) {
        const QVariant found = hospitals->Lookup(QStringLiteral("F_KOD"), CurrentLpuCode,
                                                 QStringLiteral("F_ADDRESS_ON_LAWL"));
        // If the current institution is not in the list, the address of the list's current row is
        // used, and an empty list gives an empty address.
        address = found.isValid() && !found.isNull() ? found.toString()
                                                     : (hospitals->IsEmpty() ? QString()
                                                                             : hospitals->FieldByName(
                                                                                   QStringLiteral("F_ADDRESS_ON_LAWL"))
                                                                                   .AsString());
    }
    const QVariant date = dteDate->value();
    // Entry [r][c] goes to row 11 + r, column 2 + c of the template, so the last name at [1][1]
    // lands in row 12, column 3. Moving an entry moves it on the printed form.
    const QString head[][5] = {
        {QStringLiteral("Дата анализа"), QString(), QString(), QStringLiteral("Дата рождения"),
         patientText("BIRTHDAY")},
        {QStringLiteral("Фамилия"), patientText("LAST_NAME"), {}, {}, {}},
        {QStringLiteral("Имя"), first, first.isEmpty() ? QString() : first.left(1).toUpper() + QLatin1Char('.'),
         QStringLiteral("Участок"), patientText("DISTRICT_KOD")},
        {QStringLiteral("Отчество"), middle,
         middle.isEmpty() ? QString() : middle.left(1).toUpper() + QLatin1Char('.'), {}, {}},
        {QStringLiteral("ЛПУ"), CurrentLpuFullName, {}, {}, {}},
        {QStringLiteral("Адрес ЛПУ"), address, {}, {}, {}},
        {QStringLiteral("Вид оплаты"), laPayment->text(), QStringLiteral("Стоимость"), edCost->text(), {}},
        {QStringLiteral("Врач"), laSpec->text(), {}, {}, {}},
        {QStringLiteral("Код врача"), edSpec->text(), edMKB->text(), laMKB->text(), {}},
        {QStringLiteral("Исследуемый компонент"), QStringLiteral("Единица измерения"), QStringLiteral("Результат"),
         QStringLiteral("Норма"), {}},
    };
    // Works on the template's workbook, not on the window's own sheet. It refers to local
    // variables of this method, so it has to run before the method returns.
    print(this, m_outForm, [&](sheet::Workbook &b) {
        b.SetSelection(11, 2, 90, 6);
        // Old values go from rows 11 to 90, while the formatting of the template stays.
        b.EditClear(sheet::kClearValues);
        b.SetSelection(11, 2, 11, 2);
        b.SetActiveCell(11, 2);
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 5; ++c)
                if (!head[r][c].isEmpty())
                    b.SetTextRC(11 + r, 2 + c, head[r][c]);
        if (date.isValid() && !date.isNull())
            b.SetEntryRC(11, 3, date.toDate().toString(QStringLiteral("dd.MM.yyyy")));
        for (int i = 0; i < rows[0].size(); ++i)
            for (int c = 0; c < 4; ++c)
                b.SetTextRC(21 + i, 2 + c, rows[c].at(i));
    });
}
