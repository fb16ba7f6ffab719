// The name and search dialogs, the search step and the import conversions,
// without a database.
#include "references/ImportData.h"
#include "references/ReferenceSearch.h"
#include "references/TChangeParamsFM.h"
#include "references/TFindBoxFM.h"

#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/text/IniFile.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "platform/ui/testkit/TestKit.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

using platform::db::ClientDataSet;
using platform::db::FieldType;
using platform::excel::CellValue;
using platform::ui::testkit::findWidget;
using platform::ui::testkit::typeText;
using platform::ui::testkit::whenModal;

namespace {

// Checks the name dialog, the search box, the row-by-row search, the saved search options and the
// conversion of spreadsheet cells, using in-memory data and a temporary settings file. Dialog
// tests register a handler first and then make the blocking call; the handler plays the user, and
// the values handed back are checked afterwards. The search tests share one small dataset whose
// cursor carries over from step to step, so the order of their calls matters.
class NameDialogTest : public platform::ui::testkit::MessagesTest {};

// One attempt to save a code against the fixed list 3, 7, 12.
struct CodeCase
{
    const char *label;
    // Position in the code list of the element being renamed, or -1 when adding. The code at that
    // position does not count as taken.
    int ownIndex;
    const char *typed;
    bool accepted;
};

// Codes "3", "7", "12"; the element being renamed (if any) is the second.
TEST_F(NameDialogTest, CodeIsRefusedOnlyWhenAnotherElementHoldsIt)
{
    // Codes are compared as text, so "07" passes beside "7" although it is handed back as the
    // number 7.
    const CodeCase cases[] = {
        {"adding a code in use", -1, "7", false},
        {"adding a free code", -1, "8", true},
        {"renaming keeps its own code", 1, "7", true},
        {"renaming to another's code", 1, "12", false},
        {"a leading zero compares as text", -1, "07", true},
    };
    for (const CodeCase &c : cases) {
        SCOPED_TRACE(c.label);
        // The recorded messages outlast a loop pass, so a refusal from the previous case would
        // otherwise be counted in this one.
        messages.clear();
        TChangeParamsFM dialog;
        dialog.CodesList = {QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("12")};
        dialog.OwnIndex = c.ownIndex;
        whenModal<TChangeParamsFM>([&](TChangeParamsFM *d) {
            typeText(findWidget<QLineEdit>(d, QStringLiteral("edName")), QStringLiteral("Ёлкино"));
            auto *kod = findWidget<QLineEdit>(d, QStringLiteral("edKod"));
            // The field opens with the code passed to Execute, here 5, which has to go before the
            // case's own code is typed.
            kod->clear();
            typeText(kod, QString::fromLatin1(c.typed));
            findWidget<QPushButton>(d, QStringLiteral("btnSave"))->click();
            // An accepted save has already closed the dialog; after a refusal it is still open and
            // would block Execute.
            if (d->isVisible())
                d->reject();
        });
        QString name;
        int code = 5;
        const bool saved = dialog.Execute(c.ownIndex < 0 ? QString() : QStringLiteral("Старое"), name, true, code);
        EXPECT_EQ(saved, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(code, QString::fromLatin1(c.typed).toInt());
            // Only the ending is compared, because in the rename case the dialog starts with the
            // old name and the typed text may follow it.
            EXPECT_TRUE(name.endsWith(QStringLiteral("Ёлкино")));
            EXPECT_TRUE(messages.texts().isEmpty());
        } else {
            EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Найден элемент списка с таким же кодом")});
        }
    }
}

// Save follows the fields as they change: it is off while the name is empty and on with a name and
// code 2. Code 0 turns it off silently, while a code with a letter also brings up a message,
// before Save is ever pressed.
TEST_F(NameDialogTest, SaveNeedsANameAndACodeAboveZero)
{
    TChangeParamsFM dialog;
    whenModal<TChangeParamsFM>([&](TChangeParamsFM *d) {
        auto *save = findWidget<QPushButton>(d, QStringLiteral("btnSave"));
        auto *kod = findWidget<QLineEdit>(d, QStringLiteral("edKod"));
        EXPECT_FALSE(save->isEnabled());
        EXPECT_EQ(kod->text(), QStringLiteral("2"));
        typeText(findWidget<QLineEdit>(d, QStringLiteral("edName")), QStringLiteral("Имя"));
        EXPECT_TRUE(save->isEnabled());
        kod->setText(QStringLiteral("0"));
        EXPECT_FALSE(save->isEnabled());
        EXPECT_TRUE(messages.texts().isEmpty());
        kod->setText(QStringLiteral("1а"));
        EXPECT_FALSE(save->isEnabled());
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Код должен быть числом")});
        d->reject();
    });
    QString name;
    int code = 2;
    EXPECT_FALSE(dialog.Execute(QString(), name, true, code));
}

TEST_F(NameDialogTest, FindBoxGivesTrimmedUpperTextAndCopiesTypedText)
{
    whenModal<TFindBoxFM>([](TFindBoxFM *d) {
        auto *apply = findWidget<QPushButton>(d, QStringLiteral("btnApply"));
        EXPECT_FALSE(apply->isEnabled());
        EXPECT_TRUE(findWidget<QRadioButton>(d, QStringLiteral("rbFromCursor"))->isChecked());
        typeText(findWidget<QLineEdit>(d, QStringLiteral("edText")), QStringLiteral(" ёлка "));
        EXPECT_TRUE(apply->isEnabled());
        // Once text is typed, btnCancel is disabled and btnApply enabled.
        EXPECT_FALSE(findWidget<QPushButton>(d, QStringLiteral("btnCancel"))->isEnabled());
        findWidget<QRadioButton>(d, QStringLiteral("rbUp"))->setChecked(true);
        apply->click();
    });
    QString text;
    bool whole = false;
    int subset = 1, direction = 0;
    // The arguments work both ways: subset 1 on entry preselects rbFromCursor, and choosing rbUp
    // brings direction back as 1. The result is 1 when the search is applied.
    ASSERT_EQ(ShowFindBox(text, whole, subset, direction), 1);
    EXPECT_EQ(text, QStringLiteral("ЁЛКА"));
    EXPECT_FALSE(whole);
    EXPECT_EQ(subset, 1);
    EXPECT_EQ(direction, 1);
    // The global receives the text exactly as typed, spaces and case included, unlike the trimmed
    // upper-case text returned to the caller.
    EXPECT_EQ(KsgCriterionKind, QStringLiteral(" ёлка "));
}

// Rows: 1 "Бор", 2 "Заречье", 3 "Бор", 4 "Борки".
class SearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.AddFieldDef(QStringLiteral("F_NAME"), FieldType::String, 50);
        ds.CreateDataSet();
        // The third row is stored in lower case with spaces around it, so a match there proves
        // that names are trimmed and case-folded before comparison.
        for (const char *n : {"Бор", "Заречье", " бор ", "Борки"})
            ds.AppendRecord({QString::fromUtf8(n)});
        // Appending moves the cursor, and searches from the cursor depend on it, so each test
        // starts on row 1.
        ds.First();
    }
    ClientDataSet ds;
};

