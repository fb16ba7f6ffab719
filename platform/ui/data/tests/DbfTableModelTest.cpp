// The DBF item model: titles, rows of the visible records only, and an edit
// that the field refuses leaving the record as it was.
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/data/DbfTableModel.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::dbf::DbfCreator;
using platform::dbf::DbfTable;
using platform::ui::DbfTableModel;

namespace {

TEST(DbfTableModel, ShowsVisibleRecordsAndWritesEdits)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.dbf"));
    DbfCreator creator;
    creator.addFields({QStringLiteral("NAME_1;C;10;0"), QStringLiteral("FULL_SUM;N;8;2")});
    ASSERT_TRUE(creator.create(path));
    DbfTable table;
    table.open(path);
    for (const char *name : {"Петров", "Сидоров", "Иванов"}) {
        table.append();
        table.setString(0, QString::fromUtf8(name));
        table.setString(1, QStringLiteral("1,5"));
        table.post();
    }
    // Deleting the middle record makes rows and record numbers differ: row 1 must now be the third
    // record, not the second.
    table.go(2);
    table.deleteRecord();

    DbfTableModel model;
    // The model works on this same table object, so the table is declared first and outlives it.
    model.setTable(&table);
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("FULL_SUM"));
    EXPECT_EQ(model.data(model.index(1, 0)).toString(), QStringLiteral("Иванов"));
    EXPECT_EQ(model.recNo(1), 3);

    EXPECT_TRUE(model.setData(model.index(0, 1), QStringLiteral("2,25")));
    // Text that is no number must be refused without losing the 2,25 just written, and the table
    // must be back in Browse rather than left in an unfinished edit.
    EXPECT_FALSE(model.setData(model.index(0, 1), QStringLiteral("много")));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("2,25"));
    EXPECT_EQ(table.state(), DbfTable::State::Browse);

    table.close();
    // The reset follows the close so that the model takes up the closed state, in which it must
    // report neither rows nor columns.
    model.reset();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(model.columnCount(), 0);
}

} // namespace
