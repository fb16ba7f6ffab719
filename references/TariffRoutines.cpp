/*
 * Loads the fund's DBF tariff files into the tariff tables and fills missing clinic codes in an
 * open dataset. Each table has a function that builds a Reload, the recipe of what to accept, bind
 * and insert, and one class, TariffFile, carries out any recipe. Its constructor checks the whole
 * file before the database is touched, store writes the rows, and afterCommit sets the generator.
 * The public Load methods test the file name, clinic and fields, put their choices in a TariffRun
 * and pass it through runLoad; the counts and refusals come back in that same TariffRun.
 */
#include "references/TariffRoutines.h"
#include "platform/db/RowWrite.h"

#include "core/ExceptionText.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/GuardedWork.h"
#include "platform/db/Params.h"
#include "platform/db/Value.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ApplyChanges.h"
#include "platform/dbf/DbfTable.h"
#include "references/DbfRecordChecks.h"
#include "core/routines/LoadRoutine.h"
#include "platform/dbf/DbfError.h"

#include <stdexcept>

#include <QFileInfo>

#include <exception>

using platform::db::Params;
using platform::dbf::DbfTable;

namespace {

// A field the fund's file may lack reads as empty.
QString text(const DbfTable &t, const QString &field)
{
    // DBF pads character fields with blanks; trimming makes a blank field equal to an empty one
    // and lets codes be compared directly.
    return t.fieldIndex(field) < 0 ? QString() : t.asString(field).trimmed();
}

qint64 integer(const DbfTable &t, const QString &field)
{
    // A missing or blank field gives 0 without reading it as a number; other text goes to
    // asInteger, whose error the checking pass reports.
    return text(t, field).isEmpty() ? 0 : t.asInteger(field);
}

// A number column: the field's number as written, NULL when the file has no such field.
QVariant number(const DbfTable &t, const QString &field)
{
    if (t.fieldIndex(field) < 0)
        return {};
    // The value stays a Numeric all the way to the parameter, so a price is not rounded through a
    // double.
    return QVariant::fromValue(t.asNumeric(field));
}

QVariant date(const DbfTable &t, const QString &field)
{
    // A missing field and an empty or invalid date both end as NULL.
    const QDate d = t.fieldIndex(field) < 0 ? QDate() : t.asDate(field);
    return d.isValid() ? QVariant(d) : QVariant();
}

// An empty start admits every record; an empty DAT is earlier than any start.
bool fromStart(const DbfTable &t, const QDate &start)
{
    if (!start.isValid())
        return true;
    // With a start of 1 January 2024 a record of that very day passes, while one of 31 December
    // 2023 or without a date does not.
    const QDate d = t.asDate(QStringLiteral("DAT"));
    return d.isValid() && d >= start;
}

void requireFields(const DbfTable &t, const QStringList &names)
{
    // Stops at the first missing name, so the message names one field even if several are lacking.
    for (const QString &name : names)
        if (t.fieldIndex(name) < 0)
            throw platform::db::Error(platform::db::ErrorKind::File,
                                      QStringLiteral("В файле нет поля ") + name + QLatin1Char('.'));
}

// One reload: what it empties, how it numbers and what it inserts.
struct Reload
{
    QString table;
    // True deletes the table's rows before the first insert; false adds to what is there.
    bool empty = true;
    // Set only for a load that empties the table: restarting a generator over rows that stay would
    // hand out keys already in use.
    QString generator;      // restarted: keys 1..n, the generator n after the commit
    QString keyProcedure;   // appending: keys from the table's procedure
    bool ownKeys = true;    // no generator at all (KSG): keys 1..n
    // The placeholders must match the names params returns, plus P_ID, which store adds.
    QString insertSql;
    // Called for the same record in several passes, so its answer may depend on the record alone;
    // otherwise store could insert records that were never checked.
    std::function<bool(const DbfTable &)> accepts;
    // The fields that tell one tariff from another (all but its prices):
    // the first filled in every record taken, no two records alike in all
    // of them. Those the file lacks read as empty.
    QStringList keyFields;
    // Also called once per accepted record just to test the values, so it must have no side
    // effects.
    std::function<Params(const DbfTable &)> params;
    // Empty: an insert error ends the load. Else, appending, it is reported
    // and the load goes on; replacing, the load goes on to the end, then
    // keeps the old rows and says which records the database refused.
    std::function<QString(qint64 key, const DbfTable &)> failureText;
    // Checked after the emptying, before the first record: true refuses.
    std::function<bool(platform::db::Connection &)> refuse;
};

} // namespace

TariffRoutines::TariffRoutines(TDatamod &dm) : m_db(dm.SQLConnection1) {}

TariffRoutines::TariffRoutines(platform::db::Connection &connection) : m_db(connection) {}

