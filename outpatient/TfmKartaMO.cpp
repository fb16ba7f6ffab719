/*
 * Shows and edits one row at a time of the check-up card dataset reached through MO(), on two
 * pages of fields plus a bottom panel. The builder methods create each field, bind it to a column
 * and file it in lists by kind; enabling, key handling and date filling then work on those lists.
 * Data goes from the fields through the bindings into the dataset, is copied into a draft for
 * SaveProblem, and is applied only if no problem comes back. Adding, editing and the policy double
 * click bring the dataset into editing first, and UpdateActions then sets what is enabled from its
 * state.
 */
#include "outpatient/TfmKartaMO.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/ReferenceRoutines.h"
#include "outpatient/KartaMORules.h"
#include "core/CurrentPatient.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ApplyChanges.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/Keys.h"
#include "reports/api/ReportLinks.h"
#include "visits/api/VisitEditorLinks.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::FieldBinding;
using platform::ui::NullableDateEdit;
namespace ui = platform::ui;
namespace kit = platform::ui::kit;
namespace sheet = platform::sheet;

namespace {

// The same code is looked up in CAT before printing and passed to the print link, so the check and
// the printing cannot drift apart.
const QString kTemplate = QStringLiteral("МОСМ");
// Dynamic property in which a field carries its column name. codeCombo, dateField and textField
// set it; the check boxes and cbVPolis do not, so columnOf gives an empty string for those.
const char *const kColumn = "moColumn";

void plain(const QString &text)
{
    ui::messages().show(ui::Message{QString(), text});
}

// Lets one handler serve many fields: the double click and the pickers get a widget and learn from
// it which column to read or write. A null widget gives an empty string.
QString columnOf(const QObject *w)
{
    return w ? w->property(kColumn).toString() : QString();
}

} // namespace

// The base class takes the dataset by reference, so dm.FcdsMO must already exist when the window
// is made. Watch comes after buildWindow because UpdateActions uses the actions and bSave, which
// buildWindow creates.
TfmKartaMO::TfmKartaMO(TDatamod &dm, QWidget *parent)
    : GridWindow(*dm.FcdsMO, QStringLiteral("Ошибка в карте медосмотра"), parent)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("fmKartaMO"));
    setWindowTitle(QStringLiteral("Карта профилактического медосмотра"));
    buildWindow();
    Watch(&MO());
}

TfmKartaMO::~TfmKartaMO() = default;

// Finds a field by its object name or by its column, since the field makers register both:
// "dteDatN" and "DAT_B_DD" give the same widget. cbVPolis is known by its object name only. An
// unknown key gives null, so callers with a name from outside must test the result.
QWidget *TfmKartaMO::control(const QString &columnOrName) const
{
    return m_controls.value(columnOrName);
}

QVariant TfmKartaMO::field(const QString &name) const
{
    return MO().FieldValue(name);
}

// Writes to the current row, so the dataset has to be in editing or inserting already; callers see
// to that through AppendNew, Edit, ensureEditing or an Editing() test.
void TfmKartaMO::setField(const QString &name, const QVariant &value)
{
    MO().FieldByName(name).SetValue(value);
}

// Starts editing only from Browse, so a row being added or edited is left as it is. On a closed or
// empty dataset nothing happens, and a caller that needs editing must still test Editing()
// afterwards.
void TfmKartaMO::ensureEditing()
{
    ClientDataSet &m = MO();
    if (m.Active() && m.State() == DataSetState::Browse && !m.IsEmpty())
        m.Edit();
}

// Joins m_lists, so the box is enabled by the lists flag of enableFields and not together with the
// dates and texts.
QComboBox *TfmKartaMO::codeCombo(QWidget *parent, const QString &name, const QString &column,
                                 const QList<QPair<int, QString>> &items)
{
    QComboBox *c = kit::codeCombo(parent, name, &MO(), column, items);
    c->setProperty(kColumn, column);
    m_controls.insert(name, c);
    m_controls.insert(column, c);
    m_lists << c;
    return c;
}

// Every field made here joins m_dates, which a double click on an examination date goes through
// when it fills empty dates. The examination and hormone dates are also put into m_examDates by
// their callers.
NullableDateEdit *TfmKartaMO::dateField(QWidget *parent, const QString &name, const QString &column)
{
    auto *d = new NullableDateEdit(parent);
    d->setObjectName(name);
    d->setProperty(kColumn, column);
    FieldBinding::bind(d, &MO(), column)->setWriteAtOnce(true);
    m_controls.insert(name, d);
    m_controls.insert(column, d);
    m_dates << d;
    return d;
}

// A maxLength of zero or less sets no limit of its own. With number set, the validator takes whole
// numbers from 0 to 999999999; nine digits at most, so a valid text always fits the int that the
// code checks convert it to.
QLineEdit *TfmKartaMO::textField(QWidget *parent, const QString &name, const QString &column, int maxLength,
                                 bool number)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setProperty(kColumn, column);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    if (number)
        e->setValidator(new QIntValidator(0, 999999999, e));
    FieldBinding::bind(e, &MO(), column)->setWriteAtOnce(true);
    m_controls.insert(name, e);
    m_controls.insert(column, e);
    m_texts << e;
    return e;
}

// The object name is built from the column, so PEDIATRK becomes edPEDIATRK. Being in
// m_doctorFields is what later gives the field its picker, check and hint in buildKeys.
QLineEdit *TfmKartaMO::doctorField(QWidget *parent, const QString &column)
{
    QLineEdit *e = textField(parent, QStringLiteral("ed") + column, column, 9, true);
    e->setMaximumWidth(60);
    m_doctorFields << e;
    return e;
}

