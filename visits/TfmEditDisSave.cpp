// The diagnosis editor's save: the checks in their order, the write of the
// diagnosis row, the patient's dispensary observation kept in step with the
// boxes, and the register records handed over to the visit editor.
#include "visits/TfmEditDis.h"

#include "visits/DiagnosisRules.h"
#include "visits/TVisitsFM.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "core/TDatamod.h"
#include "core/TUserInfo.h"
#include "core/qelCommon.h"
#include "core/routines/DispensaryRows.h"
#include "core/routines/VisitRoutines.h"
#include "platform/db/Connection.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/db/Refusal.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ApplyChanges.h"
#include "platform/ui/kit/ErrorText.h"
#include "core/RightBoxes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::ui::Message;
using platform::ui::MessageButton;
using platform::ui::MessageIcon;
namespace kit = platform::ui::kit;
namespace rules = visits::diagnosis;

namespace {

QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// An invalid or null date comes out as an empty string, because QDate::toString returns one for
// it, so a question built from it simply lacks the date.
QString dateText(const QVariant &date)
{
    return date.toDate().toString(QStringLiteral("dd.MM.yyyy"));
}

// A plain message, captioned with the program's title.
void say(const QString &text)
{
    platform::ui::messages().show(Message{kit::applicationTitle(), text});
}

void box(const QString &caption, const QString &text, MessageIcon icon)
{
    platform::ui::messages().show(Message{caption, text, icon});
}

// Used where agreeing would register a code in spite of a warning. No is the button passed to the
// prompt, and whatever comes back other than Yes counts as a refusal.
bool askNoDefault(const QString &text)
{
    return platform::ui::askYesNo(text, platform::ui::kConfirmCaption, MessageButton::No, MessageIcon::None)
           == MessageButton::Yes;
}

// The counterpart for ordinary confirmations: Yes is the button passed, and callers that want no
// icon give MessageIcon::None.
bool ask(const QString &text, MessageIcon icon = MessageIcon::Question)
{
    return platform::ui::askYesNo(text, platform::ui::kConfirmCaption, MessageButton::Yes, icon)
           == MessageButton::Yes;
}

// One shared dataset stands behind every call, so the cursor position that LocateOpenRow or
// lastOpenRow leaves is what the next reader sees. The pointer is dereferenced unchecked, so the
// data module must already hold cdsDispensary.
ClientDataSet &dispensary()
{
    return *Datamod->dataSet(QStringLiteral("cdsDispensary"));
}

// An invalid QVariant holds no value at all, while a null one has a type but no content. A column
// or date edit may give either, and both count as "no date" here.
bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// The first two sentences end in a space because the quoted code is appended directly to them.
const QString kAlreadyUnderObservation = QStringLiteral("Пациент уже состоит на диспансерном учете с МКБ-кодом ");
const QString kNotUnderObservation = QStringLiteral("Данный пациент не состоит на диспансерном учете с МКБ-кодом ");
const QString kEndBeforeBegin = QStringLiteral("Дата снятия с учета меньше даты постановки на учет");

} // namespace

// ---- The command ----------------------------------------------------------------------

void TfmEditDis::acSaveExecute()
{
    // The save runs in a fixed order: checks, window values into the dataset row, diagnosis row
    // into the database, dispensary observation, then completion. A step that returns false stops
    // the rest. By then the step has dealt with the user itself, so nothing more is said here.
    if (!m_diseases)
        return;
    // The update has run before any click could reach the command.
    UpdateActions();
    if (!acSave->isEnabled())
        return;
    // A code typed and saved without leaving its field has not been checked
    // nor named yet: its check runs first, as leaving the field would.
    if (!CodeText().isEmpty() && m_diseases->FieldByName(QStringLiteral("F_DIAGNOS_NAME")).AsString().isEmpty()
        && !edDBKodMKBMainExit())
        return;
    // Read only now, so that whatever the exit check left in the field is what gets saved. It is a
    // local copy: cutting the point below does not change the text on screen.
    QString code = CodeText();
    // A class with subcodes must be refined; an external cause keeps its point.
    {
        // The class is compared as text by its first three characters. "W19." lies between "V01"
        // and "Y99" and keeps its point, while "E11." lies outside and is looked up without it.
        const QString first3 = code.left(3);
        const bool externalClass = first3 >= QLatin1String("V01") && first3 <= QLatin1String("Y99");
        if (!externalClass && code.endsWith(QLatin1Char('.'))) {
            code.chop(1);
            try {
                // For "E11." the point is cut and the reference is searched from "E11.0" to
                // "E11.9". A hit means the user must choose a subcode. With no hit the save goes
                // on with "E11", the point already gone.
                const auto r = Datamod->SQLConnection1.query(
                    QStringLiteral("select * from INDICES where KOD_ALT between ? and ?"),
                    {code + QStringLiteral(".0"), code + QStringLiteral(".9")});
                if (!r.rows.isEmpty()) {
                    say(QStringLiteral("Требуется уточнение кода МКБ"));
                    edDBKodMKBMain->setFocus();
                    return;
                }
            } catch (const std::exception &e) {
                // A failed lookup stops the save, since it is then unknown whether the code needs
                // refining.
                kit::showError(QStringLiteral("Ошибка при чтении справочника МКБ"), e);
                return;
            }
        }
    }
    if (!CheckBeforeWrite(code))
        return;
    WriteRowValues(code);
    // The diagnosis goes to the database before the dispensary rows. That is why a refusal in the
    // later step has to take this write back through UndoWrite.
    if (!WriteRow())
        return;
    // Set when the dispensary step has already cancelled the row and closed the window. Completion
    // would post that row and close the window again, so it must not follow.
    bool rowPosted = false;
    if (!KeepDispensaryInStep(code, rules::neighbourRange(code), rowPosted) || rowPosted)
        return;
    Completion(code);
}

