// The visit editor's coded fields: their pickers and where the focus goes
// after each, the keys of the coupon's fields (Esc, F3, Enter by tag), and
// the checks run when a field is left.
#include "visits/TVisitsFM.h"

#include "visits/VisitEntryHelpers.h"
#include "visits/VisitEntryRules.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/qelCommon.h"
#include "core/routines/ReferenceRoutines.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/AreaHooks.h"
#include "platform/ui/kit/CodedField.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/Keys.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>

using namespace visits::entry;
using platform::db::ClientDataSet;
using platform::ui::NullableDateEdit;
namespace kit = platform::ui::kit;

namespace {

void plainMessage(const QString &text)
{
    platform::ui::messages().show(platform::ui::Message{QString(), text});
}

void informationNotice(const QString &text)
{
    platform::ui::messages().show(
        platform::ui::Message{platform::ui::kInformationCaption, text, platform::ui::MessageIcon::Information});
}

} // namespace

// Joins the entry actions to their handlers by object name. Call it once the window's actions and
// widgets exist; each further call would connect the lambda behind sbCancel once more, so one
// click would trigger acCancel twice.
void TVisitsFM::ConnectEntryCommands()
{
    // An action that is not found by name is passed over without a message, so a renamed action
    // simply stops answering.
    const auto on = [this](const char *name, void (TVisitsFM::*handler)()) {
        if (QAction *a = action(QString::fromLatin1(name)))
            connect(a, &QAction::triggered, this, handler);
    };
    on("acAddVisit", &TVisitsFM::acAddVisitExecute);
    on("acDelVisit", &TVisitsFM::acDelVisitExecute);
    on("acCancel", &TVisitsFM::acCancelExecute);
    on("acAddDisease", &TVisitsFM::acAddDiseaseExecute);
    on("acChangeDisease", &TVisitsFM::acChangeDiseaseExecute);
    on("acDelDisease", &TVisitsFM::acDelDiseaseExecute);
    if (auto *cancel = findChild<QPushButton *>(QStringLiteral("sbCancel")))
        connect(cancel, &QPushButton::clicked, this, [this] {
            // The button goes through the action instead of calling the handler, so it obeys the
            // action's enabled state and whatever else listens to the action.
            if (QAction *a = action(QStringLiteral("acCancel")); a && a->isEnabled())
                a->trigger();
        });
}