QLineEdit *TfmKartaMO::clinicField(QWidget *parent, const QString &column)
{
    QLineEdit *e = textField(parent, QStringLiteral("ed") + column, column, 9, true);
    e->setMaximumWidth(60);
    m_clinicFields << e;
    return e;
}

// The order matters: addCommands creates the actions first, because buildBottom connects bSave to
// acSave. Both pages are built before buildBottom, because it ends with buildKeys, which goes
// through the lists of fields the pages have filled.
void TfmKartaMO::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    auto *bar = new QToolBar(this);
    layout->addWidget(bar);
    addCommands(bar, {
        {&acAdd, "acAdd", QStringLiteral("Новая карта медосмотра"), QKeySequence(QStringLiteral("Ctrl+A")), [this] { acAddExecute(); }},
        {&acEdit, "acEdit", QStringLiteral("Редактировать"), QKeySequence(QStringLiteral("Ctrl+E")), [this] { acEditExecute(); }},
        {&acDel, "acDel", QStringLiteral("Удалить"), QKeySequence(QStringLiteral("Ctrl+D")), [this] { acDelExecute(); }},
        {&acList, "acList", QStringLiteral("Показать список"), QKeySequence(QStringLiteral("Ctrl+L")), [this] { acListExecute(); }},
        {&acPrint, "acPrint", QStringLiteral("Печатать"), QKeySequence(QStringLiteral("Ctrl+P")), [this] { acPrintExecute(); }},
        {&acSave, "acSave", QStringLiteral("Сохранить"), QKeySequence(Qt::Key_F7), [this] { acSaveExecute(); }, false},
    });

    pnlGrid = new QWidget(this);
    pnlGrid->setObjectName(QStringLiteral("pnlGrid"));
    auto *gl = new QVBoxLayout(pnlGrid);
    Grid = kit::dataGrid(pnlGrid, "Grid", &MO(),
                         {{QStringLiteral("DAT_E_DD"), QStringLiteral("Дата"), 70},
                          {QStringLiteral("DD_TYPE"), QStringLiteral("Тип"), 40}});
    // The list starts hidden and is opened by acListExecute through ToggleList.
    HideOnLeaving(pnlGrid, Grid);
    gl->addWidget(Grid);
    pnlGrid->setVisible(false);

    pcEtap = new QTabWidget(this);
    pcEtap->setObjectName(QStringLiteral("pcEtap"));
    tsDeti = buildExams();
    tsRezult = buildResults();
    pcEtap->addTab(tsDeti, QStringLiteral("Осмотры и обследования"));
    pcEtap->addTab(tsRezult, QStringLiteral("Результаты"));
    auto *middle = new QHBoxLayout;
    middle->addWidget(pnlGrid);
    middle->addWidget(pcEtap, 1);
    layout->addLayout(middle, 1);
    layout->addWidget(buildBottom());
    resize(980, 700);
}

QWidget *TfmKartaMO::buildExams()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsDeti"));
    auto *g = new QGridLayout(page);
    g->addWidget(new QLabel(QStringLiteral("Дата начала MO"), page), 0, 0, 1, 2);
    dteDatN = dateField(page, QStringLiteral("dteDatN"), QStringLiteral("DAT_B_DD"));
    g->addWidget(dteDatN, 0, 2);
    g->addWidget(new QLabel(QStringLiteral("Дата окончания MO"), page), 0, 3, 1, 2);
    dteDateE = dateField(page, QStringLiteral("dteDateE"), QStringLiteral("DAT_E_DD"));
    g->addWidget(dteDateE, 0, 5);
    // Check boxes go into m_lists although they are not lists, so that they are enabled together
    // with the combo boxes. buildKeys sorts them out again by type when it chooses the fields
    // Enter moves on from.
    const auto box = [&](const char *name, const char *column, const QString &caption) {
        auto *b = new QCheckBox(caption, page);
        b->setObjectName(QString::fromLatin1(name));
        FieldBinding::bind(b, &MO(), QString::fromLatin1(column))->setWriteAtOnce(true);
        m_controls.insert(QString::fromLatin1(name), b);
        m_controls.insert(QString::fromLatin1(column), b);
        m_lists << b;
        return b;
    };
    g->addWidget(box("chMBR", "MBR", QStringLiteral("Моб.бригада")), 0, 7);
    g->addWidget(box("chOBR", "OBR", QStringLiteral("МО в школе")), 0, 8);

    // Two columns of lines: the examinations and screenings, then the rest.
    const int split = 16;
    for (int half = 0; half < 2; ++half) {
        // Each half takes five grid columns: name, service, doctor, date, clinic. The second half
        // therefore starts at column 5 and has its dates in column 8.
        const int c0 = half * 5;
        g->addWidget(new QLabel(half == 0 ? QStringLiteral("Осмотры") : QStringLiteral("Исследования"), page), 1, c0);
        g->addWidget(new QLabel(QStringLiteral("Кто"), page), 1, c0 + 2);
        g->addWidget(new QLabel(QStringLiteral("Дата"), page), 1, c0 + 3);
        g->addWidget(new QLabel(QStringLiteral("ЛПУ исп."), page), 1, c0 + 4);
    }
    for (int i = 0; i < outpatient::kExamLines.size(); ++i) {
        const outpatient::ExamLine &line = outpatient::kExamLines.at(i);
        const bool left = i < split;
        // In the left half the lines from index 12 on sit one row lower, which leaves row 14 free
        // for the second heading: index 11 goes to row 13, index 12 to row 15. The right half
        // starts again at the top, so index 16 goes to row 2.
        const int row = 2 + (left ? i + (i >= 12 ? 1 : 0) : i - split);
        const int c0 = left ? 0 : 5;
        if (i == 12)
            g->addWidget(new QLabel(QStringLiteral("Обследования"), page), 14, 0);
        const QString column = QString::fromLatin1(line.column);
        g->addWidget(new QLabel(QString::fromUtf8(line.label), page), row, c0);
        g->addWidget(new QLabel(QString::fromUtf8(line.service), page), row, c0 + 1);
        // The doctor's column is the date column with K added and the clinic's the same with L.
        // PEDIATR has no clinic field, and its date keeps the mixed-case object name dtePediatr.
        g->addWidget(doctorField(page, column + QLatin1Char('K')), row, c0 + 2);
        NullableDateEdit *d = dateField(page, column == QLatin1String("PEDIATR") ? QStringLiteral("dtePediatr")
                                                                                 : QStringLiteral("dte") + column,
                                        column);
        m_examDates << d;
        g->addWidget(d, row, c0 + 3);
        if (column != QLatin1String("PEDIATR"))
            g->addWidget(clinicField(page, column + QLatin1Char('L')), row, c0 + 4);
    }
    // The cast relies on the key PEDIATR being registered by dateField alone. If kExamLines had no
    // such line, the pointer would be null.
    dtePediatr = static_cast<NullableDateEdit *>(m_controls.value(QStringLiteral("PEDIATR")));
    return page;
}

