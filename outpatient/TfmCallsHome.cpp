/*
 * Runs the journal of home calls: one window holding a grid of calls and, under it, a panel that
 * adds or changes the current one. Everything works on a single data set, Calls(), whose current
 * row feeds the bound editors, while the code fields, the name labels and the time box are filled
 * by hand. The checked marks of Add and Edit, the visibility of the panel and the data set's edit
 * state must change together, so opening goes through the execute routines and leaving through
 * closePanel, the save or the cancel. Showing runs the start-up once; with Mode 1 it goes straight
 * to the current patient's call and fills in its performer from the visit editor. Patients,
 * printing, pickers and the visit editor are reached through functions kept in the registry, and a
 * print or visit editor link that is not there is simply passed over.
 */
#include "outpatient/TfmCallsHome.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/RightBoxes.h"
#include "core/routines/ReferenceRoutines.h"
#include "outpatient/CallsHomeRules.h"
#include "patients/api/PatientDocumentLinks.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ApplyChanges.h"
#include "platform/db/dataset/GuardedApply.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/FieldBinding.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/RowColours.h"
#include "reports/api/ReportLinks.h"
#include "visits/api/VisitEditorLinks.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>
#include <QTimeEdit>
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

const QString kIndex = QStringLiteral("CALLS_IND");
const QString kLayoutSection = QStringLiteral("CallsHome");
// Both names are looked up as KODALT in the CAT table before printing; m_printChoice decides which
// of the two is taken.
const QString kJournal = QStringLiteral("Вызов_дом");
const QString kJournal2 = QStringLiteral("Вызов_дом2");

void plain(const QString &text)
{
    ui::messages().show(ui::Message{QString(), text});
}

void okBox(const QString &text)
{
    ui::messages().show(ui::Message{ui::kErrorCaption, text});
}

// Gives the field of the current row as text. A null, closed or empty data set and a null value
// all come back as an empty string, so callers need no checks of their own.
QString text(const ClientDataSet *ds, const char *field)
{
    if (!ds || !ds->Active() || ds->IsEmpty())
        return {};
    const QVariant v = ds->FieldValue(QString::fromLatin1(field));
    return v.isNull() ? QString() : v.toString();
}

// True only when the whole trimmed text is an integer: " 12 " gives 12, while "12a" and an empty
// text give false. On failure *value is overwritten with 0, so a caller must look at the result
// before using the number.
bool whole(const QString &s, int *value)
{
    bool ok = false;
    *value = s.trimmed().toInt(&ok);
    return ok;
}

} // namespace

// The order matters: buildKeys attaches its handlers to the widgets that buildWindow creates.
// Nothing is read from the database here; that waits for Showing.
TfmCallsHome::TfmCallsHome(TDatamod &dm, int mode, QWidget *parent)
    : GridWindow(*dm.dataSet(QStringLiteral("FcdsCallsHome")), QStringLiteral("Ошибка в журнале вызовов на дом"), parent)
    , Mode(mode)
    , m_dm(dm)
{
    setObjectName(QStringLiteral("fmCallsHome"));
    setWindowTitle(QStringLiteral("Журнал вызовов на дом"));
    buildWindow();
    buildKeys();
    Watch(&Calls());
}

TfmCallsHome::~TfmCallsHome() = default;

// Asks whether the panel itself was hidden, not whether it is on the screen, so the answer is
// right even while the window has not been shown yet.
bool TfmCallsHome::PanelShown() const
{
    return !pnlInfo->isHidden();
}

// The mark on the Add action is the only record that the row in the panel is a new one, so whoever
// closes the panel must also clear the mark.
bool TfmCallsHome::Adding() const
{
    return acAdd->isChecked();
}

bool TfmCallsHome::mayEdit() const
{
    return CurrentUser.REF_REGISTER_EDIT;
}

QVariant TfmCallsHome::field(const char *name) const
{
    return Calls().FieldValue(QString::fromLatin1(name));
}

void TfmCallsHome::setField(const char *name, const QVariant &value)
{
    Calls().FieldByName(QString::fromLatin1(name)).SetValue(value);
}

// Must come before setField wherever the user may have only opened the row for browsing. A row
// already being added or edited is left as it is, and an empty journal is not touched, since there
// is no row to edit.
void TfmCallsHome::ensureEditing()
{
    ClientDataSet &c = Calls();
    if (c.State() == DataSetState::Browse && !c.IsEmpty())
        c.Edit();
}

