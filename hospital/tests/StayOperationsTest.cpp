// The operation window over the card's operations of a stay being edited:
// the main-operation mark, the save's date checks, the service and federal
// codes filled on leaving the service, the routing-score panel, the
// complications picked and cancelled, and the implant checks.
#include "hospital/TStacOperFM.h"
#include "hospital/TStacionarFM.h"
#include "hospital/tests/StayFixture.h"

#include "core/Registry.h"
#include "core/testing/DomainRows.h"
#include "references/api/ReferenceLinks.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/text/KeyboardLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace hospital;
using namespace hospital::testing;

namespace {

// Runs the operation window against a stay card that is already in editing. SetUp stores a stay
// admitted ten days ago together with the reference rows the window looks up, then opens the card
// and starts the edit. Tests open the window with window() or go through addOperation, and read
// the outcome from the card's operations dataset, the collected messages or the database. The
// window is shown without a modal loop, so its handlers are called directly and its result can be
// read straight after.
class StayOperationsTest : public StayTest
{
protected:
    void SetUp() override
    {
        StayTest::SetUp();
        // A fatal failure in the base SetUp returns from that method alone, so the rest is skipped
        // here explicitly.
        if (HasFatalFailure())
            return;
        addPatient(1);
        // Admission ten days back and no discharge: the dates in the tests are counted from today
        // against this range.
        addStay(1, 1, QDate::currentDate().addDays(-10), {});
        row(QStringLiteral("DEPARTMENT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 1)
            .set(QStringLiteral("NAME"), QStringLiteral("Стационар")).insert();
        row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 4).set(QStringLiteral("KOD"), 4)
            .set(QStringLiteral("NAME"), QStringLiteral("Хирург")).set(QStringLiteral("IS_PAYED_BY_OMS"), 0).insert();
        core::testing::DoctorRow(rows(), 7)
            .name(QStringLiteral("Сидоров"), QStringLiteral("Пётр"))
            .speciality(4)
            .department(1)
            .insert();
        int id = 0;
        // REF_ID is the same for the five services, while their ids run from 1 to 5.
        for (const char *code : {"A16.20.037.001", "B01.001.001.002", "C12", "A11.20.017", "A16.20.037"})
            row(QStringLiteral("INDUSL")).set(QStringLiteral("ID_INDICES"), ++id).set(QStringLiteral("REF_ID"), 1)
                .set(QStringLiteral("KOD_ALT"), QString::fromLatin1(code))
                .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Услуга ") + QString::fromLatin1(code)).insert();
        // Federal codes exist for two of the service families; "C12" has none, which the
        // code-filling test relies on.
        for (const char *code : {"A16.20.037", "B01.001.001"})
            row(QStringLiteral("V001")).set(QStringLiteral("SCODE"), QString::fromLatin1(code))
                .set(QStringLiteral("REL"), 1).set(QStringLiteral("NAME"), QStringLiteral("Фед.")).insert();
        row(QStringLiteral("STAC_OPER_USL")).set(QStringLiteral("USL"), QStringLiteral("A16.20.037.001"))
            .set(QStringLiteral("KOD"), 44).insert();
        row(QStringLiteral("STAC_OPER_DIFFICULTES")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 3)
            .set(QStringLiteral("NAME"), QStringLiteral("Кровотечение")).insert();
        openPatient(1);
        // Reopened so that the services and the doctor stored above are in them when the card and
        // its windows look them up.
        for (const char *name : {"cdsInd", "cdsDoctor"}) {
            dm->dataSet(QString::fromLatin1(name))->Close();
            dm->dataSet(QString::fromLatin1(name))->Open();
        }
        card = std::make_unique<TStacionarFM>();
        card->show();
        // A disabled QAction ignores trigger(), so the states are refreshed before acEdit is
        // triggered, and once more afterwards so that the operation commands follow the editing
        // state.
        card->updateActions();
        card->acEdit->trigger();
        card->updateActions();
    }
    void TearDown() override
    {
        // A picker set by one test must not stay in the registry for the next.
        registry().SetLink(links::ReferenceListMultiPicker, {});
        card.reset();
        StayTest::TearDown();
    }
    // Mode 0 adds an operation and mode 1 opens the current one. The mode is set before show(),
    // and the caller owns the window.
    std::unique_ptr<TStacOperFM> window(int mode)
    {
        auto w = std::make_unique<TStacOperFM>(card.get());
        w->EditMode = quint8(mode);
        w->show();
        return w;
    }
    // Adds an operation of `service` on `date` and saves it.
    bool addOperation(const QString &service, const QDate &date, bool tickMain = false)
    {
        auto w = window(0);
        w->dteDateOper->setDate(date);
        w->edDoctor->setText(QStringLiteral("7"));
        w->edUsl->setText(service);
        if (tickMain) {
            // click() toggles the mark. The first operation's window opens already ticked, so
            // `tickMain` suits later operations; on the first it would clear the mark.
            w->cxOsn->click();
        }
        w->acSaveExecute();
        // A refused save leaves the result short of Accepted. The window is then rejected, so that
        // the row being added is dropped and does not reach the next attempt.
        const bool saved = w->result() == QDialog::Accepted;
        if (!saved)
            w->reject();
        return saved;
    }
    ClientDataSet &ops() { return routines().Operations(); }
    // Walks the dataset to its end, so the cursor is no longer on the operation that was current
    // before.
    QList<int> mainMarks()
    {
        QList<int> marks;
        for (ops().First(); !ops().Eof(); ops().Next())
            marks << ops().FieldByName(QStringLiteral("OSN")).AsInteger();
        return marks;
    }

    std::unique_ptr<TStacionarFM> card;
};

TEST_F(StayOperationsTest, TheFirstOperationIsMainUntilAnotherIsTicked)
{
    const QDate today = QDate::currentDate();
    EXPECT_TRUE(card->acAddOperation->isEnabled());
    EXPECT_FALSE(card->acEditOperation->isEnabled());
    ASSERT_TRUE(addOperation(QStringLiteral("C12"), today.addDays(-5))) << messages.texts().join(u'|').toStdString();
    ASSERT_TRUE(addOperation(QStringLiteral("C12"), today.addDays(-4)));
    // The first operation got the mark by itself and the second did not.
    EXPECT_EQ(mainMarks(), (QList<int>{1, 0}));
    ASSERT_TRUE(addOperation(QStringLiteral("C12"), today.addDays(-3), true));
    // Ticking the third takes the mark from the first, so one main operation remains.
    EXPECT_EQ(mainMarks(), (QList<int>{0, 0, 1}));
    card->updateActions();
    EXPECT_TRUE(card->acEditOperation->isEnabled());
}

// The service code is typed on the Latin layout; the saved operation gives
// the Cyrillic one back as the window closes, a refused save keeps it.
TEST_F(StayOperationsTest, TheSavedOperationGivesTheCyrillicLayoutBack)
{
    using namespace platform::text;
    // Starts from a known layout, so the check after the refused save does not depend on what was
    // requested earlier.
    SwitchKeyboardLayout(409);
    EXPECT_FALSE(addOperation(QString(), QDate::currentDate()));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не введен код операции по номенклатуре Минздрава")});
    EXPECT_EQ(RequestedKeyboardLayout(), kLatinLayout);
    ASSERT_TRUE(addOperation(QStringLiteral("C12"), QDate::currentDate().addDays(-1)));
    EXPECT_EQ(RequestedKeyboardLayout(), kCyrillicLayout);
}

TEST_F(StayOperationsTest, TheSaveRefusesWrongDatesAndAMissingService)
{
    // With the discharge set two days back, the accepted range is from today minus 10 to today
    // minus 2.
    const QDate today = QDate::currentDate();
    set("DATE_LEAVE_OUT", today.addDays(-2));
    struct Row { QDate date; const char *service; const char *message; };
    // Some rows break two rules, and the expected text fixes which check speaks first. Tomorrow is
    // also past the discharge, yet the current-date message is expected; a date 20000 days back,
    // about 54 years, is also before the admission, yet it is reported as incorrect.
    const Row rows[] = {
        {today.addDays(1), "C12", "Дата операции больше текущей даты"},
        {today.addDays(-11), "C12", "Дата операции меньше даты поступления"},
        {today.addDays(-1), "C12", "Дата операции больше даты выписки"},
        {today.addDays(-20000), "C12", "Некорректная дата"},
        {today.addDays(-3), "", "Не введен код операции по номенклатуре Минздрава"},
    };
    for (const Row &r : rows) {
        messages.clear();
        EXPECT_FALSE(addOperation(QString::fromLatin1(r.service), r.date)) << r.message;
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(r.message)});
    }
    // Rejecting the window after each refusal must leave no half-added operation behind.
    EXPECT_EQ(ops().RecordCount(), 0);
}