// Checks that need no diagnosis write, though not free of effects: the row enters edit mode,
// pending register hand-overs may be withdrawn, and boxes may be unticked after a question.
// WriteRowValues must therefore run afterwards, so that it reads the boxes as these checks left
// them. False means the user has been told or has answered, and the window stays open.
bool TfmEditDis::CheckBeforeWrite(const QString &code)
{
    ClientDataSet &d = *m_diseases;
    // A hypertension register diagnosis under observation changes its code
    // only together with the observation.
    if (VisitKind == 1 && IsHypertensionCode(code) && HypertensionAtOpening
        && code.compare(CodeAtOpening, Qt::CaseInsensitive) != 0 && DispTypeAtOpening < 2) {
        // Observation types 0 and 1 are the ones WriteRowValues stores for cxOnDisp and
        // cxDispBegin, so a value below 2 means the observation was running when the window
        // opened. The original code is added to both messages.
        const QString was = QStringLiteral("\r(изначально был ") + CodeAtOpening + QLatin1Char(')');
        // The open observation carries the old code, so it cannot be ended under the newly typed
        // one.
        if (cxDispEnd->isChecked()) {
            box(platform::ui::kInformationCaption,
                QStringLiteral("Ошибка - попытка снять с учета по вновь введенному коду МКБ") + was, MessageIcon::Error);
            FocusIfEnabled(edDBKodMKBMain);
            return false;
        }
        // With neither box ticked there would be no wish to observe under the new code, and
        // KeepDispensaryInStep would still try to move the observation. One of the two is required
        // before it gets that far.
        if (!cxDispBegin->isChecked() && !cxOnDisp->isChecked()) {
            box(platform::ui::kInformationCaption,
                QStringLiteral("Ошибка - попытка изменить код диспансерного учета без постановки на учет") + was,
                MessageIcon::Error);
            FocusIfEnabled(edDBKodMKBMain);
            return false;
        }
    }

    // StampDoctor leaves the doctor columns alone when this dataset is closed, so it is opened
    // before a dispensary row can be written.
    if (ClientDataSet *doctors = Datamod->dataSet(QStringLiteral("cdsDoctor")); doctors && !doctors->Active())
        doctors->Open();
    // The row must be in edit mode before its fields are set, both here and in WriteRowValues.
    if (!editing(d))
        d.Edit();
    // The span of neighbouring codes used to look for earlier diagnoses. When the code has none,
    // the searches below are skipped together with their questions.
    const std::optional<rules::CodeRange> range = rules::neighbourRange(code);
    d.FieldByName(QStringLiteral("F_MKB_KOD")).SetAsString(code);
    if (!IsHypertensionCode(code) && m_visits) {
        // Register hand-overs that this code no longer supports.
        VisitRoutines routines(*Datamod);
        ClientDataSet &visit = *Datamod->cdsVisit;
        const int visitId = visit.FieldByName(QStringLiteral("F_ID")).AsInteger();
        // Takes back one register hand-over. The pending mark is passed by reference, so clearing
        // it changes the visit editor's own member. Nothing happens if no hand-over is pending or
        // if another diagnosis of the visit still justifies it.
        const auto withdraw = [&](int &pending, bool other, const char *mark, ClientDataSet *records,
                                  const char *visitColumn) {
            if (!pending || other)
                return;
            pending = 0;
            if (!editing(visit))
                visit.Edit();
            visit.FieldByName(QString::fromLatin1(mark)).SetAsInteger(0);
            // The current register record is deleted only if it belongs to this visit. Without the
            // comparison a record of an earlier visit could be removed. The pregnancy records keep
            // the visit id in a column of a different name, hence the parameter.
            if (records && records->Active() && !records->IsEmpty()
                && records->FieldByName(QString::fromLatin1(visitColumn)).AsInteger() == visitId)
                records->Delete();
        };
        withdraw(m_visits->AgRegisterVisitPending, routines.VisitHasOtherHypertensionDiagnosis(), "VISIT_IS_AG",
                 Datamod->cdsVisitsAG, "IDV");
        withdraw(m_visits->MiRegisterVisitPending, routines.VisitHasOtherStrokeDiagnosis(), "VISIT_IS_MI",
                 Datamod->FcdsVisitsMI, "IDV");
        withdraw(m_visits->PregRegisterVisitPending, routines.VisitHasOtherPregnancyDiagnosis(), "VISIT_IS_PREG",
                 Datamod->FcdsVisitPREG, "ID_VISITS_PREG");
    }

    const int visitId = Datamod->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger();
    // Both lambdas look at the live boxes, so an untick made by one check is seen by the checks
    // after it.
    const auto characterTicked = [this] { return cxPlus->isChecked() || cxMinus->isChecked() || cxFirst->isChecked(); };
    const auto untickCharacter = [this] {
        for (QCheckBox *b : {cxPlus, cxMinus, cxFirst})
            b->setChecked(false);
    };
    const QString purpose = Purpose();
    ClientDataSet *earlier = Datamod->dataSet(QStringLiteral("cdsEarlier"));
    const auto earlierRow = [earlier](const char *f) { return earlier->FieldValue(QString::fromLatin1(f)); };

    // Searches of this year's diagnoses apply to a new diagnosis only. An edited one skips them
    // and goes on to the character and observation checks.
    if (!ChangeMode) {
        // Clears the filter on the returns inside this block as well. It also runs after the
        // explicit DropEarlierFilter below, so that call has to tolerate being repeated.
        const auto dropFilter = qScopeGuard([this] { DropEarlierFilter(); });
        if (range) {
            // The year is that of the workstation's current date, not of the visit: on 15.03.2024
            // the search starts at 01.01.2024.
            ReopenEarlier(QDate(QDate::currentDate().year(), 1, 1), range);
            // A row of this same visit is not an earlier registration and is treated as if nothing
            // had been found.
            if (!earlier->IsEmpty() && earlierRow("IDV").toInt() != visitId) {
                if (characterTicked()) {
                    const int kind = earlierRow("CASE_KOD").toInt();
                    // CASE_KOD 1 is what cxMinus stores, so that value reads as "minus" and the
                    // others as "plus".
                    const QString mark = kind == 1 ? QStringLiteral("С МИНУСОМ!") : QStringLiteral("С ПЛЮСОМ!");
                    const QString question = QStringLiteral("Найдено зарегистрированнное в этом году заболевание с кодом ")
                                             + quoted(earlierRow("MKB_KOD").toString()) + QStringLiteral(" - ")
                                             + dateText(earlierRow("DATE_VISIT")) + QStringLiteral("\r\r      ")
                                             + mark + QStringLiteral("\r\rРегистрировать код ") + quoted(code)
                                             + QLatin1Char('?');
                    // Refusing does not stop the save. The character boxes are cleared and the
                    // diagnosis is stored with F_CASE_KOD 2, that is, without a character.
                    if (!askNoDefault(question)) {
                        untickCharacter();
                        DropEarlierFilter();
                    }
                }
            } else if (!characterTicked()
                       && !QStringList{QStringLiteral("6"), QStringLiteral("8"), QStringLiteral("10"),
                                       QStringLiteral("12"), QStringLiteral("40")}
                               .contains(purpose)
                       && !code.startsWith(QLatin1Char('Z')) && !cbONKO->isChecked() && !rules::isExternalCause(code)
                       && !(Speciality() == 57 || Speciality() == 94 || Speciality() == 127)) {
                // Asked when no earlier row from another visit was found and no character is
                // ticked. The listed purposes and specialities, codes starting with Z, external
                // causes and a ticked cbONKO pass without the question. Unlike the question above,
                // a refusal here stops the save so that the character can be set.
                if (!askNoDefault(QStringLiteral("Не поставлен характер заболевания\rЭто правильно ?"))) {
                    edDBKodMKBMain->setFocus();
                    return false;
                }
            }
        }
        // This code is accepted once a year per patient. The search starts on 1 January of the
        // visit's year, or of the current year if the visit date is invalid: a visit on 10.03.2024
        // looks from 01.01.2024. There is no upper limit, so a later visit counts too.
        if (code == QLatin1String("Z25.1")) {
            const QDate visitDate = VisitDate();
            try {
                const auto r = Datamod->SQLConnection1.query(
                    QStringLiteral("SELECT T2.DATE_VISIT,T1.MKB_KOD FROM DISEASES T1 inner join VISITS T2 on "
                                   "(T2.IDV = T1.VISIT_ID) WHERE MKB_KOD=? and T2.date_visit>=? and T1.PATIENT_ID=?"),
                    {code, QDate(visitDate.isValid() ? visitDate.year() : QDate::currentDate().year(), 1, 1),
                     PatientId()});
                if (!r.rows.isEmpty()) {
                    say(QStringLiteral("Данный диагноз уже быд в текущем году ")
                        + visitDate.toString(QStringLiteral("dd.MM.yyyy")));
                    edDBKodMKBMain->setFocus();
                    return false;
                }
            } catch (const std::exception &e) {
                // If the earlier diagnoses cannot be read, the yearly rule cannot be checked and
                // the save stops.
                kit::showError(QStringLiteral("Ошибка при чтении диагнозов"), e);
                return false;
            }
        }
    }

    // Comes before the cxFirst check, so a tick removed here no longer triggers the search and
    // question below.
    if (rules::purposeDropsAcuteCharacter(purpose) && rules::isAcuteCondition(code))
        untickCharacter();

    // "First established" is tested against a much longer history, from 2010 on, and for edited
    // diagnoses too.
    if (cxFirst->isChecked() && range) {
        const auto dropFilter = qScopeGuard([this] { DropEarlierFilter(); });
        ReopenEarlier(QDate(2010, 1, 1), range);
        if (!earlier->IsEmpty() && earlierRow("IDV").toInt() != visitId) {
            const int kind = earlierRow("CASE_KOD").toInt();
            const QDate seen = earlierRow("DATE_VISIT").toDate();
            // An earlier kind 1 always contradicts "first established". An earlier kind 3 does so
            // only from a past year: seen on 04.05.2023 and saved in 2024 it raises the question,
            // seen earlier in 2024 it does not.
            if (kind == 1 || (kind == 3 && seen.year() < QDate::currentDate().year())) {
                const QString question = QStringLiteral("Заболевание уже было зарегистрировано с кодом ")
                                         + quoted(earlierRow("MKB_KOD").toString()) + QStringLiteral(" - ")
                                         + dateText(seen) + QStringLiteral("\r\r \r\rРегистрировать код ")
                                         + quoted(code) + QLatin1Char('?');
                if (!askNoDefault(question))
                    untickCharacter();
            }
        }
    }

    // Computed after the questions above. Either box means the patient will be under observation
    // once the save is done.
    const bool observed = cxOnDisp->isChecked() || cxDispBegin->isChecked();
    if (observed && cbONKO->isChecked()) {
        say(QStringLiteral("На Д-учете нельзя ставить подозрение на ЗНО"));
        // The box is cleared for the user, but the save still stops, so they see the change and
        // press save again.
        cbONKO->setChecked(false);
        cbONKO->setFocus();
        return false;
    }
    // Index 0 counts as no group, the same as -1, so a real group starts at 1.
    if (observed && cbGrdn->currentIndex() <= 0) {
        say(QStringLiteral("Не указана группа Д-учета"));
        cbGrdn->setFocus();
        return false;
    }
    // Here index 0 is a valid reason and only an empty selection is refused, unlike the group
    // above.
    if (cxDispEnd->isChecked() && cbDispEndReason->currentIndex() < 0) {
        say(QStringLiteral("Не указана причина снятия с диспансерного учета!"));
        cbDispEndReason->setFocus();
        return false;
    }
    return true;
}