void TfmCallsHome::buildWindow()
{
    auto *layout = new QVBoxLayout(this);
    tlbOptions = new QToolBar(this);
    tlbOptions->setObjectName(QStringLiteral("tlbOptions"));
    layout->addWidget(tlbOptions);
    // The marks of Add and Edit tell how the panel was opened: the execute
    // routines set them, so the trigger's own toggle is taken back first.
    const auto marked = [this](QAction *&a, void (TfmCallsHome::*run)()) {
        // The action is captured as a reference to the member pointer, because at this point the
        // pointer is still null; addCommands fills it in afterwards.
        return [this, &a, run] {
            // Triggering an unchecked Add makes Qt check it first. Undoing that lets acAddExecute
            // see the state before the click: unchecked means open the panel, checked means close
            // it.
            a->setChecked(!a->isChecked());
            (this->*run)();
        };
    };
    const QKeySequence none;
    addCommands(tlbOptions, {
        {&acAdd, "acAdd", QStringLiteral("Добавить"), QKeySequence(QStringLiteral("Ctrl+A")), marked(acAdd, &TfmCallsHome::acAddExecute), true, true},
        {&acEdit, "acEdit", QStringLiteral("Изменить"), QKeySequence(QStringLiteral("Ctrl+E")), marked(acEdit, &TfmCallsHome::acEditExecute), true, true},
        {&acDel, "acDel", QStringLiteral("Удалить"), QKeySequence(QStringLiteral("Ctrl+D")), [this] { acDelExecute(); }},
    });
    tlbOptions->addSeparator();
    addCommands(tlbOptions, {
        {&acExit, "acExit", QStringLiteral("Выход"), QKeySequence(QStringLiteral("Ctrl+X")), [this] { reject(); }},
        {&acPrint, "acPrint", QStringLiteral("Печать журнала"), QKeySequence(QStringLiteral("Ctrl+P")), [this] { acPrintExecute(); }},
        {&acPrint2, "acPrint2", QStringLiteral("Печать журнала"), QKeySequence(QStringLiteral("Alt+P")), [this] { acPrint2Execute(); }},
        {&acFilter, "acFilter", QStringLiteral("Фильтр актуальных вызовов"), QKeySequence(QStringLiteral("Ctrl+Z")), [this] { acFilterExecute(); }, true, true},
        {&acVrach, "acVrach", QStringLiteral("Фильтр по врачу"), QKeySequence(QStringLiteral("Ctrl+V")), [this] { acVrachExecute(); }, false},
        {&acSave, "acSave", QStringLiteral("Сохранить"), QKeySequence(QStringLiteral("Ctrl+S")), [this] { acSaveExecute(); }, false},
        {&acCancel, "acCancel", QStringLiteral("Отменить"), none, [this] { acCancelExecute(); }, false},
        {&acPrint3, "acPrint3", QStringLiteral("Печать талона"), none, [this] { acPrint3Execute(); }, false},
    });

    auto *param = new QWidget(this);
    param->setObjectName(QStringLiteral("pnParam"));
    auto *pl = new QHBoxLayout(param);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->addWidget(new QLabel(QStringLiteral("Дата"), param));
    dteToday = kit::dateBox(param, "dteToday");
    pl->addWidget(dteToday);
    auto *spacer = new QWidget(tlbOptions);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tlbOptions->addWidget(spacer);
    tlbOptions->addWidget(param);

    ClientDataSet *ds = &Calls();
    dbgCallsHome = kit::dataGrid(this, "dbgCallsHome", ds,
                                 {{QStringLiteral("LAST_NAME"), QStringLiteral("Фамилия"), 80},
                                  {QStringLiteral("FIRST_NAME"), QStringLiteral("Имя"), 60},
                                  {QStringLiteral("MIDDLE_NAME"), QStringLiteral("Отчество"), 60},
                                  {QStringLiteral("BIRTHDAY"), QStringLiteral("Дата рожд"), 50},
                                  {QStringLiteral("CALLDATE"), QStringLiteral("Дата вызова"), 50},
                                  {QStringLiteral("DISTRICTNAME"), QStringLiteral("Участок"), 0},
                                  {QStringLiteral("DOCTORNAME"), QStringLiteral("Врач"), 210}});
    dbgCallsHome->horizontalHeader()->setStretchLastSection(true);
    // Only the names sort by a click on their title.
    QObject::disconnect(dbgCallsHome->horizontalHeader(), &QHeaderView::sectionClicked, dbgCallsHome, nullptr);
    // Replaces the grid's own sorting, disconnected just above. The clicked section is turned into
    // its field name, and a title other than these two does nothing.
    connect(dbgCallsHome->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        const QString f = dbgCallsHome->gridModel()->fieldAt(section);
        if (f == QLatin1String("LAST_NAME") || f == QLatin1String("FIRST_NAME"))
            dbgCallsHome->clickTitle(section, false);
    });
    // Performed calls stand out.
    dbgCallsHome->setItemDelegate(new kit::RowColours(dbgCallsHome, [](const ClientDataSet &rows, int row) {
        kit::RowLook look;
        // A call counts as performed when SERVED holds a positive doctor code; both null and 0
        // leave the row in its ordinary colours. The value is read by row number, so painting does
        // not move the current call.
        const int served = rows.FieldByName(QStringLiteral("SERVED")).Index();
        const QVariant v = rows.ValueAt(row, served);
        if (!v.isNull() && v.toInt() > 0) {
            const QColor yellow(255, 255, 128);
            look.text = QColor(Qt::blue);
            look.background = yellow;
            look.highlight = QColor(Qt::blue);
            look.highlightedText = yellow;
        }
        return look;
    }));
    layout->addWidget(dbgCallsHome, 1);

    pnlInfo = new QWidget(this);
    pnlInfo->setObjectName(QStringLiteral("pnlInfo"));
    auto *g = new QGridLayout(pnlInfo);
    // Creates an editor bound to a column and hands it back for placing in the grid. The helpers
    // here capture locals by reference and are used only while buildWindow runs. In the calls
    // below, r++ on the last widget of a line starts the next one.
    const auto edit = [&](QLineEdit *&e, const char *name, const char *f, int max, bool readOnly = false) {
        e = kit::lineEdit(pnlInfo, name, max);
        e->setReadOnly(readOnly);
        FieldBinding::bind(e, ds, QString::fromLatin1(f))->setWriteAtOnce(true);
        return e;
    };
    const auto date = [&](NullableDateEdit *&d, const char *name, const char *f) {
        d = kit::dateBox(pnlInfo, name);
        // The dates in the panel are for display only. CALLDATE is set when a call is added and
        // SERVDATE when a call is closed from a visit.
        d->setEnabled(false);
        FieldBinding::bind(d, ds, QString::fromLatin1(f));
        return d;
    };
    const auto caption = [&](const QString &t) { return new QLabel(t, pnlInfo); };
    int r = 0;
    g->addWidget(caption(QStringLiteral("ФИО")), r, 0);
    g->addWidget(edit(edLast, "edLast", "LAST_NAME", 30, true), r, 1);
    g->addWidget(edit(edFirst, "edFirst", "FIRST_NAME", 30, true), r, 2);
    g->addWidget(edit(edMiddle, "edMiddle", "MIDDLE_NAME", 30, true), r, 3);
    g->addWidget(caption(QStringLiteral("Дата рожд.")), r, 4);
    g->addWidget(date(dteBDay, "dteBDay", "BIRTHDAY"), r++, 5);
    g->addWidget(caption(QStringLiteral("Дата вызова")), r, 0);
    g->addWidget(date(dteDate, "dteDate", "CALLDATE"), r, 1);
    g->addWidget(caption(QStringLiteral("Время")), r, 2);
    dteTime = kit::timeBox(pnlInfo, "dteTime");
    g->addWidget(dteTime, r, 3);
    g->addWidget(caption(QStringLiteral("Принял")), r, 4);
    g->addWidget(edit(edReceiv, "edReceiv", "USER", 10, true), r++, 5);
    g->addWidget(caption(QStringLiteral("Адрес")), r, 0);
    g->addWidget(edit(edAddr, "edAddr", "ADDR", 150), r, 1, 1, 3);
    g->addWidget(caption(QStringLiteral("Телефон")), r, 4);
    g->addWidget(edit(edTel, "edTel", "TEL", 30), r++, 5);
    g->addWidget(caption(QStringLiteral("Повод")), r, 0);
    g->addWidget(edit(edReason, "edReason", "REASON", 150), r++, 1, 1, 5);
    // The codes are written by their exits, not as typed; the name beside.
    const auto coded = [&](const QString &title, QLineEdit *&code, const char *codeName, QLabel *&name,
                           const char *nameName, int nameSpan) {
        g->addWidget(caption(title), r, 0);
        code = kit::lineEdit(pnlInfo, codeName, 9);
        g->addWidget(code, r, 1);
        name = kit::label(pnlInfo, nameName);
        g->addWidget(name, r, 2, 1, nameSpan);
    };
    coded(QStringLiteral("Участок"), edDistr, "edDistr", lbDistr, "lbDistr", 4);
    ++r;
    coded(QStringLiteral("Врач"), edDoc, "edDoc", lbDoc, "lbDoc", 4);
    ++r;
    coded(QStringLiteral("Выполнил"), edServ, "edServ", lbServ, "lbServ", 2);
    bSame = kit::button(pnlInfo, "bSame", QStringLiteral("тот же врач"));
    g->addWidget(bSame, r, 4);
    ++r;
    g->addWidget(caption(QStringLiteral("Дата посещения")), r, 0);
    g->addWidget(date(dteDateVis, "dteDateVis", "SERVDATE"), r, 1);
    g->addWidget(caption(QStringLiteral("Результат")), r, 2);
    cbResult = new QComboBox(pnlInfo);
    cbResult->setObjectName(QStringLiteral("cbResult"));
    cbResult->addItems(outpatient::kCallResults);
    // Filling an empty combo box makes Qt select its first item; this takes the selection back so
    // that no result appears to be chosen.
    cbResult->setCurrentIndex(-1);
    FieldBinding::bind(cbResult, ds, QStringLiteral("RESULT"))->setWriteAtOnce(true);
    g->addWidget(cbResult, r++, 3, 1, 2);
    cbPrintVellor = new QCheckBox(QStringLiteral("Печатать Веллор"), pnlInfo);
    cbPrintVellor->setObjectName(QStringLiteral("cbPrintVellor"));
    g->addWidget(cbPrintVellor, r, 0, 1, 2);
    bSave = kit::button(pnlInfo, "bSave", QStringLiteral("Сохранить"));
    bCancel = kit::button(pnlInfo, "bCancel", QStringLiteral("Отменить"));
    kit::markWindowCancel(bCancel);
    g->addWidget(bSave, r, 4);
    g->addWidget(bCancel, r, 5);
    pnlInfo->setVisible(false);
    layout->addWidget(pnlInfo);

    // The code fields and the time follow the current call.
    connect(ds, &ClientDataSet::scrolled, this, &TfmCallsHome::showCodes);
    connect(ds, &ClientDataSet::dataSetChanged, this, &TfmCallsHome::showCodes);
    connect(ds, &ClientDataSet::stateChanged, this, &TfmCallsHome::showCodes);
    connect(dteTime, &QTimeEdit::timeChanged, this, [this](const QTime &t) {
        // Only a time changed by the user in the box is written, and only while the call is being
        // edited. Seconds are cut off: 14:05:37 is stored as 14:05:00.
        if (Editing() && dteTime->hasFocus())
            setField("CALLTIME", QTime(t.hour(), t.minute()));
    });
    // The save button needs the typed texts.
    for (QLineEdit *e : {edAddr, edReason, edDoc})
        connect(e, &QLineEdit::textChanged, this, [this] { UpdateActions(); });

    connect(bSave, &QPushButton::clicked, acSave, &QAction::trigger);
    connect(bCancel, &QPushButton::clicked, acCancel, &QAction::trigger);
    connect(bSame, &QPushButton::clicked, this, &TfmCallsHome::bSameClick);
    // The flag lives outside the window object, so the choice outlasts this window: FormActivate
    // reads it back into the box and acSaveExecute looks at it after a save.
    connect(cbPrintVellor, &QCheckBox::clicked, this, [](bool on) { PrintCouponWithHomeCall = on; });
    connect(dteToday, &NullableDateEdit::valueChanged, this, [this] {
        // Until the start-up has finished the date box must not reopen the journal by itself;
        // FormActivate does the first opening.
        if (m_shown)
            dteTodayChange();
    });
    connect(dbgCallsHome, &QAbstractItemView::doubleClicked, acVrach, &QAction::trigger);
    resize(760, 560);
}

