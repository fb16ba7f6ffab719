// The analyses list and its entry dialog, shown offscreen: the status bar,
// the filters, add (proposed values, the duplicate code), change, the
// cascading delete, the copy and its right, and the opener's kept window.
#include "dispensary/tests/AnalysesFixture.h"
#include "platform/db/testing/ByHand.h"

#include "dispensary/TfmAnalys.h"
#include "dispensary/TfmInputAn.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "references/api/ReferenceLinks.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

using platform::ui::MessageButton;
using platform::ui::testkit::whenModal;

namespace {

// Drives the analyses list through its actions and compares the window, the cdsAnal dataset and
// the tables behind it. An action that opens a dialog returns only after the dialog has closed, so
// the handler for the dialog, the picker's answer or the message answer is set up before the
// action is called. Handlers leave what they saw in `shown` and `refusedStillOpen`, which the test
// reads afterwards.
class AnalysesListTest : public AnalysesFixture
{
protected:
    void SetUp() override
    {
        AnalysesFixture::SetUp();
        // The base's fatal assertion does not stop this function, and the inserts below need a
        // working database.
        if (HasFatalFailure())
            return;
        // With "ОАК" these make the three laboratory cases: a known code (3), none (null) and code
        // 9, which has no DEPARTMENT row. Group 2 is shared by "ОАК" and "Сахар", so a group
        // filter finds two rows.
        analysis(102, 15, QStringLiteral("ОАМ"), QVariant(), QVariant());
        analysis(103, 16, QStringLiteral("Сахар"), 9, 2);
    }
    void TearDown() override
    {
        // The window works over the data module's datasets, so it goes before the base tears the
        // module down.
        list.reset();
        AnalysesFixture::TearDown();
    }
    // The returned reference holds until the next open() or TearDown. On a second call the new
    // window is built before the old one is destroyed.
    TfmAnalys &open()
    {
        list = std::make_unique<TfmAnalys>();
        list->OpenAnalyses();
        list->show();
        return *list;
    }
    platform::db::ClientDataSet &anal() { return ds("cdsAnal"); }
    // The laboratories or groups picker answers with the row of `code`.
    void pickerChooses(int code)
    {
        // `code` is captured by value because the link is called after this helper has returned.
        // Locate's result stands for the user's choice: false would mean that nothing was picked.
        registry().SetLink(links::ReferenceListPicker, [code](QWidget *, const ReferenceListCall &call) {
            call.dataSet->Open();
            return call.dataSet->Locate(QStringLiteral("F_KOD"), code);
        });
    }
    // The dialog's boxes when it shows, then `fill`, then "Сохранить".
    void onDialog(std::function<void(TfmInputAn *)> fill)
    {
        // `fill` is copied into the handler, which runs only once the dialog is up, long after
        // onDialog has returned.
        whenModal<TfmInputAn>([this, fill](TfmInputAn *d) {
            // The tests read these by index: 0 title, 1 code, 2 laboratory, 3 group, 4 laboratory
            // name, 5 tariff, 6 old name, which is empty when its panel is hidden.
            shown = {d->windowTitle(), d->edKod->text(), d->edLab->text(), d->edGroup->text(), d->laLab->text(),
                     d->edTarif->text(), d->pnOldName->isVisible() ? d->laOldName->text() : QString()};
            fill(d);
            // `fill` may already have closed the dialog itself.
            if (d->isVisible())
                d->bSave->click();
            // A refused save leaves the dialog open. Rejecting it ends the modal loop, so the test
            // fails on its expectations instead of hanging.
            if (d->isVisible())
                d->reject();
        });
    }