QWidget *TfmKartaMO::buildResults()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("tsRezult"));
    auto *g = new QGridLayout(page);
    int r = 0;
    // Takes r by reference, so a field lands in whichever row is current at the call. The second
    // pair of a row passes column 2 and must be placed before r is raised.
    const auto labelled = [&](const QString &caption, QWidget *w, int col = 0) {
        g->addWidget(new QLabel(caption, page), r, col);
        g->addWidget(w, r, col + 1);
    };
    labelled(QStringLiteral("Вид осмотра"), codeCombo(page, QStringLiteral("cbType"), QStringLiteral("DD_TYPE"), outpatient::kExamKinds));
    labelled(QStringLiteral("Стадия"), codeCombo(page, QStringLiteral("cbStage"), QStringLiteral("DD_STAGE"), outpatient::kExamStages), 2);
    ++r;
    labelled(QStringLiteral("Тип учреждения"), codeCombo(page, QStringLiteral("cbObraz"), QStringLiteral("VIDOBR"), outpatient::kInstitutions));
    labelled(QStringLiteral("Результат"), codeCombo(page, QStringLiteral("cbRezult"), QStringLiteral("REZ_DISP"), outpatient::kExamResults), 2);
    ++r;
    labelled(QStringLiteral("Группа здоровья"), codeCombo(page, QStringLiteral("cbGrz"), QStringLiteral("GR_ZDR"), outpatient::kHealthGroups));
    labelled(QStringLiteral("Группа физкульт"), codeCombo(page, QStringLiteral("cbGrFiz"), QStringLiteral("GR_FIZ"), outpatient::kSportGroups), 2);
    ++r;
    labelled(QStringLiteral("Группа Д-учета"), codeCombo(page, QStringLiteral("cbGrDisp"), QStringLiteral("GR_DN"), outpatient::kDispensaryGroups));
    labelled(QStringLiteral("Прививки"), codeCombo(page, QStringLiteral("cbPrivit"), QStringLiteral("PRIVIT"), outpatient::kVaccinations), 2);
    ++r;
    const auto textList = [&](const char *name, const char *column, const QStringList &items) {
        auto *c = new QComboBox(page);
        c->setObjectName(QString::fromLatin1(name));
        c->addItems(items);
        // Adding items to an empty combo box selects the first one. Clearing the selection before
        // binding keeps a card without a value from seeming to hold the first item.
        c->setCurrentIndex(-1);
        FieldBinding::bind(c, &MO(), QString::fromLatin1(column))->setWriteAtOnce(true);
        m_controls.insert(QString::fromLatin1(name), c);
        m_controls.insert(QString::fromLatin1(column), c);
        m_lists << c;
        return c;
    };
    labelled(QStringLiteral("Рост"), textField(page, QStringLiteral("edHeight"), QStringLiteral("HEIGHT"), 4, true));
    g->addWidget(textList("cbHn", "NHEIGHT", {QStringLiteral("норма"), QStringLiteral("низкий"), QStringLiteral("высокий")}), r, 2);
    ++r;
    labelled(QStringLiteral("Вес"), textField(page, QStringLiteral("edWeight"), QStringLiteral("WEIGHT"), 8, false));
    g->addWidget(textList("cbWn", "NWEIGHT", {QStringLiteral("норма"), QStringLiteral("дефицит"), QStringLiteral("избыток")}), r, 2);
    ++r;

    auto *reab = new QGroupBox(QStringLiteral("Реабилитация ребенка инвалида"), page);
    auto *rl = new QHBoxLayout(reab);
    rl->addWidget(new QLabel(QStringLiteral("Дата назначения"), reab));
    rl->addWidget(dateField(reab, QStringLiteral("dteReabInvD"), QStringLiteral("REABINVD")));
    rl->addWidget(new QLabel(QStringLiteral("Выполнено"), reab));
    rl->addWidget(codeCombo(reab, QStringLiteral("cbReabInv"), QStringLiteral("REABINV"), outpatient::kRehabilitations));
    g->addWidget(reab, r++, 0, 1, 4);

    auto *hormones = new QGroupBox(QStringLiteral("Исследования уровня гормонов в крови"), page);
    auto *hl = new QGridLayout(hormones);
    for (int i = 0; i < outpatient::kHormoneTests.size(); ++i) {
        const outpatient::ExamLine &t = outpatient::kHormoneTests.at(i);
        // The tests fill columns of six, each test taking three grid columns: index 7 goes to row
        // 1, starting at column 3. Row 6 stays free for the one doctor and the one clinic that all
        // these tests share.
        const int row = i % 6, col = (i / 6) * 3;
        hl->addWidget(new QLabel(QString::fromUtf8(t.label), hormones), row, col);
        hl->addWidget(new QLabel(QString::fromUtf8(t.service), hormones), row, col + 1);
        NullableDateEdit *d = dateField(hormones, QStringLiteral("dte") + QString::fromLatin1(t.column),
                                        QString::fromLatin1(t.column));
        m_examDates << d;
        hl->addWidget(d, row, col + 2);
    }
    hl->addWidget(new QLabel(QStringLiteral("Кто проводил исследования"), hormones), 6, 0, 1, 2);
    hl->addWidget(doctorField(hormones, QStringLiteral("GORMONK")), 6, 2);
    hl->addWidget(new QLabel(QStringLiteral("ЛПУ-исполнитель"), hormones), 6, 3, 1, 2);
    hl->addWidget(clinicField(hormones, QStringLiteral("GORMONL")), 6, 5);
    g->addWidget(hormones, r++, 0, 1, 4);

    auto *refs = new QGroupBox(QStringLiteral("Назначения"), page);
    auto *fl = new QGridLayout(refs);
    fl->addWidget(new QLabel(QStringLiteral("Вид назначения"), refs), 0, 1);
    fl->addWidget(new QLabel(QStringLiteral("Спец.врача"), refs), 0, 2);
    fl->addWidget(new QLabel(QStringLiteral("Вид обследования"), refs), 0, 3);
    fl->addWidget(new QLabel(QStringLiteral("Профиль койки"), refs), 0, 4);
    // The line number is part of both the object names and the columns, for example cbVnaz2 and
    // NAZV2. The save check, the pickers and buildKeys put these names together again, so a
    // renamed field must be changed there too.
    for (int i = 1; i <= 3; ++i) {
        const QString n = QString::number(i);
        fl->addWidget(new QLabel(n, refs), i, 0);
        fl->addWidget(codeCombo(refs, QStringLiteral("cbVnaz") + n, QStringLiteral("NAZV") + n, outpatient::kReferralKinds), i, 1);
        QLineEdit *spec = textField(refs, QStringLiteral("edSpec") + n, QStringLiteral("NAZSP") + n, 9, true);
        // The line number is captured by value because the handler runs long after the loop has
        // ended. Guard wraps the picker, which queries the database for a speciality and may
        // throw.
        kit::onDoubleClick(spec, [this, i] {
            Guard([this, i] { specialityPick(i); });
            return false;
        });
        fl->addWidget(spec, i, 2);
        fl->addWidget(codeCombo(refs, QStringLiteral("cbVobsl") + n, QStringLiteral("NAZOBS") + n,
                                outpatient::kInvestigationKinds),
                      i, 3);
        QLineEdit *pk = textField(refs, QStringLiteral("edPK") + n, QStringLiteral("NAZPK") + n, 9, true);
        kit::onDoubleClick(pk, [this, i] {
            Guard([this, i] { bedProfilePick(i); });
            return false;
        });
        fl->addWidget(pk, i, 4);
    }
    g->addWidget(refs, r++, 0, 1, 4);
    g->setRowStretch(r, 1);
    return page;
}

