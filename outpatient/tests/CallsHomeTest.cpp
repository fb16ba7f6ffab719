/*
 * Drives the home-call journal window over a test database and checks the rule that names a call's
 * performer. SetUp stores patients, doctors and a visit; a test then adds its calls, opens the
 * window and works it through actions, keys or direct method calls. Results are read in three
 * places: the recorded messages, the window's current row and the stored table. Links and pickers
 * that would open other windows are replaced by lambdas in the shared registry, which have to be
 * taken out again before what they capture is gone.
 */
#include "outpatient/CallsHomeRules.h"
#include "platform/db/testing/ByHand.h"
#include "outpatient/RegisterOutpatient.h"
#include "outpatient/TfmCallsHome.h"
#include "outpatient/api/OutpatientLinks.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "core/testing/DomainRows.h"
#include "core/routines/RightCheck.h"
#include "patients/api/PatientDocumentLinks.h"
#include "platform/db/Connection.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/testing/RowBuilder.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "reports/api/ReportLinks.h"
#include "visits/api/VisitEditorLinks.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using core::testing::DoctorRow;
using core::testing::PatientRow;
using core::testing::VisitRow;
using platform::db::ClientDataSet;

namespace {

// Read once, so the stored rows and the expected values of a test are built on the same day.
const QDate kToday = QDate::currentDate();

// Owns the window under test and gives the tests short ways to add calls, open the journal and
// read values. The window works on the base fixture's data module, so it must be gone before the
// base is torn down.
class CallsHomeTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal failure in the base SetUp ends that function alone; without this check the rows
        // below would be inserted into a database that may not be there.
        if (HasFatalFailure())
            return;
        PatientRow(rows(), 1).name(QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("Ильич"))
            .birthday(QDate(1980, 1, 1)).insert();
        PatientRow(rows(), 2).name(QStringLiteral("Сидоров"), QStringLiteral("Олег"), QStringLiteral("Юрьевич"))
            .birthday(QDate(1970, 1, 1)).insert();
        // The patients differ in their district: 3 has doctors to propose for a new call, 0 gives
        // none. The address and telephone are what a new call is expected to copy.
        platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT set DISTRICT_KOD = 3, TEL = '555', FULL_ADDRESS = 'ул. Ленина, 1' "
                                      "where IDP = 1"));
        platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT set DISTRICT_KOD = 0, FULL_ADDRESS = 'ул. Мира, 2' where IDP = 2"));
        row(QStringLiteral("DISTRICTS")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 3)
            .set(QStringLiteral("NAME"), QStringLiteral("Третий")).insert();
        row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 11)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапевт")).set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
        row(QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
            .set(QStringLiteral("NAME"), QStringLiteral("Поликлиника")).insert();
        // Of the two doctors of district 3 the list shows Алексеев first.
        DoctorRow(rows(), 1).code(5).name(QStringLiteral("Борисов"), QStringLiteral("Иван")).speciality(11).department(1)
            .set(QStringLiteral("DIST"), 3).insert();
        DoctorRow(rows(), 2).code(6).name(QStringLiteral("Алексеев"), QStringLiteral("Пётр")).speciality(11).department(1)
            .set(QStringLiteral("DIST"), 3).insert();
        // Calls refer to doctors by code, 5 to 7, and not by the row numbers 1 to 3. This doctor
        // has no district, which matters when he is chosen for a call of district 3.
        DoctorRow(rows(), 3).code(7).name(QStringLiteral("Веселов"), QStringLiteral("Олег")).speciality(11).department(1)
            .set(QStringLiteral("DIST"), 0).insert();
        VisitRow(rows(), 10, 1).handle(10).date(kToday).doctor(1).insert();
        start();
        // Deleting a call is refused without this right, as the last test shows.
        CurrentUser.REF_REGISTER_EDIT = true;
        // A global setting: the coupon tests switch it on, and the next SetUp brings it back to
        // off.
        PrintCouponWithHomeCall = false;
        // The main window's card shows nothing of the patient.
        currentPatient().SetCardShown({});
        // Answers for the visit editor when a call is closed with a visit: performer 5, his name
        // and the diagnosis J06.1. Other controls read as empty.
        registry().SetLink(links::VisitEditorText, [](const QString &control, bool) {
            if (control == QLatin1String("edKodDoctor"))
                return QStringLiteral("5");
            if (control == QLatin1String("laDoctorFamily"))
                return QStringLiteral("Борисов И.");
            return control == QLatin1String("edMainMKB") ? QStringLiteral("J06.1") : QString();
        });
    }
    void TearDown() override
    {
        // The window goes first, while the data module it refers to still exists.
        closeWindow();
        // Some tests register a picker that captures this fixture, so it may not stay in the
        // registry after the fixture is destroyed.
        registry().RegisterPicker(QStringLiteral("DOCTOR"), nullptr);
        DatamodTest::TearDown();
    }

    // Makes the patient current in the data module, opening the patients' set if needed. A failed
    // ASSERT leaves just this helper; the calling test goes on.
    void current(int idp)
    {
        ClientDataSet *p = dm->cdsPatient;
        if (!p->Active())
            p->Open();
        ASSERT_TRUE(p->Locate(QStringLiteral("IDP"), idp));
    }
    // idp 0: the current patient as he is.
    TfmCallsHome &open(int mode = 0, int idp = 1)
    {
        if (idp > 0)
            current(idp);
        // The new window is constructed before the assignment destroys an earlier one, so tests
        // that reopen the journal call closeWindow first.
        w = std::make_unique<TfmCallsHome>(*dm, mode);
        w->show();
        return *w;
    }
    // Closes before destroying, so the window goes through its normal closing. With no window open
    // it does nothing, which lets a test call it before TearDown does.
    void closeWindow()
    {
        if (w) {
            w->close();
            w.reset();
        }
    }
    // Stores a call directly, past the window. With no performer given the call is open. The
    // doctor's name is a made-up "Врач 5", unlike the book's, so a test can tell whether a shown
    // name came from the call or from the book.
    void addCall(int idc, int idp, const QDate &date, const QVariant &doctor = 5, const QVariant &served = {},
                 const QTime &time = QTime(10, 0))
    {
        auto r = row(QStringLiteral("CALLSHOME"));
        r.set(QStringLiteral("IDC"), idc).set(QStringLiteral("IDP"), idp).set(QStringLiteral("CALLDATE"), date)
            .set(QStringLiteral("CALLTIME"), time).set(QStringLiteral("LAST_NAME"), idp == 1 ? QStringLiteral("Иванов") : QStringLiteral("Сидоров"))
            .set(QStringLiteral("FIRST_NAME"), QStringLiteral("Имя")).set(QStringLiteral("MIDDLE_NAME"), QStringLiteral("Отч"))
            .set(QStringLiteral("ADDR"), QStringLiteral("Адрес %1").arg(idc)).set(QStringLiteral("REASON"), QStringLiteral("Температура"))
            .set(QStringLiteral("DISTRICT"), 3).set(QStringLiteral("DOCTOR"), doctor)
            .set(QStringLiteral("DOCTORNAME"), QStringLiteral("Врач %1").arg(doctor.toInt()))
            .set(QStringLiteral("SERVED"), served).set(QStringLiteral("IDV"), 0);
        r.insert();
        // Numbers for calls added by the window start well above the ones the tests give by hand,
        // so the two cannot collide.
        rows().setGenerator(QStringLiteral("GEN_CALLSHOME_ID"), 100);
    }
    // Reads the window's current row, including edits not yet saved; stored reads the table
    // instead.
    QVariant f(const char *name) { return w->Calls().FieldValue(QString::fromLatin1(name)); }
    // A column name cannot be a query parameter, so it is put into the text; the call's number is
    // passed as one.
    QVariant stored(int idc, const char *column)
    {
        return scalar(QStringLiteral("select %1 from CALLSHOME where IDC = ?").arg(QString::fromLatin1(column)), {idc});
    }
    // Sends real key events, which count as the user's typing, unlike setText. Selecting
    // everything first makes the keys replace the old text.
    void type(QLineEdit *e, const QString &text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }

    std::unique_ptr<TfmCallsHome> w;
};