QString TariffRoutines::PaddedClinicCode(const QString &text)
{
    // The files hold the clinic as text with leading zeros, so 17 has to become 0017 to match. A
    // longer code such as 12345 is not cut, and an empty one becomes 0000.
    return text.trimmed().rightJustified(4, QLatin1Char('0'));
}

QString TariffRoutines::DefaultClinicText()
{
    // The hospital's code wins when it is positive. The result is not padded; the loads do that
    // themselves.
    return QString::number(HospitalLpuCode > 0 ? HospitalLpuCode : CurrentLpuCode);
}

QDate TariffRoutines::DefaultStartDate()
{
    // 1 January of the current year, so earlier tariffs are passed over unless the user moves the
    // date.
    return QDate(QDate::currentDate().year(), 1, 1);
}

bool TariffRoutines::IsFileOf(const QString &path, const QStringList &names)
{
    // The folder and the letter case of the path do not matter: in/tarifs.dbf matches TARIFS.DBF.
    // The names given must be in upper case themselves.
    return names.contains(QFileInfo(path).fileName().toUpper());
}

bool TariffRoutines::IsWholeNumber(const QString &text)
{
    // Surrounding blanks and a sign pass; an empty text, 12a and a number beyond int fail.
    bool ok = false;
    text.trimmed().toInt(&ok);
    return ok;
}

namespace {

// What the window hands a tariff load: its opened file, its start and
// clinic, whether the table is replaced, its progress, and where the load
// leaves what it did.
struct TariffRun
{
    // Null when the load is started without a window; TariffFile then opens the file by its path.
    DbfTable *table = nullptr;
    // An invalid date, the default, sets no lower limit.
    QDate start;
    QString clinic;
    bool replace = true;
    // This and reportRow may be left empty; they are tested before each call.
    std::function<void()> recordDone;
    std::function<void(const QString &)> reportRow;
    int inserted = 0;
    // Tells a refused append from a real failure, since both leave store by an exception.
    bool clinicExists = false;
    // Filled after the commit, so a text here means that the rows are stored but the generator was
    // not set.
    QString generatorError;
};

// The append found the clinic's tariffs there: the routine rolls back.
struct ClinicHasTariffs : std::runtime_error
{
    // Thrown to leave store so that the transaction is undone; the result shown to the user comes
    // from clinicExists and not from this text.
    ClinicHasTariffs() : std::runtime_error("the clinic's tariffs are there already") {}
};

using ReloadFor = std::function<Reload(const TariffRun &)>;

// The whole file is read and checked before the table is touched: a file
// that is not whole and valid changes nothing and says why.
class TariffFile : public LoadFile
{
public:
    // Settles the run first, then the open table, then the recipe, because each needs the one
    // before. Afterwards it checks the required fields, the records and the values, and collects
    // what it finds in refusals.
    TariffFile(const ReloadFor &reload, const QStringList &required, const QString &path,
               const LoadContext &context)
    {
        // The cast succeeds only for exactly a TariffRun pointer. Being a pointer, it lets the
        // counts and flags written in store reach the caller's run.
        if (auto *const *given = std::any_cast<TariffRun *>(&context.extra))
            m_run = *given;
        if (!m_run) {
            // Without a window only the clinic is known: no start date, a replacing load and no
            // progress calls.
            m_own.clinic = context.clinicCode;
            m_run = &m_own;
        }
        // A table the window has already opened is used again. Otherwise m_file, a member, keeps
        // the file open until store has read it.
        if (!m_run->table) {
            m_file.open(path, DbfTable::Access::ReadOnly);
            m_run->table = &m_file;
        }
        DbfTable &t = *m_run->table;
        requireFields(t, required);
        m_reload = reload(*m_run);
        // Key fields the file lacks are left out here: they would be empty in every record and
        // could not tell two records apart.
        QStringList keys;
        for (const QString &field : m_reload.keyFields)
            if (t.fieldIndex(field) >= 0)
                keys << field;
        CheckDbfRecords(t, m_reload.accepts, keys, refusals);
        // The value pass is pointless once the records themselves have been refused.
        if (refusals.keepOld())
            return;
        // Every value the insert binds is read now: a number that is none
        // refuses the file, not the transaction.
        try {
            for (t.first(); !t.eof(); t.next()) {
                if (!m_reload.accepts(t))
                    continue;
                try {
                    // The result is thrown away; reading the values is the test. A bad record is
                    // noted by its number and the loop goes on, so the user learns of all such
                    // records at once.
                    m_reload.params(t);
                } catch (const platform::dbf::DbfError &e) {
                    refusals.refuse(QStringLiteral("запись %1").arg(t.recNo()), e.message());
                }
            }
        } catch (const std::exception &e) {
            // Anything else, such as an error while moving through the file or in accepts, makes
            // the file as a whole unreadable.
            refusals.unreadable(ExceptionMessage(e));
        }
    }

