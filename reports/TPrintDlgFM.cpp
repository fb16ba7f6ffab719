/*
 * Builds a three-tab page-setup dialog and moves values between its controls and a workbook's page
 * settings. PrintTargetView looks the workbook's view up anew on each call, so the handlers test
 * it for null before use. FormShow fills the controls; the orientation buttons and check boxes
 * then write straight to the current sheet, while margins and header texts wait in their fields
 * until ApplyFields writes them. OK, printing and printer properties begin with ApplyFields and
 * stop when it fails. m_chosenLandscape holds the orientation to write, m_openedLandscape the one
 * that Cancel puts back.
 */
#include "reports/TPrintDlgFM.h"

#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/Messages.h"
#include "reports/ReportTable.h"
#include "reports/TTableF1FM.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

using platform::sheet::PageSetup;
using platform::sheet::SheetView;
using platform::sheet::Workbook;

// The constructor overwrites this pointer, so the dialog built last is the one found here. The
// destructor clears it only while it still points to the dialog being destroyed, so the end of an
// older dialog leaves a newer one registered.
TPrintDlgFM *PrintDlgFM = nullptr;

namespace {
// A QPointer becomes null by itself when the view is destroyed, so PrintTargetView returns nullptr
// and not a dangling pointer once the editor's window is gone.
QPointer<SheetView> &protocolEditorView()
{
    static QPointer<SheetView> view;
    return view;
}
} // namespace

void SetProtocolEditorOwner(QWidget *owner)
{
    SheetView *view = nullptr;
    // The owner may be the sheet view itself; otherwise its descendants are searched for a view
    // named "Book". With a null owner, or when none is found, the stored view becomes null and the
    // earlier editor is forgotten.
    if (owner)
        view = qobject_cast<SheetView *>(owner) ? qobject_cast<SheetView *>(owner)
                                                : owner->findChild<SheetView *>(QStringLiteral("Book"));
    protocolEditorView() = view;
}

SheetView *PrintTargetView()
{
    if (!PrintTargetIsReportTable())
        return protocolEditorView().data();
    // Before the report-table window exists the result is null, and the callers then leave the
    // sheet settings alone.
    return TableF1FM ? TableF1FM->Book : nullptr;
}

// Any value but "EH" counts as the report table, so a further kind of target would have to be told
// apart here and in PrintTargetView.
bool PrintTargetIsReportTable() { return PrintTarget != QLatin1String("EH"); }

