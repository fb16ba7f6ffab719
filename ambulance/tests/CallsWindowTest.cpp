// The calls window shown headless over a connected data module: numbering,
// the save with its questions and refusals, the price, cancel, a refused
// insert, the copy buttons, the panel's keys and enabling, the placement
// and the grid's sort.
#include "ambulance/tests/CallsFixture.h"

#include "ambulance/SmpCallRules.h"
#include "core/Registry.h"
#include "reports/api/ReportLinks.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/DataSetGridModel.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace ambulance;
using namespace ambulance::testing;
using platform::ui::MessageButton;

namespace {

// Drives the calls window as a user would and checks the outcome in its controls, the focus, the
// messages, the client data set and the stored row. A test first inserts its rows, then opens the
// window, because the window reads them on opening. An answer to a question has to be queued
// before the action that asks it, and the message list is cleared between steps because texts pile
// up in it. Dates are counted from kToday, read once at start, where the current year or day
// matters.
const QDate kToday = QDate::currentDate();

class CallsWindowTest : public CallsTest
{
};

// Numbers run within a calendar year. The stored calls lie on either side of the year's start: 57
// on 1 January of this year and 90 on 31 December of the last, so the proposal is 57 + 1 = 58 and
// not 91. Using 1 January keeps the row in the current year whatever day the test runs.
TEST_F(CallsWindowTest, ANewCallTakesTheYearsNextNumberAndAsksBelowIt)
{
    addPatient(1, QStringLiteral("Петров"));
    addCall(1, 1, QDate(kToday.year(), 1, 1), 57);
    addCall(2, 1, QDate(kToday.year() - 1, 12, 31), 90);
    TSMPCallsFM &fm = open(1);
    ASSERT_EQ(calls().RecordCount(), 2);
    fm.acAddCall->trigger();
    EXPECT_EQ(fm.Mode, SmpAdding);
    EXPECT_EQ(fm.edCallNumber->text(), QStringLiteral("58"));
    EXPECT_EQ(fm.BaseCallNumber, 57);
    // The new call is already a row of the data set while it is being typed: two stored and one
    // new.
    EXPECT_EQ(calls().RecordCount(), 3);
    EXPECT_TRUE(focused(fm.dteCallDate));

    // No stored call has the number 12; the question comes because 12 lies below the base 57. The
    // answer No keeps the window adding and returns the focus to the number, while 59, above the
    // base, is saved without a question.
    fillNewCall(QStringLiteral("12"));
    messages.queueAnswer(MessageButton::No);
    fm.acSave->trigger();
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("Номер вызова найден в БД.\rЭто правильно?")});
    EXPECT_EQ(fm.Mode, SmpAdding);
    EXPECT_TRUE(focused(fm.edCallNumber));

    messages.clear();
    fm.edCallNumber->setText(QStringLiteral("59"));
    fm.acSave->trigger();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(fm.Mode, SmpBrowsing);
    // After the save the current row is the new call, so its generated key can be read from the
    // data set.
    const int id = calls().FieldByName(QStringLiteral("ID_SMP_CALLS")).AsInteger();
    EXPECT_EQ(stored(id, "CALL_NUMBER").toInt(), 59);
    EXPECT_EQ(stored(id, "PATIENT_ID").toInt(), 1);
    EXPECT_EQ(stored(id, "CALL_DATE").toDate(), kToday);
    // An invalid QTime differs from midnight, so this shows that a hand-over time left blank is
    // not stored as 00:00.
    EXPECT_EQ(stored(id, "TIME_PERED").toTime(), QTime());
    EXPECT_EQ(stored(id, "CALL_RESULT").toString(), QStringLiteral("Помощь на месте"));
    // No change is left waiting in the client data set once the row has reached the database.
    EXPECT_EQ(calls().ChangeCount(), 0);
}