    // Empties the table if asked, tests for a refusal, then inserts the accepted records. Whatever
    // it throws ends the load.
    void store(platform::db::Connection &db) override
    {
        DbfTable &t = *m_run->table;
        const Reload &r = m_reload;
        m_run->inserted = 0;
        if (r.empty)
            platform::db::deleteDerived(db, r.table, QString(), {}, "the tariffs the checked file replaces");
        // After an emptying there are no rows left to find, so a replacing load passes this test;
        // it only stops an append for a clinic that has tariffs already.
        if (r.refuse && r.refuse(db)) {
            m_run->clinicExists = true;
            throw ClinicHasTariffs();
        }
        // Last key that was really inserted. It moves only after a successful insert, so if the
        // second of three records fails, the first gets 1 and the third gets 2, and the count
        // equals the highest key.
        qint64 key = 0;
        for (t.first(); !t.eof(); t.next()) {
            if (r.accepts(t)) {
                Params p = r.params(t);
                // The procedure is asked once per accepted record, so a failed insert leaves a gap
                // in its keys; keys counted here have none.
                const qint64 next = r.keyProcedure.isEmpty()
                    ? key + 1
                    : db.scalar(QStringLiteral("SELECT F_ID FROM ") + r.keyProcedure).toLongLong();
                p.set(QStringLiteral("P_ID"), next);
                try {
                    db.execute(r.insertSql, p);
                    key = next;
                    ++m_run->inserted;
                } catch (const std::exception &e) {
                    // Without a text for the failed row the first insert error ends the whole
                    // load.
                    if (!r.failureText)
                        throw;
                    // Firebird undoes only the failed statement: the load goes on.
                    if (r.empty)
                        refusals.refuse(r.failureText(next, t), ExceptionMessage(e));
                    else if (m_run->reportRow)
                        m_run->reportRow(r.failureText(next, t));
                }
            }
            // Called for skipped and failed records too, so the progress runs over the file's full
            // record count.
            if (m_run->recordDone)
                m_run->recordDone();
        }
    }

    // A rollback does not undo a generator: it follows the commit.
    void afterCommit(platform::db::Connection &db) override
    {
        // Empty for an append and for KSG, where there is no generator to set.
        if (m_reload.generator.isEmpty())
            return;
        try {
            // With 120 rows inserted the keys are 1 to 120 and the generator stands at 120, so its
            // next step gives 121.
            db.setGenerator(m_reload.generator, m_run->inserted);
        } catch (const std::exception &e) {
            // The rows are committed by now, so the error is kept as a note and does not turn the
            // load into a failure.
            m_run->generatorError = ExceptionMessage(e);
        }
    }

private:
    // Points to the caller's run or to m_own, and the run's table may point to m_file, so an
    // object of this class must not be copied or moved.
    TariffRun *m_run = nullptr;
    TariffRun m_own;
    DbfTable m_file;
    Reload m_reload;
};

// Wraps a recipe as a registered load. The recipe and the field list are captured by value,
// because the factory is called long after this function has returned.
const Load &tariffLoad(const char *name, const char *file, const char *table, const char *keys,
                       const QStringList &fields, ReloadFor reload)
{
    return registerLoad({QString::fromLatin1(name), QString::fromLatin1(file), kBookNotLoaded,
                         {QString::fromLatin1(table)}, QString::fromLatin1(name) != QLatin1String("KSG"),
                         QString::fromLatin1(keys),
                         [reload, fields](const QString &path, const LoadContext &context) -> std::unique_ptr<LoadFile> {
                             return std::make_unique<TariffFile>(reload, fields, path, context);
                         }});
}

// Runs a registered tariff load over the window's opened file.
TariffLoadResult run(platform::db::Connection &db, const Load &load, DbfTable &t, const QString &path, TariffRun given,
                     const std::function<void()> &recordDone, const std::function<void(const QString &)> &reportRow)
{
    // The parameter is this function's own copy; it stays alive until runLoad returns, and the
    // results are read from it afterwards.
    TariffRun &run = given;
    run.table = &t;
    run.recordDone = recordDone;
    run.reportRow = reportRow;
    const LoadOutcome outcome = runLoad(load, db, path, LoadContext{run.clinic, 0, QDate::currentDate(), &run});
    TariffLoadResult result;
    // Tested before the outcome, because the exception behind it would otherwise be reported as an
    // ordinary failure.
    if (run.clinicExists) {
        result.outcome = TariffLoadResult::ClinicExists;
        return result;
    }
    if (!outcome.loaded()) {
        result.outcome = TariffLoadResult::Failed;
        result.error = outcome.message;
        return result;
    }
    result.inserted = run.inserted;
    // A successful load can still carry an error text here, namely that of the generator.
    result.error = run.generatorError;
    return result;
}

// The refusal of an append: the clinic's tariffs are there already.
std::function<bool(platform::db::Connection &)> clinicHasRows(const QString &table, const QString &clinic)
{
    // The table holds the clinic as a number, so 0017 is looked up as 17. Text that is no number
    // would become 0, which is why the public methods that can append test the clinic first.
    const int code = clinic.trimmed().toInt();
    return [table, code](platform::db::Connection &db) {
        return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table + QStringLiteral(" WHERE LPU = :P_LPU"),
                         {{QStringLiteral("P_LPU"), code}})
                   .toInt() > 0;
    };
}

