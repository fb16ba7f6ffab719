// The checks before a visit's save and the card's computed values, without
// the window: which rule refuses, what it says, which questions it asks.
#include "visits/VisitValidation.h"

#include "platform/ui/Messages.h"
#include "platform/ui/testkit/ScriptedMessages.h"

#include <gtest/gtest.h>

using namespace visits;
using platform::ui::MessageButton;

namespace {

// A fixed date stands in for the clock and reaches the rules through the facts' today field, so
// results do not change with the day of the run. The offsets count from it: 60 days back is
// 2024-04-16.
const QDate kToday(2024, 6, 15);

// Routes message boxes into a scripted service for the length of a test. Questions are asked while
// a rule runs and take their answers from the queue; a refusal's box is shown afterwards by
// shown(). Both end up in the same records, so a test compares the returned field and the last
// recorded text.
class VisitValidationTest : public ::testing::Test
{
protected:
    // The call returns the service that was installed before, which must be kept so that TearDown
    // can put it back.
    void SetUp() override { previous = platform::ui::setMessageService(&messages); }
    void TearDown() override
    {
        // Restored before the fixture is destroyed; otherwise the global service would point at a
        // dead messages object.
        platform::ui::setMessageService(previous);
        // Whatever the script reports as a problem fails the test here, even when its own
        // expectations passed.
        EXPECT_TRUE(messages.problems().isEmpty()) << messages.problems().toStdString();
    }
    // Gives an empty string when nothing was recorded, since back() on an empty container is
    // undefined. The text stays until clear() or a newer box, so a check that shows nothing leaves
    // the earlier text in place.
    QString lastText() const { return messages.records().empty() ? QString() : messages.records().back().text; }

    // As the editor runs a check: its questions asked, its box shown.
    template <class Field>
    static Field shown(const Fault<Field> &fault)
    {
        // The box is optional. After a No answer the question itself must remain the last record,
        // and the tests compare its text.
        if (fault.box)
            platform::ui::showBox(*fault.box);
        return fault.field;
    }
    static VisitField validate(const VisitFacts &f) { return shown(ValidateVisit(f, platform::ui::showBox)); }
    // The confirmation flag is passed by reference, so an answer given in one call carries over to
    // the next one made with the same variable.
    static DispensaryField validate(const DispensaryFacts &f, bool &confirmed)
    {
        return shown(ValidateDispensaryDates(f, confirmed, platform::ui::showBox));
    }

    // A visit that passes every rule.
    static VisitFacts passing()
    {
        VisitFacts f;
        f.today = kToday;
        // Yesterday is neither in the future nor over 60 days old, so the date rules stay quiet
        // until a test moves the date.
        f.visitDate = kToday.addDays(-1);
        f.handle = QStringLiteral("1");
        f.purpose = QStringLiteral("1");
        f.place = QStringLiteral("1");
        f.payment = QStringLiteral("1");
        f.doctorCode = QStringLiteral("101");
        // Doctor 1 and speciality 11 are what the same-day test matches its other visits against.
        f.doctorId = 1;
        f.speciality = 11;
        f.emergencyIndex = 0;
        f.hasDiagnosis = true;
        return f;
    }