// The only stored call belongs to patient 1 while the window stands on patient 2, so a new call
// that took its patient from the call list instead of the patient set would show here. The full
// name has to be filled for the added row too.
TEST_F(CallsWindowTest, InTheAllCallsModeANewCallShowsItsPatient)
{
    addPatient(1, QStringLiteral("Петров"));
    addPatient(2, QStringLiteral("Сидоров"));
    addCall(1, 1, kToday.addDays(-1), 3);
    TSMPCallsFM &fm = open(2, true);
    fm.acAddCall->trigger();
    fillNewCall();
    fm.acSave->trigger();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // One stored call of patient 1 and the new one of patient 2 are listed together.
    EXPECT_EQ(calls().RecordCount(), 2);
    EXPECT_EQ(calls().FieldByName(QStringLiteral("PATIENT_ID")).AsInteger(), 2);
    EXPECT_EQ(calls().FieldByName(QStringLiteral("F_PATIENT_FIO")).AsString(), QStringLiteral("Сидоров Иван Ильич"));
    EXPECT_EQ(calls().ChangeCount(), 0);
}

// The selection date 01.01.2024 falls between the two calls, so only the one of 01.05.2024 is
// listed at first. Ticking the box lists both and takes the date out of the title; clearing it
// applies the date again.
TEST_F(CallsWindowTest, TheSelectionDateNarrowsThePatientsCallsUntilAllAreTicked)
{
    addPatient(1, QStringLiteral("Петров"));
    addCall(1, 1, QDate(2023, 5, 1), 1);
    addCall(2, 1, QDate(2024, 5, 1), 2);
    // Connected ahead of open(), because the selection date has to be in the initial values before
    // the window is built.
    connectOnce();
    auto *initial = dm->dataSet(QStringLiteral("cdsInitialValues"));
    // Stops the test here if there is no row to edit.
    ASSERT_TRUE(initial->Active() && !initial->IsEmpty());
    initial->Edit();
    initial->FieldByName(QStringLiteral("SMP_SEL_DATE")).SetAsDate(QDate(2024, 1, 1));
    initial->Post();
    TSMPCallsFM &fm = open(1);
    EXPECT_EQ(calls().RecordCount(), 1);
    EXPECT_TRUE(fm.cbAllCalls->isVisible());
    EXPECT_EQ(fm.windowTitle(), QStringLiteral("Вызовы скорой помощи, вызовы с 01.01.2024"));
    fm.cbAllCalls->click();
    EXPECT_TRUE(fm.cbAllCalls->isChecked());
    EXPECT_EQ(calls().RecordCount(), 2);
    EXPECT_EQ(fm.windowTitle(), QStringLiteral("Вызовы скорой помощи"));
    fm.cbAllCalls->click();
    EXPECT_EQ(calls().RecordCount(), 1);
}

// With last year's call 300 as the only one, the base is 0 and the proposal 0 + 1, so the old
// number is not carried over.
TEST_F(CallsWindowTest, AYearWithoutCallsStartsAtOne)
{
    addPatient(1, QStringLiteral("Петров"));
    addCall(1, 1, QDate(kToday.year() - 1, 5, 5), 300);
    TSMPCallsFM &fm = open(1);
    fm.acAddCall->trigger();
    EXPECT_EQ(fm.edCallNumber->text(), QStringLiteral("1"));
    EXPECT_EQ(fm.BaseCallNumber, 0);
}