void TfmCallsHome::buildKeys()
{
    codedField(edDistr, &TfmCallsHome::edDistrDblClick, &TfmCallsHome::edDistrExit);
    codedField(edDoc, &TfmCallsHome::edDocDblClick, &TfmCallsHome::edDocExit);
    codedField(edServ, &TfmCallsHome::edServDblClick, &TfmCallsHome::edServExit);
    // Delete empties the result.
    kit::clearOnDelete(cbResult, [this] { Guard([this] { ensureEditing(); }); });
    // Enter in the journal makes the call's patient current.
    kit::onEnter(dbgCallsHome, [this] {
        Guard([this] { GoToPatient(); });
        return true;
    });
    // Esc closes the panel, or the window when it is not shown.
    kit::onKey(this, Qt::Key_Escape, [this] {
        PanelEscape();
        return true;
    });
    auto *order = new kit::EnterOrder(this);
    // Enter walks from the address through telephone, reason and district to the doctor and then
    // to the save button. The performer and the result lead straight to saving, since they are
    // filled in when a call is closed.
    order->step(edAddr, edTel).step(edTel, edReason).step(edReason, edDistr).step(edDistr, edDoc)
        .step(edDoc, bSave).step(edServ, bSave).step(cbResult, bSave);
}

// Joins a code field to its two handlers: pick opens the reference list, exit checks the typed
// code and writes it to the call. The result of exit is passed on as the outcome of the check.
void TfmCallsHome::codedField(QLineEdit *edit, void (TfmCallsHome::*pick)(), bool (TfmCallsHome::*exit)())
{
    auto *field = new kit::CodedField(edit);
    field->PickOnF3 = false;
    field->CheckOnEnter = false;
    field->Pick = [this, pick] { Guard([this, pick] { (this->*pick)(); }); };
    // Left for another control of the window while the panel is shown; the
    // panel hidden under the focus is no leaving.
    field->Check = [this, exit] {
        bool passed = true;
        if (PanelShown())
            Guard([&] { passed = (this->*exit)(); });
        return passed;
    };
}

