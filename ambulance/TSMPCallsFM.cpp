/*
 * Runs the window that lists a patient's, or every patient's, ambulance calls and edits one of
 * them in a panel below the grid. Mode steers it: browsing fills the panel from the current row on
 * each scroll, while adding and editing lock the grid and open the panel. Saving takes a snapshot
 * of the panel through the rule checks and code look-ups, copies it into the client data set's row
 * and then writes that row to the database. Each way out of editing goes through endEditing, which
 * restores the scroll hook and the browsing mode. Other windows read the panel as plain texts for
 * printing and for the protocol editor.
 */
#include "ambulance/TSMPCallsFM.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/SmpCallRoutines.h"
#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/DataSetGridModel.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/IcdField.h"
#include "platform/ui/kit/Keys.h"
#include "platform/ui/kit/WaitCursor.h"
#include "reports/api/ReportLinks.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

using namespace ambulance;
using platform::db::ClientDataSet;
using platform::db::DataSetState;
using DbField = platform::db::Field;
using platform::ui::DataGrid;
using platform::ui::NullableDateEdit;
namespace kit = platform::ui::kit;
namespace msg = platform::ui;

TSMPCallsFM *SMPCallsFM = nullptr;

namespace {

// Reads the bytes as Latin-1, so it suits ASCII names such as columns, books and object names;
// Cyrillic text has to go through QStringLiteral.
QString S(const char *s) { return QString::fromLatin1(s); }

// Reads a masked time field; an incomplete or impossible time gives an invalid QTime. An empty
// masked field still returns its colon, so the separator is removed before counting digits:
// "12:30" becomes "1230" and gives 12:30, "12:3" leaves three digits and is rejected, and "25:00"
// has four digits but QTime itself finds it invalid.
QTime timeOf(const QLineEdit *edit)
{
    QString digits = edit->text();
    digits.remove(QLatin1Char(':')).remove(QLatin1Char(' '));
    if (digits.size() != 4)
        return {};
    return QTime(digits.left(2).toInt(), digits.mid(2).toInt());
}
// The counterpart of timeOf: an invalid time empties the field. Setting text from code does not
// emit textEdited, so filling a row does not trigger the jumps to the next field set up in
// buildKeys.
void setTime(QLineEdit *edit, const QTime &t)
{
    edit->setText(t.isValid() ? t.toString(QStringLiteral("HH:mm")) : QString());
}
bool filled(const QLineEdit *time) { return timeOf(time).isValid(); }

// Turns the editor's null state into an invalid QDate, the form in which the ambulance rules
// expect a missing date.
QDate dateOf(const NullableDateEdit *edit)
{
    return edit->isNull() ? QDate() : edit->date();
}

// Gives an empty string when nothing is selected; the checks and the stored row both take that as
// "no choice".
QString chosen(const QComboBox *box) { return box->currentIndex() < 0 ? QString() : box->currentText(); }
// Selects by exact, case-sensitive text; a stored text that is not in the list leaves the box with
// no selection. Signals are blocked, so currentIndexChanged does not reach refreshEnabling and the
// caller has to refresh the enabling itself where it matters.
void choose(QComboBox *box, const QString &text)
{
    const QSignalBlocker block(box);
    box->setCurrentIndex(box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive));
}
// Clears the selection without signals, as choose does; a caller whose other fields depend on this
// box must call refreshEnabling afterwards.
void unchoose(QComboBox *box)
{
    const QSignalBlocker block(box);
    box->setCurrentIndex(-1);
}

// Accepts digits or nothing while typing. The length limit also keeps later toInt calls in range:
// nine digits reach at most 999999999, below the int limit of 2147483647. The validator is a child
// of the edit and is deleted with it.
QLineEdit *digitsEdit(QWidget *parent, const char *name, int maxLength)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(S(name));
    e->setMaxLength(maxLength);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d*$")), e));
    return e;
}

// Uses the screen the window is on, then the primary one, and 96 when there is no screen. The
// result goes with the window placement both when it is read and when it is written, so both sides
// must use this same function.
int screenDpi(const QWidget *w)
{
    const QScreen *s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? int(std::lround(s->logicalDotsPerInch())) : 96;
}

// Finds a reference book by name and opens it on first use. The result is null when there is no
// data module or no such book, so callers test it before Locate. The data set is shared: a Locate
// here moves the current record for other users of the same book.
ClientDataSet *book(const char *name)
{
    ClientDataSet *ds = Datamod ? Datamod->dataSet(S(name)) : nullptr;
    if (ds && !ds->Active())
        ds->Open();
    return ds;
}

} // namespace

// The keys are wired to widgets that buildWindow creates, so buildWindow has to run first. The
// global pointer then refers to the window built last.
TSMPCallsFM::TSMPCallsFM(QWidget *parent) : kit::Window(parent)
{
    setObjectName(QStringLiteral("SMPCallsFM"));
    setWindowTitle(QStringLiteral("Вызовы скорой помощи"));
    resize(767, 626);
    setMinimumSize(500, 450);
    buildWindow();
    buildKeys();
    SMPCallsFM = this;
}

// Covers a window destroyed without Closed having run: FormClose still detaches the data set hook,
// which captures this window, and stores the placement. The global is reset only if it still
// points here, so a newer window keeps its entry.
TSMPCallsFM::~TSMPCallsFM()
{
    if (!m_closed && m_shown)
        FormClose();
    if (SMPCallsFM == this)
        SMPCallsFM = nullptr;
}

// Dereferences without a test; code that can run without a data module checks Datamod and
// FcdsSMPCalls before calling this.
ClientDataSet &TSMPCallsFM::calls() const { return *Datamod->FcdsSMPCalls; }

// ---- Building -----------------------------------------------------------------------