// Moves the window's values into the dataset row and touches no database. The row must already be
// in edit mode, which CheckBeforeWrite sees to. The later steps read the values back from this
// row, not from the widgets, when they build the write.
void TfmEditDis::WriteRowValues(const QString &code)
{
    ClientDataSet &d = *m_diseases;
    const auto set = [&d](const char *field, const QVariant &value) {
        d.FieldByName(QString::fromLatin1(field)).SetValue(value);
    };
    set("F_MKB_KOD", code);
    // A hidden reason box may still hold a selection, so its index is ignored and the fixed
    // "absent" pair is stored instead.
    if (cbDispEndReason->isVisible()) {
        set("F_DISP_END_REASON", cbDispEndReason->currentIndex());
        set("F_DISP_END_REASON_NAME", cbDispEndReason->currentText());
    } else {
        set("F_DISP_END_REASON", 4);
        set("F_DISP_END_REASON_NAME", QStringLiteral("Отсутствует"));
    }
    // The three tests are independent and the last match wins: with cxPlus and cxMinus both
    // ticked, 0 is set first and then replaced by 1. With none ticked the value stays 2.
    // CheckBeforeWrite relies on 1 and 3 when it judges earlier rows.
    int caseKod = 2;
    QString caseName = QStringLiteral("Отсутствует");
    if (cxPlus->isChecked()) {
        caseKod = 0;
        caseName = QStringLiteral("Острое");
    }
    if (cxFirst->isChecked()) {
        caseKod = 3;
        caseName = QStringLiteral("Установлен впервые");
    }
    if (cxMinus->isChecked()) {
        caseKod = 1;
        caseName = QStringLiteral("Установлен ранее");
    }
    set("F_CASE_KOD", caseKod);
    set("F_DISEASE_CHARACTER_NAME", caseName);
    set("F_DOPKONS", cbDopkons->currentIndex());
    set("F_LECHEN", cbLechen->currentIndex());
    set("F_REABIL", cbReabil->currentIndex());
    set("F_VMP", cbVMP->currentIndex());
    set("F_VDOPKONS", rbDopkons->isChecked() ? 1 : 0);
    set("F_VLECHEN", rbLechen->isChecked() ? 1 : 0);
    set("F_VREABIL", rbReabil->isChecked() ? 1 : 0);
    set("F_VVMP", rbVmp->isChecked() ? 1 : 0);
    set("F_IS_ONKO", cbONKO->isChecked() ? 1 : 0);
    set("F_GRDN", cbGrdn->currentIndex());
    // Here the first match wins, in the order observed, begun, ended. The numbers matter
    // elsewhere: DispTypeAtOpening is compared with them to decide whether an observation was
    // running and whether its state has changed.
    int dispType = 3;
    QString dispName;
    if (cxOnDisp->isChecked()) {
        dispType = 0;
        dispName = cxOnDisp->text();
    } else if (cxDispBegin->isChecked()) {
        dispType = 1;
        dispName = cxDispBegin->text();
    } else if (cxDispEnd->isChecked()) {
        dispType = 2;
        dispName = cxDispEnd->text();
    }
    set("F_DISP_TYPE", dispType);
    set("F_DISP_TYPE_NAME", dispName);
}

