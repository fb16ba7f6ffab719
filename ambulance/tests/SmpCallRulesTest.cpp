// The calls window's rules without widgets: the save's checks in order,
// times, ages, diagnosis codes and the placement in StatVellor.INI.
#include "ambulance/SmpCallRules.h"

#include "platform/text/IniFile.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace ambulance;

namespace {

// A fixed day handed to the rules as today, so no case depends on the clock. 2024 is a leap year:
// 366 days back from here is 15 June 2023, the same day a year earlier, and 367 days back is the
// first day beyond it, which is where the year question below begins.
const QDate kToday(2024, 6, 15);

// Keeps the texts in the order the checks came, so comparing two lists tests wording, number and
// order at once. Kind and focus are not compared this way and need their own expectations.
QStringList texts(const std::vector<Check> &checks)
{
    QStringList out;
    for (const Check &c : checks)
        out << c.text;
    return out;
}

// A card that passes every check: called 10:00 today, ended 10:30.
CallCard goodCard()
{
    // Begin, end, transport and arrival times are not set here; a case fills in just the ones it
    // is about. Both dates are kToday, so no question about dates mixes into the other tests.
    CallCard c;
    c.adding = true;
    c.callDate = kToday;
    c.saveDate = kToday;
    c.call = QTime(10, 0);
    // The index and the text describe one result and are changed together in the cases below; the
    // case without a result sets -1 and clears the text.
    c.resultIndex = 1;
    c.result = lists::Result[1];
    // The crew kind and the number are asked for by checksAfterCodes, so a card without them would
    // fail there before reaching what a case wants to test.
    c.staffSpec = lists::StaffSpec[0];
    c.callNumber = QStringLiteral("5");
    return c;
}

// Both limits are exclusive: 10:00 to 11:00 is an hour and passes, 11:01 asks; 22:00 to 2:00 is
// four hours and passes, 2:01 asks. The times carry no date, so 23:50 to 0:20 must count as thirty
// minutes across midnight.
TEST(SmpCallRulesTest, IntervalsAskAboutLongAndEmptyCalls)
{
    const QString hour = QStringLiteral("Между вызовом и выездом более часа.\rЭто правильно?");
    const QString four = QStringLiteral("Между выездом и завершением более 4-х часов.\rЭто правильно?");
    const QString zero = QStringLiteral("Длительность вызова 0 минут.\rСохранить тем не менее?");
    const struct
    {
        QTime call, begin, end;
        QString asked;
    } cases[] = {
        {QTime(23, 50), QTime(0, 20), QTime(0, 30), {}},
        {QTime(10, 0), QTime(11, 0), QTime(11, 30), {}},
        {QTime(10, 0), QTime(11, 1), QTime(11, 30), hour},
        {QTime(21, 30), QTime(22, 0), QTime(2, 0), {}},
        {QTime(21, 30), QTime(22, 0), QTime(2, 1), four},
        {QTime(10, 0), QTime(10, 10), QTime(10, 10), zero},
        // Without an end nothing is asked.
        {QTime(10, 0), QTime(12, 0), QTime(), {}},
    };
    for (const auto &c : cases) {
        CallCard card = goodCard();
        card.call = c.call;
        card.begin = c.begin;
        card.end = c.end;
        // A card with an end and no diagnosis code passes here: the missing code is reported by
        // checksAfterCodes, tested further down.
        const auto checks = checksBeforeCodes(card, kToday);
        SCOPED_TRACE(c.begin.toString().toStdString() + " " + c.end.toString().toStdString());
        if (c.asked.isEmpty()) {
            EXPECT_TRUE(checks.empty()) << texts(checks).join(QLatin1Char('|')).toStdString();
        } else {
            // ASSERT leaves the test when the count is wrong, so checks[0] is not read from an
            // empty list.
            ASSERT_EQ(checks.size(), 1u);
            EXPECT_EQ(checks[0].text, c.asked);
            EXPECT_EQ(checks[0].kind, Check::Question);
            EXPECT_TRUE(checks[0].noByDefault);
            // The question about a zero length leads to the end time, the two about long gaps to
            // the begin time.
            EXPECT_EQ(checks[0].focus, c.asked == zero ? Field::End : Field::Begin);
        }
    }
    // An end earlier than the call belongs to the next day: 9:30 less 10:00 is -30 minutes, and
    // 1440 added makes 1410.
    EXPECT_EQ(totalTime(kToday, QTime(10, 0), QTime(9, 30)), 1410);
    EXPECT_EQ(totalTime(kToday, QTime(10, 0), QTime(10, 45)), 45);
    // Without a call date or an end there is no total.
    EXPECT_FALSE(totalTime(QDate(), QTime(10, 0), QTime(10, 45)));
    EXPECT_FALSE(totalTime(kToday, QTime(10, 0), QTime()));
}

TEST(SmpCallRulesTest, CallDatesInThePastAndTheFuture)
{
    const QString past = QStringLiteral("Дата вызова СМП в прошлом.\r\rЭто правильно?");
    const QString year = QStringLiteral("Дата вызова более года назад.\rЭто правильно?");
    const struct
    {
        // Counted back from kToday, so -1 is tomorrow, 16 June 2024, and 20000 lands on 12
        // September 1969. One day back is accepted silently, two days back is asked about.
        int daysBack;
        bool adding;
        // The texts in the order they must come. The question about the past is put only while
        // adding, the one about a year also when editing: 367 days back gives both for a new card
        // and just the second for an old one.
        QStringList said;
    } cases[] = {
        {1, true, {}},
        {2, true, {past}},
        {2, false, {}},
        {366, true, {past}},
        {367, true, {past, year}},
        {367, false, {year}},
        {-1, true, {QStringLiteral("Дата вызова - в будущем")}},
        {20000, true, {QStringLiteral("Некорректная дата"), past, year}},
    };
    for (const auto &c : cases) {
        CallCard card = goodCard();
        card.adding = c.adding;
        card.callDate = kToday.addDays(-c.daysBack);
        EXPECT_EQ(texts(checksBeforeCodes(card, kToday)), c.said) << c.daysBack << " " << c.adding;
    }
    // The past and year questions go by the call date, which is still today here, so a far-off
    // save date gives a single check that leads to its own field.
    CallCard card = goodCard();
    card.saveDate = kToday.addDays(-20000);
    const auto checks = checksBeforeCodes(card, kToday);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].focus, Field::SaveDate);
}

