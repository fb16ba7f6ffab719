// The fund's full.dbf and the federal full_dlo.dbf as the tests write them
// (code page 866 through platform/dbf).
#pragma once

#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <map>

namespace full_list_files {

using Record = std::map<QString, QVariant>;

// Each entry reads name;type;width. The names must match the keys used in insured() and in the
// records tests pass, because write() sets values by field name.
inline const QStringList kInsuredFields = {
    "FIRSTNAME;C;30", "NAME;C;30",    "SECNAME;C;30", "DATEBDAY;D;8", "SPOLICY;C;10", "NPOLICY;C;16",
    "VPOLIC;N;1",     "DPOLICY;D;8",  "ENDPOLICY;D;8", "CMOCOD;C;2",  "CODOUT;C;1",   "SPOLREF;C;4",
    "STATUS;C;1",     "POL;C;1",      "SNILS;C;14",   "ENP;C;16"};

inline const QStringList kPrivilegedFields = {
    "FM;C;20",       "IM;C;15",        "OT;C;15",        "SER_SP;C;6",  "NUM_SP;C;8",    "NPSU;C;14",
    "SEX;C;1",       "DTR;D;8",        "ADRES_PROG;C;200", "TYPE_DOC;C;14", "SER_DOC;C;11", "NUM_DOC;C;9",
    "DATE_DOC;D;8",  "NAMEV_DOC;C;80", "LGOTA;C;20",     "NPREF;C;4",   "STRETREF;C;4", "DAT_WN;D;8"};

// An insured person: surname, first name, patronymic as the list keeps them,
// a birthday and a policy; `more` overrides or adds fields.
inline Record insured(const QString &last, const QString &first, const QString &middle, const QString &series,
                      const QString &number, const Record &more = {})
{
    // CODOUT, STATUS, SNILS, ENP and the two policy dates get no default here, so a test that
    // needs one passes it in `more`.
    Record r{{"FIRSTNAME", last},         {"NAME", first},      {"SECNAME", middle},
             {"DATEBDAY", QDate(1980, 5, 17)}, {"SPOLICY", series}, {"NPOLICY", number},
             {"VPOLIC", 1},               {"CMOCOD", "5"},      {"SPOLREF", "26"},
             {"POL", "М"}};
    // Assignment through operator[] replaces a default as well as adding a key: {{"CMOCOD", "7"}}
    // turns the "5" above into "7". An insert would keep the "5".
    for (const auto &[k, v] : more)
        r[k] = v;
    return r;
}

inline Record privileged(const QString &last, const QString &first, const QString &middle, const QString &series,
                         const QString &number, const Record &more = {})
{
    // Only seven of the privileged fields are filled; document, address and privilege fields come
    // through `more`.
    Record r{{"FM", last}, {"IM", first}, {"OT", middle}, {"SER_SP", series}, {"NUM_SP", number},
             {"SEX", "Ж"}, {"DTR", QDate(1950, 1, 2)}};
    for (const auto &[k, v] : more)
        r[k] = v;
    return r;
}

// Writes `file` (an old one is replaced) with the fields and records;
// records whose number is in `deleted` (1-based) are marked deleted.
inline QString write(const QString &file, const QStringList &fields, const QVector<Record> &records,
                     const QVector<int> &deleted = {})
{
    using platform::dbf::DbfCreator;
    using platform::dbf::DbfTable;
    QFile::remove(file);
    DbfCreator creator;
    creator.addFields(fields);
    // EXPECT rather than ASSERT, because a fatal assertion returns void and would not compile in a
    // function that returns a QString.
    EXPECT_TRUE(creator.create(file));
    DbfTable table;
    table.open(file, DbfTable::Access::ReadWrite, DbfTable::Share::Exclusive);
    // One append and post per record keeps the vector's order, so records[0] becomes record 1. The
    // numbers in `deleted` count on this.
    for (const Record &r : records) {
        table.append();
        for (const auto &[name, value] : r) {
            // The variant's own type picks the setter, not the field's declared type: QDate(1980,
            // 5, 17) goes to setDate, the 1 of VPOLIC to setInteger, and anything else, an empty
            // variant included, is written as text. A date given as a string would therefore reach
            // setString.
            if (value.typeId() == QMetaType::QDate)
                table.setDate(name, value.toDate());
            else if (value.typeId() == QMetaType::Int)
                table.setInteger(name, value.toInt());
            else
                table.setString(name, value.toString());
        }
        table.post();
    }
    // Marking waits until every record is posted, so a number may name any of them: {2} marks the
    // second record.
    for (int rec : deleted) {
        table.go(rec);
        table.deleteRecord();
    }
    // The table was opened exclusively, so it is closed before the path goes to a caller that will
    // open the file itself.
    table.close();
    return file;
}

inline QString writeInsured(const QString &folder, const QVector<Record> &records, const QVector<int> &deleted = {})
{
    return write(QDir(folder).filePath(QStringLiteral("full.dbf")), kInsuredFields, records, deleted);
}

inline QString writePrivileged(const QString &folder, const QVector<Record> &records,
                               const QVector<int> &deleted = {})
{
    return write(QDir(folder).filePath(QStringLiteral("full_dlo.dbf")), kPrivilegedFields, records, deleted);
}

} // namespace full_list_files