namespace {

// Reads the dataset row rather than the boxes. DeclineRegistration depends on this: it changes the
// type in the row and the write then carries the changed type.
VisitRoutines::DiseaseArgs argsOf(const ClientDataSet &d)
{
    const auto i = [&d](const char *f) { return d.FieldByName(QString::fromLatin1(f)).AsInteger(); };
    VisitRoutines::DiseaseArgs a;
    a.vvmp = i("F_VVMP");
    a.vreabil = i("F_VREABIL");
    a.vlechen = i("F_VLECHEN");
    a.vdopkons = i("F_VDOPKONS");
    a.vmp = i("F_VMP");
    a.reabil = i("F_REABIL");
    a.lechen = i("F_LECHEN");
    a.dopkons = i("F_DOPKONS");
    a.dispEndReason = i("F_DISP_END_REASON");
    a.dispType = i("F_DISP_TYPE");
    return a;
}

} // namespace

// Stores the diagnosis by update or insert. True lets the save go on to the dispensary rows. False
// ends it, either with the window open for another try or, after a database error, with the window
// closed.
bool TfmEditDis::WriteRow()
{
    ClientDataSet &d = *m_diseases;
    VisitRoutines routines(*Datamod);
    const QString mkb = d.FieldByName(QStringLiteral("F_MKB_KOD")).AsString();
    const int caseKod = d.FieldByName(QStringLiteral("F_CASE_KOD")).AsInteger();
    if (ChangeMode) {
        // Tells a conflict with another workstation apart from a database error. Only the conflict
        // keeps the window and its contents.
        bool refused = false;
        if (StoreRow(caseKod, mkb, argsOf(d), &refused))
            return true;
        // Another workstation changed or deleted the row: said, and what
        // was typed stays in the window.
        if (refused)
            return false;
    } else {
        QString message;
        // The message decides the outcome: empty means the row was inserted, "@@@" stands for an
        // error already reported, and other text is a refusal to show the user.
        routines::ShowWriteError(routines.InsertDisease(
            Datamod->cdsVisit->FieldByName(QStringLiteral("F_ID")).AsInteger(), caseKod, message, mkb, argsOf(d)));
        if (message.isEmpty()) {
            // Remembers the row as stored. A later StoreRow, for example when registration is
            // declined, passes it on to UpdateDisease.
            m_written = routines.StoredDisease(caseKod, mkb, argsOf(d));
            return true;
        }
        if (message != QLatin1String("@@@")) {
            platform::ui::error(message);
            setResult(0);
            edDBKodMKBMain->setFocus();
            return false;
        }
    }
    // The data module has reported the database error.
    d.Cancel();
    // An update that failed without a conflict and an insert answered with "@@@" both end here.
    // The edits have been dropped and the window closes, while the false return keeps the save
    // from reaching the dispensary rows.
    done(QDialog::Accepted);
    return false;
}

// Takes back what WriteRow stored, for use when the dispensary step fails or is refused. A new
// diagnosis is removed by its id, and a changed one is written again with its opening values. The
// user's input stays in the window for another try.
void TfmEditDis::UndoWrite()
{
    ClientDataSet &d = *m_diseases;
    VisitRoutines routines(*Datamod);
    if (!ChangeMode) {
        routines::ShowWriteError(routines.TakeBackDisease(d.FieldByName(QStringLiteral("F_ID")).AsInteger()));
        return;
    }
    // The stored row goes back to what it was at opening; the window's row
    // keeps the user's edits. UpdateDisease reads some columns from the
    // row, so they hold the opening values while it runs.
    const char *fromRow[] = {"F_NEXT_D_VISIT_DATE", "F_IS_ONKO", "F_GRDN", "STAGE", "F_IS_REVEAL_PMO",
                             "F_IS_PROFESSIONAL"};
    // Paired with the column names by position. A column added to one list needs its value at the
    // same place in the other, and the size of the array of edits and both loop limits must grow
    // with them.
    const QVariant opening[] = {m_stored.nextDate,  m_stored.isOnko,    m_stored.grdn,
                                m_stored.stage,     m_stored.revealPmo, m_stored.professional};
    QVariant edited[6];
    for (int i = 0; i < 6; ++i) {
        // The edit is saved before the opening value overwrites it. In the other order the user's
        // input would be lost.
        edited[i] = d.FieldValue(QString::fromLatin1(fromRow[i]));
        d.FieldByName(QString::fromLatin1(fromRow[i])).SetValue(opening[i]);
    }
    VisitRoutines::DiseaseArgs a;
    a.vvmp = m_stored.vvmp;
    a.vreabil = m_stored.vreabil;
    a.vlechen = m_stored.vlechen;
    a.vdopkons = m_stored.vdopkons;
    a.vmp = m_stored.vmp;
    a.reabil = m_stored.reabil;
    a.lechen = m_stored.lechen;
    a.dopkons = m_stored.dopkons;
    a.dispEndReason = m_stored.dispEndReason;
    a.dispType = m_stored.dispType;
    // Going through StoreRow also renews m_written, so after a successful undo the next save
    // compares against the restored row and not against the write just taken back.
    StoreRow(m_stored.caseKod, m_stored.mkb, a, nullptr);
    for (int i = 0; i < 6; ++i)
        d.FieldByName(QString::fromLatin1(fromRow[i])).SetValue(edited[i]);
}

// The diagnosis stays stored, but its observation type becomes 3 because the user did not want the
// patient registered. This is a second update of a row WriteRow has already written. The boxes in
// the window are not changed.
void TfmEditDis::DeclineRegistration()
{
    ClientDataSet &d = *m_diseases;
    d.FieldByName(QStringLiteral("F_DISP_TYPE")).SetAsInteger(3);
    d.FieldByName(QStringLiteral("F_DISP_TYPE_NAME")).SetAsString(QStringLiteral("Не состоит"));
    StoreRow(d.FieldByName(QStringLiteral("F_CASE_KOD")).AsInteger(), d.FieldByName(QStringLiteral("F_MKB_KOD")).AsString(),
             argsOf(d), nullptr);
}

