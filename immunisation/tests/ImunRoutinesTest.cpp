// The subsystem's small routines, the day converter, the text prompt and the
// find dialog, without a database.
#include "immunisation/ImunSystem.h"
#include "immunisation/TfrmConvertDate.h"
#include "immunisation/TfrmFind.h"
#include "immunisation/TfrmInputForm.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "platform/ui/testkit/TestKit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

using platform::db::ClientDataSet;
using platform::db::FieldType;
using platform::ui::testkit::MessagesTest;
using platform::ui::testkit::whenModal;

// Checks the value-to-SQL and day-count functions directly, then drives the three dialogs through
// their public widgets and click methods. The converter and find forms are created in the test and
// their handlers called in place of a user. The text prompt blocks inside InputText, so its
// handler has to be registered with whenModal before the call. The find tests share one dataset
// and grid from their fixture, and the form moves or filters that dataset, which is where the
// results are read.
TEST(ImunSystem, SqlLiteralWritesValuesSafely)
{
    // Unquoted values are for numeric columns: zero, empty, negative and non-numeric input all
    // become NULL. The zero check goes by the text, so "00" passes through as typed. Quoted values
    // keep "0" as a real string, double an inner apostrophe and turn NULL only when empty.
    const struct {
        QVariant value;
        bool quoted;
        const char *literal;
    } cases[] = {
        {QStringLiteral("0"), false, "NULL"},
        {QString(), false, "NULL"},
        {-1, false, "NULL"},
        {QStringLiteral("00"), false, "00"},
        {42, false, "42"},
        {QStringLiteral("15"), false, "15"},
        {QStringLiteral("1) or (1=1"), false, "NULL"},   // not a number: nothing typed reaches the statement
        {QStringLiteral("O'Brien"), true, "'O''Brien'"},
        {QString(), true, "NULL"},
        {QStringLiteral("0"), true, "'0'"},
        {QVariant(), false, "NULL"},
    };
    for (const auto &c : cases) {
        // Names the failing value in the report, since all the cases share one assertion line.
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(SqlLiteral(c.value, c.quoted), QString::fromUtf8(c.literal));
    }
}

TEST(ImunSystem, DateTextAndDigitKeys)
{
    EXPECT_EQ(DateToSqlText(QDate(2024, 3, 5)), QStringLiteral("05.03.2024"));
    // A null date gives empty text and not the word NULL, so the two functions differ on missing
    // values.
    EXPECT_EQ(DateToSqlText(QDate()), QString());
    EXPECT_TRUE(IsDigitKey(QLatin1Char('7')));
    // Character 8 is Backspace; refusing it would leave the user unable to correct a number.
    EXPECT_TRUE(IsDigitKey(QChar(8)));
    // The last of these is the Cyrillic letter that looks like the digit 3.
    for (QChar c : {QChar(u'a'), QChar(u'-'), QChar(u' '), QChar(0x0417)})
        EXPECT_FALSE(IsDigitKey(c));
}

TEST(ImunSystem, DaysSplitIntoCalendarYearsMonthsAndDays)
{
    // Day 0 is 30.12.1899, so day 400 is 03.02.1901: one year reaches 30.12.1900, one month
    // 30.01.1901, and 4 days are left.
    const YearsMonthsDays ymd = SplitDays(400);
    EXPECT_EQ(ymd.years, 1);
    EXPECT_EQ(ymd.months, 1);
    EXPECT_EQ(ymd.days, 4);
    // Days are added first, then months and years: 31 days give 30.01.1900, and 11 months and a
    // year more give 30.12.1901, which is day 730.
    EXPECT_EQ(JoinDays(1, 11, 31), 730);
    EXPECT_EQ(JoinDays(0, 0, 0), 0);
    // A month step onto a day the month lacks lands on its last day.
    EXPECT_EQ(JoinDays(0, 1, 31), 60);   // 30.01.1900 + 1 month = 28.02.1900
}

class ImunDialogs : public MessagesTest
{
};