namespace {

// marginText and numberIn share this locale so that a number written into a field can be read
// back. Changing it for one of them alone would break the round trip through the decimal comma.
const QLocale &russian()
{
    static const QLocale locale(QLocale::Russian, QLocale::Russia);
    return locale;
}

// Two decimals are kept: 0.787 is shown as 0,79, and ApplyFields later reads 0.79 from the field.
QString marginText(double inches) { return russian().toString(inches, 'f', 2); }

// The number in a field, or the conversion error shown.
std::optional<double> numberIn(const QLineEdit *field)
{
    bool ok = false;
    const double value = russian().toDouble(field->text().trimmed(), &ok);
    // An empty field fails here too. The conversion works on the trimmed text, while the message
    // quotes the field exactly as typed.
    if (!ok) {
        platform::ui::error(QStringLiteral("'%1' is not a valid floating point value").arg(field->text()));
        return std::nullopt;
    }
    return value;
}

QLineEdit *field(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QCheckBox *box(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QCheckBox(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

// The handlers hang on clicked and not on toggled, so the setChecked calls in FormShow,
// readOrientation and OrientationClick do not come back as choices of the user and write to the
// sheet a second time.
TPrintDlgFM::TPrintDlgFM(QWidget *owner)
    : QDialog(owner)
{
    PrintDlgFM = this;
    setObjectName(QStringLiteral("PrintDlgFM"));
    setWindowTitle(QStringLiteral("Параметры страницы"));
    auto *outer = new QVBoxLayout(this);
    auto *tabs = new QTabWidget(this);
    outer->addWidget(tabs);

    // Called once for each tab, so the tabs have their own pair of buttons leading to the same two
    // handlers.
    const auto printButtons = [this](QWidget *tab, QBoxLayout *layout) {
        auto *row = new QHBoxLayout;
        auto *print = new QPushButton(QStringLiteral("Печать..."), tab);
        auto *props = new QPushButton(QStringLiteral("Свойства..."), tab);
        connect(print, &QPushButton::clicked, this, [this] { PrintClick(); });
        connect(props, &QPushButton::clicked, this, [this] { PropertiesClick(); });
        row->addStretch();
        row->addWidget(print);
        row->addWidget(props);
        layout->addLayout(row);
    };

    // "Страница": orientation, scale and the printed parts.
    auto *page = new QWidget(tabs);
    auto *pageLayout = new QVBoxLayout(page);
    auto *orientation = new QGroupBox(QStringLiteral("Ориентация"), page);
    auto *orientationRow = new QHBoxLayout(orientation);
    VPage = new QRadioButton(QStringLiteral("Книжная"), orientation);
    VPage->setObjectName(QStringLiteral("VPage"));
    HPage = new QRadioButton(QStringLiteral("Альбомная"), orientation);
    HPage->setObjectName(QStringLiteral("HPage"));
    orientationRow->addWidget(VPage);
    orientationRow->addWidget(HPage);
    pageLayout->addWidget(orientation);
    connect(VPage, &QRadioButton::clicked, this, [this] { OrientationClick(false); });
    connect(HPage, &QRadioButton::clicked, this, [this] { OrientationClick(true); });
    auto *scaleRow = new QHBoxLayout;
    scaleRow->addWidget(new QLabel(QStringLiteral("Масштаб"), page));
    SpinEdit1 = field(page, "SpinEdit1");
    // Lets eventFilter take Page Up and Page Down before the line edit sees them.
    SpinEdit1->installEventFilter(this);
    connect(SpinEdit1, &QLineEdit::editingFinished, this, [this] { ScaleEntered(); });
    scaleRow->addWidget(SpinEdit1);
    scaleRow->addWidget(new QLabel(QStringLiteral("% от натуральной величины"), page));
    pageLayout->addLayout(scaleRow);
    BWPrint = box(page, "BWPrint", QStringLiteral("Черно-белая печать"));
    ViewNet = box(page, "ViewNet", QStringLiteral("Показать сетку"));
    ViewUpBorder = box(page, "ViewUpBorder", QStringLiteral("Показать верхний бордюр"));
    ViewLeftBorder = box(page, "ViewLeftBorder", QStringLiteral("Показать левый бордюр"));
    for (QCheckBox *b : {BWPrint, ViewNet, ViewUpBorder, ViewLeftBorder}) {
        pageLayout->addWidget(b);
        connect(b, &QCheckBox::clicked, this, [this, b] { OptionClick(b); });
    }
    printButtons(page, pageLayout);
    tabs->addTab(page, QStringLiteral("Страница"));

    // "Поля": margins in inches and the centring.
    auto *margins = new QWidget(tabs);
    auto *marginsLayout = new QVBoxLayout(margins);
    auto *form = new QFormLayout;
    const auto marginRow = [&](QLineEdit *&edit, const char *name, const QString &label) {
        edit = field(margins, name);
        auto *row = new QHBoxLayout;
        row->addWidget(edit);
        // `edit` is a reference parameter that ends with this call, while the arrows fire much
        // later, so their handlers keep a copy of the pointer.
        QLineEdit *target = edit;
        for (const bool up : {true, false}) {
            auto *arrow = new QToolButton(margins);
            arrow->setObjectName(QString::fromLatin1(name) + (up ? QStringLiteral("Up") : QStringLiteral("Down")));
            arrow->setArrowType(up ? Qt::UpArrow : Qt::DownArrow);
            connect(arrow, &QToolButton::clicked, this, [this, target, up] { MarginArrow(target, up); });
            row->addWidget(arrow);
        }
        form->addRow(label, row);
    };
    marginRow(LMargin, "LMargin", QStringLiteral("Левое"));
    marginRow(RMargin, "RMargin", QStringLiteral("Правое"));
    marginRow(UMargin, "UMargin", QStringLiteral("Верхнее"));
    marginRow(DMargin, "DMargin", QStringLiteral("Нижнее"));
    marginRow(UHeader, "UHeader", QStringLiteral("Верхний колонтитул"));
    marginRow(Dfooter, "Dfooter", QStringLiteral("Нижний колонтитул"));
    marginsLayout->addLayout(form);
    auto *centre = new QGroupBox(QStringLiteral("Центрировать на странице"), margins);
    auto *centreRow = new QHBoxLayout(centre);
    HCenter = box(centre, "HCenter", QStringLiteral("Горизонтально"));
    VCenter = box(centre, "VCenter", QStringLiteral("Вертикально"));
    for (QCheckBox *b : {HCenter, VCenter}) {
        centreRow->addWidget(b);
        connect(b, &QCheckBox::clicked, this, [this, b] { OptionClick(b); });
    }
    marginsLayout->addWidget(centre);
    printButtons(margins, marginsLayout);
    tabs->addTab(margins, QStringLiteral("Поля"));

    // "Колонтитулы": the texts and the codes.
    auto *texts = new QWidget(tabs);
    auto *textsLayout = new QVBoxLayout(texts);
    textsLayout->addWidget(new QLabel(QStringLiteral("Верхний колонтитул"), texts));
    UpFooter = field(texts, "UpFooter");
    textsLayout->addWidget(UpFooter);
    textsLayout->addWidget(new QLabel(QStringLiteral("Нижний колонтитул"), texts));
    DownFooter = field(texts, "DownFooter");
    textsLayout->addWidget(DownFooter);
    auto *codes = new QHBoxLayout;
    // Each pair is the tooltip and the text to insert. The button label is trimmed but the
    // inserted text is not: "&P " is labelled "&P" and goes into the field with its space, which
    // keeps the next code apart.
    for (const auto &[hint, code] : {std::pair{"Текущее время", "Время &T "}, {"Текущая дата", "Сегодня &D "},
                                     {"Номер страницы", "&P "}, {"Всего страниц", "&N страниц "},
                                     {"Нименование страницы", "&A"}}) {
        auto *b = new QToolButton(texts);
        b->setText(QString::fromUtf8(code).trimmed());
        b->setToolTip(QString::fromUtf8(hint));
        b->setFocusPolicy(Qt::NoFocus); // the text field keeps the focus
        const QString text = QString::fromUtf8(code);
        connect(b, &QToolButton::clicked, this, [this, text] { InsertCode(text); });
        codes->addWidget(b);
    }
    codes->addStretch();
    textsLayout->addLayout(codes);
    printButtons(texts, textsLayout);
    tabs->addTab(texts, QStringLiteral("Колонтитулы"));

    ChangeAll = box(this, "ChangeAll", QStringLiteral("Применить ко всем листам"));
    // Set before the first show, so for the report table the ApplyFields call at the end of
    // FormShow already covers the sheets listed by AllSheets.
    ChangeAll->setChecked(true);
    outer->addWidget(ChangeAll);
    auto *buttons = new QHBoxLayout;
    auto *ok = new QPushButton(QStringLiteral("ОК"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(ok, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(cancel, &QPushButton::clicked, this, [this] { CancelClick(); });
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
}

TPrintDlgFM::~TPrintDlgFM()
{
    if (PrintDlgFM == this)
        PrintDlgFM = nullptr;
}

// FormShow runs on every show event, so a dialog that is shown again starts from the target's
// present settings and not from leftover field texts.
void TPrintDlgFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TPrintDlgFM::FormShow()
{
    SheetView *view = PrintTargetView();
    if (!view)
        return;
    const PageSetup p = view->book()->PageSettings();
    LMargin->setText(marginText(p.leftMargin));
    RMargin->setText(marginText(p.rightMargin));
    UMargin->setText(marginText(p.topMargin));
    DMargin->setText(marginText(p.bottomMargin));
    UHeader->setText(marginText(p.headerMargin));
    Dfooter->setText(marginText(p.footerMargin));
    UpFooter->setText(p.header);
    DownFooter->setText(p.footer);
    SpinEdit1->setText(QString::number(p.scale));
    // Remembered before anything is written, because CancelClick needs the orientation the sheet
    // had on opening.
    m_openedLandscape = p.landscape;
    // Must run before ApplyFields below, which writes m_chosenLandscape; otherwise the value left
    // from the last use would go into the sheets.
    readOrientation();
    ViewUpBorder->setChecked(p.colHeadings);
    ViewLeftBorder->setChecked(p.rowHeadings);
    HCenter->setChecked(p.centerHoriz);
    VCenter->setChecked(p.centerVert);
    ViewNet->setChecked(false);
    BWPrint->setChecked(false);
    // The texts just filled in are written back at once, so the sheets take over the margins as
    // rounded to two decimals.
    ApplyFields();
}

void TPrintDlgFM::readOrientation()
{
    SheetView *view = PrintTargetView();
    if (!view)
        return;
    m_chosenLandscape = view->book()->PageSettings().landscape;
    (m_chosenLandscape ? HPage : VPage)->setChecked(true);
}

bool TPrintDlgFM::ApplyFields()
{
    SheetView *view = PrintTargetView();
    if (!view)
        return false;
    Workbook &b = *view->book();
    // Starts with the current sheet alone. The list widens to the whole report only for the report
    // table with ChangeAll checked; the protocol editor's workbook ignores that box.
    QList<int> sheets{b.Sheet()};
    if (PrintTargetIsReportTable() && ChangeAll->isChecked())
        sheets = reports::AllSheets(b);
    // The old flag is kept and put back after the loop, since a caller may already have switched
    // it off.
    const bool events = view->DoSelChange();
    view->SetDoSelChange(false);
    bool ok = true;
    for (int s : sheets) {
        // Each sheet's own settings are read first and then changed, so values that have no field
        // here, such as the scale, stay different from sheet to sheet.
        PageSetup p = b.PageSettings(s);
        p.footer = DownFooter->text();
        p.header = UpFooter->text();
        for (const auto &[edit, target] :
             {std::pair{UMargin, &p.topMargin}, {DMargin, &p.bottomMargin}, {Dfooter, &p.footerMargin},
              {UHeader, &p.headerMargin}, {LMargin, &p.leftMargin}, {RMargin, &p.rightMargin}}) {
            const auto value = numberIn(edit);
            // numberIn has already shown its message. Leaving both loops at the first bad field
            // means one message and not one for every sheet.
            if (!value) {
                ok = false;
                break;
            }
            *target = *value;
        }
        if (ok)
            p.landscape = m_chosenLandscape;
        b.SetPageSettings(p, s);
        if (!ok)
            break;
    }
    view->SetDoSelChange(events);
    return ok;
}

bool TPrintDlgFM::MarginArrow(QLineEdit *edit, bool up)
{
    const auto value = numberIn(edit);
    if (!value)
        return false;
    // Changes the text only; the sheet gets the margin at the next ApplyFields. 0,75 goes up to
    // 0,80 or down to 0,70, while 0,03 stays on the down arrow. The 1e-9 keeps rounding noise from
    // blocking the step from 0,05 to 0, and max stops a result just below zero.
    double next = *value;
    if (up)
        next += 0.05;
    else if (*value >= 0.05 - 1e-9)
        next = std::max(0.0, *value - 0.05);
    edit->setText(marginText(next));
    return true;
}

void TPrintDlgFM::ScaleEntered()
{
    SheetView *view = PrintTargetView();
    bool ok = false;
    int value = SpinEdit1->text().trimmed().toInt(&ok);
    // Text that is no whole number, such as "95%", falls back to the current sheet's scale, or to
    // 100 without a target. Numbers are then clamped: 5 becomes 10 and 1000 becomes 400.
    if (!ok)
        value = view ? view->book()->PageSettings().scale : 100;
    value = std::clamp(value, 10, 400);
    SpinEdit1->setText(QString::number(value));
    if (!view)
        return;
    PageSetup p = view->book()->PageSettings();
    p.scale = value;
    view->book()->SetPageSettings(p);
}

void TPrintDlgFM::ScaleKey(int key)
{
    bool ok = false;
    const int value = SpinEdit1->text().trimmed().toInt(&ok);
    if (!ok)
        return;
    // The limits keep a step of 10 inside 10..400: 390 still rises to 400 and 20 still falls to
    // 10, but 395 and 15 stay. Only the text changes here; ScaleEntered writes it to the sheet
    // when editing ends.
    if (key == Qt::Key_PageUp && value <= 390)
        SpinEdit1->setText(QString::number(value + 10));
    else if (key == Qt::Key_PageDown && value >= 20)
        SpinEdit1->setText(QString::number(value - 10));
}

bool TPrintDlgFM::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == SpinEdit1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            ScaleKey(key);
            // Returning true ends the handling of the key, so the line edit and the dialog do not
            // act on it as well.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TPrintDlgFM::OrientationClick(bool landscape)
{
    SheetView *view = PrintTargetView();
    if (!view)
        return;
    PageSetup p = view->book()->PageSettings();
    p.landscape = landscape;
    view->book()->SetPageSettings(p);
    // Kept besides the sheet's own value because ApplyFields writes this member, possibly to many
    // sheets.
    m_chosenLandscape = landscape;
    (landscape ? HPage : VPage)->setChecked(true);
}

void TPrintDlgFM::OptionClick(QCheckBox *option)
{
    SheetView *view = PrintTargetView();
    if (!view)
        return;
    // Acts on the current sheet alone, even with ChangeAll checked; OkClick carries the boxes over
    // to the other sheets.
    PageSetup p = view->book()->PageSettings();
    const bool on = option->isChecked();
    if (option == BWPrint)
        p.noColor = on;
    else if (option == HCenter)
        p.centerHoriz = on;
    else if (option == VCenter)
        p.centerVert = on;
    else if (option == ViewNet)
        p.gridLines = on;
    else if (option == ViewUpBorder)
        p.colHeadings = on;
    else if (option == ViewLeftBorder)
        p.rowHeadings = on;
    view->book()->SetPageSettings(p);
}

void TPrintDlgFM::InsertCode(const QString &code)
{
    // The code goes to the end of the focused field, not to its cursor. This relies on the code
    // buttons refusing focus, and with neither field focused nothing happens.
    for (QLineEdit *edit : {UpFooter, DownFooter})
        if (edit->hasFocus()) {
            edit->setText(edit->text() + code);
            return;
        }
}

void TPrintDlgFM::OkClick()
{
    if (!ApplyFields())
        return;
    SheetView *view = PrintTargetView();
    // The title rows and the spreading over sheets concern the report table; for the protocol
    // editor the fields are applied and the dialog closes.
    if (view && PrintTargetIsReportTable() && TableF1FM && view == TableF1FM->Book) {
        Workbook &b = *view->book();
        QAction *pageParam = TableF1FM->action(QStringLiteral("imPageParam"));
        const bool text = TableF1FM->action(QStringLiteral("ShowSText"))->isChecked();
        if (pageParam && pageParam->isChecked()) {
            pageParam->setChecked(false);
            // The row sheets are selected before rows are shown or hidden, and SelectCurrentOnly
            // follows at the end. Keep this order when adding steps between them.
            reports::SelectSheets(b, reports::RowSheets(b));
            if (text) {
                const int store = reports::ColServiceSheet(b);
                // A stored count of 0 is replaced by 2 before use, so rows 21 to 23 are then
                // shown; a stored 5 shows rows 21 to 26.
                if (b.NumberSRC(store, 3, 1) == 0)
                    b.SetNumberSRC(store, 3, 1, 2);
                b.SetRowHidden(21, 21 + int(b.NumberSRC(store, 3, 1)), false);
            } else {
                b.SetRowHidden(21, 90, true);
            }
            reports::SelectCurrentOnly(b);
        }
        TableF1FM->ShowCountedTitleRows();
        if (ChangeAll->isChecked()) {
            const bool events = view->DoSelChange();
            view->SetDoSelChange(false);
            // Sheets are numbered from 1. OptionClick changed just the current sheet, so the state
            // of the boxes is copied to all of them here.
            for (int s = 1; s <= b.NumSheets(); ++s) {
                PageSetup p = b.PageSettings(s);
                p.landscape = !VPage->isChecked();
                p.noColor = BWPrint->isChecked();
                p.centerHoriz = HCenter->isChecked();
                p.centerVert = VCenter->isChecked();
                p.gridLines = ViewNet->isChecked();
                p.colHeadings = ViewUpBorder->isChecked();
                p.rowHeadings = ViewLeftBorder->isChecked();
                b.SetPageSettings(p, s);
            }
            view->SetDoSelChange(events);
        }
    }
    accept();
}

void TPrintDlgFM::CancelClick()
{
    if (SheetView *view = PrintTargetView()) {
        PageSetup p = view->book()->PageSettings();
        // Puts back the current sheet's orientation from the time of opening; other changes
        // already written stay.
        p.landscape = m_openedLandscape;
        view->book()->SetPageSettings(p);
    }
    // The base class is named on purpose: a plain reject() would call the override below, which
    // calls CancelClick again without end.
    QDialog::reject();
}

// Escape and the window's close button arrive here, so they restore the orientation just as the
// cancel button does.
void TPrintDlgFM::reject()
{
    CancelClick();
}

void TPrintDlgFM::PrintClick()
{
    // Puts pending field texts into the sheet first, so that the printout matches what the dialog
    // shows.
    if (!ApplyFields())
        return;
    SheetView *view = PrintTargetView();
    if (!view)
        return;
    TTableF1FM::PrintSheet(*view, true);
}

void TPrintDlgFM::PropertiesClick()
{
    if (!ApplyFields())
        return;
    SheetView *view = PrintTargetView();
    if (!view || !SheetView::PrinterInstalled()) {
        platform::ui::information(QStringLiteral("Принтер не установлен"));
        return;
    }
    view->PrinterSetupDlg();
    // The printer setup may have changed the sheet's orientation. Without reading it again, the
    // next ApplyFields would write the older m_chosenLandscape over it.
    readOrientation();
    update();
}
