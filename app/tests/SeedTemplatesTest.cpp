// The seed command on report-tables databases: what a fresh database gets,
// how seeded templates pair with the rows a clinic already has, and what it
// refuses.
#include "app/tests/SeededTemplates.h"
#include "platform/db/ScriptRunner.h"
#include "platform/db/testing/ByHand.h"

#include "platform/sheet/Workbook.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace templates_testing;
using platform::db::Params;

namespace {

// Runs the seed command as a separate process on the test's report-tables database and compares
// the database before and after. A test prepares rows with addRow or plain SQL through tab(),
// calls seed(), then reads the outcome through tab() again. Both share one connection member:
// seed() closes it because the command needs the file to itself, and tab() reopens it on the next
// use. Blocks the command replaces are saved in the backup folder, which lives as long as the
// fixture, so an empty folder shows that nothing was overwritten.
class SeedTemplatesTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(backup.isValid());
    }
    // The test's own connection to the report-tables database; closed again
    // before the command runs.
    platform::db::Connection &tab()
    {
        // Connects on demand, so a test can go on reading right after seed() has closed the
        // connection.
        if (!m_tab.isConnected())
            m_tab.connect(tabDb->params());
        return m_tab;
    }
    SeedRun seed(const QStringList &options = {})
    {
        m_tab.disconnect();
        // The backup folder is passed on each run and extra options follow it; runSeed puts the
        // database path last.
        return runSeed(tabDb->path(), QStringList{QStringLiteral("--backup"), backup.path()} + options);
    }
    int countCode(const QString &code)
    {
        return tab().scalar(QStringLiteral("select count(*) from CAT where KODALT = ?"), Params{code}).toInt();
    }
    QByteArray block(int key)
    {
        // A null TABF1 comes back as an empty array, so a row without a block and one with an
        // empty block look the same here.
        return tab().scalar(QStringLiteral("select TABF1 from CAT where KODELMT = ?"), Params{key}).toByteArray();
    }
    // A CAT row of a clinic's own folder; the trigger gives its key.
    int addRow(const QString &code, const QString &name, const QVariant &tabf1)
    {
        // The folder is made on the first call and reused, so all rows of a test lie together; 0
        // stands for not made yet.
        if (m_folder == 0)
            m_folder = tab().scalar(QStringLiteral("select KOD_FOLDER from INSERT_SBR(100, 'Мои таблицы', 1, NULL, NULL, NULL, NULL)"))
                           .toInt();
        // Rows are numbered 10, 20, 30 in the order they are added.
        m_npp += 10;
        const int key = tab().scalar(QStringLiteral("select KOD_ELMT from INSERT_CAT(?, ?, ?, ?, NULL)"),
                                     Params{m_npp, m_folder, name, code})
                            .toInt();
        // The insert procedure is not given the block here, so it is stored by a second statement
        // under the key just returned.
        platform::db::testing::byHand(tab(), QStringLiteral("update CAT set TABF1 = ? where KODELMT = ?"), Params{tabf1, key});
        return key;
    }
    // Everything the command may write, for comparing two states.
    QString snapshot()
    {
        // Rows are read in key order, so two snapshots are equal as strings when the stored values
        // are. Blocks enter as hashes, which keeps a mismatch short enough to read; a null block
        // and an empty one hash alike.
        QString out;
        const auto cat = tab().query(
            QStringLiteral("select KODELMT, NPP, KODFOLDER, NAMEFOLDER, KODALT, ISINUSE, TABF1 from CAT order by KODELMT"));
        for (const auto &row : cat.rows) {
            // The six columns before TABF1 go in as text; column 6, the block itself, is hashed
            // below.
            for (int i = 0; i < 6; ++i)
                out += row.at(i).toString() + QLatin1Char('|');
            out += QString::fromLatin1(QCryptographicHash::hash(row.at(6).toByteArray(), QCryptographicHash::Sha1).toHex())
                + QLatin1Char('\n');
        }
        const auto sbr = tab().query(QStringLiteral("select KODFOLDER, NPP, NAMEFOLDER, NLEVEL from SBR order by KODFOLDER"));
        for (const auto &row : sbr.rows)
            out += QStringLiteral("%1|%2|%3|%4\n").arg(row.at(0).toString(), row.at(1).toString(), row.at(2).toString(),
                                                       row.at(3).toString());
        return out;
    }
    static QByteArray randomBytes()
    {
        // The bytes differ from call to call, so a test that compares them later has to keep its
        // own copy.
        QByteArray b(4000, '\0');
        for (char &c : b)
            c = char(QRandomGenerator::global()->bounded(256));
        return b;
    }

    QTemporaryDir backup;