// Sets up three layers on the same fields: coded fields that pick and check, key hooks that give
// the coupon's keys their meaning, and checks deferred until the focus has really moved. It must
// run once, after the widgets are created, since every call makes new coded fields and hooks.
void TVisitsFM::ConnectFieldChecks()
{
    // Which dataset names a field's code, and which label shows the name.
    const std::pair<QLineEdit *, const char *> hints[] = {
        {edDBVisitPurpose, "cdsVisitPurpopes;laVisitPurpose"}, {edDBPlaceService, "cdsVisitPlaceService;laPlaceService"},
        {edDBPaymentKind, "cdsPaymentKind;laPaymentKind"},     {edDBResult, "cdsResult;laResult"},
        {edDBAnotherLPU, "cdsHospital;laNameAnotherLPU"},      {edDBTrauma, "cdsTrauma;laTrauma"},
        {edDBInsurCompany, "cdsInsur;laInsuaranceCompanyName"}};
    QList<QWidget *> checkedOnEnter;
    for (const auto &[edit, hint] : hints) {
        // ExitReferencesFields splits this property at the semicolon: "cdsResult;laResult" means
        // look the code up in cdsResult and show its name in laResult. A hint without a semicolon
        // means no lookup and no label, which is the state acSelInsuaranceExecute leaves behind.
        edit->setProperty("Hint", QString::fromLatin1(hint));
        auto *field = new kit::CodedField(edit);
        // F3 is answered by KeyDownDealingForDBEdits through the field's tag, so the coded field
        // must not answer it as well.
        field->PickOnF3 = false;
        // The lambda needs its own copy of the pointer: the loop's binding refers into the local
        // hints array, which is gone by the time a picker is opened.
        field->Pick = [this, edit = edit] { DoubleClickDealing(edit); };
        field->Check = [this, edit = edit] { return ExitReferencesFields(edit); };
        // Enter checks and names the code before the focus moves on by the
        // field's tag, not on the focus leaving, which need not come. The
        // other hospital's code may have nowhere to go: its Enter is the form's.
        field->CheckOnEnter = edit != edDBAnotherLPU;
        if (field->CheckOnEnter) {
            // The target is worked out when Enter is pressed, not here, because NextByTag depends
            // on the visit's kind, its pending flags and what is visible at that moment.
            field->Next = [this, edit = edit] { return NextByTag(tagOf(edit)); };
            checkedOnEnter << edit;
        }
    }
    // The doctor's field stands outside the table above because its tag holds the chosen doctor's
    // F_ID, not a field number. Picking and checking therefore have their own methods, and Enter
    // is left to the key hook below.
    auto *doctor = new kit::CodedField(edKodDoctor, laDoctorFamily);
    doctor->PickOnF3 = false;
    doctor->CheckOnEnter = false;
    doctor->Pick = [this] { acDoctorSelectExecute(); };
    doctor->Check = [this] { return edKodDoctorExit(); };
    // The dispensary page's hypertension code (the layout is the system's).
    auto *agCode = new kit::CodedField(medKodMKB, laMKBName);
    agCode->Check = [this] { return medKodMKBExit(); };
    agCode->Pick = [this] { medKodMKBPick(); };
    agCode->Next = [this]() -> QWidget * { return edKodDoctorAG; };
    // Both checks are off, so text in this field is not looked up anywhere; only the picker writes
    // the column OTDEL.
    auto *otdel = new kit::CodedField(edOtdel);
    otdel->PickOnF3 = false;
    otdel->CheckOnEnter = false;
    otdel->CheckOnLeave = false;
    otdel->Pick = [this] { acOtdelExecute(); };

    // Typed codes are whole numbers.
    for (QLineEdit *e : {edDBVisitPurpose, edDBPlaceService, edDBPaymentKind, edDBResult, edDBTrauma, edDBHandleID})
        connect(e, &QLineEdit::textEdited, this, [this, e] { edDBBPHighChange(e); });

    // The coupon's keys (Esc, F3, Enter by tag) on the whole field, before
    // its own hooks: a date box's keys may arrive at its inner edit.
    for (QWidget *field : {static_cast<QWidget *>(dteDBVisitDate), static_cast<QWidget *>(dtePlandat),
                           static_cast<QWidget *>(edDBVisitPurpose), static_cast<QWidget *>(edDBPlaceService),
                           static_cast<QWidget *>(edDBPaymentKind), static_cast<QWidget *>(edDBResult),
                           static_cast<QWidget *>(edKodDoctor), static_cast<QWidget *>(edDBAnotherLPU),
                           static_cast<QWidget *>(edDBTrauma), static_cast<QWidget *>(edDBInsurCompany),
                           static_cast<QWidget *>(edOtdel), static_cast<QWidget *>(edDBPoliceSeria),
                           static_cast<QWidget *>(edDBPoliceNumber), static_cast<QWidget *>(cbVPolis),
                           static_cast<QWidget *>(dbgGridDate), static_cast<QWidget *>(edCost)}) {
        // A field checked on Enter leaves Enter to its coded field.
        const bool ownEnter = checkedOnEnter.contains(field);
        // The outer field is captured and passed on, not the inner widget that got the key,
        // because tags and the Esc rule belong to the whole field.
        kit::onKeyInArea(field, [this, field, ownEnter](QWidget *, const QKeyEvent &key) {
            if (ownEnter && kit::isEnterKey(key.key()))
                return false;
            return KeyDownDealingForDBEdits(field, key.key());
        });
    }
    // Only keys that reach the grid itself count; those typed in a widget inside it, such as a
    // cell's editor, pass by.
    kit::onKeyInArea(dbgVisitDiseases, [this](QWidget *w, const QKeyEvent &key) {
        return w == dbgVisitDiseases && dbgVisitDiseasesKeyDown(key.key(), key.modifiers());
    });

    // The checks on leaving a field for another of the window's.
    const std::pair<QWidget *, std::function<bool()>> leaveChecks[] = {
        {dteDBVisitDate, [this] { return dteDBVisitDateExit(); }},
        {dteSave, [this] { return dteSaveExit(); }},
        {dtePlandat, [this] { return dteSaveExit(); }},
        {edDBHandleID, [this] { return edDBHandleIDExit(); }},
        {dbgVisitDiseases, [this] {
             dbgVisitDiseasesExit();
             return true;
         }}};
    // Field and check are copied into both lambdas, since the array holding them ends with this
    // method while the hooks live on.
    for (const auto &[field, check] : leaveChecks)
        kit::onAreaLeft(field, [this, field = field, check = check](QWidget *) {
            // Hiding the window or switching to another one also takes the focus away, but that is
            // not leaving the field for another, so no check runs and no message appears.
            if (kit::CodedField::Busy() || !isVisible() || !isActiveWindow())
                return;
            // After the focus change and the box's own taking of a typed date.
            QTimer::singleShot(0, field, [this, field, check] {
                // Focus that moved only between the box and its inner widgets has not left the
                // field, for example from a date box to its inner edit.
                QWidget *now = QApplication::focusWidget();
                if (now && (now == field || field->isAncestorOf(now)))
                    return;
                // Tested again because the window may have been closed or deactivated between the
                // focus change and this deferred call.
                if (!isVisible() || !isActiveWindow())
                    return;
                // A refused value brings the focus back. The checks must return false for that and
                // true for anything acceptable, an unconfirmed change of focus target included.
                if (!check())
                    field->setFocus();
            });
        });
}