TEST_F(ImunDialogs, ConverterReadsAndWritesItsTarget)
{
    // The target outlives both forms, which keep working on it after SetTarget.
    QLineEdit target;
    target.setText(QStringLiteral("400"));
    {
        TfrmConvertDate form;
        form.SetTarget(&target);
        form.show();
        EXPECT_EQ(form.edtYears->text(), QStringLiteral("1"));
        EXPECT_EQ(form.edtMonths->text(), QStringLiteral("1"));
        EXPECT_EQ(form.edtDays->text(), QStringLiteral("4"));
        form.edtYears->setText(QStringLiteral("1"));
        form.edtMonths->setText(QStringLiteral("11"));
        form.edtDays->setText(QStringLiteral("31"));
        // AddClick joins the three boxes into one day count, writes it to the target and accepts
        // the dialog.
        form.AddClick();
        EXPECT_EQ(target.text(), QStringLiteral("730"));
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
    // An empty target leaves the boxes blank, not filled with zeros, yet adding from blank boxes
    // further down writes "0".
    target.clear();
    TfrmConvertDate form;
    form.SetTarget(&target);
    form.show();
    for (QLineEdit *box : {form.edtYears, form.edtMonths, form.edtDays})
        EXPECT_TRUE(box->text().isEmpty());
    // Only digits get into the boxes.
    platform::ui::testkit::typeText(form.edtDays, QStringLiteral("1a-2"));
    EXPECT_EQ(form.edtDays->text(), QStringLiteral("12"));
    form.edtDays->clear();
    form.AddClick();
    EXPECT_EQ(target.text(), QStringLiteral("0"));
}

TEST_F(ImunDialogs, ConverterWritesTheSelectedGridField)
{
    ClientDataSet ds;
    ds.AddFieldDef(QStringLiteral("NAME"), FieldType::String, 10);
    ds.AddFieldDef(QStringLiteral("MIN_TO_A"), FieldType::Integer);
    ds.CreateDataSet();
    ds.AppendRecord({QStringLiteral("a"), 400});
    platform::ui::DataGrid grid;
    grid.setDataSet(&ds);
    // The current cell picks the field the converter works on, here the integer column and not the
    // name.
    grid.setCurrentIndex(grid.model()->index(0, 1));
    TfrmConvertDate form;
    form.SetTarget(&grid);
    form.show();
    EXPECT_EQ(form.edtMonths->text(), QStringLiteral("1"));
    // The test opens the record for editing and posts it itself, on either side of AddClick.
    // Months and days still hold the 1 and 4 split from 400, so with 2 years the field becomes
    // 765.
    ds.Edit();
    form.edtYears->setText(QStringLiteral("2"));
    form.AddClick();
    ds.Post();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("MIN_TO_A")).AsInteger(), JoinDays(2, 1, 4));
}

TEST_F(ImunDialogs, InputRefusesABlankTextAndStaysOpen)
{
    bool stayedOpen = false;
    // The handler runs while InputText is still waiting, so what it sees goes out through
    // stayedOpen, which is checked after the call returns.
    whenModal<TfrmInputForm>([&](TfrmInputForm *form) {
        // The initial text comes up selected, so typing replaces it.
        EXPECT_EQ(form->edtInput->selectedText(), QStringLiteral("Новая инфекция"));
        form->edtInput->setText(QStringLiteral("   "));
        platform::ui::testkit::findWidget<QPushButton>(form, QStringLiteral("btnOk"))->click();
        // Spaces alone count as blank: OK shows the message and the form is still visible
        // afterwards.
        stayedOpen = form->isVisible();
        form->edtInput->setText(QStringLiteral("Корь"));
        form->accept();
    });
    EXPECT_EQ(InputText(QStringLiteral("Инфекция"), QStringLiteral("Новая инфекция")), QStringLiteral("Корь"));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Невозможно выбрать пустую строку")});

    // Cancelling returns an empty string. As a blank entry is refused, a caller can take an empty
    // result as a cancel.
    whenModal<TfrmInputForm>([](TfrmInputForm *form) { form->reject(); });
    EXPECT_EQ(InputText(QStringLiteral("Новая запись"), QStringLiteral("Новый вид")), QString());
}

