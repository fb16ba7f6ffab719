// The emergency-call registry's run over a database of calls: its number and
// file name, which calls the insurer selects, the calls that give no record,
// the stops that keep an empty file, a record that fails, and the protocol of
// calls without an end time.
#include "CallsFixture.h"

#include "platform/ui/Messages.h"

#include <QFile>

using namespace calls_testing;
using registries::RunOutcome;

namespace {

// Each test inserts its patients and calls, runs the registry, and then looks at what the run
// left: `context`, the shared counters, the scripted messages and the file read back. Rows must be
// in the database before `run`, and the file helpers show the latest run only, so a test with
// several runs checks each one before starting the next.
class CallsRunTest : public CallsFixture
{
protected:
    // The numbers of the calls written, in file order.
    QStringList writtenCalls()
    {
        QStringList numbers;
        auto file = written();
        // File order is kept, so a comparison with this list checks the order of the records as
        // well as which calls were taken. In these tests call 1 appears as "101" and call 5 as
        // "105".
        for (file->first(); !file->eof(); file->next())
            numbers << file->asString(QStringLiteral("HIST_NOM"));
        return numbers;
    }
};

TEST_F(CallsRunTest, NumberFollowsTodaysMonthAndTheNameThePeriod)
{
    patient(1, QStringLiteral("Петров")).insert();
    call(1, 1);
    // The local runs pass this call over because its insurer is above 99. It is here for the last
    // run, which would otherwise find an empty selection.
    call(2, 1, {{"SMO", 150}});
    departmentTariff();
    setAcc4(90304);
    ASSERT_EQ(run(settings()), RunOutcome::Finished);
    EXPECT_EQ(context.fileName, QStringLiteral("s011_029805_240305.DBF"));
    // The last two digits of ACC4 are the running number and the two before them the month. 90304
    // goes on to 90305, and the file name ends in the same 05.
    EXPECT_EQ(acc4(), 90305);
    EXPECT_EQ(RegistryFileName, context.fileName);
    EXPECT_EQ(RegistryKindText, QStringLiteral("смп"));

    // In April the month's numbering starts again; the name keeps March.
    setAcc4(90304);
    // Only `today` moves and the period stays in March. The stored 90304 carries month 03, which
    // no longer matches, so the number restarts at 01 and not 05, while the name still reads 2403.
    registries::RegistrySettings april = settings();
    april.today = QDate(2024, 4, 2);
    ASSERT_EQ(run(april), RunOutcome::Finished);
    EXPECT_EQ(context.fileName, QStringLiteral("s011_029805_240301.DBF"));
    EXPECT_EQ(acc4(), 90401);

    // Patients insured outside the region: "s012".
    ASSERT_EQ(run(april, true), RunOutcome::Finished);
    // ACC4 was left at 90401 by the run before, so this one takes 02. Outside the region the name
    // carries 00 where the insurer's two digits stand.
    EXPECT_EQ(context.fileName, QStringLiteral("s012_029805_240302.DBF"));
}

TEST_F(CallsRunTest, TheInsurerSelectsItsCalls)
{
    // Insurer 33 belongs to none of the calls, so finding 33 in the file proves that it came from
    // the patient.
    patient(1, QStringLiteral("Петров")).set(QStringLiteral("COMPANY_KOD"), 33).insert();
    call(1, 1, {{"SMO", 12}});
    call(2, 1, {{"SMO", 7}});
    call(3, 1, {{"SMO", 5}});
    call(4, 1, {{"SMO", 150}});
    call(5, 1, {{"SMO", 0}});
    // Entered after the period: never selected.
    call(6, 1, {{"SMO", 12}, {"DATE_INPUT", QDate(2024, 4, 1)}});
    departmentTariff();

    // Insurer 12 also takes the calls of insurer 7, hence call 2. Call 3 (insurer 5), call 4 (150)
    // and call 5 (0) stay out.
    ASSERT_EQ(run(settings(QStringLiteral("12"))), RunOutcome::Finished);
    EXPECT_EQ(writtenCalls(), (QStringList{"101", "102"}));

    // With no insurer and the outside-region flag only insurers above 99 count, which leaves call
    // 4.
    ASSERT_EQ(run(settings(QString()), true), RunOutcome::Finished);
    EXPECT_EQ(writtenCalls(), QStringList{"104"});

    // Insurer 0: the call is written under the patient's insurer.
    ASSERT_EQ(run(settings(QStringLiteral("0"))), RunOutcome::Finished);
    // The number is 03 because this is the third run of the test, and each run takes one.
    EXPECT_EQ(context.fileName, QStringLiteral("s011_029800_240303.DBF"));
    auto file = written();
    ASSERT_EQ(file->recordCount(), 1);
    file->first();
    EXPECT_EQ(file->asString(QStringLiteral("HIST_NOM")), QStringLiteral("105"));
    EXPECT_EQ(file->asInteger(QStringLiteral("COMPANY")), 33);
}

TEST(CallsRules, UnpaidCallsAndInsurerBounds)
{
    // A missing insurer alone is enough to drop the call, whatever its result says. Insurer 0 is a
    // value like others and keeps its record.
    EXPECT_TRUE(registries::CallGivesNoRecord(QVariant(), QStringLiteral("Помощь на месте")));
    EXPECT_TRUE(registries::CallGivesNoRecord(5, QStringLiteral("Обслужен врачом пол.")));
    EXPECT_FALSE(registries::CallGivesNoRecord(0, QStringLiteral("Помощь на месте")));
    // The result text is compared with its case: the lower-case wording does not match, while the
    // capitalised one gives no record in the run below.
    EXPECT_FALSE(registries::CallGivesNoRecord(5, QStringLiteral("ложный вызов")));
    EXPECT_EQ(registries::CallsInsurerBounds(QString()), std::make_pair(1, 99));
    // The pair is not always a rising range: 12 stands with 7, and any other code tested stands
    // with itself. Blanks around the code are ignored.
    EXPECT_EQ(registries::CallsInsurerBounds(QStringLiteral(" 12 ")), std::make_pair(12, 7));
    EXPECT_EQ(registries::CallsInsurerBounds(QStringLiteral("5")), std::make_pair(5, 5));
}

TEST_F(CallsRunTest, UnpaidCallsGiveNoRecordButStepTheBar)
{
    patient(1, QStringLiteral("Петров")).insert();
    // Without an insurer the selection never takes a call.
    call(1, 1, {{"SMO", QVariant()}});
    call(2, 1, {{"CALL_RESULT", QStringLiteral("Ложный вызов")}});
    call(3, 1, {{"CALL_RESULT", QStringLiteral("Вызов отменен")}});
    departmentTariff();
    // Leftovers of an earlier run: the zeros expected below show that the run clears them itself.
    SharedAmount = 12;
    RecordCounter = 4;
    ASSERT_EQ(run(settings()), RunOutcome::Finished);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр сформирован!")});
    // Call 1 is not selected, so the bar is sized for calls 2 and 3 and steps for both, although
    // neither gives a record.
    EXPECT_EQ(progress.maximum, 2);
    EXPECT_EQ(progress.steps, 2);
    // The selection was not empty, so the run finishes normally and leaves a file without records.
    EXPECT_EQ(written()->recordCount(), 0);
    EXPECT_EQ(SharedAmount, 0.0);
    EXPECT_EQ(SecondAccountSum, 0.0);
    EXPECT_EQ(RecordCounter, 0);
    EXPECT_TRUE(protocolText.isEmpty());
}

TEST_F(CallsRunTest, StopsLeaveNoFileButUseTheNumber)
{
    // No insurer and not outside the region: nothing touched.
    EXPECT_EQ(run(settings(QStringLiteral("  "))), RunOutcome::InsurerRefused);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан код СМО")});
    EXPECT_EQ(scalar(QStringLiteral("select ACC4 from SYSTEM_OPTIONS")), QVariant());
    EXPECT_EQ(RegistryKindText, QStringLiteral("смп"));

    // No calls.
    messages.clear();
    ASSERT_EQ(run(settings()), RunOutcome::EmptySelection);
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Вызовов СМП с заданными условиями отбора нет!\r      Реестр не сформирован!")});
    EXPECT_FALSE(QFile::exists(filePath()));
    // The number is taken before the selection is known to be empty, so null has become 90301 and
    // the next run will get 02.
    EXPECT_EQ(acc4(), 90301);
    EXPECT_FALSE(table.isOpen());
    EXPECT_TRUE(RegistryFileName.isEmpty());

    // Calls, but no tariff of department 99, and the user stops.
    patient(1, QStringLiteral("Петров")).insert();
    call(1, 1);
    messages.clear();
    // The answer has to be queued before the run, because the question is asked inside it.
    messages.queueAnswer(platform::ui::MessageButton::No);
    ASSERT_EQ(run(settings()), RunOutcome::Stopped);
    ASSERT_EQ(messages.records().size(), 1u);
    const auto &question = messages.records()[0];
    EXPECT_EQ(question.text, QStringLiteral("Справочник тарифов пустой. Продолжить формирование реестра без "
                                            "стоимости посещений?"));
    EXPECT_EQ(question.caption, QStringLiteral("Подтверждение"));
    EXPECT_EQ(question.defaultButton, platform::ui::MessageButton::No);
    EXPECT_EQ(question.icon, platform::ui::MessageIcon::Question);
    // The stop also uses up a number, 90302, but comes before the first step of the bar.
    EXPECT_EQ(acc4(), 90302);
    EXPECT_FALSE(QFile::exists(filePath()));
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(progress.steps, 0);

    // Yes: the calls are written without the tariffs.
    messages.clear();
    messages.queueAnswer(platform::ui::MessageButton::Yes);
    ASSERT_EQ(run(settings()), RunOutcome::Finished);
    EXPECT_EQ(written()->recordCount(), 1);
}

TEST_F(CallsRunTest, AFailingRecordNamesThePatientAndTheRunGoesOn)
{
    // A KLADR code of region 70 whose district is no number.
    patient(1, QStringLiteral("Петров"), QStringLiteral("Иван"), QStringLiteral("Ильич"))
        .set(QStringLiteral("KLADR"), QStringLiteral("70X0000100000"))
        .insert();
    // A sound second patient shows that the loop goes on after the fault.
    patient(2, QStringLiteral("Сидоров")).insert();
    call(1, 1);
    call(2, 2);
    departmentTariff();
    ASSERT_EQ(run(settings()), RunOutcome::Finished);
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Петров Иван Ильич\r Ошибка в данных"),
                                             QStringLiteral("Реестр сформирован!")}));
    // The failed record stays in the file and is counted like the good one.
    EXPECT_EQ(RecordCounter, 2);
    auto file = written();
    ASSERT_EQ(file->recordCount(), 2);
    // The failed record keeps what was set before the fault, nothing after.
    file->first();
    EXPECT_EQ(file->asString(QStringLiteral("NAME_1")), QStringLiteral("Петров"));
    EXPECT_EQ(file->asInteger(QStringLiteral("REZULT")), 21);
    // OTDEL is filled after the region is worked out, so the fault leaves it empty; REZULT comes
    // earlier and is there. Changing the order in which fields are set changes this expectation.
    EXPECT_EQ(file->asString(QStringLiteral("OTDEL")), QString());
    file->next();
    EXPECT_EQ(file->asString(QStringLiteral("NAME_1")), QStringLiteral("Сидоров"));
    EXPECT_EQ(file->asInteger(QStringLiteral("OTDEL")), 92);
}

