// The schedule script file: what the export writes, the restore's round
// trip, the lines it refuses to run, a restore failing half-way, and the
// main window's items around them.
#include "ScheduleFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/InsuredRefreshHost.h"
#include "core/Registry.h"
#include "core/routines/ScheduleScriptRoutines.h"
#include "patients/api/MainWindowLinks.h"
#include "schedule/ScheduleScriptCommands.h"

#include "platform/db/Transaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace {

// What the main window's progress bar was asked to do.
class RecordingProgress : public InsuredRefreshHost
{
public:
    void ShowFilterOff() override {}
    void ShowPatientCount(int) override {}
    void ShowProgress(int maximum) override
    {
        // Each start of the bar adds one entry and sets the position back to zero, so the list
        // shows how often the bar was started and with what maximum.
        shown << maximum;
        position = 0;
        visible = true;
    }
    void StepProgress() override { ++position; }
    // Does nothing on purpose of the record: the position stays as the last step left it, for the
    // test to read.
    void FinishProgress() override {}
    void HideProgress() override { visible = false; }
    void ShowRecordNumber(int) override {}
    QList<int> shown;
    int position = 0;
    bool visible = false;
};

// Gives the tests a script file to read and write and a text picture of the schedule. Most of them
// take that picture before a restore and compare it afterwards.
class ScheduleScriptTest : public ScheduleFixture
{
protected:
    void SetUp() override
    {
        ScheduleFixture::SetUp();
        // Opening a file for writing does not create its folder, so writeScript would fail without
        // this.
        QDir(home.path()).mkpath(QStringLiteral("FILIAL"));
    }
    void TearDown() override
    {
        // The registry is shared by the program, and a test may leave in it a link that refers to
        // its own local variables. Clearing it keeps later tests from calling such a link.
        registry().Clear();
        ScheduleFixture::TearDown();
    }

    // Each call gives a new object. Failure() is read from the object that ran the import, so a
    // test that wants the message keeps that object in a variable.
    ScheduleScriptRoutines routines() { return ScheduleScriptRoutines(db()); }