QWidget *TfmKartaMO::buildBottom()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlButtons"));
    auto *l = new QHBoxLayout(panel);
    l->addWidget(new QLabel(QStringLiteral("Дата сохранения"), panel));
    l->addWidget(dateField(panel, QStringLiteral("dteSave"), QStringLiteral("DATE_INPUT")));
    l->addWidget(new QLabel(QStringLiteral("Расчетный период"), panel));
    edPeriodR = textField(panel, QStringLiteral("edPeriodR"), QStringLiteral("PERIOD_R"), 4, false);
    l->addWidget(edPeriodR);
    l->addWidget(new QLabel(QStringLiteral("СМО"), panel));
    l->addWidget(textField(panel, QStringLiteral("edDBInsurCompany"), QStringLiteral("SMO"), 9, true));
    l->addWidget(textField(panel, QStringLiteral("edDBPoliceSeria"), QStringLiteral("POLSER"), 10, false));
    l->addWidget(new QLabel(QStringLiteral("Номер"), panel));
    edDBPoliceNumber = textField(panel, QStringLiteral("edDBPoliceNumber"), QStringLiteral("POLNUM"), 16, false);
    kit::onDoubleClick(edDBPoliceNumber, [this] {
        Guard([this] { edDBPoliceNumberDblClick(); });
        return false;
    });
    l->addWidget(edDBPoliceNumber);
    l->addWidget(new QLabel(QStringLiteral("Вид"), panel));
    auto *vpolis = new QComboBox(panel);
    vpolis->setObjectName(QStringLiteral("cbVPolis"));
    vpolis->addItems({QStringLiteral("Старый"), QStringLiteral("Временный"), QStringLiteral("Новый ОМС"),
                      QStringLiteral("Электронн"), QStringLiteral("В сост УЭК")});
    // As with the text lists, nothing may be selected before the binding takes over.
    vpolis->setCurrentIndex(-1);
    FieldBinding::bind(vpolis, &MO(), QStringLiteral("VPOLIS"))->setWriteAtOnce(true);
    // Registered by object name alone and without the column property, unlike the fields from the
    // shared makers. Adding it to m_lists is still needed for enabling, and buildKeys leaves it
    // out by name.
    m_controls.insert(QStringLiteral("cbVPolis"), vpolis);
    m_lists << vpolis;
    l->addWidget(vpolis);
    l->addWidget(new QLabel(QStringLiteral("Дата"), panel));
    l->addWidget(dateField(panel, QStringLiteral("dteDatPol"), QStringLiteral("DATE_POL")));
    l->addStretch(1);
    bSave = kit::button(panel, "bSave", QStringLiteral("Сохранить"));
    bCancel = kit::button(panel, "bCancel", QStringLiteral("Отменить"));
    kit::markWindowCancel(bCancel);
    l->addWidget(bSave);
    l->addWidget(bCancel);
    // The button triggers the action instead of calling the save itself, so the button and F7 take
    // one path, and a disabled action does nothing for either.
    connect(bSave, &QPushButton::clicked, acSave, &QAction::trigger);
    connect(bCancel, &QPushButton::clicked, this, &TfmKartaMO::bCancelClick);
    buildKeys();
    return panel;
}