TEST(SmpCallRulesTest, AgeIsCheckedAgainstItsUnit)
{
    // The limits are inclusive: 31 days and 12 months pass, 32 and 13 do not. A unit is demanded
    // only where an age is given, so an empty age without a unit passes.
    const struct
    {
        QString age;
        AgeUnit unit;
        QString said;
    } cases[] = {
        {QStringLiteral("31"), AgeDays, {}},
        {QStringLiteral("32"), AgeDays, QStringLiteral("В месяце не более 31 дня")},
        {QStringLiteral("12"), AgeMonths, {}},
        {QStringLiteral("13"), AgeMonths, QStringLiteral("В году не более 12 месяцев")},
        {QStringLiteral("99"), AgeYears, {}},
        {QStringLiteral("40"), AgeNone, QStringLiteral("Не определена единица измерения возраста")},
        {QString(), AgeNone, {}},
    };
    for (const auto &c : cases) {
        CallCard card = goodCard();
        card.ageText = c.age;
        card.ageUnit = c.unit;
        const auto checks = checksBeforeCodes(card, kToday);
        if (c.said.isEmpty()) {
            EXPECT_TRUE(checks.empty()) << c.age.toStdString();
        } else {
            ASSERT_EQ(checks.size(), 1u) << c.age.toStdString();
            EXPECT_EQ(checks[0].text, c.said);
            // Even when the number is too large, the focus goes to the unit and not to the age.
            EXPECT_EQ(checks[0].focus, Field::AgeUnit);
            EXPECT_TRUE(checks[0].stopIcon);
        }
    }
}

TEST(SmpCallRulesTest, AgeAtADateChoosesItsUnit)
{
    // From this birthday 31 days is 1 February and still told in days, 32 is one month. 2020 has
    // 366 days, so 366 is the first birthday and still 12 months, while 367 is one year. 3653
    // days, with three leap days among them, is 1 January 2030, ten years.
    const QDate birth(2020, 1, 1);
    const struct
    {
        int days;
        int value;
        AgeUnit unit;
    } cases[] = {
        {0, 0, AgeDays}, {31, 31, AgeDays}, {32, 1, AgeMonths}, {366, 12, AgeMonths}, {367, 1, AgeYears},
        {3653, 10, AgeYears},
    };
    for (const auto &c : cases) {
        const auto age = AgeAtDate(birth, birth.addDays(c.days));
        // The age is dereferenced next, so a missing one has to end the test here.
        ASSERT_TRUE(age) << c.days;
        EXPECT_EQ(age->value, c.value) << c.days;
        EXPECT_EQ(age->unit, c.unit) << c.days;
    }
    EXPECT_FALSE(AgeAtDate(QDate(), kToday));
    EXPECT_EQ(unitDefault(AgeDays), 15);
    EXPECT_EQ(unitDefault(AgeMonths), 6);
    EXPECT_EQ(unitDefault(AgeYears), 40);
}