// These lists name what a file must have; other fields may be missing and read as empty, 0 or
// NULL. They must stay above the loads defined further down, since globals of one file are
// initialised in order and the loads copy them.
const QStringList kCareFields{QStringLiteral("LPU"), QStringLiteral("DAT"), QStringLiteral("OTDEL"),
                              QStringLiteral("SPEC"), QStringLiteral("WID"), QStringLiteral("DAY_PRICE")};
const QStringList kServiceFields{QStringLiteral("COD_USL"), QStringLiteral("DAT"), QStringLiteral("PRICE"),
                                 QStringLiteral("LPUREF")};
const QStringList kDispanserisationFields{QStringLiteral("LPU"), QStringLiteral("DAT"), QStringLiteral("DD_TYPE"),
                                          QStringLiteral("DAY_PRICE")};
const QStringList kStandardFields{QStringLiteral("LPU"), QStringLiteral("DAT"), QStringLiteral("KOD"),
                                  QStringLiteral("DAY_PRICE"), QStringLiteral("FF1_PRICE")};
const QStringList kKsgFields{QStringLiteral("COD_KSG"), QStringLiteral("NAME"), QStringLiteral("PK"),
                             QStringLiteral("DAT")};

// Always replaces the whole table; run.replace is not consulted.
Reload careTariffs(const TariffRun &run)
{
    const QString code = TariffRoutines::PaddedClinicCode(run.clinic);
    const QDate start = run.start;
    Reload r;
    r.table = QStringLiteral("TARIF");
    r.keyFields = {QStringLiteral("OTDEL"), QStringLiteral("SPEC"),     QStringLiteral("WID"),
                   QStringLiteral("DAT"),   QStringLiteral("COD_VMP"),  QStringLiteral("MO_PRIK"),
                   QStringLiteral("VIDPA"), QStringLiteral("TARIF_TYPE"), QStringLiteral("VMP_GR"),
                   QStringLiteral("MKB1")};
    r.generator = QStringLiteral("GEN_TARIF_ID");
    r.insertSql = QStringLiteral("insert into TARIF (ID,OTD,WID,DATEP,PRICE,MTR,SPEC,COD_VMP,VIDPA,TARIF_TYPE,VMP_GR,"
                                 "MKB1) values (:P_ID,:P_OTD,:P_WID,:P_DATEP,:P_PRICE,:P_MTR,:P_SPEC,:P_COD_VMP,"
                                 ":P_VIDPA,:P_TARIF_TYPE,:P_VMP_GR,:P_MKB1)");
    // A record without a clinic applies to everyone and is taken along with the clinic's own: for
    // clinic 17 that means LPU 0017 or blank, but not 0020.
    r.accepts = [code, start](const DbfTable &t) {
        const QString lpu = text(t, QStringLiteral("LPU"));
        return (lpu.isEmpty() || lpu == code) && fromStart(t, start);
    };
    r.params = [](const DbfTable &t) {
        const qint64 otdel = integer(t, QStringLiteral("OTDEL"));
        // Departments 97 and 98 are stored as 99, with the old number kept as the speciality:
        // OTDEL 97 with SPEC 5 becomes OTD 99, SPEC 97. Other departments keep both values.
        const bool merged = otdel == 97 || otdel == 98;
        // Department 171 takes its COD_VMP from MO_PRIK. The whole-number fields the file lacks
        // are stored as 0, while missing prices stay NULL.
        return Params{
            {QStringLiteral("P_OTD"), merged ? 99 : otdel},
            {QStringLiteral("P_SPEC"), merged ? otdel : integer(t, QStringLiteral("SPEC"))},
            {QStringLiteral("P_WID"), integer(t, QStringLiteral("WID"))},
            {QStringLiteral("P_DATEP"), date(t, QStringLiteral("DAT"))},
            {QStringLiteral("P_PRICE"), number(t, QStringLiteral("DAY_PRICE"))},
            {QStringLiteral("P_MTR"), number(t, QStringLiteral("MTR_PRICE"))},
            {QStringLiteral("P_COD_VMP"),
             text(t, otdel == 171 ? QStringLiteral("MO_PRIK") : QStringLiteral("COD_VMP"))},
            {QStringLiteral("P_VIDPA"), integer(t, QStringLiteral("VIDPA"))},
            {QStringLiteral("P_TARIF_TYPE"), integer(t, QStringLiteral("TARIF_TYPE"))},
            {QStringLiteral("P_VMP_GR"), integer(t, QStringLiteral("VMP_GR"))},
            {QStringLiteral("P_MKB1"), text(t, QStringLiteral("MKB1"))},
        };
    };
    return r;
}

