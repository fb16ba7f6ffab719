// Every load of the loads' list, whichever library defines it, given files
// it must not take: the stored rows stay and one message says why.
#include "core/routines/LoadRoutine.h"
#include "core/testing/DatamodTest.h"
#include "core/testing/LoadSamples.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using core::testing::SampleRecord;

// Runs every registered load through one cycle: store a valid file, snapshot the load's tables as
// text, then offer bad files and compare the tables with that snapshot after each. The fixture
// supplies the connection and the snapshot; the test body supplies the files.
class LoadsTableTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal failure inside the base SetUp only returns from that function, so it is checked
        // here before the connections are used.
        if (HasFatalFailure())
            return;
        startOnConnections();
    }
    // What the tables hold, as text.
    QStringList contents(const QStringList &tables)
    {
        QStringList out;
        for (const QString &table : tables) {
            out << table;
            // Sorting by the first column keeps two snapshots comparable; without it the server
            // may return rows in any order.
            for (const auto &r : dm->SQLConnection1.query(QStringLiteral("select * from %1 order by 1").arg(table)).rows) {
                QStringList cells;
                // Null is spelled out so that a null turned into an empty string shows as a
                // change.
                for (const QVariant &v : r)
                    cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
                out << cells.join(QLatin1Char('|'));
            }
        }
        return out;
    }
};

TEST_F(LoadsTableTest, EveryLoadKeepsItsRowsFromAFileItMustNotTake)
{
    // With no loads the loop below would pass without checking anything.
    ASSERT_FALSE(registeredLoads().empty());
    QDir(home.path()).mkpath(QStringLiteral("loads"));
    for (const Load *load : registeredLoads()) {
        SCOPED_TRACE(load->name.toStdString());
        const core::testing::LoadSample *sample = core::testing::loadSample(load->name);
        ASSERT_NE(sample, nullptr) << "a load without its sample files";
        const QString path = QDir(home.path()).filePath(QStringLiteral("loads/") + load->fileName);
        if (sample->prepare)
            sample->prepare(dm->SQLConnection1);
        // A whole, valid file loads: the rows that must stay.
        sample->write(path, {{QStringLiteral("1")}, {QStringLiteral("2")}, {QStringLiteral("3")}});
        const LoadOutcome stored = runLoad(*load, dm->SQLConnection1, path, core::testing::sampleContext());
        ASSERT_TRUE(stored.loaded()) << stored.message.toStdString();
        const QStringList before = contents(load->tables);
        // Each table adds one line for its name even when empty, so two empty tables give 2 lines;
        // more than that means at least one row.
        ASSERT_GT(before.size(), load->tables.size()) << "nothing stored";

        struct Case
        {
            const char *what;
            QList<SampleRecord> records;
            bool cut = false;
        };
        // Keys start at 4 because 1 to 3 are stored: a record wrongly taken changes the snapshot.
        QList<Case> cases{
            {"no record", {}},
            {"a record without its key", {{QStringLiteral("4")}, {QString()}}},
            {"a key twice", {{QStringLiteral("4")}, {QStringLiteral("5")}, {QStringLiteral("4")}}},
            {"a file cut short", {{QStringLiteral("4")}, {QStringLiteral("5")}, {QStringLiteral("6")}}, true},
        };
        if (load->clinics)
            cases.append({"another clinic's file", {{QStringLiteral("4"), true}, {QStringLiteral("5"), true}}});
        for (const Case &c : cases) {
            SCOPED_TRACE(c.what);
            sample->write(path, c.records);
            if (c.cut) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                // Integer arithmetic drops the last fifth: 1000 bytes become 800.
                ASSERT_TRUE(file.resize(file.size() * 4 / 5));
            }
            const LoadOutcome refused = runLoad(*load, dm->SQLConnection1, path, core::testing::sampleContext());
            EXPECT_EQ(refused.result, LoadOutcome::Result::Refused);
            EXPECT_TRUE(refused.message.startsWith(load->lead + QLatin1Char(':'))) << refused.message.toStdString();
            EXPECT_TRUE(refused.message.contains(QStringLiteral("прежние данные сохранены.")))
                << refused.message.toStdString();
            // Expectations, not assertions, let the remaining cases run after a mismatch.
            EXPECT_EQ(contents(load->tables), before);
            // A transaction left open would carry over into the next case on this connection.
            EXPECT_FALSE(dm->SQLConnection1.inTransaction());
        }
    }
}

} // namespace