void TSMPCallsFM::buildWindow()
{
    auto *root = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    root->addLayout(top);
    auto *bar = new QToolBar(this);
    top->addWidget(bar);
    // Adds the action to the window as well as to the toolbar, so that its shortcut belongs to the
    // window and not just to the bar's button.
    const auto action = [this, bar](const char *name, const QString &text, const QString &key) {
        auto *a = new QAction(text, this);
        a->setObjectName(S(name));
        if (!key.isEmpty())
            a->setShortcut(QKeySequence(key));
        addAction(a);
        bar->addAction(a);
        return a;
    };
    acAddCall = action("acAddCall", QStringLiteral("Добавить"), QStringLiteral("Ctrl+A"));
    acEditCall = action("acEditCall", QStringLiteral("Изменить"), QStringLiteral("Ctrl+E"));
    acDelCall = action("acDelCall", QStringLiteral("Удалить"), QStringLiteral("Ctrl+D"));
    acPrintV = action("acPrintV", QStringLiteral("Карта вызова СМП"), QStringLiteral("Ctrl+P"));
    acPrint = action("acPrint", QStringLiteral("Печать"), QStringLiteral("Alt+P"));
    acExit = action("acExit", QStringLiteral("Выход"), QStringLiteral("Ctrl+X"));
    // Save and cancel have no shortcut and no place on the toolbar; the two buttons at the bottom
    // trigger them, and Escape reaches the cancel handler through keyPressEvent.
    acSave = new QAction(QStringLiteral("Сохранить"), this);
    acSave->setObjectName(QStringLiteral("acSave"));
    acCancel = new QAction(QStringLiteral("Отменить"), this);
    acCancel->setObjectName(QStringLiteral("acCancel"));
    acPrintV->setToolTip(QStringLiteral("Карта вызова СМП"));
    acExit->setToolTip(QStringLiteral("Выход"));
    cbAllCalls = new QCheckBox(QStringLiteral("Все вызовы"), this);
    cbAllCalls->setObjectName(QStringLiteral("cbAllCalls"));
    // Hidden until FormShow knows whether a start date limits the list of a single patient.
    cbAllCalls->setVisible(false);
    top->addWidget(cbAllCalls);
    top->addStretch();

    connect(acAddCall, &QAction::triggered, this, [this] { acAddCallExecute(); });
    connect(acEditCall, &QAction::triggered, this, [this] { acEditCallExecute(); });
    connect(acDelCall, &QAction::triggered, this, [this] { acDelCallExecute(); });
    connect(acPrint, &QAction::triggered, this, [this] { acPrintExecute(); });
    connect(acPrintV, &QAction::triggered, this, [this] { acPrintVExecute(); });
    connect(acSave, &QAction::triggered, this, [this] { acSaveExecute(); });
    connect(acCancel, &QAction::triggered, this, [this] { acCancelExecute(); });
    connect(acExit, &QAction::triggered, this, [this] { close(); });
    // clicked is sent for the user's clicks but not for setChecked, so FormShow can reset the box
    // without reopening the calls.
    connect(cbAllCalls, &QCheckBox::clicked, this, [this] { reopenCalls(); });

    dbgSMPCalls = new DataGrid(this);
    dbgSMPCalls->setObjectName(QStringLiteral("dbgSMPCalls"));
    dbgSMPCalls->setIncrementalSearch(true);
    dbgSMPCalls->setMultiTitleSort(true);
    root->addWidget(dbgSMPCalls, 1);

    pnlInput = new QWidget(this);
    pnlInput->setObjectName(QStringLiteral("pnlInput"));
    root->addWidget(pnlInput);
    auto *g = new QGridLayout(pnlInput);
    g->setContentsMargins(0, 0, 0, 0);
    int row = 0, col = 0;
    // Places widgets from left to right with a running column. A caption takes one column and the
    // widget takes span columns: a captioned field with span 3 placed at column 0 has its label in
    // 0 and the field in 1 to 3, and the next item starts at 4. An empty caption adds no label and
    // uses no column.
    const auto put = [&](const QString &caption, QWidget *w, int span = 1) {
        if (!caption.isEmpty()) {
            auto *l = new QLabel(caption, pnlInput);
            l->setBuddy(w);
            g->addWidget(l, row, col++);
        }
        g->addWidget(w, row, col, 1, span);
        col += span;
    };
    const auto next = [&] { ++row; col = 0; };
    const auto combo = [this](const char *name, const QStringList &items) {
        auto *c = new QComboBox(pnlInput);
        c->setObjectName(S(name));
        c->addItems(items);
        // A combo box selects its first item when it is filled; resetting to -1 makes an untouched
        // list mean "nothing chosen" instead of its first text.
        c->setCurrentIndex(-1);
        return c;
    };
    const auto line = [this](const char *name, int maxLength) {
        auto *e = new QLineEdit(pnlInput);
        e->setObjectName(S(name));
        e->setMaxLength(maxLength);
        return e;
    };
    const auto label = [this](const char *name) {
        auto *l = new QLabel(pnlInput);
        l->setObjectName(S(name));
        return l;
    };
    const auto time = [this](const char *name) {
        auto *e = new QLineEdit(pnlInput);
        e->setObjectName(S(name));
        // Two digits, a colon and two digits, with "_" for places not yet typed; timeOf relies on
        // this layout.
        e->setInputMask(QStringLiteral("99:99;_"));
        e->setToolTip(QStringLiteral("Alt+Down"));
        return e;
    };
    const auto date = [this](const char *name) {
        auto *d = kit::dateBox(pnlInput, name);
        d->setToolTip(QStringLiteral("Alt+Down"));
        return d;
    };

    edCallNumber = digitsEdit(pnlInput, "edCallNumber", 9);
    dteCallDate = date("dteCallDate");
    dteSave = date("dteSave");
    put(QStringLiteral("Номер вызова"), edCallNumber);
    put(QStringLiteral("Дата вызова"), dteCallDate);
    put(QStringLiteral("Дата сохранения"), dteSave);
    rbUrgent = new QRadioButton(QStringLiteral("Неотложная"), pnlInput);
    rbEmergency = new QRadioButton(QStringLiteral("Экстренная"), pnlInput);
    auto *help = new QButtonGroup(this);
    // The ids follow the OPC column: 0 for urgent and 1 for emergency, which is also the order of
    // lists::HelpKind as PanelTexts reads it.
    help->addButton(rbUrgent, 0);
    help->addButton(rbEmergency, 1);
    put(QStringLiteral("Вид помощи"), rbUrgent);
    put({}, rbEmergency);
    next();
    dteCallTime = time("dteCallTime");
    dtePered = time("dtePered");
    dteBegin = time("dteBegin");
    dteArrival = time("dteArrival");
    dteGoTime = time("dteGoTime");
    dteMO = time("dteMO");
    dteEnd = time("dteEnd");
    dteInSMP = time("dteInSMP");
    stCallTime = label("stCallTime");
    put(QStringLiteral("Вызов"), dteCallTime);
    put(QStringLiteral("Передача"), dtePered);
    put(QStringLiteral("Выезд"), dteBegin);
    put(QStringLiteral("Прибытие"), dteArrival);
    put(QStringLiteral("Нач.трансп."), dteGoTime);
    next();
    put(QStringLiteral("Приб.в МО"), dteMO);
    put(QStringLiteral("Завершение"), dteEnd);
    put(QStringLiteral("Станция"), dteInSMP);
    put(QStringLiteral("Затрачено"), stCallTime);
    cxDrinked = new QCheckBox(QStringLiteral("Пьяный"), pnlInput);
    cxDrinked->setObjectName(QStringLiteral("cxDrinked"));
    cxGemo = new QCheckBox(QStringLiteral("Тромболизис"), pnlInput);
    cxGemo->setObjectName(QStringLiteral("cxGemo"));
    put({}, cxDrinked);
    put({}, cxGemo);
    next();
    cbCallParam = combo("cbCallParam", lists::CallParam);
    cbPlaceCall = combo("cbPlaceCall", lists::PlaceCall);
    cxTarget = combo("cxTarget", lists::Target);
    cbLaterReason = combo("cbLaterReason", lists::LaterReason);
    put(QStringLiteral("Вызов"), cbCallParam);
    put(QStringLiteral("Место получения"), cbPlaceCall);
    put(QStringLiteral("Место вызова"), cxTarget);
    put(QStringLiteral("Причина выезда с опозданием"), cbLaterReason);
    next();
    cbCallType = combo("cbCallType", lists::CallType);
    medKodMKB = new QLineEdit(pnlInput);
    medKodMKB->setObjectName(QStringLiteral("medKodMKB"));
    laMKBName = label("laMKBName");
    cxTrauma = combo("cxTrauma", lists::Trauma);
    put(QStringLiteral("Повод"), cbCallType);
    put(QStringLiteral("Код МКБ"), medKodMKB);
    put({}, laMKBName, 3);
    put(QStringLiteral("Вид травмы"), cxTrauma);
    next();
    cxCallDifficulties = combo("cxCallDifficulties", lists::Difficulties);
    cxEff = combo("cxEff", lists::Eff);
    cbHowToCar = combo("cbHowToCar", lists::HowToCar);
    cbWhatToDo = combo("cbWhatToDo", lists::WhatToDo);
    put(QStringLiteral("Осложнения"), cxCallDifficulties);
    put(QStringLiteral("Эффективность"), cxEff);
    put(QStringLiteral("Доставка в авто"), cbHowToCar);
    put(QStringLiteral("Предписание"), cbWhatToDo);
    next();
    cxEffect = combo("cxEffect", lists::Effect);
    cxResult = combo("cxResult", lists::Result);
    cxStaffSpec = combo("cxStaffSpec", lists::StaffSpec);
    edHospKod = digitsEdit(pnlInput, "edHospKod", 8);
    laNameLPU = label("laNameLPU");
    put(QStringLiteral("Результат СМП"), cxEffect);
    put(QStringLiteral("Результат выезда"), cxResult);
    put(QStringLiteral("Специализация бригады"), cxStaffSpec);
    put(QStringLiteral("ЛПУ"), edHospKod);
    put({}, laNameLPU);
    next();
    ledCallAddress = line("ledCallAddress", 150);
    bAddressFromPatient = new QPushButton(QStringLiteral("<- Дом"), pnlInput);
    bAddressFromPatient->setObjectName(QStringLiteral("bAddressFromPatient"));
    ledCallingInfo = line("ledCallingInfo", 150);
    bCopyPatientFIO = new QPushButton(QStringLiteral("<- Сам"), pnlInput);
    bCopyPatientFIO->setObjectName(QStringLiteral("bCopyPatientFIO"));
    put(QStringLiteral("Адрес вызова"), ledCallAddress, 3);
    put({}, bAddressFromPatient);
    put(QStringLiteral("Кто вызвал"), ledCallingInfo, 2);
    put({}, bCopyPatientFIO);
    next();
    ledKodDoctor = line("ledKodDoctor", 5);
    laDoctorInfo = label("laDoctorInfo");
    // The phone column holds 15 characters.
    ledTel = line("ledTel", 15);
    ledCost = line("ledCost", 15);
    speAge = digitsEdit(pnlInput, "speAge", 2);
    // The age and its unit take focus by a click and not by Tab, since they are normally worked
    // out from the birth date and the call date.
    speAge->setFocusPolicy(Qt::ClickFocus);
    cxAgeED = combo("cxAgeED", lists::AgeUnit);
    cxAgeED->setFocusPolicy(Qt::ClickFocus);
    put(QStringLiteral("Код врача"), ledKodDoctor);
    put({}, laDoctorInfo, 2);
    put(QStringLiteral("Телефон"), ledTel);
    put(QStringLiteral("Цена"), ledCost);
    put(QStringLiteral("Возраст больного"), speAge);
    put({}, cxAgeED);
    next();
    ledHelpAndWhere = line("ledHelpAndWhere", 150);
    ledSMPStaff = line("ledSMPStaff", 150);
    edLength = digitsEdit(pnlInput, "edLength", 9);
    put(QStringLiteral("Оказанная помощь, куда направлен"), ledHelpAndWhere, 3);
    put(QStringLiteral("Состав бригады"), ledSMPStaff, 3);
    put(QStringLiteral("Километраж"), edLength);
    next();
    edSeria = line("edSeria", 8);
    edPolNum = line("edPolNum", 16);
    edSMO = line("edSMO", 8);
    cbVid = combo("cbVid", lists::PolicyKind);
    dteDatPol = date("dteDatPol");
    put(QStringLiteral("Cерия полиса"), edSeria);
    put(QStringLiteral("Номер"), edPolNum);
    put(QStringLiteral("СМО"), edSMO);
    put(QStringLiteral("Вид"), cbVid);
    put(QStringLiteral("Дата"), dteDatPol);

    pnlSave = new QWidget(this);
    pnlSave->setObjectName(QStringLiteral("pnlSave"));
    auto *s = new QHBoxLayout(pnlSave);
    s->addStretch();
    bSave = new QPushButton(QStringLiteral("Сохранить"), pnlSave);
    bSave->setObjectName(QStringLiteral("bSave"));
    bCancel = new QPushButton(QStringLiteral("Отменить"), pnlSave);
    kit::markWindowCancel(bCancel);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    s->addWidget(bSave);
    s->addWidget(bCancel);
    root->addWidget(pnlSave);
    // The buttons go through the actions, and a disabled QAction ignores trigger, so the enabling
    // set in updateActions and refreshEnabling guards this path too.
    connect(bSave, &QPushButton::clicked, acSave, &QAction::trigger);
    connect(bCancel, &QPushButton::clicked, acCancel, &QAction::trigger);
    connect(bAddressFromPatient, &QPushButton::clicked, this, [this] { bAddressFromPatientClick(); });
    connect(bCopyPatientFIO, &QPushButton::clicked, this, [this] { bCopyPatientFIOClick(); });
    // Disabling the two panels disables everything inside them; acAddCallExecute and
    // acEditCallExecute open them and endEditing closes them again.
    pnlInput->setEnabled(false);
    pnlSave->setEnabled(false);
}

