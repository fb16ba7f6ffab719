// KLADR reload from the classifier's DBF files: what is loaded, the
// progress, and that a failure anywhere keeps the old classifier.
#include "core/TDatamod.h"
#include "platform/db/testing/ByHand.h"
#include "core/routines/KladrRoutines.h"

#include "core/testing/DatamodTest.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <stdexcept>

using platform::db::testing::TestDatabase;
using platform::dbf::DbfCreator;
using platform::dbf::DbfTable;

namespace {

// Loads small DBF files, written by the tests themselves, into KLADR and KLADRS and checks the
// stored rows, the returned Outcome and the calls made on the progress bar. SetUp stores three
// settlements and one street under codes beginning with 99, which none of the files carry, so
// counts of 3 and 1 mean that the old data were kept. RecordingProgress logs the bar's steps and
// sets in order, and from that log the tests read how many batches of a thousand were done.
struct RecordingProgress : KladrRoutines::ProgressBar
{
    // Room for ten steps before the bar has to start again; one test lowers it to reach that
    // point.
    int max = 10;
    int position = 0;
    QStringList log;
    int Max() const override { return max; }
    int Position() const override { return position; }
    void SetPosition(int p) override
    {
        // The position follows the calls as a real bar's would, so a caller that asks for it gets
        // a true answer.
        position = p;
        log << QStringLiteral("set %1").arg(p);
    }
    void StepIt() override
    {
        ++position;
        log << QStringLiteral("step");
    }
    void Repaint() override {}
};

struct KladrRecord
{
    // The last two characters of the code tell whether a record is current: 00 is loaded, others
    // such as 51 or 99 are passed over.
    QString name, code;
};

class KladrReloadTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the code below would go on with a half-made fixture.
        if (HasFatalFailure())
            return;
        startOnConnections();
        for (int i = 1; i <= 3; ++i)
            row(QStringLiteral("KLADR"))
                .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Старый %1").arg(i))
                .set(QStringLiteral("CODE"), QStringLiteral("990000000000%1").arg(i))
                .insert();
        row(QStringLiteral("KLADRS"))
            .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Старая"))
            .set(QStringLiteral("CODE"), QStringLiteral("99000000000000100"))
            .insert();
    }
    QString path(const QString &name) const { return QDir(home.path()).filePath(name); }

    // KLADR.dbf; NAME is wider than the column so a test can make the
    // database refuse a row.
    QString writeSettlements(const QVector<KladrRecord> &records)
    {
        // The name is fixed, so a second call in one test writes to the same path; the tests that
        // do so remove the earlier file first.
        const QString file = path(QStringLiteral("KLADR.dbf"));
        DbfCreator creator;
        // Each entry gives a field's name, type, width and decimals. CODE is 13 wide here and 17
        // in the streets' file.
        creator.addFields({"NAME;C;60;0", "SOCR;C;10;0", "CODE;C;13;0", "INDEX;C;6;0", "GNINMB;C;4;0",
                           "UNO;C;4;0", "OCATD;C;11;0", "STATUS;C;1;0"});
        EXPECT_TRUE(creator.create(file));
        DbfTable table;
        table.open(file, DbfTable::Access::ReadWrite, DbfTable::Share::Exclusive);
        for (const KladrRecord &r : records) {
            table.append();
            // Only name and code vary between records. The other fields are constant, so one row
            // checked in full speaks for the rest.
            table.setString(QStringLiteral("NAME"), r.name);
            table.setString(QStringLiteral("SOCR"), QStringLiteral("г"));
            table.setString(QStringLiteral("CODE"), r.code);
            table.setString(QStringLiteral("INDEX"), QStringLiteral("392000"));
            table.setString(QStringLiteral("GNINMB"), QStringLiteral("6829"));
            table.setString(QStringLiteral("UNO"), QString());
            table.setString(QStringLiteral("OCATD"), QStringLiteral("68401000000"));
            table.setString(QStringLiteral("STATUS"), QStringLiteral("2"));
        }
        // Closed before the path is handed back: the table was opened for exclusive use, and the
        // loader has to open the same file.
        table.close();
        return file;
    }
    QString writeStreets(const QVector<KladrRecord> &records)
    {
        const QString file = path(QStringLiteral("KLDRS.dbf"));
        DbfCreator creator;
        creator.addFields({"NAME;C;40;0", "SOCR;C;10;0", "CODE;C;17;0"});
        EXPECT_TRUE(creator.create(file));
        DbfTable table;
        table.open(file, DbfTable::Access::ReadWrite, DbfTable::Share::Exclusive);
        for (const KladrRecord &r : records) {
            table.append();
            table.setString(QStringLiteral("NAME"), r.name);
            table.setString(QStringLiteral("SOCR"), QStringLiteral("ул"));
            table.setString(QStringLiteral("CODE"), r.code);
        }
        table.close();
        return file;
    }
    static QVector<KladrRecord> currentSettlements(int count)
    {
        QVector<KladrRecord> records;
        // The number is padded to nine digits between 68 and 00, which makes 13 characters: 7
        // gives 6800000000700, with the name Пункт 7.
        for (int i = 0; i < count; ++i)
            records.push_back({QStringLiteral("Пункт %1").arg(i), QStringLiteral("68%1").arg(i, 9, 10, QLatin1Char('0'))
                                                                    + QStringLiteral("00")});
        return records;
    }
    int count(const QString &table)
    {
        // The text is appended as it stands, so a caller may add a condition to the table's name,
        // as in "KLADR where CODE starting with '99'".
        return dm->SQLConnection1.scalar(QStringLiteral("select count(*) from ") + table).toInt();
    }

    RecordingProgress progress;
};

