// The card's book pickers: one routine for the menu (browse, nothing written
// back) and the card (pick, only with PAT_EDIT), the territory's switch of
// the address kind, and where the focus goes after a picker.
#include "app/tests/assembled/CardFieldsFixture.h"

#include "references/TReferencesFM.h"
#include "references/api/ReferenceLinks.h"

#include <QAction>

namespace {

using platform::db::DataSetState;

// Drives the card's book pickers from the key, the mouse and the menu, and checks what was asked
// of the book, what came back into the patient's row and where the focus went. Most tests use
// withFakeBooks, which puts a recording function behind the ReferenceBookWindow link: it stores
// the call, runs onOpen and returns answer. Tests set those two before triggering a picker and
// read calls afterwards. The districts test keeps the real window instead.
class CardPickersTest : public CardFieldsTest
{
protected:
    void SetUp() override
    {
        CardFieldsTest::SetUp();
        addBooks();
        addPatient(1, QStringLiteral("Местный"), {}, {}, [](auto &row) {
            // Fills what the save demands, since a test below saves patient 2 after a pick.
            savable(row);
            row.set(QStringLiteral("REGION_KOD"), 105).set(QStringLiteral("NAS_PUNKT_KOD"), 7).set(QStringLiteral("STREET_KOD"), 12);
        });
        addPatient(2, QStringLiteral("Приезжий"), {}, {}, [](auto &row) {
            savable(row);
            row.set(QStringLiteral("REGION_KOD"), 22)
                .set(QStringLiteral("KLADR"), QStringLiteral("2200000000000"))
                .set(QStringLiteral("KLADRS"), QStringLiteral("22000001023000100"));
        });
    }
    // The books' window replaced by one that records its calls and answers.
    TfmMain &withFakeBooks(int idp = 1)
    {
        TfmMain &w = showCard(idp);
        // The function captures `this`, so it reads answer and onOpen at each opening and a test
        // may change them between two pickers.
        registry().SetLink(links::ReferenceBookWindow, [this](QWidget *, const ReferenceBookCall &call) {
            calls.push_back(call);
            if (onOpen)
                onOpen();
            return answer;
        });
        return w;
    }
    std::vector<ReferenceBookCall> calls;
    // Empty stands for a book closed without a choice.
    std::optional<PickedRow> answer;
    // Runs while the book counts as open, before the answer is returned; it may stay unset.
    std::function<void()> onOpen;
};

TEST_F(CardPickersTest, TerritoryPickSwitchesTheAddressKindAndClearsTheOtherCodes)
{
    TfmMain &w = withFakeBooks(1);
    // ID, code and name of the row. The card must store the code, so REGION_KOD becomes 22 and not
    // 122.
    answer = PickedRow{122, QStringLiteral("22"), QStringLiteral("Алтайский край")};
    w.edDBRegion->setFocus();
    QTest::keyClick(w.edDBRegion, Qt::Key_F3);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].book, QStringLiteral("Территории"));
    EXPECT_EQ(calls[0].editMode, 0);
    EXPECT_EQ(dm->cdsPatient->State(), DataSetState::Edit);
    EXPECT_EQ(field("REGION_KOD").toInt(), 22);
    // Patient 1 had locality 7 and street 12, which belong to the local kind of address. toInt
    // gives 0 for a null as well, so either form of cleared code passes.
    EXPECT_EQ(field("NAS_PUNKT_KOD").toInt(), 0);
    EXPECT_EQ(field("STREET_KOD").toInt(), 0);
    EXPECT_EQ(w.laRegion->text(), QStringLiteral("Алтайский край"));
    EXPECT_FALSE(w.pnlKLADR->isHidden());
    // The focus must land in the settlement box of the panel that has just been shown.
    EXPECT_EQ(focused(), w.edDBNPunktKLADR);
    // Gives up the unsaved change to patient 1 before the card moves to patient 2.
    w.acCancelUpdateExecute();

    // A local territory for the out-of-town patient: the KLADR codes go.
    showCard(2);
    answer = PickedRow{5, QStringLiteral("105"), QStringLiteral("Центральный")};
    QTest::mouseDClick(w.edDBRegion, Qt::LeftButton);
    EXPECT_EQ(field("REGION_KOD").toInt(), 105);
    EXPECT_TRUE(field("KLADR").toString().isEmpty());
    EXPECT_TRUE(field("KLADRS").toString().isEmpty());
    EXPECT_TRUE(w.laNPunktKLADR->text().isEmpty());
    EXPECT_FALSE(w.pnlUsualNP->isHidden());
    EXPECT_EQ(focused(), w.edDBNPunkt);
    w.SavePatient();
    // Asks the database, so the switch is proved to survive the save and not just to show in the
    // card.
    EXPECT_EQ(main().scalar(QStringLiteral("SELECT REGION_KOD FROM PATIENT WHERE IDP = 2")).toInt(), 105);
    EXPECT_TRUE(main().scalar(QStringLiteral("SELECT KLADR FROM PATIENT WHERE IDP = 2")).toString().isEmpty());
}