    // A file that is absent or cannot be opened reads as empty, so callers compare the content
    // rather than rely on an error.
    QByteArray script() const
    {
        QFile f(ScheduleScriptRoutines::ScriptPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The bytes go out unchanged, without text mode, so callers write the "\r\n" themselves. A
    // failed ASSERT leaves only this helper, not the test.
    void writeScript(const QByteArray &text)
    {
        QFile f(ScheduleScriptRoutines::ScriptPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }

    // Elements and slots as text, one line each, in key order.
    std::string schedule() { return scheduleLines().join(QLatin1Char('\n')).toStdString(); }
    // Elements become "M" lines and slots "D" lines. Patient and user stand side by side and
    // CPECIALZ comes last; the round trip test edits the expected text by these places, so
    // changing the column order means changing that test too.
    QStringList scheduleLines()
    {
        QStringList out;
        for (const auto &r : rows().query(QStringLiteral("SELECT ID_ELEMENT, ID_SUBJECT, SUBJ_KIND, INTERNET FROM "
                                                         "SCHEDULE_MASTER ORDER BY ID_ELEMENT"))
                                 .rows)
            out << QStringLiteral("M %1 %2 %3 %4").arg(r[0].toString(), r[1].toString(), r[2].toString(),
                                                       r[3].toString());
        for (const auto &r :
             rows().query(QStringLiteral("SELECT ID_ELEMENT, WORK_DATE, START_TIME, END_TIME, RESERVED, FORE, "
                                         "ID_PATIENT, ID_USER, BLOCKED, INTERNET, CPECIALZ FROM SCHEDULE_DETAIL "
                                         "ORDER BY ID_ELEMENT, WORK_DATE, START_TIME"))
                 .rows) {
            QStringList cells;
            // A null is spelled out, so it differs from an empty text and from 0. Times keep hours
            // and minutes only.
            for (const QVariant &v : r)
                cells << (v.isNull() ? QStringLiteral("null")
                          : v.typeId() == QMetaType::QTime ? v.toTime().toString(QStringLiteral("hh:mm"))
                                                           : v.toString());
            out << QStringLiteral("D ") + cells.join(QLatin1Char(' '));
        }
        return out;
    }

    // Counts which of the six named triggers are switched off, from Firebird's system table. Zero
    // after a restore, successful or not, means the schedule's own rules are in force.
    int inactiveTriggers()
    {
        return count(QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_INACTIVE = 1 AND "
                                    "RDB$TRIGGER_NAME IN ('SCHEDULE_DETAIL_BD', 'SCHEDULE_DETAIL_BI', "
                                    "'SCHEDULE_DETAIL_BU', 'SCHEDULE_MASTER_BD', 'SCHEDULE_MASTER_BI', "
                                    "'SCHEDULE_MASTER_BU')"));
    }

    // Builds a slot line in the export's form: "09:00" becomes '09:00:00.0000'. The patient is
    // passed as text so that it can be a number or the word null; the user is always null. The
    // first arg() fills %1, and the four strings then take %2 to %5 in order.
    QString slotLine(int elem, const QDate &day, const char *from, const char *to, const char *patient)
    {
        return QStringLiteral("INSERT INTO SCHEDULE_DETAIL (ID_ELEMENT,WORK_DATE, START_TIME, END_TIME, RESERVED, "
                              "FORE, ID_PATIENT, ID_USER, BLOCKED, INTERNET) VALUES (%1,'%2','%3:00.0000','%4:00.0000',"
                              "0,0,%5,null,0,1)")
            .arg(elem)
            .arg(day.toString(Qt::ISODate), QString::fromLatin1(from), QString::fromLatin1(to),
                 QString::fromLatin1(patient));
    }
};

} // namespace

// The export of an empty schedule is three lines that yield nothing to
// restore: restored, they keep the schedule there is (below).
TEST_F(ScheduleScriptTest, EmptyScheduleWritesThreeLines)
{
    platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM SCHEDULE_MASTER"));
    routines().ExportScheduleScript();
    // The generator line says 0 because no element is left. Deleting rows does not lower a
    // Firebird generator, so the number does not simply repeat the generator's value.
    EXPECT_EQ(script(), QByteArray("A\r\nE\r\nSET GENERATOR GEN_SCHEDULE_MASTER_ID TO 0\r\n"));
}

// Four things are lost on the way: a patient who is not in the database, the user with the large
// number, the CPECIALZ mark and the users' links to elements in IDR. The rest must come back
// exactly, and rows added since the export must go.
TEST_F(ScheduleScriptTest, RoundTripKeepsTheScheduleAndDropsWhatCannotTravel)
{
    addUser(5, QStringLiteral("REG"), QStringLiteral("x"), 2);
    addUser(1500000001, QStringLiteral("BRANCH"), QStringLiteral("x"), 2);
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE USERS SET IDR = ? WHERE ID_USERS = 5"), {first});
    const QDate day = monday.addDays(8);
    // Quarter-hour steps give four slots, each with its own case: 09:00 an ordinary booking, 09:15
    // the absent patient, 09:30 the other user, 09:45 reserved.
    addSlots(first, day, "09:00", "10:00", at("00:15"));
    addSlots(second, day, "11:00", "12:00");
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE SCHEDULE_MASTER SET INTERNET = '0' WHERE ID_ELEMENT = ?"), {second});
    // Written straight to the table, since one of the patients does not exist. FORE is set too, so
    // the comparison shows whether the preliminary mark survives.
    const auto book = [&](const char *start, int patient, int user) {
        platform::db::testing::byHand(rows(), QStringLiteral("UPDATE SCHEDULE_DETAIL SET ID_PATIENT = ?, ID_USER = ?, FORE = '1' "
                                      "WHERE ID_ELEMENT = ? AND WORK_DATE = ? AND START_TIME = ?"),
                       {patient, user, first, day, at(start)});
    };
    book("09:00", 7, 5);
    book("09:15", 999, 5); // a patient no longer in the database
    book("09:30", 7, 1500000001);
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE SCHEDULE_DETAIL SET BLOCKED = '1', CPECIALZ = '1' WHERE ID_ELEMENT = ?"),
                   {second});
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE SCHEDULE_DETAIL SET RESERVED = '1' WHERE ID_ELEMENT = ? AND START_TIME = ?"),
                   {first, at("09:45")});
    // Taken before the export and before the changes below; the expected text is worked out from
    // it.
    const QStringList before = scheduleLines();

    routines().ExportScheduleScript();
    // Whatever the database holds meanwhile goes.
    platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM SCHEDULE_DETAIL WHERE ID_ELEMENT = ?"), {second});
    // A third element and a generator at 50 are in neither the file nor the old schedule, so both
    // must be gone after the restore.
    element(3);
    rows().execute(QStringLiteral("SET GENERATOR GEN_SCHEDULE_MASTER_ID TO 50"));

    ASSERT_TRUE(routines().ImportScheduleScript());
    QStringList expected = before;
    for (QString &line : expected) {
        // Patient and user are neighbouring cells, so " 999 5 " picks out the 09:15 booking: its
        // patient becomes null while its user 5 stays. The spaces keep the match to whole cells.
        line.replace(QStringLiteral(" 999 5 "), QStringLiteral(" null 5 "));
        line.replace(QStringLiteral(" 1500000001 "), QStringLiteral(" null "));
        // CPECIALZ is the last cell and comes back as 0, whatever it was. One character is cut
        // off, which relies on the value being one character long.
        if (line.startsWith(QLatin1String("D ")))
            line = line.left(line.size() - 1) + QLatin1Char('0');
    }
    EXPECT_EQ(schedule(), expected.join(QLatin1Char('\n')).toStdString());
    // GEN_ID with a step of 0 reads the generator without moving it. It stands at the largest key
    // of the file, not at the 50 set above.
    EXPECT_EQ(scalar(QStringLiteral("SELECT GEN_ID(GEN_SCHEDULE_MASTER_ID, 0) FROM RDB$DATABASE")).toInt(), second);
    // User 5 pointed at the first element before the restore; the link is cleared even though an
    // element with that key exists again.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM USERS WHERE IDR IS NOT NULL")), 0);
    EXPECT_EQ(inactiveTriggers(), 0);
}