TEST_F(StayOperationsTest, LeavingTheServiceFillsTheCodes)
{
    auto w = window(0);
    struct Row { const char *service; const char *federal; const char *operation; };
    const Row rows[] = {
        {"A16.20.037.001", "A16.20.037", "44"},
        {"B01.001.001.002", "B01.001.001", ""},
        {"C12", "", ""},
    };
    for (const Row &r : rows) {
        w->edUslF->clear();
        w->edOper->setText(QStringLiteral("99"));
        w->edUsl->setText(QString::fromLatin1(r.service));
        w->edUslExit();
        EXPECT_EQ(w->edUslF->text(), QString::fromLatin1(r.federal)) << r.service;
        EXPECT_EQ(w->edOper->text(), QString::fromLatin1(r.operation)) << r.service;
    }
    // This service would give "B01.001.001", but the federal code already entered stays.
    w->edUslF->setText(QStringLiteral("A16.20.037"));
    w->edUsl->setText(QStringLiteral("B01.001.001.002"));
    w->edUslExit();
    EXPECT_EQ(w->edUslF->text(), QStringLiteral("A16.20.037"));
}

TEST_F(StayOperationsTest, TheRoutingScorePanelAndItsEmptyScore)
{
    auto w = window(0);
    w->dteDateOper->setDate(QDate::currentDate());
    w->edDoctor->setText(QStringLiteral("7"));
    w->edUsl->setText(QStringLiteral("B01.001.001.002"));
    // The panel's visibility is worked out in UpdateActions, so it is called by hand after each
    // change.
    w->UpdateActions();
    EXPECT_TRUE(w->pnSHRM->isVisible());
    // The score is written straight to the row, so that there is a value for the save to clear
    // once the panel is hidden.
    ops().FieldByName(QStringLiteral("SHRM")).SetAsString(QStringLiteral("rb3"));
    w->cxOsn->click(); // no longer main: the panel goes
    w->UpdateActions();
    EXPECT_FALSE(w->pnSHRM->isVisible());
    w->acSaveExecute();
    ASSERT_EQ(w->result(), QDialog::Accepted);
    EXPECT_TRUE(ops().FieldByName(QStringLiteral("SHRM")).AsString().isEmpty());
}