TEST_F(CardPickersTest, FromTheMenuABookBrowsesAndTheCardStaysAsItWas)
{
    TfmMain &w = withFakeBooks(1);
    // A row is answered even though nothing should be taken, so a menu item that wrote its pick
    // back would change the territory to 22 and fail below.
    answer = PickedRow{122, QStringLiteral("22"), QStringLiteral("Алтайский край")};
    w.edDBRegion->setText(QStringLiteral("105"));
    w.edDBNPunkt->setText(QStringLiteral("7"));
    // The order of the items fixes the indexes below: calls[1] is the settlements, calls[2] the
    // streets, calls[3] the districts.
    for (const char *item : {"pmSter", "pmSnp", "miStreets", "miDistrcits", "pmStatus", "pmLgota", "pmInvalid",
                             "miGroupsRisk"})
        platform::ui::testkit::triggerAction(&w, QString::fromLatin1(item));
    ASSERT_EQ(calls.size(), 8u);
    for (const ReferenceBookCall &call : calls)
        EXPECT_EQ(call.editMode, 1) << call.book.toStdString();
    // The fund imports of settlements and streets filter by the card's codes.
    EXPECT_EQ(calls[1].fundFilter, QStringLiteral("105"));
    // Settlements are filtered by the territory, 105, and streets by the locality, 7.
    EXPECT_EQ(calls[2].fundFilter, QStringLiteral("7"));
    EXPECT_EQ(calls[3].caption, w.lbDistr->text());
    EXPECT_EQ(dm->cdsPatient->State(), DataSetState::Browse);
    EXPECT_EQ(field("REGION_KOD").toInt(), 105);
    EXPECT_EQ(w.laRegion->text(), QStringLiteral("Центральный"));
}

TEST_F(CardPickersTest, WithoutTheRightToEditTheCardsPickersDoNotOpen)
{
    TfmMain &w = withFakeBooks(1);
    CurrentUser.PAT_EDIT = false;
    for (QLineEdit *edit : {w.edDBRegion, w.edDBSocialStatus, w.edDBInvalid})
        QTest::mouseDClick(edit, Qt::LeftButton);
    CurrentUser.PAT_EDIT = true;
    // The proof is that no call was recorded: answer is empty here, so unchanged fields alone
    // would say nothing.
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(dm->cdsPatient->State(), DataSetState::Browse);
}

TEST_F(CardPickersTest, F3AndDoubleClickOpenTheSamePickerAndTheFocusMovesOn)
{
    TfmMain &w = withFakeBooks(1);
    answer = PickedRow{1, QStringLiteral("1"), QStringLiteral("Работающий")};
    w.edDBSocialStatus->setFocus();
    QTest::keyClick(w.edDBSocialStatus, Qt::Key_F3);
    EXPECT_EQ(focused(), w.edDBLgota);
    QTest::mouseDClick(w.edDBSocialStatus, Qt::LeftButton);
    ASSERT_EQ(calls.size(), 2u);
    // The key and the double click must ask for the same book.
    EXPECT_EQ(calls[0].book, calls[1].book);
    EXPECT_EQ(w.edDBSocialStatus->text(), QStringLiteral("1"));
    EXPECT_EQ(w.laSocialStatus->text(), QStringLiteral("Работающий"));

    // A cancelled invalidity kind still moves on: to the ICD-10 box while
    // the book stands on a kind.
    answer.reset();
    // Puts the book on kind 2, as a user's browsing would; the fake window does not move the data
    // set by itself.
    onOpen = [] { Datamod->dataSet(QStringLiteral("cdsInvalid"))->Locate(QStringLiteral("F_KOD"), 2); };
    w.edDBInvalid->setFocus();
    QTest::keyClick(w.edDBInvalid, Qt::Key_F3);
    // The cancelled pick writes no code, although the ICD-10 box appears for the kind the book
    // stands on.
    EXPECT_TRUE(w.edDBInvalid->text().isEmpty());
    EXPECT_FALSE(w.medInvalMKBKod->isHidden());
    EXPECT_EQ(focused(), w.medInvalMKBKod);
}

TEST_F(CardPickersTest, TheDistrictsBookOpensAsAPickerUnderTheCardsCaption)
{
    TfmMain &w = showCard(1);
    QString caption;
    whenModal<TReferencesFM>([&caption](TReferencesFM *fm) {
        caption = fm->windowTitle();
        // Moves to district 4 before accepting, so the code 4 in the card must come from the row
        // chosen in the book.
        Datamod->dataSet(QStringLiteral("cdsDistricts"))->Locate(QStringLiteral("F_KOD"), 4);
        fm->accept();
    });
    w.edDBDistrict->setFocus();
    QTest::keyClick(w.edDBDistrict, Qt::Key_F3);
    EXPECT_EQ(caption, w.lbDistr->text());
    EXPECT_EQ(w.edDBDistrict->text(), QStringLiteral("4"));
    EXPECT_EQ(w.laDistrict->text(), QStringLiteral("Участок 4"));
    EXPECT_EQ(focused(), w.edDBInsurCompany);
}

} // namespace