TEST_F(KladrReloadTest, CurrentSettlementsReplaceTheOldRowsInBatchesOfAThousand)
{
    // To the 2500 current records two others are added, ending in 51 and 99, one inside the first
    // batch and one at the very end. Of the 2502 in the file, 2500 must arrive.
    QVector<KladrRecord> records = currentSettlements(2500);
    records.insert(10, {QStringLiteral("Переименованный"), QStringLiteral("6800000000151")});
    records.push_back({QStringLiteral("Упразднённый"), QStringLiteral("6800000000299")});

    const KladrRoutines::Outcome loaded = KladrRoutines(*dm).LoadKLADRFromDBF(writeSettlements(records), &progress);
    EXPECT_TRUE(loaded);

    EXPECT_EQ(count(QStringLiteral("KLADR")), 2500);
    // The right total could still include old rows, so their prefix is looked for as well.
    EXPECT_EQ(count(QStringLiteral("KLADR where CODE starting with '99'")), 0);
    // This is the record numbered 7. The file's INDEX and STATUS arrive in columns of other names,
    // INDEX_KLADR and STATUS_KLADR.
    const auto row = dm->SQLConnection1.query(QStringLiteral(
        "select DISPLAY_NAME, SOCR, INDEX_KLADR, GNINMB, UNO, OCATD, STATUS_KLADR from KLADR where CODE = "
        "'6800000000700'"));
    ASSERT_EQ(row.rows.size(), 1);
    EXPECT_EQ(row.rows[0], (platform::db::Row{QStringLiteral("Пункт 7"), QStringLiteral("г"),
                                              QStringLiteral("392000"), QStringLiteral("6829"), QString(),
                                              QStringLiteral("68401000000"), QStringLiteral("2")}));
    // Two full batches step the bar; the last 500 only bring it to its end.
    EXPECT_EQ(progress.log, (QStringList{"step", "step", "set 10", "set 0"}));
    // The routine shows nothing: the window shows the outcome's box.
    EXPECT_TRUE(messages.records().empty());
    EXPECT_EQ(loaded.message.text, QStringLiteral("Успешное завершение загрузки таблицы населенных пунктов КЛАДР."));
    EXPECT_EQ(loaded.message.caption, QStringLiteral("Сообщение"));
    EXPECT_EQ(loaded.message.icon, platform::ui::MessageIcon::Information);
}

