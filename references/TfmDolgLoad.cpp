/*
 * Replaces the posts or the departments table with the rows of a DBF file. Each book is described
 * by a registered load whose function opens the file, checks it and collects insert parameters in
 * memory. The object it returns later deletes the old rows, inserts the new ones and, after the
 * commit, moves the key generator. The public methods only choose the load and fill its context.
 */
#include "references/TfmDolgLoad.h"
#include "platform/db/RowWrite.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/DbfError.h"
#include "platform/dbf/DbfTable.h"
#include "references/DbfRecordChecks.h"

using platform::db::Error;
using platform::db::ErrorKind;
using platform::db::Params;

namespace {

// Refuses a file that lacks a needed column, naming the column, before its records are checked.
void requireFields(const platform::dbf::DbfTable &t, const QStringList &names)
{
    for (const QString &name : names)
        if (t.fieldIndex(name) < 0)
            throw Error(ErrorKind::File, QStringLiteral("В файле нет поля ") + name + QLatin1Char('.'));
}

// A book's file read whole: its rows with keys 1..n to come.
class BookFile : public LoadFile
{
public:
    BookFile(QString table, QString insertSql) : m_table(std::move(table)), m_insertSql(std::move(insertSql)) {}

    void store(platform::db::Connection &db) override
    {
        platform::db::deleteDerived(db, m_table, QString(), {}, "the book the checked file replaces");
        int key = 0;
        // Each parameter set is copied, so P_ID is added to the copy and `rows` stays as read.
        // Three rows get the keys 1, 2 and 3 in file order.
        for (Params p : rows) {
            p.set(QStringLiteral("P_ID"), ++key);
            db.execute(m_insertSql, p);
        }
    }
    void afterCommit(platform::db::Connection &db) override
    {
        // The generator is set to the last key given: after three posts GEN_DOLG_ID holds 3.
        db.setGenerator(QStringLiteral("GEN_") + m_table + QStringLiteral("_ID"), rows.size());
    }

    QVector<Params> rows;

private:
    QString m_table, m_insertSql;
};

// The whole file is read and its records checked before a row is made:
// `key` names each record `accepts` takes.
template <class Accepts, class Work>
std::unique_ptr<LoadFile> readAll(const QString &path, const QString &table, const QString &insertSql,
                                  const QStringList &fields, const QString &key, Accepts accepts, Work work)
{
    platform::dbf::DbfTable t;
    auto file = std::make_unique<BookFile>(table, insertSql);
    t.open(path, platform::dbf::DbfTable::Access::ReadOnly);
    requireFields(t, fields);
    CheckDbfRecords(t, accepts, {key}, file->refusals);
    // The file object goes back with its refusals and no rows, so the caller learns why the old
    // book is kept.
    if (file->refusals.keepOld())
        return file;
    // The second pass uses the same filter as the check, so the rows made are the ones that were
    // checked.
    for (t.first(); !t.eof(); t.next())
        if (accepts(t))
            file->rows << work(t);
    return file;
}

// Takes every record: PRVD becomes KOD and NAME_VD becomes the trimmed NAME. The context is not
// used.
const Load &postsLoad = registerLoad(
    {QStringLiteral("DOLG"), QStringLiteral("V021.DBF"), kBookNotLoaded, {QStringLiteral("DOLG")}, false, QStringLiteral("KOD"),
     [](const QString &path, const LoadContext &) {
         return readAll(path, QStringLiteral("DOLG"),
                        QStringLiteral("insert into DOLG (ID,KOD,NAME) values (:P_ID, :P_KOD, :P_NAME)"),
                        {QStringLiteral("PRVD"), QStringLiteral("NAME_VD")}, QStringLiteral("PRVD"),
                        [](const platform::dbf::DbfTable &) { return true; },
                        [](const platform::dbf::DbfTable &t) {
                            return Params{{QStringLiteral("P_KOD"), t.asInteger(QStringLiteral("PRVD"))},
                                          {QStringLiteral("P_NAME"), t.asString(QStringLiteral("NAME_VD")).trimmed()}};
                        });
     }});

const Load &departmentsLoad = registerLoad(
    {QStringLiteral("OTDEL"), QStringLiteral("OTDELS.DBF"), kBookNotLoaded, {QStringLiteral("OTDEL")}, true, QStringLiteral("KOD"),
     [](const QString &path, const LoadContext &context) {
         // The comparison is between texts: hospital 12 matches an LPU of "0012" but not "12".
         const QString lpu = TfmDolgLoad::HospitalCodeText(context.clinicNumber);
         return readAll(
             path, QStringLiteral("OTDEL"),
             QStringLiteral("insert into OTDEL (ID,KOD,NAME,PL_BEDS,PL_BDAYS,SRDLIT,PL_BOLN,EXTKOD) values "
                            "(:P_ID, :P_KOD, :P_NAME, :P_PL_BEDS, :P_PL_BDAYS, :P_SRDLIT, :P_PL_BOLN, :P_EXTKOD)"),
             {QStringLiteral("LPU"), QStringLiteral("KOD"), QStringLiteral("NAME"), QStringLiteral("KPROFI")},
             QStringLiteral("KOD"),
             [lpu](const platform::dbf::DbfTable &t) { return t.asString(QStringLiteral("LPU")).trimmed() == lpu; },
             [](const platform::dbf::DbfTable &t) {
                 // The department's code fills both KOD and EXTKOD, and PL_BOLN comes from KPROFI.
                 // The file supplies no value for the other three numbers, so they start at 0.
                 const qint64 code = t.asInteger(QStringLiteral("KOD"));
                 return Params{{QStringLiteral("P_KOD"), code},
                               {QStringLiteral("P_NAME"), t.asString(QStringLiteral("NAME")).trimmed()},
                               {QStringLiteral("P_PL_BEDS"), 0},
                               {QStringLiteral("P_PL_BDAYS"), 0},
                               {QStringLiteral("P_SRDLIT"), 0},
                               {QStringLiteral("P_PL_BOLN"), t.asInteger(QStringLiteral("KPROFI"))},
                               {QStringLiteral("P_EXTKOD"), code}};
             });
     }});

} // namespace

LoadOutcome TfmDolgLoad::LoadPosts(platform::db::Connection &db, const QString &path)
{
    return runLoad(postsLoad, db, path, LoadContext{});
}

QString TfmDolgLoad::HospitalCodeText(int hospitalCode)
{
    return QString::number(hospitalCode).rightJustified(4, QLatin1Char('0'));
}

LoadOutcome TfmDolgLoad::LoadDepartments(platform::db::Connection &db, const QString &path, int hospitalCode)
{
    LoadContext context;
    // The hospital number reaches the record filter only through this context.
    context.clinicNumber = hospitalCode;
    return runLoad(departmentsLoad, db, path, context);
}
