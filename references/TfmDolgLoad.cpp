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

void requireFields(const platform::dbf::DbfTable &t, const QStringList &names)
{
    for (const QString &name : names)
        if (t.fieldIndex(name) < 0)
            throw Error(ErrorKind::File, QStringLiteral("В файле нет поля ") + name + QLatin1Char('.'));
}

// The whole file is read and its records checked before a row is made:
// `key` names each record `accepts` takes.
template <class Accepts, class Work>
TfmDolgLoad::BookFile readAll(const QString &path, const QStringList &fields, const QString &key, Accepts accepts,
                              Work work)
{
    platform::dbf::DbfTable t;
    TfmDolgLoad::BookFile file;
    try {
        t.open(path, platform::dbf::DbfTable::Access::ReadOnly);
        requireFields(t, fields);
    } catch (const platform::dbf::DbfError &e) {
        throw Error(ErrorKind::File, e.message());
    }
    LoadRefusals refusals;
    CheckDbfRecords(t, accepts, {key}, refusals);
    if (refusals.keepOld()) {
        file.refused = refusals.message(kBookNotLoaded);
        return file;
    }
    try {
        for (t.first(); !t.eof(); t.next())
            if (accepts(t))
                file.rows << work(t);
    } catch (const platform::dbf::DbfError &e) {
        throw Error(ErrorKind::File, e.message());
    }
    return file;
}

} // namespace

TfmDolgLoad::BookFile TfmDolgLoad::ReadPosts(const QString &path)
{
    return readAll(path, {QStringLiteral("PRVD"), QStringLiteral("NAME_VD")}, QStringLiteral("PRVD"),
                   [](const platform::dbf::DbfTable &) { return true; },
                   [](const platform::dbf::DbfTable &t) {
                       return Params{{QStringLiteral("P_KOD"), t.asInteger(QStringLiteral("PRVD"))},
                                     {QStringLiteral("P_NAME"), t.asString(QStringLiteral("NAME_VD")).trimmed()}};
                   });
}

QString TfmDolgLoad::HospitalCodeText(int hospitalCode)
{
    return QString::number(hospitalCode).rightJustified(4, QLatin1Char('0'));
}

TfmDolgLoad::BookFile TfmDolgLoad::ReadDepartments(const QString &path, int hospitalCode)
{
    const QString lpu = HospitalCodeText(hospitalCode);
    return readAll(path, {QStringLiteral("LPU"), QStringLiteral("KOD"), QStringLiteral("NAME"), QStringLiteral("KPROFI")},
                   QStringLiteral("KOD"),
                   [&lpu](const platform::dbf::DbfTable &t) { return t.asString(QStringLiteral("LPU")).trimmed() == lpu; },
                   [](const platform::dbf::DbfTable &t) {
                       const qint64 code = t.asInteger(QStringLiteral("KOD"));
                       return Params{{QStringLiteral("P_KOD"), code},
                                     {QStringLiteral("P_NAME"), t.asString(QStringLiteral("NAME")).trimmed()},
                                     {QStringLiteral("P_PL_BEDS"), 0},
                                     {QStringLiteral("P_PL_BDAYS"), 0},
                                     {QStringLiteral("P_SRDLIT"), 0},
                                     {QStringLiteral("P_PL_BOLN"), t.asInteger(QStringLiteral("KPROFI"))},
                                     {QStringLiteral("P_EXTKOD"), code}};
                   });
}

void TfmDolgLoad::ReplaceBook(platform::db::Connection &db, const QString &table, const QString &generator,
                              const QString &insertSql, const QVector<Params> &rows)
{
    {
        platform::db::OwnTransaction tx(db);
        platform::db::deleteDerived(db, table, QString(), {}, "the book the checked file replaces");
        int key = 0;
        for (Params p : rows) {
            p.set(QStringLiteral("P_ID"), ++key);
            db.execute(insertSql, p);
        }
        tx.commit();
    }
    db.setGenerator(generator, rows.size());
}