// One open call per patient and day: a second one is refused with a message and the window closes,
// while yesterday's open call does not stand in the way. The second half then follows a new call
// from the values filled in for it to the stored row.
TEST_F(CallsHomeTest, OpenCallOfTodayRefusesYesterdaysDoesNot)
{
    addCall(1, 1, kToday);
    open();
    w->acAdd->trigger();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Вызов уже зарегистрирован!")});
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(count(QStringLiteral("select count(*) from CALLSHOME")), 1);
    closeWindow();
    messages.clear();

    // There is a single call in the table, so the update needs no condition.
    platform::db::testing::byHand(rows(), QStringLiteral("update CALLSHOME set CALLDATE = ?"), {kToday.addDays(-1)});
    open();
    w->acAdd->trigger();
    EXPECT_TRUE(messages.texts().isEmpty());
    ASSERT_TRUE(w->PanelShown());
    EXPECT_TRUE(w->acAdd->isChecked());
    EXPECT_EQ(f("IDP").toInt(), 1);
    EXPECT_EQ(f("ADDR").toString(), QStringLiteral("ул. Ленина, 1"));
    EXPECT_EQ(f("TEL").toString(), QStringLiteral("555"));
    EXPECT_EQ(f("DISTRICT").toInt(), 3);
    EXPECT_EQ(f("DISTRICTNAME").toString(), QStringLiteral("Третий"));
    EXPECT_EQ(w->lbDistr->text(), QStringLiteral("Третий"));
    // The first of the district's doctors in the book's order.
    EXPECT_EQ(f("DOCTOR").toInt(), 6);
    EXPECT_TRUE(f("DOCTORNAME").toString().contains(QStringLiteral("Алексеев")));
    EXPECT_EQ(f("CALLDATE").toDate(), kToday);
    // The time of a new call is kept to the minute.
    EXPECT_EQ(f("CALLTIME").toTime().second(), 0);
    // The user's login is cut to ten characters.
    EXPECT_EQ(f("USER").toString(), CurrentUser.Login.left(10));
    EXPECT_EQ(f("IDV").toInt(), 0);
    EXPECT_TRUE(f("SERVED").isNull());
    // The list is locked while the panel is open, so the current row cannot change under the edit.
    EXPECT_FALSE(w->dbgCallsHome->isEnabled());

    // Saved with no performer: the call stays open and the window closes.
    type(w->edReason, QStringLiteral("cough"));
    ASSERT_TRUE(w->acSave->isEnabled());
    w->acSave->trigger();
    EXPECT_FALSE(w->isVisible());
    // The older call has another date and no such reason, so the count of one proves that the new
    // row was stored with these values together.
    EXPECT_EQ(count(QStringLiteral("select count(*) from CALLSHOME where CALLDATE = ? and SERVED is null and "
                                   "REASON = 'cough' and DOCTOR = 6"),
                    {kToday}),
              1);
}

