// The work place found by a typed name, the faculty of its institution, the
// year of admission; and Enter walking the card by its tag table.
#include "app/tests/assembled/CardFieldsFixture.h"

#include "core/qelCommon.h"

#include "platform/ui/data/DataGrid.h"
#include "references/TfmAnyList.h"

#include <QComboBox>

namespace {

using platform::ui::MessageButton;

// Drives the patient card the way a user does, by typing, pressing keys and moving the focus, then
// compares the widgets, the focus, the recorded messages and the stored data with what is
// expected. Each case adds its patient and book rows first and calls showCard() afterwards, so the
// card opens on finished data. Answers to modal windows and questions are arranged before the key
// press or focus move that raises them. field() and the dataset show the card's unsaved state,
// while the last case also reads the PATIENT table to see what a save wrote.
class CardWorkStudyTest : public CardFieldsTest
{
protected:
    void SetUp() override
    {
        CardFieldsTest::SetUp();
        addBooks();
        // The third argument is the code the card stores, here 12. The name holds both double
        // quotes and an apostrophe, so a search that failed to escape the typed text for SQL would
        // break on it.
        bookRow("WORKING_PLACES", 2, 12, QStringLiteral("ООО \"Д'Арт\""));
    }
};

// The text is typed in lower case and matches only the middle of the name, so the search has to
// ignore case and look past the beginning.
TEST_F(CardWorkStudyTest, ATypedNameFindsTheOrganisationAnywhereInItsName)
{
    addPatient(1, QStringLiteral("Работников"), QStringLiteral("Иван"));
    TfmMain &w = showCard(1);
    QString caption;
    // Starts at -1 so that a list that never opens fails the row count check instead of passing by
    // chance.
    int rows = -1;
    // Arranged before the key press because the list is modal: the press returns only after the
    // list has closed. The values are copied out here and compared afterwards, when the list may
    // be gone.
    whenModal<TfmAnyList>([&](TfmAnyList *list) {
        caption = list->windowTitle();
        rows = list->cdsW->RecordCount();
        QTest::keyClick(list->grW, Qt::Key_Return);
    });
    typeInto(w.edDBWork, QStringLiteral("д'арт"));
    QTest::keyClick(w.edDBWork, Qt::Key_Return);
    EXPECT_EQ(caption, QStringLiteral("Список организаций"));
    EXPECT_EQ(rows, 1);
    // The box ends up with the code of the picked row in place of the typed text, and the name
    // goes to the label beside it.
    EXPECT_EQ(w.edDBWork->text(), QStringLiteral("12"));
    EXPECT_EQ(w.laWPlace->text(), QStringLiteral("ООО \"Д'Арт\""));
    EXPECT_EQ(field("WORKING_PLACE_KOD").toInt(), 12);
    EXPECT_EQ(focused(), w.edDBInsurCompany);

    // Cancelled, the search empties the box and its name.
    whenModal<TfmAnyList>([](TfmAnyList *list) { list->reject(); });
    // The box still holds 12 from the first search, so the empty box below shows that cancelling
    // does not bring the earlier code back.
    typeInto(w.edDBWork, QStringLiteral("завод"));
    QTest::keyClick(w.edDBWork, Qt::Key_Return);
    EXPECT_TRUE(w.edDBWork->text().isEmpty());
    EXPECT_TRUE(w.laWPlace->text().isEmpty());

    // A code the book lacks is refused on leaving.
    typeInto(w.edDBWork, QStringLiteral("99"));
    leave(w.edDBWork, w.edDBMedCard);
    // The whole list is compared, so this also shows that neither search above put up a message of
    // its own.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});
    EXPECT_TRUE(w.edDBWork->text().isEmpty());
    EXPECT_EQ(focused(), w.edDBWork);
}

TEST_F(CardWorkStudyTest, AFacultyBelongsToItsInstitution)
{
    // ID and KOD are equal in these rows, so the case does not tell which of the two the card
    // looks up.
    for (const auto &[id, name] : {std::pair{1, "Политех"}, std::pair{2, "Университет"}})
        platform::db::testing::RowBuilder(main(), QStringLiteral("VUZ"))
            .set(QStringLiteral("ID"), id)
            .set(QStringLiteral("KOD"), id)
            .set(QStringLiteral("NAME"), QString::fromUtf8(name))
            .insert();
    // The faculty belongs to institution 2 and carries district 4, while the patient starts in
    // district 3. The 4 seen at the end can therefore only have come from the faculty.
    platform::db::testing::RowBuilder(main(), QStringLiteral("FAKULT"))
        .set(QStringLiteral("ID"), 1)
        .set(QStringLiteral("KOD"), QStringLiteral("ФИЗ"))
        .set(QStringLiteral("NAME"), QStringLiteral("Физический"))
        .set(QStringLiteral("VUZ"), 2)
        .set(QStringLiteral("UCH"), 4)
        .insert();
    addPatient(1, QStringLiteral("Студентов"), QStringLiteral("Иван"), {}, [](auto &row) {
        row.set(QStringLiteral("DISTRICT_KOD"), 3);
    });
    TfmMain &w = showCard(1);
    // Qt gives no focus to a widget inside a hidden parent, so the panel is shown before the study
    // fields are driven.
    w.PanelMVB->setVisible(true);
    edit();
    typeInto(w.edVUZt, QStringLiteral("1"));
    typeInto(w.edDBFakult, QStringLiteral("физ"));
    EXPECT_EQ(w.edDBFakult->text(), QStringLiteral("ФИЗ")) << "typed in upper case";
    leave(w.edDBFakult, w.edDBMedCard);
    // ФИЗ does exist in the book, but under institution 2. With 1 typed it is refused like an
    // unknown code, and the focus returns to the box.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});
    EXPECT_EQ(focused(), w.edDBFakult);

    // Under its own institution it is taken, with its district.
    typeInto(w.edDBFakult, QString());
    typeInto(w.edVUZt, QStringLiteral("2"));
    // The name of the institution is checked only after the focus has left its box, since typing
    // alone is not expected to fill it.
    leave(w.edVUZt, w.edDBFakult);
    EXPECT_EQ(w.lbVUZ->text(), QStringLiteral("Университет"));
    messages.clear();
    typeInto(w.edDBFakult, QStringLiteral("ФИЗ"));
    leave(w.edDBFakult, w.edDBMedCard);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(w.lbFakult->text(), QStringLiteral("Физический"));
    EXPECT_EQ(w.edDBDistrict->text(), QStringLiteral("4"));
    EXPECT_EQ(w.laDistrict->text(), QStringLiteral("Участок 4"));
}

TEST_F(CardWorkStudyTest, AnAdmissionYearOutsideTwoThousandToNowIsQuestioned)
{
    addPatient(1, QStringLiteral("Студентов"), QStringLiteral("Иван"));
    TfmMain &w = showCard(1);
    w.PanelMVB->setVisible(true);
    const int now = QDate::currentDate().year();
    // Both ends are inclusive, and the upper one is taken from the clock. Run in 2030, the table
    // lets 2030 pass and expects a question for 2031.
    const std::pair<int, bool> cases[] = {{1999, true}, {2000, false}, {now, false}, {now + 1, true}};
    for (const auto &[year, asks] : cases) {
        SCOPED_TRACE(year);
        messages.clear();
        // An answer is queued only where a question is due, so none is left over to answer a
        // question in a later round.
        if (asks)
            messages.queueAnswer(MessageButton::No);
        typeInto(w.edGP, QString::number(year));
        leave(w.edGP, w.edDBMedCard);
        EXPECT_EQ(messages.texts().size(), asks ? 1 : 0);
        if (asks) {
            EXPECT_EQ(messages.texts().front(), QStringLiteral("Вы уверены в дате поступления?"));
            EXPECT_EQ(focused(), w.edGP) << "No keeps the year for correcting";
        }
    }
}

TEST_F(CardWorkStudyTest, EnterWalksTheCardByItsTags)
{
    addPatient(1, QStringLiteral("Ходоков"), QStringLiteral("Иван"), {}, [](auto &row) {
        row.set(QStringLiteral("REGION_KOD"), 105);
    });
    TfmMain &w = showCard(1);
    // Sends Enter to whatever holds the focus, not to the widget the list names, so the card
    // itself has to lead from step to step. Events are processed after each key to let a delayed
    // focus change finish. ASSERT_EQ leaves only this lambda: a wrong step ends its walk, but the
    // test goes on.
    const auto walk = [&](QWidget *from, const QList<QWidget *> &steps) {
        from->setFocus();
        for (QWidget *expected : steps) {
            QTest::keyClick(focused(), Qt::Key_Return);
            QApplication::processEvents();
            ASSERT_EQ(focused(), expected) << "after " << from->objectName().toStdString() << ", at "
                                           << (focused() ? focused()->objectName().toStdString() : "nothing");
        }
    };
    walk(w.edDBLastName, {w.edDBFirstName, w.edDBMiddleName, w.cbDBGender, w.dteBirthDay, w.cbDBDocument,
                          w.edDBDocSeria, w.edDBDocNumber, w.dteDateDok, w.edVorgan, w.edDBRegion, w.edDBNPunkt,
                          w.edDBStreetKod, w.edDBHouse, w.edDBKorpus, w.edDBFlat, w.cbDBLocality, w.edDBWork,
                          w.edDBInsurCompany, w.edDBPoliceSeria, w.edDBPoliceNumber, w.edENP});
    // A second start is needed because the first chain ends at edENP.
    walk(w.dtePoliceBegin, {w.dtePoliceEndDate, w.cbVPolis, w.edDBSocialStatus, w.edDBLgota, w.edDBInvalid,
                            w.dteLastFluo, w.edDBGroupRisk, w.dteInvalidSetDate, w.edDBPatientHosp});
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();

    // A KLADR territory goes on to the KLADR locality.
    w.edDBRegion->setText(QStringLiteral("22"));
    // The same field led to edDBNPunkt in the first walk, when the region was 105. With 22 the
    // next stop is the other locality box.
    walk(w.edDBRegion, {w.edDBNPunktKLADR});
    EXPECT_FALSE(w.pnlKLADR->isHidden());
}

TEST_F(CardWorkStudyTest, DeleteEmptiesTheHealthGroup)
{
    bookRow("HEALTH_GROUP", 1, 2, QStringLiteral("Вторая"));
    addPatient(1, QStringLiteral("Здоровых"), QStringLiteral("Иван"), {}, [](auto &row) {
        row.set(QStringLiteral("HEALTH_GROUP_KOD"), 2);
    });
    TfmMain &w = showCard(1);
    w.FillHealthGroups();
    // Asserted first, because an empty box would let the index check below pass without the key
    // doing anything.
    ASSERT_EQ(w.cbHealthGroup->currentText(), QStringLiteral("Вторая"));
    w.cbHealthGroup->setFocus();
    QTest::keyClick(w.cbHealthGroup, Qt::Key_Delete);
    EXPECT_EQ(w.cbHealthGroup->currentIndex(), -1);
    EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Edit);
    // The column has to become NULL and not 0, and the dataset is already in edit state without a
    // separate call.
    EXPECT_TRUE(field("HEALTH_GROUP_KOD").isNull());
}

