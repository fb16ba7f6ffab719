/*
 * Saves workbooks to disk in four file kinds and loads them back to check what survives: values,
 * formulas, formats, merges and row properties. The tests drive Workbook through Write and Read,
 * which return a success flag, can fill an error text, and in Read's case report the file kind
 * through a reference argument. Formatting calls act on the current selection, so SetSelection has
 * to come before them. Files live in a QTemporaryDir, which removes them when it goes out of
 * scope.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "platform/sheet/Workbook.h"

using namespace platform::sheet;

TEST(SheetFiles, TabTextIsCp1251WithCrLf) {
  QTemporaryDir dir;
  Workbook wb;
  wb.SetTextRC(1, 1, QStringLiteral("Имя"));
  wb.SetNumberRC(1, 2, 12.5);
  wb.SetSelection(1, 2, 1, 2);
  // Applies to the selected cell, row 1 column 2, so the two text kinds differ there.
  wb.SetNumberFormat(QStringLiteral("0.00"));
  wb.SetTextRC(3, 2, QStringLiteral("x"));
  const QString p3 = dir.filePath("t3.txt"), p6 = dir.filePath("t6.txt");
  ASSERT_TRUE(wb.Write(p3, kFileTabText));
  ASSERT_TRUE(wb.Write(p6, kFileTabValues));
  QFile f3(p3), f6(p6);
  ASSERT_TRUE(f3.open(QIODevice::ReadOnly));
  ASSERT_TRUE(f6.open(QIODevice::ReadOnly));
  // Text goes out as formatted: 12.5 under 0.00 becomes 12,50 with a decimal comma. Empty row 2
  // still gives a bare line end, and row 3 starts with a tab for its empty first column.
  EXPECT_EQ(f3.readAll(), QByteArray("\xC8\xEC\xFF\t12,50\r\n\r\n\tx\r\n"));
  // The values kind ignores the number format, hence 12,5.
  EXPECT_EQ(f6.readAll(), QByteArray("\xC8\xEC\xFF\t12,5\r\n\r\n\tx\r\n"));
  Workbook back;
  // The file was written as kFileTabValues but is read as kFileTabText, and Read leaves that type
  // in place.
  int type = kFileTabText;
  ASSERT_TRUE(back.Read(p6, type));
  EXPECT_EQ(type, kFileTabText);
  EXPECT_EQ(back.TextRC(1, 1), QStringLiteral("Имя"));
  EXPECT_EQ(back.NumberRC(1, 2), 12.5);
}

TEST(SheetFiles, OwnFileRoundTripsAndWrongContentIsRefused) {
  QTemporaryDir dir;
  Workbook wb;
  wb.SetFormulaRC(2, 2, QStringLiteral("1+1"));
  const QString p = dir.filePath("a.vts");
  ASSERT_TRUE(wb.Write(p, kFileOwn));
  Workbook back;
  int type = 0;
  ASSERT_TRUE(back.Read(p, type));
  EXPECT_EQ(type, kFileOwn);
  // Comparing the serialized blobs covers everything the own format stores, not just the one
  // formula cell.
  EXPECT_EQ(back.WriteToBlob(), wb.WriteToBlob());
  QFile junk(dir.filePath("b.vts"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write("plain text");
  junk.close();
  type = kFileOwn;
  QString err;
  EXPECT_FALSE(back.Read(junk.fileName(), type, &err));
  EXPECT_FALSE(err.isEmpty());
  // The refused file must leave the workbook as it was: the formula 1+1 from the earlier read
  // still gives 2.
  EXPECT_EQ(back.NumberRC(2, 2), 2);
  EXPECT_FALSE(back.Read(dir.filePath("missing.vts"), type, &err));
}

TEST(SheetFiles, XlsxWrittenAndReadBack) {
  QTemporaryDir dir;
  Workbook wb;
  wb.SetSheetName(1, QStringLiteral("Отчёт"));
  wb.SetNumberRC(1, 1, 2);
  wb.SetTextRC(1, 2, QStringLiteral("кириллица"));
  wb.SetFormulaRC(2, 1, QStringLiteral("A1*3"));
  // The merge, font and number format below all land on this range, row 3 columns 1 to 2.
  wb.SetSelection(3, 1, 3, 2);
  wb.SetMergeCells(true);
  wb.SetFont(QStringLiteral("Arial"), 12, true, false, false, false, 0, false, false);
  wb.SetNumberFormat(QStringLiteral("0.00"));
  wb.SetNumberRC(3, 1, 1.5);
  wb.SetRowHidden(4, true);
  wb.SetTextRC(4, 1, QStringLiteral("скрыто"));
  wb.SetRowHeight(5, 5, 600);
  wb.SetTextRC(5, 1, QStringLiteral("x"));
  const QString p = dir.filePath("r.xlsx");
  QString err;
  ASSERT_TRUE(wb.Write(p, kFileExcel97, &err)) << err.toStdString();
  Workbook back;
  int type = 0;
  ASSERT_TRUE(back.Read(p, type, &err)) << err.toStdString();
  EXPECT_EQ(type, kFileExcel97);
  EXPECT_EQ(back.SheetName(1), QStringLiteral("Отчёт"));
  EXPECT_EQ(back.NumberRC(1, 1), 2);
  EXPECT_EQ(back.TextRC(1, 2), QStringLiteral("кириллица"));
  EXPECT_EQ(back.FormulaRC(2, 1), QStringLiteral("A1*3"));
  // A1 holds 2, so A1*3 must give 6 after loading.
  EXPECT_EQ(back.NumberRC(2, 1), 6);
  EXPECT_EQ(back.FormattedTextRC(3, 1), QStringLiteral("1,50"));
  EXPECT_TRUE(back.CellFormatSRC(1, 3, 1).bold);
  ASSERT_EQ(back.Merges(1).size(), 1u);
  EXPECT_EQ(back.Merges(1)[0], (Rect{3, 1, 3, 2}));
  EXPECT_TRUE(back.RowHidden(4));
  EXPECT_EQ(back.RowHeight(5), 600);
}

// Cells in the book's default font keep it in the file, whether they have a
// format of their own or none; a font of a cell's own stays its own.
TEST(SheetFiles, XlsxCellsKeepTheBooksDefaultFont) {
  QTemporaryDir dir;
  Workbook wb;
  wb.SetDefaultFont(QStringLiteral("Times New Roman"), 10);
  wb.SetTextRC(1, 1, QStringLiteral("без формата"));
  wb.SetNumberRC(2, 1, 5);
  wb.SetSelection(2, 1, 2, 1);
  // Bold is the only thing set here: with no font name and size 0 the cell gets its own format yet
  // keeps the book's font, as the checks on row 2 expect.
  wb.SetFont(QString(), 0, true, false, false, false, 0, false, false);
  wb.SetSelection(3, 1, 3, 1);
  wb.SetFont(QStringLiteral("Arial"), 12, false, false, false, false, 0, false, false);
  wb.SetTextRC(3, 1, QStringLiteral("свой шрифт"));
  const QString p = dir.filePath("f.xlsx");
  QString err;
  ASSERT_TRUE(wb.Write(p, kFileExcel97, &err)) << err.toStdString();
  Workbook back;
  int type = 0;
  ASSERT_TRUE(back.Read(p, type, &err)) << err.toStdString();
  const struct {
    int row;
    const char *font;
    // Size in twentieths of a point: 10 points is 200, 12 points is 240.
    int size20;
  } cells[] = {{1, "Times New Roman", 200}, {2, "Times New Roman", 200}, {3, "Arial", 240}};
  for (const auto &c : cells) {
    const CellFormat f = back.CellFormatSRC(1, c.row, 1);
    EXPECT_EQ(f.fontName, QString::fromLatin1(c.font)) << c.row;
    EXPECT_EQ(f.fontSize20, c.size20) << c.row;
  }
  EXPECT_TRUE(back.CellFormatSRC(1, 2, 1).bold);
}

// A report saved as a file holds patients' data: whatever the kind, the file
// is the owner's only and appears under its name only whole. A failed save
// leaves nothing behind, and a save killed half way is cleared by the next
// save of that name.
TEST(SheetFiles, SavedFilesAreOwnerOnlyAndWhole) {
  // Under this mask an ordinary new file would get mode 0644, so finding 0600 below shows that
  // Write itself narrows the rights. The mask belongs to the whole process and is put back at the
  // end.
  const mode_t oldMask = ::umask(022);
  struct Kind {
    int type;
    const char *name;
  } kinds[] = {{kFileOwn, "r.vts"}, {kFileTabText, "r.txt"}, {kFileTabValues, "r.tab"}, {kFileExcel97, "r.xlsx"}};
  for (const Kind &k : kinds) {
    SCOPED_TRACE(k.name);
    QTemporaryDir dir;
    Workbook wb;
    wb.SetTextRC(1, 1, QStringLiteral("Иванов"));
    wb.SetDefinedName(QStringLiteral("Итог"), QStringLiteral("'Лист1'!$A$1"));
    const QString path = dir.filePath(QString::fromLatin1(k.name));
    // Stands in for the remains of a killed save: a dot, the target name, a varying part and
    // .part.
    const QString killed = dir.filePath(QStringLiteral(".") + QString::fromLatin1(k.name) + QStringLiteral(".7fq2k.part"));
    {
      // The inner scope closes the file before Write runs.
      QFile half(killed);
      ASSERT_TRUE(half.open(QIODevice::WriteOnly));
      half.write("half");
    }
    QString err;
    ASSERT_TRUE(wb.Write(path, k.type, &err)) << err.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Hidden entries are listed too, since the leftover's name starts with a dot. Exactly one name
    // means that the old leftover is gone and this save left no temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromLatin1(k.name)});

    // The final name is taken by a folder: the save fails and leaves no file.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("blocked")));
    EXPECT_FALSE(wb.Write(blocked, k.type, &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    // The listing takes files and not folders, so blocked itself doesn't appear and the earlier
    // saved file must be the sole entry.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromLatin1(k.name)});
  }
  ::umask(oldMask);
}