// Patient 2 belongs to district 0, so no doctor is proposed and the save stays disabled until one
// is typed, even with a reason given.
TEST_F(CallsHomeTest, DistrictZeroNeedsATypedDoctor)
{
    open(0, 2);
    w->acAdd->trigger();
    ASSERT_TRUE(w->PanelShown());
    EXPECT_TRUE(f("DISTRICTNAME").isNull());
    EXPECT_TRUE(f("DOCTOR").isNull());
    EXPECT_TRUE(w->lbDoc->text().isEmpty());
    type(w->edReason, QStringLiteral("pain"));
    EXPECT_FALSE(w->acSave->isEnabled());
    type(w->edDoc, QStringLiteral("5"));
    // Typing a code is enough to enable the save; whether the book has it is checked when the
    // field is left.
    EXPECT_TRUE(w->acSave->isEnabled());
    EXPECT_TRUE(w->edDocExit());
    EXPECT_EQ(f("DOCTOR").toInt(), 5);
    EXPECT_TRUE(w->lbDoc->text().contains(QStringLiteral("Борисов")));
    // Doctor 5 serves district 3: the call's district 0 is reset (to 0).
    EXPECT_EQ(f("DISTRICT").toInt(), 0);

    // Codes the book lacks, and no number, keep the field.
    for (const auto &[typed, message] : {std::pair{QStringLiteral("x"), QStringLiteral("Должно быть число")},
                                         std::pair{QStringLiteral("99"), QStringLiteral("Код отсутствует в справочнике")}}) {
        // Cleared on each pass so that the comparison sees the one message of this code.
        messages.clear();
        w->edDoc->setText(typed);
        EXPECT_FALSE(w->edDocExit());
        EXPECT_EQ(messages.texts(), QStringList{message});
    }
    // A refused code also empties the doctor's name beside the field.
    EXPECT_TRUE(w->lbDoc->text().isEmpty());
}

// The same doctor 7, who has no district, is reached in two ways. Picked from the book he resets
// the call's district from 3 to 0 and clears its name; typed as a code and left, he keeps district
// 3.
TEST_F(CallsHomeTest, DoctorWithoutDistrictResetsOnlyWhenPicked)
{
    // Answers at once in place of the picker window: it moves the doctors' set to code 7 and
    // returns that row's number, code and name.
    registry().RegisterPicker(QStringLiteral("DOCTOR"), [this](QWidget *) {
        dm->dataSet(QStringLiteral("cdsDoctor"))->Locate(QStringLiteral("F_KOD"), 7);
        return std::optional<PickedRow>(PickedRow{3, QStringLiteral("7"), QStringLiteral("Веселов")});
    });
    open();
    w->acAdd->trigger();
    ASSERT_EQ(f("DISTRICT").toInt(), 3);
    w->edDocDblClick();
    EXPECT_EQ(f("DOCTOR").toInt(), 7);
    EXPECT_EQ(f("DISTRICT").toInt(), 0);
    EXPECT_TRUE(f("DISTRICTNAME").toString().isEmpty());
    EXPECT_TRUE(w->lbDistr->text().isEmpty());
    EXPECT_EQ(w->edDistr->text(), QStringLiteral("0"));

    // Esc drops the new call and keeps the window.
    w->PanelEscape();
    EXPECT_FALSE(w->PanelShown());
    EXPECT_TRUE(w->isVisible());
    EXPECT_FALSE(w->acAdd->isChecked());
    // No call was stored beforehand, so an empty set means the new row was dropped and not merely
    // hidden.
    EXPECT_TRUE(w->Calls().IsEmpty());

    w->acAdd->trigger();
    ASSERT_EQ(f("DISTRICT").toInt(), 3);
    w->edDoc->setText(QStringLiteral("7"));
    EXPECT_TRUE(w->edDocExit());
    EXPECT_EQ(f("DOCTOR").toInt(), 7);
    EXPECT_EQ(f("DISTRICT").toInt(), 3);
    EXPECT_EQ(f("DISTRICTNAME").toString(), QStringLiteral("Третий"));
}