// Codes the card cannot show (no study places in use, a work place or ICD-10
// code missing from its book) survive a save that changed something else.
TEST_F(CardWorkStudyTest, ASaveKeepsStoredCodesTheCardCannotShow)
{
    StudyPlaceCaption.clear();
    addPatient(1, QStringLiteral("Студентов"), QStringLiteral("Иван"), {}, [](auto &row) {
        savable(row);
        row.set(QStringLiteral("VUZ"), 5)
            .set(QStringLiteral("WORKING_PLACE_KOD"), 99)
            .set(QStringLiteral("INVALID_KOD"), 2)
            .set(QStringLiteral("INVAL_MKB_KOD"), QStringLiteral("Z99"));
    });
    TfmMain &w = showCard(1);
    // The stored code is shown even though the book has no row for it, which the next steps depend
    // on.
    ASSERT_EQ(w.edDBWork->text(), QStringLiteral("99"));

    // Leaving the work place says the book lacks it, and lets the code be.
    leave(w.edDBWork, w.edDBMedCard);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});
    messages.clear();
    EXPECT_EQ(w.edDBWork->text(), QStringLiteral("99"));
    // Unlike a wrong code typed by the user, a stored one does not hold the focus in the box.
    EXPECT_EQ(focused(), w.edDBMedCard);

    // Changes one unrelated field, giving SavePatient() something to write.
    typeInto(w.edTel, QStringLiteral("123456"));
    w.SavePatient();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    const auto stored = [this](const char *column) {
        return main().scalar(QStringLiteral("SELECT %1 FROM PATIENT WHERE IDP = 1").arg(QLatin1String(column)));
    };
    // The new phone number proves that the save reached the table. Without it, the unchanged codes
    // below would prove nothing.
    EXPECT_EQ(stored("TEL").toString(), QStringLiteral("123456"));
    EXPECT_EQ(stored("VUZ").toInt(), 5);
    EXPECT_EQ(stored("WORKING_PLACE_KOD").toInt(), 99);
    EXPECT_EQ(stored("INVAL_MKB_KOD").toString(), QStringLiteral("Z99"));

    // A code typed anew is the user's change: the book's lack of it empties the box.
    typeInto(w.edDBWork, QStringLiteral("98"));
    leave(w.edDBWork, w.edDBMedCard);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});
    EXPECT_TRUE(w.edDBWork->text().isEmpty());
}

} // namespace