// The file's lines are never run as statements: a line that is not one of
// the export's forms is skipped, and a file with any skipped line keeps the
// old schedule, saying once how many were skipped, why, and the first few.
TEST_F(ScheduleScriptTest, OnlyTheExportsLinesAreRun)
{
    const QDate day = monday.addDays(1);
    // The slot lies on the second element, which the file does not mention, so a restore that went
    // ahead would visibly lose it.
    addSlots(second, day, "12:00", "13:00");
    const std::string before = schedule();
    // Each line departs from the export's forms in its own way: another statement, a subquery in
    // place of a value, a second statement after a semicolon, quotes doubled inside a date,
    // another generator, or plain text of 300 characters.
    const QStringList hostile = {
        QStringLiteral("DELETE FROM PATIENT"),
        QStringLiteral("INSERT INTO SCHEDULE_MASTER (ID_ELEMENT, ID_SUBJECT, SUBJ_KIND, INTERNET) VALUES "
                       "(40,(SELECT MAX(IDP) FROM PATIENT),0,1)"),
        QStringLiteral("INSERT INTO SCHEDULE_MASTER (ID_ELEMENT, ID_SUBJECT, SUBJ_KIND, INTERNET) VALUES "
                       "(41,1,0,1); DELETE FROM PATIENT"),
        QStringLiteral("INSERT INTO SCHEDULE_DETAIL (ID_ELEMENT,WORK_DATE, START_TIME, END_TIME, RESERVED, FORE, "
                       "ID_PATIENT, ID_USER, BLOCKED, INTERNET) VALUES (1,'x'' or ''1',"
                       "'09:00:00.0000','09:30:00.0000',0,0,null,null,0,1)"),
        QStringLiteral("SET GENERATOR GEN_IDP TO 0"),
        QStringLiteral("SET GENERATOR GEN_SCHEDULE_MASTER_ID TO 1; DELETE FROM PATIENT"),
        QString(300, QLatin1Char('X')),
    };
    // The first element, its slot, the markers and the generator line are in proper form, so the
    // file is refused for its other lines and not for being empty or incomplete.
    QStringList lines = {QStringLiteral("INSERT INTO SCHEDULE_MASTER (ID_ELEMENT, ID_SUBJECT, SUBJ_KIND, INTERNET) "
                                        "VALUES (%1,1,0,1)")
                             .arg(first)};
    lines << hostile << QStringLiteral("A") << slotLine(first, day, "09:00", "09:30", "7") << QStringLiteral("E")
          << QStringLiteral("SET GENERATOR GEN_SCHEDULE_MASTER_ID TO 1");
    // The last line is 100000 characters long. The file then has 13 lines: the element, the 7
    // above, "A", the slot, "E", the generator line and this one. With it 8 are skipped, the
    // figures expected in the message.
    writeScript(lines.join(QStringLiteral("\r\n")).toLatin1() + "\r\n" + QByteArray(100000, 'Y') + "\r\n");
    const int generator = scalar(QStringLiteral("SELECT GEN_ID(GEN_SCHEDULE_MASTER_ID, 0) FROM RDB$DATABASE")).toInt();

    ScheduleScriptRoutines restore = routines();
    EXPECT_FALSE(restore.ImportScheduleScript());
    // The fixture's single patient is still there, so none of the deletions in the file took
    // effect.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT")), 1);
    EXPECT_EQ(schedule(), before);
    EXPECT_EQ(scalar(QStringLiteral("SELECT GEN_ID(GEN_SCHEDULE_MASTER_ID, 0) FROM RDB$DATABASE")).toInt(), generator);
    EXPECT_EQ(inactiveTriggers(), 0);
    // The routine shows nothing: its window shows what it hands back.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    const QStringList told = restore.Failure().split(QLatin1Char('\n'));
    // Checked first, because the fixed positions read below need that many lines.
    ASSERT_GE(told.size(), 8) << told.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(told.at(0).startsWith(QStringLiteral("Расписание не восстановлено: пропущено строк 8 из 13")))
        << told.at(0).toStdString();
    EXPECT_TRUE(told.at(1).startsWith(QStringLiteral("Причина: "))) << told.at(1).toStdString();
    // The skipped lines are listed from the fourth line of the message, numbered by their place in
    // the file. The second one is longer than 100 characters, so it is cut there and ends with an
    // ellipsis.
    EXPECT_EQ(told.mid(3, 2), (QStringList{QStringLiteral("строка 2: DELETE FROM PATIENT"),
                                           QStringLiteral("строка 3: ") + hostile.at(1).left(100) + QChar(0x2026)}));
    messages.clear();
}