// The panel as the user drives it: a double click picks the doctor, leaving a
// code the book lacks keeps the focus, Delete empties the result, Esc closes
// the panel (the new call dropped) and then the window.
TEST_F(CallsHomeTest, ThePanelsMouseAndKeys)
{
    registry().RegisterPicker(QStringLiteral("DOCTOR"), [this](QWidget *) {
        dm->dataSet(QStringLiteral("cdsDoctor"))->Locate(QStringLiteral("F_KOD"), 7);
        return std::optional<PickedRow>(PickedRow{3, QStringLiteral("7"), QStringLiteral("Веселов")});
    });
    open();
    // Focus changes reach only the active window, so without this the leaving of a field below
    // would not happen.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    w->acAdd->trigger();
    ASSERT_TRUE(w->PanelShown());
    QTest::mouseDClick(w->edDoc, Qt::LeftButton);
    EXPECT_EQ(w->edDoc->text(), QStringLiteral("7"));
    EXPECT_EQ(f("DOCTOR").toInt(), 7);

    type(w->edDoc, QStringLiteral("99"));
    // Moving the focus away is what starts the check here; edDocExit is not called directly.
    w->edTel->setFocus();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Код отсутствует в справочнике")});
    // The focus may come back by way of the event loop, so the check is repeated until it holds or
    // times out.
    QTRY_VERIFY(w->edDoc->hasFocus());
    // The refused 99 did not get into the row, which keeps the doctor picked before.
    EXPECT_EQ(f("DOCTOR").toInt(), 7);
    messages.clear();

    w->cbResult->setCurrentIndex(0);
    ASSERT_FALSE(f("RESULT").toString().isEmpty());
    QTest::keyClick(w->cbResult, Qt::Key_Delete);
    EXPECT_EQ(w->cbResult->currentIndex(), -1);
    EXPECT_TRUE(f("RESULT").toString().isEmpty());

    // Escape acts by where it is pressed: inside the panel it closes the panel, and in the list
    // below it closes the window.
    QTest::keyClick(w->edReason, Qt::Key_Escape);
    EXPECT_FALSE(w->PanelShown());
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->Calls().IsEmpty());
    EXPECT_TRUE(messages.texts().isEmpty());
    QTest::keyClick(w->dbgCallsHome, Qt::Key_Escape);
    EXPECT_FALSE(w->isVisible());
}

// Two filters work together: open calls only, and calls of the current row's doctor. Calls 1 and 3
// belong to doctor 5 and call 2 to doctor 6; call 3 is already served, so the journal starts with
// two rows.
TEST_F(CallsHomeTest, DoctorFilterSteps)
{
    addCall(1, 1, kToday, 5);
    addCall(2, 2, kToday, 6);
    addCall(3, 2, kToday, 5, 5, QTime(9, 0));
    open();
    ClientDataSet &c = w->Calls();
    ASSERT_EQ(c.Filter(), QStringLiteral("SERVED=NULL"));
    ASSERT_TRUE(c.Filtered());
    ASSERT_EQ(c.RecordCount(), 2);
    // The doctor's filter takes its code from the current row, so each press is prepared by
    // standing on a call of doctor 5.
    const auto onDoctor5 = [&] { ASSERT_TRUE(c.Locate(QStringLiteral("DOCTOR"), 5)); };
    struct Step
    {
        QString filter;
        bool on;
        int rows;
    };
    // The action toggles: the first press leaves call 1 alone, the second brings back both open
    // calls.
    const Step steps[] = {{QStringLiteral("SERVED=NULL and DOCTOR=5"), true, 1},
                          {QStringLiteral("SERVED=NULL"), true, 2}};
    for (const Step &s : steps) {
        onDoctor5();
        w->acVrach->trigger();
        EXPECT_EQ(c.Filter(), s.filter);
        EXPECT_EQ(c.Filtered(), s.on);
        EXPECT_EQ(c.RecordCount(), s.rows) << s.filter.toStdString();
    }
    // Off: all calls of the doctor, performed ones too; again: all calls.
    w->acFilter->trigger();
    EXPECT_FALSE(c.Filtered());
    EXPECT_FALSE(w->acFilter->isChecked());
    onDoctor5();
    w->acVrach->trigger();
    EXPECT_EQ(c.Filter(), QStringLiteral("DOCTOR=5"));
    EXPECT_TRUE(c.Filtered());
    // Calls 1 and 3: with the open-calls filter off, the served one is listed as well.
    EXPECT_EQ(c.RecordCount(), 2);
    EXPECT_FALSE(w->acFilter->isChecked());
    w->acVrach->trigger();
    // The filter text goes back to open calls but stays switched off, because acFilter is
    // unchecked; all three calls are listed.
    EXPECT_EQ(c.Filter(), QStringLiteral("SERVED=NULL"));
    EXPECT_FALSE(c.Filtered());
    EXPECT_EQ(c.RecordCount(), 3);
    // The index puts the newest call first.
    c.First();
    // Call 3 is at 9:00 and cannot lead; calls 1 and 2 share 10:00, and call 1 is expected in
    // front.
    EXPECT_EQ(c.FieldValue(QStringLiteral("IDC")).toInt(), 1);
}

