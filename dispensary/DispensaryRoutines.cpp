/*
 * Reads and changes the current patient's rows in cdsDispensary and keeps the patient's register
 * marks in step with them. OpenRows loads the rows that the other methods work on. A write or a
 * delete runs as guarded work; on success the change log is merged, and on failure the dataset is
 * put back and the error text is returned instead of shown. WriteRow sets no marks, so
 * MarksAfterAdd is a separate call after a successful add. DeleteCurrentRow updates the marks
 * itself but does not ask DeleteRefusal, which the caller has to do first.
 */
#include "dispensary/DispensaryRoutines.h"

#include "core/CurrentPatient.h"
#include "core/TDatamod.h"
#include "core/TUserInfo.h"
#include "core/qelCommon.h"
#include "core/routines/DispensaryRows.h"
#include "core/routines/RegisterMarks.h"
#include "core/routines/RightCheck.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSetProvider.h"
#include "platform/db/dataset/StoredProc.h"
#include "platform/db/Connection.h"
#include "platform/db/Refusal.h"
#include "platform/db/dataset/GuardedApply.h"

using platform::db::ClientDataSet;
using routines::RegisterMark;

namespace {

// Brings a code to the form used for comparison, so that "I10." and "I10" count as the same code.
QString storedCode(const QString &text)
{
    QString code = text.trimmed();
    if (code.endsWith(QLatin1Char('.')))
        code.chop(1);
    return code;
}

// An invalid date becomes a NULL value, which empties the field.
QVariant dateOrNull(const QDate &d)
{
    return d.isValid() ? QVariant(d) : QVariant();
}

// The patient's register visits of one code.
bool hasVisitOf(ClientDataSet *visits, const QString &column, const QString &code)
{
    // A missing dataset counts as no visits. A closed one is opened here and stays open.
    if (!visits)
        return false;
    if (!visits->Active())
        visits->Open();
    // Only the row's side is normalised, so `code` must already have passed through storedCode.
    // Rows are read by number, without stepping the current record.
    for (int row = 0; row < visits->RecordCount(); ++row)
        if (storedCode(visits->ValueAt(row, visits->FieldByName(column).Index()).toString()) == code)
            return true;
    return false;
}

// A parameter by position: on the client dataset when it has it, else on
// its provider's source.
void setParamAt(TDatamod &dm, ClientDataSet &ds, int index, const QVariant &value)
{
    // The count is tested before the index is used, here and for the provider's source. If neither
    // has a parameter at this position, nothing is set and no error is raised.
    if (ds.Params().Count() > index) {
        ds.Params()[index].Value = value;
        return;
    }
    if (DataSetProvider *p = dm.ProviderOf(&ds); p && p->DataSet() && p->DataSet()->Params().Count() > index)
        p->DataSet()->Params()[index].Value = value;
}

} // namespace

ClientDataSet &DispensaryRoutines::Rows() const
{
    // The result is dereferenced without a test, so the data module must know a dataset of this
    // name.
    return *m_dm.dataSet(QStringLiteral("cdsDispensary"));
}

void DispensaryRoutines::OpenRows(int idp)
{
    ClientDataSet &rows = Rows();
    // The parameter takes effect when the dataset is opened, hence the order: close, set, open.
    rows.Close();
    setParamAt(m_dm, rows, 0, idp);
    rows.Open();
}

void DispensaryRoutines::OpenDiseases()
{
    ClientDataSet &diseases = *m_dm.cdsDiseases;
    setParamAt(m_dm, diseases, 0, QVariant(currentPatient().Key()));
    // For a dataset that is already open, this method only sets the parameter and selects the
    // index; Open is not called again.
    if (!diseases.Active())
        diseases.Open();
    const QString index = QStringLiteral("DISEASES_IND");
    // The index is added once and then reused. It is descending, so the highest F_VISIT_ID comes
    // first, and within a visit the highest F_IS_MAIN_IN_VISIT.
    if (!diseases.IndexExists(index))
        diseases.AddIndex(index, QStringLiteral("F_VISIT_ID;F_IS_MAIN_IN_VISIT;F_ID"), platform::db::IxDescending);
    diseases.SetIndexName(index);
}

// Looks only at the loaded rows, so it can miss what others have stored since; WriteRow makes the
// binding test. `mkb` is compared as given and must come trimmed. If row 12 is the only open row
// of the code, exceptId 0 returns 12 and exceptId 12 returns 0.
int DispensaryRoutines::FindOpenRow(const QString &mkb, int exceptId) const
{
    ClientDataSet &rows = Rows();
    const int id = rows.FieldByName(QStringLiteral("ID")).Index();
    const int code = rows.FieldByName(QStringLiteral("MKB")).Index();
    const int end = rows.FieldByName(QStringLiteral("DATE_END")).Index();
    for (int row = 0; row < rows.RecordCount(); ++row) {
        if (rows.ValueAt(row, code).toString().trimmed() != mkb || !rows.ValueAt(row, end).isNull())
            continue;
        const int rowId = rows.ValueAt(row, id).toInt();
        if (rowId != exceptId)
            return rowId;
    }
    return 0;
}

