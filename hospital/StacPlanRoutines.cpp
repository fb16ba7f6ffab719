/*
 * Loads, checks, stores and imports the planned rows of the hospital departments through one
 * shared client dataset. Opening puts the ordered statement into the provider's dataset; a new row
 * takes its key from the generator, is checked against the stored table and then applied. The
 * import bypasses the client dataset, writes straight to the table and reopens the rows to show
 * the result.
 */
#include "hospital/StacPlanRoutines.h"

#include "core/TDatamod.h"
#include "platform/db/RowWrite.h"
#include "platform/db/GuardedWork.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSetProvider.h"
#include "platform/db/dataset/GuardedApply.h"
#include "platform/db/ExceptionText.h"

#include <stdexcept>

using platform::db::ClientDataSet;
using platform::db::DataSetState;

namespace hospital {

namespace {

const QString kRowsStatement = QStringLiteral("select * from OTDSVD order by KOD,IDPK");
// The store's box: the sentence, the error's kind and two blanks before its text.
const platform::db::ErrorSeparators kStoreSeparators{QString(), QStringLiteral("  ")};

// Null reads as 0, so CheckRow refuses an unfilled code and a stored 0 alike.
int integer(const ClientDataSet &ds, const char *field)
{
    const auto &f = ds.FieldByName(QString::fromLatin1(field));
    return f.IsNull() ? 0 : f.AsInteger();
}

} // namespace

StacPlanRoutines::StacPlanRoutines(TDatamod &dm) : m_dm(dm) {}

// A missing dataset throws here, so the other methods use the reference without a test.
ClientDataSet &StacPlanRoutines::Rows() const
{
    ClientDataSet *ds = m_dm.dataSet(QStringLiteral("FcdsTarifDF"));
    if (!ds)
        throw std::logic_error("FcdsTarifDF is not made");
    return *ds;
}

void StacPlanRoutines::OpenPlanRows()
{
    ClientDataSet &rows = Rows();
    rows.Close();
    // The statement belongs to the dataset behind the provider, and is set while the client rows
    // are closed so that Open fetches by it.
    m_dm.provider(QStringLiteral("FdspTarifDF"))->DataSet()->SetCommandText(kRowsStatement);
    rows.Open();
}

void StacPlanRoutines::AppendRow()
{
    // The number is fetched before Append, so a failed query leaves no row half begun.
    const QVariant id = m_dm.SQLConnection1.scalar(QStringLiteral("select F_ID from TARIFDF_GEN_ID"));
    ClientDataSet &rows = Rows();
    rows.Append();
    rows.FieldByName(QStringLiteral("ID")).SetAsInteger(id.toInt());
}

// The codes come from the current row, posted or not, while duplicates are counted in the stored
// table.
PlanRefusal StacPlanRoutines::CheckRow()
{
    ClientDataSet &rows = Rows();
    const int kod = integer(rows, "KOD");
    const int idpk = integer(rows, "IDPK");
    if (kod == 0)
        return PlanRefusal::NoDepartment;
    if (idpk == 0)
        return PlanRefusal::NoProfile;
    // The row's own ID is left out, so that changing a row keeps its pair.
    const int same = m_dm.SQLConnection1
                         .scalar(QStringLiteral("select count(*) from OTDSVD where KOD = ? and IDPK = ? and ID <> ?"),
                                 {kod, idpk, rows.FieldByName(QStringLiteral("ID")).AsInteger()})
                         .toInt();
    // With ID 7 stored as KOD 3, IDPK 12, a row with ID 9 and the same pair counts 1 and is
    // refused; row 7 itself counts 0.
    if (same > 0)
        return PlanRefusal::Duplicate;
    return PlanRefusal::None;
}

QString StacPlanRoutines::RefusalText(PlanRefusal refusal)
{
    switch (refusal) {
    case PlanRefusal::NoDepartment:
        return QStringLiteral("Не задан код отделения");
    case PlanRefusal::NoProfile:
        return QStringLiteral("Не задан код профиля койки");
    case PlanRefusal::Duplicate:
        return QStringLiteral("Дубликат сочетания \"Отделение/профиль койки!");
    case PlanRefusal::None:
        break;
    }
    return {};
}

platform::db::ApplyResult StacPlanRoutines::StoreRow()
{
    ClientDataSet &rows = Rows();
    return platform::db::tryApplyGuarded(
        rows, QStringLiteral("Ошибка при сохранении записи:"),
        [&rows] {
            // Posting happens inside the guarded work, so its error comes back in the result too.
            // A row already posted goes straight to the apply.
            if (rows.State() == DataSetState::Edit || rows.State() == DataSetState::Insert)
                rows.Post();
        },
        kStoreSeparators);
}

platform::db::ApplyResult StacPlanRoutines::DeleteRow()
{
    ClientDataSet &rows = Rows();
    // Without a current row there is nothing to delete, and a default result is returned.
    if (rows.IsEmpty())
        return {};
    return platform::db::tryApplyGuarded(rows, QStringLiteral("Ошибка при удалении записи:"), [&rows] { rows.Delete(); },
                                kStoreSeparators);
}

bool StacPlanRoutines::ImportReplacesRows()
{
    ClientDataSet &rows = Rows();
    // Closed rows are opened first, so the answer rests on the table's content.
    if (!rows.Active())
        OpenPlanRows();
    return !rows.IsEmpty();
}

platform::db::ApplyResult StacPlanRoutines::ImportDepartments()
{
    // This must be asked before the delete; it decides where the cursor ends up.
    const bool replacing = ImportReplacesRows();
    ClientDataSet &rows = Rows();
    ClientDataSet *departments = m_dm.dataSet(QStringLiteral("cdsOtdel"));
    if (!departments)
        return {};
    departments->Close();
    departments->Open();
    struct Department
    {
        QVariant kod, name;
    };
    QList<Department> list;
    for (departments->First(); !departments->Eof(); departments->Next())
        list.append({departments->FieldByName(QStringLiteral("KOD")).Value(),
                     departments->FieldByName(QStringLiteral("NAME")).Value()});
    // The list now holds the departments, and the book stays closed; OpenHospitalStays opens it
    // again when needed.
    departments->Close();

    platform::db::Connection &db = m_dm.SQLConnection1;
    platform::db::ApplyResult result;
    result.written = platform::db::runGuarded(
        db,
        [&] {
            platform::db::deleteDerived(db, QStringLiteral("OTDSVD"), QString(), {},
                                        "the plan's departments replaced whole by the departments book, as asked");
            for (const Department &d : list) {
                // The insert gives no IDPK, so a row where it stays null or 0 gets NoProfile from
                // CheckRow until a profile is entered.
                const QVariant id = db.scalar(QStringLiteral("select F_ID from TARIFDF_GEN_ID"));
                db.execute(QStringLiteral("insert into OTDSVD (ID, KOD, NAME) values (?, ?, ?)"), {id, d.kod, d.name});
            }
        },
        [&result](const platform::db::Error &e) {
            result.error =
                platform::db::exceptionErrorText(QStringLiteral("Ошибка при импорте отделений:"), e, kStoreSeparators);
        });
    // The rows are reopened after success and failure alike, showing the new departments or the
    // old rows.
    rows.Close();
    rows.Open();
    if (replacing)
        rows.First();
    else
        rows.Last();
    return result;
}

} // namespace hospital