// Updates the diagnosis row and hands UpdateDisease the last known stored state along with the new
// values. m_written is replaced only after success, so a failed write leaves the previous state as
// the basis for comparison. The refused pointer may be null when the caller does not need to know
// about a conflict.
bool TfmEditDis::StoreRow(int caseKod, const QString &mkb, const VisitRoutines::DiseaseArgs &values, bool *refused)
{
    VisitRoutines routines(*Datamod);
    const VisitRoutines::DiseaseRow written = routines.StoredDisease(caseKod, mkb, values);
    if (!routines::ShowWriteError(routines.UpdateDisease(
            m_diseases->FieldByName(QStringLiteral("F_ID")).AsInteger(), caseKod, mkb, values, &m_written, refused)))
        return false;
    m_written = written;
    return true;
}

// ---- Dispensary rows ---------------------------------------------------------------------

void TfmEditDis::StampDoctor(ClientDataSet &disp)
{
    // An empty or non-numeric doctor code turns into 0, and a missing visit editor gives 0 too. In
    // these cases the row keeps the doctor columns it had.
    const int code = m_visits && m_visits->edKodDoctor ? m_visits->edKodDoctor->text().trimmed().toInt() : 0;
    ClientDataSet *doctors = Datamod->dataSet(QStringLiteral("cdsDoctor"));
    if (code <= 0 || !doctors || !doctors->Active())
        return;
    // Looked up, not located: the visit editor's doctor stays current.
    if (doctors->Lookup(QStringLiteral("F_KOD"), code, QStringLiteral("F_KOD")).isNull())
        return;
    const QVariant profession = doctors->Lookup(QStringLiteral("F_KOD"), code, QStringLiteral("F_KOD_PROFESSION"));
    disp.FieldByName(QStringLiteral("KODVR")).SetAsInteger(code);
    disp.FieldByName(QStringLiteral("KODPROF")).SetValue(profession);
}

// An observation ends only where it is open and began no later than the visit;
// otherwise the diagnosis write goes back too.
bool TfmEditDis::OpenRowClosable(const QString &code)
{
    // On success the cursor rests on the open row, which the date check below and the caller's
    // EndOpenRow both use.
    if (!LocateOpenRow(code)) {
        UndoWrite();
        box(platform::ui::kErrorCaption, kNotUnderObservation + quoted(code), MessageIcon::Error);
        return false;
    }
    const QVariant begin = dispensary().FieldValue(QStringLiteral("DATE_BEGIN"));
    const QDate visitDate = Datamod->cdsVisit->FieldByName(QStringLiteral("F_DATE_VISIT")).AsDate();
    // Ending on the day the observation began is allowed: begin 10.03 with visit 10.03 passes,
    // begin 11.03 with visit 10.03 is refused. A missing begin date or an invalid visit date skips
    // the comparison.
    if (!isNull(begin) && visitDate.isValid() && begin.toDate() > visitDate) {
        UndoWrite();
        box(platform::ui::kErrorCaption, kEndBeforeBegin, MessageIcon::Error);
        return false;
    }
    return true;
}

// Closes the row the cursor is on, so the caller must have located it, and must run this inside
// dispensaryWrite to have the change applied. The filled DATE_END is what makes the row count as
// closed in lastOpenRow.
void TfmEditDis::EndOpenRow(ClientDataSet &disp, int reason)
{
    disp.Edit();
    StampDoctor(disp);
    disp.FieldByName(QStringLiteral("DATE_NEXT")).Clear();
    disp.FieldByName(QStringLiteral("DATE_LAST")).SetValue(VisitDate());
    disp.FieldByName(QStringLiteral("DATE_END")).SetValue(VisitDate());
    disp.FieldByName(QStringLiteral("REASON_END")).SetAsInteger(reason);
    StampInput(disp);
    disp.Post();
}

// The list may lack an open row of the code another desk stored since it was
// read: the stored rows decide, under the patient's lock in the write's
// transaction, as for the dispensary window. A refusal rolls the write back
// and leaves the saying to the caller (m_openRowStored).
void TfmEditDis::RefuseStoredOpenRow(const QString &code, int exceptId)
{
    // The dispensary dataset's own connection is preferred, because the check has to run in the
    // same transaction as the write. The data module's connection is the fallback when the dataset
    // has none.
    ClientDataSet &disp = dispensary();
    platform::db::Connection &c = disp.GetConnection() ? *disp.GetConnection() : Datamod->SQLConnection1;
    // The result is kept in a member because the exception below ends inside the guarded write.
    // The caller learns the cause of the failure from this flag.
    m_openRowStored = routines::OpenDispensaryRowStored(c, PatientId(), code, exceptId);
    if (m_openRowStored)
        throw platform::db::Refusal();
}

void TfmEditDis::StampInput(ClientDataSet &disp)
{
    // The input date is the day of entry on this workstation, which may differ from the visit date
    // stored in the other columns.
    disp.FieldByName(QStringLiteral("DATE_INPUT")).SetAsDate(QDate::currentDate());
    disp.FieldByName(QStringLiteral("USER_ID")).SetAsInteger(CurrentUser.ID);
}

// Appends and posts an open row, which the caller's guard applies; its id.
int TfmEditDis::CreateDispensaryRow(const QString &code, const QVariant &dateBegin, bool withGroup)
{
    ClientDataSet &disp = dispensary();
    // Checked before an id is drawn and a row appended, so a refused registration leaves neither
    // behind. Zero is passed because the new row has no id to exempt yet.
    RefuseStoredOpenRow(code, 0);
    auto &sp = *Datamod->storedProc(QStringLiteral("spIDDispensary"));
    sp.ExecProc();
    const int id = sp.ParamByName(QStringLiteral("F_ID")).AsInteger();
    disp.Append();
    const auto set = [&disp](const char *f, const QVariant &v) { disp.FieldByName(QString::fromLatin1(f)).SetValue(v); };
    set("ID", id);
    set("IDP", PatientId());
    // Must follow Append, since it writes into the current row; before it, the doctor would land
    // in another observation.
    StampDoctor(disp);
    set("MKB", code);
    set("DATE_NEXT", dteDBNextDView->value());
    set("DATE_LAST", VisitDate());
    set("DATE_BEGIN", dateBegin);
    set("DATE_END", QVariant());
    set("REASON_END", -1);
    // Registrations made without the group leave GRDN unset in the new row.
    if (withGroup)
        set("GRDN", cbGrdn->currentIndex());
    // A hidden privilege field may still hold text, so only a visible, non-blank one is stored.
    if (ledKodLgota->isVisible() && !ledKodLgota->text().trimmed().isEmpty())
        set("W1", ledKodLgota->text().trimmed());
    StampInput(disp);
    disp.Post();
    return id;
}