// A file that yields no element and no slot (the export's markers and
// generator line alone among them), or whose lines the database refuses,
// leaves the old schedule and its generator with one message.
TEST_F(ScheduleScriptTest, AFileWithNothingToRestoreKeepsTheOldSchedule)
{
    const QDate day = monday.addDays(8);
    addSlots(first, day, "09:00", "10:00");
    // The booking leaves one row in the slot log; the loop expects that count to stay at 1, so a
    // refused restore must not add to the log either.
    data->Book(first, day, at("09:00"), 7, 0);
    const std::string before = schedule();
    const int generator = scalar(QStringLiteral("SELECT GEN_ID(GEN_SCHEDULE_MASTER_ID, 0) FROM RDB$DATABASE")).toInt();
    const QByteArray element = QStringLiteral("INSERT INTO SCHEDULE_MASTER (ID_ELEMENT, ID_SUBJECT, SUBJ_KIND, "
                                              "INTERNET) VALUES (%1,1,0,1)\r\n")
                                   .arg(first)
                                   .toLatin1();
    struct Case
    {
        const char *what;
        QByteArray file;
        QString told;   // the message's first line begins so
        QStringList shown;
    } cases[] = {
        {"an empty file", "", QStringLiteral("Расписание не восстановлено: в файле нет ни одной строки выгрузки"), {}},
        {"blank lines only", "\r\n   \r\n\n",
         QStringLiteral("Расписание не восстановлено: в файле нет ни одной строки выгрузки"), {}},
        {"an empty schedule's export", "A\r\nE\r\nSET GENERATOR GEN_SCHEDULE_MASTER_ID TO 0\r\n",
         QStringLiteral("Расписание не восстановлено: в файле нет ни одной строки выгрузки"), {}},
        {"the markers alone", "A\r\nE\r\n",
         QStringLiteral("Расписание не восстановлено: файл неполон (нет строки генератора после \"E\")"), {}},
        {"the generator line alone", "SET GENERATOR GEN_SCHEDULE_MASTER_ID TO 5\r\n",
         QStringLiteral("Расписание не восстановлено: пропущено строк 1 из 1"), {}},
        {"a text of another kind", "Hello\r\nworld\r\n",
         QStringLiteral("Расписание не восстановлено: пропущено строк 2 из 2"),
         {QStringLiteral("строка 1: Hello"), QStringLiteral("строка 2: world")}},
        {"a slot of an element the file lacks", element + "A\r\n" + slotLine(77, day, "10:00", "10:30", "null").toLatin1()
                                                     + "\r\nE\r\nSET GENERATOR GEN_SCHEDULE_MASTER_ID TO 1\r\n",
         QStringLiteral("Расписание не восстановлено: пропущено строк 1 из 5"),
         {QStringLiteral("строка 3: ") + slotLine(77, day, "10:00", "10:30", "null").left(100) + QChar(0x2026)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The recorded messages would otherwise carry over from one case to the next.
        messages.clear();
        writeScript(c.file);
        ScheduleScriptRoutines restore = routines();
        EXPECT_FALSE(restore.ImportScheduleScript());
        EXPECT_EQ(schedule(), before);
        EXPECT_EQ(scalar(QStringLiteral("SELECT GEN_ID(GEN_SCHEDULE_MASTER_ID, 0) FROM RDB$DATABASE")).toInt(),
                  generator);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM NII_SCHEDULE_DETAIL_LOG")), 1);
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        const QStringList told = restore.Failure().split(QLatin1Char('\n'));
        EXPECT_TRUE(told.at(0).startsWith(c.told)) << told.at(0).toStdString();
        // An empty list means the case makes no claim about the listed lines, not that none are
        // expected.
        if (!c.shown.isEmpty()) {
            EXPECT_EQ(told.mid(3), c.shown);
        }
    }
    messages.clear();
}

// The export's end ("E" and the generator line) is required, and every
// element and slot holds its key once: a file cut short anywhere, or with a
// record whose key is blank or repeated, keeps the schedule and its
// bookings, and says why.
TEST_F(ScheduleScriptTest, AFileCutShortOrWithABadKeyKeepsTheScheduleAndItsBookings)
{
    const QDate day = monday.addDays(8);
    // Three hours in quarter-hour steps are 12 slots, and the second element gets as many: 24 in
    // all.
    addSlots(first, day, "09:00", "12:00", at("00:15"));
    addSlots(second, day, "09:00", "12:00", at("00:15"));
    data->Book(first, day, at("09:00"), 7, 0);
    data->Book(second, day, at("11:45"), 7, 0);
    routines().ExportScheduleScript();
    // Splitting at "\n" leaves the "\r" on each piece, so joining the pieces with "\n" gives back
    // the original line ends.
    const QList<QByteArray> exported = script().split('\n');
    // The file has 2 elements, "A", 24 slots, "E" and the generator line, 29 lines, and the split
    // adds an empty piece after the last line end. The cuts below count on this.
    ASSERT_EQ(exported.size(), 30);
    // The database's schedule has changed since: a day more.
    addSlots(first, monday.addDays(9), "14:00", "15:00");
    const std::string before = schedule();

    // Keeps the first lines of the export whole, each with its line end. With 29 lines in all,
    // cut(14) stops among the slots, cut(26) loses the last slot, "E" and the generator line, and
    // cut(28) loses the generator line alone.
    const auto cut = [&](int lines) { return exported.mid(0, lines).join('\n') + '\n'; };
    const int all = int(exported.size()) - 1; // the last is empty after the final line end
    QByteArray withoutKey = cut(all);
    withoutKey.replace("VALUES (" + QByteArray::number(second) + ",2,0,", "VALUES (null,2,0,");
    // If the pattern did not match, the file would be unchanged and the case would test a good
    // export.
    ASSERT_NE(withoutKey, cut(all));
    QByteArray twice = cut(all);
    const int firstSlot = twice.indexOf("INSERT INTO SCHEDULE_DETAIL");
    // Copies the first slot's line, its line end included, in front of itself. Every line is then
    // still in proper form, and only the repeated key is wrong.
    twice.insert(firstSlot, twice.mid(firstSlot, twice.indexOf('\n', firstSlot) + 1 - firstSlot));
    const struct
    {
        const char *what;
        QByteArray file;
        QString told;
    } cases[] = {
        {"cut at half its lines", cut(all / 2), QStringLiteral("файл неполон (нет строки конца выгрузки \"E\")")},
        {"cut after its last slot but one", cut(all - 3),
         QStringLiteral("файл неполон (нет строки конца выгрузки \"E\")")},
        {"cut before its generator line", cut(all - 1),
         QStringLiteral("файл неполон (нет строки генератора после \"E\")")},
        {"an element without its key", withoutKey, QStringLiteral("Причина: в записи нет ключа (ID_ELEMENT)")},
        {"a slot twice", twice, QStringLiteral("повторяется в файле")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        writeScript(c.file);
        ScheduleScriptRoutines restore = routines();
        EXPECT_FALSE(restore.ImportScheduleScript());
        EXPECT_EQ(schedule(), before);
        EXPECT_TRUE(messages.texts().isEmpty());
        const QString told = restore.Failure();
        EXPECT_TRUE(told.startsWith(QStringLiteral("Расписание не восстановлено: "))) << told.toStdString();
        // The cause may stand on a later line of the message than the heading, so the whole text
        // is searched.
        EXPECT_TRUE(told.contains(c.told)) << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("прежние данные сохранены")));
    }
    messages.clear();
    // The uncut export restores, which shows that the refusals came from the damage done to each
    // copy.
    writeScript(cut(all));
    ASSERT_TRUE(routines().ImportScheduleScript());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SCHEDULE_DETAIL WHERE ID_PATIENT = 7")), 2);
    // Exactly the 24 exported slots remain: the day added after the export is replaced along with
    // the rest.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SCHEDULE_DETAIL")), 24);
}

// A generator line lower than the keys restored sets the generator to the
// largest key: the next new element takes a free key.
TEST_F(ScheduleScriptTest, TheGeneratorIsSetToAtLeastTheLargestKeyRestored)
{
    routines().ExportScheduleScript();
    QByteArray file = script();
    file.replace("SET GENERATOR GEN_SCHEDULE_MASTER_ID TO " + QByteArray::number(second),
                 "SET GENERATOR GEN_SCHEDULE_MASTER_ID TO 0");
    // Makes sure the replacement found its line; otherwise the file would still carry the right
    // number and the test would pass for nothing.
    ASSERT_TRUE(file.contains("TO 0\r\n"));
    writeScript(file);
    ASSERT_TRUE(routines().ImportScheduleScript());
    // The larger of the two wins: the file says 0, the largest restored key is that of the second
    // element. A generator left at 0 would hand out 1 next, and could run into the keys just
    // restored.
    EXPECT_EQ(scalar(QStringLiteral("SELECT GEN_ID(GEN_SCHEDULE_MASTER_ID, 0) FROM RDB$DATABASE")).toInt(), second);
    const int third = element(3);
    EXPECT_GT(third, second);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SCHEDULE_MASTER")), 3);
}

// The restore's way past the schedule's rules is its row of the restore
// log in its own transaction, not the context mark alone: a plain
// connection that sets the mark is held by every rule, and the restore's
// row stays as its trace, stamped by the database and never changed.
TEST_F(ScheduleScriptTest, TheRestoreMarkAloneLetsNoTransactionPastTheRules)
{
    addUser(5, QStringLiteral("REG"), QStringLiteral("x"), 2);
    const QDate day = monday.addDays(8);
    addSlots(first, day, "09:00", "10:00", at("00:15"));
    data->Book(first, day, at("09:00"), 7, 5);
    // The three slots used below now differ: 09:00 is booked, 09:15 blocked and 09:30 free, so
    // each update meets the rule it is meant for.
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE SCHEDULE_DETAIL SET BLOCKED = '1' WHERE ID_ELEMENT = ? AND START_TIME = ?"),
                   {first, at("09:15")});
    const std::string before = schedule();

    platform::db::Connection plain(QStringLiteral("PLAIN"));
    plain.connect(mainDb->params());
    const struct
    {
        const char *what;
        QString sql;
        QVariantList params;
        const char *refusal; // the rule's message
    } cases[] = {
        {"re-booking a booked slot",
         QStringLiteral("UPDATE SCHEDULE_DETAIL SET ID_PATIENT = 8, ID_USER = 5 WHERE ID_ELEMENT = ? AND START_TIME = ?"),
         {first, at("09:00")}, "Указанный период времени уже занят!"},
        {"booking a blocked slot",
         QStringLiteral("UPDATE SCHEDULE_DETAIL SET ID_PATIENT = 8, ID_USER = 5 WHERE ID_ELEMENT = ? AND START_TIME = ?"),
         {first, at("09:15")}, "Данный рабочий день заблокирован!"},
        {"booking without a user",
         QStringLiteral("UPDATE SCHEDULE_DETAIL SET ID_PATIENT = 8, ID_USER = NULL WHERE ID_ELEMENT = ? AND START_TIME = ?"),
         {first, at("09:30")}, "Не указан идентификатор пользователя!"},
        {"deleting booked slots", QStringLiteral("DELETE FROM SCHEDULE_DETAIL WHERE ID_ELEMENT = ?"), {first},
         "Удалить нельзя - пациент(ы) записан(ы) на приём!"},
        {"deleting the element of booked slots", QStringLiteral("DELETE FROM SCHEDULE_MASTER WHERE ID_ELEMENT = ?"),
         {first}, "Удалить нельзя - пациент(ы) записан(ы) на приём!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A context variable in USER_TRANSACTION lives only as long as its transaction, so the
        // mark and the statement under test must share one. Each case gets its own and rolls it
        // back.
        platform::db::OwnTransaction tx(plain);
        plain.execute(
            QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'SCHEDULE_RESTORE', '1') FROM RDB$DATABASE"));
        platform::db::Params p;
        for (const QVariant &v : c.params)
            p.append(v);
        try {
            platform::db::testing::byHand(plain, c.sql, p);
            // Reached only if the statement passed. It records the failure without throwing, so
            // the rollback below still runs.
            ADD_FAILURE() << "let through";
        } catch (const platform::db::Error &e) {
            // The rule's own text is required, so a statement that fails for some other reason
            // does not count as held by the rule.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.refusal))) << e.message().toStdString();
        }
        tx.rollback();
    }
    EXPECT_EQ(schedule(), before);
    // The one row comes from the booking at the start; the refused statements left none.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM NII_SCHEDULE_DETAIL_LOG")), 1);

    // A restore writes its row, which says what the database knows.
    routines().ExportScheduleScript();
    // The restore logs the user who runs it, so a known number is set for the import and taken
    // back after it.
    CurrentUser.ID = 5;
    ASSERT_TRUE(routines().ImportScheduleScript());
    CurrentUser.ID = 0;
    EXPECT_EQ(schedule(), before);
    const auto log = rows().query(QStringLiteral("SELECT ID_USER, TRANSACTION_ID, RESTORED_AT FROM SCHEDULE_RESTORE_LOG"));
    // The earlier cases set the mark but wrote no row here, so this single row belongs to the
    // import.
    ASSERT_EQ(log.rows.size(), 1);
    EXPECT_EQ(log.rows[0][0].toInt(), 5);
    EXPECT_GT(log.rows[0][1].toLongLong(), 0);
    EXPECT_FALSE(log.rows[0][2].isNull());

    // Nobody changes or removes it; a row written by hand is stamped with its
    // writer's own transaction.
    for (const char *sql : {"UPDATE SCHEDULE_RESTORE_LOG SET ID_USER = 0", "DELETE FROM SCHEDULE_RESTORE_LOG"}) {
        platform::db::OwnTransaction tx(plain);
        // Each statement gets its own transaction, so that the first one's error does not affect
        // the second.
        EXPECT_THROW(plain.execute(QString::fromLatin1(sql)), platform::db::Error) << sql;
        tx.rollback();
    }
    {
        platform::db::OwnTransaction tx(plain);
        plain.execute(QStringLiteral("INSERT INTO SCHEDULE_RESTORE_LOG (TRANSACTION_ID, ID_USER) VALUES (1, 5)"));
        // The row was inserted with transaction number 1, yet it is found under the current
        // transaction: the database puts its own number in place of the one given. A row written
        // in one transaction therefore cannot speak for another.
        EXPECT_EQ(plain.scalar(QStringLiteral("SELECT COUNT(*) FROM SCHEDULE_RESTORE_LOG WHERE TRANSACTION_ID = "
                                              "CURRENT_TRANSACTION"))
                      .toInt(),
                  1);
        tx.rollback();
    }
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SCHEDULE_RESTORE_LOG")), 1);
}

TEST_F(ScheduleScriptTest, RestoreFailingHalfWayKeepsTheOldSchedule)
{
    addSlots(first, monday.addDays(1), "09:00", "10:00");
    routines().ExportScheduleScript();
    // The schedule is made different from the file after the export, so rows left over from a
    // half-done restore would show in the comparison.
    platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM SCHEDULE_DETAIL"));
    addSlots(second, monday.addDays(2), "12:00", "13:00");
    const std::string before = schedule();

    int lines = 0;
    ScheduleScriptRoutines restore = routines();
    // The callback runs as the import works through the lines. An exception from it must undo what
    // was done so far and come back as a false result, not travel on to the caller.
    EXPECT_FALSE(restore.ImportScheduleScript([&] {
        if (++lines == 3)
            throw std::runtime_error("Соединение потеряно");
    }));
    // The exception's own text becomes the failure, with no heading added.
    EXPECT_EQ(restore.Failure(), QStringLiteral("Соединение потеряно"));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(schedule(), before);
    EXPECT_EQ(inactiveTriggers(), 0);
}

TEST_F(ScheduleScriptTest, MenuItemsAroundTheRoutines)
{
    RegisterScheduleScriptCommands(registry());
    RecordingProgress progress;
    // The commands get the main window's parts through this link, so here they drive the recorder.
    // The link refers to a local variable and must not be used after the test; TearDown clears it.
    registry().SetLink(links::ExchangeMainWindowParts, [&]() -> std::optional<links::ExchangeMainWindow> {
        links::ExchangeMainWindow parts;
        parts.progress = &progress;
        return parts;
    });

    // Without the file "Импорт" and "Восстановить расписание" say so.
    const QString missing = QStringLiteral("Файл \"raspis.txt\" не найден!\nВосстановление расписания невозможно!");
    const std::string before = schedule();
    // Run answers true though nothing was restored: it tells that the command was carried out, and
    // the message tells how it went.
    ASSERT_TRUE(registry().Run(QStringLiteral("imImp"), nullptr));
    ASSERT_TRUE(registry().Run(QStringLiteral("miImportSch"), nullptr));
    EXPECT_EQ(messages.texts(), (QStringList{missing, missing}));
    EXPECT_EQ(schedule(), before);
    // The absent file is noticed before the bar is started.
    EXPECT_TRUE(progress.shown.isEmpty());
    messages.clear();

    // A new installation has no FILIAL folder: the export makes it, both
    // owner-only, and leaves the file alone in it.
    const QString folder = file(QStringLiteral("FILIAL"));
    // SetUp made the folder for the other tests; here it has to go, so that the export makes it.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(registry().Run(QStringLiteral("imExp"), nullptr));
    // It says where it has written the file.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Расписание выгружено в файл\n")
                                            + QDir::toNativeSeparators(ScheduleScriptRoutines::ScriptPath())});
    messages.clear();
    EXPECT_TRUE(script().startsWith("INSERT INTO SCHEDULE_MASTER"));
    // Owner, group and others' rights (Qt's "user" ones repeat the owner's).
    const auto rights = [](const QString &path) { return int(QFileInfo(path).permissions()) & 0x7077; };
    // The mask 0x7077 leaves out the repeated "user" digit. 0x7000 is read, write and enter for
    // the owner alone, and 0x6000 is read and write for the owner alone.
    EXPECT_EQ(rights(folder), 0x7000);
    EXPECT_EQ(rights(ScheduleScriptRoutines::ScriptPath()), 0x6000);
    // Hidden and system files are listed too, so a temporary file left beside the script would
    // show.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{QStringLiteral("raspis.txt")});

    // "Импорт" restores from it.
    platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM SCHEDULE_DETAIL"));
    // Elements and slots are both gone, so the import has to bring everything back from the file.
    platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM SCHEDULE_MASTER"));
    ASSERT_TRUE(registry().Run(QStringLiteral("imImp"), nullptr));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(schedule(), before);

    // A file longer than the bar starts it again from the left.
    writeScript(script() + QByteArray("E\r\n").repeated(30001));
    ASSERT_TRUE(registry().Run(QStringLiteral("miImportSch"), nullptr));
    EXPECT_EQ(schedule(), before);
    EXPECT_EQ(progress.shown, (QList<int>{30000, 30000}));
    // The export has 5 lines, two elements, "A", "E" and the generator line, so the file has
    // 30006. After 30000 steps the bar starts again, and the last 6 steps leave it at 6.
    EXPECT_EQ(progress.position, 30001 + 5 - 30000);
    EXPECT_FALSE(progress.visible);

    // A file the restore refuses: both commands show the routine's message
    // as the general error report, once, and keep the schedule.
    const QByteArray whole = script();
    writeScript("Hello\r\n");
    for (const char *command : {"imImp", "miImportSch"}) {
        SCOPED_TRACE(command);
        messages.clear();
        ASSERT_TRUE(registry().Run(QString::fromLatin1(command), nullptr));
        // Exactly one message: the routine only hands its text back, and the command alone shows
        // it.
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(messages.texts().at(0).startsWith(QStringLiteral("Расписание не восстановлено: пропущено строк 1 из 1")))
            << messages.texts().at(0).toStdString();
        EXPECT_EQ(schedule(), before);
    }
    writeScript(whole);

    // A folder that cannot be made (a file of its name) reaches the general
    // report.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        // An empty file now has the folder's name, so the folder cannot be created. The inner
        // block closes the file before the export runs.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    messages.clear();
    // The command still counts as run when the export fails; the error goes to the user as a
    // message that names the folder.
    ASSERT_TRUE(registry().Run(QStringLiteral("imExp"), nullptr));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().at(0).contains(QStringLiteral("FILIAL")));
}