void TfmCallsHome::PanelEscape()
{
    if (!PanelShown()) {
        reject();
        return;
    }
    closePanel();
}

// m_shown is set even when the start-up failed, so FormActivate is not run a second time, and it
// is set last, so that date changes during the start-up are ignored.
void TfmCallsHome::Showing()
{
    if (m_shown)
        return;
    try {
        FormActivate();
    } catch (const std::exception &e) {
        kit::showError(QStringLiteral("Ошибка при открытии журнала вызовов на дом"), e);
    }
    m_shown = true;
    UpdateActions();
}

// The parameter is changed while the data set is closed, and Open then runs with the new value. An
// invalid date is replaced by 31.12.9999.
void TfmCallsHome::openCalls(const QDate &from)
{
    ClientDataSet &c = Calls();
    c.Close();
    // No date lists nothing.
    c.Params().ParamByName(QStringLiteral("P_D")).Value = from.isValid() ? QVariant(from) : QVariant(QDate(9999, 12, 31));
    c.Open();
}

void TfmCallsHome::FormActivate()
{
    cbPrintVellor->setChecked(PrintCouponWithHomeCall);
    m_printChoice = false;
    dbgCallsHome->restoreLayout(m_dm.StatIni(), kLayoutSection);
    ClientDataSet *doctors = m_dm.dataSet(QStringLiteral("cdsDoctor"));
    // Must be asked before the next line opens the reference; afterwards it could no longer be
    // told who opened it. CloseQuery uses the answer to decide whether to close it.
    m_openedDoctors = doctors && !doctors->Active();
    m_dm.openedDataSet("cdsDoctor");
    const QDate today = QDate::currentDate();
    {
        // Setting today's date would otherwise signal a change; the journal is opened explicitly
        // right below.
        const QSignalBlocker block(dteToday);
        dteToday->setDate(today);
    }
    openCalls(today);
    ClientDataSet &c = Calls();
    c.SetFilter(outpatient::kOpenCallsFilter);
    c.SetFiltered(true);
    // The index stays defined on the data set after the window closes, so it is added only when it
    // is not there yet. Descending by date and time, it puts the newest call on top.
    if (!c.IndexExists(kIndex))
        c.AddIndex(kIndex, QStringLiteral("CALLDATE;CALLTIME"), platform::db::IxDescending);
    c.SetIndexName(kIndex);
    acFilter->setChecked(true);

    // Closing a call from a visit: the toolbar and the grid are hidden and only the panel is left.
    // The journal is opened again from the date of the open call, which may lie before today and
    // so be outside what was just read.
    if (Mode == 1) {
        setWindowTitle(QStringLiteral("Закрываем вызов на дом?"));
        tlbOptions->setVisible(false);
        dbgCallsHome->setVisible(false);
        resize(width(), 255);
        ClientDataSet *open = m_dm.dataSet(QStringLiteral("FsdsCallsHomeOpen"));
        if (open && open->Active() && !open->IsEmpty()) {
            const QVariant from = open->FieldValue(QStringLiteral("CALLDATE"));
            c.Close();
            c.Params().ParamByName(QStringLiteral("P_D")).Value = from;
            c.Open();
        }
        // A key of 0 means that no patient is chosen and becomes null, which matches no row; the
        // panel then stays closed.
        const QVariant idp = currentPatient().Key() ? QVariant(currentPatient().Key()) : QVariant();
        bool found = false;
        // The loop stops on the first matching row and leaves the data set standing there.
        // acEditExecute works on the current row, so nothing may move it in between.
        for (c.First(); !c.Eof(); c.Next()) {
            if (!idp.isNull() && c.FieldValue(QStringLiteral("IDP")).toInt() == idp.toInt()) {
                found = true;
                break;
            }
        }
        // The edit has to start first, because fillServedFromVisit writes fields without calling
        // ensureEditing.
        if (found) {
            acEditExecute();
            fillServedFromVisit();
        }
    }
    if (dbgCallsHome->isVisible())
        dbgCallsHome->setFocus();
    else
        cbResult->setFocus();
}

// Fills in the closing part of the call from the open visit: performer, result, visit date, visit
// number and diagnosis. The texts are asked from the visit editor by the names of its controls.
// Expects the call to be in edit state already.
void TfmCallsHome::fillServedFromVisit()
{
    const auto editor = registry().Link(links::VisitEditorText);
    const QString doctor = editor ? editor(QStringLiteral("edKodDoctor"), false).trimmed() : QString();
    int code = 0;
    // A doctor code such as "17" is stored as 17; an empty text or one that is not a number stores
    // null and leaves the call open.
    setField("SERVED", whole(doctor, &code) ? QVariant(code) : QVariant());
    edServ->setText(doctor);
    lbServ->setText(editor ? editor(QStringLiteral("laDoctorFamily"), false) : QString());
    // The first entry of kCallResults is proposed as the result, and the date of the call as the
    // date of the visit. The field is written explicitly, so it does not depend on the box
    // reporting the change.
    cbResult->setCurrentIndex(0);
    setField("RESULT", outpatient::kCallResults.first());
    setField("SERVDATE", field("CALLDATE"));
    ClientDataSet *visit = m_dm.cdsVisit;
    if (visit && visit->Active() && !visit->IsEmpty())
        setField("IDV", visit->FieldValue(QStringLiteral("F_ID")));
    if (editor) {
        const QString mkb = kit::IcdField::StoredCode(editor(QStringLiteral("edMainMKB"), false));
        setField("MKB", mkb.isEmpty() ? QVariant() : QVariant(mkb.left(10)));
    }
}