namespace {

// Runs the dispensary work in a transaction; on failure the changes are
// dropped and the box is shown with the sentence. False after a failure.
bool dispensaryWrite(ClientDataSet &disp, const QString &sentence, const std::function<void()> &work)
{
    if (!kit::applyGuarded(disp, sentence, work, kit::ErrorBox{{QStringLiteral("\r\r"), QStringLiteral("\r")}, {}}))
        return false;
    // The changes have been applied, so they are folded into the data. If they stayed in the
    // change log, the next apply would send them again.
    disp.MergeChangeLog();
    return true;
}

} // namespace

// Refreshes the open row the cursor is on, which lastOpenRow has just found. It changes the next
// and last dates and the input stamp; begin date, code, group and doctor stay as they were.
bool TfmEditDis::UpdateOpenDispensaryRow()
{
    ClientDataSet &disp = dispensary();
    const QVariant next = dteDBNextDView->value();
    const QVariant last = disp.FieldValue(QStringLiteral("DATE_LAST"));
    const QVariant begin = disp.FieldValue(QStringLiteral("DATE_BEGIN"));
    QString refusal;
    // The next examination must fall strictly after both the last one and the begin date: with the
    // last on 10.03, a next date of 10.03 is refused and 11.03 passes. A missing date skips its
    // comparison.
    if (!isNull(next) && !isNull(last) && next.toDate() <= last.toDate())
        refusal = QStringLiteral("Дата следующего осмотра меньше даты последнего осмотра");
    else if (!isNull(next) && !isNull(begin) && next.toDate() <= begin.toDate())
        refusal = QStringLiteral("Дата следующего осмотра меньше даты постановки на учет");
    if (!refusal.isEmpty()) {
        box(platform::ui::kErrorCaption, refusal, MessageIcon::Error);
        // The diagnosis has already been stored with the new observation type, so it goes back
        // together with the refused date.
        UndoWrite();
        FocusIfEnabled(dteDBNextDView);
        return false;
    }
    return dispensaryWrite(disp, QStringLiteral("Ошибка в БД - диспансерный учет (СОСТОИТ):"), [&] {
        disp.Edit();
        disp.FieldByName(QStringLiteral("DATE_NEXT")).SetValue(next);
        disp.FieldByName(QStringLiteral("DATE_LAST")).SetValue(VisitDate());
        StampInput(disp);
        disp.Post();
    });
}

// Moves a running hypertension observation from the opening code to the new one. The old row is
// closed and the new one opened in a single guarded write, so the patient is not left with one
// half of the change. The diagnosis write is undone on each failing path.
bool TfmEditDis::MoveHypertensionObservation(const QString &code)
{
    if (!ask(QStringLiteral("Изменение АГ-заболевания ") + CodeAtOpening + QStringLiteral(" на ") + code
             + QStringLiteral("\r\rБудет предпринята попытка снять с учета по ") + CodeAtOpening
             + QStringLiteral(" и поставить на учет по ") + code + QStringLiteral("\r\rПравильно ?"))) {
        UndoWrite();
        return false;
    }
    ClientDataSet &disp = dispensary();
    // Tested against the old code, whose row is the one to end. The check undoes the diagnosis and
    // shows the message itself.
    if (!OpenRowClosable(CodeAtOpening))
        return false;
    const bool written = dispensaryWrite(disp, QStringLiteral("Ошибка в БД - диспансерный учет (СОСТОИТ):"), [&] {
        EndOpenRow(disp, 3);
        // If the new code already has an open row in the list, that row is reused and restarted
        // from this visit; otherwise a new one is appended. Both paths then share the field writes
        // below.
        if (LocateOpenRow(code)) {
            // The row being reused is itself open in the database. Without its id as the exception
            // the check would find it and refuse the move.
            RefuseStoredOpenRow(code, disp.FieldByName(QStringLiteral("ID")).AsInteger());
            disp.Edit();
        } else {
            RefuseStoredOpenRow(code, 0);
            auto &sp = *Datamod->storedProc(QStringLiteral("spIDDispensary"));
            sp.ExecProc();
            const int id = sp.ParamByName(QStringLiteral("F_ID")).AsInteger();
            if (m_visits)
                m_visits->NewDispensaryRowId = id;
            disp.Append();
            disp.FieldByName(QStringLiteral("ID")).SetAsInteger(id);
            disp.FieldByName(QStringLiteral("IDP")).SetAsInteger(PatientId());
        }
        // Both dates below become the visit date, so a reused row loses its former begin date and
        // counts as a fresh observation.
        StampDoctor(disp);
        disp.FieldByName(QStringLiteral("MKB")).SetAsString(code);
        disp.FieldByName(QStringLiteral("DATE_NEXT")).SetValue(dteDBNextDView->value());
        disp.FieldByName(QStringLiteral("DATE_LAST")).SetValue(VisitDate());
        disp.FieldByName(QStringLiteral("DATE_BEGIN")).SetValue(VisitDate());
        disp.FieldByName(QStringLiteral("DATE_END")).Clear();
        disp.FieldByName(QStringLiteral("REASON_END")).SetAsInteger(-1);
        disp.FieldByName(QStringLiteral("GRDN")).SetAsInteger(cbGrdn->currentIndex());
        if (ledKodLgota->isVisible() && !ledKodLgota->text().trimmed().isEmpty())
            disp.FieldByName(QStringLiteral("W1")).SetAsString(ledKodLgota->text().trimmed());
        StampInput(disp);
        disp.Post();
    });
    if (!written) {
        // Both rows or neither: the diagnosis goes back as well.
        UndoWrite();
        // A refusal over another desk's open row has not been explained yet, so it is said here.
        // Other failures were already shown by the guarded write.
        if (m_openRowStored) {
            box(platform::ui::kInformationCaption,
                kAlreadyUnderObservation + quoted(code) + QStringLiteral(".\rНа учет не ставим"),
                MessageIcon::Information);
            FocusIfEnabled(edDBKodMKBMain);
        }
        return false;
    }
    // The visit editor shows the observation too, so its code, name and dates are brought in line
    // with the move. Each control is tested first because it may be absent.
    if (m_visits) {
        if (m_visits->medKodMKB)
            m_visits->medKodMKB->setText(m_diseases->FieldByName(QStringLiteral("F_MKB_KOD")).AsString());
        if (m_visits->laMKBName)
            m_visits->laMKBName->setText(stbNameDIs->panelText(1));
        for (auto *d : {m_visits->dteDispBegin, m_visits->dteLastVisit})
            if (d)
                d->setValue(VisitDate());
        if (m_visits->dteNextVisit)
            m_visits->dteNextVisit->setValue(dteDBNextDView->value());
        if (m_visits->dteDispEnd)
            m_visits->dteDispEnd->setValue(QVariant());
        ClientDataSet *ag = Datamod->cdsVisitsAG;
        if (ag && ag->Active() && editing(*ag))
            ag->FieldByName(QStringLiteral("END_DISP_REASON")).Clear();
        // The visit editor is handed the old code, not the new one, along with the mark to close
        // its row.
        m_visits->CloseAgRowPending = true;
        m_visits->CloseAgRowMkb = CodeAtOpening;
    }
    return true;
}