TEST_F(CallsRunTest, CallsWithoutAnEndTimeAreListedAfterTheEndMessage)
{
    patient(1, QStringLiteral("Петров")).insert();
    patient(2, QStringLiteral("Сидоров"), QStringLiteral("Олег"), QStringLiteral("Ильич")).insert();
    patient(3, QStringLiteral("Козлов"), QStringLiteral("Антон"), QStringLiteral("Юрьевич")).insert();
    call(1, 1);
    // A null end time and midnight (the next call) both count as missing. The first call keeps the
    // fixture's end time and is not listed.
    call(2, 2, {{"CALL_TIME_END", QVariant()}});
    call(3, 3, {{"CALL_TIME_END", QTime(0, 0)}});
    departmentTariff();
    ASSERT_EQ(run(settings()), RunOutcome::Finished);
    EXPECT_EQ(protocolCaption, QStringLiteral("Вызовы без времени завершения"));
    // One line per call in call order, with a blank after the patronymic and a line break after
    // the last name too.
    EXPECT_EQ(protocolText, QStringLiteral("Сидоров Олег Ильич \r\nКозлов Антон Юрьевич \r\n"));
    EXPECT_EQ(messagesBeforeProtocol, QStringList{QStringLiteral("Реестр сформирован!")});
}

} // namespace