// Works out from the user's right, the panel, the rows and the patient what may be pressed. While
// a new call is in the panel, Add stays enabled so that a second press closes it, whereas Edit,
// Delete, Exit and both prints are off. Saving waits for an address, a reason and a doctor. Does
// nothing until buildWindow has created the actions.
void TfmCallsHome::UpdateActions()
{
    if (!acAdd)
        return;
    const ClientDataSet &c = Calls();
    const bool panel = PanelShown();
    const bool right = mayEdit();
    const bool hasRows = c.Active() && !c.IsEmpty();
    const bool hasPatient = currentPatient().RowOf(m_dm).Has();
    acAdd->setEnabled(right && hasPatient && (!panel || acAdd->isChecked()));
    acEdit->setEnabled(right && hasRows && (!panel || acEdit->isChecked()));
    acDel->setEnabled(right && !panel && hasRows);
    for (QAction *a : {acExit, acPrint, acPrint2})
        a->setEnabled(!panel);
    const auto filled = [](const QLineEdit *e) { return !e->text().trimmed().isEmpty(); };
    acSave->setEnabled(right && panel && filled(edAddr) && filled(edReason) && filled(edDoc));
    bSave->setEnabled(acSave->isEnabled());
    // With the grid disabled during an edit, the user cannot move to another row while the panel
    // still holds the typed values.
    dbgCallsHome->setEnabled(!Editing());
}

void TfmCallsHome::showPanel(bool on)
{
    pnlInfo->setVisible(on);
    UpdateActions();
}

// Cancels whichever edit is under way: an added row disappears and a changed one returns to its
// former values. Without an edit it does nothing, so it can be called on any way out.
void TfmCallsHome::dropRow()
{
    ClientDataSet &c = Calls();
    if (Editing())
        c.Cancel();
}

// Leaves the panel but keeps the window open. The row is dropped before any refresh, so no
// unfinished edit is in the way when the journal is read again.
void TfmCallsHome::closePanel()
{
    acAdd->setChecked(false);
    acEdit->setChecked(false);
    dropRow();
    if (m_refused) {
        // The save was refused: the journal as stored now, for the call to
        // be changed again over it.
        m_refused = false;
        try {
            Calls().Refresh();
        } catch (const std::exception &e) {
            kit::showError(QStringLiteral("Ошибка при открытии журнала вызовов на дом"), e);
        }
    }
    // showPanel also runs UpdateActions, which enables the grid again now that the edit is over.
    // The focus can therefore be moved there only after this call.
    showPanel(false);
    if (dbgCallsHome->isVisible() && dbgCallsHome->isEnabled())
        dbgCallsHome->setFocus();
}

// Copies the codes of the current row into the unbound fields. It runs on every scroll, data
// change and state change, so text typed but not yet written is replaced by what the row holds.
// Only the codes and the time are renewed; the name labels are left alone.
void TfmCallsHome::showCodes()
{
    const ClientDataSet &c = Calls();
    // An added row counts as a row even when the data set still reports itself empty. Without one,
    // or with a null code, the field is blank, while a code of 0 is shown as "0".
    const bool row = c.Active() && (!c.IsEmpty() || c.State() != DataSetState::Browse);
    const auto code = [&](const char *f) {
        const QVariant v = row ? field(f) : QVariant();
        return v.isNull() ? QString() : QString::number(v.toInt());
    };
    edDistr->setText(code("DISTRICT"));
    edDoc->setText(code("DOCTOR"));
    edServ->setText(code("SERVED"));
    showTime();
}

// Signals are blocked so that showing the time is not taken for typing and written back. A missing
// time is shown as 00:00.
void TfmCallsHome::showTime()
{
    const QSignalBlocker block(dteTime);
    const ClientDataSet &c = Calls();
    const bool row = c.Active() && (!c.IsEmpty() || c.State() != DataSetState::Browse);
    const QVariant t = row ? field("CALLTIME") : QVariant();
    dteTime->setTime(t.isNull() ? QTime(0, 0) : t.toTime());
}

void TfmCallsHome::acAddExecute()
{
    const ShownPatientRow p = currentPatient().RowOf(m_dm);
    if (!p.Has())
        return;
    const QVariant idp = currentPatient().Key();
    // Asks the database and not the grid, whose date and filter may hide the call. Only a call of
    // today without a performer counts, so a patient already visited today can be registered
    // again.
    const auto dbl = m_dm.SQLConnection1.query(
        QStringLiteral("select * from CALLSHOME where IDP=? and CALLDATE=? and SERVED IS NULL"),
        {idp, QDate::currentDate()});
    if (!dbl.rows.isEmpty()) {
        plain(QStringLiteral("Вызов уже зарегистрирован!"));
        acAdd->setChecked(false);
        dropRow();
        acExit->setEnabled(true);
        reject();
        return;
    }
    if (acAdd->isChecked()) {
        closePanel();
        return;
    }
    acAdd->setChecked(true);
    pnlInfo->setVisible(true);
    ClientDataSet &c = Calls();
    // The new row takes its number from the stored procedure. From here on the data set holds an
    // unfinished row, which is why all the filling below sits in a try block.
    const QVariant id = AppendNew(*m_dm.storedProc(QStringLiteral("spIDCallsHome")));
    try {
        setField("IDC", id);
        setField("IDP", idp);
        for (const char *f : {"LAST_NAME", "FIRST_NAME", "MIDDLE_NAME", "BIRTHDAY", "TEL"})
            setField(f, p.FieldValue(QString::fromLatin1(f)));
        const QVariant address = p.FieldValue(QStringLiteral("FULL_ADDRESS"));
        // Texts are cut before being stored: the address to 150 characters, as in its editor, the
        // district name to 30, the doctor's name to 70 and the login to 10.
        setField("ADDR", (address.isNull() ? QString() : address.toString()).left(150));
        const QVariant district = p.FieldValue(QStringLiteral("DISTRICT_KOD"));
        setField("DISTRICT", district);
        lbDistr->clear();
        lbDoc->clear();
        if (!district.isNull() && district.toInt() != 0) {
            // The name on the patient's card is preferred; the reference is opened and searched
            // only when the card has none. An absent or zero district skips the doctor search too.
            QString name = currentPatient().CardShown().district;
            if (name.isEmpty()) {
                ClientDataSet *districts = m_dm.openedDataSet("cdsDistricts");
                name = districts ? districts->Lookup(QStringLiteral("F_KOD"), district.toInt(), QStringLiteral("F_NAME")).toString()
                                 : QString();
            }
            setField("DISTRICTNAME", name.left(30));
            lbDistr->setText(name);
            ClientDataSet *doctors = m_dm.openedDataSet("cdsDoctor");
            bool found = false;
            // Proposes the first doctor whose F_DIST equals the patient's district; for district 5
            // that is the first row holding 5. The search leaves the reference on that row, which
            // the lines below read.
            for (doctors->First(); !doctors->Eof(); doctors->Next()) {
                if (doctors->FieldValue(QStringLiteral("F_DIST")).toInt() == district.toInt()) {
                    found = true;
                    break;
                }
            }
            if (found) {
                QString display;
                ReferenceRoutines(m_dm).GetDoctorDisplayName(display);
                setField("DOCTOR", doctors->FieldValue(QStringLiteral("F_KOD")));
                setField("DOCTORNAME", display.left(70));
                lbDoc->setText(display);
            }
        }
        const QTime now = QTime::currentTime();
        setField("CALLDATE", QDate::currentDate());
        setField("CALLTIME", QTime(now.hour(), now.minute()));
        setField("USER", CurrentUser.Login.left(10));
        // No visit belongs to the call yet; fillServedFromVisit replaces the 0 when a visit closes
        // it.
        setField("IDV", 0);
    } catch (...) {
        // Takes the half-filled row out again and puts the mark and the panel back before passing
        // the error on, so the window is not left in adding mode.
        c.Cancel();
        acAdd->setChecked(false);
        pnlInfo->setVisible(false);
        throw;
    }
    // Called once all fields are set, so that district, doctor and time show the new row. The
    // labels were filled along the way because showCodes does not touch them.
    showCodes();
    edServ->clear();
    lbServ->clear();
    UpdateActions();
    edReason->setFocus();
}