    platform::ui::ScriptedMessages messages;
    platform::ui::MessageService *previous = nullptr;
};

TEST_F(VisitValidationTest, DegreeOfHypertensionNeedsBothPressuresToReachAStep)
{
    // The steps lie at 140/90, 160/100 and 180/110, and both values must reach one. 170/89 stays
    // normal because 89 is under 90, and 200/105 stays at the 160/100 step because 105 is under
    // 110. A zero or null upper value gives an empty degree.
    const struct
    {
        QVariant high, low;
        const char *degree;
    } cases[] = {{140, 90, "Мягкая"},      {139, 95, "Нормальная"}, {170, 89, "Нормальная"},
                 {150, 85, "Нормальная"},  {160, 100, "Умеренная"}, {200, 105, "Умеренная"},
                 {185, 105, "Умеренная"},  {180, 110, "Тяжелая"},   {0, 120, ""},
                 {QVariant(), 120, ""}};
    for (const auto &c : cases)
        EXPECT_EQ(HypertensionDegree(c.high, c.low), QString::fromUtf8(c.degree))
            << c.high.toString().toStdString() << "/" << c.low.toString().toStdString();
}

TEST_F(VisitValidationTest, BodyMassIndexNeedsHeightAndWeight)
{
    // ASSERT ends the test here if there is no value, because the next line dereferences the
    // optional.
    ASSERT_TRUE(BodyMassIndex(175, 70).has_value());
    // Height is in centimetres and weight in kilograms: 70 / (1.75 * 1.75) = 70 / 3.0625 = 22.857.
    EXPECT_NEAR(*BodyMassIndex(175, 70), 22.857, 0.001);
    EXPECT_FALSE(BodyMassIndex(0, 70).has_value());
    EXPECT_FALSE(BodyMassIndex(175, 0).has_value());
}

TEST_F(VisitValidationTest, PressuresAreRequiredInPairsAboveZeroLowerBelowUpper)
{
    // The focus goes to the field at fault. Equal pressures, 120/120, are refused too, with the
    // focus on the upper one. Leaving both empty is accepted for an ordinary visit.
    const struct
    {
        const char *high, *low;
        VisitField focus;
        const char *text;
    } cases[] = {{"0", "80", VisitField::PressureHigh, "Давление должно быть больше нуля"},
                 {"120", "0", VisitField::PressureLow, "Давление должно быть больше нуля"},
                 {"120", "120", VisitField::PressureHigh, "Нижнее давление должно быть меньше верхнего"},
                 {"120", "", VisitField::PressureLow, "Не введено нижнее давление"},
                 {"", "80", VisitField::PressureHigh, "Не введено верхнее давление"},
                 {"120", "80", VisitField::None, ""},
                 {"", "", VisitField::None, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.high) + "/" + c.low);
        VisitFacts f = passing();
        f.high = QString::fromLatin1(c.high);
        f.low = QString::fromLatin1(c.low);
        // Without this, a passing row would read the text left by the refusal before it.
        messages.clear();
        EXPECT_EQ(validate(f), c.focus);
        EXPECT_EQ(lastText(), QString::fromUtf8(c.text));
    }
    // A hypertension register visit needs them unless its diagnosis was just saved.
    VisitFacts ag = passing();
    // Both pressures are still empty here, which passed in the last table row; this flag alone
    // turns that into a refusal.
    ag.isAgVisit = true;
    messages.clear();
    EXPECT_EQ(validate(ag), VisitField::PressureHigh);
    EXPECT_EQ(lastText(), QStringLiteral("Не введено давление"));
    EXPECT_EQ(messages.records().back().caption, QStringLiteral("Информация"));
    ag.agDiagnosisJustSaved = true;
    EXPECT_EQ(validate(ag), VisitField::None);
}

TEST_F(VisitValidationTest, DatesOfTheVisit)
{
    VisitFacts f = passing();
    // Death on the day of the visit is accepted; the next case, one day earlier, is refused.
    f.deathDate = f.visitDate;
    EXPECT_EQ(validate(f), VisitField::None);
    f.deathDate = f.visitDate.addDays(-1);
    EXPECT_EQ(validate(f), VisitField::VisitDate);
    EXPECT_EQ(lastText(), QStringLiteral("Дата посещения позже даты смерти!"));

    f = passing();
    f.visitDate = kToday.addDays(1);
    EXPECT_EQ(validate(f), VisitField::VisitDate);
    EXPECT_EQ(lastText(), QStringLiteral("Будущее пока недоступно!"));

    // 60 days back passes; 61 is asked about unless the date field asked.
    messages.clear();
    f.visitDate = kToday.addDays(-60);
    EXPECT_EQ(validate(f), VisitField::None);
    EXPECT_TRUE(messages.records().empty());
    f.visitDate = kToday.addDays(-61);
    // The answer must be queued before the call, because the question is asked inside it. No turns
    // the question into a refusal on the date field, Yes lets the same date pass.
    messages.queueAnswer(MessageButton::No);
    EXPECT_EQ(validate(f), VisitField::VisitDate);
    EXPECT_EQ(lastText(), QStringLiteral("Дата посещения более чем двухмесячной давности.\rЭто правильно?"));
    messages.queueAnswer(MessageButton::Yes);
    EXPECT_EQ(validate(f), VisitField::None);
    messages.clear();
    // The date is still 61 days back, so the empty records show that this flag suppresses the
    // question.
    f.oldVisitDateConfirmed = true;
    EXPECT_EQ(validate(f), VisitField::None);
    EXPECT_TRUE(messages.records().empty());

    f = passing();
    // The passing visit has no result, which is accepted until the visit kind is 1.
    f.visitKind = 1;
    EXPECT_EQ(validate(f), VisitField::Result);
    EXPECT_EQ(lastText(), QStringLiteral("Для диспансерного посещения не задан результат"));
}