// Must run after all pages are built, because it only reaches fields already in the lists; a field
// made later gets no double click, check or Enter handling.
void TfmKartaMO::buildKeys()
{
    // A double click on an examination or hormone date reaches its inner edit.
    for (NullableDateEdit *d : std::as_const(m_examDates))
        if (QLineEdit *inner = d->findChild<QLineEdit *>())
            kit::onDoubleClick(inner, [this, d] {
                Guard([this, d] { dtePediatrDblClick(d); });
                return false;
            });
    // The doctor and clinic codes: picked by a double click (a clinic by F3
    // too), checked when left, the hint naming the code as it is now.
    const auto coded = [this](QLineEdit *edit, bool f3, std::function<void()> pick, std::function<bool()> check,
                              std::function<QString()> hint) {
        auto *field = new kit::CodedField(edit);
        field->PickOnF3 = f3;
        // Enter is handled further down by moving the focus, and leaving the field then runs the
        // check. Checking on Enter as well would do it twice.
        field->CheckOnEnter = false;
        field->Pick = [this, pick = std::move(pick)] { Guard(pick); };
        field->Check = [this, check = std::move(check)] {
            // Starts as true so that a check which throws before giving an answer does not count
            // as a refused code.
            bool passed = true;
            Guard([&] { passed = check(); });
            return passed;
        };
        kit::onHint(edit, std::move(hint));
    };
    for (QLineEdit *e : std::as_const(m_doctorFields))
        coded(e, false, [this, e] { doctorPick(e); }, [this, e] { return doctorExit(e); },
              [this, e] { return doctorHint(e->text()); });
    for (QLineEdit *e : std::as_const(m_clinicFields))
        coded(e, true, [this, e] { clinicPick(e); }, [this, e] { return clinicExit(e); },
              [this, e] { return clinicHint(e->text()); });

    // Enter moves on from the card's fields, not from the end date, the
    // bottom panel or the boxes.
    for (NullableDateEdit *d : std::as_const(m_examDates))
        m_enterMoves << d;
    // These two dates are not in m_examDates and are added by hand. The order within m_enterMoves
    // has no effect, since focusNextChild follows the window's tab order.
    m_enterMoves << dteDatN << control(QStringLiteral("dteReabInvD"));
    for (QWidget *w : std::as_const(m_lists))
        if (qobject_cast<QComboBox *>(w) && w->objectName() != QLatin1String("cbVPolis"))
            m_enterMoves << w;
    for (QLineEdit *e : std::as_const(m_doctorFields) + m_clinicFields)
        m_enterMoves << e;
    for (const char *name : {"edHeight", "edWeight", "edSpec1", "edSpec2", "edSpec3", "edPK1", "edPK2", "edPK3"})
        m_enterMoves << control(QString::fromLatin1(name));
    // For a text field or combo box the cast gives null and the focus moves on at once; only a
    // date still being typed can hold it back.
    for (QWidget *w : std::as_const(m_enterMoves))
        kit::onEnter(w, [this, w] {
            // A typed date is taken first; a refused one keeps the focus.
            if (auto *d = qobject_cast<NullableDateEdit *>(w); d && d->isTyping() && !d->commitText())
                return true;
            focusNextChild();
            return true;
        });
}

// The flag is set before the work, so a failed opening is not tried again at the next showing. The
// error is shown here and goes no further, and UpdateActions runs in either case so that the
// buttons match the dataset.
void TfmKartaMO::Showing()
{
    if (m_shown)
        return;
    m_shown = true;
    try {
        FormActivate();
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Ошибка при открытии карты медосмотра"), e);
    }
    UpdateActions();
}

// Dates and texts share one flag, combo boxes and check boxes have the other, because the two
// groups are released at different moments.
void TfmKartaMO::enableFields(bool dates, bool lists)
{
    for (NullableDateEdit *d : std::as_const(m_dates))
        d->setEnabled(dates);
    for (QLineEdit *e : std::as_const(m_texts))
        e->setEnabled(dates);
    for (QWidget *w : std::as_const(m_lists))
        w->setEnabled(lists);
}

// A closed dataset is left alone. In Browse all fields are locked until Add or Edit; with no card
// at all a new one is started straight away, so the user does not face an empty window.
void TfmKartaMO::FormActivate()
{
    ClientDataSet &m = MO();
    if (!m.Active())
        return;
    if (m.State() == DataSetState::Browse) {
        m_listsEnabled = false;
        enableFields(false, false);
        acSave->setEnabled(false);
    }
    if (m.IsEmpty())
        acAddExecute();
}