TEST(SmpCallRulesTest, ResultsTransportAndCodes)
{
    const auto result = [](int index) { return lists::Result[index]; };
    struct Case
    {
        const char *name;
        // Applied to a fresh goodCard() for each case, so a case states only how it differs from a
        // passing card.
        std::function<void(CallCard &)> change;
        // Used only by the second table; checksBeforeCodes takes no code.
        QString mkb;
        QString said;
    };
    const QString transport = QStringLiteral("Не задано время транспортировки");
    const Case before[] = {
        {"outpatient with transport", [&](CallCard &c) { c.resultIndex = 0; c.result = result(0); c.goTime = QTime(10, 20); c.mo = QTime(10, 40); },
         {}, QStringLiteral("При амб.помощи не может быть выезда")},
        {"to the clinic without transport", [&](CallCard &c) { c.resultIndex = 3; c.result = result(3); }, {}, transport},
        {"to the trauma point without transport", [&](CallCard &c) { c.resultIndex = 2; c.result = result(2); }, {}, transport},
        {"transport without arrival", [&](CallCard &c) { c.goTime = QTime(10, 20); }, {},
         QStringLiteral("Не задано время прибытия в МО")},
        {"arrival without transport", [&](CallCard &c) { c.mo = QTime(10, 20); }, {},
         QStringLiteral("Не задано время начала транспортировки")},
        {"no call time", [&](CallCard &c) { c.call = QTime(); }, {}, QStringLiteral("Не задано время вызова")},
    };
    for (const Case &c : before) {
        CallCard card = goodCard();
        c.change(card);
        const auto checks = checksBeforeCodes(card, kToday);
        // Only the first check is compared, so a case fixes what the user meets first and leaves
        // open what may follow.
        ASSERT_FALSE(checks.empty()) << c.name;
        EXPECT_EQ(checks[0].text, c.said) << c.name;
    }
    // A false call may end without a code, but a card with no result may not. A complication with
    // the first effectiveness entry is reported like one with none chosen, while that entry
    // without a complication passes. A number of one space counts as missing.
    const Case after[] = {
        {"end, help on the spot, no code", [](CallCard &c) { c.end = QTime(10, 30); }, {}, QStringLiteral("Не задан код МКБ")},
        {"end, false call, no code", [&](CallCard &c) { c.end = QTime(10, 30); c.resultIndex = 11; c.result = result(11); }, {}, {}},
        {"end, no result, no code", [](CallCard &c) { c.end = QTime(10, 30); c.resultIndex = -1; c.result.clear(); }, {},
         QStringLiteral("Не задан код МКБ")},
        {"injury without its kind", [](CallCard &) {}, QStringLiteral("S06"), QStringLiteral("Укажите вид травмы ")},
        {"injury with its kind", [](CallCard &c) { c.trauma = lists::Trauma[0]; }, QStringLiteral("S06"), {}},
        {"no crew kind", [](CallCard &c) { c.staffSpec.clear(); }, {}, QStringLiteral("Не задана специализация бригады")},
        {"to the clinic without its code", [&](CallCard &c) { c.resultIndex = 3; c.result = result(3); }, QStringLiteral("J18"),
         QStringLiteral("При госпитализации не заполнено обязательное поле \"ЛПУ\"")},
        {"complication with no effect", [](CallCard &c) { c.difficulties = lists::Difficulties[1]; c.eff = lists::Eff[0]; }, {},
         QStringLiteral("Не заполнено поле \"Эффективность мероприятий при осложнениях\"")},
        {"complication without effectiveness", [](CallCard &c) { c.difficulties = lists::Difficulties[1]; }, {},
         QStringLiteral("Не заполнено поле \"Эффективность мероприятий при осложнениях\"")},
        {"improvement without complication", [](CallCard &c) { c.eff = lists::Eff[2]; }, {},
         QStringLiteral("Не задан вид осложнений\"")},
        {"no complication, none effective", [](CallCard &c) { c.eff = lists::Eff[0]; }, {}, {}},
        {"no number", [](CallCard &c) { c.callNumber = QStringLiteral(" "); }, {}, QStringLiteral("Не задан номер вызова")},
    };
    for (const Case &c : after) {
        CallCard card = goodCard();
        c.change(card);
        // The last argument is the year's highest number; with 0 the card's number 5 is not below
        // it, so the question about numbers stays out of these cases.
        const auto checks = checksAfterCodes(card, c.mkb, 0);
        if (c.said.isEmpty())
            EXPECT_TRUE(checks.empty()) << c.name << ": " << texts(checks).join(QLatin1Char('|')).toStdString();
        else
            EXPECT_EQ(checks.empty() ? QString() : checks[0].text, c.said) << c.name;
    }
}