TEST_F(VisitValidationTest, EmptyFieldsAndMissingDiagnosis)
{
    VisitFacts f = passing();
    // Spaces alone count as an empty field.
    f.purpose = QStringLiteral("  ");
    EXPECT_EQ(validate(f), VisitField::Purpose);
    EXPECT_EQ(lastText(), QStringLiteral("Не задана цель посещения"));
    f = passing();
    f.doctorCode.clear();
    EXPECT_EQ(validate(f), VisitField::DoctorCode);
    // With this code the doctor code may stay empty; the same facts were refused just above.
    f.lpuCode = 99990099;
    EXPECT_EQ(validate(f), VisitField::None);
    f = passing();
    f.hasDiagnosis = false;
    EXPECT_EQ(validate(f), VisitField::Diseases);
    EXPECT_EQ(lastText(), QStringLiteral("Не проставлен диагноз по МКБ"));
    f = passing();
    // The passing visit has no case kind either; it becomes required once a result is entered.
    f.resultText = QStringLiteral("1");
    EXPECT_EQ(validate(f), VisitField::CaseKind);
    EXPECT_EQ(lastText(), QStringLiteral("Не задан вид обращения"));
}

TEST_F(VisitValidationTest, SameDayVisitsToOneDoctorOrOneSpeciality)
{
    VisitFacts f = passing();
    f.checkSameDay = true;
    // Same doctor (1), no emergency mark (0) and same speciality (11) as the passing visit, so
    // both same-day rules could apply.
    SameDateVisit same{1, 0, true, 11, QStringLiteral("Иванова А.П.")};
    f.sameDate = {same};
    EXPECT_EQ(validate(f), VisitField::VisitDate);
    EXPECT_EQ(lastText(), QStringLiteral("Два посещения к одному специалисту в один день не допускаются!"));

    // Either emergency mark lets the two pass, without the speciality question.
    messages.clear();
    f.emergencyIndex = 1;
    EXPECT_EQ(validate(f), VisitField::None);
    f.emergencyIndex = 0;
    // Now the mark is on the other visit and the current one has none.
    f.sameDate[0].emergency = 1;
    EXPECT_EQ(validate(f), VisitField::None);
    EXPECT_TRUE(messages.records().empty());

    // Purpose 99 skips the doctor rule and asks about the speciality.
    f.sameDate[0].emergency = 0;
    // The doctor still matches, but the outcome is now a question naming the other visit's doctor,
    // and the answer decides.
    f.purpose = QStringLiteral("99");
    messages.queueAnswer(MessageButton::No);
    EXPECT_EQ(validate(f), VisitField::VisitDate);
    EXPECT_EQ(lastText(), QStringLiteral("Найдено посещение с такой же датой и профессией врача: \r\"Иванова А.П.\"\r\rСохранить ?"));
    messages.queueAnswer(MessageButton::Yes);
    EXPECT_EQ(validate(f), VisitField::None);

    // Another doctor of another speciality first: the walk stops there.
    messages.clear();
    f.purpose = QStringLiteral("1");
    // The second entry shares speciality 11 and would raise the question if it were reached. The
    // first, 2/12 against 1/11, matches neither and ends the search, so the order of the list
    // matters.
    f.sameDate = {SameDateVisit{2, 0, true, 12, QStringLiteral("Сидоров")}, SameDateVisit{3, 0, true, 11, QStringLiteral("Петрова")}};
    EXPECT_EQ(validate(f), VisitField::None);
    EXPECT_TRUE(messages.records().empty());
}

TEST_F(VisitValidationTest, PregnancyFieldsCountTheStoredValues)
{
    VisitFacts f = passing();
    // The text fields below are filled, so the refusal comes from the estimation column, which
    // still has its default.
    f.isPregVisit = true;
    f.weeks = QStringLiteral("12");
    f.weight = QStringLiteral("3");
    f.complication = QStringLiteral("1");
    f.groupRisk = QStringLiteral("1");
    EXPECT_EQ(validate(f), VisitField::PregEstimation);
    EXPECT_EQ(lastText(), QStringLiteral("Не заполнено обязательное поле \"Общая оценка состояния...\""));
    f.estimationColumn = 2;
    EXPECT_EQ(validate(f), VisitField::None);
    f.weeks.clear();
    EXPECT_EQ(validate(f), VisitField::PregWeeks);
    // The weeks are still empty; this flag lifts the requirement that refused them just before.
    f.pregDiagnosisJustSaved = true;
    EXPECT_EQ(validate(f), VisitField::None);
}