// Serves two tables of nearly the same shape; the flag picks the table, its key source, the SQL
// and the extra parameters, which must all agree.
Reload serviceTariffs(const TariffRun &run, bool services)
{
    const QString code = TariffRoutines::PaddedClinicCode(run.clinic);
    const QDate start = run.start;
    Reload r;
    r.table = services ? QStringLiteral("TARIFUSL") : QStringLiteral("TARIFONK");
    r.keyFields = {QStringLiteral("COD_USL"), QStringLiteral("DAT"), QStringLiteral("LPUREF"),
                   QStringLiteral("OKATO_MP"), QStringLiteral("KOD_TAR")};
    r.empty = run.replace;
    // A replacing load numbers from 1 and restarts the generator; an append leaves the old rows
    // and their keys, so it must take new keys from the procedure.
    if (run.replace)
        r.generator = services ? QStringLiteral("GEN_TARIFUSL_ID") : QStringLiteral("GEN_TARIFONK_ID");
    else
        r.keyProcedure = services ? QStringLiteral("TARIFUSL_GEN_ID") : QStringLiteral("TARIFONK_GEN_ID");
    r.refuse = clinicHasRows(r.table, run.clinic);
    // The TARIFONK insert has no KOD_TAR and BASE_PRICE, so params adds those two only for
    // TARIFUSL.
    r.insertSql = services
        ? QStringLiteral("insert into TARIFUSL (ID,COD_USL,DAT,PRICE,MTR_PRICE,LPU,OKATO_MP,KOD_TAR,BASE_PRICE) values "
                         "(:P_ID,:P_COD_USL,:P_DAT,:P_PRICE,:P_MTR_PRICE,:P_LPU,:P_OKATO_MP,:P_KOD_TAR,:P_BASE_PRICE)")
        : QStringLiteral("insert into TARIFONK (ID,COD_USL,DAT,PRICE,MTR_PRICE,LPU,OKATO_MP) values "
                         "(:P_ID,:P_COD_USL,:P_DAT,:P_PRICE,:P_MTR_PRICE,:P_LPU,:P_OKATO_MP)");
    r.accepts = [code, start](const DbfTable &t) {
        if (!fromStart(t, start))
            return false;
        if (text(t, QStringLiteral("LPUREF")) == code)
            return true;
        // Another clinic's tariff counts where it has a base price.
        const QVariant base = number(t, QStringLiteral("BASE_PRICE"));
        // If the file has no BASE_PRICE the value is invalid, and only the clinic's own records
        // remain. With a start date that fits, another clinic's record with 150.00 is taken, one
        // with 0 is not.
        return base.isValid() && base.value<platform::db::Numeric>().toDouble() > 0;
    };
    r.params = [services](const DbfTable &t) {
        Params p{
            {QStringLiteral("P_COD_USL"), text(t, QStringLiteral("COD_USL"))},
            {QStringLiteral("P_DAT"), date(t, QStringLiteral("DAT"))},
            {QStringLiteral("P_PRICE"), number(t, QStringLiteral("PRICE"))},
            {QStringLiteral("P_MTR_PRICE"), number(t, QStringLiteral("MTR_PRICE"))},
            {QStringLiteral("P_LPU"), integer(t, QStringLiteral("LPUREF"))},
            {QStringLiteral("P_OKATO_MP"), text(t, QStringLiteral("OKATO_MP"))},
        };
        if (services) {
            p.set(QStringLiteral("P_KOD_TAR"), integer(t, QStringLiteral("KOD_TAR")));
            p.set(QStringLiteral("P_BASE_PRICE"), number(t, QStringLiteral("BASE_PRICE")));
        }
        return p;
    };
    // Having this text makes row errors survivable for the service tables: key 41 and code B01
    // read as "41 B01" in the report.
    r.failureText = [](qint64 key, const DbfTable &t) {
        return QString::number(key) + QLatin1Char(' ') + text(t, QStringLiteral("COD_USL"));
    };
    return r;
}