const QString &DispensaryRoutines::OpenRowExistsText()
{
    return routines::OpenDispensaryRowExistsText();
}

DispensaryRoutines::WriteResult DispensaryRoutines::WriteRow(const DispensaryRowValues &v, bool add)
{
    if (!routines::HoldsRight({&TUserInfo::DISP_EDIT}))
        return {WriteOutcome::Failed, routines::NoRightText()};
    ClientDataSet &rows = Rows();
    const auto field = [&rows](const char *name) -> platform::db::Field & {
        return rows.FieldByName(QString::fromLatin1(name));
    };
    const int patientId = currentPatient().Key();
    // An edited row is itself an open row of its code, so its ID is passed to leave it out of the
    // test. A new row has no ID yet, and 0 leaves out none.
    const int editedId = add ? 0 : field("ID").AsInteger();
    bool openRowExists = false;
    // The list may lack what another desk stored since it was read: the
    // stored rows decide, read after the patient's row is locked, so two
    // desks adding one code at once test one after the other.
    const auto check = [&] {
        platform::db::Connection &c = rows.GetConnection() ? *rows.GetConnection() : m_dm.SQLConnection1;
        if (routines::OpenDispensaryRowStored(c, patientId, v.mkb, editedId)) {
            // The flag is set before the throw because the exception ends the guarded work; after
            // it, the flag tells a duplicate from any other failure.
            openRowExists = true;
            throw platform::db::Refusal();
        }
    };
    const auto fill = [&] {
        // The test comes before anything is changed, so a refused add draws no ID and appends no
        // row.
        check();
        if (add) {
            auto *gen = m_dm.storedProc(QStringLiteral("spIDDispensary"));
            gen->ExecProc();
            // The ID is drawn before Append, so a failure of the procedure leaves no half-made row
            // behind.
            const QVariant id = gen->ParamByName(QStringLiteral("F_ID")).Value;
            rows.Append();
            field("ID").SetValue(id);
            field("IDP").SetAsInteger(patientId);
        } else {
            rows.Edit();
        }
        field("KODVR").SetValue(v.doctorCode);
        // The speciality belongs to the doctor: without a doctor code it is emptied, whatever the
        // caller passed.
        field("KODPROF").SetValue(v.doctorCode.isNull() ? QVariant() : v.doctorSpeciality);
        field("MKB").SetAsString(v.mkb);
        field("DATE_NEXT").SetValue(dateOrNull(v.next));
        field("DATE_LAST").SetValue(dateOrNull(v.last));
        field("DATE_BEGIN").SetValue(dateOrNull(v.begin));
        field("DATE_END").SetValue(dateOrNull(v.end));
        // "None" is stored differently in these two columns: a missing reason becomes NULL, a
        // missing group becomes -1.
        field("REASON_END").SetValue(v.reasonEnd >= 0 ? QVariant(v.reasonEnd) : QVariant());
        field("GRDN").SetAsInteger(v.group >= 0 ? v.group : -1);
        field("W1").SetAsString(v.privilegeCode);
        // Date and user are set on edits as well as adds, so they describe the last write and not
        // the creation of the row.
        field("DATE_INPUT").SetValue(QDate::currentDate());
        field("USER_ID").SetAsInteger(CurrentUser.ID);
        const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
        field("KONSULT").SetAsString(flag(v.konsult));
        field("ADN").SetAsString(flag(v.adn));
        field("NOWST").SetAsString(flag(v.nowSt));
        field("AFTERST").SetAsString(flag(v.afterSt));
        field("OOD").SetValue(dateOrNull(v.ood));
        field("D_APNL").SetValue(dateOrNull(v.apnl));
        field("D_BREAK").SetValue(dateOrNull(v.breakDate));
        // On an edit, a blank article or kind leaves the stored value as it was; passing an empty
        // text does not clear the column.
        if (!v.article.trimmed().isEmpty())
            field("ST22").SetAsString(v.article.trimmed());
        if (!v.kind.isEmpty())
            field("W2").SetAsString(v.kind);
        rows.Post();
    };
    // A refused write gives back the row as it was before: what was typed
    // stays in the editor to be saved again.
    const platform::db::Bookmark at = rows.GetBookmark();
    // Bookmark and checkpoint must be taken before the guarded work, since `fill` moves to a new
    // row or changes the current one.
    const ClientDataSet::ChangeLogCheckpoint before = rows.SaveChangeLog();
    const platform::db::ApplyResult written = platform::db::tryApplyGuarded(
        rows, QStringLiteral("Ошибка 2 при сохранении записи диспансеризации:"), fill,
        platform::db::ErrorSeparators{QString(), QStringLiteral("  ")});
    if (!written) {
        // The log is restored first and the position after it; the bookmark is tested because it
        // may not point to a row any more.
        rows.RestoreChangeLog(before);
        if (at.isValid() && rows.BookmarkValid(at))
            rows.GotoBookmark(at);
        // A duplicate comes back without an error text; OpenRowExistsText holds the wording for
        // it.
        if (openRowExists)
            return {WriteOutcome::OpenRowExists, {}};
        return {WriteOutcome::Failed, written.error};
    }
    // The changes are in the database now. Merging clears them from the log, so the next apply
    // does not send them again.
    rows.MergeChangeLog();
    return {WriteOutcome::Written, {}};
}