    std::unique_ptr<TfmAnalys> list;
    QStringList shown;
    // Written inside the dialog's handler straight after the refused save and read once the action
    // has returned.
    bool refusedStillOpen = false;
};

TEST_F(AnalysesListTest, StatusBarNamesTheLaboratory)
{
    TfmAnalys &w = open();
    const struct {
        int code;
        const char *text;
    } cases[] = {{kOak, "Клиническая лаборатория"}, {15, "Не определена"}, {16, "Код не найден в справочнике территорий"}};
    for (const auto &c : cases) {
        // Moving the current row is all the test does; the status bar has to follow the dataset by
        // itself.
        ASSERT_TRUE(anal().Locate(QStringLiteral("KOD"), c.code));
        EXPECT_EQ(w.laStatus->text(), QString::fromUtf8(c.text)) << c.code;
    }
}

TEST_F(AnalysesListTest, FiltersReplaceEachOtherAndTheCheckBoxSwitchesThem)
{
    TfmAnalys &w = open();
    pickerChooses(3);
    w.acLabFilterExecute();
    EXPECT_EQ(anal().Filter(), QStringLiteral("LAB = 3"));
    EXPECT_TRUE(anal().Filtered());
    EXPECT_TRUE(w.cbFilter->isChecked());
    EXPECT_EQ(anal().RecordCount(), 1);
    pickerChooses(2);
    w.acGroupFilterExecute();
    EXPECT_EQ(anal().Filter(), QStringLiteral("GR = 2"));
    // Codes 10 and 16 are in group 2. Had the laboratory filter stayed in force as well, only code
    // 10 would be left.
    EXPECT_EQ(anal().RecordCount(), 2);
    w.cbFilter->click();
    EXPECT_FALSE(anal().Filtered());
    EXPECT_EQ(anal().RecordCount(), 3);
    EXPECT_EQ(w.cbFilter->toolTip(), QStringLiteral("Включить фильтр"));
}

TEST_F(AnalysesListTest, AddingToAnEmptyListProposesNoneAndTheNewIdAsCode)
{
    // The rows go before the window opens, so the list starts empty and there is no current row to
    // propose values from.
    platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM ANALYSIS"));
    TfmAnalys &w = open();
    ASSERT_TRUE(anal().IsEmpty());
    onDialog([](TfmInputAn *d) { d->edName->setText(QStringLiteral("Ферритин")); });
    w.acAddExecute();
    ASSERT_EQ(shown.size(), 7);
    EXPECT_EQ(shown[0], QStringLiteral("Новый анализ"));
    EXPECT_EQ(shown[2], QStringLiteral("0"));
    EXPECT_EQ(shown[3], QStringLiteral("0"));
    EXPECT_EQ(shown[5], QStringLiteral("0"));
    EXPECT_TRUE(shown[6].isEmpty());
    // The code comes from the key procedure and is not known beforehand, so it is taken from the
    // dialog and then compared with the stored ID.
    const int code = shown[1].toInt();
    EXPECT_EQ(scalar(QStringLiteral("SELECT ID FROM ANALYSIS WHERE KOD = ?"), {code}).toInt(), code);
    // Joining with a null would give null, so "0/0" also shows that both columns hold a real zero.
    // The list's own row reads null for the same laboratory, so both values have to count as none.
    EXPECT_EQ(scalar(QStringLiteral("SELECT LAB || '/' || GR FROM ANALYSIS WHERE KOD = ?"), {code}).toString(),
              QStringLiteral("0/0"));
    ASSERT_EQ(anal().RecordCount(), 1);
    EXPECT_EQ(anal().FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Ферритин"));
    EXPECT_TRUE(anal().FieldByName(QStringLiteral("LAB")).IsNull());
    EXPECT_EQ(w.laStatus->text(), QStringLiteral("Не определена"));
    // Nothing is left pending in the dataset: the added row is already the stored one.
    EXPECT_EQ(anal().ChangeCount(), 0);
}

TEST_F(AnalysesListTest, ACodeOfAnotherAnalysisIsRefusedEvenWhenFilteredOut)
{
    TfmAnalys &w = open();
    // Code 16 belongs to laboratory 9 and is hidden by this filter, so a check over the visible
    // rows alone would let it through.
    w.SetListFilter(QStringLiteral("LAB = 3"));
    ASSERT_EQ(anal().RecordCount(), 1);
    onDialog([this](TfmInputAn *d) {
        d->edName->setText(QStringLiteral("Ферритин"));
        d->edKod->setText(QStringLiteral("16"));
        // This first save is the refused one; onDialog presses the button again after the code has
        // become 77.
        d->bSave->click();
        refusedStillOpen = d->isVisible();
        d->edKod->setText(QStringLiteral("77"));
    });
    w.acAddExecute();
    EXPECT_TRUE(refusedStillOpen);
    EXPECT_EQ(messages.texts().value(0), TfmInputAn::kCodeUsed);
    // Proposed from the current row: its laboratory and group.
    EXPECT_EQ(shown[2], QStringLiteral("3"));
    EXPECT_EQ(shown[4], QStringLiteral("Клиническая лаборатория"));
    // The handler never touched laboratory or group, so 3 and 2 can only come from the proposed
    // values.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ANALYSIS WHERE KOD = 77 AND LAB = 3 AND GR = 2")), 1);
}

TEST_F(AnalysesListTest, ChangeKeepsItsOwnCodeStoresNoneAsNullAndCarriesItsRowsToANewCode)
{
    result(1, kIvan, QDate(2024, 3, 1), 130);
    TfmAnalys &w = open();
    ASSERT_TRUE(anal().Locate(QStringLiteral("KOD"), kOak));
    onDialog([](TfmInputAn *d) {
        d->edName->setText(QStringLiteral("Общий анализ крови"));
        // An emptied box is stored as null, whereas the proposed "0" of a new analysis is stored
        // as zero.
        d->edLab->clear();
        d->edTarif->setText(QStringLiteral("99,9"));
    });
    w.acEditExecute();
    EXPECT_EQ(shown[0], QStringLiteral("Корректировка записи"));
    EXPECT_EQ(shown[6], QStringLiteral("ОАК"));
    // The box shows the tariff with two decimals in the default locale, so the expected text is
    // built the same way.
    EXPECT_EQ(shown[5], QLocale().toString(120.55, 'f', 2));
    // Code 10 is in use, but by this very row, so keeping it raises no message.
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(scalar(QStringLiteral("SELECT LAB FROM ANALYSIS WHERE ID = 101")).isNull());
    EXPECT_EQ(scalar(QStringLiteral("SELECT NAME FROM ANALYSIS WHERE ID = 101")).toString(),
              QStringLiteral("Общий анализ крови"));
    EXPECT_EQ(w.laStatus->text(), QStringLiteral("Не определена"));

    // Only the code changes now, from 10 to 11. The two parameters and the one result refer to the
    // analysis by code and have to move with it.
    onDialog([](TfmInputAn *d) { d->edKod->setText(QStringLiteral("11")); });
    w.acEditExecute();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ANALYSPAR WHERE KOD_AN = 11")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ANALSELF WHERE KOD_AN = 11")), 1);
    EXPECT_EQ(anal().FieldByName(QStringLiteral("KOD")).AsInteger(), 11);
}