private:
    platform::db::Connection m_tab{QStringLiteral("TAB")};
    int m_folder = 0;
    int m_npp = 0;
};

// The codes a seeded database holds, and how many rows each.
const std::pair<const char *, int> kSeeded[] = {
    {"Талон", 1}, {"Направление", 1}, {"История", 1}, {"Услуга", 1}, {"Стоимость", 1}, {"Сведения", 1},
    {"Справка", 1}, {"рецепт", 1}, {"рецепт2", 1}, {"Temp", 1}, {"STRN", 4}, {"SQLM", 2}, {"DBF", 1},
    {"MKB", 1}, {"ZM", 1}, {"PR1", 1}, {"PR2", 1}, {"PR3", 1}, {"PR4", 1}, {"PR5", 1}, {"PR6", 1}, {"SQLB", 1},
    {"ДИСП", 1}, {"М_НАПР", 1}, {"АНАЛИЗ", 1}, {"LR1", 1},
};

} // namespace

TEST_F(SeedTemplatesTest, AFreshDatabaseGetsEveryCollectionAndEveryTemplate)
{
    // Proves that the rows counted after the run were put there by the command.
    for (const auto &[code, rows] : kSeeded)
        EXPECT_EQ(countCode(QString::fromUtf8(code)), 0) << code;  // the fixture's database holds none

    const SeedRun run = seed();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    for (const auto &[code, rows] : kSeeded)
        EXPECT_EQ(countCode(QString::fromUtf8(code)), rows) << code;
    // The print callers' look-up matches the code's case exactly.
    EXPECT_EQ(countCode(QStringLiteral("РЕЦЕПТ")), 0);

    // One collection of level 1 for each collection the build's list names.
    const auto forms = builtTemplateList();
    // Column 2 of a list line is the collection; each is taken once, however many templates it
    // has.
    QStringList names;
    for (const QStringList &t : forms)
        if (!names.contains(t.value(2)))
            names << t.value(2);
    // Also stops the test when the build's list could not be read, since the list is then empty.
    ASSERT_TRUE(names.contains(QStringLiteral("Бланки документов")));
    const auto folders = tab().query(QStringLiteral("select NAMEFOLDER, NLEVEL, KODFOLDER, NPP from SBR order by NPP"));
    ASSERT_EQ(folders.rows.size(), names.size());
    QStringList made;
    int formsFolder = 0;
    for (int i = 0; i < folders.rows.size(); ++i) {
        made << folders.value(i, QStringLiteral("NAMEFOLDER")).toString();
        EXPECT_EQ(folders.value(i, QStringLiteral("NLEVEL")).toInt(), 1);
        if (made.last() == QStringLiteral("Бланки документов"))
            formsFolder = folders.value(i, QStringLiteral("KODFOLDER")).toInt();
    }
    // Which folder comes first is not checked here, so both lists are sorted before they are
    // compared.
    names.sort();
    made.sort();
    EXPECT_EQ(made, names);
    // Each template in its collection, numbered in steps of 100.
    const auto inForms = tab().query(QStringLiteral("select KODALT, NPP, NAMEFOLDER from CAT where KODFOLDER = ? order by NPP"),
                                     Params{formsFolder});
    ASSERT_EQ(inForms.rows.size(), std::count_if(forms.begin(), forms.end(), [&](const QStringList &t) {
                  return t.value(2) == QStringLiteral("Бланки документов");
              }));
    EXPECT_EQ(inForms.value(0, QStringLiteral("KODALT")).toString(), QStringLiteral("Талон"));
    EXPECT_EQ(inForms.value(0, QStringLiteral("NAMEFOLDER")).toString(), QStringLiteral("Талон амбулаторного пациента"));
    // The first template gets 100, the second 200, the third 300, with no gaps.
    for (int i = 0; i < inForms.rows.size(); ++i)
        EXPECT_EQ(inForms.value(i, QStringLiteral("NPP")).toInt(), 100 * (i + 1));
    // Two templates share this code, so their names are what tells them apart; sorting makes the
    // comparison independent of the order the rows come back in.
    const QStringList sqlm = [&] {
        QStringList out;
        for (const auto &row : tab().query(QStringLiteral("select NAMEFOLDER from CAT where KODALT = 'SQLM'")).rows)
            out << row.at(0).toString();
        out.sort();
        return out;
    }();
    EXPECT_EQ(sqlm, (QStringList{QStringLiteral("Список диспансерного наблюдения"), QStringLiteral("Список на диспансеризацию")}));
}