// ---- Pickers -------------------------------------------------------------------------

namespace {

// Picks through the registry into a column of the visit row and its label.
bool pickInto(TDatamod &dm, QWidget *owner, const char *picker, const char *column, QLabel *label)
{
    // With no visit row there is nothing to write to, so the picker is not even opened. The result
    // is true only when a code was stored; a cancelled list leaves the column and the label as
    // they were.
    ClientDataSet *visit = dm.cdsVisit;
    if (!visit->Active() || visit->IsEmpty())
        return false;
    editRow(*visit);
    const std::optional<PickedRow> picked = registry().Pick(QString::fromLatin1(picker), owner);
    if (!picked)
        return false;
    // Asked for again after the list closes, so that the write below does not depend on the row
    // having stayed in edit state while the list was open.
    editRow(*visit);
    visit->FieldByName(QString::fromLatin1(column)).SetAsInteger(picked->code.toInt());
    if (label)
        label->setText(picked->name);
    return true;
}

} // namespace

// Maps a field's number to its picker. Both F3 and the coded fields' own picking end here. Numbers
// without a picker, such as 390 or 400, do nothing.
void TVisitsFM::OpenCodedPicker(int tag)
{
    switch (tag) {
    case 310: acPurposeSelectExecute(); break;
    case 320: acPlaceServiceSelectExecute(); break;
    case 330: acPaymentKindSelectExecute(); break;
    case 340: acResultSelectExecute(); break;
    case 350: acDoctorSelectExecute(); break;
    case 360: acAnothLPUSelectExecute(); break;
    // This one goes through its action, so nothing opens while the action is disabled.
    case 370: action(QStringLiteral("acTraumaSelect"))->trigger(); break;
    case 380: acSelInsuaranceExecute(); break;
    case 490: acOtdelExecute(); break;
    default: break;
    }
}

void TVisitsFM::DoubleClickDealing(QWidget *field)
{
    // The doctor's field gets the fixed number 350 because its tag is a doctor's key: a doctor
    // whose F_ID is 310 would otherwise open the purpose picker.
    OpenCodedPicker(field == edKodDoctor ? 350 : tagOf(field));
}

// The result of pickInto is not looked at: while ExistingMode is 0 the focus goes on to the next
// field even after a cancelled list. The place and payment pickers follow the same rule.
void TVisitsFM::acPurposeSelectExecute()
{
    pickInto(*m_dm, this, "VISIT_PURPOSE", "F_PURPOSE", laVisitPurpose);
    if (ExistingMode == 0)
        edDBPlaceService->setFocus();
}

void TVisitsFM::acPlaceServiceSelectExecute()
{
    pickInto(*m_dm, this, "VISIT_WHERE_SERV_KOD", "F_WHERE_SERV_KOD", laPlaceService);
    if (ExistingMode == 0)
        edDBPaymentKind->setFocus();
}

void TVisitsFM::acPaymentKindSelectExecute()
{
    pickInto(*m_dm, this, "VISIT_PAYMENT", "F_PAYMENT", laPaymentKind);
    if (ExistingMode == 0)
        rgExtr->setFocus();
}

void TVisitsFM::acTraumaSelectExecute()
{
    pickInto(*m_dm, this, "VISIT_TRAUMA", "F_TRAUMA_ID", laTrauma);
    kit::EnterOrder::moveTo(findChild<QPushButton *>(QStringLiteral("bSaveVisit")));
}

// Unlike the three pickers above, the next stop here depends on the visit's kind and not on
// ExistingMode, so it is left to FocusAfterResult.
void TVisitsFM::acResultSelectExecute()
{
    pickInto(*m_dm, this, "VISIT_RESULT", "F_RESULT_KOD", laResult);
    FocusAfterResult();
}

// The department, referral and planned date fields are revealed only once another hospital has
// been picked; a cancelled list leaves their visibility alone.
void TVisitsFM::acAnothLPUSelectExecute()
{
    if (pickInto(*m_dm, this, "VISIT_ANOTHER", "F_ANOTHER_HOSP_KOD", laNameAnotherLPU)) {
        for (QWidget *w : std::initializer_list<QWidget *>{edOtdel, laOtdel, edNapr, laNapr, rgNapr, dtePlandat, laPlandat})
            w->setVisible(true);
        // The number 490 is what ties edOtdel to its picker on F3 and to edNapr on Enter.
        setTag(edOtdel, 490);
    }
    kit::EnterOrder::moveTo(edOtdel);
}

void TVisitsFM::acOtdelExecute()
{
    ClientDataSet *visit = m_dm->cdsVisit;
    if (visit->Active() && !visit->IsEmpty()) {
        editRow(*visit);
        if (const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("VISIT_OTDEL"), this)) {
            editRow(*visit);
            edOtdel->setToolTip(picked->name);
            visit->FieldByName(QStringLiteral("OTDEL")).SetAsInteger(picked->code.toInt());
        }
    }
    kit::EnterOrder::moveTo(edDBBPHigh);
}