TEST_F(AnalysesListTest, AWrongNumberInTheDialogEndsTheAddWithItsError)
{
    TfmAnalys &w = open();
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM ANALYSIS"));
    onDialog([](TfmInputAn *d) {
        d->edName->setText(QStringLiteral("Ферритин"));
        d->edTarif->setText(QStringLiteral("сто"));
    });
    w.acAddExecute();
    ASSERT_EQ(messages.records().size(), 1u);
    // Only the beginning is compared; what follows the error class is the conversion's own
    // wording.
    EXPECT_TRUE(messages.records()[0].text.startsWith(QStringLiteral("Ошибка при добавлении эл-та списка\rEConvertError\r")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ANALYSIS")), before);
}

TEST_F(AnalysesListTest, DeleteAsksWithNoAsDefaultAndTakesParametersAndResults)
{
    result(1, kIvan, QDate(2024, 3, 1), 130);
    TfmAnalys &w = open();
    ASSERT_TRUE(anal().Locate(QStringLiteral("KOD"), kOak));
    messages.queueAnswer(MessageButton::No);
    // After the refusal the current row is still code 10, so the second deletion needs no new
    // Locate.
    w.acDelExecute();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Вы действительно хотите удалить этот анализ?\r"
                                                         "(будут удалены все данные у пациентов!)"));
    EXPECT_EQ(messages.records()[0].defaultButton, MessageButton::No);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ANALYSIS WHERE KOD = 10")), 1);

    messages.queueAnswer(MessageButton::Yes);
    w.acDelExecute();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ANALYSIS WHERE KOD = 10")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ANALYSPAR WHERE KOD_AN = 10")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ANALSELF WHERE KOD_AN = 10")), 0);
}