// Walks the view from its last row back to the first open one.
static bool lastOpenRow(ClientDataSet &disp)
{
    // Record numbers start at 1 and the empty view gives false at once. On success the cursor
    // stays on the row found, and callers read its code and dates from there.
    for (int row = disp.RecordCount(); row >= 1; --row) {
        disp.SetRecNo(row);
        if (isNull(disp.FieldValue(QStringLiteral("DATE_END"))))
            return true;
    }
    return false;
}

// Brings the patient's dispensary rows into line with the ticked box. True lets the save reach
// Completion, also when there was nothing to do or the user declined a registration under
// cxOnDisp. False stops it. The diagnosis row is already stored at this point.
bool TfmEditDis::KeepDispensaryInStep(const QString &code, const std::optional<rules::CodeRange> &range,
                                      bool &rowPosted)
{
    // The window can stay open after a refusal, and a flag left from the previous attempt would
    // make a different failure look like another desk's open row.
    m_openRowStored = false;
    if (VisitKind == 1 && IsHypertensionCode(code) && HypertensionAtOpening
        && code.compare(CodeAtOpening, Qt::CaseInsensitive) != 0 && (DispTypeAtOpening == 0 || DispTypeAtOpening == 1))
        return MoveHypertensionObservation(code);

    ClientDataSet &d = *m_diseases;
    // For an edited diagnosis whose observation type is unchanged, the dispensary rows are left
    // alone. A new diagnosis goes through the branches below whatever its type.
    if (ChangeMode && d.FieldByName(QStringLiteral("F_DISP_TYPE")).AsInteger() == DispTypeAtOpening)
        return true;

    ClientDataSet &disp = dispensary();
    if (!disp.Active()) {
        disp.Params()[0].SetAsInteger(PatientId());
        disp.Open();
    }
    const int patient = PatientId();
    // Narrows the shared list to this patient and the span of neighbouring codes, both ends
    // included. Without a span every row of the patient passes. The values are captured by copy,
    // so the handler stored in the dataset does not point at locals.
    const auto inRange = [range, patient](ClientDataSet &ds, bool &accept) {
        const QString mkb = ds.FieldByName(QStringLiteral("MKB")).AsString();
        accept = ds.FieldByName(QStringLiteral("IDP")).AsInteger() == patient
                 && (!range || (mkb >= range->from && mkb <= range->to));
    };
    disp.OnFilterRecord = inRange;
    disp.SetFiltered(true);
    // Covers the many returns below. Without it the shared dataset would stay limited to this
    // code's rows for its other users.
    const auto unfilter = qScopeGuard([&disp] {
        disp.SetFiltered(false);
        disp.OnFilterRecord = nullptr;
    });
    // For these three groups an open row under a neighbouring code already counts as being
    // observed. For other codes it only leads to a question.
    const bool registerGroup = IsHypertensionCode(code) || IsPregnancyCode(code) || IsCerebrovascularCode(code);
    // Returns false so that a branch can refuse with a single return. The diagnosis is undone here
    // because it was stored before the conflict was found.
    const auto alreadyObserved = [&](const QString &mkb) {
        box(platform::ui::kInformationCaption,
            kAlreadyUnderObservation + quoted(mkb) + QStringLiteral(".\rНа учет не ставим"), MessageIcon::Information);
        UndoWrite();
        FocusIfEnabled(edDBKodMKBMain);
        return false;
    };
    const auto setNewRowId = [this](int id) {
        if (m_visits)
            m_visits->NewDispensaryRowId = id;
    };
    // Registration after the question; the prompt gives the begin date.
    // False when another desk's open row of the code refused it (said).
    const auto registerAfterPrompt = [&](bool withGroup, bool idForPregnancy) {
        // Without a registered prompt, or with no valid date from it, the date stays invalid and
        // the row is created with an empty begin date.
        QDate begin;
        if (const auto prompt = registry().Link(links::DispensaryBeginDate))
            begin = prompt(this);
        int id = 0;
        if (!dispensaryWrite(disp, QStringLiteral("Ошибка в БД - диспансерный учет (СОСТОИТ):"), [&] {
                id = CreateDispensaryRow(code, begin.isValid() ? QVariant(begin) : QVariant(), withGroup);
            })
            && m_openRowStored)
            return alreadyObserved(code);
        // The visit editor gets the new row's id for visit kind 1, and for kind 2 only where the
        // caller asks for it.
        if (id && (VisitKind == 1 || (idForPregnancy && VisitKind == 2)))
            setNewRowId(id);
        return true;
    };

    if (cxDispBegin->isChecked()) {
        // An empty filtered list has no conflict to look for and goes straight to registration.
        // The stored rows are still checked inside the write.
        if (!disp.IsEmpty()) {
            if (LocateOpenRow(code))
                return alreadyObserved(code);
            if (registerGroup) {
                if (lastOpenRow(disp))
                    return alreadyObserved(disp.FieldByName(QStringLiteral("MKB")).AsString());
            } else if (lastOpenRow(disp)) {
                // The cursor is on the open neighbouring row, so the question names that row's
                // code and, if known, its begin date.
                const QVariant begin = disp.FieldValue(QStringLiteral("DATE_BEGIN"));
                const QString question = QStringLiteral("Данный пациент состоит на диспансерном учете с МКБ-кодом ")
                                         + quoted(disp.FieldByName(QStringLiteral("MKB")).AsString())
                                         + (isNull(begin) ? QString() : QStringLiteral(" - ") + dateText(begin))
                                         + QStringLiteral("\r\rНачать тем не менее диспансерный учет с кодом ")
                                         + quoted(code) + QStringLiteral(" ?");
                if (!ask(question, MessageIcon::None)) {
                    // The diagnosis remains stored without an observation, and the false return
                    // keeps the window open.
                    DeclineRegistration();
                    return false;
                }
            }
        }
        int id = 0;
        // A registration begun at this visit takes the visit date as its beginning and always
        // carries the group, which CheckBeforeWrite has made sure is chosen.
        if (!dispensaryWrite(disp, QStringLiteral("Ошибка в БД - диспансерный учет (ВЗЯТ):"),
                             [&] { id = CreateDispensaryRow(code, VisitDate(), true); })
            && m_openRowStored)
            return alreadyObserved(code);
        if (id)
            setNewRowId(id);
        return true;
    }

    if (cxOnDisp->isChecked()) {
        const QString notObserved = QStringLiteral("Пациент не состоит на диспансерном учете с МКБ-кодом ")
                                    + quoted(code) + QStringLiteral(".\r\rПоставить его на учет ?");
        if (registerGroup) {
            if (disp.IsEmpty()) {
                // Declining is not a failure here: the diagnosis is stored with type 3 and the
                // save goes on to Completion.
                if (!ask(notObserved, MessageIcon::None))
                    DeclineRegistration();
                else if (!registerAfterPrompt(true, false))
                    return false;
                return true;
            }
            if (lastOpenRow(disp)) {
                const QString mkb = disp.FieldByName(QStringLiteral("MKB")).AsString();
                // An open row under exactly this code is refreshed; one under a neighbouring code
                // blocks the save instead of being changed.
                if (mkb == code)
                    return UpdateOpenDispensaryRow();
                return alreadyObserved(mkb);
            }
            // Reached when the patient has rows in this span but all are closed, so a new
            // observation may be offered.
            if (!ask(notObserved, MessageIcon::None))
                DeclineRegistration();
            else if (!registerAfterPrompt(false, true))
                return false;
            return true;
        }
        if (disp.Locate(QStringLiteral("MKB"), code)) {
            // Replaces the span filter with the exact code, so lastOpenRow below cannot settle on
            // an open row of a neighbouring code.
            disp.OnFilterRecord = [code](ClientDataSet &ds, bool &accept) {
                accept = ds.FieldByName(QStringLiteral("MKB")).AsString() == code;
            };
            // Switching the filter off and on makes the dataset evaluate its rows with the new
            // handler.
            disp.SetFiltered(false);
            disp.SetFiltered(true);
            if (lastOpenRow(disp))
                return UpdateOpenDispensaryRow();
            if (!ask(kNotUnderObservation + quoted(code) + QStringLiteral(".\r\rПоставить его на учет ?"),
                     MessageIcon::None))
                DeclineRegistration();
            else if (!registerAfterPrompt(false, false))
                return false;
            return true;
        }
        // No row carries this code, open or closed. An open one under a neighbouring code does not
        // prevent the registration here.
        if (!ask(notObserved, MessageIcon::None))
            DeclineRegistration();
        else if (!registerAfterPrompt(false, false))
            return false;
        return true;
    }

    if (cxDispEnd->isChecked()) {
        if (!OpenRowClosable(code))
            return false;
        const int reason = cbDispEndReason->currentIndex();
        const bool written = dispensaryWrite(disp, QStringLiteral("Ошибка 5 при сохранении записи диспансеризации:"),
                                             [&] { EndOpenRow(disp, reason); });
        if (!written) {
            // The diagnosis is not left taken off while its observation
            // stays open: the write goes back before the window ends.
            UndoWrite();
            // Tells acSaveExecute that the window has already been dealt with, so neither
            // Completion nor another close follows.
            rowPosted = true;
            d.Cancel();
            done(QDialog::Accepted);
            return false;
        }
        if (VisitKind == 1 && m_visits) {
            if (m_visits->dteNextVisit)
                m_visits->dteNextVisit->setValue(QVariant());
            if (m_visits->dteDispEnd)
                m_visits->dteDispEnd->setValue(VisitDate());
            // The reason is copied as text into the register record, if the visit has one loaded.
            // An empty dataset is left alone, since there is no record to edit.
            ClientDataSet *ag = Datamod->cdsVisitsAG;
            if (ag && ag->Active() && !ag->IsEmpty()) {
                if (!editing(*ag))
                    ag->Edit();
                ag->FieldByName(QStringLiteral("END_DISP_REASON")).SetAsString(cbDispEndReason->currentText());
            }
        }
        // These marks are set for each visit kind, unlike the control updates above, which apply
        // to kind 1.
        if (m_visits) {
            if (IsHypertensionCode(code))
                m_visits->AgDiagnosisJustSaved = true;
            if (IsPregnancyCode(code))
                m_visits->PregDiagnosisJustSaved = true;
        }
    }
    return true;
}

