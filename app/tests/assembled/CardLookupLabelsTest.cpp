// What the card shows of the current patient's codes: each label its book's
// name (empty, without a message, for a code the book lacks), the address
// panel of the territory's kind, the policy boxes the insurer allows.
#include "app/tests/assembled/CardFieldsFixture.h"

#include "core/CurrentPatient.h"
#include "core/routines/DocumentAddress.h"
#include "platform/ui/kit/Forms.h"

namespace {

// Checks how a patient's stored codes become the card's labels, tooltips, visible address panel
// and enabled policy boxes, and how the same texts reach the current-patient context. Each test
// adds its patients first, then calls showCard, which opens the window once and afterwards only
// moves it to another patient. The order of patients matters where a test checks what is left over
// from the one shown before.
class CardLookupLabelsTest : public CardFieldsTest
{
};

TEST_F(CardLookupLabelsTest, LabelsShowTheBooksNamesAndNothingForMissingCodes)
{
    addBooks();
    // Captures by value, since the returned function runs after these parameters are gone.
    const auto codes = [](int region, int locality, int street, int district, int social, int privilege,
                          int invalidity, int risk, int insurer, int work) {
        return [=](platform::db::testing::RowBuilder &row) {
            row.set(QStringLiteral("REGION_KOD"), region)
                .set(QStringLiteral("NAS_PUNKT_KOD"), locality)
                .set(QStringLiteral("STREET_KOD"), street)
                .set(QStringLiteral("DISTRICT_KOD"), district)
                .set(QStringLiteral("SOCIAL_STATUS_KOD"), social)
                .set(QStringLiteral("PRIVILEGE_KOD"), privilege)
                .set(QStringLiteral("INVALID_KOD"), invalidity)
                .set(QStringLiteral("INVALID_OLD"), invalidity)
                .set(QStringLiteral("GROUP_RISK_KOD"), risk)
                .set(QStringLiteral("COMPANY_KOD"), insurer)
                .set(QStringLiteral("WORKING_PLACE_KOD"), work);
        };
    };
    addPatient(1, QStringLiteral("Известный"), {}, {}, codes(105, 7, 12, 3, 1, 2, 2, 4, 6, 11));
    // None of these codes is in addBooks: for example, territory 150 and insurer 77 have no row.
    addPatient(2, QStringLiteral("Неизвестный"), {}, {}, codes(150, 70, 99, 9, 9, 9, 9, 9, 77, 99));
    addPatient(3, QStringLiteral("Приезжий"), {}, {}, [](auto &row) {
        row.set(QStringLiteral("REGION_KOD"), 22)
            .set(QStringLiteral("KLADR"), QStringLiteral("2200000000000"))
            .set(QStringLiteral("KLADRS"), QStringLiteral("22000001023000100"))
            .set(QStringLiteral("COMPANY_KOD"), 8);
    });

    TfmMain &w = showCard(1);
    // The labels stay valid for the second patient because showCard reuses the window, so the same
    // list serves both the filled and the empty check.
    const std::pair<QLabel *, const char *> known[] = {
        {w.laRegion, "Центральный"},    {w.laNPunkt, "Бийск"},          {w.laStreet, "Мира"},
        {w.laDistrict, "Участок 3"},    {w.laSocialStatus, "Работающий"}, {w.laLgota, "Ветеран труда"},
        {w.laInvalid, "II группа"},     {w.laGroupRisk, "Курящие"},     {w.laInsuarance, "Страховая 6"},
        {w.laWPlace, "Завод"},
    };
    for (const auto &[label, name] : known)
        EXPECT_EQ(label->text(), QString::fromUtf8(name)) << label->objectName().toStdString();
    // The former invalidity kind is checked through its box's tooltip, not through a label.
    EXPECT_EQ(w.edInvOld->toolTip(), QStringLiteral("II группа"));
    // isHidden tells the panel's own state; isVisible would also depend on the window around it.
    EXPECT_FALSE(w.pnlUsualNP->isHidden());
    EXPECT_TRUE(w.pnlKLADR->isHidden());
    EXPECT_FALSE(w.edDBPoliceSeria->isEnabled()) << "insurer 6 has no policy series";

    // Codes the books lack: every label empty, no message, and the policy
    // boxes left as the last found insurer set them.
    showCard(2);
    for (const auto &[label, name] : known)
        EXPECT_TRUE(label->text().isEmpty()) << label->objectName().toStdString();
    EXPECT_TRUE(w.edInvOld->toolTip().isEmpty());
    // Insurer 77 is not found, so the series box keeps the disabled state that insurer 6 gave it.
    // This holds only because patient 1 was shown just before.
    EXPECT_FALSE(w.edDBPoliceSeria->isEnabled());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();

    // An out-of-town patient: the KLADR panel with the classifier's names.
    showCard(3);
    EXPECT_FALSE(w.pnlKLADR->isHidden());
    EXPECT_TRUE(w.pnlUsualNP->isHidden());
    // The book's row has ID 122 and KOD 22, so finding it by the patient's 22 shows that the label
    // goes by the code, not the ID.
    EXPECT_EQ(w.laRegion->text(), QStringLiteral("Алтайский край"));
    // addBooks has no such settlement or street; these names can come only from the KLADR codes.
    EXPECT_EQ(w.laNPunktKLADR->text(), QStringLiteral("Барнаул"));
    EXPECT_EQ(w.laStreetKLADR->text(), QStringLiteral("Ленина"));
    EXPECT_TRUE(w.edDBPoliceSeria->isEnabled()) << "another found insurer allows the series";
}

// Other libraries print what the card shows through the current-patient
// context: it holds the card's texts of the patient shown, follows him, and
// holds nothing once no patient is shown.
TEST_F(CardLookupLabelsTest, TheContextHoldsWhatTheCardShowsOfThePatient)
{
    addBooks();
    // Fills every field compared below, since an empty one would fail the check that each text is
    // present.
    addPatient(1, QStringLiteral("Известный"), {}, {}, [](auto &row) {
        row.set(QStringLiteral("REGION_KOD"), 105).set(QStringLiteral("NAS_PUNKT_KOD"), 7)
            .set(QStringLiteral("STREET_KOD"), 12).set(QStringLiteral("HOUSE_NUMBER"), QStringLiteral("5"))
            .set(QStringLiteral("KORPUS_NAME"), QStringLiteral("А")).set(QStringLiteral("FLAT_NUMBER"), 12)
            .set(QStringLiteral("FAKT_ADRES"), QStringLiteral("Бийск, ул. Садовая, 1"))
            .set(QStringLiteral("DISTRICT_KOD"), 3).set(QStringLiteral("SOCIAL_STATUS_KOD"), 1)
            .set(QStringLiteral("PRIVILEGE_KOD"), 2).set(QStringLiteral("GROUP_RISK_KOD"), 4)
            .set(QStringLiteral("COMPANY_KOD"), 6).set(QStringLiteral("WORKING_PLACE_KOD"), 11)
            .set(QStringLiteral("DATE_FLUO"), QDate(2024, 3, 5));
    });
    // House, district and fluorography date are left out on purpose: any of them found in the
    // context later would be a remnant of patient 1.
    addPatient(2, QStringLiteral("Приезжий"), {}, {}, [](auto &row) {
        row.set(QStringLiteral("REGION_KOD"), 22)
            .set(QStringLiteral("KLADR"), QStringLiteral("2200000000000"))
            .set(QStringLiteral("KLADRS"), QStringLiteral("22000001023000100"))
            .set(QStringLiteral("FULL_ADDRESS"), QStringLiteral("Алтайский край, г. Барнаул, ул. Ленина"))
            .set(QStringLiteral("WORKING_PLACE_KOD"), 99);
    });

    TfmMain &w = showCard(1);
    // Taken once and kept through all three stages, so the later checks watch the same context
    // change with the card.
    const CurrentPatient &context = currentPatient();
    {
        const CurrentPatient::Card &card = context.CardShown();
        // Pairs a context text with the control that shows it; a new text in the context needs its
        // pair here to be covered.
        const std::pair<QString, QWidget *> shown[] = {
            {card.address.region, w.laRegion},          {card.address.settlement, w.laNPunkt},
            {card.address.street, w.laStreet},          {card.address.house, w.edDBHouse},
            {card.address.building, w.edDBKorpus},      {card.address.flat, w.edDBFlat},
            {card.address.actual, w.edFaktAdr},         {card.district, w.laDistrict},
            {card.socialStatus, w.laSocialStatus},      {card.privilege, w.laLgota},
            {card.riskGroupCode, w.edDBGroupRisk},      {card.riskGroup, w.laGroupRisk},
            {card.workPlaceCode, w.edDBWork},           {card.workPlace, w.laWPlace},
        };
        for (const auto &[value, control] : shown) {
            EXPECT_EQ(value, platform::ui::kit::controlText(&w, control->objectName(), false))
                << control->objectName().toStdString();
            // Without this, a context and a control that were both empty would count as equal.
            EXPECT_FALSE(value.isEmpty()) << control->objectName().toStdString();
        }
        EXPECT_EQ(card.address.settlement, QStringLiteral("Бийск"));
        EXPECT_EQ(card.workPlaceCode, QStringLiteral("11"));
        EXPECT_EQ(card.workPlace, QStringLiteral("Завод"));
        EXPECT_EQ(card.lastFluorography, QDate(2024, 3, 5));
        EXPECT_EQ(context.InsurerName(), QStringLiteral("Страховая 6"));
        // The printed address is built from locality, street, house, building and flat; the
        // territory's name and the actual address do not appear in it.
        EXPECT_EQ(core::DocumentAddress(card.address), QStringLiteral("Бийск, Мира, 5, кор. \"А\", кв.12"));
    }

    // Another patient: the context follows the card, the old texts go.
    showCard(2);
    {
        const CurrentPatient::Card &card = context.CardShown();
        EXPECT_EQ(card.address.settlementKladr, QStringLiteral("Барнаул"));
        EXPECT_EQ(card.address.streetKladr, QStringLiteral("Ленина"));
        // Patient 1 had Мира here. An out-of-town street goes to streetKladr and leaves this one
        // empty.
        EXPECT_EQ(card.address.street, QString());
        EXPECT_EQ(card.address.house, QString());
        EXPECT_EQ(card.district, QString());
        // The code is passed on as the card holds it even when the book has no name for it.
        EXPECT_EQ(card.workPlaceCode, QStringLiteral("99"));
        EXPECT_EQ(card.workPlace, QString()) << "a code the book lacks";
        EXPECT_FALSE(card.lastFluorography.isValid());
        // For this patient the result equals his FULL_ADDRESS text rather than a line put together
        // from the parts.
        EXPECT_EQ(core::DocumentAddress(card.address), QStringLiteral("Алтайский край, г. Барнаул, ул. Ленина"));
    }

    // No patient shown: nothing of the last one is left.
    dm->cdsPatient->Close();
    // Closing the data set is followed by an explicit refresh, and it is after this call that the
    // context must be empty.
    w.ShowPatientRefNames();
    EXPECT_EQ(context.Key(), 0);
    // Both texts were filled for patient 2, so finding them empty proves that they were cleared.
    EXPECT_EQ(context.CardShown().address.settlementKladr, QString());
    EXPECT_EQ(context.CardShown().workPlaceCode, QString());
}

TEST_F(CardLookupLabelsTest, TheTerritoryChoosesTheAddressPanel)
{
    // Both ends of the KLADR range, 1 and 100, then 101 as the first local code. Zero and a
    // missing territory also count as local.
    const std::pair<QVariant, bool> cases[] = {
        {1, true}, {100, true}, {101, false}, {0, false}, {QVariant(), false},
    };
    int idp = 0;
    // All patients are added before the first showCard opens the window. The capture is written
    // `region = region` because C++17 does not let a lambda capture a structured binding by its
    // plain name.
    for (const auto &[region, kladr] : cases)
        addPatient(++idp, QStringLiteral("Житель"), {}, {}, [region = region](auto &row) {
            // For the invalid variant the column is not set at all, which makes a patient without
            // a territory.
            if (region.isValid())
                row.set(QStringLiteral("REGION_KOD"), region);
        });
    // Counting starts again so that each case meets its own patient: the third case, 101, is IDP
    // 3.
    idp = 0;
    for (const auto &[region, kladr] : cases) {
        SCOPED_TRACE(region.toString().toStdString());
        TfmMain &w = showCard(++idp);
        // The two checks together require exactly one panel to be shown, never both or neither.
        EXPECT_EQ(!w.pnlKLADR->isHidden(), kladr);
        EXPECT_EQ(!w.pnlUsualNP->isHidden(), !kladr);
    }
}

} // namespace
