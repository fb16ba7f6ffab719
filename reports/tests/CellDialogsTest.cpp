// The cell dialogs: number-format recognition and building, sizes and the
// operations on cells, windowless and through the dialogs headless.
#include "reports/CellDialogs.h"
#include "reports/TCellsOperationsFM.h"
#include "reports/TFrmtCellFM.h"
#include "reports/TSizeCellsFM.h"

#include "platform/sheet/Workbook.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "platform/ui/testkit/TestKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

using namespace reports;
using platform::sheet::Workbook;

namespace {

// Drives the format, size and operation dialogs both by calling their handlers directly and
// through their modal run functions. The dialogs pass results through the shared variables
// CellDialogText, CellSizeValue and CellSizeChanged, so a test sets the text before activating a
// dialog and reads it back after applying. The fixture's workbook receives the changes at the
// current selection, which must therefore be set first. Modal tests register a handler before the
// run call, because that call does not return until the dialog closes.
class CellDialogsTest : public platform::ui::testkit::MessagesTest
{
protected:
    // The format dialog opened on the selection and applied at once.
    QString reapplied(const QString &format)
    {
        // The text is read back from the book, so the dialog starts from the format as the
        // selection reports it. ApplyClick then replaces CellDialogText with the format it
        // rebuilt.
        book.SetNumberFormat(format);
        CellDialogText = book.NumberFormat();
        TFrmtCellFM dialog(book);
        dialog.FormActivate();
        dialog.ApplyClick();
        return CellDialogText;
    }
    Workbook book;
};

} // namespace

TEST_F(CellDialogsTest, FormatsAreRecognisedAndBuiltAsTheDialogShowsThem)
{
    // A date of -1 means that no sample in the date list matches. The built text is what
    // recognising and then building gives, which may differ from the input.
    struct Case { const char *format; int kind; int decimals; bool red; int date; const char *built; };
    // Some rows lose detail on purpose: "0.00%" comes back as "0%". In the last row the two halves
    // differ in decimals, so it is taken as fixed with its whole length, 14 characters, as the
    // digit count, and is built as 14 zeros. The escaped question mark keeps the fraction format
    // from containing a trigraph.
    const Case cases[] = {
        {"General", FormatGeneral, 0, false, -1, "General"},
        {"@", FormatText, 0, false, -1, "@"},
        {"0.00%", FormatPercent, 0, false, -1, "0%"},
        {"000", FormatFixed, 3, false, -1, "000"},
        {"#.00;[Red]-#.00", FormatNumeric, 2, true, -1, "0.00;[Red]-0.00"},
        {"#", FormatNumeric, 0, false, -1, "0"},
        {"$#,##0.00_);($#,##0.00)", FormatCurrency, 0, false, -1, "$#,##0.00_);($#,##0.00)"},
        {"# ?\?/??", FormatFraction, 0, false, -1, "# ?\?/??"},
        {"dd/mm/yyyy", FormatDate, 0, false, 1, "dd/mm/yyyy"},
        {"mmmm/yy", FormatDate, 0, false, 4, "mmmm/yy"},
        {"m/d/yy", FormatDate, 0, false, -1, "General"},  // no sample of its own
        // What the dialog builds as "Числовой" comes back as "Числовой".
        {"0.00", FormatNumeric, 2, false, -1, "0.00"},
        {"0.00;[Red]-0.00", FormatNumeric, 2, true, -1, "0.00;[Red]-0.00"},
        {"0;[Red]-0", FormatNumeric, 0, true, -1, "0;[Red]-0"},
        {"0.00;[Red]-0.0", FormatFixed, 14, false, -1, "00000000000000"},
    };
    for (const Case &c : cases) {
        const NumberFormatChoice got = RecogniseNumberFormat(QString::fromUtf8(c.format));
        EXPECT_EQ(got.kind, c.kind) << c.format;
        EXPECT_EQ(got.decimals, c.decimals) << c.format;
        EXPECT_EQ(got.red, c.red) << c.format;
        EXPECT_EQ(got.dateSample, c.date) << c.format;
        // Building starts from the recognised choice, not from the original text, so this checks
        // that the two functions agree.
        EXPECT_EQ(BuildNumberFormat(got), QString::fromUtf8(c.built)) << c.format;
    }
    // Built from the choice alone.
    EXPECT_EQ(BuildNumberFormat({FormatNumeric, 8, false, -1}), QStringLiteral("0.000000"));
    // Decimals stop at six, as the 8 above shows; the red flag adds a second section with the same
    // number of decimals.
    EXPECT_EQ(BuildNumberFormat({FormatNumeric, 2, true, -1}), QStringLiteral("0.00;[Red]-0.00"));
    // A fixed format has at least one zero, so 0 and 1 digits give the same text.
    EXPECT_EQ(BuildNumberFormat({FormatFixed, 0, false, -1}), QStringLiteral("0"));
    EXPECT_EQ(BuildNumberFormat({FormatFixed, 1, false, -1}), QStringLiteral("0"));
    // A date without a sample has nothing to build from and falls back to General.
    EXPECT_EQ(BuildNumberFormat({FormatDate, 0, false, -1}), QStringLiteral("General"));
}