void TSMPCallsFM::buildKeys()
{
    // Enabling follows every change of what it depends on.
    const auto refresh = [this] { refreshEnabling(); };
    connect(dteCallDate, &NullableDateEdit::valueChanged, this, refresh);
    // textChanged also fires when code sets the text, so the injury list follows a code that was
    // picked or loaded as well as one that was typed.
    connect(medKodMKB, &QLineEdit::textChanged, this, refresh);
    connect(cxResult, &QComboBox::currentIndexChanged, this, refresh);

    // Times: four digits typed move on.
    const std::pair<QLineEdit *, QWidget *> advance[] = {
        {dteCallTime, dteBegin}, {dtePered, dteBegin},  {dteBegin, dteArrival}, {dteArrival, dteGoTime},
        {dteGoTime, dteMO},      {dteMO, dteEnd},       {dteEnd, dteInSMP},     {dteInSMP, cxDrinked}};
    // textEdited fires for typing alone, and the focus moves once timeOf accepts the value: "12:3"
    // stays, "12:30" moves on. The call time jumps straight to the departure, past the dispatch
    // time, because leaveCallTime fills an empty dispatch time from it. The init-captures copy the
    // structured bindings, which lambdas could not capture directly before C++20.
    for (const auto &[from, to] : advance)
        connect(from, &QLineEdit::textEdited, this, [from = from, to = to](const QString &) {
            if (filled(from))
                kit::EnterOrder::moveTo(to);
        });
    kit::onFocusOut(dteCallTime, [this] { leaveCallTime(); });
    kit::onFocusOut(dteEnd, [this] { showTotalTime(); });
    // The age follows a changed call date only while adding; a call being edited keeps its stored
    // age.
    kit::onFocusOut(dteCallDate, [this] {
        if (Mode == SmpAdding)
            setAgeFromCallDate();
    });

    // ICD-10: Latin letters whatever the layout, looked up when left; Enter
    // is the window's (it goes on by the injury).
    auto *mkb = new kit::IcdField(medKodMKB, laMKBName);
    mkb->CheckOnEnter = false;
    // Runs when the diagnosis field is left. Browsing skips the look-up and reports success;
    // otherwise an injury kind is dropped as soon as the code is not an injury code, even when the
    // code is unknown.
    mkb->Check = [this] {
        if (Mode == SmpBrowsing)
            return true;
        const bool known = CheckMkbCode(medKodMKB->text().trimmed());
        if (!IsInjuryCode(medKodMKB->text().trimmed()))
            unchoose(cxTrauma);
        return known;
    };
    mkb->Pick = [this] { pickMkb(); };
    kit::onFocusIn(medKodMKB, [this] { bSave->setDefault(false); });

    // The doctor code, and the price field acting on it.
    for (QLineEdit *e : {ledKodDoctor, ledCost}) {
        if (e == ledKodDoctor)
            connect(e, &QLineEdit::textEdited, this, [this, e](const QString &text) {
                bool ok = false;
                // The comma expression first runs toInt to set ok and then tests it, so "12a"
                // raises the error while a field that is blank or being emptied passes.
                if (!text.trimmed().isEmpty() && (text.trimmed().toInt(&ok), !ok)) {
                    msg::error(QStringLiteral("Должно быть число"));
                    e->setFocus();
                }
            });
        const auto pick = [this] { pickDoctor(); return true; };
        kit::onKey(e, Qt::Key_F3, pick);
        kit::onDoubleClick(e, pick);
        // Leaving either the doctor code or the price checks the doctor code, because the price
        // depends on the doctor's speciality. When the code is wrong the focus returns to the
        // field that was left, which may be the price.
        kit::onFocusOut(e, [this, e] {
            if (Mode == SmpBrowsing)
                return;
            const QString code = ledKodDoctor->text().trimmed();
            if (code.isEmpty())
                laDoctorInfo->clear();
            else if (!CheckDoctorCode(code))
                e->setFocus();
        });
    }

    // The clinic.
    const auto hospPick = [this] { PickHospital(); return true; };
    kit::onKey(edHospKod, Qt::Key_F3, hospPick);
    kit::onDoubleClick(edHospKod, hospPick);
    kit::onFocusOut(edHospKod, [this] { leaveHospitalCode(); });
    // A clinic belongs only to the result "delivered to a clinic"; leaving the result list with
    // another choice drops the clinic code and its name.
    kit::onFocusOut(cxResult, [this] {
        if (Mode != SmpBrowsing && chosen(cxResult) != kResultToClinicText) {
            edHospKod->clear();
            laNameLPU->clear();
        }
    });

    // The insurer and the patient's policy.
    kit::onDoubleClick(edSMO, [this] { pickInsurer(); return true; });
    kit::onFocusOut(edSMO, [this] { leaveInsurer(); });
    kit::onDoubleClick(edPolNum, [this] { copyPatientPolicy(); return true; });

    // A unit chosen by hand proposes its age.
    connect(cxAgeED, &QComboBox::activated, this, [this](int index) {
        // activated is sent for the user's own choice, so a unit set by code does not overwrite
        // the age. The cast holds because the list's positions match the AgeUnit values: 0 days, 1
        // months, 2 years.
        if (index >= 0)
            speAge->setText(QString::number(unitDefault(AgeUnit(index))));
    });

    // Entering a field keeps the save button from taking Enter.
    for (QWidget *w : std::initializer_list<QWidget *>{
             dteCallDate, dteCallTime, dtePered, dteBegin, dteArrival, dteGoTime, dteMO, dteEnd, dteInSMP, speAge,
             cxAgeED, cbCallType, cxStaffSpec, cxTarget, cxResult, cxCallDifficulties, cxTrauma, cxEffect,
             cbCallParam, cbPlaceCall, cbHowToCar, cbLaterReason, cbWhatToDo, cbVid, cxEff, edHospKod, edLength})
        kit::onFocusIn(w, [this] { bSave->setDefault(false); });

    // Enter, Delete and Down.
    auto *order = new kit::EnterOrder(this);
    // Enter walks the fields only while a call is being added or edited.
    order->setActive([this] { return Mode != SmpBrowsing; });
    // The chain stops at the diagnosis because the step after it depends on the code: the handler
    // further down goes to the injury list for an injury and to the complications otherwise.
    order->chain({dteCallDate, dteCallTime, dtePered, dteBegin, dteArrival, dteGoTime, dteMO, dteEnd, dteInSMP,
                  cbCallParam, cbPlaceCall, cxTarget, cbLaterReason, cbCallType, medKodMKB});
    // Passed as a function, so the target is decided when Enter is pressed: the clinic code while
    // refreshEnabling has it enabled, else the call address.
    const auto clinicOrAddress = [this]() -> QWidget * {
        return edHospKod->isEnabled() && edHospKod->isVisible() ? static_cast<QWidget *>(edHospKod) : ledCallAddress;
    };
    // The doctor code, the price and the mileage are missing as starting points because each has
    // its own Enter handler below, which checks something before it moves on.
    order->step(cxTrauma, cxCallDifficulties)
        .step(cxCallDifficulties, cxEff)
        .step(cxEff, cbHowToCar)
        .step(cbHowToCar, cbWhatToDo)
        .step(cbWhatToDo, cxEffect)
        .step(cxEffect, cxResult)
        .step(cxResult, cxStaffSpec)
        .step(cxStaffSpec, clinicOrAddress)
        .step(edHospKod, ledCallAddress)
        .step(ledCallAddress, ledCallingInfo)
        .step(ledCallingInfo, ledKodDoctor)
        .step(ledTel, ledHelpAndWhere)
        .step(ledHelpAndWhere, ledSMPStaff)
        .step(ledSMPStaff, edLength)
        .step(edCallNumber, ledKodDoctor)
        .step(edSeria, edPolNum)
        .step(edPolNum, edSMO)
        .step(edSMO, cbVid)
        .step(cbVid, clinicOrAddress);
    // The first Enter on the mileage makes the save button the default and focuses it, and the
    // next Enter saves. keyPressEvent swallows Enter while the button is not the default, so both
    // calls are needed.
    kit::onEnter(edLength, [this] {
        if (Mode == SmpBrowsing || !bSave->isEnabled())
            return false;
        bSave->setDefault(true);
        bSave->setFocus();
        return true;
    });
    // An unknown code shows its error and the focus stays here. Enter still counts as handled in
    // that case, so it does not travel on to the dialog.
    kit::onEnter(medKodMKB, [this] {
        if (Mode == SmpBrowsing)
            return false;
        if (CheckMkbCode(medKodMKB->text().trimmed())) {
            const bool injury = IsInjuryCode(medKodMKB->text().trimmed());
            kit::EnterOrder::moveTo(injury ? static_cast<QWidget *>(cxTrauma) : cxCallDifficulties);
        }
        return true;
    });
    // A blank doctor code may be passed over; a filled one has to be in the book before Enter
    // moves on to the telephone. The price field tests the same doctor code, not its own text.
    for (QLineEdit *e : {ledKodDoctor, ledCost})
        kit::onEnter(e, [this] {
            if (Mode == SmpBrowsing)
                return false;
            const QString code = ledKodDoctor->text().trimmed();
            if (code.isEmpty() || CheckDoctorCode(code))
                kit::EnterOrder::moveTo(ledTel);
            return true;
        });

    // Delete empties a list (and moves on where the table says so); Down
    // opens the lists that drop down with it.
    struct ListKeys
    {
        QComboBox *box;
        bool movesOn;
        bool opens;
    };
    // The two flags are "Delete moves on" and "Down opens the list". The effectiveness list has
    // neither: Delete empties it and the focus stays there.
    const ListKeys listKeys[] = {
        {cbCallParam, true, false}, {cbPlaceCall, true, false}, {cxTarget, true, true},
        {cbLaterReason, true, true}, {cbCallType, true, false}, {cxTrauma, true, true},
        {cxCallDifficulties, true, true}, {cxEff, false, false}, {cbHowToCar, true, true},
        {cbWhatToDo, true, true}, {cxEffect, true, true}, {cxResult, true, true},
        {cxStaffSpec, true, true}, {cbVid, true, true}};
    for (const ListKeys &k : listKeys) {
        QComboBox *box = k.box;
        // The init-captures copy the box and its flag, since the table is a local array that is
        // gone by the time a key is pressed.
        kit::onKey(box, Qt::Key_Delete, [this, box, movesOn = k.movesOn] {
            if (Mode == SmpBrowsing)
                return false;
            unchoose(box);
            // The effectiveness describes how a complication was treated, so it is emptied
            // together with the complication.
            if (box == cxCallDifficulties)
                unchoose(cxEff);
            // unchoose blocks the signal that would normally call refreshEnabling, so the clinic
            // fields are emptied and the enabling refreshed by hand.
            if (box == cxResult) {
                edHospKod->clear();
                laNameLPU->clear();
                refreshEnabling();
            }
            if (movesOn) {
                // Sends the box a made-up Enter, so the next field comes from the Enter order
                // above and is not listed twice. sendEvent delivers synchronously, which lets the
                // event live on the stack.
                QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(box, &enter);
            }
            return true;
        });
        if (k.opens)
            kit::onKey(box, Qt::Key_Down, [box] {
                // Alt+Down is left to the combo box itself; plain Down opens the list here instead
                // of stepping to the next item.
                if (QGuiApplication::keyboardModifiers() & Qt::AltModifier)
                    return false;
                box->showPopup();
                return true;
            });
    }
}

// ---- Opening and closing ------------------------------------------------------------

