// Packing and copying the last registry file, and removing the records the
// fund refused.
#include "registries/RegistryFiles.h"

#include "core/qelCommon.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/testkit/TestKit.h"
#include "registries/RegistryLayout.h"
#include "registries/RegistryRun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::dbf::DbfCreator;
using platform::dbf::DbfTable;
using namespace registries;

namespace {

// Stands in for the progress display that the removal call requires, so the tests need no window;
// only Step leaves a trace, in steps.
struct NoProgress : RunProgress
{
    int steps = 0;
    void Start(int) override {}
    void Step() override { ++steps; }
    void Finish() override {}
    void Reset() override {}
};

// Each test gets its own temporary folder, where the helpers build the input files. Boxes shown
// through platform::ui::showBox collect in messages, which the tests read and clear. The registry
// and rejections tables are passed to RemoveRejectedRecords closed, and the tests expect them
// closed again on return.
class RegistryFilesTest : public platform::ui::testkit::MessagesTest
{
protected:
    QString path(const QString &name) const { return QDir(dir.path()).filePath(name); }

    // A registry of `count` records numbered 1..count, NAME_1 "Пациент n".
    QString makeRegistry(int count)
    {
        DbfTable t;
        DbfCreator c;
        t.setDatabaseName(dir.path());
        t.setTableName(QStringLiteral("a061_017305_240501.DBF"));
        // CreateRegistryDbf leaves the table open on the new file, ready for append. EXPECT is
        // used because a fatal ASSERT cannot stand in a function that returns a value. A count of
        // 0 skips the loop and leaves an empty registry.
        EXPECT_TRUE(CreateRegistryDbf(t, c, 3));
        for (int i = 1; i <= count; ++i) {
            t.append();
            t.setString(QStringLiteral("NAME_1"), QStringLiteral("Пациент %1").arg(i));
            t.setInteger(QStringLiteral("N_ZAP"), i);
            t.post();
        }
        // Closed before the path is handed out, since the removal cannot open a registry that
        // another table holds.
        t.close();
        return t.filePath();
    }
    // The fund's rejections: (N_ZAP, OTKAZ) per record.
    QString makeRejections(const QList<std::pair<int, int>> &rows)
    {
        DbfCreator c;
        c.addFields({QStringLiteral("N_ZAP;N;8;0"), QStringLiteral("OTKAZ;N;3;0"), QStringLiteral("COMMENT;C;20;0")});
        const QString p = path(QStringLiteral("otkaz.dbf"));
        EXPECT_TRUE(c.create(p));
        DbfTable t;
        t.open(p);
        for (const auto &[zap, otkaz] : rows) {
            t.append();
            t.setInteger(QStringLiteral("N_ZAP"), zap);
            t.setInteger(QStringLiteral("OTKAZ"), otkaz);
            t.post();
        }
        t.close();
        return p;
    }
    // Gives each record as N_ZAP:NAME_1 in file order, so comparing one list checks which records
    // remain, in what order, and under which new numbers.
    QStringList registryRows(const QString &p)
    {
        DbfTable t;
        t.open(p);
        QStringList rows;
        for (t.first(); !t.eof(); t.next())
            rows << QStringLiteral("%1:%2").arg(t.asInteger(QStringLiteral("N_ZAP"))).arg(t.asString(QStringLiteral("NAME_1")));
        // Deleting a DBF record by itself only sets a mark and leaves the record in place, so the
        // count is compared with the rows the walk returned.
        EXPECT_EQ(t.recordCount(), rows.size()) << "deleted records left in the file";
        return rows;
    }

    // Declared before the tables, because members are destroyed in reverse order: the tables go
    // first, then the folder with their files.
    QTemporaryDir dir;
    DbfTable registry, rejections;
    NoProgress progress;
};

TEST_F(RegistryFilesTest, PackedArchiveHoldsTheOneFile)
{
    const QString source = makeRegistry(2);
    const QString zip = path(QStringLiteral("a061_017305_240501.zip"));
    const platform::ui::Message told = PackRegistryZip(source, zip);
    ASSERT_EQ(told.icon, platform::ui::MessageIcon::Information) << told.text.toStdString();
    EXPECT_EQ(told.text, QStringLiteral("Упакованный ZIP-файл создан!"));
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    ASSERT_FALSE(unzip.isEmpty()) << "unzip (scripts/deps.sh) is not installed";
    QProcess test;
    test.start(unzip, {QStringLiteral("-t"), zip});
    ASSERT_TRUE(test.waitForFinished(30000));
    EXPECT_EQ(test.exitCode(), 0) << test.readAllStandardOutput().toStdString();
    QProcess list;
    // -Z1 prints bare entry names, one per line, so the output equals this name only if there is a
    // single entry stored without a folder path.
    list.start(unzip, {QStringLiteral("-Z1"), zip});
    ASSERT_TRUE(list.waitForFinished(30000));
    EXPECT_EQ(QString::fromLatin1(list.readAllStandardOutput()).trimmed(), QStringLiteral("a061_017305_240501.DBF"));
}

TEST_F(RegistryFilesTest, ACopyNeverOverwrites)
{
    const QString source = makeRegistry(1);
    const QString target = path(QStringLiteral("copy.dbf"));
    EXPECT_EQ(CopyRegistryFile(source, target), std::nullopt);
    // The copy is replaced with other bytes first; a second copy of the same source would
    // otherwise leave the same content and an overwrite would go unseen.
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
    old.write("old");
    old.close();
    const std::optional<platform::ui::Message> refused = CopyRegistryFile(source, target);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(refused->text.contains(QStringLiteral("copy.dbf")));
    QFile check(target);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("old"));
}