// The newest open call is number 2, neither the lowest nor the highest number, so an order by
// number would be noticed. Closing it must fill in the performer, date, outcome, visit and
// diagnosis and leave the other two calls open.
TEST_F(CallsHomeTest, ClosingModeOffersTheNewestOpenCall)
{
    addCall(1, 1, kToday.addDays(-3));
    addCall(2, 1, kToday.addDays(-1));
    addCall(3, 1, kToday.addDays(-2));
    current(1);
    dm->ReopenVisits(1, QString());
    // The visit's current row supplies the number 10 that the closed call is linked to.
    ASSERT_TRUE(dm->cdsVisit->Locate(QStringLiteral("F_ID"), 10));
    ClientDataSet *openCalls = dm->dataSet(QStringLiteral("FsdsCallsHomeOpen"));
    // The window is constructed directly here, so the test itself opens the set of open calls for
    // patient 1 beforehand.
    openCalls->Close();
    openCalls->Params().ParamByName(QStringLiteral("P_IDP")).Value = 1;
    openCalls->Open();
    open(1, 0);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Закрываем вызов на дом?"));
    EXPECT_FALSE(w->dbgCallsHome->isVisible());
    ASSERT_TRUE(w->PanelShown());
    EXPECT_TRUE(w->acEdit->isChecked());
    EXPECT_EQ(f("IDC").toInt(), 2);
    EXPECT_EQ(f("SERVED").toInt(), 5);
    EXPECT_EQ(w->lbServ->text(), QStringLiteral("Борисов И."));
    // The proposed date of service is the call's own, yesterday, although the visit is dated
    // today.
    EXPECT_EQ(f("SERVDATE").toDate(), kToday.addDays(-1));
    EXPECT_EQ(f("IDV").toInt(), 10);
    EXPECT_EQ(f("RESULT").toString(), QStringLiteral("Помощь на месте"));
    EXPECT_EQ(f("MKB").toString(), QStringLiteral("J06.1"));

    // A performer without an outcome is refused.
    w->cbResult->setCurrentIndex(-1);
    w->acSave->trigger();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не указан результат посещения!")});
    EXPECT_TRUE(w->PanelShown());
    messages.clear();
    // The refused save left the panel and its values in place, so giving the outcome is enough to
    // save again.
    w->cbResult->setCurrentIndex(0);
    w->acSave->trigger();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(stored(2, "SERVED").toInt(), 5);
    EXPECT_EQ(stored(2, "IDV").toInt(), 10);
    EXPECT_EQ(stored(2, "RESULT").toString(), QStringLiteral("Помощь на месте"));
    EXPECT_TRUE(stored(1, "SERVED").isNull());
    EXPECT_TRUE(stored(3, "SERVED").isNull());
}

// Runs the registered link instead of constructing the window. The patient's only call is already
// served, so there is nothing to close and the link returns false, while the closing mode set on
// the current patient stays 1.
TEST_F(CallsHomeTest, ClosingLinkOpensNothingWithoutAnOpenCall)
{
    RegisterOutpatient(registry());
    const auto journal = registry().Link(links::HomeCallJournal);
    ASSERT_TRUE(journal);
    addCall(1, 1, kToday, 5, 5);
    current(1);
    EXPECT_FALSE(journal(nullptr, links::HomeCallClose));
    EXPECT_EQ(currentPatient().HomeCallCloseMode, 1);
    EXPECT_TRUE(registry().IsRegistered(QStringLiteral("acCallsHome")));
}

