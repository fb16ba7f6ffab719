// The card checks' decisions without the window: SNILS check numbers, the
// policy kind a number implies, the ordered card rules and the houses look-up.
#include "patients/PatientCardChecks.h"

#include "platform/db/dataset/ClientDataSet.h"

#include <gtest/gtest.h>

namespace {

using Verdict = PatientCardChecks::SnilsVerdict;

// Exercises the decisions of PatientCardChecks on plain values, mostly as tables of cases walked
// by one loop. The rule tests start from goodCard, a card that passes, and change it in one place
// per case, so a result can be traced to that change. CheckCard works on the caller's card: it can
// fill the policy series and lets a callback alter the card between the earlier rules and the
// district rule. The houses test uses a small in-memory table instead of the database.
TEST(CardChecksSnils, CheckNumberCases)
{
    // The nine digits are weighted 9 down to 1 and summed, and the sum is taken modulo 101, with
    // 100 written as 00. For 920-000-004 that is 9*9 + 2*8 + 4*1 = 101, remainder 0, check number
    // 00. Numbers up to 001-001-998 carry no tested check number, so even 55 is accepted without a
    // verdict.
    const struct
    {
        const char *snils;
        Verdict verdict;
    } cases[] = {
        {"112-233-445 95", Verdict::Ok},               // 9+8+14+12+15+12+12+8+5 = 95
        {"112-233-445 59", Verdict::WrongCheckNumber},
        {"920-000-004 00", Verdict::Ok},               // sum 101
        {"920-000-004 01", Verdict::WrongCheckNumber},
        {"920-000-003 00", Verdict::Ok},               // sum 100 counts as 0
        {"999-999-999 01", Verdict::Ok},               // 405 mod 101
        {"112-2З3-445 95", Verdict::BadCharacters},    // a Cyrillic letter
        {"112-233-445 9a", Verdict::BadCharacters},
        {"112-233-445", Verdict::BadCharacters},       // no check digits
        {"001-001-998 00", Verdict::NotTested},
        {"001-001-997 55", Verdict::NotTested},
        {"   -   -    ", Verdict::NotTested},          // an empty masked box
        {"", Verdict::NotTested},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PatientCardChecks::CheckSnils(QString::fromUtf8(c.snils)), c.verdict) << c.snils;

    EXPECT_EQ(PatientCardChecks::SnilsMessage(Verdict::WrongCheckNumber), QStringLiteral("Проверьте код СНИЛС"));
    EXPECT_EQ(PatientCardChecks::SnilsMessage(Verdict::BadCharacters),
              QStringLiteral("Недопустимые символы в коде СНИЛС"));
    // An untested number has no message, so a caller showing the text must expect an empty one.
    EXPECT_TRUE(PatientCardChecks::SnilsMessage(Verdict::NotTested).isEmpty());
}

TEST(CardChecksPolicy, KindInferredFromSeriesAndNumber)
{
    // With no kind given, a real series means an old policy; otherwise the length of the number
    // decides, 9 digits for temporary and 16 for new, and 5 digits leave the kind empty. A kind
    // already chosen is kept even where the length suggests another. A blank series becomes
    // "000000" as soon as there is a number, but stays blank when all is empty.
    const struct
    {
        const char *kind, *series, *number;
        const char *newKind, *newSeries;
    } cases[] = {
        {"", "АБ", "123456", "Старый", "АБ"},
        {"", "", "123456789", "Временный", "000000"},
        {"", "000000", "123456789", "Временный", "000000"},
        {"", "", "1234567890123456", "Новый ОМС", "000000"},
        {"", "", "12345", "", "000000"},
        {"", "", "", "", ""},
        {"Старый", "", "123456789", "Старый", "000000"},
        {"Электронн", "", "1234567890123456", "Электронн", "000000"},
        {"Цифровой", "ЯЯ", "123", "Цифровой", "ЯЯ"},
    };
    for (const auto &c : cases) {
        const auto r = PatientCardChecks::InferPolicyKind(
            {QString::fromUtf8(c.kind), QString::fromUtf8(c.series), QString::fromUtf8(c.number)});
        EXPECT_EQ(r.kind, QString::fromUtf8(c.newKind)) << c.kind << "|" << c.series << "|" << c.number;
        EXPECT_EQ(r.series, QString::fromUtf8(c.newSeries)) << c.kind << "|" << c.series << "|" << c.number;
    }
}

TEST(CardChecksAttachment, UpdateDateAgainstLastRefresh)
{
    const QDate refresh(2024, 3, 1);
    // The day of the refresh itself still counts as attached; one day earlier does not. A card
    // without an update date is unattached once a refresh date is known.
    EXPECT_TRUE(PatientCardChecks::IsAttached(refresh, refresh));
    EXPECT_TRUE(PatientCardChecks::IsAttached(refresh.addDays(1), refresh));
    EXPECT_FALSE(PatientCardChecks::IsAttached(refresh.addDays(-1), refresh));
    EXPECT_FALSE(PatientCardChecks::IsAttached(QDate(), refresh));
    EXPECT_TRUE(PatientCardChecks::IsAttached(refresh, QDate())) << "no refresh yet";
}

// A card that passes every rule.
PatientCardChecks::Card goodCard()
{
    PatientCardChecks::Card c;
    c.lastName = QStringLiteral("Иванов");
    c.gender = QStringLiteral("Мужской");
    c.birthdaySet = true;
    c.socialStatus = QStringLiteral("1");
    c.policyKind = QStringLiteral("Новый ОМС");
    c.policySeries = QStringLiteral("000000");
    c.policyNumber = QStringLiteral("1234567890123456");
    // Insurer 5 and region 1 stay clear of the special cases for insurers 100 and 101 and region
    // 68, so those rules fire only where a case sets them.
    c.insurerCode = QStringLiteral("5");
    c.regionCode = QStringLiteral("1");
    // Attached, clinic and district go together: the district is demanded of an attached card with
    // a clinic, so a case can trip that rule by blanking the district alone.
    c.attached = true;
    c.clinic = QStringLiteral("1");
    c.district = QStringLiteral("3");
    return c;
}

TEST(CardChecksRules, FirstFailingRuleWins)
{
    using Card = PatientCardChecks::Card;
    // The first case breaks two rules at once, and rule 1 must be the one reported; this pins the
    // order. Blanks count as empty, as the surname of two spaces and the district of one show.
    const struct
    {
        const char *what;
        // Edits a fresh copy of the good card, so no case sees the changes of another.
        std::function<void(Card &)> change;
        int rule;
        // The control is the name of the input the fault belongs to; an empty caption is an
        // expected value as well.
        const char *message, *caption, *control;
    } cases[] = {
        {"blank surname and gender", [](Card &c) { c.lastName = QStringLiteral("  "); c.gender.clear(); },
         1, "Поле \"Фамилия\" не может быть пустым!", "Ошибка", "edDBLastName"},
        {"no gender", [](Card &c) { c.gender.clear(); }, 2, "Не выбрано значение в поле \"Пол\"!", "Ошибка", "cbDBGender"},
        {"no birthday", [](Card &c) { c.birthdaySet = false; }, 3, "Нет даты рождения!", "Ошибка", "dteBirthDay"},
        {"no social status", [](Card &c) { c.socialStatus.clear(); }, 4, "Не задан социальный статус!", "Ошибка",
         "edDBSocialStatus"},
        {"number without kind", [](Card &c) { c.policyKind.clear(); }, 5, "Не задан вид полиса", "", "cbVPolis"},
        {"policy without insurer", [](Card &c) { c.insurerCode.clear(); }, 7, "Не задан код страховой компании", "",
         "edDBInsurCompany"},
        {"insurer 101 without issuing body", [](Card &c) { c.insurerCode = QStringLiteral("101"); }, 8,
         "Не задан орган, выдавший документ", "", "edVorgan"},
        {"insurer 100 without region", [](Card &c) { c.insurerCode = QStringLiteral("100"); c.regionCode.clear(); },
         9, "Не задан код района", "", "edDBRegion"},
        {"region 68 without KLADR 70", [](Card &c) { c.regionCode = QStringLiteral("68"); c.kladr = QStringLiteral("5400000100000"); },
         10, "Нужен код населенного пункта по КЛАДР", "", "edDBNPunktKLADR"},
        {"attached without district", [](Card &c) { c.district = QStringLiteral(" "); }, 12, "Не задан участок", "",
         "edDBDistrict"},
    };
    for (const auto &c : cases) {
        Card card = goodCard();
        c.change(card);
        const auto fault = PatientCardChecks::CheckCard(card);
        // ASSERT rather than EXPECT, because the lines below dereference the fault. A failure here
        // ends the whole test, not just this case.
        ASSERT_TRUE(fault.has_value()) << c.what;
        EXPECT_EQ(fault->rule, c.rule) << c.what;
        EXPECT_EQ(fault->message, QString::fromUtf8(c.message)) << c.what;
        EXPECT_EQ(fault->caption, QString::fromUtf8(c.caption)) << c.what;
        EXPECT_EQ(fault->control, QString::fromLatin1(c.control)) << c.what;
    }
}

TEST(CardChecksRules, PassingCards)
{
    using Card = PatientCardChecks::Card;
    // These cases sit just beside the failing ones. Insurer 101 needs no region once the issuing
    // body is given, region 68 is satisfied by a KLADR code starting with 70, a missing insurer is
    // accepted when there is no policy, and an attached card without a clinic needs no district.
    const struct
    {
        const char *what;
        std::function<void(Card &)> change;
    } cases[] = {
        {"the good card", [](Card &) {}},
        {"insurer 101 with issuing body, no region",
         [](Card &c) { c.insurerCode = QStringLiteral("101"); c.issuingBody = QStringLiteral("УФМС"); c.regionCode.clear(); }},
        {"region 68 with KLADR 70", [](Card &c) { c.regionCode = QStringLiteral("68"); c.kladr = QStringLiteral("7000000100000"); }},
        {"neither insurer nor region nor policy",
         [](Card &c) { c.insurerCode.clear(); c.regionCode.clear(); c.policyNumber.clear(); c.policySeries.clear(); c.policyKind.clear(); }},
        {"unattached without district", [](Card &c) { c.attached = false; c.district.clear(); }},
        {"attached without clinic or district", [](Card &c) { c.clinic.clear(); c.district.clear(); }},
    };
    for (const auto &c : cases) {
        Card card = goodCard();
        c.change(card);
        EXPECT_FALSE(PatientCardChecks::CheckCard(card).has_value()) << c.what;
    }
}

TEST(CardChecksRules, BlankSeriesBecomesNoneAndHousesCheckRunsBeforeTheDistrictRule)
{
    PatientCardChecks::Card card = goodCard();
    card.policySeries = QStringLiteral(" ");
    card.district.clear();
    int housesRuns = 0;
    // The callback receives the card under check, so the district it writes is there when the
    // district rule runs. Without it this card would stop at rule 12.
    const auto fault = PatientCardChecks::CheckCard(card, [&](PatientCardChecks::Card &c) {
        ++housesRuns;
        c.district = QStringLiteral("4"); // the house's district taken
    });
    EXPECT_FALSE(fault.has_value());
    EXPECT_EQ(housesRuns, 1);
    EXPECT_EQ(card.policySeries, QStringLiteral("000000"));
    // Tells the caller that the series was put in by the check and not typed.
    EXPECT_TRUE(card.seriesFilled);

    // A card stopped by an earlier rule asks nothing about houses, but keeps
    // the series it was given.
    card = goodCard();
    card.policySeries.clear();
    card.insurerCode = QStringLiteral("101");
    housesRuns = 0;
    // Insurer 101 without an issuing body stops at rule 8, before the callback's turn. The series
    // is filled earlier still, so the change survives a failed check.
    EXPECT_EQ(PatientCardChecks::CheckCard(card, [&](PatientCardChecks::Card &) { ++housesRuns; })->rule, 8);
    EXPECT_EQ(housesRuns, 0);
    EXPECT_TRUE(card.seriesFilled);
}

TEST(CardChecksHouses, FoundByStreetHouseAndBuildingBlindToCase)
{
    using platform::db::FieldType;
    platform::db::ClientDataSet houses;
    for (const char *name : {"ID_HOUSES", "STREET_KOD", "HOUSE_NUMBER", "DISTRICT_KOD"})
        houses.AddFieldDef(QString::fromLatin1(name), FieldType::Integer);
    // Added last, so the building is also the last value of each record below.
    houses.AddFieldDef(QStringLiteral("KORPUS_NAME"), FieldType::String, 5);
    houses.CreateDataSet();
    // The stored building has a trailing blank and a small letter, while the search asks with a
    // leading blank and a capital: both sides must be trimmed and compared without case.
    houses.AppendRecord({1, 10, 5, 3, QStringLiteral("а ")});
    houses.AppendRecord({2, 10, 5, QVariant(), QVariant()});
    houses.AppendRecord({3, 10, 7, 4, QString()});
    // Puts the cursor on record 1, the position the test later expects to find unchanged.
    houses.First();

    const auto a = PatientCardChecks::FindHouse(houses, 10, 5, QStringLiteral(" А"));
    EXPECT_TRUE(a.found);
    EXPECT_EQ(a.district, 3);
    const auto plain = PatientCardChecks::FindHouse(houses, 10, 5, QString());
    EXPECT_TRUE(plain.found) << "a null building is a blank one";
    // A house that is found but has no district yields 0, so found must be read separately from
    // the district.
    EXPECT_EQ(plain.district, 0);
    EXPECT_FALSE(PatientCardChecks::FindHouse(houses, 10, 5, QStringLiteral("б")).found);
    // House 7 exists in street 10 only, so a match on the number alone would wrongly succeed here.
    EXPECT_FALSE(PatientCardChecks::FindHouse(houses, 11, 7, QString()).found);
    EXPECT_EQ(houses.RecNo(), 1) << "the list is not moved";

    // The building is trimmed and shown in capitals after a slash; with no building the slash goes
    // too.
    EXPECT_EQ(PatientCardChecks::MissingHouseQuestion(QStringLiteral("ул.Ленина"), 5, QStringLiteral(" а")),
              QStringLiteral("Дом \"ул.Ленина, 5/А\" отсутствует в таблице домов.\n\nДобавить его в таблицу домов ?"));
    EXPECT_EQ(PatientCardChecks::MissingHouseQuestion(QStringLiteral("ул.Ленина"), 5, QString()),
              QStringLiteral("Дом \"ул.Ленина, 5\" отсутствует в таблице домов.\n\nДобавить его в таблицу домов ?"));
}

} // namespace
