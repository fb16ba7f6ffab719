// Find and replace, defined names, borders and fill: the logic behind the
// control's dialogs, and the dialogs' own choices.

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "platform/sheet/view/BorderDialog.h"
#include "platform/sheet/view/DefinedNamesDialog.h"
#include "platform/sheet/view/FindReplaceDialog.h"
#include "platform/sheet/view/SheetSearch.h"
#include "platform/sheet/view/SheetView.h"
#include "platform/ui/testkit/TestKit.h"

using namespace platform::sheet;
using platform::ui::testkit::findWidget;
using platform::ui::testkit::MessagesTest;

namespace {

// Exercises search and replace directly on a Workbook, then the find, names and border dialogs
// through their named widgets. The search tests and the find dialog test share the cells written
// here: texts in A1, C1 and B3, the number 12.5 in A4, and a formula in B4 that gives 25. Expected
// positions and replacement counts depend on this layout, so moving a cell changes several tests.
// Tests based on DialogsTest also read the messages the dialogs raise.
void fill(Workbook &b) {
  b.SetTextRC(1, 1, QStringLiteral("Терапия"));
  b.SetTextRC(1, 3, QStringLiteral("терапия детская"));
  b.SetTextRC(3, 2, QStringLiteral("Хирургия"));
  b.SetNumberRC(4, 1, 12.5);
  b.SetFormulaRC(4, 2, QStringLiteral("A4*2"));
}

TEST(SheetSearch, FindsInReadingOrderAndWraps) {
  Workbook b;
  fill(b);
  struct Case { const char *what; SearchOptions o; int fromRow, fromCol, row, col; bool found; };
  auto opt = [](QString t, bool matchCase = false, bool whole = false, bool byCols = false, bool formulas = true) {
    SearchOptions o;
    o.text = t; o.matchCase = matchCase; o.wholeCell = whole; o.byColumns = byCols; o.inFormulas = formulas;
    return o;
  };
  // The search begins after the start cell and may come back to it: with case or whole cell
  // required, C1 does not match and the search from A1 wraps to A1. Order decides the "ия" cases:
  // by columns B3 comes before C1, by rows C1 comes first. With inFormulas off the displayed text
  // is searched, so B4 matches 25 and A4 matches 12,5 with a decimal comma.
  const Case cases[] = {
      {"next after A1", opt("терапия"), 1, 1, 1, 3, true},
      {"wraps to A1", opt("терапия"), 1, 3, 1, 1, true},
      {"case counts", opt("Терапия", true), 1, 1, 1, 1, true},
      {"whole cell", opt("терапия", false, true), 1, 1, 1, 1, true},
      {"by columns", opt("ия", false, false, true), 1, 1, 3, 2, true},
      {"by rows", opt("ия"), 1, 1, 1, 3, true},
      {"formula text", opt("A4*2"), 1, 1, 4, 2, true},
      {"shown value", opt("25", false, false, false, false), 1, 1, 4, 2, true},
      {"shown decimals", opt("12,5", false, false, false, false), 1, 1, 4, 1, true},
      {"absent", opt("Педиатрия"), 1, 1, 0, 0, false},
  };
  for (const Case &c : cases) {
    // findNext takes the start cell in these variables and overwrites them with the match, so each
    // case needs fresh copies. They are not checked after a failed search.
    int r = c.fromRow, col = c.fromCol;
    EXPECT_EQ(SheetSearch::findNext(b, 1, c.o, r, col), c.found) << c.what;
    if (c.found) {
      EXPECT_EQ(r, c.row) << c.what;
      EXPECT_EQ(col, c.col) << c.what;
    }
  }
}

TEST(SheetSearch, ReplaceRewritesEntriesAndSkipsProtectedCells) {
  Workbook b;
  fill(b);
  SearchOptions o;
  o.text = QStringLiteral("ТЕРАПИЯ");
  // The capitals match both A1 and C1, since case does not count here; only the matched part of C1
  // is rewritten and "детская" stays.
  EXPECT_EQ(SheetSearch::replaceAll(b, 1, o, QStringLiteral("Педиатрия")), 2);
  EXPECT_EQ(b.TextRC(1, 1), QStringLiteral("Педиатрия"));
  EXPECT_EQ(b.TextRC(1, 3), QStringLiteral("Педиатрия детская"));
  o.text = QStringLiteral("A4");
  ASSERT_TRUE(SheetSearch::replaceIn(b, 1, 4, 2, o, QStringLiteral("A4+1")));
  // The replacement is purely textual, with no brackets added: A4*2 becomes A4+1*2, which gives
  // 12.5 + 2 = 14.5 rather than 27.
  EXPECT_EQ(b.FormulaRC(4, 2), QStringLiteral("A4+1*2"));
  EXPECT_EQ(b.NumberRC(4, 2), 14.5);

  b.SetEnableProtection(true);  // every cell is locked by default
  o.text = QStringLiteral("Хирургия");
  // With skipLocked set, a matching locked cell is passed over and not counted, hence 0 although
  // B3 holds the text.
  o.skipLocked = true;
  EXPECT_EQ(SheetSearch::replaceAll(b, 1, o, QStringLiteral("x")), 0);
  EXPECT_EQ(b.TextRC(3, 2), QStringLiteral("Хирургия"));
}

class DialogsTest : public MessagesTest {};

TEST_F(DialogsTest, FindDialogSelectsTheMatchOrSaysItIsMissing) {
  SheetView view;
  fill(*view.book());
  FindReplaceDialog dlg(&view, false);
  findWidget<QLineEdit>(&dlg, QStringLiteral("edFind"))->setText(QStringLiteral("Хирург"));
  // The search starts from the new view's active cell, and a part of the entry is enough to select
  // B3.
  ASSERT_TRUE(dlg.findNext());
  EXPECT_EQ(view.book()->Selection(), QStringLiteral("$B$3"));
  findWidget<QLineEdit>(&dlg, QStringLiteral("edFind"))->setText(QStringLiteral("Окулист"));
  EXPECT_FALSE(dlg.findNext());
  // Exactly one message is expected, so the successful search before it must have stayed silent.
  EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не удается найти «Окулист».")});
}

TEST_F(DialogsTest, DefinedNamesDialogAddsAndRefuses) {
  Workbook b;
  b.SetSheetName(1, QStringLiteral("Форма 30"));
  b.SetSelection(2, 2, 4, 3);
  DefinedNamesDialog dlg(&b);
  auto *ref = findWidget<QLineEdit>(&dlg, QStringLiteral("edRef"));
  // The reference field starts from the selection, rows 2 to 4 and columns 2 to 3, made absolute;
  // the sheet name contains a space and stands in apostrophes.
  EXPECT_EQ(ref->text(), QStringLiteral("='Форма 30'!$B$2:$C$4"));
  findWidget<QLineEdit>(&dlg, QStringLiteral("edName"))->setText(QStringLiteral("Итоги"));
  ASSERT_TRUE(dlg.addName());
  EXPECT_EQ(b.DefinedNames(), QStringList{QStringLiteral("Итоги")});
  // B2 has the form of a cell address, so it is refused as a name, with a message quoting it.
  findWidget<QLineEdit>(&dlg, QStringLiteral("edName"))->setText(QStringLiteral("B2"));
  EXPECT_FALSE(dlg.addName());
  EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Неверное имя: B2")});
  findWidget<QLineEdit>(&dlg, QStringLiteral("edName"))->setText(QStringLiteral("Итоги"));
  dlg.deleteName();
  EXPECT_TRUE(b.DefinedNames().isEmpty());
}

TEST(BorderDialog, SidesAreSetRemovedOrLeft) {
  BorderDialog dlg;
  BorderChoice c = dlg.choice();
  // Boxes nobody touched yield -1, which is distinct from 0 for a side to be removed.
  EXPECT_EQ(c.outline, -1);
  EXPECT_EQ(c.left, -1);
  findWidget<QCheckBox>(&dlg, QStringLiteral("cbOutline"))->setCheckState(Qt::Checked);
  findWidget<QCheckBox>(&dlg, QStringLiteral("cbTop"))->setCheckState(Qt::Unchecked);
  auto *style = findWidget<QComboBox>(&dlg, QStringLiteral("cbStyle"));
  style->setCurrentIndex(style->findText(QStringLiteral("Средняя")));
  auto *colour = findWidget<QComboBox>(&dlg, QStringLiteral("cbColour"));
  colour->setCurrentIndex(colour->findText(QStringLiteral("Красный")));
  c = dlg.choice();
  // A checked side takes the number of the chosen style, 2 for "Средняя"; the unchecked top gives
  // 0 and the untouched bottom stays -1.
  EXPECT_EQ(c.outline, 2);
  EXPECT_EQ(c.top, 0);
  EXPECT_EQ(c.bottom, -1);
  // Red sits in the low byte of the colour value, the reverse of the usual RRGGBB notation.
  EXPECT_EQ(c.colour, 0x0000FFu);
}

}  // namespace