TEST_F(SearchTest, WalksByTheOptions)
{
    TSearchState s;
    s.SearchText = QStringLiteral("БОР");
    ASSERT_EQ(FindNextName(ds, s), FindOutcome::Found);
    EXPECT_EQ(ds.RecNo(), 1);
    ASSERT_EQ(FindNextName(ds, s), FindOutcome::Found); // the whole list again: the same first match
    EXPECT_EQ(ds.RecNo(), 1);
    // Searching from the cursor begins after the current row, so from row 1 the next match is 3. A
    // search that fails leaves the cursor where it was.
    s.SearchSubset = 1;
    ASSERT_EQ(FindNextName(ds, s), FindOutcome::Found);
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(FindNextName(ds, s), FindOutcome::NotFound); // "Борки" is not the whole word
    EXPECT_EQ(ds.RecNo(), 3);
    // Without the whole-word rule a part of the name is enough, so "Борки" in row 4 now matches.
    s.SearchWholeWord = false;
    ASSERT_EQ(FindNextName(ds, s), FindOutcome::Found);
    EXPECT_EQ(ds.RecNo(), 4);
    // Over the whole list in the upward direction the walk starts from the end, so row 4 is found
    // again even though the cursor is already on it.
    s.SearchSubset = 0;
    s.SearchDirection = 1;
    ASSERT_EQ(FindNextName(ds, s), FindOutcome::Found);
    EXPECT_EQ(ds.RecNo(), 4);
    s.SearchText.clear();
    EXPECT_EQ(FindNextName(ds, s), FindOutcome::NoPattern);
}