// The call belongs to patient 2 while patient 1 is current. The coupon must be printed for the
// call's patient, so he has to be current by the time the print link runs.
TEST_F(CallsHomeTest, CouponAfterSaveIsTheCallsPatients)
{
    addCall(1, 2, kToday.addDays(-1), 6);
    PrintCouponWithHomeCall = true;
    int printedFor = 0;
    links::PatientDocument printed;
    registry().SetLink(links::PrintPatientDocument, [&](QWidget *, const links::PatientDocument &d) {
        // The current patient is noted during the call, as a later look could not tell when he was
        // changed.
        printedFor = dm->cdsPatient->FieldValue(QStringLiteral("IDP")).toInt();
        printed = d;
        return true;
    });
    open(0, 1);
    EXPECT_TRUE(w->cbPrintVellor->isChecked());
    // The list starts from this date, so yesterday's call appears once it is moved back.
    w->dteToday->setDate(kToday.addDays(-5));
    ASSERT_TRUE(w->Calls().Locate(QStringLiteral("IDC"), 1));
    w->acEdit->trigger();
    ASSERT_TRUE(w->PanelShown());
    w->acSave->trigger();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(printedFor, 2);
    EXPECT_EQ(printed.kind, 5);
    // The strings are the call's date and the doctor's name as stored with the call, not the name
    // in the book, then two empty ones.
    EXPECT_EQ(printed.strings, (QStringList{kToday.addDays(-1).toString(QStringLiteral("dd.MM.yyyy")),
                                            QStringLiteral("Врач 6"), QString(), QString()}));
    // The lambda holds references to this test's local variables, so it must not outlive them in
    // the registry.
    registry().SetLink(links::PrintPatientDocument, nullptr);
}

// Another desk changed or deleted the call after this journal read it: the
// save is refused in words that say which and what to do, the panel stays
// open over what was typed and no coupon is printed; closing the panel reads
// the journal again, and the change made again over it is stored.
TEST_F(CallsHomeTest, ACallChangedOrDeletedOnAnotherDeskIsRefusedKeepingWhatWasTyped)
{
    // The first text labels the case in failure output and chooses the branch after the refusal;
    // the second is run by the other desk, and the third ends the expected message.
    const struct
    {
        const char *what;
        const char *otherDesk;
        const char *text;
    } cases[] = {
        {"changed", "update CALLSHOME set REASON = 'Кашель' where IDC = 1",
         "Запись изменена другим пользователем. Перечитайте данные и повторите изменения."},
        {"deleted", "delete from CALLSHOME where IDC = 1", "Запись удалена другим пользователем: изменения не сохранены."},
    };
    PrintCouponWithHomeCall = true;
    int printed = 0;
    registry().SetLink(links::PrintPatientDocument, [&](QWidget *, const links::PatientDocument &) {
        ++printed;
        return true;
    });
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        printed = 0;
        addCall(1, 1, kToday.addDays(-1), 6);
        open(0, 1);
        w->dteToday->setDate(kToday.addDays(-5));
        ASSERT_TRUE(w->Calls().Locate(QStringLiteral("IDC"), 1));
        w->acEdit->trigger();
        ASSERT_TRUE(w->PanelShown());
        {
            // A connection of its own makes this another user's change. It happens after the
            // window has read the row and before the save, which is what the save has to notice.
            platform::db::Connection other(QStringLiteral("OTHER_DESK"));
            other.connect(mainDb->params());
            platform::db::testing::byHand(other, QString::fromUtf8(c.otherDesk));
        }
        type(w->edReason, QStringLiteral("vomiting"));
        messages.clear();
        w->acSave->trigger();
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Ошибка при сохранении записи:  ") + QString::fromUtf8(c.text)});
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->PanelShown());
        EXPECT_EQ(w->edReason->text(), QStringLiteral("vomiting"));
        // The row keeps the typed reason as well as the control, so nothing typed is lost by the
        // refusal.
        EXPECT_EQ(f("REASON").toString(), QStringLiteral("vomiting"));
        EXPECT_EQ(printed, 0);
        // Holds in both cases: the other desk's reason is stored, or the row no longer exists.
        EXPECT_NE(stored(1, "REASON").toString(), QStringLiteral("vomiting"));

        // Read again, the call is changed once more over what is stored.
        w->PanelEscape();
        EXPECT_FALSE(w->PanelShown());
        // The wrapper makes this a comparison of text; two plain pointers would be compared by
        // address.
        if (QByteArray(c.what) == "changed") {
            ASSERT_TRUE(w->Calls().Locate(QStringLiteral("IDC"), 1));
            EXPECT_EQ(f("REASON").toString(), QStringLiteral("Кашель"));
            w->acEdit->trigger();
            type(w->edReason, QStringLiteral("vomiting"));
            messages.clear();
            w->acSave->trigger();
            EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(stored(1, "REASON").toString(), QStringLiteral("vomiting"));
            // One coupon in all: the refused save printed none, the accepted one did.
            EXPECT_EQ(printed, 1);
        } else {
            EXPECT_FALSE(w->Calls().Locate(QStringLiteral("IDC"), 1));
        }
        closeWindow();
        // The next case stores call number 1 again, so the table has to be empty.
        platform::db::testing::byHand(rows(), QStringLiteral("delete from CALLSHOME"));
    }
    registry().SetLink(links::PrintPatientDocument, nullptr);
}