namespace {

// Finds the first pressure still to be entered: with the high one filled and the low one empty it
// gives the low one, with both filled the save button. Blanks alone count as empty.
QWidget *pressureTarget(TVisitsFM &e)
{
    if (e.edDBBPHigh->text().trimmed().isEmpty())
        return e.edDBBPHigh;
    if (e.edDBBPLow->text().trimmed().isEmpty())
        return e.edDBBPLow;
    return e.findChild<QPushButton *>(QStringLiteral("bSaveVisit"));
}

// Works like pressureTarget for weeks and then embryo height, but also has a side effect: it may
// turn pgcPreg to its first page.
QWidget *pregnancyTarget(TVisitsFM &e)
{
    QWidget *target = e.edDBWeeksPREG->text().trimmed().isEmpty()       ? e.edDBWeeksPREG
                      : e.edDBEmbryoHeight->text().trimmed().isEmpty() ? e.edDBEmbryoHeight
                                                                        : nullptr;
    if (!target)
        return e.findChild<QPushButton *>(QStringLiteral("bSaveVisit"));
    // The page is turned before the caller moves the focus, because a widget on a hidden tab page
    // cannot take it.
    if (e.gbPreg->isVisible())
        e.pgcPreg->setCurrentIndex(0);
    return target;
}

} // namespace

void TVisitsFM::FocusByPressure()
{
    kit::EnterOrder::moveTo(pressureTarget(*this));
}

void TVisitsFM::FocusByPregnancy()
{
    kit::EnterOrder::moveTo(pregnancyTarget(*this));
}

// Decides in two ways. While acSave is enabled, acPrepareAGVisit alone chooses between the
// pressure fields and the save button. Otherwise the visit's kind decides: 1 leads to pressure, 2
// to pregnancy, and 0 looks at the pending registration flags. Kind 0 with no flag set leaves the
// focus where it is.
void TVisitsFM::FocusAfterResult()
{
    QAction *save = action(QStringLiteral("acSave"));
    if (save && save->isEnabled()) {
        QAction *prepare = action(QStringLiteral("acPrepareAGVisit"));
        if (prepare && prepare->isEnabled())
            FocusByPressure();
        else
            kit::EnterOrder::moveTo(findChild<QPushButton *>(QStringLiteral("bSaveVisit")));
        return;
    }
    if (VisitKind == 1 || (VisitKind == 0 && (AgRegisterVisitPending || MiRegisterVisitPending)))
        FocusByPressure();
    if (VisitKind == 2 || (VisitKind == 0 && PregRegisterVisitPending))
        FocusByPregnancy();
}

// Copies the current row of cdsDoctor to the window, so the caller must have positioned that
// dataset first. The two tags set here, the doctor's F_ID and the profession's code, are what
// edKodDoctorExit later compares with other visits of the same day.
void TVisitsFM::TakeDoctor(bool)
{
    ClientDataSet *doctors = m_dm->dataSet(QStringLiteral("cdsDoctor"));
    edKodDoctor->setText(doctors->FieldByName(QStringLiteral("F_KOD")).AsString());
    setTag(edKodDoctor, doctors->FieldByName(QStringLiteral("F_ID")).AsInteger());
    QString name;
    ReferenceRoutines(*m_dm).GetDoctorDisplayName(name);
    laDoctorFamily->setText(name);
    setTag(laDoctorFamily, doctors->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger());
    if (VisitKind == 1) {
        edKodDoctorAG->setText(edKodDoctor->text());
        laDoctorInfo->setText(name);
    }
    // The key is already known, so edKodDoctorExit need not search by code again; with a code
    // shared by several doctors that search would open the picker once more.
    DoctorCodeTyped = false;
}

void TVisitsFM::acDoctorSelectExecute()
{
    ClientDataSet *doctors = openedSet(*m_dm, "cdsDoctor");
    ClientDataSet *visit = m_dm->cdsVisit;
    const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("DOCTOR"), this);
    if (picked && doctors) {
        // Must come before TakeDoctor replaces the text. Once true, the flag is not lowered here.
        // With 12 in the field, picking 15 raises it, while picking 12 again leaves it false and
        // edKodDoctorExit skips the same-day search.
        if (!CheckSameDayVisits)
            CheckSameDayVisits = picked->code.compare(edKodDoctor->text().trimmed(), Qt::CaseInsensitive) != 0;
        if (CheckSameDayVisits && visit->Active() && !visit->IsEmpty())
            editRow(*visit);
        // The list dropped its filter on closing: the doctor by key.
        if (doctors->Locate(QStringLiteral("F_ID"), picked->key))
            TakeDoctor(true);
    }
    if (ExistingMode == 0)
        edDBBPHigh->setFocus();
}