Reload dispanserisationTariffs(const TariffRun &run)
{
    const QString code = TariffRoutines::PaddedClinicCode(run.clinic);
    const QDate start = run.start;
    Reload r;
    r.table = QStringLiteral("TARIFDD");
    r.keyFields = {QStringLiteral("DD_TYPE"), QStringLiteral("DD_STAGE"), QStringLiteral("DAT"),
                   QStringLiteral("DD_POL"),  QStringLiteral("DD_VOZR"),  QStringLiteral("COD_USL"),
                   QStringLiteral("LPU"),     QStringLiteral("OB_TYPE"),  QStringLiteral("GR_OBSL"),
                   QStringLiteral("OTDEL"),   QStringLiteral("IS_VIH")};
    // As with the services, replacing restarts the generator and appending asks the procedure for
    // each key.
    r.empty = run.replace;
    if (run.replace)
        r.generator = QStringLiteral("GEN_TARIFDD_ID");
    else
        r.keyProcedure = QStringLiteral("TARIFDD_GEN_ID");
    r.refuse = clinicHasRows(r.table, run.clinic);
    r.insertSql = QStringLiteral("insert into TARIFDD (ID,DD_TYPE,DD_STAGE,DATEP,PRICE,POL,VOZR,COD_USL,LPU,OU,GROB,"
                                 "OTDEL,ISVIH) values (:P_ID,:P_DD_TYPE,:P_DD_STAGE,:P_DATEP,:P_PRICE,:P_POL,:P_VOZR,"
                                 ":P_COD_USL,:P_LPU,:P_OU,:P_GROB,:P_OTDEL,:P_ISVIH)");
    // Stricter than the care tariffs: a record without a clinic is not taken.
    r.accepts = [code, start](const DbfTable &t) {
        return text(t, QStringLiteral("LPU")) == code && fromStart(t, start);
    };
    r.params = [](const DbfTable &t) {
        // The clinic is stored as a number, 0017 as 17, which is the form clinicHasRows searches
        // for in a later append.
        return Params{
            {QStringLiteral("P_DD_TYPE"), integer(t, QStringLiteral("DD_TYPE"))},
            {QStringLiteral("P_DD_STAGE"), integer(t, QStringLiteral("DD_STAGE"))},
            {QStringLiteral("P_DATEP"), date(t, QStringLiteral("DAT"))},
            {QStringLiteral("P_PRICE"), number(t, QStringLiteral("DAY_PRICE"))},
            {QStringLiteral("P_POL"), text(t, QStringLiteral("DD_POL"))},
            {QStringLiteral("P_VOZR"), integer(t, QStringLiteral("DD_VOZR"))},
            {QStringLiteral("P_COD_USL"), text(t, QStringLiteral("COD_USL"))},
            {QStringLiteral("P_LPU"), integer(t, QStringLiteral("LPU"))},
            {QStringLiteral("P_OU"), text(t, QStringLiteral("OB_TYPE"))},
            {QStringLiteral("P_GROB"), integer(t, QStringLiteral("GR_OBSL"))},
            {QStringLiteral("P_OTDEL"), integer(t, QStringLiteral("OTDEL"))},
            {QStringLiteral("P_ISVIH"), integer(t, QStringLiteral("IS_VIH"))},
        };
    };
    return r;
}

// Replaces the whole table whatever the run says, and takes only the clinic's own records.
Reload standardTariffs(const TariffRun &run)
{
    const QString code = TariffRoutines::PaddedClinicCode(run.clinic);
    const QDate start = run.start;
    Reload r;
    r.table = QStringLiteral("TARIFST");
    r.keyFields = {QStringLiteral("KOD"), QStringLiteral("DAT")};
    r.generator = QStringLiteral("GEN_TARIFST_ID");
    r.insertSql = QStringLiteral("insert into TARIFST (ID,KOD,DATEN,DAY_PRICE,FF1_PRICE) values "
                                 "(:P_ID,:P_KOD,:P_DATEN,:P_DAY,:P_FF1)");
    r.accepts = [code, start](const DbfTable &t) {
        return text(t, QStringLiteral("LPU")) == code && fromStart(t, start);
    };
    r.params = [](const DbfTable &t) {
        return Params{
            {QStringLiteral("P_KOD"), text(t, QStringLiteral("KOD"))},
            {QStringLiteral("P_DATEN"), date(t, QStringLiteral("DAT"))},
            {QStringLiteral("P_DAY"), number(t, QStringLiteral("DAY_PRICE"))},
            {QStringLiteral("P_FF1"), number(t, QStringLiteral("FF1_PRICE"))},
        };
    };
    return r;
}

