// The reference browser over real books of a fresh database.
#include "references/ReferenceBooks.h"
#include "references/TChangeParamsFM.h"
#include "references/TFindBoxFM.h"
#include "references/TReferencesFM.h"
#include "references/tests/ReferencesFixture.h"

#include "platform/ui/data/DataGrid.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using platform::ui::MessageButton;
using platform::ui::testkit::findWidget;
using platform::ui::testkit::triggerAction;
using platform::ui::testkit::typeText;

namespace {

// Drives the reference window through its actions and keys and checks the outcome in the messages
// shown, in the book's table and in the window's own dataset. The rows a test needs are inserted
// before open() builds the window from the book's description. Triggering an action that opens a
// dialog blocks until that dialog closes, so the handler given to whenModal, or the queued answer
// to a question, has to be in place first. The checks after the trigger then see the finished
// result.
class BrowserTest : public ReferencesDbTest
{
protected:
    // The window as the menu sets it up, shown (not modally).
    std::unique_ptr<TReferencesFM> open(const QString &menuItem, int editMode = 1)
    {
        const ReferenceBook *book = FindReferenceBook(menuItem);
        EXPECT_NE(book, nullptr);
        auto fm = std::make_unique<TReferencesFM>();
        fm->RightsKind = book->RightsKind;
        fm->ShowCode = true;
        fm->GeneratorProc = dm->storedProc(book->GeneratorProc);
        fm->TableName = book->TableName;
        fm->UsageTableName = book->UsageTableName;
        fm->UsageFieldName = book->UsageFieldName;
        fm->SetDataSource(dm->dataSource(book->DataSource));
        fm->PrepareGrid();
        fm->EditMode = editMode;
        fm->AddCaption = book->AddCaption;
        fm->RenameCaption = book->RenameCaption;
        fm->show();
        return fm;
    }
    // False covers three cases: no action of that name, a disabled one and a hidden one. A failed
    // check therefore does not tell which of them applied.
    bool enabled(TReferencesFM *fm, const char *action)
    {
        auto *a = fm->findChild<QAction *>(QString::fromLatin1(action));
        return a && a->isEnabled() && a->isVisible();
    }
};

// The table starts empty, yet the proposed code is 2, not 1. The handler fills in only the name,
// so the saved "2:Пенсионер" also proves that an untouched proposal is stored.
TEST_F(BrowserTest, EmptyBookProposesCodeTwoAndAddsTheElement)
{
    auto fm = open(QStringLiteral("Социальный статус"));
    whenModal<TChangeParamsFM>([](TChangeParamsFM *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Новый социальный статус"));
        EXPECT_EQ(findWidget<QLineEdit>(d, QStringLiteral("edKod"))->text(), QStringLiteral("2"));
        typeText(findWidget<QLineEdit>(d, QStringLiteral("edName")), QStringLiteral("Пенсионер"));
        findWidget<QPushButton>(d, QStringLiteral("btnSave"))->click();
    });
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    EXPECT_EQ(names(QStringLiteral("SOCIAL")), QStringList{QStringLiteral("2:Пенсионер")});
    // The dataset is checked besides the table, because the open window must show the new row
    // without being reopened. The assertion stops the test before a field is read from an empty
    // set.
    ASSERT_EQ(fm->DataSet()->RecordCount(), 1);
    EXPECT_EQ(fm->DataSet()->FieldByName(QStringLiteral("F_NAME")).AsString(), QStringLiteral("Пенсионер"));
}

// The only element has id 1 and code 4, so typing 4 collides by code and not by id.
TEST_F(BrowserTest, AddingACodeInUseIsRefused)
{
    addElement(QStringLiteral("SOCIAL"), 1, 4, QStringLiteral("Рабочий"));
    auto fm = open(QStringLiteral("Социальный статус"));
    whenModal<TChangeParamsFM>([](TChangeParamsFM *d) {
        typeText(findWidget<QLineEdit>(d, QStringLiteral("edName")), QStringLiteral("Служащий"));
        auto *kod = findWidget<QLineEdit>(d, QStringLiteral("edKod"));
        kod->setText(QStringLiteral("4"));
        findWidget<QPushButton>(d, QStringLiteral("btnSave"))->click();
        // A refused save leaves the dialog open for correction. The handler must then reject it
        // itself, or the modal call would never return.
        EXPECT_TRUE(d->isVisible());
        d->reject();
    });
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Найден элемент списка с таким же кодом")});
    EXPECT_EQ(names(QStringLiteral("SOCIAL")), QStringList{QStringLiteral("4:Рабочий")});
}

// Usage is looked up by code: the patient stores 4, the code of the element whose id is 1. Ids and
// codes differ in both rows, so a lookup by id would find no patient and let the deletion through.
TEST_F(BrowserTest, DeletingAsksAndIsRefusedWhileTheCodeIsUsed)
{
    addElement(QStringLiteral("SOCIAL"), 1, 4, QStringLiteral("Рабочий"));
    addElement(QStringLiteral("SOCIAL"), 2, 5, QStringLiteral("Служащий"));
    platform::db::testing::RowBuilder(db(), QStringLiteral("PATIENT"))
        .set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("LAST_NAME"), QStringLiteral("Иванов"))
        .set(QStringLiteral("SOCIAL_STATUS_KOD"), 4)
        .insert();
    auto fm = open(QStringLiteral("Социальный статус"));
    ASSERT_TRUE(fm->DataSet()->Locate(QStringLiteral("F_KOD"), 4));
    // No answer is queued here, since the refusal comes before any question. The single expected
    // text confirms that the user was not asked first.
    triggerAction(fm.get(), QStringLiteral("acDel"));
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Данный элемент списка используется в других таблицах.\r\rУдаление невозможно.")});