void TVisitsFM::acSelInsuaranceExecute()
{
    ClientDataSet *visit = m_dm->cdsVisit;
    if (const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("COMPANY_KOD"), nullptr);
        picked && visit->Active() && !visit->IsEmpty()) {
        editRow(*visit);
        visit->FieldByName(QStringLiteral("F_INSUR_COMPANY_KOD")).SetAsInteger(picked->code.toInt());
        // From now on the field's name is the insurer's, not a book to look in.
        edDBInsurCompany->setProperty("Hint", picked->name);
        edDBInsurCompany->setToolTip(picked->name);
        const bool ownInsurer =
            currentPatient().RowOf(*m_dm).FieldByName(QStringLiteral("COMPANY_KOD")).AsInteger() != 0;
        edDBPoliceSeria->setEnabled(ownInsurer);
        edDBPoliceNumber->setEnabled(ownInsurer);
        // The boxes have just been disabled, so the user could no longer empty them; the old
        // series and number are removed from the row here.
        if (!ownInsurer) {
            visit->FieldByName(QStringLiteral("F_POLUS_SERIA")).SetValue(QString());
            visit->FieldByName(QStringLiteral("F_POLUS_NUMBER")).SetValue(QString());
        }
    }
    // Done after a cancelled list too, so that later lookups by code see every insurer and not
    // just the rows the list was narrowed to.
    if (ClientDataSet *insurers = m_dm->cdsInsur) {
        insurers->SetFiltered(false);
        insurers->SetFilter(QString());
    }
    if (edDBPoliceSeria->isEnabled())
        edDBPoliceSeria->setFocus();
}

// ---- Keys ------------------------------------------------------------------------------

QWidget *TVisitsFM::NextByTag(int tag)
{
    // Gives the field that follows a numbered one on Enter, or null when Enter should be left to
    // others. From 300 the walk is purpose, place of service, payment kind, doctor, and then, as
    // the doctor counts as 350, the high pressure. Asking for the successor of 340 can also turn
    // the pregnancy page.
    switch (tag) {
    case 300: return edDBVisitPurpose;
    case 310: return edDBPlaceService;
    case 320: return edDBPaymentKind;
    case 330: return edKodDoctor;
    case 340:
        if (VisitKind == 1 || (VisitKind == 0 && (AgRegisterVisitPending || MiRegisterVisitPending)))
            return pressureTarget(*this);
        if (VisitKind == 2 || (VisitKind == 0 && PregRegisterVisitPending)) {
            if (gbPreg->isVisible())
                pgcPreg->setCurrentIndex(0);
            return edDBWeeksPREG;
        }
        return findChild<QPushButton *>(QStringLiteral("bSaveVisit"));
    case 350: return edDBBPHigh;
    // The department field is hidden until a hospital is picked, and a hidden field cannot take
    // the focus; null then leaves Enter unhandled.
    case 360: return edOtdel->isVisible() && edOtdel->isEnabled() ? edOtdel : nullptr;
    case 370: return edMKB;
    case 380: return cbVPolis;
    case 390: return edDBPoliceNumber;
    case 400: return edDBInsurCompany;
    case 490: return edNapr;
    default: return nullptr;
    }
}

bool TVisitsFM::KeyDownDealingForDBEdits(QWidget *field, int key)
{
    // True means the key was used up here. Esc in the visit date cancels the entry and makes
    // leaving possible again; in the other fields it closes the window only when ExistingMode is
    // 1, and otherwise passes on.
    if (key == Qt::Key_Escape) {
        if (field == dteDBVisitDate) {
            acCancelExecute();
            if (QAction *exit = action(QStringLiteral("acExit")))
                exit->setEnabled(true);
            return true;
        }
        if (ExistingMode == 1) {
            acExitExecute();
            return true;
        }
        return false;
    }
    // The date grid and the cost field share only the Esc rule; F3 and Enter keep their own
    // meaning there.
    if (field == dbgGridDate || field == edCost)
        return false;
    const int tag = field == edKodDoctor ? 350 : tagOf(field);
    if (key == Qt::Key_F3) {
        // A line edit uses up F3 even when its number has no picker; other kinds of field let the
        // key pass.
        if (qobject_cast<QLineEdit *>(field))
            OpenCodedPicker(tag);
        return qobject_cast<QLineEdit *>(field) != nullptr;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        QWidget *next = NextByTag(tag);
        if (!next)
            return false;
        kit::EnterOrder::moveTo(next);
        return true;
    }
    return false;
}

// ---- Exit checks --------------------------------------------------------------------------

bool TVisitsFM::edDBBPHighChange(QLineEdit *edit)
{
    // Serves each field passed to it, whatever its name suggests. It runs on every keystroke the
    // user makes, so one wrong character is caught at once: 12 passes, 12a empties the whole
    // field. An empty field is accepted here, since whether a code is required is judged on
    // leaving.
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return true;
    // A number too large for 64 bits fails the conversion too and is refused like a letter.
    bool whole = false;
    text.toLongLong(&whole);
    if (whole)
        return true;
    platform::ui::error(QStringLiteral("Некорректные данные"));
    // Clearing by program does not emit textEdited, so this does not call the method again.
    edit->clear();
    edit->setFocus();
    return false;
}