TEST(FindParamsTest, DefaultsAndRoundTrip)
{
    QTemporaryDir dir;
    platform::text::IniFile ini(dir.filePath(QStringLiteral("StatVellor.INI")));
    TSearchState s;
    // Set to the opposite of the defaults, so the checks pass only if loading from a file without
    // these keys overwrites them.
    s.SearchWholeWord = false;
    s.SearchSubset = 1;
    LoadFindParams(ini, s);
    EXPECT_TRUE(s.SearchWholeWord);
    EXPECT_EQ(s.SearchSubset, 0);
    s.SearchWholeWord = false;
    s.SearchSubset = 1;
    s.SearchDirection = 1;
    SaveFindParams(ini, s);
    TSearchState back;
    LoadFindParams(ini, back);
    EXPECT_FALSE(back.SearchWholeWord);
    EXPECT_EQ(back.SearchSubset, 1);
    EXPECT_EQ(back.SearchDirection, 1);
}

// Numbers become text without needless decimals, and text is trimmed. Blank text, dates and empty
// cells give the caller's fallback unchanged, so a numeric 0 stays a number.
TEST(ImportConversionTest, GeneralConversion)
{
    EXPECT_EQ(GeneralConversion(CellValue::fromNumber(12), QString()), QVariant(QStringLiteral("12")));
    EXPECT_EQ(GeneralConversion(CellValue::fromNumber(150.5), QString()), QVariant(QStringLiteral("150.5")));
    EXPECT_EQ(GeneralConversion(CellValue::fromText(QStringLiteral("  Бор ")), QString()),
              QVariant(QStringLiteral("Бор")));
    EXPECT_EQ(GeneralConversion(CellValue::fromText(QStringLiteral("   ")), 0), QVariant(0));
    EXPECT_EQ(GeneralConversion(CellValue::fromDateSerial(45000), QStringLiteral("x")), QVariant(QStringLiteral("x")));
    EXPECT_EQ(GeneralConversion(CellValue::empty(), 0), QVariant(0));
}

// The limit is 36500 days either way, inclusive; day 36501 gives the fallback. That is slightly
// less than a hundred calendar years. Passing today in keeps the bounds fixed whenever the test
// runs. A date written as text is not parsed and gives the fallback too.
TEST(ImportConversionTest, DateWithinAHundredYears)
{
    const QDate today(2024, 3, 5);
    // Serials count days from 30 December 1899, so 5 March 2024 is 45356.
    const auto serial = [](const QDate &d) { return CellValue::fromDateSerial(QDate(1899, 12, 30).daysTo(d)); };
    EXPECT_EQ(DateConversion(serial(today.addDays(36500)), QString(), today), QVariant(today.addDays(36500)));
    EXPECT_EQ(DateConversion(serial(today.addDays(36501)), QString(), today), QVariant(QString()));
    EXPECT_EQ(DateConversion(serial(today.addDays(-36500)), QString(), today), QVariant(today.addDays(-36500)));
    EXPECT_EQ(DateConversion(CellValue::fromText(QStringLiteral("05.03.2024")), QString(), today), QVariant(QString()));
}

} // namespace