    // Drops the refusal, so that record 0 below is the confirmation question.
    messages.clear();
    ASSERT_TRUE(fm->DataSet()->Locate(QStringLiteral("F_KOD"), 5));
    messages.queueAnswer(MessageButton::Yes);
    triggerAction(fm.get(), QStringLiteral("acDel"));
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Вы действительно хотите удалить \"Служащий\" ?"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Подтверждение"));
    EXPECT_EQ(names(QStringLiteral("SOCIAL")), QStringList{QStringLiteral("4:Рабочий")});
    EXPECT_EQ(fm->DataSet()->RecordCount(), 1);
}

// Drugs refer to their group by name, not by code, so the usage check has to search for the text
// itself. The apostrophe would end a quoted SQL literal early if the name were pasted in
// unescaped; the normal refusal shows that the lookup copes with it.
TEST_F(BrowserTest, DrugGroupWithAnApostropheIsKeptWhileADrugNamesIt)
{
    CurrentUser.REF_DRUG_EDIT = true;
    addElement(QStringLiteral("DRUG_GROUPS"), 1, 2, QStringLiteral("Д'Арбо"));
    platform::db::testing::RowBuilder(db(), QStringLiteral("DRUGS"))
        .set(QStringLiteral("ID_DRUGS"), 1)
        .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Капли"))
        .set(QStringLiteral("KOD_MINISTRY"), 1)
        .set(QStringLiteral("FLAG_BK"), 0)
        .set(QStringLiteral("DRUG_GROUPS_NAME"), QStringLiteral("Д'Арбо"))
        .insert();
    auto fm = open(QStringLiteral("Группы лекарств"));
    triggerAction(fm.get(), QStringLiteral("acDel"));
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Данная группа лекарств используется в лекарствах.\r\rУдаление невозможно.")});
    EXPECT_EQ(names(QStringLiteral("DRUG_GROUPS")).size(), 1);
}

// The analysis points to its group through GR, which holds the group's code 3. Its own ID 1 and
// KOD 77 do not match that code, so a check against either column would miss the use.
TEST_F(BrowserTest, AnalysisGroupIsCheckedByTheAnalysesGroupColumn)
{
    addElement(QStringLiteral("ANAL_GROUPS"), 1, 3, QStringLiteral("Биохимия"));
    platform::db::testing::RowBuilder(db(), QStringLiteral("ANALYSIS"))
        .set(QStringLiteral("ID"), 1)
        .set(QStringLiteral("KOD"), 77)
        .set(QStringLiteral("NAME"), QStringLiteral("Глюкоза"))
        .set(QStringLiteral("GR"), 3)
        .insert();
    auto fm = open(QStringLiteral("Группы анализов"));
    triggerAction(fm.get(), QStringLiteral("acDel"));
    EXPECT_EQ(messages.texts().size(), 1);
    // value(0) gives an empty string for an empty list, so a missing message fails the check
    // instead of indexing out of range.
    EXPECT_TRUE(messages.texts().value(0).startsWith(QStringLiteral("Данный элемент списка используется")));
}

// Choosing with Return closes the modal window and fills the pick from the current row. Ids 1 and
// 2 differ from codes 10 and 20, so a mix-up of Id and Code would show. The global window pointer
// must be null again once the call returns.
TEST_F(BrowserTest, PickerReturnsTheChosenElement)
{
    addElement(QStringLiteral("LGOTA"), 1, 10, QStringLiteral("Ветеран"));
    addElement(QStringLiteral("LGOTA"), 2, 20, QStringLiteral("Инвалид войны"));
    whenModal<TReferencesFM>([](TReferencesFM *fm) {
        EXPECT_TRUE(fm->findChild<QAction *>(QStringLiteral("acSelect"))->isVisible());
        fm->DataSet()->Locate(QStringLiteral("F_KOD"), 20);
        QTest::keyClick(fm->Grid(), Qt::Key_Return);
    });
    ReferencePick pick;
    ASSERT_TRUE(OpenReferenceBook(*FindReferenceBook(QStringLiteral("Категории льгот")), 0, nullptr, &pick));
    EXPECT_EQ(pick.Code, 20);
    EXPECT_EQ(pick.Name, QStringLiteral("Инвалид войны"));
    EXPECT_EQ(pick.Id, 2);
    EXPECT_EQ(ReferencesFM, nullptr);
}