TEST_F(KladrReloadTest, ProgressStartsAgainWhenItReachesItsMaximum)
{
    // With a maximum of 2 the second batch fills the bar, so it goes back to 0 before the third
    // one steps it. The end of the load then sets 2 and 0, as it set 10 and 0 for a maximum of 10.
    progress.max = 2;
    EXPECT_TRUE(KladrRoutines(*dm).LoadKLADRFromDBF(writeSettlements(currentSettlements(3000)), &progress));
    EXPECT_EQ(progress.log, (QStringList{"step", "step", "set 0", "step", "set 2", "set 0"}));
}

TEST_F(KladrReloadTest, ARefusedRowHalfWayKeepsEveryOldRow)
{
    QVector<KladrRecord> records = currentSettlements(2500);
    // This is record 1500, inside the second batch. Its 50 characters fit the 60 of the file's
    // field, so the file itself reads well and it is the database that refuses the row.
    records[1499].name = QString(50, QLatin1Char('X')); // DISPLAY_NAME holds 40

    const KladrRoutines::Outcome refused = KladrRoutines(*dm).LoadKLADRFromDBF(writeSettlements(records), &progress);
    EXPECT_FALSE(refused);

    // The first batch had already stepped the bar, yet only the three old rows are there: a reload
    // takes effect as a whole or not at all.
    EXPECT_EQ(count(QStringLiteral("KLADR")), 3);
    // No set follows the step: a refused load of settlements leaves the bar where it stood.
    EXPECT_EQ(progress.log, QStringList{"step"});
    EXPECT_TRUE(messages.records().empty());
    EXPECT_EQ(refused.message.caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(refused.message.icon, platform::ui::MessageIcon::Error);
    // The error's kind has a line of its own after the lead; what follows it is not compared.
    EXPECT_TRUE(refused.message.text.startsWith(
        QStringLiteral("Ошибка при обновлении таблицы населенных пунктов КЛАДР\nEDatabaseError\n")))
        << refused.message.text.toStdString();
}

TEST_F(KladrReloadTest, AnUnreadableFileChangesNothing)
{
    QFile junk(path(QStringLiteral("junk.dbf")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a table at all");
    // Closing writes the text out to disk before the loader opens the file.
    junk.close();

    const struct
    {
        QString file;
        bool streets;
        QString sentence;
    } cases[] = {
        {path(QStringLiteral("missing.dbf")), false, QStringLiteral("Таблица населенных пунктов КЛАДР не загружена")},
        {junk.fileName(), false, QStringLiteral("Таблица населенных пунктов КЛАДР не загружена")},
        {junk.fileName(), true, QStringLiteral("Таблица улиц КЛАДР не загружена")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        progress.log.clear();
        // 4 is neither 0 nor the maximum of 10, so a bar left alone can be told from one that was
        // reset.
        progress.position = 4;
        const KladrRoutines::Outcome failed = c.streets ? KladrRoutines(*dm).LoadKLADRStreetsFromDBF(c.file, &progress)
                                                        : KladrRoutines(*dm).LoadKLADRFromDBF(c.file, &progress);
        EXPECT_FALSE(failed);
        // Both tables are counted in each case, because a failed load of one must not touch the
        // other either.
        EXPECT_EQ(count(QStringLiteral("KLADR")), 3);
        EXPECT_EQ(count(QStringLiteral("KLADRS")), 1);
        // The reason inside the brackets is left open; only the words before and after it are
        // fixed.
        EXPECT_TRUE(failed.message.text.startsWith(c.sentence + QStringLiteral(": файл не прочитан (")))
            << failed.message.text.toStdString();
        EXPECT_TRUE(failed.message.text.endsWith(QStringLiteral("), прежние данные сохранены.")));
        // Only the street routine puts its bar back to 0.
        EXPECT_EQ(progress.position, c.streets ? 0 : 4);
    }
}

TEST_F(KladrReloadTest, AnErrorOfAnotherKindIsShownAndKeepsTheOldRows)
{
    // The caller's progress bar fails with an error that is neither the
    // database's nor the file's.
    struct FailingProgress : RecordingProgress
    {
        // First called when a thousand records are done, so the file below needs more than that;
        // it has 1500.
        void StepIt() override { throw std::runtime_error("bar gone"); }
    } failing;
    // Starts as a success, so the EXPECT_FALSE below passes only if the call really returned a
    // failure.
    KladrRoutines::Outcome result{true, {}};
    EXPECT_NO_THROW(result = KladrRoutines(*dm).LoadKLADRFromDBF(writeSettlements(currentSettlements(1500)), &failing));
    EXPECT_FALSE(result);
    EXPECT_EQ(count(QStringLiteral("KLADR")), 3);
    // For such an error the second line is the plain word Exception and the third is the text of
    // what().
    EXPECT_EQ(result.message.text,
              QStringLiteral("Ошибка при обновлении таблицы населенных пунктов КЛАДР\nException\nbar gone"));
}

TEST_F(KladrReloadTest, StreetsKeepOnlyRecordsCurrentInTheirLastTwoCharacters)
{
    // The second code differs from the first only in ending with 51 instead of 00, and that alone
    // keeps it out.
    const QString file = writeStreets({{QStringLiteral("Ленина"), QStringLiteral("68000001000000100")},
                                       {QStringLiteral("Старая Ленина"), QStringLiteral("68000001000000151")},
                                       {QStringLiteral("Мира"), QStringLiteral("68000001000000200")}});

    const KladrRoutines::Outcome loaded = KladrRoutines(*dm).LoadKLADRStreetsFromDBF(file, &progress);
    EXPECT_TRUE(loaded);

    const auto rows = dm->SQLConnection1.query(QStringLiteral("select DISPLAY_NAME from KLADRS order by CODE"));
    // Two rows also mean that the old street from SetUp is gone.
    ASSERT_EQ(rows.rows.size(), 2);
    EXPECT_EQ(rows.rows[0][0], QStringLiteral("Ленина"));
    EXPECT_EQ(rows.rows[1][0], QStringLiteral("Мира"));
    EXPECT_EQ(loaded.message.text, QStringLiteral("Успешное завершение обновления таблицы улиц КЛАДР.\n\n"
                                                  "Нажмите кнопку ОК для загрузки улиц."));
}

TEST_F(KladrReloadTest, AReloadEndsWithTheFilesRowsAndRewritesOnlyWhatChanged)
{
    // Turns each row into one line with all its columns, sorted by code and name, so two tables
    // compare equal whatever order their rows are stored in. A null is written as <null> to keep
    // it apart from an empty text.
    const auto contents = [this](const QString &table) {
        QStringList out;
        for (const auto &r : dm->SQLConnection1.query(QStringLiteral("select * from ") + table + QStringLiteral(" order by CODE, DISPLAY_NAME")).rows) {
            QStringList cells;
            for (const QVariant &v : r)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    };
    // RDB$DB_KEY is Firebird's address of a stored record. A row deleted and inserted anew as a
    // rule gets another, so equal keys tell that the row stayed in place. The hash keeps one key
    // per CODE, which suits KLADR here because a file that repeats a code is refused.
    const auto recordKeys = [this](const QString &table) {
        QHash<QString, QByteArray> keys;
        for (const auto &r : dm->SQLConnection1.query(QStringLiteral("select CODE, RDB$DB_KEY from ") + table).rows)
            keys.insert(r.at(0).toString(), r.at(1).toByteArray());
        return keys;
    };

    QVector<KladrRecord> records = currentSettlements(1200);
    ASSERT_TRUE(KladrRoutines(*dm).LoadKLADRFromDBF(writeSettlements(records), &progress));
    const QStringList first = contents(QStringLiteral("KLADR"));
    ASSERT_EQ(first.size(), 1200);
    const auto keysBefore = recordKeys(QStringLiteral("KLADR"));

    // The same file again: the same rows, none of them written again.
    ASSERT_TRUE(KladrRoutines(*dm).LoadKLADRFromDBF(path(QStringLiteral("KLADR.dbf")), &progress));
    EXPECT_EQ(contents(QStringLiteral("KLADR")), first);
    EXPECT_EQ(recordKeys(QStringLiteral("KLADR")), keysBefore);

    // A renamed, a dropped and a new settlement: the table is the file's,
    // as a full reload of it (into a fresh database) makes it.
    records[5].name = QStringLiteral("Переименованный");
    // Takes out number 7, code 6800000000700. With one record dropped and one added the total
    // stays 1200, so a count would show no difference and the contents have to be compared.
    records.remove(7);
    records.push_back({QStringLiteral("Новый"), QStringLiteral("6899999999900")});
    QFile::remove(path(QStringLiteral("KLADR.dbf")));
    const QString changed = writeSettlements(records);
    ASSERT_TRUE(KladrRoutines(*dm).LoadKLADRFromDBF(changed, &progress));
    const QStringList reloaded = contents(QStringLiteral("KLADR"));
    {
        // The second database never held the earlier rows, so the load there has nothing to reuse.
        // `other` is declared after `fresh` and is therefore destroyed first, before the database
        // it is connected to.
        TestDatabase fresh(QStringLiteral(VELLOR_SCRIPTM_PATH));
        TDatamod other(home.path(), platform::ui::showBox);
        other.SQLConnection1.connect(fresh.params());
        // Passes no progress bar: the loader has to manage with a null pointer.
        ASSERT_TRUE(KladrRoutines(other).LoadKLADRFromDBF(changed, nullptr));
        QStringList full;
        for (const auto &r : other.SQLConnection1.query(QStringLiteral("select * from KLADR order by CODE, DISPLAY_NAME")).rows) {
            QStringList cells;
            for (const QVariant &v : r)
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            full << cells.join(QLatin1Char('|'));
        }
        EXPECT_EQ(reloaded, full);
    }
    const auto keysAfter = recordKeys(QStringLiteral("KLADR"));
    // The first settlement is the same in both files and keeps its record, although other rows
    // changed in the same load.
    EXPECT_EQ(keysAfter.value(records[0].code), keysBefore.value(records[0].code));
    EXPECT_FALSE(keysAfter.contains(QStringLiteral("6800000000700")));

    // The same file with its records in reverse order: every row is found
    // again, though not where the last code ended.
    std::reverse(records.begin(), records.end());
    QFile::remove(changed);
    ASSERT_TRUE(KladrRoutines(*dm).LoadKLADRFromDBF(writeSettlements(records), &progress));
    EXPECT_EQ(contents(QStringLiteral("KLADR")), reloaded);
    // The keys match those from before the reversal, so the order of the file alone moves no row.
    EXPECT_EQ(recordKeys(QStringLiteral("KLADR")), keysAfter);

    // The streets' table has no key and may hold a code twice from before:
    // each stored row is claimed once, one of them renamed, the other gone.
    platform::db::testing::byHand(dm->SQLConnection1, QStringLiteral("delete from KLADRS"));
    // Two stored rows share one code, and the file below brings that code once, under a third
    // name.
    for (const char *name : {"Ленина", "Старая Ленина"})
        row(QStringLiteral("KLADRS"))
            .set(QStringLiteral("DISPLAY_NAME"), QString::fromUtf8(name))
            .set(QStringLiteral("SOCR"), QStringLiteral("ул"))
            .set(QStringLiteral("CODE"), QStringLiteral("68000001000000100"))
            .insert();
    const QString streets = writeStreets({{QStringLiteral("Новая"), QStringLiteral("68000001000000100")},
                                          {QStringLiteral("Мира"), QStringLiteral("68000001000000200")}});
    ASSERT_TRUE(KladrRoutines(*dm).LoadKLADRStreetsFromDBF(streets, &progress));
    // Новая took over one of the two rows and the other was removed, while Мира came in under a
    // code the table did not have. Without the removal there would be three lines.
    EXPECT_EQ(contents(QStringLiteral("KLADRS")),
              (QStringList{QStringLiteral("Новая|ул|68000001000000100"), QStringLiteral("Мира|ул|68000001000000200")}));
    messages.clear();
}

// A file that names no current settlement or street, or whose records lack
// their code or repeat one, keeps the table and says why.
TEST_F(KladrReloadTest, AFileWithNothingValidToLoadKeepsTheTable)
{
    const QString settlementsLead = QStringLiteral("Таблица населенных пунктов КЛАДР не загружена: ");
    const QString streetsLead = QStringLiteral("Таблица улиц КЛАДР не загружена: ");
    const struct
    {
        const char *what;
        bool streets;
        QVector<KladrRecord> records;
        // Compared in full, counts and record numbers included. Numbers are positions in the file,
        // counted from 1: when records 1 and 3 share a code, record 3 is the rejected one, so the
        // text says 1 of 3 and gives its code after the number. A record without a code is listed
        // by number alone. Records that are merely not current are passed over and not counted as
        // rejected.
        QString message;
    } cases[] = {
        {"no record", false, {}, settlementsLead + "в файле нет ни одной записи для загрузки, прежние данные сохранены."},
        {"no current record", false, {{"Бывший", "6800000000151"}},
         settlementsLead + "в файле нет ни одной записи для загрузки, прежние данные сохранены."},
        {"blank codes", false, {{"Пустой", ""}, {"Пустой", "   "}},
         settlementsLead + "отклонено записей 2 из 2, прежние данные сохранены.\nПричина: в записи нет кода (CODE)\n"
                           "Первые отклонённые записи:\nзапись 1\nзапись 2"},
        {"a blank code among good ones", false, {{"Пункт", "6800000000100"}, {"Пустой", ""}},
         settlementsLead + "отклонено записей 1 из 2, прежние данные сохранены.\nПричина: в записи нет кода (CODE)\n"
                           "Первые отклонённые записи:\nзапись 2"},
        {"a code twice", false, {{"Пункт", "6800000000100"}, {"Пункт 2", "6800000000200"}, {"Он же", "6800000000100"}},
         settlementsLead + "отклонено записей 1 из 3, прежние данные сохранены.\nПричина: код CODE «6800000000100» "
                           "повторяется в файле\nПервые отклонённые записи:\nзапись 3 6800000000100"},
        {"a code twice in a row", false, {{"Пункт", "6800000000100"}, {"Он же", "6800000000100"}},
         settlementsLead + "отклонено записей 1 из 2, прежние данные сохранены.\nПричина: код CODE «6800000000100» "
                           "повторяется в файле\nПервые отклонённые записи:\nзапись 2 6800000000100"},
        {"no current street", true, {{"Бывшая", "68000001000000151"}},
         streetsLead + "в файле нет ни одной записи для загрузки, прежние данные сохранены."},
        {"a street without its code", true, {{"Мира", "68000001000000200"}, {"Пустая", ""}},
         streetsLead + "отклонено записей 1 из 2, прежние данные сохранены.\nПричина: в записи нет кода (CODE)\n"
                       "Первые отклонённые записи:\nзапись 2"},
        {"a street twice", true, {{"Ленина", "68000001000000100"}, {"Ленина", "68000001000000100"}},
         streetsLead + "отклонено записей 1 из 2, прежние данные сохранены.\nПричина: код CODE «68000001000000100» "
                       "повторяется в файле\nПервые отклонённые записи:\nзапись 2 68000001000000100"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Both files go, so that each case writes its own and none is left from the case before.
        QFile::remove(path(QStringLiteral("KLADR.dbf")));
        QFile::remove(path(QStringLiteral("KLDRS.dbf")));
        progress.log.clear();
        progress.position = 4;
        const KladrRoutines::Outcome refused =
            c.streets ? KladrRoutines(*dm).LoadKLADRStreetsFromDBF(writeStreets(c.records), &progress)
                      : KladrRoutines(*dm).LoadKLADRFromDBF(writeSettlements(c.records), &progress);
        EXPECT_FALSE(refused);
        // One rejected record is enough to refuse the file: the good records beside it are not
        // loaded either.
        EXPECT_EQ(count(QStringLiteral("KLADR")), 3);
        EXPECT_EQ(count(QStringLiteral("KLADRS")), 1);
        EXPECT_EQ(refused.message.text, c.message);
        EXPECT_EQ(refused.message.icon, platform::ui::MessageIcon::Error);
        // A settlements bar still at 4 shows that the refusal came without a single step or reset.
        EXPECT_EQ(progress.position, c.streets ? 0 : 4);
    }
    EXPECT_TRUE(messages.records().empty());
}

} // namespace
