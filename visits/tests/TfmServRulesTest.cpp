// Service pricing by the dated tariffs, the referral numbering shared with
// the visits, and the typed list of services.
#include "visits/TfmServRules.h"

#include "core/testing/DatamodTest.h"

#include <QDate>

#include <map>

using namespace visits;

namespace {

// Checks service pricing and referral numbering against rows inserted into a test database, then
// the text, code and date rules and the list parser without one. In the fixture, tariff() writes
// rows and price() asks for the price, and both default to LPU 7 and OKATO 69000, so they meet
// unless a test overrides one side. Rows pile up within a test, so each expectation depends on the
// inserts above it. The parser gets its look-ups as callbacks, which here answer from fixed values
// chosen to differ from source to source.
class ServiceTariffTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        startOnConnections();
    }
    // The three tables differ in columns: TARDIAG rows get no ID and no LPU, TARIFONK rows get no
    // OKATO_MP, and TARIFUSL rows get all of them. The okato or lpu argument is silently dropped
    // where its column is left out.
    void tariff(const char *table, const QString &code, const QDate &dat, double price, double mtr,
                const QString &okato = QStringLiteral("69000"), int lpu = 7)
    {
        auto r = row(QString::fromLatin1(table));
        if (QLatin1String(table) != QLatin1String("TARDIAG"))
            r.set(QStringLiteral("ID"), ++m_id).set(QStringLiteral("LPU"), lpu);
        if (QLatin1String(table) != QLatin1String("TARIFONK"))
            r.set(QStringLiteral("OKATO_MP"), okato);
        r.set(QStringLiteral("COD_USL"), code).set(QStringLiteral("DAT"), dat).set(QStringLiteral("PRICE"), price)
            .set(QStringLiteral("MTR_PRICE"), mtr).insert();
    }
    // Queries the database anew on each call, so a tariff row inserted between two calls changes
    // the answer. The code is fixed to A01, so only rows of that code can show up.
    TariffResult price(const QDate &date, int insurer = 50, int type = 0, const QString &okato = QStringLiteral("69000"))
    {
        return ServiceTariff(db(), QStringLiteral("A01"), date, {7, okato, insurer, type});
    }
    // Incremented before use, so IDs start at 1; TARIFUSL and TARIFONK rows draw on the same
    // counter. Each test gets a fresh fixture object, which starts it over.
    int m_id = 0;
};

TEST_F(ServiceTariffTest, DatedRowsInsurerAndReferralTypes)
{
    EXPECT_EQ(price(QDate(2025, 3, 1)).price, 0);   // no row at all

    tariff("TARIFUSL", QStringLiteral("A01"), QDate(2025, 1, 1), 100, 150);
    tariff("TARIFUSL", QStringLiteral("A01"), QDate(2025, 7, 1), 120, 180);
    // This row and the next match on code and date and differ only in OKATO or LPU. Their prices
    // 999 and 888 would surface below if either filter were lost.
    tariff("TARIFUSL", QStringLiteral("A01"), QDate(2025, 1, 1), 999, 999, QStringLiteral("11000"));  // other OKATO
    tariff("TARIFUSL", QStringLiteral("A01"), QDate(2025, 1, 1), 888, 888, QStringLiteral("69000"), 8); // other LPU

    // The row in force is the one with the latest DAT not after the service date: 30 June still
    // takes January's 100, while 1 July already takes 120, since the starting day counts.
    EXPECT_EQ(price(QDate(2025, 6, 30)).price, 100);
    EXPECT_EQ(price(QDate(2025, 7, 1)).price, 120);
    EXPECT_EQ(price(QDate(2024, 12, 31)).price, 0);        // before the first row
    // Insurers 100 and 101 sit on either side of the switch from PRICE to MTR_PRICE, so the pair
    // pins the boundary itself.
    EXPECT_EQ(price(QDate(2025, 6, 30), 100).price, 100);  // insurer 100: PRICE
    EXPECT_EQ(price(QDate(2025, 6, 30), 101).price, 150);  // insurer 101: MTR_PRICE
    EXPECT_EQ(price(QDate(2025, 6, 30), 50, 0, QString()).price, 0);   // no doctor, no OKATO

    // Type 11 without a diagnostic tariff keeps the price and says so.
    TariffResult r = price(QDate(2025, 6, 30), 50, 11);
    // The price alone can't tell the caller that the ordinary tariff stood in for the diagnostic
    // one; the flag does.
    EXPECT_TRUE(r.diagnosticMissing);
    EXPECT_EQ(r.price, 100);
    tariff("TARDIAG", QStringLiteral("A01"), QDate(2025, 1, 1), 300, 350);
    r = price(QDate(2025, 6, 30), 101, 11);
    EXPECT_FALSE(r.diagnosticMissing);
    // 350 is the MTR_PRICE of the TARDIAG row: insurer 101 picks the column in this table too, and
    // the ordinary 150 is overridden.
    EXPECT_EQ(r.price, 350);
    // Neither TARDIAG nor TARIFUSL has a row for 12345, so there is nothing to fall back on and
    // the price is 0.
    EXPECT_EQ(price(QDate(2025, 6, 30), 50, 11, QStringLiteral("12345")).price, 0) << "TARDIAG of another OKATO";
    EXPECT_EQ(price(QDate(2025, 6, 30), 50, 11, QString()).price, 300) << "no OKATO: any row";

    // The unit-price rule: clinic 132 or another payment kind take TARIF.
    const auto unit = [&](int clinic, const char *payment) {
        // 42 is passed as TARIF and matches no dated price, so the result shows which source was
        // used.
        return ServiceUnitPrice(db(), QStringLiteral("A01"), QDate(2025, 6, 30), {7, QStringLiteral("69000"), 50, 0},
                                clinic, QString::fromLatin1(payment), 42)
            .price;
    };
    EXPECT_EQ(unit(7, "1"), 100);
    EXPECT_EQ(unit(132, "1"), 42);
    EXPECT_EQ(unit(7, "2"), 42);

    // Type 2: the oncology tariff replaces the price when it has a row.
    EXPECT_EQ(price(QDate(2025, 6, 30), 50, 2).price, 100);
    tariff("TARIFONK", QStringLiteral("A01"), QDate(2025, 2, 1), 500, 550);
    // The oncology row is dated as well: 30 June falls after 1 February and gives 500, while 30
    // January precedes it and keeps the ordinary 100.
    EXPECT_EQ(price(QDate(2025, 6, 30), 50, 2).price, 500);
    EXPECT_EQ(price(QDate(2025, 1, 30), 50, 2).price, 100);
}