TEST_F(SeedTemplatesTest, ASecondRunChangesNothing)
{
    ASSERT_EQ(seed().exitCode, 0);
    const QString first = snapshot();
    const SeedRun again = seed();
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(snapshot(), first);
    EXPECT_TRUE(again.out.contains(QStringLiteral("добавлено: 0, заменено: 0"))) << again.out.toStdString();
    // A backup is written for a block that gets replaced, so no files means no block was
    // overwritten.
    EXPECT_TRUE(QDir(backup.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(SeedTemplatesTest, SeededTemplatesPairWithTheClinicsRowsByCodeAndWhereNeededByName)
{
    const QByteArray damaged = randomBytes();
    platform::sheet::Workbook own;
    reports::InitNewTable(own);
    // A readable workbook with a text of its own, to stand for a table the clinic has made itself.
    own.SetTextRC(99, 2, QStringLiteral("Справка нашей поликлиники"));
    const QByteArray ownBlock = own.WriteToBlob();

    struct Case
    {
        const char *code, *name;
        QVariant tabf1;
        // Replaced means that the row keeps its key and name but gets the seed's workbook; Kept
        // means that its block stays byte for byte.
        enum { Replaced, Kept } outcome;
    };
    const Case cases[] = {
        {"Талон", "Мой талон", damaged, Case::Replaced},                   // unreadable: the seed's workbook
        {"Справка", "Моя справка", ownBlock, Case::Kept},                  // a user's own workbook stays
        {"Стоимость", "Пустая справка", QVariant(), Case::Replaced},
        {"Форма", "Чужая форма", damaged, Case::Kept},                     // no seeded code
        {"история", "История строчными", damaged, Case::Kept},             // codes match case and all
        {"STRN", "Иностранные граждане: круглосуточный стационар", damaged, Case::Replaced},
        {"STRN", "Иностранцы по-своему", damaged, Case::Kept},             // a repeated code pairs by name too
        {"ДИСП", "Мой реестр", damaged, Case::Replaced},
        {"АНАЛИЗ", "Мой анализ", ownBlock, Case::Kept},
    };
    // Runs parallel to cases: keys[0] belongs to "Талон" and keys[7] to "ДИСП", which the checks
    // after the loop rely on. A new case put before those shifts the indexes.
    QList<int> keys;
    for (const Case &c : cases)
        keys << addRow(QString::fromUtf8(c.code), QString::fromUtf8(c.name), c.tabf1);

    const SeedRun run = seed();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    for (int i = 0; i < keys.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        // The command names a backup after the row's key, so a row with key 12 is kept in
        // 12.tabf1.
        const QString backupFile = QDir(backup.path()).filePath(QStringLiteral("%1.tabf1").arg(keys[i]));
        if (c.outcome == Case::Kept) {
            EXPECT_EQ(block(keys[i]), c.tabf1.toByteArray());
            EXPECT_FALSE(QFile::exists(backupFile));
            continue;
        }
        platform::sheet::Workbook seeded;
        // Has to be fatal: the layout cell can't be judged in a workbook that was not read.
        ASSERT_TRUE(seeded.ReadFromBlob(block(keys[i])));
        EXPECT_FALSE(seeded.TextSRC(1, 1, 1).isEmpty());  // a template's layout cell
        if (c.tabf1.toByteArray().isEmpty()) {
            EXPECT_FALSE(QFile::exists(backupFile));  // nothing to keep
        } else {
            QFile f(backupFile);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            // The backup must hold the old block unchanged, even though it can't be read as a
            // workbook.
            EXPECT_EQ(f.readAll(), c.tabf1.toByteArray());
        }
    }
    EXPECT_EQ(block(keys[0]), builtTemplate(QStringLiteral("01-talon.vts")));
    EXPECT_EQ(block(keys[7]), builtTemplate(QStringLiteral("50-disp.vts")));
    // Paired templates are not inserted again; the others are.
    EXPECT_EQ(countCode(QStringLiteral("Талон")), 1);
    // The clinic's own workbook was kept, yet its row still counts as this template's, so no
    // second one is added beside it.
    EXPECT_EQ(countCode(QStringLiteral("Справка")), 1);
    // The lower-case "история" row pairs with nothing, so the template is inserted; the count sees
    // that new row alone because codes are compared with case.
    EXPECT_EQ(countCode(QStringLiteral("История")), 1);
    // Two rows were there before. One paired by name with one of the four seeded STRN templates,
    // and the other three were inserted: 2 + 3 = 5.
    EXPECT_EQ(countCode(QStringLiteral("STRN")), 5);
    // The other columns of a paired row stay.
    EXPECT_EQ(tab().scalar(QStringLiteral("select NAMEFOLDER from CAT where KODELMT = ?"), Params{keys[0]}).toString(),
              QStringLiteral("Мой талон"));
}

TEST_F(SeedTemplatesTest, ADamagedTemplateSetIsRefusedBeforeTheDatabaseIsTouched)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // One snapshot serves all the cases, since each refused run has to leave the database as it
    // was.
    const QString before = snapshot();
    const auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(QDir(dir.path()).filePath(name));
        // A fatal check inside the lambda leaves the lambda alone; the test itself runs on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    struct Case
    {
        QByteArray list;
        const char *message;
    };
    // In order: a complete line whose file is no workbook, a line with too few fields, a file name
    // that leads out of the folder, and an empty list. The second and third give the same message.
    const Case cases[] = {
        {"Талон\tТалон\tБланки\tbad.vts\n", "не читается"},
        {"Талон\tТалон\n", "ожидались код, название, сборник и файл"},
        {"Талон\tТалон\tБланки\t../01-talon.vts\n", "ожидались код, название, сборник и файл"},
        {"", "нет шаблонов"},
    };
    write(QStringLiteral("bad.vts"), randomBytes());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Opening for writing empties the old file, so each case sees its own list and nothing of
        // the one before.
        write(QStringLiteral("templates.tsv"), c.list);
        const SeedRun run = seed({QStringLiteral("--templates"), dir.path()});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        EXPECT_EQ(snapshot(), before);
    }
}

TEST_F(SeedTemplatesTest, TheCallersLookUpFindsEachSeededCodeOnceAndInItsCollection)
{
    // The templates of the dispanserisation, dispensary, registry and
    // analysis prints with their collections. The card forms come from
    // sources of their own: one the build has not made is skipped, the list
    // and results templates must be there.
    struct Case
    {
        const char *code, *collection;
        // A template that is not required may be absent from the build's list; once it is listed,
        // it is checked like the others.
        bool required;
    };
    const Case cases[] = {
        {"ДОГВН", "Бланки документов", false},   {"УДОГВН", "Бланки документов", false},
        {"Выписка", "Бланки документов", false}, {"Д_карта", "Бланки документов", false},
        {"ДИСП", "Списки и отчеты", true},       {"М_НАПР", "Списки и отчеты", true},
        {"АНАЛИЗ", "Бланки документов", true},   {"LR1", "Списки и отчеты", true},
        {"Талон2", "Бланки документов", true},   {"Расписание", "Списки и отчеты", true},
        {"Сводка", "Списки и отчеты", true},     {"Очередь", "Списки и отчеты", true},
    };
    // Codes may repeat in the list, so the expected number of rows is counted from it rather than
    // taken as one.
    QHash<QString, int> held;  // code -> templates the seed holds of it
    for (const QStringList &t : builtTemplateList())
        ++held[t.value(0)];
    ASSERT_EQ(seed().exitCode, 0);
    const auto found = [&](const QString &code) {
        return tab().query(QStringLiteral("select * from CAT where KODALT=?"), Params{code}).rows.size();
    };
    for (auto it = held.cbegin(); it != held.cend(); ++it)
        EXPECT_EQ(found(it.key()), it.value()) << it.key().toStdString();
    for (const Case &c : cases) {
        const QString code = QString::fromUtf8(c.code);
        SCOPED_TRACE(c.code);
        // Without this skip, an optional form the build has not made would fail the checks below.
        if (!held.contains(code)) {
            EXPECT_FALSE(c.required);
            continue;
        }
        // These codes must be single in the list as well as in the database; the scalar below
        // could not judge several collections for one code.
        EXPECT_EQ(held[code], 1);
        EXPECT_EQ(found(code), 1);
        EXPECT_EQ(tab().scalar(QStringLiteral("select S.NAMEFOLDER from CAT C join SBR S on S.KODFOLDER = C.KODFOLDER "
                                              "where C.KODALT = ?"),
                               Params{code})
                      .toString(),
                  QString::fromUtf8(c.collection));
    }
}

// A clinic's report database made before this program (the procedures with
// their former inputs, no exception of ours) is seeded all the same.
TEST_F(SeedTemplatesTest, AnOlderReportDatabaseIsSeeded)
{
    // Runs before addRow, whose insert procedures are then the older ones; seed() closes the
    // connection used here before the command starts.
    platform::db::ScriptRunner(tab()).runFile(QStringLiteral(VELLOR_OLDER_REPORT_PATH));
    // A damaged row that pairs by code makes the command take its replace path on the old
    // database; "Справка" below covers the insert path.
    const int damaged = addRow(QStringLiteral("Талон"), QStringLiteral("Мой талон"), randomBytes());
    const SeedRun run = seed();
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(block(damaged), builtTemplate(QStringLiteral("01-talon.vts")));
    const int added = tab().scalar(QStringLiteral("select KODELMT from CAT where KODALT = 'Справка'")).toInt();
    platform::sheet::Workbook seeded;
    // The added row's block must open as a workbook, so the insert stored its content and not just
    // the row.
    EXPECT_TRUE(seeded.ReadFromBlob(block(added)));
}

TEST_F(SeedTemplatesTest, ASeededTemplateAUserChangedAndStoredIsKept)
{
    ASSERT_EQ(seed().exitCode, 0);
    const int key = tab().scalar(QStringLiteral("select KODELMT from CAT where KODALT = 'LR1'")).toInt();
    platform::sheet::Workbook b;
    ASSERT_TRUE(b.ReadFromBlob(block(key)));
    // The changed workbook stays readable but no longer equals the build's file, so the command
    // must not take a mere difference for damage.
    b.SetTextRC(95, 2, QStringLiteral("Льготные рецепты нашей поликлиники"));
    const QByteArray changed = b.WriteToBlob();
    platform::db::testing::byHand(tab(), QStringLiteral("update CAT set TABF1 = ? where KODELMT = ?"), Params{changed, key});
    // Taken after the user's change, so the comparison below covers the other rows and the folders
    // as well as this block.
    const QString before = snapshot();

    const SeedRun again = seed();
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_EQ(block(key), changed);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(QDir(backup.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(SeedTemplatesTest, ARenamedCollectionIsNotMadeAgain)
{
    ASSERT_EQ(seed().exitCode, 0);
    // The collection's templates stay in the folder, and only its name no longer matches the
    // build's list.
    platform::db::testing::byHand(tab(), QStringLiteral("update SBR set NAMEFOLDER = 'Наши бланки' where NAMEFOLDER = 'Бланки документов'"));
    const QString before = snapshot();

    const SeedRun again = seed();
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    // Equal snapshots also show that no template was moved or added again under the old collection
    // name.
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(again.out.contains(QStringLiteral("Сборников добавлено: 0"))) << again.out.toStdString();
}