TEST_F(VisitValidationTest, DispensaryDatesInRuleOrder)
{
    bool confirmed = false;
    // Takes the facts by value and fills in today, so the rows leave the first member empty. The
    // rest are next visit, last visit, begin, end and whether an end reason is given. Clearing
    // first ties the last text to the current row.
    const auto check = [&](DispensaryFacts f) {
        f.today = kToday;
        messages.clear();
        return validate(f, confirmed);
    };
    const QDate next = kToday.addDays(30), last = kToday.addDays(-10), begin = QDate(2020, 1, 1);
    EXPECT_EQ(check({{}, next, last, begin, {}, false}), DispensaryField::None);

    EXPECT_EQ(check({{}, {}, last, begin, {}, true}), DispensaryField::NextVisit);
    EXPECT_EQ(lastText(), QStringLiteral("Не указана дата следующего осмотра"));
    EXPECT_EQ(check({{}, {}, last, begin, kToday, false}), DispensaryField::EndReason);
    EXPECT_EQ(lastText(), QStringLiteral("Не указана причина снятия с учета"));
    EXPECT_EQ(check({{}, next, last, begin, kToday, true}), DispensaryField::DispEnd);
    EXPECT_EQ(lastText(), QStringLiteral("Одновременно введены даты снятия с учета и следующего осмотра"));
    // A reason without an end date is refused on the reason field.
    EXPECT_EQ(check({{}, next, last, begin, {}, true}), DispensaryField::EndReason);
    // The next visit must be later than the last one; the same day is refused.
    EXPECT_EQ(check({{}, last, last, begin, {}, false}), DispensaryField::NextVisit);
    EXPECT_EQ(lastText(), QStringLiteral("Дата следующего осмотра не больше даты последнего осмотра"));
    // The next visit falls one day before the begin date.
    EXPECT_EQ(check({{}, next, last, next.addDays(1), {}, false}), DispensaryField::NextVisit);
    EXPECT_EQ(check({{}, {}, last, kToday, kToday, true}), DispensaryField::LastVisit);
    EXPECT_EQ(lastText(), QStringLiteral("Дата последнего осмотра меньше даты постановки на учет"));
    // The last visit may fall on the begin date, so that rule passes; an end date equal to the
    // begin date is what gets refused.
    EXPECT_EQ(check({{}, {}, last, last, last, true}), DispensaryField::DispBegin);
    EXPECT_EQ(lastText(), QStringLiteral("Дата постановки на учет меньше даты снятия с учета"));
    // An end date with no begin date has nothing to compare with.
    EXPECT_EQ(check({{}, {}, last, {}, kToday, true}), DispensaryField::None);
    // About 54 years back, the begin date is refused outright, with no question asked.
    EXPECT_EQ(check({{}, next, last, kToday.addDays(-20000), {}, false}), DispensaryField::DispBegin);
    EXPECT_EQ(lastText(), QStringLiteral("Некорректная дата"));
    EXPECT_EQ(messages.records().back().icon, platform::ui::MessageIcon::None);
}

TEST_F(VisitValidationTest, DispensaryQuestions)
{
    bool confirmed = false;
    const QDate next = kToday.addDays(30), last = kToday.addDays(-10);
    // The last day that raises the question; 2000-01-01, tried below, passes silently.
    DispensaryFacts f{kToday, next, last, QDate(1999, 12, 31), {}, false};
    messages.queueAnswer(MessageButton::No);
    EXPECT_EQ(validate(f, confirmed), DispensaryField::DispBegin);
    EXPECT_EQ(lastText(), QStringLiteral("Неужели так давно ?\rЭто правильно ?"));
    messages.clear();
    f.begin = QDate(2000, 1, 1);
    EXPECT_EQ(validate(f, confirmed), DispensaryField::None);
    EXPECT_TRUE(messages.records().empty());

    // A past next date is asked about once.
    f.next = kToday.addDays(-1);
    f.last = kToday.addDays(-5);
    messages.queueAnswer(MessageButton::Yes);
    EXPECT_EQ(validate(f, confirmed), DispensaryField::None);
    EXPECT_EQ(lastText(), QStringLiteral("Дата следующего осмотра в прошлом!\rЭто правильно?"));
    // Yes is stored through the reference, so the repeated call below needs no queued answer.
    EXPECT_TRUE(confirmed);
    messages.clear();
    EXPECT_EQ(validate(f, confirmed), DispensaryField::None);
    EXPECT_TRUE(messages.records().empty());

    // The flag is still true from the past-date answer, yet this question is asked: the
    // confirmation does not cover it. 367 days is refused on No, while 366 passes unasked.
    f.next = kToday.addDays(367);
    messages.queueAnswer(MessageButton::No);
    EXPECT_EQ(validate(f, confirmed), DispensaryField::NextVisit);
    EXPECT_EQ(lastText(), QStringLiteral("Дата явки более чем через год.\rЭто правильно?"));
    messages.clear();
    f.next = kToday.addDays(366);
    EXPECT_EQ(validate(f, confirmed), DispensaryField::None);
    EXPECT_TRUE(messages.records().empty());
}

} // namespace
