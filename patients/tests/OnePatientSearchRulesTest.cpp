// The one-patient search's rules without widgets: which criterion wins, the
// values bound (never in the statement), the full list's policy key and the
// fund's query addresses.
#include "patients/FundWebSearch.h"
#include "patients/OnePatientSearch.h"

#include <gtest/gtest.h>

namespace {

// The cases are a table: each fills some boxes, the others stay empty, and states the criterion
// and the bound values expected. Together they show the order of precedence: a policy number beats
// a last name, a code beats series and number, and a birthday beats last name, code and card. A
// series without a number is no criterion.
TEST(OnePatientSearchRules, LastCriterionGivenWinsAndValuesAreBound)
{
    const QDate day(1990, 5, 5);
    const struct
    {
        OnePatientBoxes boxes;
        OnePatientCriterion criterion;
        // Values in binding order. Text is normalised before it is bound: " о'нил " loses its
        // spaces and becomes "О'НИЛ", "k1" becomes "K1".
        QVariantList params;
    } cases[] = {
        {{}, OnePatientCriterion::None, {}},
        {{.last = QStringLiteral(" о'нил "), .middle = QStringLiteral("ю")}, OnePatientCriterion::Name,
         {QStringLiteral("О'НИЛ"), QStringLiteral("Ю")}},
        {{.last = QStringLiteral("А"), .number = QStringLiteral("12")}, OnePatientCriterion::Policy,
         {QStringLiteral("000000"), QStringLiteral("12")}},
        {{.series = QStringLiteral("ab"), .number = QStringLiteral("12"), .code = QStringLiteral("k1")},
         OnePatientCriterion::Code, {QStringLiteral("K1")}},
        {{.last = QStringLiteral("А"), .code = QStringLiteral("1"), .medCard = QStringLiteral("m"), .birthday = day},
         OnePatientCriterion::Birthday, {day}},
        {{.series = QStringLiteral("ab")}, OnePatientCriterion::None, {}},
    };
    // Copied by value on purpose: BuildOnePatientQuery may write into the boxes it is given, and
    // the table is const.
    for (auto c : cases) {
        const OnePatientQuery q = BuildOnePatientQuery(c.boxes);
        EXPECT_EQ(q.criterion, c.criterion) << q.sql.toStdString();
        EXPECT_EQ(q.params, c.params) << q.sql.toStdString();
        // The apostrophe of "О'НИЛ" would show up here if the name were written into the
        // statement.
        EXPECT_FALSE(q.sql.contains(QLatin1Char('\''))) << q.sql.toStdString();
    }
    OnePatientBoxes policy{.number = QStringLiteral("12")};
    BuildOnePatientQuery(policy);
    EXPECT_EQ(policy.series, QStringLiteral("000000")) << "the box shows the series sought";
}

TEST(OnePatientSearchRules, FullListKeyPadsSeriesAndNumber)
{
    using Key = std::pair<QString, QString>;
    // The series is padded with zeros to six characters and the number to eight.
    EXPECT_EQ(FullListPolicyKey(QStringLiteral("12"), QStringLiteral("345")), Key("000012", "00000345"));
    // A number longer than eight is not cut, and an empty series stays empty instead of becoming
    // "000000".
    EXPECT_EQ(FullListPolicyKey(QString(), QStringLiteral("1234567890")), Key("", "1234567890"));
    // A series of "0" counts as none, so it is not padded either.
    EXPECT_EQ(FullListPolicyKey(QStringLiteral("0"), QStringLiteral("1")), Key("", "00000001"));
}

TEST(OnePatientSearchRules, FundQueriesEncodeEveryValue)
{
    // The space, &, = and # would break the query apart or start a fragment if they went out raw.
    const FundServiceAccount account{QStringLiteral("http://fund/"), QStringLiteral("u 1"), QStringLiteral("p&=#")};
    // Cyrillic goes out as one windows-1251 byte per letter: Я is DF, Н is CD. The plus is escaped
    // because form decoding reads a bare one as a space. An empty patronymic still sends its key.
    EXPECT_EQ(FundQueryByName(account, QStringLiteral("ЯН&CO"), QStringLiteral("A+B"), QString()).toEncoded(),
              QByteArray("http://fund/cgi/data.php?fam=%DF%CD%26CO&im=A%2BB&ot=&format=by_fio&return=xml"
                         "&user=u%201&pass=p%26%3D%23"));
    // The series "000000", which the policy search fills in for an empty box, is sent as an empty
    // one; the number is not padded.
    EXPECT_EQ(FundQueryByPolicy(account, QStringLiteral("000000"), QStringLiteral("77")).toEncoded(),
              QByteArray("http://fund/cgi/data.php?ser=&nom=77&format=by_polis&return=xml&user=u%201&pass=p%26%3D%23"));
}

} // namespace