// The restore replaces the whole schedule: a user who may not edit it (a
// doctor, a registrar) is refused by the routine itself, whoever calls it,
// and the schedule and the restore log stay as they were.
TEST_F(ScheduleScriptTest, OnlyWhoMayEditTheScheduleRestoresIt)
{
    const TUserInfo saved = CurrentUser;
    // The current user is shared by the whole program, and the guard puts it back even when an
    // ASSERT ends the test early.
    auto restoreUser = qScopeGuard([&] { CurrentUser = saved; });
    addSlots(first, monday.addDays(8), "09:00", "10:00");
    routines().ExportScheduleScript();
    // The schedule now differs from the file, so a restore that went through would be seen.
    platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM SCHEDULE_DETAIL"));
    const std::string emptied = schedule();
    const int logged = count(QStringLiteral("SELECT COUNT(*) FROM SCHEDULE_RESTORE_LOG"));

    CurrentUser.UserType = 2;
    CurrentUser.DB_UPDATE = false;
    ScheduleScriptRoutines refused = routines();
    EXPECT_FALSE(refused.ImportScheduleScript());
    EXPECT_EQ(refused.Failure(), QStringLiteral("Недостаточно прав"));
    EXPECT_EQ(schedule(), emptied);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SCHEDULE_RESTORE_LOG")), logged);
    messages.clear();

    // The user type stays 2 and only this right changes, so for such a user the right decides.
    CurrentUser.DB_UPDATE = true;
    EXPECT_TRUE(routines().ImportScheduleScript());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // The same file does restore once the right is given, so the refusal above was about the user
    // and not about the file.
    EXPECT_NE(schedule(), emptied);
}

