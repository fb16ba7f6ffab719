// The templates' build step: what a source's statements make of a workbook,
// and sources it refuses with their file and line.
#include "platform/sheet/Workbook.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What one run of the build step left behind. The list and block stay empty when the run wrote no
// such file, and the refusal tests read an empty list as "nothing was listed".
struct Build
{
    int exitCode = -1;
    QString err, list;
    QByteArray block;
};

// Writes the source as t.tpl, runs the build tool with the output folder first and the source
// after it, then collects the results from disk. Nothing is asserted here, so a test must look at
// the exit code itself before it relies on the list or the block.
Build build(const QTemporaryDir &dir, const QString &source)
{
    const QDir folder(dir.path());
    {
        // The inner scope closes the file before the tool starts, so the whole text is on disk by
        // then.
        QFile f(folder.filePath(QStringLiteral("t.tpl")));
        f.open(QIODevice::WriteOnly);
        f.write(source.toUtf8());
    }
    QProcess p;
    p.start(QStringLiteral(VELLOR_BUILD_TEMPLATES),
            {folder.filePath(QStringLiteral("out")), folder.filePath(QStringLiteral("t.tpl"))});
    p.waitForFinished(60000);
    Build b;
    b.exitCode = p.exitCode();
    b.err = QString::fromUtf8(p.readAllStandardError());
    QFile list(folder.filePath(QStringLiteral("out/templates.tsv")));
    if (list.open(QIODevice::ReadOnly))
        b.list = QString::fromUtf8(list.readAll());
    QFile vts(folder.filePath(QStringLiteral("out/t.vts")));
    if (vts.open(QIODevice::ReadOnly))
        b.block = vts.readAll();
    return b;
}

const char *const kHead = "code X\nname Икс\ncollection Сборник\n";

} // namespace

// Builds one source that uses many kinds of statement, loads the resulting block into a workbook
// and checks what each statement became.
TEST(TemplateSourcesTest, AStatementsWorkbookFollowsTheLayoutContract)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // The included part lies beside t.tpl, as the include statement gives a bare file name.
        QFile part(QDir(dir.path()).filePath(QStringLiteral("part.inc")));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write("B103        \"из части\"\n");
    }
    const Build b = build(dir, QString::fromUtf8(kHead) + QStringLiteral(
        "layout 2 4\n"
        "page landscape 2.54 2.54 1.27 1.27\n"
        "width C:D 10\n"
        "B98:D98 \"Заголовок\" | merge bold size=12 center\n"
        "C101:E101 fill =\"\"&C21 | grid\n"
        "Q30 112\n"
        "include part.inc\n"));
    ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();
    EXPECT_EQ(b.list, QStringLiteral("X\tИкс\tСборник\tt.vts\n"));
    platform::sheet::Workbook w;
    ASSERT_TRUE(w.ReadFromBlob(b.block));
    ASSERT_EQ(w.NumSheets(), 3);
    // Each of the three sheets carries the layout numbers in its first cell as padded text:
    // "layout 2 4" gives 2 with five blanks, then 4 with four.
    for (int s = 1; s <= 3; ++s)
        EXPECT_EQ(w.TextSRC(s, 1, 1), QStringLiteral("2     4    ")) << s;
    // The RC calls below take no sheet number and read the sheet chosen here, unlike TextSRC
    // above.
    w.SetSheet(1);
    EXPECT_TRUE(w.RowHidden(97));
    EXPECT_FALSE(w.RowHidden(98));
    EXPECT_TRUE(w.RowHidden(21));
    EXPECT_TRUE(w.ColHidden(1));
    EXPECT_EQ(w.RowText(103), QStringLiteral("---"));
    // Widths are kept in 1/256 of a character: 10 for column C gives 10 * 256 = 2560.
    EXPECT_EQ(w.ColWidth(3), 2560);
    EXPECT_EQ(w.TextRC(98, 2), QStringLiteral("Заголовок"));
    // A fill shifts its relative references along the range: C101 refers to C21, so D101, column
    // 4, must refer to D21.
    EXPECT_EQ(w.FormulaRC(101, 4), QStringLiteral("\"\"&D21"));
    EXPECT_EQ(w.NumberRC(30, 17), 112);
    EXPECT_EQ(w.TextRC(103, 2), QStringLiteral("из части"));
    EXPECT_FALSE(w.ShowZeroValues());
    const platform::sheet::PageSetup page = w.PageSettings(1);
    EXPECT_TRUE(page.landscape);
    // The source gives margins in centimetres and the workbook keeps inches: 2.54 becomes 1.0.
    EXPECT_DOUBLE_EQ(page.leftMargin, 1.0);
    EXPECT_TRUE(page.header.isEmpty());
    EXPECT_TRUE(page.footer.isEmpty());
    EXPECT_FALSE(page.gridLines || page.rowHeadings || page.colHeadings);
    // Only the table sheet prints.
    EXPECT_FALSE(w.SheetSelected(2) || w.SheetSelected(3));
}