// Only reads the dataset state and can be called as often as needed. It does nothing before the
// actions exist, but bSave is used untested, so both must have been created by the time acSave is
// set.
void TfmKartaMO::UpdateActions()
{
    if (!acSave)
        return;
    const ClientDataSet &m = MO();
    const bool editing = Editing();
    const bool hasCards = m.Active() && !m.IsEmpty();
    // A card without a start date cannot be saved. acAddExecute leaves that date empty, so a new
    // card shows Save disabled until the user enters it.
    acSave->setEnabled(editing && !field(QStringLiteral("DAT_B_DD")).isNull());
    bSave->setEnabled(acSave->isEnabled());
    acAdd->setEnabled(!editing && m.Active());
    for (QAction *a : {acDel, acList, acEdit, acPrint})
        a->setEnabled(hasCards && !editing);
    // Dates and texts follow the editing; the lists once Add or Edit
    // enabled them.
    enableFields(editing, m_listsEnabled);
}

// Starts a row with an id from the FspID_MO procedure and fills it from the current visit. With no
// open visit the copied columns become null and the card can still be entered. The start date is
// left for the user, which is why the focus ends there.
void TfmKartaMO::acAddExecute()
{
    ClientDataSet &m = MO();
    const QVariant id = AppendNew(*m_dm.storedProc(QStringLiteral("FspID_MO")));
    m_listsEnabled = true;
    try {
        ClientDataSet *v = m_dm.cdsVisit;
        const bool visit = v && v->Active() && !v->IsEmpty();
        // Gives null for every column when there is no visit row, so the assignments below need no
        // test of their own.
        const auto vf = [&](const char *f) { return visit ? v->FieldValue(QString::fromLatin1(f)) : QVariant(); };
        setField(QStringLiteral("ID"), id);
        // A patient key of zero is stored as null, not as 0.
        setField(QStringLiteral("IDP"), currentPatient().Key() ? QVariant(currentPatient().Key()) : QVariant());
        setField(QStringLiteral("IDV"), vf("F_ID"));
        setField(QStringLiteral("SMO"), vf("F_INSUR_COMPANY_KOD"));
        setField(QStringLiteral("POLSER"), vf("F_POLUS_SERIA"));
        setField(QStringLiteral("POLNUM"), vf("F_POLUS_NUMBER"));
        setField(QStringLiteral("VPOLIS"), vf("F_CARE_GENDER"));
        const auto editor = registry().Link(links::VisitEditorText);
        const QString place = editor ? editor(QStringLiteral("edDBPlaceService"), false).trimmed() : QString();
        // The place is read as text from the open visit editor. Only "9" after trimming sets the
        // flag; any other text, or no editor link at all, gives 0.
        setField(QStringLiteral("MBR"), place == QLatin1String("9") ? 1 : 0);
        setField(QStringLiteral("OBR"), 0);
        setField(QStringLiteral("DATE_POL"), vf("DATE_POL"));
        const QVariant day = vf("F_DATE_VISIT");
        // The visit date serves as both the end date and the PEDIATR date. For a visit on 12 March
        // both become 12 March, and the settlement period is worked out from the same day; without
        // a visit date an empty period is stored as null.
        setField(QStringLiteral("DAT_E_DD"), day);
        setField(QStringLiteral("PEDIATR"), day);
        const QString period = outpatient::SettlementPeriod(day.isNull() ? QDate() : day.toDate());
        setField(QStringLiteral("PERIOD_R"), period.isEmpty() ? QVariant() : QVariant(period));
        setField(QStringLiteral("DD_STAGE"), 1);
        setField(QStringLiteral("DD_TYPE"), 5);
    } catch (...) {
        // A failure while filling takes the half-filled row back before the error goes on to the
        // caller; otherwise the dataset would stay in inserting with an incomplete card.
        m.Cancel();
        throw;
    }
    UpdateActions();
    pcEtap->setCurrentIndex(0);
    // A disabled widget does not take the focus, so the field is enabled before setFocus.
    dteDatN->setEnabled(true);
    dteDatN->setFocus();
}

void TfmKartaMO::acEditExecute()
{
    ClientDataSet &m = MO();
    if (!m.Active() || m.IsEmpty())
        return;
    // Edit comes before the flag, so if it throws, the lists are not released for a card that is
    // not being edited.
    m.Edit();
    m_listsEnabled = true;
    UpdateActions();
    pcEtap->setCurrentIndex(0);
    dteDatN->setEnabled(true);
    dteDatN->setFocus();
}

// A negative page leaves the current tab as it is, and a null widget leaves the focus alone. The
// tab is switched first, since a field on a hidden page could not show the focus.
void TfmKartaMO::refuse(const QString &text, int page, QWidget *focus)
{
    plain(text);
    if (page >= 0)
        pcEtap->setCurrentIndex(page);
    if (focus)
        focus->setFocus();
}

