// The insurer's DBF file of the insured-population refresh, written by the
// tests of the refresh and of the main window's command that runs it.
#pragma once

#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QString>
#include <QVariant>
#include <QVector>

#include <map>

namespace insurer_file {

using Record = std::map<QString, QVariant>;

// A record of clinic 12 with a policy issued a year ago; `values` overrides.
inline Record record(const QString &last, const QString &first, const QDate &birthday, const Record &values = {})
{
    Record r{{"SPOLREF", "0012"},
             {"FIRSTNAME", last},
             {"NAME", first},
             {"SECNAME", QStringLiteral("Иванович")},
             {"DATEBDAY", birthday},
             {"DPOLICY", QDate::currentDate().addYears(-1)},
             {"POL", QStringLiteral("м")},
             {"CMOCOD", "5"},
             {"HOUSE", "0"}};
    for (const auto &[k, v] : values)
        r[k] = v;
    return r;
}

// "insur.dbf" in `folder`, with the insurer's fields and the records; its
// surnames `surnameWidth` characters wide (the register keeps 30).
inline QString write(const QString &folder, const QVector<Record> &records, int surnameWidth = 30)
{
    using platform::dbf::DbfCreator;
    using platform::dbf::DbfTable;
    const QString file = QDir(folder).filePath(QStringLiteral("insur.dbf"));
    DbfCreator creator;
    creator.addFields({"SPOLREF;C;4", "SWCONREF;C;4", QStringLiteral("FIRSTNAME;C;%1").arg(surnameWidth), "NAME;C;30", "SECNAME;C;30",
                       "DATEBDAY;D;8", "SPOLICY;C;10", "NPOLICY;C;16", "DPOLICY;D;8", "ENDPOLICY;D;8",
                       "VPOLIC;N;1", "DATEPRIK;D;8", "PP_TYPE_MO;N;1", "SNILS;C;14", "ENP;C;16",
                       "COATODIST;C;11", "NPREF;N;10", "STRETREF;N;10", "HOUSE;N;4", "KORPUS;C;5",
                       "FLAT;N;4", "NPNAME;C;150", "ADRESS_F;C;150", "KLADR;C;15", "KLADRS;C;20",
                       "PP_UCH;C;4", "PP_PODR;C;4", "POL;C;1", "CMOCOD;N;5", "STATUS;C;2"});
    EXPECT_TRUE(creator.create(file));
    DbfTable table;
    table.open(file, DbfTable::Access::ReadWrite, DbfTable::Share::Exclusive);
    for (const Record &r : records) {
        table.append();
        for (const auto &[name, value] : r) {
            if (value.typeId() == QMetaType::QDate)
                table.setDate(name, value.toDate());
            else
                table.setString(name, value.toString());
        }
        table.post();
    }
    table.close();
    return file;
}

} // namespace insurer_file