TEST_F(ServiceTariffTest, ReferralNumbersRestartEachYearAndShareTheVisitsSeries)
{
    const int year = 2026;
    EXPECT_EQ(NextServiceReferralNo(db(), year), 1);

    // P_DIRECT 0 marks a referral sent, the kind that counts towards the series.
    const auto service = [&](int ids, const QString &num, int direct, const QDate &d) {
        row(QStringLiteral("SERVICES")).set(QStringLiteral("IDS"), ids).set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("DATEN"), d).set(QStringLiteral("NAPR_NUM"), num)
            .set(QStringLiteral("P_DIRECT"), direct).insert();
    };
    // The sense is the reverse of P_DIRECT: here NAPRDIR 1 counts and 0 does not.
    const auto visit = [&](int idv, const QString &num, int dir, const QDate &d) {
        row(QStringLiteral("VISITS")).set(QStringLiteral("IDV"), idv).set(QStringLiteral("PATIENT_ID"), 1)
            .set(QStringLiteral("DATE_VISIT"), d).set(QStringLiteral("NAPR_NUM"), num)
            .set(QStringLiteral("NAPRDIR"), dir).insert();
    };
    service(1, QStringLiteral("17"), 0, QDate(year, 2, 1));
    service(2, QStringLiteral("90"), 1, QDate(year, 2, 1));       // received, not sent
    service(3, QStringLiteral("99"), 0, QDate(year - 1, 12, 31)); // last year
    // 17 is the highest sent number of the year, so the next is 18; 90 and 99 would give 91 or 100
    // if direction or year were ignored.
    EXPECT_EQ(NextServiceReferralNo(db(), year), 18);
    visit(1, QStringLiteral("20"), 1, QDate(year, 3, 1));
    visit(2, QStringLiteral("70"), 0, QDate(year, 3, 1));
    // One series over both tables: the visit's 20 beats the service's 17, giving 21, and the visit
    // numbered 70 has the wrong direction.
    EXPECT_EQ(NextServiceReferralNo(db(), year), 21);

    // Numbers typed as text, in either table, are not of the series: they
    // neither count nor hide the numbers that do.
    service(4, QStringLiteral("A-12"), 0, QDate(year, 4, 1));
    visit(3, QStringLiteral("12А"), 1, QDate(year, 4, 1));
    EXPECT_EQ(NextServiceReferralNo(db(), year), 21);
}

TEST(ServiceRulesTest, TextsCodesAndDates)
{
    EXPECT_EQ(ServiceTotalText(0), QStringLiteral("0"));
    // In binary floating point 3 * 0.1 comes out slightly above 0.3, so the text has to be
    // rounded; it also uses a decimal comma and drops trailing zeros.
    EXPECT_EQ(ServiceTotalText(3 * 0.1), QStringLiteral("0,3"));
    EXPECT_EQ(ServiceTotalText(1250), QStringLiteral("1250"));
    EXPECT_EQ(ServiceTotalText(2 * 133.35), QStringLiteral("266,7"));
    EXPECT_EQ(FederalMoCode(5), QStringLiteral("700005"));
    EXPECT_EQ(FederalMoCode(99), QStringLiteral("700099"));
    const QDate today(2026, 12, 15);
    // The sixtieth day back is still accepted: with today at 15 December 2026, 16 October passes
    // and 15 October is too old.
    EXPECT_TRUE(ServiceDateTooOld(today.addDays(-61), today));
    EXPECT_FALSE(ServiceDateTooOld(today.addDays(-60), today));
    EXPECT_EQ(ServiceReferralTypes().size(), 15);
    // The entry at index 9 carries the number 9, so inserting a line above it would break the
    // match between position and type.
    EXPECT_TRUE(ServiceReferralTypes().at(9).startsWith(QStringLiteral("9-напр. из ООО \"")));
}