// Returns true only when the card has been written. The enabled state is tested again here because
// the method can also be called directly, past the action.
bool TfmKartaMO::acSaveExecute()
{
    if (!Editing() || !acSave->isEnabled())
        return false;
    ClientDataSet &m = MO();
    outpatient::KartaMODraft d;
    const auto f = [this](const char *c) { return field(QString::fromLatin1(c)); };
    d.kind = f("DD_TYPE");
    d.institution = f("VIDOBR");
    d.start = f("DAT_B_DD");
    d.end = f("DAT_E_DD");
    d.pediatr = f("PEDIATR");
    d.healthGroup = f("GR_ZDR");
    d.stage = f("DD_STAGE");
    d.result = f("REZ_DISP");
    // The draft counts referrals from 0 and the columns from 1, so index 2 reads NAZV3, NAZOBS3
    // and NAZPK3.
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i + 1);
        d.referralKind[i] = field(QStringLiteral("NAZV") + n);
        d.investigation[i] = field(QStringLiteral("NAZOBS") + n);
        d.bedProfile[i] = field(QStringLiteral("NAZPK") + n);
    }
    d.period = f("PERIOD_R").toString();
    // The rules themselves are in SaveProblem, which names the message, the page and the field.
    // The first refusal ends the save with the dataset untouched and still in editing.
    if (const auto p = outpatient::SaveProblem(d)) {
        refuse(p->message, p->page, control(p->control));
        return false;
    }
    // User and date are stamped only after the check has passed, so a refused save does not change
    // them. The date replaces whatever dteSave showed.
    setField(QStringLiteral("USER_ID"), CurrentUser.ID);
    setField(QStringLiteral("DATE_INPUT"), QDate::currentDate());

    // A refused write leaves the card in editing with what was typed.
    if (!kit::applyKeepingTyped(m, QStringLiteral("Ошибка при сохранении карты медосмотра"))) {
        UpdateActions();
        return false;
    }
    UpdateActions();
    return true;
}

void TfmKartaMO::acDelExecute()
{
    ClientDataSet &m = MO();
    if (!m.Active() || m.IsEmpty())
        return;
    // No is the default button, so a stray Enter does not delete the card.
    if (ui::messages().show(ui::Message{ui::kConfirmCaption,
                                        QStringLiteral("Вы действительно хотите удалить карту медосмотра?"),
                                        ui::MessageIcon::Question, ui::MessageButton::Yes | ui::MessageButton::No,
                                        ui::MessageButton::No})
        != ui::MessageButton::Yes)
        return;
    // The deletion runs inside applyGuarded, so that a failure in Delete itself and one in writing
    // it are reported under the same caption.
    kit::applyGuarded(m, QStringLiteral("Ошибка при удалении карты медосмотра"), [&] { m.Delete(); });
    UpdateActions();
}

void TfmKartaMO::acListExecute()
{
    ToggleList(pnlGrid, Grid, QStringLiteral("У пациента нет медосмотров!"));
}

void TfmKartaMO::bCancelClick()
{
    CancelAndClose();
}

// Copies the clicked date into every date field that is still empty and leaves filled ones as they
// are. It goes through m_dates, not m_examDates, so the start date, policy date and others are
// filled too. An empty clicked date does nothing.
void TfmKartaMO::dtePediatrDblClick(NullableDateEdit *edit)
{
    const QVariant date = field(columnOf(edit));
    if (date.isNull() || !MO().Active())
        return;
    ensureEditing();
    for (NullableDateEdit *d : std::as_const(m_dates)) {
        const QString column = columnOf(d);
        if (field(column).isNull())
            setField(column, date);
    }
}

// Takes the policy data from the visit again, the same five columns that a new card gets. Values
// are copied without a test for null, so a column empty in the visit also becomes empty in the
// card.
void TfmKartaMO::edDBPoliceNumberDblClick()
{
    ClientDataSet *v = m_dm.cdsVisit;
    if (!v || !v->Active() || v->IsEmpty() || !MO().Active())
        return;
    ensureEditing();
    // ensureEditing does nothing when there is no card, so this test stops the copying before it
    // writes to a row that does not exist.
    if (!Editing())
        return;
    for (const auto &[to, from] : {std::pair{"SMO", "F_INSUR_COMPANY_KOD"}, std::pair{"POLSER", "F_POLUS_SERIA"},
                                   std::pair{"POLNUM", "F_POLUS_NUMBER"}, std::pair{"VPOLIS", "F_CARE_GENDER"},
                                   std::pair{"DATE_POL", "DATE_POL"}})
        setField(QString::fromLatin1(to), v->FieldValue(QString::fromLatin1(from)));
}

// Gives an empty string for text that is not a number, for an unknown code and when the reference
// cannot be had. GetDoctorDisplayName gets no code, so the Locate before it decides whose name
// comes back; the two calls must stay together.
QString TfmKartaMO::doctorHint(const QString &code)
{
    bool ok = false;
    const int kod = code.trimmed().toInt(&ok);
    ClientDataSet *doctors = m_dm.openedDataSet("cdsDoctor");
    if (!ok || !doctors || !doctors->Locate(QStringLiteral("F_KOD"), kod))
        return {};
    QString display;
    ReferenceRoutines(m_dm).GetDoctorDisplayName(display);
    return display;
}

// Unlike doctorHint this uses Lookup, which returns the name for the code directly, without a
// Locate before it.
QString TfmKartaMO::clinicHint(const QString &code)
{
    bool ok = false;
    const int kod = code.trimmed().toInt(&ok);
    ClientDataSet *clinics = m_dm.openedDataSet("cdsHospital");
    if (!ok || !clinics)
        return {};
    return clinics->Lookup(QStringLiteral("F_KOD"), kod, QStringLiteral("F_NAME")).toString();
}

// An empty code is allowed and clears the old hint. For other text the hint doubles as the check:
// no name found means the code is refused, the focus goes back and false is returned.
bool TfmKartaMO::doctorExit(QLineEdit *edit)
{
    if (edit->text().trimmed().isEmpty()) {
        edit->setToolTip(QString());
        return true;
    }
    const QString hint = doctorHint(edit->text());
    edit->setToolTip(hint);
    if (!hint.isEmpty())
        return true;
    ui::messages().show(ui::Message{ui::kErrorCaption, QStringLiteral("Код доктора отсутствует в справочнике")});
    edit->setFocus();
    return false;
}