// Ignores the run: the groups belong to no clinic, and the start is fixed. With neither generator
// nor key procedure the keys are simply counted from 1.
Reload ksgGroups(const TariffRun &)
{
    const QDate first(2023, 1, 1);
    Reload r;
    r.table = QStringLiteral("KSG");
    r.keyFields = {QStringLiteral("COD_KSG"), QStringLiteral("DAT")};
    r.insertSql = QStringLiteral("insert into KSG (ID,COD_KSG,NAME,KP,DATEV,TIPK,KSG_OLD,DAT_END,DET,V006,NOT_KUS) "
                                 "values (:P_ID,:P_KOD,:P_NAME,:P_PK,:P_DATEV,:P_TIP,:P_KSGO,:PDATE,:PDET,:PV006,:PKUS)");
    // A group dated before 1 January 2023 or without a date is passed over.
    r.accepts = [first](const DbfTable &t) { return fromStart(t, first); };
    r.params = [](const DbfTable &t) {
        // A group without a former code is stored with the text 0 and not with an empty one.
        const QString old = text(t, QStringLiteral("COD_KSG2"));
        // The field is optional, and asBool is asked only when it exists; a file without it gives
        // 0.
        const bool notKus = t.fieldIndex(QStringLiteral("NOT_KUS")) >= 0 && t.asBool(QStringLiteral("NOT_KUS"));
        // The name is cut to 150 characters before binding. PK is read directly, without a test
        // for the field, because kKsgFields demands it.
        return Params{
            {QStringLiteral("P_KOD"), text(t, QStringLiteral("COD_KSG"))},
            {QStringLiteral("P_NAME"), text(t, QStringLiteral("NAME")).left(150)},
            {QStringLiteral("P_PK"), t.asFloat(QStringLiteral("PK"))},
            {QStringLiteral("P_DATEV"), date(t, QStringLiteral("DAT"))},
            {QStringLiteral("P_TIP"), text(t, QStringLiteral("TYPE_KSG"))},
            {QStringLiteral("P_KSGO"), old.isEmpty() ? QStringLiteral("0") : old},
            {QStringLiteral("PDATE"), date(t, QStringLiteral("DAT_END"))},
            {QStringLiteral("PDET"), integer(t, QStringLiteral("IS_DET"))},
            {QStringLiteral("PV006"), integer(t, QStringLiteral("V006"))},
            {QStringLiteral("PKUS"), notKus ? 1 : 0},
        };
    };
    return r;
}

// The loads' list holds each tariff table's load as a replacing one for
// the whole file; the windows add their start, clinic and choice. The care
// tariffs merge departments 97 and 98 and the services read the clinic's
// code as a number, so no stored columns name their rows one to one.
const Load &careLoad = tariffLoad("TARIF", "TARIFS.DBF", "TARIF", "", kCareFields, careTariffs);
// The lambdas only fix the flag, so that one recipe function can serve both service tables.
const Load &servicesLoad = tariffLoad("TARIFUSL", "PRSKCENA.DBF", "TARIFUSL", "", kServiceFields,
                                      [](const TariffRun &run) { return serviceTariffs(run, true); });
const Load &mrtLoad = tariffLoad("TARIFONK", "PRSKONK.DBF", "TARIFONK", "", kServiceFields,
                                 [](const TariffRun &run) { return serviceTariffs(run, false); });
const Load &dispanserisationLoad =
    tariffLoad("TARIFDD", "TAR_DD.DBF", "TARIFDD", "", kDispanserisationFields, dispanserisationTariffs);
const Load &standardLoad = tariffLoad("TARIFST", "TAR_STND.DBF", "TARIFST", "KOD, DATEN", kStandardFields, standardTariffs);
const Load &ksgLoad = tariffLoad("KSG", "KSG.DBF", "KSG", "COD_KSG, DATEV", kKsgFields, ksgGroups);

// Opening the file fails on a damaged or foreign file; a field it lacks too.
TariffLoadResult missingField(DbfTable &file, const QStringList &fields)
{
    // Turns the exception of requireFields into a result, so a window gets its answer before
    // runLoad is started. TariffFile repeats the test for loads that do not come through a window.
    TariffLoadResult result;
    try {
        requireFields(file, fields);
    } catch (const std::exception &e) {
        result.outcome = TariffLoadResult::Failed;
        result.error = ExceptionMessage(e);
    }
    return result;
}

} // namespace

// The name is tested first, then the fields, and only then does the load start. The clinic need
// not be a number here, as it is only compared as padded text.
TariffLoadResult TariffRoutines::LoadCareTariffs(DbfTable &file, const QString &path, const QDate &start,
                                                 const QString &clinic)
{
    if (!IsFileOf(path, {QStringLiteral("TARIFS.DBF")}))
        return TariffLoadResult{TariffLoadResult::OtherFile, 0, {}};
    if (auto bad = missingField(file, kCareFields); bad.outcome == TariffLoadResult::Failed)
        return bad;
    TariffRun r;
    r.start = start;
    r.clinic = clinic;
    return run(m_db, careLoad, file, path, r, RecordDone, ReportRow);
}