// Walks one call through several refusals in a row. The window stays in adding mode after each, so
// every step changes one field of the same unsaved call and tries again.
TEST_F(CallsWindowTest, TheSaveStopsAtItsQuestionsAndStoresTheCodes)
{
    addPatient(1, QStringLiteral("Петров"));
    // Stored before open(), since the book of codes is read when the window opens.
    addCode(1, QStringLiteral("S06"), QStringLiteral("Внутричерепная травма"));
    TSMPCallsFM &fm = open(1);
    fm.acAddCall->trigger();
    fillNewCall();
    // With the call at 10:00 a departure at 11:01 is 61 minutes later, just over the hour that
    // raises the question.
    fm.dteBegin->setText(QStringLiteral("11:01"));
    fm.dteEnd->setText(QStringLiteral("11:30"));
    messages.queueAnswer(MessageButton::No);
    fm.acSave->trigger();
    // One message only: the answer No ends the save at once, so the missing code, which is also
    // wrong at this point, is not reported until the next try.
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Между вызовом и выездом более часа.\rЭто правильно?"));
    // No is the default, so a careless Enter does not accept the long gap.
    EXPECT_EQ(messages.records()[0].defaultButton, MessageButton::No);
    EXPECT_TRUE(focused(fm.dteBegin));
    EXPECT_EQ(fm.Mode, SmpAdding);

    // An end with help on the spot needs a code; "S06." is taken as S06
    // and wants its injury kind.
    messages.clear();
    fm.dteBegin->setText(QStringLiteral("10:10"));
    fm.acSave->trigger();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не задан код МКБ")});
    EXPECT_TRUE(focused(fm.medKodMKB));
    EXPECT_FALSE(fm.cxTrauma->isEnabled());
    messages.clear();
    fm.medKodMKB->setText(QStringLiteral("S06."));
    // The injury kind opens as soon as the code text changes, before any save has looked the code
    // up.
    EXPECT_TRUE(fm.cxTrauma->isEnabled());
    fm.acSave->trigger();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Укажите вид травмы ")});
    EXPECT_EQ(fm.laMKBName->text(), QStringLiteral("Внутричерепная травма"));
    messages.clear();
    choose(fm.cxTrauma, QStringLiteral("Бытовая"));
    fm.acSave->trigger();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    const int id = calls().FieldByName(QStringLiteral("ID_SMP_CALLS")).AsInteger();
    // The code is stored as the book spells it, without the typed dot.
    EXPECT_EQ(stored(id, "MKB_KOD").toString(), QStringLiteral("S06"));
    EXPECT_EQ(stored(id, "CALL_TRAUMA").toString(), QStringLiteral("Бытовая"));
    // Counted from the call at 10:00 to the end at 11:30, which makes 90 minutes; from the
    // departure at 10:10 it would be 80.
    EXPECT_EQ(stored(id, "CALL_TOTAL_TIME").toInt(), 90);
    EXPECT_EQ(stored(id, "TIME_PERED").toTime(), QTime());
    // Shown again, the hand-over time takes the call time.
    EXPECT_EQ(fm.dtePered->text(), QStringLiteral("10:00"));
    EXPECT_EQ(fm.stCallTime->text(), QStringLiteral("90"));
}

// The age is checked in the chosen unit: 32 without a unit is refused, 32 days is over the limit
// of 31, and years pass. The policy is copied from the patient when the call is added and stored
// with the call.
TEST_F(CallsWindowTest, AgeUnitsAndThePatientsPolicy)
{
    addPatient(1, QStringLiteral("Петров"), [](RowBuilder &r) {
        r.set(QStringLiteral("POLICY_SERIA"), QStringLiteral("АБ"))
            .set(QStringLiteral("POLICY_NUM"), QStringLiteral("123456"))
            .set(QStringLiteral("VPOLICY"), QStringLiteral("Цифровой"));
    });
    TSMPCallsFM &fm = open(1);
    EXPECT_FALSE(fm.speAge->isEnabled());
    fm.acAddCall->trigger();
    // No birth date: the age is typed.
    EXPECT_TRUE(fm.speAge->isEnabled());
    EXPECT_EQ(fm.edSeria->text(), QStringLiteral("АБ"));
    // The patient's policy kind "Цифровой" leaves the box with nothing selected.
    EXPECT_EQ(fm.cbVid->currentIndex(), -1);
    fillNewCall();
    fm.speAge->setText(QStringLiteral("32"));
    fm.acSave->trigger();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не определена единица измерения возраста")});
    messages.clear();
    // Closes the list in case the refused save has dropped it down.
    fm.cxAgeED->hidePopup();
    // Setting the index from code does not emit activated, so the typed 32 stays and meets the
    // limit for days.
    fm.cxAgeED->setCurrentIndex(AgeDays);
    fm.acSave->trigger();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("В месяце не более 31 дня")});
    messages.clear();
    fm.cxAgeED->hidePopup();
    // Chosen by hand, a unit proposes its age.
    fm.cxAgeED->setCurrentIndex(AgeYears);
    // Emitted by hand because Qt sends activated only for a user's choice. It is this signal that
    // replaces 32 with 40.
    emit fm.cxAgeED->activated(AgeYears);
    EXPECT_EQ(fm.speAge->text(), QStringLiteral("40"));
    fm.acSave->trigger();
    EXPECT_TRUE(messages.texts().isEmpty());
    const int id = calls().FieldByName(QStringLiteral("ID_SMP_CALLS")).AsInteger();
    EXPECT_EQ(stored(id, "AGE_VALUE").toInt(), 40);
    // The stored unit is the index of the box, so the order of its items must not change.
    EXPECT_EQ(stored(id, "AGE_EI").toInt(), AgeYears);
    EXPECT_EQ(stored(id, "POLNUM").toString(), QStringLiteral("123456"));
}