// Checks by Locate and not by name, so a clinic is accepted even if its name is empty. Text that
// is not a number or too large for an int is refused in the same way as an unknown code.
bool TfmKartaMO::clinicExit(QLineEdit *edit)
{
    const QString code = edit->text().trimmed();
    if (code.isEmpty())
        return true;
    bool ok = false;
    const int kod = code.toInt(&ok);
    ClientDataSet *clinics = m_dm.openedDataSet("cdsHospital");
    if (ok && clinics && clinics->Locate(QStringLiteral("F_KOD"), kod))
        return true;
    ui::messages().show(ui::Message{ui::kErrorCaption, QStringLiteral("Такой код ЛПУ отсутствует в справочнике"),
                                    ui::MessageIcon::Error});
    edit->setFocus();
    return false;
}

void TfmKartaMO::doctorPick(QLineEdit *edit)
{
    if (!Editing())
        return;
    // The result is not used; the call is there to have the doctor reference open before the
    // picker, and doctorHint then searches the same dataset.
    m_dm.openedDataSet("cdsDoctor");
    const auto picked = registry().Pick(QStringLiteral("DOCTOR"), this);
    if (!picked)
        return;
    // Written to the dataset column, not to the edit, so the value reaches the field through its
    // binding. Leaving the picker without a choice keeps the old code.
    setField(columnOf(edit), picked->code.toInt());
    edit->setToolTip(doctorHint(picked->code));
}

void TfmKartaMO::clinicPick(QLineEdit *edit)
{
    if (Editing()) {
        if (const auto picked = registry().Pick(QStringLiteral("VISIT_ANOTHER"), this)) {
            setField(columnOf(edit), picked->code.toInt());
            edit->setToolTip(picked->name);
        }
    }
    // The focus returns to the field in every case, also when nothing was picked or the card is
    // not being edited.
    edit->setFocus();
}

// Needs the user's REF_DOCT_SPEC_EDIT right as well as a card in editing. The range test keeps the
// built column name to NAZSP1, NAZSP2 or NAZSP3.
void TfmKartaMO::specialityPick(int line)
{
    if (!CurrentUser.REF_DOCT_SPEC_EDIT || !Editing() || line < 1 || line > 3)
        return;
    const auto picked = registry().Pick(QStringLiteral("PROFESSION"), this);
    if (!picked)
        return;
    // The referral holds the federal code of the speciality.
    const QVariant federal =
        m_dm.SQLConnection1.scalar(QStringLiteral("select KODD from PROFESSION where KOD = ?"), {picked->code.toInt()});
    setField(QStringLiteral("NAZSP%1").arg(line), federal);
    if (QWidget *w = control(QStringLiteral("edSpec%1").arg(line)))
        w->setToolTip(picked->name);
}

// Stores the picked code as it is, whereas specialityPick first translates its code through the
// PROFESSION table.
void TfmKartaMO::bedProfilePick(int line)
{
    if (!Editing() || line < 1 || line > 3)
        return;
    const auto picked = registry().Pick(QStringLiteral("STAC_PROFILK"), this);
    if (!picked)
        return;
    setField(QStringLiteral("NAZPK%1").arg(line), picked->code.toInt());
    if (QWidget *w = control(QStringLiteral("edPK%1").arg(line)))
        w->setToolTip(picked->name);
}

// Only gathers the sources and leaves the filling of the sheet to FillKartaMOPrint. The card is
// read through a function, column by column, so the values are those of the row current while the
// sheet is being filled.
void TfmKartaMO::FillPrint(sheet::Workbook &book)
{
    outpatient::KartaMOPrintSource s;
    s.card = [this](const QString &c) { return field(c); };
    const ShownPatientRow p = currentPatient().RowOf(m_dm);
    // The patient row is captured by value, so the function does not depend on the local variable.
    // Without a patient row each column reads as null.
    s.patient = [p](const QString &c) { return p.Has() ? p.FieldValue(c) : QVariant(); };
    s.address = currentPatient().CardShown().address.full;
    // The clinic's names and address are taken only if the dataset is already open and has a row;
    // it is not opened here.
    if (ClientDataSet *own = m_dm.dataSet(QStringLiteral("cdsOurHospitals")); own && own->Active() && !own->IsEmpty()) {
        s.clinicShort = own->FieldValue(QStringLiteral("F_NAME")).toString();
        s.clinicFull = own->FieldValue(QStringLiteral("F_FULL_NAME")).toString();
        s.clinicAddress = own->FieldValue(QStringLiteral("F_ADDRESS_ON_LAWL")).toString();
    }
    s.today = QDate::currentDate();
    outpatient::FillKartaMOPrint(book, s);
}

void TfmKartaMO::acPrintExecute()
{
    // Looks for the template before anything is started, so a missing one gives a clear message
    // with its code.
    const int found = m_dm.SQLConnectF1Tables
                          .scalar(QStringLiteral("select count(*) from CAT where KODALT = ?"), {kTemplate})
                          .toInt();
    if (found == 0) {
        plain(QStringLiteral("Отсутствует отчет с кодом '%1'").arg(kTemplate));
        return;
    }
    const auto print = registry().Link(links::PrintReportDocument);
    if (!print)
        return;
    // FillPrint is handed over as a callback that uses this window, so the window must live until
    // the print link has finished with it.
    print(this, kTemplate, [this](sheet::Workbook &b) { FillPrint(b); });
}