// Checks one coded field, and false means the focus should not move on. The lookup, the dependent
// columns and the required fields are handled only while the visit row is being edited; the trauma
// and purpose rules at the end apply in any state.
bool TVisitsFM::ExitReferencesFields(QLineEdit *field)
{
    ClientDataSet *visit = m_dm->cdsVisit;
    const int tag = tagOf(field);
    const QString text = field->text().trimmed();
    const QString hint = field->property("Hint").toString();
    QLabel *label = hint.contains(QLatin1Char(';')) ? findChild<QLabel *>(hint.section(QLatin1Char(';'), 1)) : nullptr;
    if (visit->Active() && editing(*visit)) {
        if (!text.isEmpty() && hint.contains(QLatin1Char(';'))) {
            ClientDataSet *book = openedSet(*m_dm, hint.section(QLatin1Char(';'), 0, 0).toLatin1().constData());
            // The code is looked for as a number, so 05 finds the same entry as 5. On a miss the
            // label keeps its earlier name, because it is rewritten only after a hit.
            if (!book || !book->Locate(QStringLiteral("F_KOD"), text.toLongLong())) {
                platform::ui::error(QStringLiteral("Такой код отсутствует в справочнике"));
                return false;
            }
            if (label)
                label->setText(book->FieldByName(QStringLiteral("F_NAME")).AsString());
        }
        if (tag == 380) {
            // Code 6 empties and locks the policy's series and number. Any other text, an empty
            // one included, unlocks them again.
            const bool noPolicy = text == QLatin1String("6");
            if (noPolicy) {
                visit->FieldByName(QStringLiteral("F_POLUS_SERIA")).SetValue(QString());
                visit->FieldByName(QStringLiteral("F_POLUS_NUMBER")).SetValue(QString());
            }
            edDBPoliceSeria->setEnabled(!noPolicy);
            edDBPoliceNumber->setEnabled(!noPolicy);
        }
        if (tag == 340 && !text.isEmpty()) {
            ClientDataSet *initial = openedSet(*m_dm, "cdsInitialValues");
            platform::db::Field *obr = initial && !initial->IsEmpty() ? initial->FindField(QStringLiteral("OBR")) : nullptr;
            // A filled result brings in the default OBR, when there is one. The same value goes to
            // the row and serves as the index in cbObr, so the order of that list must match the
            // stored numbers.
            if (obr && !obr->AsString().trimmed().isEmpty()) {
                visit->FieldByName(QStringLiteral("F_LIST_VN_ID")).SetValue(obr->Value());
                cbObr->setCurrentIndex(obr->AsInteger());
            }
        }
        // An empty result is refused for kinds 1 and 2, and for kind 0 when one of the matching
        // registration flags is set. The first rule that fits gives the only notice. A visit of
        // kind 0 with no flag may go without a result.
        if (tag == 340 && text.isEmpty()) {
            if (VisitKind == 1 || (VisitKind == 0 && (AgRegisterNewPatient || AgRegisterVisitPending))) {
                informationNotice(QStringLiteral("Диспансерные гипертонические посещения являются обращениями:\rНЕОБХОДИМ РЕЗУЛЬТАТ."));
                return false;
            }
            if (VisitKind == 2 || (VisitKind == 0 && (PregRegisterNewPatient || PregRegisterVisitPending))) {
                informationNotice(QStringLiteral("Диспансерные посещения беременных являются обращениями:\rНЕОБХОДИМ РЕЗУЛЬТАТ."));
                return false;
            }
            if (VisitKind == 0 && (MiRegisterNewPatient || MiRegisterVisitPending)) {
                informationNotice(QStringLiteral("Диспансерные посещения больных МИ являются обращениями:\rНЕОБХОДИМ РЕЗУЛЬТАТ."));
                return false;
            }
        }
        if (text.isEmpty()) {
            // The name goes before the required check, so a refused empty field does not keep
            // showing the name of its former code.
            if (label)
                label->clear();
            const QHash<int, QString> required = {{310, QStringLiteral("Цель посещения")},
                                                  {320, QStringLiteral("Место обслуживания")},
                                                  {330, QStringLiteral("Выбор вида оплаты")}};
            if (required.contains(tag)) {
                platform::ui::error(QStringLiteral("Не заполнено обязательное поле\r\"") + required.value(tag)
                                    + QLatin1Char('"'));
                return false;
            }
        }
    }
    // Stands outside the editing block, so an empty trauma code is refused even when the row is
    // not being edited.
    if (tag == 370 && text.isEmpty()) {
        plainMessage(QStringLiteral("Не задан вид травмы!"));
        return false;
    }
    // Purpose 15 is refused for adults. Age is judged on the first visit of the case, so a patient
    // who came of age during the case may keep the purpose. When the case has no earlier visit
    // date, the date in the window is used.
    if (tag == 310 && text == QLatin1String("15") && visit->Active() && !visit->IsEmpty()) {
        const ShownPatientRow patient = currentPatient().RowOf(*m_dm);
        const int idp = currentPatient().Key();
        QDate first = visits::FirstCaseVisitDate(*m_dm, idp, visit->FieldByName(QStringLiteral("F_HANDLE_ID")).AsInteger());
        if (!first.isValid())
            first = dteDBVisitDate->value().toDate();
        if (visits::IsAdultOn(patient.FieldByName(QStringLiteral("BIRTHDAY")).AsDate(), first)) {
            plainMessage(QStringLiteral("Для взрослого пациента такая цель не ставится!"));
            edDBVisitPurpose->setFocus();
            return false;
        }
    }
    return true;
}

