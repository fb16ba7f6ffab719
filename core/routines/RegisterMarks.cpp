/*
 * Compares the patient's register marks with the states the visit routines report and writes those
 * that differ through the patient routines. After a successful write the same values are put into
 * the current cdsPatient row, so dataset and table agree. Merging that row's change log makes the
 * new values its baseline, which is done only when no other card edit was pending. If the
 * surrounding transaction is rolled back, the marks are read from the table again to undo what the
 * dataset shows.
 */
#include "core/routines/RegisterMarks.h"

#include "core/TDatamod.h"
#include "core/routines/PatientRoutines.h"
#include "core/routines/VisitRoutines.h"
#include "platform/db/dataset/ClientDataSet.h"

#include "platform/db/Connection.h"

#include <QDate>

#include <iterator>

using platform::db::ClientDataSet;
using platform::db::DataSetState;

namespace routines {

namespace {

const char *columnOf(RegisterMark mark)
{
    switch (mark) {
    case RegisterMark::Hypertension:
        return "IS_AG";
    case RegisterMark::Pregnancy:
        return "IS_PREG";
    case RegisterMark::Stroke:
        return "IS_MI";
    }
    return "IS_AG";
}

} // namespace

// The visit routines supply the answer; the patient row is not consulted, which lets
// SyncRegisterMarks compare the two.
int RegisterMarkState(TDatamod &dm, RegisterMark mark)
{
    VisitRoutines visits(dm);
    switch (mark) {
    case RegisterMark::Hypertension:
        return visits.GetHypertensionDispensaryState();
    case RegisterMark::Pregnancy:
        return visits.GetPregnancyDispensaryState();
    case RegisterMark::Stroke:
        return visits.GetStrokeDispensaryState();
    }
    return 0;
}

platform::db::ApplyResult SetRegisterMark(TDatamod &dm, RegisterMark mark, int value)
{
    ClientDataSet &patient = *dm.cdsPatient;
    if (!patient.Active() || patient.IsEmpty())
        return {};
    // Only what this routine writes may be merged into the row as read: a
    // card edit under way stays pending as it was.
    const bool otherPending = editing(patient) || patient.ChangeCount() > 0;
    const bool hadPregnancyDate = !patient.FieldByName(QStringLiteral("DATE_PREG")).IsNull();
    if (!editing(patient))
        patient.Edit();
    patient.FieldByName(QString::fromLatin1(columnOf(mark))).SetAsInteger(value);
    // The date of the change goes to the stored row with the mark, or the
    // row as read would no longer match it.
    const QDate today = QDate::currentDate();
    PatientRoutines patients(dm);
    platform::db::ApplyResult written;
    switch (mark) {
    case RegisterMark::Hypertension:
        written = patients.SetPatientHypertensionMark(value, today);
        break;
    case RegisterMark::Pregnancy:
        written = patients.SetPatientPregnancyMark(value, today);
        break;
    case RegisterMark::Stroke:
        written = patients.SetPatientStrokeMark(value, today);
        break;
    }
    // Cancelling drops the mark set above, so the row does not show a value the table never
    // received.
    if (!written) {
        patient.Cancel();
        return written;
    }
    // A date already present is kept; today is filled in only when the pregnancy mark is set to 1
    // and the row had no date before.
    if (mark == RegisterMark::Pregnancy && value == 1 && !hadPregnancyDate)
        patient.FieldByName(QStringLiteral("DATE_PREG")).SetValue(today);
    patient.FieldByName(QStringLiteral("DATE_INPUT")).SetValue(today);
    patient.Post();
    if (!otherPending)
        patient.MergeChangeLog();
    return written;
}

QStringList SyncRegisterMarks(TDatamod &dm)
{
    QStringList errors;
    ClientDataSet &patient = *dm.cdsPatient;
    if (!patient.Active() || patient.IsEmpty())
        return errors;
    for (RegisterMark mark : {RegisterMark::Hypertension, RegisterMark::Pregnancy, RegisterMark::Stroke}) {
        const int state = RegisterMarkState(dm, mark);
        // A mark that already agrees is not written, so its change date stays. A failure is
        // collected and the loop goes on to the next mark.
        if (state != patient.FieldByName(QString::fromLatin1(columnOf(mark))).AsInteger())
            if (const platform::db::ApplyResult set = SetRegisterMark(dm, mark, state); !set && !set.error.isEmpty())
                errors << set.error;
    }
    return errors;
}

void ShowStoredRegisterMarks(TDatamod &dm, bool otherPending)
{
    ClientDataSet &patient = *dm.cdsPatient;
    if (!patient.Active() || patient.IsEmpty())
        return;
    // The order must match the SELECT list, because values are copied by position: index 3 is
    // DATE_PREG in both.
    const char *const columns[] = {"IS_AG", "IS_MI", "IS_PREG", "DATE_PREG", "DATE_INPUT"};
    const auto stored = patient.GetConnection()->query(
        QStringLiteral("SELECT IS_AG, IS_MI, IS_PREG, DATE_PREG, DATE_INPUT FROM PATIENT WHERE IDP = ?"),
        {patient.FieldByName(QStringLiteral("IDP")).AsInteger()});
    if (stored.rows.isEmpty())
        return;
    if (!editing(patient))
        patient.Edit();
    for (int i = 0; i < int(std::size(columns)); ++i)
        patient.FieldByName(QString::fromLatin1(columns[i])).SetValue(stored.rows.first().value(i));
    patient.Post();
    // The caller has to say whether an edit was pending, since the Edit and Post above leave
    // changes of their own.
    if (!otherPending)
        patient.MergeChangeLog();
}

} // namespace routines