// Opens the panel on the current row, or closes it when it is already open. The names of district
// and doctor are stored with the call, but the performer's is not and has to be looked up by code.
void TfmCallsHome::acEditExecute()
{
    if (!acEdit->isChecked() && !PanelShown()) {
        acEdit->setChecked(true);
        pnlInfo->setVisible(true);
        Calls().Edit();
        lbDistr->setText(field("DISTRICTNAME").toString());
        lbDoc->setText(field("DOCTORNAME").toString());
        const QString served = edServ->text().trimmed();
        if (served.isEmpty()) {
            lbServ->clear();
        } else {
            int code = 0;
            QString display;
            if (whole(served, &code) && locateDoctor(code, &display))
                lbServ->setText(display);
        }
        UpdateActions();
        edReason->setFocus();
        return;
    }
    closePanel();
}

// Moves the doctor reference to the row with this code and fills in the display name. The move is
// part of the contract: codeFieldExit and edDocDblClick read F_DIST from the row left current
// here. When the code is not found, *display stays unchanged.
bool TfmCallsHome::locateDoctor(int code, QString *display)
{
    ClientDataSet *doctors = m_dm.openedDataSet("cdsDoctor");
    if (!doctors || !doctors->Locate(QStringLiteral("F_KOD"), code))
        return false;
    ReferenceRoutines(m_dm).GetDoctorDisplayName(*display);
    return true;
}

// Checks the panel, writes codes that are still only typed, applies the row and then closes the
// window. The checks come before any change, so a refusal leaves the row as it was and puts the
// focus on the field concerned.
void TfmCallsHome::acSaveExecute()
{
    if (!PanelShown() || !acSave->isEnabled())
        return;
    if (edAddr->text().trimmed().isEmpty()) {
        plain(QStringLiteral("Не указан адрес вызова"));
        edAddr->setFocus();
        return;
    }
    if (edReason->text().trimmed().isEmpty()) {
        plain(QStringLiteral("Не указана причина вызова"));
        edReason->setFocus();
        return;
    }
    // A call with a performer is a closed one, so it must also say how it ended. Without a
    // performer the result may stay empty.
    if (!edServ->text().trimmed().isEmpty() && cbResult->currentText().trimmed().isEmpty()) {
        plain(QStringLiteral("Не указан результат посещения!"));
        cbResult->setFocus();
        return;
    }
    ClientDataSet &c = Calls();
    // A typed code nobody left yet counts as left.
    int code = 0;
    if (Editing()) {
        // With 7 stored and "12" typed, 12 is written; an equal code is not written again. For the
        // performer, an empty text stores null, and text that is not a number leaves the field
        // alone.
        if (whole(edDoc->text(), &code) && field("DOCTOR").toInt() != code)
            setField("DOCTOR", code);
        const QString served = edServ->text().trimmed();
        if (served.isEmpty())
            setField("SERVED", QVariant());
        else if (whole(served, &code))
            setField("SERVED", code);
    }
    // Taken before the row is applied, so the coupon does not depend on which row is current
    // afterwards; a call that has just been closed may no longer pass the filter of open calls.
    const int patient = field("IDP").toInt();
    const QVariant callDate = field("CALLDATE");
    const QString doctorName = lbDoc->text();
    // A refused call stays in the panel as typed: nothing is printed and the
    // journal stays open, to be read again and the call saved once more.
    const platform::db::ApplyResult saved = platform::db::tryApplyKeepingTyped(
        c, QStringLiteral("Ошибка при сохранении записи:"), {}, {QString(), QStringLiteral("  ")},
        QStringLiteral("IDC"));
    if (!saved) {
        // Makes closePanel read the journal again if the user gives up. Until then the panel, the
        // mark and the typed values stay for another attempt.
        m_refused = true;
        ui::messages().show(ui::Message{kit::applicationTitle(), saved.error, ui::MessageIcon::None});
        UpdateActions();
        return;
    }
    m_refused = false;
    acAdd->isChecked() ? acAdd->setChecked(false) : acEdit->setChecked(false);
    showPanel(false);
    acExit->setEnabled(true);
    if (PrintCouponWithHomeCall) {
        // The coupon is the call's patient's: he becomes current first.
        try {
            // Not found in the list: no coupon rather than another person's.
            if (registry().Link(links::PrintPatientDocument) && MakePatientCurrent(m_dm, patient))
                printCoupon(callDate, doctorName);
        } catch (const std::exception &) {
            // Coupon errors do not keep the journal open.
        }
    }
    // Reached after every successful save, whether or not a coupon was printed.
    accept();
}

void TfmCallsHome::acPrint3Execute()
{
    printCoupon(field("CALLDATE"), lbDoc->text());
}

// Builds the coupon from the values passed in, not from the current row, because after a save that
// row may be a different one. The last two of the four strings are left empty.
void TfmCallsHome::printCoupon(const QVariant &callDate, const QString &doctorName)
{
    const auto print = registry().Link(links::PrintPatientDocument);
    if (!print)
        return;
    links::PatientDocument doc;
    doc.kind = 5;
    doc.strings = {kit::dateText(callDate), doctorName, QString(), QString()};
    print(this, doc);
}