// The three calls cover the ways a performer is printed: the assigned doctor, another one from the
// book and a code the book lacks. They are all served, so the default filter hides them until it
// is switched off.
TEST_F(CallsHomeTest, JournalPrint)
{
    addCall(1, 1, kToday, 5, 5);                       // served by the assigned doctor
    addCall(2, 2, kToday, 5, 6, QTime(11, 0));         // by another known doctor
    addCall(3, 2, kToday, 5, 42, QTime(12, 0));        // by a code the book lacks
    // Stores an empty workbook as the template under a code. The two codes have 9 and 10
    // characters, so the two rows also differ in NPP.
    const auto addTemplate = [this](const QString &code) {
        platform::sheet::Workbook t;
        platform::db::testing::RowBuilder(dm->SQLConnectF1Tables, QStringLiteral("CAT"))
            .set(QStringLiteral("NPP"), code.size()).set(QStringLiteral("KODFOLDER"), 0)
            .set(QStringLiteral("KODELMT"), code == QStringLiteral("Вызов_дом") ? 901 : 902)
            .set(QStringLiteral("KODALT"), code).set(QStringLiteral("NAMEFOLDER"), code)
            .set(QStringLiteral("TABF1"), t.WriteToBlob()).insert();
    };
    // A head of one row (100); body row 1 is 101 with a pattern cell.
    const auto book = [] {
        // Built afresh for each print, so nothing from an earlier one remains. The first cell gets
        // two numbers padded to five characters: "    1     1".
        auto b = std::make_unique<platform::sheet::Workbook>();
        b->SetTextRC(1, 1, QStringLiteral("%1 %2").arg(1, 5).arg(1, 5));
        for (int c = 2; c <= 13; ++c)
            b->SetTextRC(100, c, QStringLiteral("h%1").arg(c));
        // The pattern cell is expected in each printed row, while the text in row 104 lies below
        // the three calls and must be cleared.
        b->SetTextRC(101, 9, QStringLiteral("образец"));
        b->SetTextRC(104, 2, QStringLiteral("старое"));
        return b;
    };
    std::unique_ptr<platform::sheet::Workbook> filled;
    QString printedCode;
    // Runs the window's filling function at once on the made-up workbook and keeps the result for
    // the checks.
    registry().SetLink(links::PrintReportDocument,
                       [&](QWidget *, const QString &code, const std::function<void(platform::sheet::Workbook &)> &fill) {
                           printedCode = code;
                           filled = book();
                           fill(*filled);
                           return true;
                       });
    open();
    ClientDataSet &c = w->Calls();

    // No template: the same text for both codes.
    w->acPrint->trigger();
    w->acPrint2->trigger();
    EXPECT_EQ(messages.texts(), QStringList(2, QStringLiteral("Не удалось открыть отчет с кодом \"Вызов_дом\"!")));
    EXPECT_FALSE(filled);
    messages.clear();

    addTemplate(QStringLiteral("Вызов_дом"));
    addTemplate(QStringLiteral("Вызов_дом2"));
    w->acPrint2->trigger();
    EXPECT_EQ(printedCode, QStringLiteral("Вызов_дом2"));
    w->acFilter->trigger();
    ASSERT_EQ(c.RecordCount(), 3);
    // The printing goes through the whole list, so standing on the middle call shows whether the
    // position is restored afterwards.
    c.Locate(QStringLiteral("IDC"), 2);
    w->acPrint->trigger();
    EXPECT_EQ(printedCode, QStringLiteral("Вызов_дом"));
    ASSERT_TRUE(filled);
    const platform::sheet::Workbook &b = *filled;
    EXPECT_EQ(b.TextRC(22, 3), kToday.toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(b.TextRC(23, 3), QStringLiteral("Врач 5"));
    // Newest first: 3 (12:00), 2 (11:00), 1 (10:00).
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(b.TextRC(100 + i, 2), QString::number(i));
        EXPECT_EQ(b.TextRC(100 + i, 9), QStringLiteral("образец")) << i;
        EXPECT_EQ(b.TextRC(100 + i, 7), QStringLiteral("3"));
    }
    EXPECT_EQ(b.TextRC(101, 3), kToday.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" 12:00:00"));
    EXPECT_EQ(b.TextRC(101, 4), QStringLiteral("Сидоров Имя Отч"));
    EXPECT_EQ(b.TextRC(101, 6), QStringLiteral("Адрес 3"));
    // Column 11 by call: 42 is not in the book and is printed as the code, 6 gives the book's
    // name, and 5 is the assigned doctor, printed by the name stored with the call.
    EXPECT_EQ(b.TextRC(101, 11), QStringLiteral("42"));
    EXPECT_TRUE(b.TextRC(102, 11).contains(QStringLiteral("Алексеев")));
    EXPECT_EQ(b.TextRC(103, 11), QStringLiteral("Врач 5"));
    EXPECT_TRUE(b.TextRC(104, 2).isEmpty());
    // The current call is kept.
    EXPECT_EQ(c.FieldValue(QStringLiteral("IDC")).toInt(), 2);

    // An empty list: rows 22 and 23, body row 1 as the template has it.
    w->dteToday->setDate(kToday.addDays(1));
    ASSERT_TRUE(c.IsEmpty());
    w->acPrint->trigger();
    EXPECT_EQ(filled->TextRC(22, 3), kToday.toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_TRUE(filled->TextRC(101, 2).isEmpty());
    EXPECT_EQ(filled->TextRC(101, 9), QStringLiteral("образец"));
    EXPECT_TRUE(filled->TextRC(104, 2).isEmpty());
    registry().SetLink(links::PrintReportDocument, nullptr);
}