TEST_F(CellDialogsTest, TheFormatDialogKeepsWhatItRecognisesAndBuildsWhatIsChosen)
{
    book.SetSelection(2, 2, 2, 2);
    EXPECT_EQ(reapplied(QStringLiteral("dd/mm/yyyy")), QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(reapplied(QStringLiteral("0.00;[Red]-0.00")), QStringLiteral("0.00;[Red]-0.00"));
    EXPECT_EQ(reapplied(QStringLiteral("0.00%")), QStringLiteral("0%"));

    // The text is reset because reapplied left "0%" in it.
    CellDialogText = QStringLiteral("General");
    TFrmtCellFM dialog(book);
    dialog.FormActivate();
    dialog.ListBFClick(FormatNumeric);
    // The typed 8 is cut to six decimals, the same limit as in BuildNumberFormat.
    dialog.EditZ->setText(QStringLiteral("8"));
    dialog.ApplyClick();
    EXPECT_EQ(CellDialogText, QStringLiteral("0.000000"));
    dialog.FormActivate();
    dialog.ListBFClick(FormatNumeric);
    dialog.EditZ->setText(QStringLiteral("2"));
    dialog.SetRedNegatives(true);
    dialog.ApplyClick();
    EXPECT_EQ(CellDialogText, QStringLiteral("0.00;[Red]-0.00"));
    dialog.FormActivate();
    dialog.ListBFClick(FormatDate);
    // List rows count from zero, so this is the eighth date sample.
    dialog.ListD->setCurrentRow(7);
    dialog.ApplyClick();
    EXPECT_EQ(CellDialogText, QStringLiteral("dd/mmm/yyyy"));
}

TEST_F(CellDialogsTest, CancellingTheFormatDialogStillAppliesItsFormatAndLock)
{
    book.SetSelection(3, 3, 4, 4);
    book.SetNumberFormat(QStringLiteral("000"));
    // The cells must start locked, or the unlocked state checked below would prove nothing.
    ASSERT_TRUE(book.Locked());
    // The handler both clears the lock and picks a percent format before rejecting. The lock
    // change reaches the cells, while the percent choice is dropped.
    platform::ui::testkit::whenModal<TFrmtCellFM>([](TFrmtCellFM *dialog) {
        dialog->CheckLocBox->setChecked(false);
        dialog->ListBFClick(FormatPercent);
        dialog->reject();
    });
    RunCellFormatDialog(book, nullptr);
    EXPECT_EQ(CellDialogText, QStringLiteral("000"));  // cancelled: the text as it was
    // Both rows of the selection are checked, so a change to the first cell alone would fail.
    for (int r : {3, 4}) {
        EXPECT_FALSE(book.CellFormatSRC(1, r, 4).locked) << r;
        EXPECT_FALSE(book.CellFormatSRC(1, r, 4).hidden) << r;
        EXPECT_EQ(book.CellFormatSRC(1, r, 4).numberFormat, QStringLiteral("000"));
    }
}

TEST_F(CellDialogsTest, SizesConvertAndABadNumberKeepsThePreviousValue)
{
    // 10 mm is 10 * 1440 / 25.4 = 566.9 twips, cut to 566; 12.5 characters are 12.5 * 256 = 3200
    // units.
    EXPECT_EQ(RowHeightTwips(10), 566);
    EXPECT_EQ(ColWidthUnits(12.5), 3200);
    EXPECT_DOUBLE_EQ(RowHeightMillimetres(566), 9.9);  // cut, not rounded
    EXPECT_DOUBLE_EQ(ColWidthCharacters(3200), 12.5);

    book.SetSelection(5, 2, 7, 3);
    // This word selects the row height; "McolW" below selects the column width.
    CellDialogText = QStringLiteral("MrowH");
    {
        TSizeCellsFM dialog(book);
        dialog.FormActivate();
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Высота строки"));
        EXPECT_FALSE(CellSizeChanged);
        dialog.EditKol->setText(QStringLiteral("abc"));
        // The value is kept to show that refused input does not overwrite it.
        const double before = CellSizeValue;
        dialog.EditKolEnter();
        EXPECT_EQ(messages.texts().value(0), QStringLiteral("Ширина строки должна быть числом"));
        EXPECT_EQ(CellSizeValue, before);
        EXPECT_EQ(dialog.result(), 0);  // Enter keeps it open
        dialog.EditKol->setText(QStringLiteral("10"));
        dialog.EditKolEnter();
        EXPECT_TRUE(CellSizeChanged);
    }
    // The dialog is gone by now; the kind and the size reach the sheet through the shared
    // variables.
    ApplyCellSize(book, CellDialogText, CellSizeValue);
    for (int r = 5; r <= 7; ++r)
        EXPECT_EQ(book.RowHeight(r), 566) << r;
    // Row 8 lies just below the selection of rows 5 to 7 and must keep its own height.
    EXPECT_NE(book.RowHeight(8), 566);

    // A width: the columns of the selection; Esc leaves the size alone.
    messages.clear();
    platform::ui::testkit::whenModal<TSizeCellsFM>([this](TSizeCellsFM *dialog) {
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Ширина колонки"));
        // sendEvent delivers the key before it returns, so the checks that follow see its effect.
        const auto enter = [dialog] {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(dialog->EditKol, &press);
        };
        platform::ui::testkit::typeText(dialog->EditKol, QStringLiteral("abc"));
        enter();
        EXPECT_TRUE(dialog->isVisible());  // Enter after a bad number keeps it open
        EXPECT_EQ(messages.texts().size(), 1);
        // Selecting everything makes the typed text replace "abc" instead of adding to it.
        dialog->EditKol->selectAll();
        // A decimal comma is accepted: 12,5 characters give 3200 units.
        platform::ui::testkit::typeText(dialog->EditKol, QStringLiteral("12,5"));
        enter();
    });
    RunCellSizeDialog(book, QStringLiteral("McolW"), nullptr);
    EXPECT_EQ(book.ColWidth(2), 3200);
    EXPECT_EQ(book.ColWidth(3), 3200);
    // Had the 40 been applied, the width would be 40 * 256 = 10240 units.
    platform::ui::testkit::whenModal<TSizeCellsFM>([](TSizeCellsFM *dialog) {
        dialog->EditKol->setText(QStringLiteral("40"));
        dialog->CancelClick();
    });
    RunCellSizeDialog(book, QStringLiteral("McolW"), nullptr);
    EXPECT_EQ(book.ColWidth(2), 3200);
}

TEST_F(CellDialogsTest, OperationsChangeOnlyNumbersAndRefuseBadInput)
{
    // B1:B4 = 20, 40, text, 80 (a formula); C1:C2 zero and empty.
    book.SetNumberRC(1, 2, 20);
    book.SetNumberRC(2, 2, 40);
    book.SetTextRC(3, 2, QStringLiteral("итого"));
    // B5 holds the formula's operand and stays outside the selections used below.
    book.SetNumberRC(5, 2, 40);
    book.SetFormulaRC(4, 2, QStringLiteral("B5*2"));
    book.SetNumberRC(1, 3, 0);
    // Each call opens a new dialog on its own selection, so no operation or number carries over
    // from the previous call.
    const auto run = [this](int r1, int c1, int r2, int c2, int operation, const QString &number) {
        book.SetSelection(r1, c1, r2, c2);
        TCellsOperationsFM dialog(book);
        dialog.FormActivate();
        dialog.SetOperation(operation);
        dialog.EditNum->setText(number);
        dialog.EditEnter();
        return dialog.result();
    };

    // The shares are percentages of 80, not of the sum 140: 20 gives 25, 40 gives 50 and 80 gives
    // 100. The number field may stay empty for this operation.
    run(1, 2, 4, 2, OperationShare, QString());
    EXPECT_EQ(book.NumberRC(1, 2), 25);
    EXPECT_EQ(book.NumberRC(2, 2), 50);
    EXPECT_EQ(book.NumberRC(4, 2), 100);
    EXPECT_TRUE(book.FormulaRC(4, 2).isEmpty());  // a constant now
    EXPECT_EQ(book.TextRC(3, 2), QStringLiteral("итого"));

    // With nothing above zero there is no base to divide by, so the zero stays a number and the
    // empty cell stays empty.
    run(1, 3, 2, 3, OperationShare, QString());  // all zero or empty
    EXPECT_EQ(book.TypeRC(1, 3), platform::sheet::kTypeNumber);
    EXPECT_EQ(book.TypeRC(2, 3), platform::sheet::kTypeEmpty);

    // A comma works as the decimal sign: 25 * 2.5 = 62.5 and 50 * 2.5 = 125. The text in B3 is
    // passed over.
    run(1, 2, 3, 2, OperationMultiply, QStringLiteral("2,5"));
    EXPECT_EQ(book.NumberRC(1, 2), 62.5);
    EXPECT_EQ(book.TextRC(3, 2), QStringLiteral("итого"));
    // A point works as well: 62.5 - 2.5 = 60.
    run(1, 2, 1, 2, OperationSubtract, QStringLiteral("2.5"));
    EXPECT_EQ(book.NumberRC(1, 2), 60);
    EXPECT_TRUE(messages.texts().isEmpty());

    struct Bad { const char *number; int operation; const char *message; };
    const Bad bad[] = {{"", OperationAdd, "Необходимо ввести число"},
                       {"x", OperationAdd, "Введено не число"},
                       {"0", OperationDivide, "Деление на ноль"}};
    for (const Bad &b : bad) {
        // Clearing first lets the check below demand exactly one message for each case.
        messages.clear();
        run(1, 2, 2, 2, b.operation, QString::fromUtf8(b.number));
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(b.message)}) << b.number;
        // 60 and 125 are the results of the earlier operations, so a refused number has changed
        // neither cell.
        EXPECT_EQ(book.NumberRC(1, 2), 60);
        EXPECT_EQ(book.NumberRC(2, 2), 125);
    }
}