// The last step, reached once the diagnosis and the dispensary rows are settled. It copies the
// results to the visit editor, marks the register records the visit still needs, and closes the
// window.
void TfmEditDis::Completion(const QString &code)
{
    const bool begun = cxDispBegin->isChecked();
    const bool observed = begun || cxOnDisp->isChecked();
    if (m_visits && VisitKind == 1 && IsHypertensionCode(code)) {
        if (m_visits->dteNextVisit)
            m_visits->dteNextVisit->setValue(dteDBNextDView->value());
        if (begun && m_visits->dteDispBegin)
            m_visits->dteDispBegin->setValue(VisitDate());
        if (m_visits->edKodLgotaAG)
            m_visits->edKodLgotaAG->setText(ledKodLgota->text());
        if (m_visits->laLgotaName)
            m_visits->laLgotaName->setText(PrivilegeName);
    }
    ClientDataSet &d = *m_diseases;
    // Posting ends edit mode so that the change log can then be merged.
    if (editing(d))
        d.Post();
    // The row is in the database already: the dataset only follows it.
    d.MergeChangeLog();
    if (m_visits && observed && VisitKind == 0) {
        const ShownPatientRow patient = currentPatient().RowOf(Datamod);
        const auto mark = [&patient](const char *f) { return patient.FieldByName(QString::fromLatin1(f)).AsInteger(); };
        // A dataset that is missing, closed or empty counts alike as having no register records
        // for the patient.
        const auto noRecords = [](ClientDataSet *ds) {
            ClientDataSet *shown = ds ? Datamod->PatientData(ds) : nullptr;
            return !shown || !shown->Active() || shown->IsEmpty();
        };
        if (IsHypertensionCode(code)) {
            // A register record is requested when the patient has none yet or when the observation
            // begins with this visit. A patient observed for some time who already has records
            // gets no new request.
            if (noRecords(Datamod->cdsVisitsAG) || begun)
                m_visits->AgRegisterVisitPending = 1;
            // Separate from the request above: it depends on the patient's register mark alone, so
            // a patient with records but no mark is still handed over as new.
            if (mark("IS_AG") != 1)
                m_visits->AgRegisterNewPatient = 1;
        } else if (IsPregnancyCode(code)) {
            if (noRecords(Datamod->FcdsVisitPREG) || begun)
                m_visits->PregRegisterVisitPending = 1;
            if (mark("IS_PREG") == 0)
                m_visits->PregRegisterNewPatient = 1;
        } else if (IsCerebrovascularCode(code)) {
            if (noRecords(Datamod->FcdsVisitsMI) || begun)
                m_visits->MiRegisterVisitPending = 1;
            if (mark("IS_MI") == 0)
                m_visits->MiRegisterNewPatient = 1;
        }
    }
    done(QDialog::Accepted);
}