TEST(TemplateSourcesTest, AFaultySourceStopsTheBuildNamingItsLine)
{
    const std::pair<const char *, const char *> cases[] = {
        {"B5 \"x\"\nfoo 1\n", ":5: неизвестная строка"},
        {"B5 =SUM(\n", ":4: формула"},
        {"B5 \"открыта\n", ":4: незакрытая кавычка"},
        {"B5:A1 \"x\"\n", ":4: диапазон"},
        {"layout 10 1\n", ":4: заголовок 1..9"},
        {"include ../x.inc\n", ":4: включение"},
        {"B5 fill\n", ":4: «fill» без значения"},
        {"style B5 blink\n", ":4: неизвестный формат"},
    };
    for (const auto &[body, message] : cases) {
        SCOPED_TRACE(message);
        // A fresh folder for each case, so that no output of an earlier one can be read as this
        // one's.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const Build b = build(dir, QString::fromUtf8(kHead) + QString::fromUtf8(body));
        EXPECT_EQ(b.exitCode, 1);
        EXPECT_TRUE(b.err.contains(QString::fromUtf8(message))) << b.err.toStdString();
        EXPECT_TRUE(b.list.isEmpty());
    }
    QTemporaryDir dir;
    // A missing heading statement belongs to no single line, so only the message text is checked.
    const Build noCode = build(dir, QStringLiteral("name Икс\ncollection Сборник\n"));
    EXPECT_EQ(noCode.exitCode, 1);
    EXPECT_TRUE(noCode.err.contains(QStringLiteral("нужны code, name и collection")));
}

// With a speciality in place of code and collection, the source is listed in protocols.tsv and
// also gets a packet file named after it.
TEST(TemplateSourcesTest, ASpecialitysSourceIsADocumentTemplateOfTheMainDatabase)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // kHead is not used here, because a speciality together with a code or collection is refused,
    // as the first case below shows.
    const Build b = build(dir, QStringLiteral("name Карта\nspeciality 900\nhidecol A:C\nD100 \"x\"\n"));
    ASSERT_EQ(b.exitCode, 0) << b.err.toStdString();
    // Listed for the main database, not among the report tables.
    EXPECT_TRUE(b.list.isEmpty());
    QFile protocols(QDir(dir.path()).filePath(QStringLiteral("out/protocols.tsv")));
    ASSERT_TRUE(protocols.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(protocols.readAll()), QStringLiteral("900\tКарта\tt.vts\n"));
    // The template list's file beside them: a data packet holding the row.
    QFile packet(QDir(dir.path()).filePath(QStringLiteral("out/Patterns/Карта.bin")));
    ASSERT_TRUE(packet.open(QIODevice::ReadOnly));
    const QByteArray bytes = packet.readAll();
    // The packet is not decoded: finding the two field names among its bytes is enough here.
    EXPECT_TRUE(bytes.contains("KOD_PROFESSION"));
    EXPECT_TRUE(bytes.contains("PATTERN_BLOB"));

    // A document template has no code or collection, and its name is a file name.
    const std::pair<const char *, const char *> refused[] = {
        {"code X\nname Карта\nspeciality 900\n", "без code и collection"},
        {"name ../Карта\nspeciality 900\n", "имя файла"},
        {"name Карта\nspeciality девятьсот\n", "код специальности"},
    };
    for (const auto &[source, message] : refused) {
        SCOPED_TRACE(message);
        QTemporaryDir other;
        const Build r = build(other, QString::fromUtf8(source));
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(message))) << r.err.toStdString();
    }
}