// Turns the typed code into one doctor, then looks for clashing visits on the same day. False
// keeps the user in the window's fields; the focus goes to the doctor or, for a clash, to the
// date.
bool TVisitsFM::edKodDoctorExit()
{
    if (!m_doctorExitAttached || !m_dm)
        return true;
    // Both ends of the range count. For these codes everything below is skipped, so even an empty
    // doctor is accepted.
    if (CurrentLpuCode >= 99990099 && CurrentLpuCode <= 99990299)
        return true;
    const auto refuse = [this](const QString &text) {
        platform::ui::error(text);
        edKodDoctor->setFocus();
        return false;
    };
    const QString text = edKodDoctor->text().trimmed();
    if (text.isEmpty()) {
        // The tags go together with the name; otherwise the key and profession of the former
        // doctor would stay behind an empty code.
        laDoctorFamily->clear();
        setTag(edKodDoctor, 0);
        setTag(laDoctorFamily, 0);
        return refuse(QStringLiteral("Не заполнено обязательное поле \"Специалист\""));
    }
    bool whole = false;
    const qlonglong code = text.toLongLong(&whole);
    if (!whole)
        return refuse(QStringLiteral("Должно быть число"));

    ClientDataSet *doctors = openedSet(*m_dm, "cdsDoctor");
    ClientDataSet clone;
    // The doctors' dataset is shared, so its filter must be dropped on each way out, refusals
    // included, or others would see only the doctors with this code.
    auto unfilter = qScopeGuard([doctors] {
        doctors->SetFiltered(false);
        doctors->SetFilter(QString());
    });
    // Only a code typed by hand needs the search. None found is a refusal, one is taken over with
    // its key and profession, and several are left for the user to choose from, since a code need
    // not be unique.
    if (DoctorCodeTyped) {
        doctors->SetFilter(QStringLiteral("F_KOD = ") + QString::number(code));
        doctors->SetFiltered(true);
        const int found = doctors->RecordCount();
        if (found == 0)
            return refuse(QStringLiteral("Код доктора отсутствует в справочнике"));
        if (found > 1) {
            // The picker lists the doctors sharing the code.
            acDoctorSelectExecute();
            return true;
        }
        doctors->First();
        QString name;
        ReferenceRoutines(*m_dm).GetDoctorDisplayName(name);
        laDoctorFamily->setText(name);
        setTag(edKodDoctor, doctors->FieldByName(QStringLiteral("F_ID")).AsInteger());
        setTag(laDoctorFamily, doctors->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger());
        DoctorCodeTyped = false;
    }
    // The guard would come too late: the search for same-day visits below must find other doctors
    // by key, and a filter on this code would hide them.
    doctors->SetFiltered(false);
    doctors->SetFilter(QString());

    ClientDataSet *diseases = m_dm->cdsDiseases;
    // A new entry with no disease yet gets its first one as soon as the doctor is accepted.
    if (ExistingMode == 0 && diseases->Active() && diseases->IsEmpty())
        acAddDiseaseExecute();

    if (!CheckSameDayVisits)
        return true;
    ClientDataSet *visit = m_dm->cdsVisit;
    // The search walks a clone so that the visit row shown in the window stays current.
    clone.CloneCursor(*visit);
    const QDate date = dteDBVisitDate->value().toDate();
    const int doctorId = tagOf(edKodDoctor);
    // The visit being entered is not its own second visit.
    const int ownId = visit->IsEmpty() ? 0 : visit->FieldByName(QStringLiteral("F_ID")).AsInteger();
    const bool emergencyPurpose = edDBVisitPurpose->text().trimmed() == QLatin1String("99");
    const auto sameDay = [&] {
        return clone.FieldByName(QStringLiteral("F_ID")).AsInteger() != ownId
               && clone.FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate() == date;
    };
    // Purpose 99 lifts only the ban on a second visit to the same doctor; the question about the
    // same profession below is still asked.
    if (!emergencyPurpose)
        for (clone.First(); !clone.Eof(); clone.Next())
            if (sameDay() && clone.FieldByName(QStringLiteral("F_DOCTOR_ID")).AsInteger() == doctorId) {
                platform::ui::error(QStringLiteral("Два посещения к одному специалисту в один день не допускаются!"));
                dteDBVisitDate->setFocus();
                return false;
            }
    for (clone.First(); !clone.Eof(); clone.Next()) {
        if (!sameDay() || !doctors->Locate(QStringLiteral("F_ID"), clone.FieldByName(QStringLiteral("F_DOCTOR_ID")).AsInteger()))
            continue;
        if (doctors->FieldByName(QStringLiteral("F_KOD_PROFESSION")).AsInteger() == tagOf(laDoctorFamily)) {
            QString name;
            ReferenceRoutines(*m_dm).GetDoctorDisplayName(name);
            const QString question = QStringLiteral("Найдено посещение с такой же датой и профессией врача: \r\"") + name
                                     + QStringLiteral("\"\r\rБудете исправлять ?");
            // Yes sends the user back to the date to correct it; no accepts the visit as entered.
            if (platform::ui::confirm(question)) {
                dteDBVisitDate->setFocus();
                return false;
            }
        }
        break;
    }
    return true;
}