// Refusing the question keeps both calls, agreeing deletes the current one. Enter in the list then
// closes the window and makes the remaining call's patient, 2, current in place of 1.
TEST_F(CallsHomeTest, DeleteAsksAndEnterGoesToTheCallsPatient)
{
    addCall(1, 2, kToday, 5);
    addCall(2, 2, kToday, 6, {}, QTime(11, 0));
    open(0, 1);
    ClientDataSet &c = w->Calls();
    ASSERT_TRUE(c.Locate(QStringLiteral("IDC"), 2));
    // The answer has to be queued before the action, which asks its question while it is being
    // triggered.
    messages.queueAnswer(platform::ui::MessageButton::No);
    w->acDel->trigger();
    EXPECT_EQ(count(QStringLiteral("select count(*) from CALLSHOME")), 2);
    messages.queueAnswer(platform::ui::MessageButton::Yes);
    w->acDel->trigger();
    EXPECT_EQ(count(QStringLiteral("select count(*) from CALLSHOME")), 1);
    EXPECT_EQ(messages.texts(), QStringList(2, QStringLiteral("Вы действительно хотите удалить запись?")));

    w->dbgCallsHome->setFocus();
    QTest::keyClick(w->dbgCallsHome, Qt::Key_Return);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(dm->cdsPatient->FieldValue(QStringLiteral("IDP")).toInt(), 2);
}

// The second window is a new object, so the width of 133 can reach it only from what was kept
// outside the first.
TEST_F(CallsHomeTest, GridWidthsSurviveAReopen)
{
    open();
    w->dbgCallsHome->horizontalHeader()->resizeSection(0, 133);
    closeWindow();
    open();
    EXPECT_EQ(w->dbgCallsHome->horizontalHeader()->sectionSize(0), 133);
}

// A plain function, so no database or window is needed. Nobody served gives an empty text, the
// assigned doctor 5 his stored name, 6 the name looked up, and 42, for which the lookup finds
// nothing, the code itself.
TEST(CallsHomeRules, PerformerNames)
{
    outpatient::JournalCall c;
    c.doctor = 5;
    c.doctorName = QStringLiteral("Назначенный");
    const auto nameOf = [](int code) { return code == 6 ? QStringLiteral("Другой") : QString(); };
    const struct
    {
        QVariant served;
        QString expected;
    } cases[] = {{QVariant(), QString()}, {5, QStringLiteral("Назначенный")}, {6, QStringLiteral("Другой")},
                 {42, QStringLiteral("42")}};
    for (const auto &k : cases) {
        c.served = k.served;
        EXPECT_EQ(outpatient::JournalPerformer(c, nameOf), k.expected);
    }
}

// A delete reached without the right (withdrawn after the button was
// enabled) deletes nothing.
TEST_F(CallsHomeTest, DeleteWithoutTheRightIsRefused)
{
    addCall(1, 2, kToday, 5);
    open(0, 1);
    CurrentUser.REF_REGISTER_EDIT = false;
    // Called directly, because triggering a disabled action does nothing and would not reach the
    // check.
    w->acDelExecute();
    // The refusal is the only message, so the right is checked before the question about deleting.
    EXPECT_EQ(messages.texts(), QStringList{routines::NoRightText()});
    EXPECT_EQ(count(QStringLiteral("select count(*) from CALLSHOME")), 1);
}

} // namespace
