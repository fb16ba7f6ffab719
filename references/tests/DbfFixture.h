// Small DBF files for the reload tests: a layout in "NAME;T;Len;Dec" lines
// and rows of field values (QDate, integers, text; a missing field stays
// empty).
#pragma once

#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <gtest/gtest.h>

// Creates the file from the layout, replacing any earlier one of that name, then reopens it
// exclusively, appends one record per row and returns the full path. The file is closed before
// returning, so the caller can open it at once.
inline QString writeDbf(const QString &folder, const QString &fileName, const QStringList &layout,
                        const QVector<QVariantMap> &rows)
{
    const QString path = QDir(folder).filePath(fileName);
    QFile::remove(path);
    platform::dbf::DbfCreator creator;
    creator.addFields(layout);
    EXPECT_TRUE(creator.create(path)) << creator.lastError().message().toStdString();
    platform::dbf::DbfTable t;
    t.open(path, platform::dbf::DbfTable::Access::ReadWrite, platform::dbf::DbfTable::Share::Exclusive);
    for (const QVariantMap &row : rows) {
        t.append();
        for (auto it = row.begin(); it != row.end(); ++it) {
            const QVariant &v = it.value();
            // The type held by the variant picks the setter, not the field type in the layout.
            // Only QDate, int and long long get their own setter; anything else, a double
            // included, is written as its text.
            if (v.metaType().id() == QMetaType::QDate)
                t.setDate(it.key(), v.toDate());
            else if (v.metaType().id() == QMetaType::Int || v.metaType().id() == QMetaType::LongLong)
                t.setInteger(it.key(), v.toLongLong());
            else
                t.setString(it.key(), v.toString());
        }
        t.post();
    }
    t.close();
    return path;
}