TEST(SmpCallRulesTest, ANumberBelowTheYearsHighestAsks)
{
    const QString asked = QStringLiteral("Номер вызова найден в БД.\rЭто правильно?");
    // With 57 as the highest, 12 asks, while 57 itself and 59 do not: the comparison is strictly
    // below.
    for (const auto &[number, asks] : {std::pair{12, true}, {57, false}, {59, false}}) {
        CallCard card = goodCard();
        card.callNumber = QString::number(number);
        const auto checks = checksAfterCodes(card, {}, 57);
        EXPECT_EQ(texts(checks), asks ? QStringList{asked} : QStringList{}) << number;
    }
}

TEST(SmpCallRulesTest, StoredDiagnosisCodes)
{
    // Outer spaces and a dot with nothing after it are dropped, while the dot in J18.0 stays. An
    // entry of only spaces and a dot comes out empty, so it counts as no code.
    EXPECT_EQ(storedMkbCode(QStringLiteral("S06.")), QStringLiteral("S06"));
    EXPECT_EQ(storedMkbCode(QStringLiteral(" J18.0 ")), QStringLiteral("J18.0"));
    EXPECT_EQ(storedMkbCode(QStringLiteral(".")), QString());
    EXPECT_EQ(storedMkbCode(QStringLiteral("   .  ")), QString());
}

TEST(SmpCallRulesTest, PlacementScalesWithTheScreenAndKeepsItsState)
{
    QTemporaryDir dir;
    // The file lies in a directory removed with the test, so the first read meets no stored
    // placement.
    platform::text::IniFile ini(dir.filePath(QStringLiteral("StatVellor.INI")));
    const QRect designed(0, 0, 767, 626);
    // Nothing stored: the designed size.
    Placement p = ReadWindowPlacement(ini, designed, 96);
    EXPECT_EQ(p.normal, designed);
    EXPECT_EQ(p.state, ShowState::Normal);

    // Stored at 96 dots per inch and read at 120, the rectangle grows by 1.25: 96 to 120, 48 to
    // 60, 960 to 1200 and 600 to 750. The normal rectangle is kept beside the maximized state.
    WriteWindowPlacement(ini, {QRect(96, 48, 960, 600), ShowState::Maximized}, 96);
    // Read past the placement functions, to hold the number that stands in the file itself.
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("COMMON"), QStringLiteral("ShowCmd"), 0), 3);
    p = ReadWindowPlacement(ini, designed, 120);
    EXPECT_EQ(p.normal, QRect(120, 60, 1200, 750));
    EXPECT_EQ(p.state, ShowState::Maximized);

    // Too small a window is taken to its least size.
    WriteWindowPlacement(ini, {QRect(0, 0, 300, 200), ShowState::Normal}, 96);
    EXPECT_EQ(ReadWindowPlacement(ini, designed, 96).normal.size(), QSize(500, 450));

    // Several commands fold into one state, and a command with no state of its own reads as
    // Normal. Writing gives back one number per state, so a stored 6 or 7 reads as Minimized and
    // is written as 2.
    const std::pair<int, ShowState> commands[] = {
        {1, ShowState::Normal},    {5, ShowState::Normal},    {9, ShowState::Normal},    {2, ShowState::Minimized},
        {6, ShowState::Minimized}, {7, ShowState::Minimized}, {3, ShowState::Maximized}, {0, ShowState::Normal},
        {4, ShowState::Normal}};
    for (const auto &[cmd, state] : commands)
        EXPECT_EQ(showStateOf(cmd), state) << cmd;
    EXPECT_EQ(showCmdOf(ShowState::Minimized), 2);
}

} // namespace