TariffLoadResult TariffRoutines::LoadServiceTariffs(DbfTable &file, const QString &path, ServiceTariffTable table,
                                                    const QDate &start, const QString &clinic, bool replace)
{
    // Either file name passes for either table; the table argument alone decides where the rows
    // go.
    if (!IsFileOf(path, {QStringLiteral("PRSKCENA.DBF"), QStringLiteral("PRSKONK.DBF")}))
        return TariffLoadResult{TariffLoadResult::OtherFile, 0, {}};
    // An append looks the clinic up as a number, so text that is none is refused before anything
    // is read.
    if (!IsWholeNumber(clinic))
        return TariffLoadResult{TariffLoadResult::BadClinic, 0, {}};
    if (auto bad = missingField(file, kServiceFields); bad.outcome == TariffLoadResult::Failed)
        return bad;
    TariffRun r;
    r.start = start;
    r.clinic = clinic;
    r.replace = replace;
    return run(m_db, table == ServiceTariffTable::Services ? servicesLoad : mrtLoad, file, path, r, RecordDone,
               ReportRow);
}

// Same order of tests as for the services: file name, clinic, fields, then the load.
TariffLoadResult TariffRoutines::LoadDispanserisationTariffs(DbfTable &file, const QString &path, const QDate &start,
                                                             const QString &clinic, bool replace)
{
    if (!IsFileOf(path, {QStringLiteral("TAR_DD.DBF")}))
        return TariffLoadResult{TariffLoadResult::OtherFile, 0, {}};
    if (!IsWholeNumber(clinic))
        return TariffLoadResult{TariffLoadResult::BadClinic, 0, {}};
    if (auto bad = missingField(file, kDispanserisationFields); bad.outcome == TariffLoadResult::Failed)
        return bad;
    TariffRun r;
    r.start = start;
    r.clinic = clinic;
    r.replace = replace;
    return run(m_db, dispanserisationLoad, file, path, r, RecordDone, ReportRow);
}

// Takes no replace choice, since the standards are always replaced as a whole.
TariffLoadResult TariffRoutines::LoadStandardTariffs(DbfTable &file, const QString &path, const QDate &start,
                                                     const QString &clinic)
{
    if (!IsFileOf(path, {QStringLiteral("TAR_STND.DBF")}))
        return TariffLoadResult{TariffLoadResult::OtherFile, 0, {}};
    if (auto bad = missingField(file, kStandardFields); bad.outcome == TariffLoadResult::Failed)
        return bad;
    TariffRun r;
    r.start = start;
    r.clinic = clinic;
    return run(m_db, standardLoad, file, path, r, RecordDone, ReportRow);
}

TariffLoadResult TariffRoutines::LoadKsgGroups(DbfTable &file, const QString &path)
{
    if (!IsFileOf(path, {QStringLiteral("KSG.DBF")}))
        return TariffLoadResult{TariffLoadResult::OtherFile, 0, {}};
    if (auto bad = missingField(file, kKsgFields); bad.outcome == TariffLoadResult::Failed)
        return bad;
    // An empty run is enough: ksgGroups reads neither clinic nor start from it.
    return run(m_db, ksgLoad, file, path, TariffRun{}, RecordDone, ReportRow);
}

// Gives the clinic to every row whose LPU is NULL and saves them together. Returns true only if
// rows were changed and saved; false means there was nothing to do, and a failure is thrown.
bool TariffRoutines::FillMissingClinic(platform::db::ClientDataSet &rows, int clinicCode)
{
    if (!rows.Active() || rows.IsEmpty())
        return false;
    bool changed = false;
    try {
        for (rows.First(); !rows.Eof(); rows.Next()) {
            platform::db::Field &lpu = rows.FieldByName(QStringLiteral("LPU"));
            // Only NULL counts as missing; a stored 0 is left alone.
            if (!lpu.IsNull())
                continue;
            rows.Edit();
            lpu.SetAsInteger(clinicCode);
            rows.Post();
            changed = true;
        }
        // Puts the cursor back on the first row whether or not anything was changed.
        rows.First();
        if (!changed)
            return false;
        const auto apply = [&rows] { platform::db::applyChangesOrThrow(rows); };
        if (!rows.GetConnection())
            apply();
        else if (auto error = platform::db::runGuarded(*rows.GetConnection(), apply))
            throw *error;
    } catch (...) {
        // A row still being edited is dropped first, then the posted but unsaved changes are
        // cancelled, so the grid does not show clinics that were not stored. The caller still gets
        // the error.
        platform::db::dropPendingRow(rows);
        rows.CancelUpdates();
        rows.First();
        throw;
    }
    return true;
}