// A dataset of four people shown in a grid. One surname is the beginning of another, which lets
// the tests tell a partial match from a whole one.
class FindDialog : public MessagesTest
{
protected:
    void SetUp() override
    {
        MessagesTest::SetUp();
        ds.AddFieldDef(QStringLiteral("NAME"), FieldType::String, 30);
        ds.AddFieldDef(QStringLiteral("KOD"), FieldType::Integer);
        ds.CreateDataSet();
        for (const auto &[name, kod] : {std::pair{"Иванов", 1}, {"Петров", 2}, {"Петровский", 3}, {"Сидоров", 4}})
            ds.AppendRecord({QString::fromUtf8(name), kod});
        // Appending leaves the last record current, so the cursor is put back to a known row.
        ds.First();
        grid.setDataSet(&ds);
    }
    QString current() { return ds.FieldByName(QStringLiteral("NAME")).AsString(); }

    // Declared before the grid so that it is destroyed after the grid that shows it.
    ClientDataSet ds;
    platform::ui::DataGrid grid;
};

TEST_F(FindDialog, FindMovesToAMatchOrLeavesTheRow)
{
    TfrmFind form(&grid);
    // The form lists the dataset's fields, one row each, and starts on the first, so the searches
    // below go by NAME.
    ASSERT_EQ(form.grdColumns->rowCount(), 2);
    EXPECT_EQ(form.grdColumns->item(0, 0)->text(), QStringLiteral("NAME"));
    EXPECT_TRUE(form.btnFilterOn->isEnabled());
    EXPECT_FALSE(form.btnFilterOff->isEnabled());

    form.FindClick();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Пустое значение")});
    // Checked before any successful call, because a dialog's result stays Accepted once set.
    EXPECT_NE(form.result(), QDialog::Accepted);

    // Starting on the last row shows that a failed search neither moves the cursor nor rewinds it.
    // The dialog closes as accepted all the same.
    ds.SetRecNo(4);
    form.edtValue->setText(QStringLiteral("Жуков"));
    form.FindClick();
    EXPECT_EQ(current(), QStringLiteral("Сидоров"));
    EXPECT_EQ(form.result(), QDialog::Accepted);

    // Each search starts from the first row, so a result of "Иванов" means nothing matched. "петр"
    // finds "Петров" as a part, fails once case counts, and "Петр" fails as a whole word.
    const struct {
        const char *value;
        bool whole, caseSensitive;
        const char *found;
    } finds[] = {{"петр", false, false, "Петров"}, {"петр", false, true, "Иванов"},
                 {"петровский", true, false, "Петровский"}, {"Петр", true, false, "Иванов"}};
    for (const auto &f : finds) {
        SCOPED_TRACE(f.value);
        ds.First();
        form.edtValue->setText(QString::fromUtf8(f.value));
        form.chbWholeWord->setChecked(f.whole);
        form.chbCase->setChecked(f.caseSensitive);
        form.FindClick();
        EXPECT_EQ(current(), QString::fromUtf8(f.found));
    }
}

TEST_F(FindDialog, FilterIsExactAndBlindToCaseWhateverTheBoxesSay)
{
    TfrmFind form(&grid);
    // Both boxes are set against the expected result: a partial match would also let "Петровский"
    // through, and a case-sensitive one would find nothing. The spaces around the value are
    // trimmed.
    form.chbWholeWord->setChecked(false);
    form.chbCase->setChecked(true);
    form.edtValue->setText(QStringLiteral("  петров "));
    form.FilterOnClick();
    EXPECT_TRUE(ds.Filtered());
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(current(), QStringLiteral("Петров"));
    EXPECT_FALSE(form.btnFilterOn->isEnabled());
    EXPECT_TRUE(form.btnFilterOff->isEnabled());
    // Filtering keeps the dialog open, unlike a search, and swaps which of the two buttons is
    // enabled.
    EXPECT_NE(form.result(), QDialog::Accepted);

    form.FilterOffClick();
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_TRUE(form.btnFilterOn->isEnabled());

    // A quote in the value is part of it.
    form.edtValue->setText(QStringLiteral("O'Brien"));
    form.FilterOnClick();
    // Nobody has this name, so an empty result shows that the apostrophe was compared as text and
    // did not break the filter.
    EXPECT_EQ(ds.RecordCount(), 0);
    form.FilterOffClick();

    // A numeric column is filtered by its value too.
    form.grdColumns->setCurrentCell(1, 0);
    form.edtValue->setText(QStringLiteral("3"));
    form.FilterOnClick();
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(current(), QStringLiteral("Петровский"));
}

} // namespace