bool TVisitsFM::dteDBVisitDateExit()
{
    // Taken back on each check, so a confirmation given for one old date does not carry over to
    // another.
    OldVisitDateConfirmed = false;
    const QDate date = dteDBVisitDate->value().toDate();
    const QDate today = QDate::currentDate();
    const auto refuse = [this](const QString &text) {
        platform::ui::error(text);
        dteDBVisitDate->setFocus();
        return false;
    };
    // Each rule asks for a valid date first, so an empty box passes. The limit itself, 1 January
    // 1890, is accepted.
    if (date.isValid() && date < QDate(1890, 1, 1)) {
        const QString shown = date.toString(QStringLiteral("dd.MM.yyyy"));
        dteDBVisitDate->setNull();
        return refuse(QStringLiteral("Некорректное значение даты\r") + shown);
    }
    if (date.isValid() && date > today)
        return refuse(QStringLiteral("Будущее пока недоступно!"));
    // An age of exactly 60 days passes without a question, 61 days asks. Declining keeps the user
    // at the date, and only a yes sets the flag.
    if (date.isValid() && date.daysTo(today) > 60) {
        if (!platform::ui::confirm(QStringLiteral("Дата посещения более чем двухмесячной давности.\rЭто правильно?"))) {
            dteDBVisitDate->setFocus();
            return false;
        }
        OldVisitDateConfirmed = true;
    }
    if (VisitKind == 1 && date.isValid()) {
        dteLastVisit->setValue(date);
        // The start may not be later than the visit: a start of 10 May with a visit on 3 May
        // becomes 3 May, while an earlier or empty start is left alone.
        if (!dteDispBegin->isNull() && dteDispBegin->value().toDate() > date)
            dteDispBegin->setValue(date);
    }
    return true;
}

bool TVisitsFM::dteSaveExit()
{
    const QDate date = dteSave->value().toDate();
    if (date.isValid() && date < QDate(1890, 1, 1)) {
        platform::ui::error(QStringLiteral("Некорректное значение даты\r") + date.toString(QStringLiteral("dd.MM.yyyy")));
        dteSave->setNull();
        dteSave->setFocus();
        return false;
    }
    // Only a date that differs from the one found on entry is taken over, so merely passing
    // through the box leaves VisitInputDate unchanged.
    if (date.isValid() && date != SaveDateOnEntry.toDate())
        VisitInputDate = date;
    return true;
}

// A case number is accepted when it belongs to the pending new case or already stands on one of
// this patient's visits; another patient's case is refused.
bool TVisitsFM::edDBHandleIDExit()
{
    const auto refuse = [this](const QString &text) {
        platform::ui::error(text);
        edDBHandleID->setFocus();
        return false;
    };
    const QString text = edDBHandleID->text().trimmed();
    if (text.isEmpty())
        return refuse(QStringLiteral("Уничтожено значение кода обращения"));
    // The case the pending new visit opens is valid before it is stored.
    if (NewVisitPending && text == QString::number(m_newCaseHandle))
        return true;
    const int idp = currentPatient().Key();
    ClientDataSet clone;
    // A clone again, so the search does not move the current visit. Case numbers are compared as
    // text, so 07 does not match a stored 7.
    clone.CloneCursor(*m_dm->cdsVisit);
    for (clone.First(); !clone.Eof(); clone.Next())
        if (clone.FieldByName(QStringLiteral("F_PATIENT_ID")).AsInteger() == idp
            && clone.FieldByName(QStringLiteral("F_HANDLE_ID")).AsString() == text)
            return true;
    return refuse(QStringLiteral("Обращения с таким кодом нет"));
}