// The restore of a workstation killed half-way, seen from another one: the
// schedule's rules hold for everybody while it runs, and after the kill the
// old schedule is whole with its triggers on. Two processes share the
// database, so this goes through the server.
TEST_F(ScheduleScriptTest, ARestoreKilledHalfWayLeavesTheRulesOn)
{
    // The server's name comes from the environment, and without it the test is skipped.
    const QString server = qEnvironmentVariable("VELLOR_TEST_FB_SERVER");
    if (server.isEmpty())
        GTEST_SKIP() << "VELLOR_TEST_FB_SERVER is not set";
    // The element inserted further down names doctor 9 as its subject.
    core::testing::DoctorRow(rows(), 9).name(QStringLiteral("Врачев9")).insert();
    addSlots(first, monday.addDays(8), "09:00", "10:00");
    routines().ExportScheduleScript();
    platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM SCHEDULE_DETAIL"));
    addSlots(second, monday.addDays(9), "12:00", "13:00");
    const std::string before = schedule();

    // A copy the server (its own system user) may write.
    data.reset();
    // The connections are closed before the copy, so that the file is complete and nobody writes
    // to it while it is copied. The data object goes first because it works through one of them.
    db().disconnect();
    own.disconnect();
    const QString shared =
        QStringLiteral("/tmp/vellor-restore-%1.fdb").arg(QUuid::createUuid().toString(QUuid::Id128));
    ASSERT_TRUE(QFile::copy(mainDb->path(), shared));
    // Guards run in reverse order of creation, so the one below stops the child before this one
    // removes the database it works on.
    auto removeShared = qScopeGuard([&] { QFile::remove(shared); });
    // Reading and writing for everybody, because the server opens the file under its own system
    // account.
    QFile::setPermissions(shared, QFileDevice::Permissions(0x6666));
    platform::db::ConnectionParams params;
    params.server = server;
    params.database = shared;
    params.password = qEnvironmentVariable("VELLOR_FB_PASSWORD", QStringLiteral("masterkey"));
    // A conflict with the paused restore's open transaction then ends in an error after a second
    // instead of hanging the test.
    params.lockTimeoutSeconds = 1;

    // The other desk is this same test program, started again with a filter that picks only the
    // child test. What it needs to know travels in environment variables, on top of the ones
    // inherited from here.
    QProcess desk;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELLOR_RESTORE_CHILD_SERVER"), server);
    env.insert(QStringLiteral("VELLOR_RESTORE_CHILD_DATABASE"), shared);
    env.insert(QStringLiteral("VELLOR_RESTORE_CHILD_HOME"), home.path());
    desk.setProcessEnvironment(env);
    // Errors of the child appear in this test's own output, while its standard output stays
    // readable here for the "paused" signal.
    desk.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    desk.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=ScheduleRestoreChild.RestoresUntilKilled")});
    // The child never ends by itself, so an ASSERT that leaves the test early must not leave it
    // running.
    auto stop = qScopeGuard([&] {
        if (desk.state() != QProcess::NotRunning) {
            ::kill(pid_t(desk.processId()), SIGKILL);
            desk.waitForFinished(10000);
        }
    });
    QByteArray said;
    // The output may arrive in pieces and with the test framework's own lines before the word, so
    // it is collected until "paused" is found. The wait also ends when the child exits or stays
    // silent for a minute.
    while (!said.contains("paused") && desk.state() != QProcess::NotRunning && desk.waitForReadyRead(60000))
        said += desk.readAllStandardOutput();
    ASSERT_TRUE(said.contains("paused")) << said.toStdString();

    // Meanwhile another desk's element is numbered by its trigger, as always.
    platform::db::Connection other(QStringLiteral("OTHER"));
    other.connect(params);
    // The restore stands in the middle of its work, and a separate connection still sees every
    // trigger whose name begins with SCHEDULE_ switched on.
    EXPECT_EQ(other.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_INACTIVE = 1 AND "
                                          "RDB$TRIGGER_NAME STARTING WITH 'SCHEDULE_'"))
                  .toInt(),
              0);
    {
        platform::db::OwnTransaction tx(other);
        other.execute(QStringLiteral("INSERT INTO SCHEDULE_MASTER (ID_ELEMENT, ID_SUBJECT, SUBJ_KIND, INTERNET) "
                                     "VALUES (5000, 9, '0', '1')"));
        // The insert asked for key 5000, and no row has it: the trigger gave the element its own
        // number. Had the restore switched the trigger off for everybody, the 5000 would have
        // stayed.
        EXPECT_EQ(other.scalar(QStringLiteral("SELECT COUNT(*) FROM SCHEDULE_MASTER WHERE ID_ELEMENT = 5000")).toInt(),
                  0);
        // Nothing of this check may remain, as the schedule is compared with its old picture
        // below.
        tx.rollback();
    }

    ::kill(pid_t(desk.processId()), SIGKILL);
    // SIGKILL lets the child clean up nothing, so undoing the half-done restore is left to the
    // server.
    ASSERT_TRUE(desk.waitForFinished(10000));
    other.disconnect();
    // The fixture's connection now opens the copy, so its helpers read the database the killed
    // desk was working on.
    db().connect(params);
    EXPECT_EQ(inactiveTriggers(), 0);
    EXPECT_EQ(schedule(), before);
    // Closed before the guard removes the copy.
    db().disconnect();
}