QStringList DispensaryRoutines::MarksAfterAdd(const QString &mkb)
{
    QStringList errors;
    const ShownPatientRow patient = currentPatient().RowOf(m_dm);
    // This return skips all three marks, not just the hypertension one: a hypertension code, or a
    // patient whose IS_AG is already set, changes nothing here.
    if (IsHypertensionCode(mkb) || patient.FieldByName(QStringLiteral("IS_AG")).AsInteger() != 0)
        return errors;
    const auto mark = [&](RegisterMark m, int value) {
        // A mark that fails adds its text to the list and does not stop the marks after it.
        if (const platform::db::ApplyResult set = routines::SetRegisterMark(m_dm, m, value); !set && !set.error.isEmpty())
            errors << set.error;
    };
    if (IsPregnancyCode(mkb))
        mark(RegisterMark::Pregnancy, 1);
    if (IsCerebrovascularCode(mkb))
        mark(RegisterMark::Stroke, 1);
    mark(RegisterMark::Hypertension, 3);
    return errors;
}

QString DispensaryRoutines::DeleteRefusal() const
{
    const QString code = storedCode(Rows().FieldByName(QStringLiteral("MKB")).AsString());
    if (IsHypertensionCode(code) && hasVisitOf(m_dm.PatientData(m_dm.cdsVisitsAG), QStringLiteral("KOD_MKB"), code))
        return QStringLiteral("Удаление запрещено: найдены диспансерные АГ-посещения");
    // The stroke visits dataset may be absent; nullptr is then passed on and counts as no visits.
    if (IsCerebrovascularCode(code)
        && hasVisitOf(m_dm.FcdsVisitsMI ? m_dm.PatientData(m_dm.FcdsVisitsMI) : nullptr, QStringLiteral("KOD_MKB"),
                      code))
        return QStringLiteral("Удаление запрещено: найдены диспансерные посещения мозгового инсульта");
    return {};
}

platform::db::ApplyResult DispensaryRoutines::DeleteCurrentRow(QStringList *markErrors)
{
    if (!routines::HoldsRight({&TUserInfo::DISP_EDIT}))
        return {false, routines::NoRightText()};
    ClientDataSet &rows = Rows();
    // Read before the delete, because afterwards the current row is another one or none.
    const bool pregnancyRow = IsPregnancyCode(rows.FieldByName(QStringLiteral("MKB")).AsString());
    // The row goes from the database first: a refused delete changes no mark.
    const platform::db::ApplyResult deleted = platform::db::tryApplyGuarded(
        rows, QStringLiteral("Ошибка при удалении записи диспансеризации"), [&rows] { rows.Delete(); });
    if (!deleted) {
        // Brings the deleted row back into the dataset, so the list again shows what the database
        // holds.
        rows.CancelUpdates();
        return deleted;
    }
    rows.MergeChangeLog();
    const ShownPatientRow patient = currentPatient().RowOf(m_dm);
    const auto mark = [&](RegisterMark m, const char *column, int value) {
        // A mark that already has the wanted value is not written again.
        if (patient.FieldByName(QString::fromLatin1(column)).AsInteger() == value)
            return;
        const platform::db::ApplyResult set = routines::SetRegisterMark(m_dm, m, value);
        if (!set && !set.error.isEmpty() && markErrors)
            *markErrors << set.error;
    };
    // The dataset holds one patient's rows, so empty means that no observation is left and all
    // three marks go to 0.
    if (rows.IsEmpty()) {
        mark(RegisterMark::Stroke, "IS_MI", 0);
        mark(RegisterMark::Hypertension, "IS_AG", 0);
        mark(RegisterMark::Pregnancy, "IS_PREG", 0);
        return deleted;
    }
    mark(RegisterMark::Hypertension, "IS_AG", routines::RegisterMarkState(m_dm, RegisterMark::Hypertension));
    mark(RegisterMark::Stroke, "IS_MI", routines::RegisterMarkState(m_dm, RegisterMark::Stroke));
    // The pregnancy mark is only ever cleared here, and only when the deleted row had a pregnancy
    // code and the register state is 0.
    if (pregnancyRow && routines::RegisterMarkState(m_dm, RegisterMark::Pregnancy) == 0)
        mark(RegisterMark::Pregnancy, "IS_PREG", 0);
    // The result speaks of the deletion alone; marks that failed are reported only through
    // markErrors.
    return deleted;
}