TEST_F(AnalysesListTest, CopyNeedsTheRightAndShowsTheCopy)
{
    CurrentUser.LAB_ANAL_EDIT = false;
    TfmAnalys &w = open();
    EXPECT_FALSE(w.acCopy->isEnabled());
    EXPECT_FALSE(w.acAdd->isEnabled());
    CurrentUser.LAB_ANAL_EDIT = true;
    // The actions take their state from the user's right when they are updated, so the update is
    // asked for here.
    w.UpdateActions();
    ASSERT_TRUE(w.acCopy->isEnabled());
    ASSERT_TRUE(anal().Locate(QStringLiteral("KOD"), kOak));
    // QAction::trigger() does nothing on a disabled action, which is why the assertion above has
    // to hold first.
    w.acCopy->trigger();
    EXPECT_EQ(anal().FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("ОАК - Копия"));
    // The highest code in use is 16, so the copy gets 17 and becomes the current row.
    EXPECT_EQ(anal().FieldByName(QStringLiteral("KOD")).AsInteger(), 17);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ANALYSPAR WHERE KOD_AN = 17")), 2);
}

TEST_F(AnalysesListTest, TheOpenerKeepsItsWindowAndFiltersForAPatientWithResults)
{
    // The kept list is a child of this local widget and is destroyed with it at the end of the
    // test, before TearDown.
    QWidget main;
    // The patient's move found results of his own.
    dm->LastPatientScroll.OwnAnalysesEmpty = false;
    whenModal<TfmAnalys>([this](TfmAnalys *w) {
        // The filter is read while the list is up, because it is gone again once the opener
        // returns.
        shown = {anal().Filter(), QString::number(anal().Filtered()), QString::number(w->cbFilter->isChecked())};
        w->reject();
    });
    // The opener reports true although the handler rejected the dialog.
    ASSERT_TRUE(OpenAnalysesList(&main, true));
    EXPECT_EQ(shown, (QStringList{"ISP=1", "1", "1"}));
    EXPECT_FALSE(anal().Filtered());
    EXPECT_TRUE(anal().Filter().isEmpty());
    ASSERT_TRUE(KeptAnalysesWindow());
    EXPECT_EQ(KeptAnalysesWindow()->parent(), &main);
}

// Opened from the patient list, Enter closes the list with OK; opened from
// the menu it leaves the list open.
TEST_F(AnalysesListTest, EnterClosesOnlyTheListOpenedFromThePatientList)
{
    for (const bool fromMenu : {true, false}) {
        SCOPED_TRACE(fromMenu ? "from the menu" : "from the patient list");
        TfmAnalys &w = open();
        w.OpenedFromMenu = fromMenu;
        QTest::keyClick(&w, Qt::Key_Return);
        EXPECT_EQ(w.isVisible(), fromMenu);
        // A dialog that has not finished also has result 0, the same as a rejected one; the
        // visibility check above tells them apart.
        EXPECT_EQ(w.result(), fromMenu ? 0 : int(QDialog::Accepted));
    }
}

} // namespace