// The price is checked twice: by calling CallPrice directly with several specialities and dates,
// then through the save, where the patient's insurer decides whether the tariff or the typed price
// is stored.
TEST_F(CallsWindowTest, TheTariffPricesACallOfAnInsuredPatient)
{
    // The insurer code is what sets the two patients apart; patient 2 has none.
    addPatient(1, QStringLiteral("Петров"), [](RowBuilder &r) { r.set(QStringLiteral("COMPANY_KOD"), 3); });
    addPatient(2, QStringLiteral("Сидоров"));
    for (int spec : {7, 9})
        RowBuilder(rows(), QStringLiteral("PROFESSION"))
            .set(QStringLiteral("ID"), spec).set(QStringLiteral("KOD"), spec)
            .set(QStringLiteral("NAME"), QStringLiteral("Спец %1").arg(spec))
            .set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
    RowBuilder(rows(), QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
        .set(QStringLiteral("NAME"), QStringLiteral("СМП")).insert();
    core::testing::DoctorRow(rows(), 70).name(QStringLiteral("Врачев")).speciality(7).department(1).insert();
    core::testing::DoctorRow(rows(), 90).name(QStringLiteral("Лекарев")).speciality(9).department(1).insert();
    // The rows differ only in speciality, start date and price, so these alone decide which one is
    // found.
    const auto tariff = [&](int id, int spec, const QDate &from, double mtr) {
        RowBuilder(rows(), QStringLiteral("TARIF"))
            .set(QStringLiteral("ID"), id).set(QStringLiteral("OTD"), 92).set(QStringLiteral("WID"), 4)
            .set(QStringLiteral("SPEC"), spec).set(QStringLiteral("DATEP"), from).set(QStringLiteral("MTR"), mtr)
            .insert();
    };
    tariff(1, 7, QDate(2024, 1, 1), 1500);
    // Speciality 0 serves as the general tariff, used when no row of the speciality itself is in
    // force.
    tariff(2, 0, QDate(2023, 1, 1), 1000);
    connectOnce();
    // For 7 on 05.05.2024 its own row gives 1500. On 01.06.2023 that row has not started yet, so
    // the general one gives 1000, and in 2022 neither has started, which gives 0. Speciality 9 has
    // no row and 55 is not even a stored profession; both take the general 1000.
    const struct
    {
        int speciality;
        QDate date;
        double price;
    } cases[] = {{7, QDate(2024, 5, 5), 1500}, {9, QDate(2024, 5, 5), 1000}, {7, QDate(2023, 6, 1), 1000},
                 {7, QDate(2022, 6, 1), 0},    {0, QDate(2024, 5, 5), 1000}, {55, QDate(2024, 5, 5), 1000}};
    // CallPrice is called here before any window exists, so the professions are opened by the
    // test.
    dm->dataSet(QStringLiteral("cdsProfession"))->Open();
    for (const auto &c : cases)
        EXPECT_EQ(CallPrice(*dm, c.speciality, c.date), c.price) << c.speciality << " " << c.date.year();

    // From the window: the insurer's call takes the tariff, the other keeps
    // the typed price.
    for (int idp : {1, 2}) {
        TSMPCallsFM &fm = open(idp);
        fm.acAddCall->trigger();
        fillNewCall();
        // The date is later than 01.01.2024, so the tariff of speciality 7 applies.
        fm.dteCallDate->setValue(kToday.addDays(-1));
        // Doctor 70 has speciality 7, and the save looks the price up by it.
        fm.ledKodDoctor->setText(QStringLiteral("70"));
        fm.ledCost->setText(QStringLiteral("777"));
        fm.acSave->trigger();
        EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
        const int id = calls().FieldByName(QStringLiteral("ID_SMP_CALLS")).AsInteger();
        // Compared as decimals with two places, so no floating-point rounding enters. Patient 1
        // gets 1500 over the typed 777; patient 2 keeps 777.
        EXPECT_EQ(stored(id, "COST").value<platform::db::Numeric>(),
                  platform::db::Numeric::fromDouble(idp == 1 ? 1500.0 : 777.0, 2))
            << idp;
        EXPECT_EQ(fm.laDoctorInfo->text(), QStringLiteral("Врачев - Спец 7"));
    }
}

// A call that never reaches the database must not stay in the list, whether the user cancels it or
// the server refuses it.
TEST_F(CallsWindowTest, CancelledAndRefusedCallsLeaveNoTypedRow)
{
    addPatient(1, QStringLiteral("Петров"));
    addCall(1, 1, kToday, 5, [](RowBuilder &r) { r.set(QStringLiteral("CALL_TYPE"), QStringLiteral("Роды")); });
    addCall(2, 1, kToday.addDays(-1), 4, [](RowBuilder &r) { r.set(QStringLiteral("CALL_TYPE"), QStringLiteral("Другое")); });
    // Created after the stored calls, since the trigger would refuse their inserts as well. It
    // raises an exception already declared in the database.
    main().execute(QStringLiteral("CREATE TRIGGER SMP_REFUSE FOR SMP_CALLS BEFORE INSERT AS BEGIN "
                                  "EXCEPTION SCHEDULE_BLOCKED; END"));
    TSMPCallsFM &fm = open(1);
    // The newest call comes first, so the panel starts on today's "Роды"; moving to the next row
    // refills it from yesterday's call.
    EXPECT_EQ(fm.cbCallType->currentText(), QStringLiteral("Роды"));
    calls().Next();
    EXPECT_EQ(fm.cbCallType->currentText(), QStringLiteral("Другое"));
    EXPECT_EQ(fm.edCallNumber->text(), QStringLiteral("4"));

    fm.acAddCall->trigger();
    // The unsaved row counts as the third until the cancel removes it.
    EXPECT_EQ(calls().RecordCount(), 3);
    EXPECT_FALSE(fm.acExit->isEnabled());
    fm.acCancel->trigger();
    EXPECT_EQ(fm.Mode, SmpBrowsing);
    EXPECT_EQ(calls().RecordCount(), 2);

    // A database that refuses the insert: the window says so, and the list
    // shows what the database holds.
    fm.acAddCall->trigger();
    fillNewCall();
    fm.acSave->trigger();
    ASSERT_EQ(messages.records().size(), 1u);
    // Only the beginning is compared, so whatever text follows it is left open.
    EXPECT_TRUE(messages.records()[0].text.startsWith(QStringLiteral("Ошибка при добавлении вызова СМП в БД")))
        << messages.records()[0].text.toStdString();
    EXPECT_EQ(fm.Mode, SmpBrowsing);
    EXPECT_EQ(calls().RecordCount(), 2);
    // The refused row is not kept as a pending change, so a later save cannot send it again.
    EXPECT_EQ(calls().ChangeCount(), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from SMP_CALLS")), 2);
}

// Editing leaves the call number at 5, equal to the base, and the save asks nothing: the call does
// not clash with itself.
TEST_F(CallsWindowTest, AChangedCallIsWrittenOverAndADeletedOneGoes)
{
    addPatient(1, QStringLiteral("Петров"));
    addCall(1, 1, kToday, 5, [](RowBuilder &r) {
        r.set(QStringLiteral("CALL_STAFF_SPEC"), QStringLiteral("Фельдшерская"))
            .set(QStringLiteral("CALL_RESULT"), QStringLiteral("Ложный вызов"));
    });
    TSMPCallsFM &fm = open(1);
    fm.acEditCall->trigger();
    EXPECT_EQ(fm.Mode, SmpEditing);
    EXPECT_EQ(fm.BaseCallNumber, 5);
    fm.ledTel->setText(QStringLiteral("8-900-000-00-00-12345"));
    // The field holds 15 characters, so the 21 typed are cut to "8-900-000-00-00", and that is
    // what gets stored.
    EXPECT_EQ(fm.ledTel->text().size(), 15);
    fm.acSave->trigger();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stored(1, "TEL").toString(), QStringLiteral("8-900-000-00-00"));
    // The panel is written back into the row, so a field that was not touched has to come through
    // unchanged.
    EXPECT_EQ(stored(1, "CALL_STAFF_SPEC").toString(), QStringLiteral("Фельдшерская"));

    // The deletion asks first; Yes is queued for it.
    messages.queueAnswer(MessageButton::Yes);
    fm.acDelCall->trigger();
    EXPECT_EQ(count(QStringLiteral("select count(*) from SMP_CALLS")), 0);
    EXPECT_TRUE(calls().IsEmpty());
    // With no call left there is nothing to delete, but a call can still be added to the patient.
    EXPECT_FALSE(fm.acDelCall->isEnabled());
    EXPECT_TRUE(fm.acAddCall->isEnabled());
}

// Covers three shapes of address: all parts given, house and flat of 0 with no building, and a
// ready full address. Zero parts are left out together with their captions, and the full address
// is used with its outer spaces trimmed.
TEST_F(CallsWindowTest, HomeAddressAndCallerComeFromThePatient)
{
    // ID and KOD differ on purpose of the lookup: the patient refers to the place and the street
    // by KOD, here 4 and 8.
    RowBuilder(main(), QStringLiteral("NPUNKT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 4)
        .set(QStringLiteral("NAME"), QStringLiteral("Березовка")).insert();
    RowBuilder(main(), QStringLiteral("STREETS")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 8)
        .set(QStringLiteral("NAME"), QStringLiteral("Лесная")).insert();
    const auto address = [](int house, const QString &korpus, int flat) {
        // Captures by value, because the returned function is used after the parameters of the
        // outer one are gone.
        return [=](RowBuilder &r) {
            r.set(QStringLiteral("NAS_PUNKT_KOD"), 4).set(QStringLiteral("STREET_KOD"), 8)
                .set(QStringLiteral("HOUSE_NUMBER"), house).set(QStringLiteral("FLAT_NUMBER"), flat);
            if (!korpus.isEmpty())
                r.set(QStringLiteral("KORPUS_NAME"), korpus);
        };
    };
    addPatient(1, QStringLiteral("Петров"), address(5, QStringLiteral("А"), 12));
    addPatient(2, QStringLiteral("Сидоров"), address(0, {}, 0));
    addPatient(3, QStringLiteral("Орлов"), [](RowBuilder &r) {
        r.set(QStringLiteral("FULL_ADDRESS"), QStringLiteral("  г. Тверь, ул. Мира, 1  "));
    });
    const QString expected[] = {QStringLiteral("Березовка, Лесная, 5, кор. \"А\", кв.12"),
                                QStringLiteral("Березовка, Лесная"), QStringLiteral("г. Тверь, ул. Мира, 1")};
    for (int idp : {1, 2, 3}) {
        // Each pass leaves its call unsaved; the next open() cancels it and closes that window.
        TSMPCallsFM &fm = open(idp);
        fm.acAddCall->trigger();
        fm.bAddressFromPatient->click();
        EXPECT_EQ(fm.ledCallAddress->text(), expected[idp - 1]);
        EXPECT_TRUE(focused(fm.ledCallingInfo));
    }
    // The window of the last pass is still open, so this is patient 3. Each copy button also moves
    // the focus to the next field to fill.
    w->bCopyPatientFIO->click();
    EXPECT_EQ(w->ledCallingInfo->text(), QStringLiteral("Орлов Иван Ильич"));
    EXPECT_TRUE(focused(w->ledKodDoctor));
}

// Follows the focus through the panel: Enter moves on, Delete empties a list, and Down opens it.
// The next field is not always the same, as it depends on what is enabled at that moment.
TEST_F(CallsWindowTest, EnterDeleteAndDownWalkThePanel)
{
    addPatient(1, QStringLiteral("Петров"));
    TSMPCallsFM &fm = open(1);
    fm.acAddCall->trigger();
    // Times wait for the date.
    fm.dteCallDate->setNull();
    EXPECT_FALSE(fm.dteCallTime->isEnabled());
    EXPECT_FALSE(fm.acSave->isEnabled());
    fm.dteCallDate->setValue(kToday);
    EXPECT_TRUE(fm.dteCallTime->isEnabled());

    fm.dteCallDate->setFocus();
    key(fm.dteCallDate, Qt::Key_Return);
    EXPECT_TRUE(focused(fm.dteCallTime));
    // Four digits move on to the departure; the call time fills the hand-over.
    QTest::keyClicks(fm.dteCallTime, QStringLiteral("0930"));
    // The digits 0930 become 09:30 with no colon typed, and the focus moves without Enter.
    EXPECT_TRUE(focused(fm.dteBegin));
    EXPECT_EQ(fm.dtePered->text(), QStringLiteral("09:30"));

    fm.cbCallParam->setFocus();
    fm.cbCallParam->setCurrentIndex(1);
    // Delete both clears the choice and goes on to the next field.
    key(fm.cbCallParam, Qt::Key_Delete);
    EXPECT_EQ(fm.cbCallParam->currentIndex(), -1);
    EXPECT_TRUE(focused(fm.cbPlaceCall));

    fm.cxTarget->setFocus();
    key(fm.cxTarget, Qt::Key_Down);
    EXPECT_TRUE(fm.cxTarget->view()->isVisible());
    // Closed again so that the open list does not take the keys sent afterwards.
    fm.cxTarget->hidePopup();

    // The crew's kind goes to the clinic only when the patient is taken there.
    fm.cxStaffSpec->setFocus();
    key(fm.cxStaffSpec, Qt::Key_Return);
    EXPECT_TRUE(focused(fm.ledCallAddress));
    EXPECT_FALSE(fm.edHospKod->isEnabled());
    // Setting the result from code is enough to open the clinic code, and the next Enter then
    // stops there instead of at the address.
    choose(fm.cxResult, QStringLiteral("Доставлен в ЛПУ"));
    EXPECT_TRUE(fm.edHospKod->isEnabled());
    fm.cxStaffSpec->setFocus();
    key(fm.cxStaffSpec, Qt::Key_Return);
    EXPECT_TRUE(focused(fm.edHospKod));
    // Delete in the result empties it and the clinic.
    fm.cxResult->setFocus();
    // Filled in first, so that its being empty afterwards proves the clearing.
    fm.edHospKod->setText(QStringLiteral("12"));
    key(fm.cxResult, Qt::Key_Delete);
    EXPECT_EQ(fm.cxResult->currentIndex(), -1);
    EXPECT_TRUE(fm.edHospKod->text().isEmpty());
    EXPECT_TRUE(focused(fm.cxStaffSpec));

    // Complications: Delete empties the effectiveness with them.
    fm.cxCallDifficulties->setCurrentIndex(2);
    fm.cxEff->setCurrentIndex(1);
    fm.cxCallDifficulties->setFocus();
    key(fm.cxCallDifficulties, Qt::Key_Delete);
    EXPECT_EQ(fm.cxCallDifficulties->currentIndex(), -1);
    EXPECT_EQ(fm.cxEff->currentIndex(), -1);

    fm.edLength->setFocus();
    key(fm.edLength, Qt::Key_Return);
    EXPECT_TRUE(focused(fm.bSave));
    // Save becomes the default button when it gets the focus from the last field.
    EXPECT_TRUE(fm.bSave->isDefault());
}

// Two calls share the date 01.03.2024 and differ in time, so the order of the rows shows whether
// the second sort key is applied.
TEST_F(CallsWindowTest, PlacementAndTheSortByTwoTitles)
{
    addPatient(1, QStringLiteral("Петров"));
    addPatient(2, QStringLiteral("Сидоров"));
    addCall(1, 1, QDate(2024, 3, 1), 1, {}, QTime(15, 0));
    addCall(2, 2, QDate(2024, 3, 1), 2, {}, QTime(9, 0));
    addCall(3, 1, QDate(2024, 2, 1), 3, {}, QTime(12, 0));
    TSMPCallsFM &fm = open(1, true);
    EXPECT_EQ(calls().RecordCount(), 3);
    auto *model = fm.dbgSMPCalls->gridModel();
    // The list opens sorted by date with the newest first, and the title carries ▲ for that order;
    // the first row is the call of 15:00.
    EXPECT_TRUE(model->headerData(model->modelColumn(QStringLiteral("CALL_DATE")), Qt::Horizontal)
                    .toString().endsWith(QStringLiteral("▲")));
    EXPECT_EQ(model->data(model->index(0, model->modelColumn(QStringLiteral("CALL_TIME")))).toString(),
              QStringLiteral("15:00"));
    // The first click turns the date round to oldest first; the second, with true, adds the time
    // as a further key instead of replacing the date. This gives call 3 of February, then 2 at
    // 09:00 and 1 at 15:00.
    fm.dbgSMPCalls->clickTitle(model->modelColumn(QStringLiteral("CALL_DATE")), false);
    fm.dbgSMPCalls->clickTitle(model->modelColumn(QStringLiteral("CALL_TIME")), true);
    QList<int> order;
    for (calls().First(); !calls().Eof(); calls().Next())
        order << calls().FieldByName(QStringLiteral("ID_SMP_CALLS")).AsInteger();
    EXPECT_EQ(order, (QList<int>{3, 2, 1}));

    fm.showMaximized();
    // The placement is written when the window closes, so it is closed before the stored value is
    // read.
    fm.close();
    w.reset();
    EXPECT_EQ(stat().ReadInteger(QStringLiteral("COMMON"), QStringLiteral("ShowCmd"), 0), 3);
    // A new window takes the maximized state from what the closed one stored.
    TSMPCallsFM &again = open(1);
    EXPECT_TRUE(again.isMaximized());
    // The patient mode shows that patient's calls only.
    EXPECT_EQ(calls().RecordCount(), 2);
}

} // namespace

namespace {

// Two calls of the same day with different times make a wrong row visible: the protocol has to
// open on call 2 at 11:15, not on call 1 at 09:30.
TEST_F(CallsWindowTest, TheCallCardCommandOpensTheProtocolOnTheCurrentCall)
{
    addPatient(1, QStringLiteral("Петров"));
    addCall(1, 1, kToday, 57, {}, QTime(9, 30));
    addCall(2, 1, kToday, 58, {}, QTime(11, 15));
    {
        TSMPCallsFM &fm = open(1);
        // Without the protocol editor the command stays hidden.
        EXPECT_FALSE(fm.acPrintV->isVisible() || fm.acPrintV->isEnabled());
    }
    // Starting values that the handler cannot leave by chance: a missed call would keep 0 and -1.
    int opened = 0, mode = -1, callId = 0;
    QString time;
    // Registered before the second window is opened, as the command depends on it. The handler
    // notes the current call at the moment it is called, and asks the window for a control's text
    // by the control's name.
    registry().SetLink(links::ProtocolEditor, [&](QWidget *, const links::ProtocolEditorCall &call) {
        ++opened;
        mode = call.mode;
        callId = dm->FcdsSMPCalls->FieldByName(QStringLiteral("ID_SMP_CALLS")).AsInteger();
        time = call.openerText(QStringLiteral("dteCallTime"));
        return true;
    });
    TSMPCallsFM &fm = open(1);
    ASSERT_TRUE(calls().Locate(QStringLiteral("ID_SMP_CALLS"), 2));
    // Brings the command's state up to date before it is checked and triggered.
    fm.updateActions();
    ASSERT_TRUE(fm.acPrintV->isEnabled());
    fm.acPrintV->trigger();
    // Removed before the test ends, because the handler refers to local variables.
    registry().SetLink(links::ProtocolEditor, nullptr);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(mode, 4);
    EXPECT_EQ(callId, 2);
    EXPECT_EQ(time, QStringLiteral("11:15"));
}

} // namespace