TEST_F(StayOperationsTest, ComplicationsOnceEachAndUndoneByCancel)
{
    // The picker returns code 3 twice, and it is called twice below: four picks have to end as one
    // complication.
    registry().SetLink(links::ReferenceListMultiPicker,
                       [](QWidget *, const ReferenceListCall &) -> std::optional<QVariantList> {
                           return QVariantList{3, 3};
                       });
    // A saved operation is needed first, since mode 1 works on an existing row.
    ASSERT_TRUE(addOperation(QStringLiteral("C12"), QDate::currentDate()));
    ClientDataSet &diffs = routines().Complications();
    {
        auto w = window(1);
        w->acAddDiffExecute();
        w->acAddDiffExecute();
        EXPECT_EQ(diffs.RecordCount(), 1);
        w->reject();
    }
    // Cancelling must remove the row and also its trace in the change log; a change left there
    // would still be pending for a later save.
    EXPECT_EQ(diffs.RecordCount(), 0);
    EXPECT_EQ(diffs.ChangeCount(), 0);
}

TEST_F(StayOperationsTest, AnImplantNeedsDateCodeAndSerialNumber)
{
    auto w = window(0);
    // The implant is stored under this service code, which the final query looks for.
    w->edUsl->setText(QStringLiteral("C12"));
    w->bImplClick();
    w->addImplant(true);
    const QStringList expected = {QStringLiteral("Дата - обязательное поле!"), QStringLiteral("Код - обязательное поле!"),
                                  QStringLiteral("Серийный номер - обязателен!")};
    // The checks run in the order date, code, serial number and stop at the first gap, so each
    // round expects a single message.
    for (const QString &text : expected) {
        messages.clear();
        w->bSaveImpClick();
        EXPECT_EQ(messages.texts(), QStringList{text});
        // Fills one field per round: the date after the first message, the code after the second.
        // The serial number is left empty until after the loop.
        if (w->dteDateImp->isNull())
            w->dteDateImp->setDate(QDate::currentDate());
        else if (w->edKodImp->text().isEmpty())
            w->edKodImp->setText(QStringLiteral("12"));
    }
    w->edSerNo->setText(QStringLiteral("SN-1"));
    w->bSaveImpClick();
    // The implant is in the database although the operation itself has not been saved: its own
    // save button writes it at once.
    EXPECT_EQ(stored(QStringLiteral("select count(*) from STAC_MEDDEV where IDH = 1 and USL = 'C12'")).toInt(), 1);
    EXPECT_FALSE(w->pnImp->isVisible());
}

} // namespace