TEST(ServiceRulesTest, TypedLists)
{
    // Each entry holds the price and then the UET. A16.07.002 has UET 2.5 here but 3 in the dental
    // look-up, which shows which of the two the parser took.
    const std::map<QString, ServiceRef> ref{{QStringLiteral("A16.07.002"), {150, 2.5}},
                                           {QStringLiteral("A16.07.010"), {80, 1}},
                                           {QStringLiteral("005"), {10, 0.5}},
                                           {QStringLiteral("B01"), {300, 0}}};
    ServiceListInput in;
    // An empty optional means the code is not in the reference, and the parser turns that into an
    // error text.
    in.reference = [&](const QString &code) -> std::optional<ServiceRef> {
        const auto it = ref.find(code);
        if (it == ref.end())
            return std::nullopt;
        return it->second;
    };
    in.dental = [](int kodmvp) -> std::optional<ServiceListInput::Dental> {
        if (kodmvp == 5)
            return ServiceListInput::Dental{QStringLiteral("A16.07.002"), 3};
        if (kodmvp == 12)
            return ServiceListInput::Dental{QStringLiteral("A16.07.010"), 1.5};
        return std::nullopt;
    };
    in.unitPrice = [](const QString &, const ServiceRef &) { return 275.0; };   // the dated tariff
    QString error;

    // One code: the quantity field and the dated price.
    in.text = QStringLiteral("B01");
    in.quantity = 2;
    auto e = ParseServiceList(in, error);
    ASSERT_EQ(e.size(), 1) << error.toStdString();
    EXPECT_EQ(e[0].quantity, 2);
    // 2 * 275 from the dated price; the reference price of 300 would have given 600.
    EXPECT_EQ(e[0].sum, 550);

    // A dentist's short codes become their KODRF, priced by TARIF and the dental UET.
    in.dentist = true;
    in.text = QStringLiteral("5-2, 12-1");
    e = ParseServiceList(in, error);
    ASSERT_EQ(e.size(), 2) << error.toStdString();
    EXPECT_EQ(e[0].code, QStringLiteral("A16.07.002"));
    EXPECT_EQ(e[0].quantity, 2);
    // 2 * 150 from the reference, not 2 * 275, and the UET below is 2 * 3 from the dental look-up.
    // The quantity comes from after the hyphen, not from in.quantity.
    EXPECT_EQ(e[0].sum, 300);
    EXPECT_EQ(e[0].uet, 6);
    EXPECT_EQ(e[1].code, QStringLiteral("A16.07.010"));
    EXPECT_EQ(e[1].sum, 80);
    EXPECT_EQ(e[1].uet, 1.5);

    // Not a dentist: the short code is padded and the reference UET taken.
    in.dentist = false;
    in.text = QStringLiteral("5-3");
    e = ParseServiceList(in, error);
    ASSERT_EQ(e.size(), 1);
    EXPECT_EQ(e[0].code, QStringLiteral("005"));
    // 3 * 0.5, with the 0.5 taken from the reference entry 005.
    EXPECT_EQ(e[0].uet, 1.5);

    // The flag says whether the text must be a list of code-quantity pairs: B01 alone fails with
    // it, though it was accepted above as a single code. A5 is padded to 0A5 before the number
    // check, so the message shows the padded form. The last text has 21 entries, one over the
    // limit, with its trailing comma cut off.
    const struct { QString text; bool list; QString error; } bad[] = {
        {QStringLiteral("B01"), true, QStringLiteral("Отсутствует дефис в подстроке: B01")},
        {QStringLiteral("5-1, B01"), true, QStringLiteral("Отсутствует дефис в подстроке: B01")},
        {QStringLiteral("X99"), false, QStringLiteral("Код X99отсутствует в справочнике")},
        {QStringLiteral("7-1"), true, QStringLiteral("Код 007отсутствует в справочнике")},
        {QStringLiteral("5-два"), true, QStringLiteral("Не число: два")},
        {QStringLiteral("A5-1"), true, QStringLiteral("Не число: 0A5")},
        {QStringLiteral("5-1,").repeated(21).chopped(1), true, QStringLiteral("В списке больше 20 услуг")},
    };
    for (const auto &c : bad) {
        in.text = c.text;
        in.listEntry = c.list;
        // A fault anywhere empties the whole result: in "5-1, B01" the good first entry is not
        // returned either.
        EXPECT_TRUE(ParseServiceList(in, error).isEmpty()) << c.text.toStdString();
        EXPECT_EQ(error, c.error) << c.text.toStdString();
    }
}

} // namespace