// The restoring desk of the test above: started only by it, paused half-way
// through the file until it is killed.
TEST(ScheduleRestoreChild, RestoresUntilKilled)
{
    // In an ordinary run of all tests the variable is not set and this test skips itself.
    const QString database = qEnvironmentVariable("VELLOR_RESTORE_CHILD_DATABASE");
    if (database.isEmpty())
        GTEST_SKIP() << "started by ScheduleScriptTest.ARestoreKilledHalfWayLeavesTheRulesOn";
    // The script's path depends on the program folder, so the child takes the parent's and finds
    // the file exported there.
    SetProgramFolder(qEnvironmentVariable("VELLOR_RESTORE_CHILD_HOME"));
    platform::db::ConnectionParams params;
    params.server = qEnvironmentVariable("VELLOR_RESTORE_CHILD_SERVER");
    params.database = database;
    params.password = qEnvironmentVariable("VELLOR_FB_PASSWORD", QStringLiteral("masterkey"));
    platform::db::Connection c(QStringLiteral("RESTORING"));
    c.connect(params);
    int lines = 0;
    ScheduleScriptRoutines(c).ImportScheduleScript([&] {
        if (++lines == 3) {
            std::printf("paused\n");
            // Output to a pipe is held back until a buffer fills; without the flush the parent
            // would not see the word and would wait in vain.
            std::fflush(stdout);
            // Never returns, so the import can neither finish nor fail, and its transaction is
            // still open when the kill comes.
            for (;;)
                QThread::sleep(60);
        }
    });
    // Reached only if the import returned, for instance because it refused the file before its
    // third line.
    FAIL() << "the restore ended before its kill";
}