// Unlike PanelEscape, this drops the edit and closes the whole window, so the journal is not
// refreshed even after a refused save.
void TfmCallsHome::acCancelExecute()
{
    acAdd->setChecked(false);
    acEdit->setChecked(false);
    dropRow();
    pnlInfo->setVisible(false);
    reject();
}

void TfmCallsHome::acDelExecute()
{
    ClientDataSet &c = Calls();
    if (!c.Active() || c.IsEmpty())
        return;
    // The right is tested again here and not left to the state of the button alone. The question
    // that follows has No as its default answer, so a stray Enter deletes nothing.
    if (!routines::CheckRight({&TUserInfo::REF_REGISTER_EDIT}))
        return;
    if (ui::messages().show(ui::Message{ui::kConfirmCaption, QStringLiteral("Вы действительно хотите удалить запись?"),
                                        ui::MessageIcon::Question, ui::MessageButton::Yes | ui::MessageButton::No,
                                        ui::MessageButton::No})
        != ui::MessageButton::Yes)
        return;
    // A refused delete keeps the call.
    kit::applyGuarded(c, QStringLiteral("Ошибка при удалении вызова"), [&c] { c.Delete(); });
    UpdateActions();
}

// An emptied box is passed on as an invalid date, which openCalls turns into an empty journal.
void TfmCallsHome::dteTodayChange()
{
    openCalls(dteToday->isNull() ? QDate() : dteToday->date());
    UpdateActions();
}

void TfmCallsHome::acFilterExecute()
{
    ClientDataSet &c = Calls();
    c.SetFiltered(!c.Filtered());
    // The mark is copied from the data set, not toggled separately, so it shows whether the filter
    // is really on.
    acFilter->setChecked(c.Filtered());
    UpdateActions();
}

// Takes the next filter from NextDoctorFilter, given the present filter and the doctor of the
// current call. Without a doctor the code is empty, the expression would end in "=", and the
// present filter is kept.
void TfmCallsHome::acVrachExecute()
{
    ClientDataSet &c = Calls();
    const QVariant doctor = c.Active() && !c.IsEmpty() ? field("DOCTOR") : QVariant();
    const QString code = doctor.isNull() ? QString() : QString::number(doctor.toInt());
    const outpatient::CallsFilter next = outpatient::NextDoctorFilter({c.Filter(), c.Filtered()}, code);
    // No code gives no filter expression worth reading.
    if (next.on && next.text.endsWith(QLatin1Char('=')))
        return;
    if (next.text != c.Filter()) {
        // The filter is switched off while its text changes and is then set to the state asked
        // for, so the journal is not filtered by a half-made change.
        c.SetFiltered(false);
        c.SetFilter(next.text);
    }
    c.SetFiltered(next.on);
    UpdateActions();
}

// m_printChoice holds for one print only. It is cleared after success and after an error alike, so
// a failed second form does not turn the next ordinary print into one.
void TfmCallsHome::acPrintExecute()
{
    try {
        printJournal();
    } catch (...) {
        m_printChoice = false;
        throw;
    }
    m_printChoice = false;
}

// Prints through the same routine with the choice set; acPrintExecute clears it again.
void TfmCallsHome::acPrint2Execute()
{
    m_printChoice = true;
    acPrintExecute();
}

// Copies the calls into plain records first and hands those to the report, so filling the workbook
// does not depend on the current row. The journal is walked with its filter and order as they
// stand, so the print follows the list on the screen.
void TfmCallsHome::printJournal()
{
    const QString code = m_printChoice ? kJournal2 : kJournal;
    const int found = m_dm.SQLConnectF1Tables
                          .scalar(QStringLiteral("select count(*) from CAT where KODALT = ?"), {code})
                          .toInt();
    if (found == 0) {
        plain(QStringLiteral("Не удалось открыть отчет с кодом \"Вызов_дом\"!"));
        return;
    }
    const auto print = registry().Link(links::PrintReportDocument);
    if (!print)
        return;
    ClientDataSet &c = Calls();
    QVector<outpatient::JournalCall> calls;
    QString currentDoctor;
    if (c.Active() && !c.IsEmpty()) {
        // Read before the walk, which moves the current row. The bookmark brings the user back to
        // the call he was on, and the disabled controls keep the grid from following every step.
        currentDoctor = field("DOCTORNAME").toString();
        const auto mark = c.GetBookmark();
        c.DisableControls();
        for (c.First(); !c.Eof(); c.Next()) {
            outpatient::JournalCall call;
            call.callDate = field("CALLDATE");
            call.callTime = field("CALLTIME");
            call.birthday = field("BIRTHDAY");
            call.lastName = field("LAST_NAME").toString();
            call.firstName = field("FIRST_NAME").toString();
            call.middleName = field("MIDDLE_NAME").toString();
            call.address = field("ADDR").toString();
            call.reason = field("REASON").toString();
            call.result = field("RESULT").toString();
            call.doctorName = field("DOCTORNAME").toString();
            call.district = field("DISTRICT");
            call.doctor = field("DOCTOR");
            call.served = field("SERVED");
            calls << call;
        }
        if (c.BookmarkValid(mark))
            c.GotoBookmark(mark);
        c.EnableControls();
    }
    // Gives the name for a doctor's code, or an empty string when the reference has no such code.
    // Each question moves the current row of cdsDoctor.
    const auto nameOf = [this](int code) {
        QString display;
        return locateDoctor(code, &display) ? display : QString();
    };
    // The filler refers to the local list and names by reference, so it may be run only before
    // this method returns.
    print(this, code, [&](sheet::Workbook &b) {
        outpatient::FillCallsJournal(b, QDate::currentDate(), currentDoctor, calls, nameOf);
    });
}

// Makes the patient of the current call the program's current one and closes the journal. An empty
// or closed journal does nothing.
void TfmCallsHome::GoToPatient()
{
    ClientDataSet &c = Calls();
    if (!c.Active() || c.IsEmpty())
        return;
    MakePatientCurrent(m_dm, field("IDP").toInt());
    acExit->setEnabled(true);
    accept();
}