// Odd codes are "Ушиб" and even ones "Перелом", so the matches are 1 and 3. From the cursor on row
// 1 the search starts at the following row and stops at 3. F3 then meets only row 4, reports no
// match and leaves the cursor on 3. The lower-case input also shows that case is ignored.
TEST_F(BrowserTest, SearchOptionsSurviveAReopenAndF3Repeats)
{
    for (int i = 1; i <= 4; ++i)
        addElement(QStringLiteral("TRAUMA"), i, i, i % 2 ? QStringLiteral("Ушиб") : QStringLiteral("Перелом"));
    {
        auto fm = open(QStringLiteral("Виды травм"));
        whenModal<TFindBoxFM>([](TFindBoxFM *d) {
            typeText(findWidget<QLineEdit>(d, QStringLiteral("edText")), QStringLiteral("ушиб"));
            findWidget<QRadioButton>(d, QStringLiteral("rbFromCursor"))->setChecked(true);
            findWidget<QPushButton>(d, QStringLiteral("btnApply"))->click();
        });
        triggerAction(fm.get(), QStringLiteral("acFind"));
        EXPECT_EQ(fm->DataSet()->FieldByName(QStringLiteral("F_KOD")).AsInteger(), 3);
        QTest::keyClick(fm->Grid(), Qt::Key_F3);
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не найдено")});
        EXPECT_EQ(fm->DataSet()->FieldByName(QStringLiteral("F_KOD")).AsInteger(), 3);
    }
    // The fallbacks here differ from the expected values, so a key that was never written fails
    // the check instead of passing by default.
    EXPECT_EQ(dm->StatIni().ReadInteger(QStringLiteral("FIND_PARAMS"), QStringLiteral("SUBSET"), -1), 1);
    EXPECT_EQ(dm->StatIni().ReadInteger(QStringLiteral("FIND_PARAMS"), QStringLiteral("DIRECTION"), -1), 0);
    EXPECT_TRUE(dm->StatIni().ReadBool(QStringLiteral("FIND_PARAMS"), QStringLiteral("IS_FULL_WORD"), false));

    auto again = open(QStringLiteral("Виды травм"));
    whenModal<TFindBoxFM>([](TFindBoxFM *d) {
        EXPECT_TRUE(findWidget<QRadioButton>(d, QStringLiteral("rbFromCursor"))->isChecked());
        d->reject();
    });
    // The options come back in the new window but the search text does not: once the box is
    // cancelled, F3 has no pattern to repeat. The messages are cleared in between to drop "Не
    // найдено" from the first window.
    triggerAction(again.get(), QStringLiteral("acFind"));
    messages.clear();
    QTest::keyClick(again->Grid(), Qt::Key_F3);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не указана модель поиска")});
}

TEST_F(BrowserTest, ReadOnlyBooks)
{
    addElement(QStringLiteral("INVAL"), 1, 1, QStringLiteral("I группа"));
    auto inval = open(QStringLiteral("Инвалидность"));
    for (const char *a : {"acAdd", "acRename", "acDel", "acFind"})
        EXPECT_FALSE(enabled(inval.get(), a)) << a;

    // The kind of institution decides whether this book can be edited, so it is set before the
    // window is opened. The same book is read-only for "Поликлиника" and accepts additions for
    // "КВД".
    CurrentLpuKind = QStringLiteral("Поликлиника");
    auto regions = open(QStringLiteral("Территории"));
    for (const char *a : {"acAdd", "acRename", "acDel", "acFromExcel"})
        EXPECT_FALSE(enabled(regions.get(), a)) << a;
    // The key goes straight to the grid, so this checks the keyboard path as well as the disabled
    // actions: no row may appear in REGIONS.
    QTest::keyClick(regions->Grid(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(names(QStringLiteral("REGIONS")).isEmpty());

    CurrentLpuKind = QStringLiteral("КВД");
    auto kvd = open(QStringLiteral("Территории"));
    EXPECT_TRUE(enabled(kvd.get(), "acAdd"));
    EXPECT_FALSE(enabled(kvd.get(), "acDel")); // empty book
}

} // namespace
