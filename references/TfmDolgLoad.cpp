#include "references/TfmDolgLoad.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/DbfError.h"
#include "platform/dbf/DbfTable.h"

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

template <class Work>
QVector<Params> readAll(const QString &path, const QStringList &fields, Work work)
{
    platform::dbf::DbfTable t;
    QVector<Params> rows;
    try {
        t.open(path, platform::dbf::DbfTable::Access::ReadOnly);
        requireFields(t, fields);
        for (t.first(); !t.eof(); t.next())
            work(t, rows);
    } catch (const platform::dbf::DbfError &e) {
        throw Error(ErrorKind::File, e.message());
    }
    return rows;
}

} // namespace

QVector<Params> TfmDolgLoad::ReadPosts(const QString &path)
{
    return readAll(path, {QStringLiteral("PRVD"), QStringLiteral("NAME_VD")},
                   [](const platform::dbf::DbfTable &t, QVector<Params> &rows) {
                       rows << Params{{QStringLiteral("P_KOD"), t.asInteger(QStringLiteral("PRVD"))},
                                      {QStringLiteral("P_NAME"), t.asString(QStringLiteral("NAME_VD")).trimmed()}};
                   });
}

QString TfmDolgLoad::HospitalCodeText(int hospitalCode)
{
    return QString::number(hospitalCode).rightJustified(4, QLatin1Char('0'));
}

QVector<Params> TfmDolgLoad::ReadDepartments(const QString &path, int hospitalCode)
{
    const QString lpu = HospitalCodeText(hospitalCode);
    return readAll(path, {QStringLiteral("LPU"), QStringLiteral("KOD"), QStringLiteral("NAME"), QStringLiteral("KPROFI")},
                   [&lpu](const platform::dbf::DbfTable &t, QVector<Params> &rows) {
                       if (t.asString(QStringLiteral("LPU")).trimmed() != lpu)
                           return;
                       const qint64 code = t.asInteger(QStringLiteral("KOD"));
                       rows << Params{{QStringLiteral("P_KOD"), code},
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
    db.startTransaction();
    try {
        db.execute(QStringLiteral("DELETE FROM ") + table);
        int key = 0;
        for (Params p : rows) {
            p.set(QStringLiteral("P_ID"), ++key);
            db.execute(insertSql, p);
        }
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
    db.setGenerator(generator, rows.size());
}