// Checks the typed district against the reference and stores code and name together. An unknown
// code or text that is not a number is reported, the focus returns to the field and false tells
// the caller that the check failed.
bool TfmCallsHome::edDistrExit()
{
    const QString t = edDistr->text().trimmed();
    if (t.isEmpty()) {
        lbDistr->clear();
        return true;
    }
    ClientDataSet *districts = m_dm.openedDataSet("cdsDistricts");
    int code = 0;
    if (districts && whole(t, &code) && districts->Locate(QStringLiteral("F_KOD"), code)) {
        ensureEditing();
        const QString name = text(districts, "F_NAME");
        setField("DISTRICT", code);
        setField("DISTRICTNAME", name.left(30));
        lbDistr->setText(name);
        return true;
    }
    ui::messages().show(ui::Message{ui::kErrorCaption, QStringLiteral("Такой код отсутствует в справочнике"),
                                    ui::MessageIcon::Error});
    edDistr->setFocus();
    return false;
}

// A doctor of another district leaves the call without one.
void TfmCallsHome::resetDistrict()
{
    // Here 0 stands for no district. Code, name, field and label are cleared together so that they
    // cannot disagree. The caller must already have the call in edit state.
    edDistr->setText(QStringLiteral("0"));
    setField("DISTRICT", 0);
    setField("DISTRICTNAME", QString());
    lbDistr->clear();
}

// The common check for doctor and performer: the text must be a number, the number must be in the
// reference, and only then is the call changed. A failed step shows its message, returns the focus
// and gives false with the stored fields untouched.
bool TfmCallsHome::codeFieldExit(QLineEdit *edit, QLabel *label, const char *column, const char *nameColumn,
                                 bool district)
{
    int code = 0;
    if (!whole(edit->text(), &code)) {
        okBox(QStringLiteral("Должно быть число"));
        edit->setFocus();
        return false;
    }
    QString display;
    if (!locateDoctor(code, &display)) {
        label->clear();
        okBox(QStringLiteral("Код отсутствует в справочнике"));
        edit->setFocus();
        return false;
    }
    ensureEditing();
    setField(column, code);
    // The performer is passed without a name column, so his name is only shown in the label.
    if (nameColumn)
        setField(nameColumn, display.left(70));
    label->setText(display);
    if (district) {
        // Relies on locateDoctor having left the reference on this doctor. For a call in district
        // 5, a doctor of district 3 resets it, while a doctor of district 5 or one with no
        // district (0) leaves it.
        const int dist = m_dm.dataSet(QStringLiteral("cdsDoctor"))->FieldValue(QStringLiteral("F_DIST")).toInt();
        if (dist != 0 && dist != field("DISTRICT").toInt())
            resetDistrict();
    }
    return true;
}

bool TfmCallsHome::edDocExit()
{
    return codeFieldExit(edDoc, lbDoc, "DOCTOR", "DOCTORNAME", true);
}

bool TfmCallsHome::edServExit()
{
    // An empty performer leaves the call open, as the save accepts.
    if (edServ->text().trimmed().isEmpty()) {
        ensureEditing();
        setField("SERVED", QVariant());
        lbServ->clear();
        return true;
    }
    return codeFieldExit(edServ, lbServ, "SERVED", nullptr, false);
}

// Works only while the panel is shown; closing the list without a choice changes nothing. The edit
// is started before the field is filled, because the change of state runs showCodes, which would
// overwrite the picked code with the old one.
void TfmCallsHome::edDistrDblClick()
{
    if (!PanelShown())
        return;
    const auto picked = registry().Pick(QStringLiteral("DISTRICT_KOD"), this);
    if (!picked)
        return;
    ensureEditing();
    edDistr->setText(picked->code);
    setField("DISTRICT", picked->code.toInt());
    setField("DISTRICTNAME", picked->name.left(30));
    lbDistr->setText(picked->name);
}

// Shared by both doctor fields. True means that a doctor was picked and found, the call is in edit
// state and cdsDoctor stands on his row. On false the caller must leave the call alone.
bool TfmCallsHome::pickDoctor(QString &code, QString &display)
{
    if (!PanelShown())
        return false;
    m_dm.openedDataSet("cdsDoctor");
    const auto picked = registry().Pick(QStringLiteral("DOCTOR"), this);
    if (!picked || !locateDoctor(picked->code.toInt(), &display))
        return false;
    code = picked->code;
    ensureEditing();
    return true;
}

void TfmCallsHome::edDocDblClick()
{
    QString code, display;
    if (!pickDoctor(code, display))
        return;
    edDoc->setText(code);
    setField("DOCTOR", code.toInt());
    setField("DOCTORNAME", display.left(70));
    lbDoc->setText(display);
    const int dist = m_dm.dataSet(QStringLiteral("cdsDoctor"))->FieldValue(QStringLiteral("F_DIST")).toInt();
    if (dist != field("DISTRICT").toInt())
        resetDistrict();
}

void TfmCallsHome::edServDblClick()
{
    QString code, display;
    if (!pickDoctor(code, display))
        return;
    edServ->setText(code);
    setField("SERVED", code.toInt());
    lbServ->setText(display);
}

// Copies the doctor of the call as its performer, including a missing one: null is stored as null
// and shown as an empty field. The name is taken from the doctor's label, with no new search.
void TfmCallsHome::bSameClick()
{
    if (!PanelShown())
        return;
    ensureEditing();
    setField("SERVED", field("DOCTOR"));
    const QVariant d = field("DOCTOR");
    edServ->setText(d.isNull() ? QString() : QString::number(d.toInt()));
    lbServ->setText(lbDoc->text());
}

// Does not refuse to close; it only puts back what the window changed. The column layout is saved
// here and restored by FormActivate.
bool TfmCallsHome::CloseQuery()
{
    if (dbgCallsHome->gridModel())
        dbgCallsHome->saveLayout(m_dm.StatIni(), kLayoutSection);
    // A call left in the panel is not stored.
    dropRow();
    // Closed only when the journal opened it: the visit editor behind mode 1
    // still reads it.
    if (ClientDataSet *doctors = m_dm.dataSet(QStringLiteral("cdsDoctor")); doctors && m_openedDoctors)
        doctors->Close();
    // The data set comes from the data module and is not the window's own, so the journal's order
    // is taken off it. The index itself stays, which is why FormActivate looks for it before
    // adding it.
    Calls().SetIndexName(QString());
    return true;
}