// Of records 1 to 5 only 2 goes: 4 is listed with OTKAZ 0, and 9 matches nothing. The old 3, 4 and
// 5 become 2, 3 and 4 but keep their names, which shows that only the numbers moved.
TEST_F(RegistryFilesTest, RefusedRecordsGoAndTheRestAreRenumbered)
{
    const QString reg = makeRegistry(5);
    // 2 refused, 4 not refused, 9 not in the registry.
    const QString otk = makeRejections({{2, 1}, {4, 0}, {9, 3}});
    ASSERT_TRUE(RemoveRejectedRecords(registry, rejections, reg, otk, progress, platform::ui::showBox));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Удалено записей - 1")});
    EXPECT_EQ(RecordCounter, 1);
    EXPECT_FALSE(registry.isOpen());
    EXPECT_FALSE(rejections.isOpen());
    EXPECT_EQ(registryRows(reg), (QStringList{QStringLiteral("1:Пациент 1"), QStringLiteral("2:Пациент 3"),
                                              QStringLiteral("3:Пациент 4"), QStringLiteral("4:Пациент 5")}));
    // A fresh table reads the count stored in the file's header, which must have dropped from 5 to
    // 4 along with the records.
    DbfTable header;
    header.open(reg);
    EXPECT_EQ(header.header().recordCount, 4u);
}

// The numbers 7, 3, 5 become 1, 2, 3 although the only refusal, 9, matches none of them. The names
// come out empty because NAME_1 is not set here.
TEST_F(RegistryFilesTest, NothingRefusedStillRenumbers)
{
    const QString reg = makeRegistry(0);
    {
        DbfTable t;
        t.open(reg);
        for (int zap : {7, 3, 5}) {
            t.append();
            t.setInteger(QStringLiteral("N_ZAP"), zap);
            t.post();
        }
    }
    const QString otk = makeRejections({{9, 1}});
    ASSERT_TRUE(RemoveRejectedRecords(registry, rejections, reg, otk, progress, platform::ui::showBox));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Удалено записей - 0")});
    EXPECT_EQ(registryRows(reg), (QStringList{QStringLiteral("1:"), QStringLiteral("2:"), QStringLiteral("3:")}));
}

TEST_F(RegistryFilesTest, UnreadableFilesChangeNothing)
{
    const QString reg = makeRegistry(3);
    QFile bad(path(QStringLiteral("bad.dbf")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a table at all");
    bad.close();
    const auto bytes = [](const QString &p) {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Raw bytes are kept, so even a touched header would show, not just a changed record.
    const QByteArray before = bytes(reg);

    EXPECT_FALSE(RemoveRejectedRecords(registry, rejections, reg, bad.fileName(), progress, platform::ui::showBox));
    EXPECT_FALSE(RemoveRejectedRecords(registry, rejections, reg, path(QStringLiteral("missing.dbf")), progress, platform::ui::showBox));
    // A table without the fund's fields is no rejections file either.
    DbfCreator numbersOnly;
    numbersOnly.addField(QStringLiteral("N_ZAP;N;8;0"));
    ASSERT_TRUE(numbersOnly.create(path(QStringLiteral("numbers.dbf"))));
    EXPECT_FALSE(RemoveRejectedRecords(registry, rejections, reg, path(QStringLiteral("numbers.dbf")), progress, platform::ui::showBox));
    // One box for each of the three calls above; the list is then cleared so that the next check
    // counts only its own.
    EXPECT_EQ(messages.texts(), QStringList(3, QStringLiteral("Не удалось открыть файл отказов")));
    messages.clear();

    // A registry another table holds.
    const QString otk = makeRejections({{1, 1}});
    DbfTable holder;
    holder.open(reg);
    EXPECT_FALSE(RemoveRejectedRecords(registry, rejections, reg, otk, progress, platform::ui::showBox));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не удалось открыть файл реестра")});
    holder.close();
    // The rejections table must end up closed even when it is the registry that failed to open.
    EXPECT_FALSE(rejections.isOpen());
    EXPECT_EQ(bytes(reg), before);
}

} // namespace