void TSMPCallsFM::Showing()
{
    // FormShow runs on the first showing alone; m_shown also tells the destructor and Closed that
    // there is something to undo.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TSMPCallsFM::FormShow()
{
    if (!Datamod || !Datamod->FcdsSMPCalls)
        return;
    // The stored rectangle is applied before the maximized or minimized state, so that restoring
    // the window later returns it to that rectangle.
    const Placement p = ReadWindowPlacement(Datamod->StatIni(), geometry(), screenDpi(this));
    setGeometry(p.normal);
    if (p.state == ShowState::Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    else if (p.state == ShowState::Minimized)
        setWindowState(windowState() | Qt::WindowMinimized);

    Mode = SmpBrowsing;
    kit::WaitCursor wait;
    ClientDataSet *initial = Datamod->dataSet(QStringLiteral("cdsInitialValues"));
    // The start date comes from the initial values only if that data set is already open and has a
    // row; it is not opened here. Without a valid date m_selDateSet is false and the list begins
    // at 1 January 2000.
    m_selDate = initial && initial->Active() && !initial->IsEmpty()
                    ? initial->FieldByName(QStringLiteral("SMP_SEL_DATE")).AsDateTime().date()
                    : QDate();
    m_selDateSet = m_selDate.isValid();
    m_beginDate = m_selDateSet ? m_selDate : QDate(2000, 1, 1);

    ClientDataSet &ds = calls();
    // Closed first, so that the new parameters take effect with the Open further down.
    ds.Close();
    ds.Params().ParamByName(QStringLiteral("P_BEGIN_DATE")).SetAsDate(m_beginDate);
    const int idp = currentPatient().Key();
    // One query serves both lists through a range of patient keys: low and high equal to the
    // current key select one patient, while 0 to 2147483647, the largest int, spans all of them.
    ds.Params().ParamByName(QStringLiteral("P_IDP_LOW")).SetAsInteger(AllCalls ? 0 : idp);
    ds.Params().ParamByName(QStringLiteral("P_IDP_HIGH")).SetAsInteger(AllCalls ? 2147483647 : idp);

    dbgSMPCalls->setDataSet(&ds);
    using Column = platform::ui::DataSetGridModel::Column;
    dbgSMPCalls->gridModel()->setColumns({
        Column{QStringLiteral("F_PATIENT_FIO"), QStringLiteral("Пациент"), 180, AllCalls},
        Column{QStringLiteral("CALL_DATE"), QStringLiteral("Дата"), 80, true, false, QStringLiteral("dd.MM.yyyy")},
        Column{QStringLiteral("CALL_TIME"), QStringLiteral("Вызов"), 50, true, false, QStringLiteral("HH:mm")},
        Column{QStringLiteral("CALL_TIME_BEGIN"), QStringLiteral("Выезд"), 50, true, false, QStringLiteral("HH:mm")},
        Column{QStringLiteral("CALL_TIME_END"), QStringLiteral("Завершение"), 70, true, false, QStringLiteral("HH:mm")},
        Column{QStringLiteral("CALL_TOTAL_TIME"), QStringLiteral("Затрачено"), 70},
        Column{QStringLiteral("CALL_TYPE"), QStringLiteral("Повод"), 110},
        Column{QStringLiteral("CALL_RESULT"), QStringLiteral("Результат"), 130},
        Column{QStringLiteral("MKB_KOD"), QStringLiteral("Код МКБ"), 60},
        Column{QStringLiteral("DOCTOR_KOD"), QStringLiteral("Код врача"), 60},
    });
    // Opens the reference books in advance, so the first scroll or look-up does not have to do it.
    for (const char *name : {"cdsHospital", "cdsProfession", "cdsDoctor", "cdsIndices", "cdsStreets"})
        book(name);
    speAge->clear();
    // A failed query is reported and the window stays open with a closed data set; the code that
    // follows therefore tests ds.Active() before it reads rows.
    try {
        ds.Open();
    } catch (const platform::db::Error &e) {
        msg::messages().show({msg::kErrorCaption, QStringLiteral("Ошибка при получении вызовов СМП\r") + e.message(),
                              msg::MessageIcon::Error});
    }
    m_callsShown = TDatamod::PatientDataShown(*Datamod, {&ds});
    if (AllCalls)
        dbgSMPCalls->setSortMarkers({{QStringLiteral("CALL_DATE"), Qt::AscendingOrder},
                                     {QStringLiteral("CALL_TIME"), Qt::AscendingOrder}});
    m_today = QDate::currentDate();
    // Keeps the caption without its date suffix; reopenCalls builds later captions from it, so the
    // suffixes do not pile up.
    m_caption = windowTitle();
    if (m_selDateSet)
        setWindowTitle(m_caption + (AllCalls ? QStringLiteral(", с ") : QStringLiteral(", вызовы с "))
                       + m_selDate.toString(QStringLiteral("dd.MM.yyyy")));
    // Offered when a start date shortens the list of a single patient. The list of all patients
    // does without it, since reopenCalls narrows the query to the current patient.
    cbAllCalls->setVisible(m_selDateSet && !AllCalls);
    cbAllCalls->setChecked(false);
    // Hooked after the opening, so the panel is not refilled while rows load; the direct call
    // below fills it once. The lambda captures this window, and FormClose has to remove it before
    // the window goes.
    ds.AfterScroll = [this](ClientDataSet &) { cdsSMPCallsAfterScroll(); };
    if (ds.Active() && !ds.IsEmpty())
        dbgSMPCalls->setFocus();
    cdsSMPCallsAfterScroll();
    updateActions();
}

// Closing is refused while a call is being added or edited; the user has to save or cancel first.
bool TSMPCallsFM::CloseQuery()
{
    return Mode == SmpBrowsing;
}

void TSMPCallsFM::Closed()
{
    // m_closed keeps FormClose from running again in the destructor after a normal close.
    if (!m_closed && m_shown)
        FormClose();
}

void TSMPCallsFM::FormClose()
{
    m_closed = true;
    if (!Datamod || !Datamod->FcdsSMPCalls)
        return;
    m_callsShown = {};
    ClientDataSet &ds = calls();
    // Removed before sorting is reset and the data set closed, so that neither can call back into
    // a window on its way out.
    ds.AfterScroll = nullptr;
    dbgSMPCalls->setSortMarkers({});
    if (dbgSMPCalls->gridModel())
        dbgSMPCalls->gridModel()->sort(-1);
    if (ds.Active())
        ds.Close();
    Placement p;
    // For a maximized window normalGeometry gives the rectangle it will return to, which is what
    // must be stored; the current geometry stands in when Qt has no such rectangle.
    p.normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    p.state = isMaximized() ? ShowState::Maximized : isMinimized() ? ShowState::Minimized : ShowState::Normal;
    WriteWindowPlacement(Datamod->StatIni(), p, screenDpi(this));
}

void TSMPCallsFM::keyPressEvent(QKeyEvent *event)
{
    // Escape is handled here so that QDialog does not dismiss the window itself: while browsing it
    // closes, while editing it cancels the edit and leaves the window open.
    if (event->key() == Qt::Key_Escape) {
        if (Mode == SmpBrowsing)
            close();
        else
            acCancelExecute();
        return;
    }
    if (kit::isEnterKey(event->key()) && Mode != SmpBrowsing && !bSave->isDefault())
        return; // Enter belongs to the panel's order, not to a default button
    QDialog::keyPressEvent(event);
}

// ---- State --------------------------------------------------------------------------

void TSMPCallsFM::updateActions()
{
    // The order of the tests matters: calls() dereferences the data set, so the pointers are
    // checked before it.
    const bool open = Datamod && Datamod->FcdsSMPCalls && calls().Active();
    const bool canAdd = CurrentUser.SMP_EDIT && Mode == SmpBrowsing;
    // Changing needs the same things as deleting: the right to edit, browsing mode, and an open
    // list with at least one row.
    const bool canDelete = canAdd && open && !calls().IsEmpty();
    acAddCall->setEnabled(canAdd);
    acDelCall->setEnabled(canDelete);
    acEditCall->setEnabled(canDelete);
    // The call-card protocol: shown with the delete command, while its editor is there.
    const bool protocol = canDelete && registry().Link(links::ProtocolEditor);
    acPrintV->setVisible(protocol);
    acPrintV->setEnabled(protocol);
    acPrint->setEnabled(true);
    acSave->setEnabled(pnlInput->isEnabled() && !dteCallDate->isNull() && CurrentUser.SMP_EDIT);
    bSave->setEnabled(acSave->isEnabled());
    // Relies on the order of the enumeration: the adding and editing values must stay below
    // SmpBrowsing, or cancelling would be disabled during an edit.
    acCancel->setEnabled(Mode < SmpBrowsing);
    acExit->setEnabled(Mode == SmpBrowsing);
    refreshEnabling();
}

void TSMPCallsFM::refreshEnabling()
{
    // While browsing, the disabled input panel already blocks its children, so only the age fields
    // are set here and the look-up of the patient row is skipped.
    if (Mode == SmpBrowsing) {
        speAge->setEnabled(false);
        cxAgeED->setEnabled(false);
        return;
    }
    const bool dated = !dteCallDate->isNull();
    // A call without a date cannot have times: emptying the date disables the eight time fields,
    // and the save action further down as well.
    for (QLineEdit *t : {dteCallTime, dtePered, dteBegin, dteArrival, dteGoTime, dteMO, dteEnd, dteInSMP})
        t->setEnabled(dated);
    const ShownPatientRow patient = currentPatient().RowOf(Datamod);
    // The age can be typed when there is no patient row or the birthday is missing; with a
    // birthday it is calculated, and the fields are locked.
    const bool noBirthday = !patient.Has() || patient.FieldByName(QStringLiteral("BIRTHDAY")).IsNull();
    speAge->setEnabled(noBirthday);
    cxAgeED->setEnabled(noBirthday);
    cxTrauma->setEnabled(IsInjuryCode(medKodMKB->text().trimmed()));
    // The clinic code opens for the one result that names a clinic as destination; clinicOrAddress
    // reads this state to decide where Enter goes.
    edHospKod->setEnabled(chosen(cxResult) == kResultToClinicText);
    acSave->setEnabled(pnlInput->isEnabled() && dated && CurrentUser.SMP_EDIT);
    bSave->setEnabled(acSave->isEnabled());
}

// ---- Showing the current call -------------------------------------------------------

void TSMPCallsFM::ClearCallPanel()
{
    medKodMKB->clear();
    laMKBName->clear();
    ledKodDoctor->clear();
    // Speciality feeds CallPrice on saving, so it is cleared together with the doctor code to keep
    // one call's speciality out of the next one's price.
    Speciality = 0;
    laDoctorInfo->clear();
    laNameLPU->clear();
    for (NullableDateEdit *d : {dteCallDate, dteSave, dteDatPol})
        d->setNull();
    for (QLineEdit *t : {dteCallTime, dtePered, dteBegin, dteArrival, dteGoTime, dteMO, dteEnd, dteInSMP})
        t->clear();
    stCallTime->clear();
    for (QLineEdit *e : {ledCallAddress, ledCallingInfo, ledCost, ledSMPStaff, ledHelpAndWhere, ledTel, speAge,
                         edCallNumber, edLength, edHospKod})
        e->clear();
    // unchoose sends no signals, so emptying these lists does not call refreshEnabling for each
    // box.
    for (QComboBox *c : {cxAgeED, cbCallType, cxStaffSpec, cxTarget, cxResult, cxCallDifficulties, cxTrauma, cxEffect,
                         cbCallParam, cbPlaceCall, cbHowToCar, cbLaterReason, cbWhatToDo, cxEff})
        unchoose(c);
    cxDrinked->setChecked(false);
    cxGemo->setChecked(false);
    // Urgent is the default kind of help, stored as 0 in OPC.
    rbUrgent->setChecked(true);
}

void TSMPCallsFM::cdsSMPCallsAfterScroll()
{
    // Emptied first, so an empty or closed list leaves a blank panel, and a null column or a
    // failed look-up below does not show the previous call's value.
    ClearCallPanel();
    ClientDataSet &ds = calls();
    if (!ds.Active() || ds.IsEmpty())
        return;
    // The explicit reference return type matters: with a deduced type the lambda would return a
    // copy of the field.
    const auto f = [&ds](const char *name) -> const DbField & { return ds.FieldByName(S(name)); };
    const auto time = [&](QLineEdit *e, const char *name) { setTime(e, f(name).IsNull() ? QTime() : f(name).AsTime()); };
    // A call number of 0 counts as "no number" and is shown as an empty field.
    if (f("CALL_NUMBER").AsInteger() > 0)
        edCallNumber->setText(QString::number(f("CALL_NUMBER").AsInteger()));
    dteCallDate->setValue(f("CALL_DATE").Value());
    time(dteCallTime, "CALL_TIME");
    time(dtePered, "TIME_PERED");
    time(dteBegin, "CALL_TIME_BEGIN");
    time(dteArrival, "CALL_TIME_ARRIVAL");
    time(dteGoTime, "CALL_GO_TIME");
    time(dteMO, "TIME_MO");
    time(dteEnd, "CALL_TIME_END");
    time(dteInSMP, "CALL_TIME_IN_SMP");
    dteSave->setValue(f("DATE_INPUT").Value());
    dteDatPol->setValue(f("DATE_POL").Value());
    cxDrinked->setChecked(f("DRINKED").AsInteger() == 1);
    cxGemo->setChecked(f("GEMODI").AsInteger() == 1);
    edLength->setText(f("CALL_LENGTH").AsString());
    edHospKod->setText(f("HOSPITAL_KOD").AsString());
    if (!f("HOSPITAL_KOD").IsNull())
        if (ClientDataSet *h = book("cdsHospital"); h && h->Locate(QStringLiteral("F_KOD"), f("HOSPITAL_KOD").AsInteger()))
            laNameLPU->setText(h->FieldByName(QStringLiteral("F_NAME")).AsString());
    // The unit is read only when there is an age value, and a null unit selects nothing. AGE_EI
    // holds the list position, not the text.
    if (!f("AGE_VALUE").IsNull()) {
        speAge->setText(QString::number(f("AGE_VALUE").AsInteger()));
        const QSignalBlocker block(cxAgeED);
        cxAgeED->setCurrentIndex(f("AGE_EI").IsNull() ? -1 : f("AGE_EI").AsInteger());
    }
    (f("OPC").AsInteger() == 1 ? rbEmergency : rbUrgent)->setChecked(true);
    ledCallAddress->setText(f("PATIENT_ADDRESS").AsString());
    ledCallingInfo->setText(f("CALLING_INFO").AsString());
    ledSMPStaff->setText(f("SMP_STAFF").AsString());
    ledHelpAndWhere->setText(f("HELP_LPU_WHERE").AsString());
    ledTel->setText(f("TEL").AsString());
    edSeria->setText(f("POLSER").AsString());
    edPolNum->setText(f("POLNUM").AsString());
    edSMO->setText(f("SMO").AsString());
    // A call stored without a dispatch time shows its call time there, and the total is worked out
    // again. This touches the panel alone; the row changes when the call is saved.
    leaveCallTime();
    const QString mkb = f("MKB_KOD").AsString();
    // The code is shown once it is found in the ICD-10 book, together with its name.
    if (ClientDataSet *i = book("cdsIndices"); i && !mkb.isEmpty() && i->Locate(QStringLiteral("KOD_ALT"), mkb)) {
        medKodMKB->setText(mkb);
        laMKBName->setText(i->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
    }
    ledCost->setText(f("COST").AsString());
    const int doctor = f("DOCTOR_KOD").AsInteger();
    if (ClientDataSet *d = book("cdsDoctor"); doctor > 0 && d && d->Locate(QStringLiteral("F_KOD"), doctor)) {
        ledKodDoctor->setText(QString::number(doctor));
        // Read before setDoctorLabel, which searches the doctor and profession books again; saving
        // takes the price from this value.
        Speciality = d->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger();
        setDoctorLabel(doctor);
    }
    const std::pair<QComboBox *, const char *> texts[] = {
        {cxTarget, "CALL_TARGET"},        {cbCallType, "CALL_TYPE"},          {cbCallParam, "CALL_PARAM"},
        {cbPlaceCall, "CALL_PLACE"},      {cxStaffSpec, "CALL_STAFF_SPEC"},   {cxTrauma, "CALL_TRAUMA"},
        {cxResult, "CALL_RESULT"},        {cxCallDifficulties, "CALL_DIFFICULTIES"}, {cxEffect, "EFFECTS"},
        {cxEff, "OSL_EF"},                {cbLaterReason, "CALL_LATER_REASON"}, {cbWhatToDo, "CALL_WHAT_TO_DO"},
        {cbHowToCar, "CALL_HOW_TO_CAR"},  {cbVid, "POLVID"}};
    // The lists are stored as texts, so each one is matched back by its exact wording.
    for (const auto &[box, column] : texts)
        choose(box, f(column).AsString());
}

// ---- Panel rules --------------------------------------------------------------------

void TSMPCallsFM::leaveCallTime()
{
    // An empty dispatch time is taken to equal the call time; one that was already entered is left
    // alone.
    if (filled(dteCallTime) && !filled(dtePered))
        setTime(dtePered, timeOf(dteCallTime));
    showTotalTime();
}

void TSMPCallsFM::showTotalTime()
{
    // Needs the call date and both times, otherwise the label is blank. An end earlier than the
    // start counts as past midnight: 23:50 to 00:20 gives 10 + 20 = 30 minutes. The label is more
    // than display, since writePanelIntoRow stores its number.
    const auto total = totalTime(dateOf(dteCallDate), timeOf(dteCallTime), timeOf(dteEnd));
    stCallTime->setText(total ? QString::number(*total) : QString());
}

void TSMPCallsFM::setAgeFromCallDate()
{
    const ShownPatientRow patient = currentPatient().RowOf(Datamod);
    if (dteCallDate->isNull() || patient.IsEmpty())
        return;
    const PatientValue birth = patient.FieldByName(QStringLiteral("BIRTHDAY"));
    // AgeAtDate gives nothing when there is no birth date, and the age then stays as it was typed.
    // Otherwise the value and its unit are set together, as 20 days or 5 months need the matching
    // unit to make sense.
    if (const auto age = AgeAtDate(birth.IsNull() ? QDate() : birth.AsDate(), dateOf(dteCallDate))) {
        speAge->setText(QString::number(age->value));
        const QSignalBlocker block(cxAgeED);
        cxAgeED->setCurrentIndex(age->unit);
    }
}

// Looks the diagnosis up, shows its name and returns whether the field may be left. An empty field
// is accepted; an unknown code brings an error and false. It may change the field and the injury
// list, so callers read the panel again afterwards.
bool TSMPCallsFM::CheckMkbCode(const QString &text)
{
    QString code = text;
    // A final point comes from a code without a subdivision: "J06." is looked up as "J06". The
    // field itself is rewritten further down, once the code has been accepted.
    const bool pointRemoved = code.endsWith(QLatin1Char('.'));
    if (pointRemoved)
        code.chop(1);
    code = code.trimmed();
    if (!code.isEmpty() && code != QLatin1String(".")) {
        ClientDataSet *indices = book("cdsIndices");
        if (indices && indices->Locate(QStringLiteral("KOD_ALT"), code)) {
            laMKBName->setText(indices->FieldByName(QStringLiteral("DISPLAY_NAME")).AsString());
            if (!IsInjuryCode(medKodMKB->text().trimmed()))
                unchoose(cxTrauma);
        } else {
            msg::messages().show({msg::kErrorCaption, QStringLiteral("Такой код отсутствует в справочнике"),
                                  msg::MessageIcon::Error});
            laMKBName->clear();
            return false;
        }
    } else {
        laMKBName->clear();
        // Without a diagnosis there is no injury to describe, so the kind of injury goes too.
        unchoose(cxTrauma);
    }
    if (pointRemoved)
        medKodMKB->setText(code);
    refreshEnabling();
    return true;
}

// Builds "surname - profession", or the surname alone when the profession is missing or unknown.
// The label is cleared first, so an unknown doctor leaves it blank. Speciality is not set here;
// callers do that.
void TSMPCallsFM::setDoctorLabel(int code)
{
    laDoctorInfo->clear();
    ClientDataSet *d = book("cdsDoctor");
    if (!d || !d->Locate(QStringLiteral("F_KOD"), code))
        return;
    QString text = d->FieldByName(QStringLiteral("F_LAST_NAME")).AsString();
    const int spec = d->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger();
    if (ClientDataSet *p = book("cdsProfession"); spec > 0 && p && p->Locate(QStringLiteral("F_KOD"), spec))
        text += QStringLiteral(" - ") + p->FieldByName(QStringLiteral("F_NAME")).AsString();
    laDoctorInfo->setText(text);
}

// Besides checking, it keeps the doctor label and Speciality in step with the code: a known code
// sets both and an unknown one clears both. Text that is not a number returns earlier and leaves
// them as they were.
bool TSMPCallsFM::CheckDoctorCode(const QString &code)
{
    bool ok = false;
    const int number = code.trimmed().toInt(&ok);
    if (!ok) {
        msg::error(QStringLiteral("Должно быть число"));
        return false;
    }
    ClientDataSet *d = book("cdsDoctor");
    if (d && d->Locate(QStringLiteral("F_KOD"), number)) {
        Speciality = d->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger();
        setDoctorLabel(number);
        return true;
    }
    laDoctorInfo->clear();
    Speciality = 0;
    msg::error(QStringLiteral("Код доктора отсутствует в справочнике"));
    return false;
}

void TSMPCallsFM::pickMkb()
{
    if (Mode == SmpBrowsing)
        return;
    // An empty result means nothing was picked, and the field and the focus then stay as they are.
    const auto row = registry().Pick(QStringLiteral("MKB_KOD"), this);
    if (!row)
        return;
    medKodMKB->setText(row->code);
    laMKBName->setText(row->name);
    refreshEnabling();
    kit::EnterOrder::moveTo(IsInjuryCode(row->code) ? static_cast<QWidget *>(cxTrauma) : cxCallDifficulties);
}

void TSMPCallsFM::pickDoctor()
{
    if (Mode == SmpBrowsing)
        return;
    const auto row = registry().Pick(QStringLiteral("DOCTOR"), this);
    if (row) {
        ledKodDoctor->setText(row->code);
        // The picker returns a code and a name but no speciality, so that is read from the doctor
        // book for the later price.
        if (ClientDataSet *d = book("cdsDoctor"); d && d->Locate(QStringLiteral("F_KOD"), row->code.toInt()))
            Speciality = d->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger();
        setDoctorLabel(row->code.toInt());
    }
    // The focus moves on to the telephone even when nothing was picked.
    kit::EnterOrder::moveTo(ledTel);
}

void TSMPCallsFM::PickHospital()
{
    if (Mode == SmpBrowsing)
        return;
    // The clinics book with its usage in the calls' clinic column.
    if (const auto row = registry().Pick(QStringLiteral("SMP_HOSPITAL_KOD"), this)) {
        edHospKod->setText(row->code);
        laNameLPU->setText(row->name);
    }
    // As with the doctor, closing the picker without a choice still moves on.
    kit::EnterOrder::moveTo(ledCallAddress);
}

void TSMPCallsFM::leaveHospitalCode()
{
    const QString code = edHospKod->text().trimmed();
    // An empty code is valid here; whether the chosen result requires a clinic is left to the
    // checks on saving.
    if (code.isEmpty()) {
        laNameLPU->clear();
        return;
    }
    ClientDataSet *h = book("cdsHospital");
    if (h && h->Locate(QStringLiteral("F_KOD"), code.toInt())) {
        laNameLPU->setText(h->FieldByName(QStringLiteral("F_NAME")).AsString());
    } else if (Mode != SmpBrowsing) {
        msg::messages().show({msg::kErrorCaption, QStringLiteral("Такой код ЛПУ отсутствует в справочнике"),
                              msg::MessageIcon::Error});
        laNameLPU->clear();
        kit::EnterOrder::moveTo(edHospKod);
    }
}

void TSMPCallsFM::pickInsurer()
{
    if (Mode == SmpBrowsing)
        return;
    if (const auto row = registry().Pick(QStringLiteral("COMPANY_KOD"), this)) {
        edSMO->setText(row->code);
        // The panel has no label for the insurer, so its name goes into the field's tooltip.
        edSMO->setToolTip(row->name);
    }
}

void TSMPCallsFM::leaveInsurer()
{
    const QString code = edSMO->text().trimmed();
    if (Mode == SmpBrowsing || code.isEmpty())
        return;
    // The insurers are a member of the data module and do not go through book, so the opening on
    // first use is repeated here.
    ClientDataSet *insurers = Datamod ? Datamod->cdsInsur : nullptr;
    if (insurers && !insurers->Active())
        insurers->Open();
    if (insurers && insurers->Locate(QStringLiteral("F_KOD"), code.toInt())) {
        edSMO->setToolTip(insurers->FieldByName(QStringLiteral("F_NAME")).AsString());
        // A known insurer sends the focus to the policy kind and an unknown one back to the code;
        // both happen on leaving the field, whatever the user was heading for.
        kit::EnterOrder::moveTo(cbVid);
    } else {
        msg::messages().show({msg::kErrorCaption, QStringLiteral("Такой код отсутствует в справочнике"),
                              msg::MessageIcon::Error});
        kit::EnterOrder::moveTo(edSMO);
    }
}

namespace {
// The main window's policy kinds end with "Цифровой", which a call lacks:
// that one (and anything unknown) chooses nothing.
int policyKindPosition(const QString &kind)
{
    // The 3 returned below is a position in lists::PolicyKind, so a change in the order of that
    // list has to be followed here.
    const int i = lists::PolicyKind.indexOf(kind);
    if (i >= 0)
        return i;
    // The main window stores "Электронн" without the blank the call keeps.
    return kind.trimmed() == QLatin1String("Электронн") ? 3 : -1;
}
} // namespace

void TSMPCallsFM::copyPatientPolicy()
{
    const ShownPatientRow p = currentPatient().RowOf(Datamod);
    if (Mode == SmpBrowsing || p.IsEmpty())
        return;
    // The tooltip named the insurer entered before, so it is cleared before another code is put
    // in.
    edSMO->setToolTip(QString());
    edSeria->setText(p.FieldByName(QStringLiteral("POLICY_SERIA")).AsString());
    edPolNum->setText(p.FieldByName(QStringLiteral("POLICY_NUM")).AsString());
    edSMO->setText(p.FieldByName(QStringLiteral("COMPANY_KOD")).AsString());
    const QSignalBlocker block(cbVid);
    // A policy kind that calls do not have gives -1 and leaves the list empty.
    cbVid->setCurrentIndex(policyKindPosition(p.FieldByName(QStringLiteral("VPOLICY")).AsString()));
    dteDatPol->setValue(p.FieldByName(QStringLiteral("POLICE_DATE_BEGIN")).Value());
}

void TSMPCallsFM::bAddressFromPatientClick()
{
    // No test of Mode is needed: the button sits in the input panel, which is disabled while
    // browsing.
    const ShownPatientRow p = currentPatient().RowOf(Datamod);
    if (p.IsEmpty())
        return;
    const QString full = p.FieldByName(QStringLiteral("FULL_ADDRESS")).AsString().trimmed();
    // The ready-made full address wins; the parts below are put together when it is blank.
    if (!full.isEmpty()) {
        ledCallAddress->setText(full);
    } else {
        QString address;
        // Translates a code into its name through a book; a missing book, a null code or an
        // unknown code gives an empty string.
        const auto name = [](const char *bookName, const QVariant &code) -> QString {
            ClientDataSet *b = book(bookName);
            return b && !code.isNull() && b->Locate(QStringLiteral("F_KOD"), code)
                       ? b->FieldByName(QStringLiteral("F_NAME")).AsString()
                       : QString();
        };
        address = name("cdsNPunkt", p.FieldByName(QStringLiteral("NAS_PUNKT_KOD")).Value());
        address += QStringLiteral(", ") + name("cdsStreets", p.FieldByName(QStringLiteral("STREET_KOD")).Value());
        // A house or flat number of 0 means "none" and is left out. With house 5, no building part
        // and flat 12 the text ends in ", 5, кв.12".
        if (const int house = p.FieldByName(QStringLiteral("HOUSE_NUMBER")).AsInteger(); house != 0)
            address += QStringLiteral(", ") + QString::number(house);
        if (const QString korpus = p.FieldByName(QStringLiteral("KORPUS_NAME")).AsString(); !korpus.isEmpty())
            address += QStringLiteral(", кор. \"") + korpus + QLatin1Char('"');
        if (const int flat = p.FieldByName(QStringLiteral("FLAT_NUMBER")).AsInteger(); flat != 0)
            address += QStringLiteral(", кв.") + QString::number(flat);
        ledCallAddress->setText(address);
    }
    kit::EnterOrder::moveTo(ledCallingInfo);
}

void TSMPCallsFM::bCopyPatientFIOClick()
{
    const ShownPatientRow p = currentPatient().RowOf(Datamod);
    if (p.IsEmpty())
        return;
    ledCallingInfo->setText(QStringList{p.FieldByName(QStringLiteral("LAST_NAME")).AsString(),
                                        p.FieldByName(QStringLiteral("FIRST_NAME")).AsString(),
                                        p.FieldByName(QStringLiteral("MIDDLE_NAME")).AsString()}
                                .join(QLatin1Char(' ')));
    kit::EnterOrder::moveTo(ledKodDoctor);
}

// ---- Add, change, delete, cancel ----------------------------------------------------

void TSMPCallsFM::acAddCallExecute()
{
    // The slot is also callable directly, so it tests the action's state again and does not rely
    // on the button being disabled.
    if (!acAddCall->isEnabled() || !Datamod)
        return;
    const ShownPatientRow p = currentPatient().RowOf(*Datamod);
    if (!p.Has())
        return;
    ClientDataSet &ds = calls();
    if (!ds.Active())
        return;
    // The patient is noted at the start; the name is written into the new row after saving, when
    // the list shows all patients.
    m_patientId = currentPatient().Key();
    m_patientName = QStringList{p.FieldByName(QStringLiteral("LAST_NAME")).AsString(),
                                p.FieldByName(QStringLiteral("FIRST_NAME")).AsString(),
                                p.FieldByName(QStringLiteral("MIDDLE_NAME")).AsString()}
                        .join(QLatin1Char(' '));
    // With the grid disabled the user cannot move to another row while the new one is being
    // filled.
    dbgSMPCalls->setEnabled(false);
    pnlInput->setEnabled(true);
    pnlSave->setEnabled(true);
    cbAllCalls->setEnabled(false);
    ClearCallPanel();
    // Append moves the current row, and the hook would then overwrite the panel that is being
    // prepared; endEditing puts the hook back.
    ds.AfterScroll = nullptr;
    const QDate today = QDate::currentDate();
    dteSave->setValue(today);
    dteCallDate->setValue(today);
    // Set before the database is asked for a key, because acCancelExecute does nothing in browsing
    // mode and the error path below depends on it to unlock the window.
    Mode = SmpAdding;

    int id = 0;
    // The key is fetched before Append, so a failure here leaves no half-made row; cancelling then
    // just restores the panel, the grid and the mode.
    try {
        id = Datamod->SQLConnection1.scalar(QStringLiteral("select F_ID from SMP_CALLS_GEN_ID")).toInt();
    } catch (const platform::db::Error &e) {
        kit::showError(QStringLiteral("Ошибка при добавлении вызова СМП"), e);
        acCancelExecute();
        return;
    }
    ds.Append();
    for (const char *column : {"CALL_RESULT", "CALL_TRAUMA", "CALL_STAFF_SPEC", "CALL_TARGET", "CALL_DIFFICULTIES",
                               "EFFECTS", "CALL_TYPE", "CALL_PLACE", "CALL_PARAM", "CALL_HOW_TO_CAR",
                               "CALL_LATER_REASON", "CALL_WHAT_TO_DO", "CALL_LENGTH", "HOSPITAL_KOD", "COST"})
        ds.FieldByName(S(column)).Clear();
    // The patient's policy goes into the new row as well as into the panel, so the two agree from
    // the start.
    const auto copy = [&](const char *to, const char *from) {
        ds.FieldByName(S(to)).SetValue(p.FieldByName(S(from)).Value());
    };
    copy("POLSER", "POLICY_SERIA");
    copy("POLNUM", "POLICY_NUM");
    copy("SMO", "COMPANY_KOD");
    copy("POLVID", "VPOLICY");
    copy("DATE_POL", "POLICE_DATE_BEGIN");
    edSeria->setText(p.FieldByName(QStringLiteral("POLICY_SERIA")).AsString());
    edPolNum->setText(p.FieldByName(QStringLiteral("POLICY_NUM")).AsString());
    edSMO->setText(p.FieldByName(QStringLiteral("COMPANY_KOD")).AsString());
    dteDatPol->setValue(p.FieldByName(QStringLiteral("POLICE_DATE_BEGIN")).Value());
    {
        const QSignalBlocker block(cbVid);
        cbVid->setCurrentIndex(policyKindPosition(p.FieldByName(QStringLiteral("VPOLICY")).AsString()));
    }
    ds.FieldByName(QStringLiteral("ID_SMP_CALLS")).SetAsInteger(id);
    ds.FieldByName(QStringLiteral("PATIENT_ID")).SetAsInteger(m_patientId);

    int highest = 0;
    // If the year's highest number is 41, the field gets 42 and BaseCallNumber becomes 41, the
    // value checksAfterCodes compares with. If the query fails, the number stays blank for the
    // user to fill in. Saving stores whatever the field then holds.
    if (const auto number = NextCallNumber(*Datamod, today, &highest)) {
        if (highest > 0)
            BaseCallNumber = highest;
        edCallNumber->setText(QString::number(*number));
        ds.FieldByName(QStringLiteral("CALL_NUMBER")).SetAsInteger(*number);
    }
    // Called after the mode, the panel and the date are set, since the enabling is worked out from
    // these three.
    updateActions();
    dteCallDate->setFocus();
}

// Makes the given patient current and says whether that worked. A key of 0 or below is refused,
// and a patient who is already current returns true at once, which avoids reading the lists again.
bool TSMPCallsFM::movePatientListTo(int patientId)
{
    if (patientId <= 0 || !Datamod)
        return false;
    if (currentPatient().RowOf(*Datamod).Has() && currentPatient().Key() == patientId)
        return true;
    return MakePatientCurrent(*Datamod, patientId);
}

void TSMPCallsFM::acEditCallExecute()
{
    if (!acEditCall->isEnabled())
        return;
    // An optional hook; it runs before the patient may change below.
    if (AttachPatientScroll)
        AttachPatientScroll();
    Mode = SmpEditing;
    pnlInput->setEnabled(true);
    pnlSave->setEnabled(true);
    dbgSMPCalls->setEnabled(false);
    cbAllCalls->setEnabled(false);
    ClientDataSet &ds = calls();
    // The number and the key are taken now, because moving the patient list below may reread the
    // calls and lose the current row.
    BaseCallNumber = ds.FieldByName(QStringLiteral("CALL_NUMBER")).AsInteger();
    const int id = ds.FieldByName(QStringLiteral("ID_SMP_CALLS")).AsInteger();
    dteCallDate->setFocus();
    // The list may be read afresh for the call's patient; the call is found
    // again by its key.
    movePatientListTo(ds.FieldByName(QStringLiteral("PATIENT_ID")).AsInteger());
    if (!ds.Active())
        ds.Open();
    ds.Locate(QStringLiteral("ID_SMP_CALLS"), id);
    // Fills the panel from the row just found, without relying on the scroll hook to have fired
    // for it.
    cdsSMPCallsAfterScroll();
    // Edit comes after Locate, so the row put into edit state is the one found by its key and not
    // the one that was current before the reread.
    ds.Edit();
    updateActions();
}

void TSMPCallsFM::acDelCallExecute()
{
    if (!acDelCall->isEnabled())
        return;
    if (!msg::confirm(QStringLiteral("Вы действительно хотите удалить запись о вызове СМП?")))
        return;
    ClientDataSet &ds = calls();
    // The database deletes first, and the row leaves the list only after that succeeds; on failure
    // the list is unchanged and the error is shown. MergeChangeLog then accepts the removal, so it
    // does not remain as a pending change.
    if (const platform::db::ApplyResult deleted = SmpCallRoutines(*Datamod).DeleteSMPCall()) {
        ds.Delete();
        ds.MergeChangeLog();
    } else {
        msg::error(deleted.error);
    }
    if (ds.IsEmpty())
        ClearCallPanel();
    updateActions();
}

// Shared end of saving and cancelling. It does not refresh the panel or the actions: callers do
// both afterwards, once Mode is browsing again.
void TSMPCallsFM::endEditing()
{
    ClientDataSet &ds = calls();
    ds.AfterScroll = [this](ClientDataSet &) { cdsSMPCallsAfterScroll(); };
    pnlInput->setEnabled(false);
    pnlSave->setEnabled(false);
    // Enabled before setFocus, because a disabled widget does not take the focus.
    dbgSMPCalls->setEnabled(true);
    cbAllCalls->setEnabled(true);
    dbgSMPCalls->setFocus();
    Mode = SmpBrowsing;
}

void TSMPCallsFM::acCancelExecute()
{
    if (Mode == SmpBrowsing)
        return;
    ClientDataSet &ds = calls();
    // Drops the appended row or the unsaved changes. The state is still Browse when adding failed
    // before Append, and there is nothing to cancel then.
    if (ds.Active() && ds.State() != DataSetState::Browse)
        ds.Cancel();
    // Comes after Cancel, so that when adding, the hook is back only once the row is settled; the
    // panel is then filled explicitly below.
    endEditing();
    if (!ds.Active() || ds.IsEmpty())
        ClearCallPanel();
    else
        cdsSMPCallsAfterScroll();
    updateActions();
}

void TSMPCallsFM::reopenCalls()
{
    ClientDataSet &ds = calls();
    ds.Close();
    // Ticked, the list goes back to the 2000 start and the plain caption; cleared, it returns to
    // the chosen date and shows it in the caption. The parameters are set between Close and Open,
    // so the query runs with them.
    if (cbAllCalls->isChecked()) {
        ds.Params().ParamByName(QStringLiteral("P_BEGIN_DATE")).SetAsDate(QDate(2000, 1, 1));
        setWindowTitle(m_caption);
    } else {
        ds.Params().ParamByName(QStringLiteral("P_BEGIN_DATE")).SetAsDate(m_beginDate);
        setWindowTitle(m_caption + QStringLiteral(", вызовы с ") + m_selDate.toString(QStringLiteral("dd.MM.yyyy")));
    }
    const int idp = currentPatient().Key();
    // The same key at both ends: this box is shown just for the list of one patient, so the range
    // is not widened.
    ds.Params().ParamByName(QStringLiteral("P_IDP_LOW")).SetAsInteger(idp);
    ds.Params().ParamByName(QStringLiteral("P_IDP_HIGH")).SetAsInteger(idp);
    try {
        ds.Open();
    } catch (const platform::db::Error &e) {
        msg::messages().show({msg::kErrorCaption, QStringLiteral("Ошибка при получении вызовов СМП\r") + e.message(),
                              msg::MessageIcon::Error});
    }
    cdsSMPCallsAfterScroll();
    updateActions();
}

// ---- Saving -------------------------------------------------------------------------

CallCard TSMPCallsFM::card() const
{
    // Copies the panel into plain values for the rule functions, which know nothing of widgets. It
    // is a snapshot: anything that changes a field afterwards calls for a new one.
    CallCard c;
    c.adding = Mode == SmpAdding;
    c.callDate = dateOf(dteCallDate);
    c.saveDate = dateOf(dteSave);
    c.call = timeOf(dteCallTime);
    c.begin = timeOf(dteBegin);
    c.goTime = timeOf(dteGoTime);
    c.mo = timeOf(dteMO);
    c.end = timeOf(dteEnd);
    c.ageText = speAge->text();
    // The list's positions equal the AgeUnit values, and an empty selection, -1, equals AgeNone.
    c.ageUnit = AgeUnit(cxAgeED->currentIndex());
    c.resultIndex = cxResult->currentIndex();
    c.result = chosen(cxResult);
    c.hospitalCode = edHospKod->text();
    c.difficulties = chosen(cxCallDifficulties);
    c.eff = chosen(cxEff);
    c.trauma = chosen(cxTrauma);
    c.staffSpec = chosen(cxStaffSpec);
    c.callNumber = edCallNumber->text();
    return c;
}

void TSMPCallsFM::focusField(ambulance::Field field)
{
    // Translates the field named by a failed check into its widget, so a value added to the
    // enumeration needs a case here too, or the focus stays where it was.
    QWidget *w = nullptr;
    switch (field) {
    case Field::CallTime: w = dteCallTime; break;
    case Field::GoTime: w = dteGoTime; break;
    case Field::Mo: w = dteMO; break;
    case Field::SaveDate: w = dteSave; break;
    case Field::CallDate: w = dteCallDate; break;
    case Field::Begin: w = dteBegin; break;
    case Field::End: w = dteEnd; break;
    case Field::AgeUnit: w = cxAgeED; break;
    case Field::Doctor: w = ledKodDoctor; break;
    case Field::Mkb: w = medKodMKB; break;
    case Field::Trauma: w = cxTrauma; break;
    case Field::StaffSpec: w = cxStaffSpec; break;
    case Field::HospKod: w = edHospKod; break;
    case Field::Eff: w = cxEff; break;
    case Field::Difficulties: w = cxCallDifficulties; break;
    case Field::CallNumber: w = edCallNumber; break;
    }
    if (w)
        w->setFocus();
    // For the age unit the list is opened as well, so the user can choose straight away.
    if (field == Field::AgeUnit && isVisible())
        cxAgeED->showPopup();
}

// Goes through the checks in the order given and stops at the first refusal or at a question not
// answered Yes, with the focus on the field concerned. True means the save may go on; an empty
// list gives true as well.
bool TSMPCallsFM::runChecks(const std::vector<Check> &checks)
{
    for (const Check &c : checks) {
        switch (c.kind) {
        case Check::Refusal:
            msg::messages().show({msg::kErrorCaption, c.text,
                                  c.stopIcon ? msg::MessageIcon::Error : msg::MessageIcon::None});
            focusField(c.focus);
            return false;
        case Check::Plain:
            msg::messages().show({kit::applicationTitle(), c.text});
            focusField(c.focus);
            return false;
        case Check::Question:
            // A check marked noByDefault puts the default on No, so a hasty Enter stops the save
            // instead of confirming it.
            if (msg::askYesNo(c.text, msg::kConfirmCaption, c.noByDefault ? msg::MessageButton::No
                                                                           : msg::MessageButton::Yes)
                != msg::MessageButton::Yes) {
                focusField(c.focus);
                return false;
            }
            break;
        }
    }
    return true;
}

void TSMPCallsFM::acSaveExecute()
{
    if (Mode == SmpBrowsing || !acSave->isEnabled())
        return;
    // The stored total is read from this label, and Enter or a shortcut can save before a time
    // field is left, so it is brought up to date first.
    showTotalTime();
    const CallCard c = card();
    if (!runChecks(checksBeforeCodes(c, QDate::currentDate())))
        return;
    // A filled code must be in the book; the check also refreshes Speciality, from which the price
    // below is taken. A blank one is allowed at this point, and the remaining checks decide about
    // it.
    if (const QString doctor = ledKodDoctor->text().trimmed(); !doctor.isEmpty()) {
        if (!CheckDoctorCode(doctor)) {
            ledKodDoctor->setFocus();
            return;
        }
    } else {
        laDoctorInfo->clear();
    }
    if (!CheckMkbCode(medKodMKB->text().trimmed())) {
        medKodMKB->setFocus();
        return;
    }
    // Read after CheckMkbCode, which may have removed the final point from the field.
    const QString mkb = storedMkbCode(medKodMKB->text());
    // The card is built anew because CheckMkbCode can also clear the kind of injury; the snapshot
    // from before would still hold it.
    if (!runChecks(checksAfterCodes(card(), mkb, BaseCallNumber)))
        return;

    ClientDataSet &ds = calls();
    const bool adding = Mode == SmpAdding;
    try {
        writePanelIntoRow();
        ds.FieldByName(QStringLiteral("MKB_KOD")).SetAsString(mkb);
        // With an insurer the tariff price replaces whatever was in the price field; without one
        // the typed price stays. The label is set from the column, so it shows the value in its
        // stored form.
        if (ds.FieldByName(QStringLiteral("SMO")).AsInteger() != 0) {
            const double price = CallPrice(*Datamod, Speciality, dateOf(dteCallDate));
            ds.FieldByName(QStringLiteral("COST")).SetAsFloat(price);
            ledCost->setText(ds.FieldByName(QStringLiteral("COST")).AsString());
        }
        // Post settles the row in the client data set alone; the routine below then writes it to
        // the database. Until that succeeds, the change can still be taken back with RevertRecord.
        ds.Post();
        SmpCallRoutines routines(*Datamod);
        const platform::db::ApplyResult written = adding ? routines.InsertSMPCall(true) : routines.UpdateSMPCall();
        if (written) {
            // The database has accepted the call, so the local change is merged and counts as the
            // unmodified state from now on.
            ds.MergeChangeLog();
            // The list of all patients has a name column that the panel does not fill, so a new
            // row gets the patient's name here. The second merge keeps this local addition from
            // staying behind as a change.
            if (adding && AllCalls) {
                ds.Edit();
                ds.FieldByName(QStringLiteral("F_PATIENT_FIO")).SetAsString(m_patientName);
                ds.Post();
                ds.MergeChangeLog();
            }
        } else {
            msg::error(written.error);
            // The list keeps what the database holds.
            if (ds.State() != DataSetState::Browse)
                ds.Cancel();
            ds.RevertRecord();
        }
    } catch (const std::exception &e) {
        // An exception can come before or after Post. Before it, the row is still being edited and
        // Cancel drops the input; after it, the posted change is pending and RevertRecord removes
        // it. The status test spares a row that is already unmodified.
        if (ds.State() != DataSetState::Browse)
            ds.Cancel();
        if (ds.RecordUpdateStatus() != platform::db::UpdateStatus::Unmodified)
            ds.RevertRecord();
        msg::messages().show({kit::applicationTitle(),
                              kit::errorText(QStringLiteral("Ошибка при сохранении вызова СМП:\r\r"), e,
                                             {QString(), QStringLiteral("\r")})});
    }
    // Editing ends after a success, a refused write and an exception alike; the panel is then
    // filled again from the row the list now holds.
    endEditing();
    if (ds.Active() && !ds.IsEmpty())
        cdsSMPCallsAfterScroll();
    else
        ClearCallPanel();
    updateActions();
}

void TSMPCallsFM::writePanelIntoRow()
{
    ClientDataSet &ds = calls();
    // A new row is already in insert state after Append; a second Edit is needed just when the row
    // was left in Browse.
    if (ds.State() == DataSetState::Browse)
        ds.Edit();
    const auto set = [&ds](const char *column, const QVariant &v) { ds.FieldByName(S(column)).SetValue(v); };
    // Stores a blank field as the given substitute: 0 for the mileage, the clinic and the insurer,
    // but null for the doctor.
    const auto number = [](const QLineEdit *e, const QVariant &blank) -> QVariant {
        const QString t = e->text().trimmed();
        return t.isEmpty() ? blank : QVariant(t.toInt());
    };
    set("CALL_NUMBER", edCallNumber->text().trimmed().toInt());
    set("CALL_LENGTH", number(edLength, 0));
    set("HOSPITAL_KOD", number(edHospKod, 0));
    set("DOCTOR_KOD", number(ledKodDoctor, QVariant()));
    const QString cost = ledCost->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.'));
    ds.FieldByName(QStringLiteral("COST")).SetAsFloat(cost.isEmpty() ? 0.0 : cost.toDouble());
    const std::pair<const char *, QComboBox *> texts[] = {
        {"CALL_TYPE", cbCallType},       {"CALL_STAFF_SPEC", cxStaffSpec},       {"CALL_TARGET", cxTarget},
        {"CALL_RESULT", cxResult},       {"EFFECTS", cxEffect},                  {"OSL_EF", cxEff},
        {"CALL_DIFFICULTIES", cxCallDifficulties}, {"CALL_PARAM", cbCallParam}, {"CALL_PLACE", cbPlaceCall},
        {"CALL_LATER_REASON", cbLaterReason}, {"CALL_HOW_TO_CAR", cbHowToCar}, {"CALL_WHAT_TO_DO", cbWhatToDo}};
    // Stored as the wording of the chosen item, and as an empty text when nothing is chosen;
    // choose finds the item again by that wording.
    for (const auto &[column, box] : texts)
        set(column, chosen(box));
    if (cxTrauma->currentIndex() >= 0)
        set("CALL_TRAUMA", chosen(cxTrauma));
    set("CALL_DATE", dteCallDate->value());
    const auto time = [&](const char *column, const QLineEdit *e) {
        // An incomplete or impossible time becomes null, not midnight, so 00:00 remains a real
        // time.
        const QTime t = timeOf(e);
        set(column, t.isValid() ? QVariant(t) : QVariant());
    };
    time("CALL_TIME", dteCallTime);
    time("CALL_TIME_BEGIN", dteBegin);
    time("CALL_TIME_ARRIVAL", dteArrival);
    time("CALL_GO_TIME", dteGoTime);
    time("CALL_TIME_IN_SMP", dteInSMP);
    time("TIME_PERED", dtePered);
    time("TIME_MO", dteMO);
    time("CALL_TIME_END", dteEnd);
    if (!dteDatPol->isNull())
        set("DATE_POL", dteDatPol->value());
    set("DRINKED", cxDrinked->isChecked() ? 1 : 0);
    set("GEMODI", cxGemo->isChecked() ? 1 : 0);
    set("DATE_INPUT", dteSave->value());
    // The age is written together with its unit, since a number without days, months or years says
    // nothing; a blank age with a unit is stored as null.
    if (cxAgeED->currentIndex() >= 0) {
        set("AGE_VALUE", speAge->text().trimmed().isEmpty() ? QVariant() : QVariant(speAge->text().toInt()));
        set("AGE_EI", cxAgeED->currentIndex());
    }
    set("OPC", rbEmergency->isChecked() ? 1 : 0);
    set("PATIENT_ADDRESS", ledCallAddress->text());
    set("CALLING_INFO", ledCallingInfo->text());
    set("SMP_STAFF", ledSMPStaff->text());
    set("TEL", ledTel->text());
    set("POLSER", edSeria->text());
    set("POLNUM", edPolNum->text());
    set("HELP_LPU_WHERE", ledHelpAndWhere->text());
    set("SMO", number(edSMO, 0));
    if (cbVid->currentIndex() >= 0)
        set("POLVID", chosen(cbVid));
    set("USER_ID", CurrentUser.ID);
    // The label is blank when the date or one of the two times is missing, and the column is not
    // written then.
    if (!stCallTime->text().isEmpty())
        set("CALL_TOTAL_TIME", stCallTime->text().toInt());
}

// ---- What other windows read, and the print -----------------------------------------

AmbulanceCallPanel TSMPCallsFM::PanelTexts() const
{
    AmbulanceCallPanel p;
    p.callDate = dteCallDate->isNull() ? QString() : dteCallDate->date().toString(QStringLiteral("dd.MM.yyyy"));
    // An empty masked field still returns its colon, so the text is handed out only when it makes
    // a complete time.
    const auto t = [](const QLineEdit *e) { return filled(e) ? e->text() : QString(); };
    p.callTime = t(dteCallTime);
    p.pered = t(dtePered);
    p.begin = t(dteBegin);
    p.arrival = t(dteArrival);
    p.goTime = t(dteGoTime);
    p.mo = t(dteMO);
    p.end = t(dteEnd);
    p.inSmp = t(dteInSMP);
    p.totalTime = stCallTime->text();
    p.age = speAge->text();
    p.ageUnit = chosen(cxAgeED);
    p.address = ledCallAddress->text();
    p.caller = ledCallingInfo->text();
    p.tel = ledTel->text();
    p.staff = ledSMPStaff->text();
    p.helpWhere = ledHelpAndWhere->text();
    p.mkb = medKodMKB->text();
    p.mkbName = laMKBName->text();
    p.doctorLabel = laDoctorInfo->text();
    p.hospitalName = laNameLPU->text();
    p.callType = chosen(cbCallType);
    p.callParam = chosen(cbCallParam);
    p.placeCall = chosen(cbPlaceCall);
    p.target = chosen(cxTarget);
    p.laterReason = chosen(cbLaterReason);
    p.trauma = chosen(cxTrauma);
    p.difficulties = chosen(cxCallDifficulties);
    p.eff = chosen(cxEff);
    p.effect = chosen(cxEffect);
    p.whatToDo = chosen(cbWhatToDo);
    p.howToCar = chosen(cbHowToCar);
    p.result = chosen(cxResult);
    p.staffSpec = chosen(cxStaffSpec);
    // The two list positions are the ones stored in OPC: 0 urgent, 1 emergency.
    p.helpKind = rbEmergency->isChecked() ? lists::HelpKind[1] : lists::HelpKind[0];
    p.drinked = cxDrinked->isChecked();
    // Without the data set the panel's texts are still returned, but the keys and the saved values
    // stay at their defaults.
    if (!Datamod || !Datamod->FcdsSMPCalls)
        return p;
    const ClientDataSet &ds = calls();
    if (ds.Active() && !ds.IsEmpty()) {
        const auto v = [&ds](const char *c) { return ds.FieldByName(S(c)).Value(); };
        p.callId = v("ID_SMP_CALLS").toInt();
        p.patientId = v("PATIENT_ID").toInt();
        // The saved values: an edit in progress shows its own in the panel.
        const bool editing = ds.State() != DataSetState::Browse;
        // OldValue is asked for in the Edit state alone; a row being inserted has no earlier
        // version, so its present values are given.
        const auto saved = [&](const char *c) {
            const DbField &f = ds.FieldByName(S(c));
            return editing && ds.State() == DataSetState::Edit ? f.OldValue() : f.Value();
        };
        p.callNumber = saved("CALL_NUMBER");
        p.polSer = saved("POLSER");
        p.polNum = saved("POLNUM");
        p.smo = saved("SMO");
    }
    return p;
}

void TSMPCallsFM::acPrintExecute()
{
    const auto print = registry().Link(links::PrintReportDocument);
    if (!print || !Datamod)
        return;
    // The card's patient rows are those of the call's patient.
    const AmbulanceCallPanel panel = PanelTexts();
    // Moving the patient list can reread the calls, so it is done just while browsing; during an
    // edit it would take the row away under the panel.
    if (panel.patientId > 0 && Mode == SmpBrowsing)
        movePatientListTo(panel.patientId);
    // The report link supplies the workbook and calls back to have it filled. The exception stops
    // inside the callback, so it does not pass through the printing code.
    print(this, QStringLiteral("СМПлист"), [this](platform::sheet::Workbook &book) {
        try {
            FillCallCard(book);
        } catch (...) {
            // A card that cannot be filled prints as far as it got.
        }
    });
}

// ---- The call-card protocol -------------------------------------------------------

QString TSMPCallsFM::CallControlText(const QString &control) const
{
    const AmbulanceCallPanel p = PanelTexts();
    // Maps each name to a member of the panel structure. The table is static and built on the
    // first call, while the values come from a fresh PanelTexts each time.
    static const QHash<QString, QString AmbulanceCallPanel::*> texts{
        {S("dteCallDate"), &AmbulanceCallPanel::callDate},      {S("dteCallTime"), &AmbulanceCallPanel::callTime},
        {S("dtePered"), &AmbulanceCallPanel::pered},            {S("dteBegin"), &AmbulanceCallPanel::begin},
        {S("dteArrival"), &AmbulanceCallPanel::arrival},        {S("dteGoTime"), &AmbulanceCallPanel::goTime},
        {S("dteMO"), &AmbulanceCallPanel::mo},                  {S("dteEnd"), &AmbulanceCallPanel::end},
        {S("dteInSMP"), &AmbulanceCallPanel::inSmp},            {S("stCallTime"), &AmbulanceCallPanel::totalTime},
        {S("ledCallAddress"), &AmbulanceCallPanel::address},    {S("speAge"), &AmbulanceCallPanel::age},
        {S("cxAgeED"), &AmbulanceCallPanel::ageUnit},           {S("ledCallingInfo"), &AmbulanceCallPanel::caller},
        {S("cbCallType"), &AmbulanceCallPanel::callType},       {S("cbCallParam"), &AmbulanceCallPanel::callParam},
        {S("cbPlaceCall"), &AmbulanceCallPanel::placeCall},     {S("cbLaterReason"), &AmbulanceCallPanel::laterReason},
        {S("ledSMPStaff"), &AmbulanceCallPanel::staff},         {S("cxTarget"), &AmbulanceCallPanel::target},
        {S("cxTrauma"), &AmbulanceCallPanel::trauma},           {S("laMKBName"), &AmbulanceCallPanel::mkbName},
        {S("medKodMKB"), &AmbulanceCallPanel::mkb},             {S("cxCallDifficulties"), &AmbulanceCallPanel::difficulties},
        {S("ledHelpAndWhere"), &AmbulanceCallPanel::helpWhere}, {S("cxEffect"), &AmbulanceCallPanel::effect},
        {S("cbWhatToDo"), &AmbulanceCallPanel::whatToDo},       {S("cbHowToCar"), &AmbulanceCallPanel::howToCar},
        {S("cxResult"), &AmbulanceCallPanel::result},
        {S("laDoctorInfo"), &AmbulanceCallPanel::doctorLabel}};
    // The check box has no text of its own: ticked gives "1" and unticked an empty string.
    if (control == QLatin1String("cxDrinked"))
        return p.drinked ? S("1") : QString();
    // The mileage is not part of the panel structure, so it is read from the field directly.
    if (control == QLatin1String("edLength"))
        return edLength->text();
    const auto it = texts.constFind(control);
    // A name that is not in the table gives an empty text and no error.
    return it == texts.constEnd() ? QString() : p.*(it.value());
}

void TSMPCallsFM::acPrintVExecute()
{
    const auto open = registry().Link(links::ProtocolEditor);
    // The protocol belongs to a call, so nothing opens without the editor's link, the data module
    // or a row in the list.
    if (!open || !Datamod || !Datamod->FcdsSMPCalls || calls().IsEmpty())
        return;
    links::ProtocolEditorCall call;
    call.mode = 4;
    // The callback reads the panel at the moment the editor asks, not when it opens. It holds a
    // pointer to this window, so it must not be called after the window is gone.
    call.openerText = [this](const QString &control) { return CallControlText(control); };
    open(this, call);
}
