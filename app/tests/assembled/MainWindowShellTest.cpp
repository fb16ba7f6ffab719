// The main window's life cycle: show and activation over a connected data
// module, the close question, the branch check and the status bars.
#include "app/tests/assembled/MainWindowFixture.h"

#include "platform/ui/data/NullableDateEdit.h"

#include "patients/StatusPanelBar.h"
#include "platform/ui/data/DataGrid.h"
#include "core/routines/PatientRoutines.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QtTest/QTest>

#include <functional>
#include <utility>

namespace {

using platform::ui::MessageButton;

// Adds one cleanup step to the shared main window fixture: a test here changes the global clinic
// code, and that value would otherwise carry over into whichever test runs next in the same
// process.
class MainWindowShellTest : public MainWindowTest
{
protected:
    void TearDown() override
    {
        CurrentLpuCode = 0;
        MainWindowTest::TearDown();
    }
};

// Opens the window over two stored patients and reads back what activation left behind: the flags,
// both status bars, the dataset hook and the grid's columns. Panel texts are compared exactly, so
// the leading space in " просмотр" counts.
TEST_F(MainWindowShellTest, ActivationFillsTheStatusBarsFromTheConnection)
{
    addPatient(1, QStringLiteral("Абрамов"));
    addPatient(2, QStringLiteral("Борисов"));
    TfmMain &w = openWindow();
    EXPECT_TRUE(w.DatabaseConnected);
    EXPECT_TRUE(w.CloseAllowed);
    EXPECT_EQ(w.PatientCardState, 2);
    EXPECT_EQ(w.stbMainFM->panelText(1), QStringLiteral("2"));
    EXPECT_EQ(w.stbMainFM->panelText(3), mainDb->path());
    EXPECT_TRUE(w.stbMainFM->panelText(4).startsWith(QStringLiteral("Актуализация: ")));
    EXPECT_EQ(w.stbCurrentHospital->panelText(1), CurrentLpuFullName);
    EXPECT_EQ(w.stbCurrentHospital->panelText(3), QStringLiteral(" просмотр"));
    EXPECT_EQ(w.stbCurrentHospital->panelText(5), QStringLiteral("0"));
    EXPECT_TRUE(w.FollowsPatientDataSet());
    // AfterScroll holds a callable; the bool conversion checks only that a handler is installed,
    // without running it.
    EXPECT_TRUE(bool(dm->cdsPatient->AfterScroll));
    // The grid shows the list by name with the birthday column.
    EXPECT_EQ(w.dbgPatients->model()->rowCount(), 2);
    EXPECT_EQ(w.dbgPatients->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("ФИО"));
    EXPECT_EQ(w.dbgPatients->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Дата рожд"));
}

TEST_F(MainWindowShellTest, ActivationWhileAPatientIsEditedLeavesTheCardAlone)
{
    // A picker or a message closing activates the window while the card is
    // being edited: nothing typed into the card may be lost.
    addPatient(1, QStringLiteral("Датов"));
    TfmMain &w = openWindow();
    // The card is bound before the date is set, so that the change in the date box reaches
    // cdsPatient. The two asserts below confirm that the dataset went into Edit and the card state
    // to 1, which is the situation this test needs.
    w.BindCard();
    w.ShowPatientRefNames();
    w.dteBirthDay->setValue(QDate(1970, 2, 3));
    ASSERT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Edit);
    ASSERT_EQ(w.PatientCardState, 1);

    // openWindow has already activated the window once; this direct call is the repeated
    // activation that must leave state, date and dataset untouched.
    w.FormActivate();

    EXPECT_EQ(w.PatientCardState, 1);
    EXPECT_EQ(w.dteBirthDay->value().toDate(), QDate(1970, 2, 3));
    EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Edit);
}

TEST_F(MainWindowShellTest, AnEmptyListSaysSo)
{
    // No patient is added first, so the count panel reads 0 and the mode panel holds the
    // empty-list text instead of " просмотр".
    TfmMain &w = openWindow();
    EXPECT_EQ(w.stbMainFM->panelText(1), QStringLiteral("0"));
    EXPECT_EQ(w.stbCurrentHospital->panelText(3), QStringLiteral(" нет пациентов"));
}

TEST_F(MainWindowShellTest, TheCardStandsBesideTheListOnceShownAndAgainAfterAHide)
{
    TfmMain &w = openWindow();
    auto *splitter = w.findChild<QSplitter *>(QStringLiteral("splMain"));
    auto *list = w.findChild<QWidget *>(QStringLiteral("pnlLeft"));
    auto *card = w.findChild<QWidget *>(QStringLiteral("sbxPatientCard"));
    // The three lookups go by object name and give null when a name changes, so the test stops
    // here before they are dereferenced.
    ASSERT_TRUE(splitter && list && card);
    // The first pass checks the window as first shown; the hide and show at its end prepare the
    // second, which repeats the same checks. The window is widened by 200 in each pass, so widths
    // are measured afresh every time.
    for (int show = 0; show < 2; ++show) {
        SCOPED_TRACE(show);
        ASSERT_EQ(splitter->count(), 2);
        EXPECT_EQ(splitter->widget(0), list);
        EXPECT_EQ(splitter->widget(1), card);
        EXPECT_TRUE(card->isVisible());
        // Both geometries are relative to the splitter, which makes them comparable.
        // QRect::right() is left + width - 1: a list at 0 with width 300 ends at 299, so the card
        // must start at 299 or beyond.
        EXPECT_GE(card->geometry().left(), list->geometry().right());
        EXPECT_GT(card->width(), 0);
        // The card takes what the window gains.
        const int listWidth = list->width(), cardWidth = card->width();
        w.resize(w.width() + 200, w.height());
        // The new size is laid out through events; they are processed before the widths are read
        // again.
        QApplication::processEvents();
        EXPECT_EQ(list->width(), listWidth);
        EXPECT_GT(card->width(), cardWidth);
        w.hide();
        w.show();
        QApplication::processEvents();
    }
}

TEST_F(MainWindowShellTest, MissingClassifiersAreReportedAtShow)
{
    // Must be set before openWindow, because the messages are raised while the window is being
    // shown. The expected list also fixes their order: settlements first, then streets.
    withClassifiers = false;
    openWindow();
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("В вашей БД не загружен классификатор населенных пунктов КЛАДР!"),
                                             QStringLiteral("В вашей БД не загружен классификатор улиц КЛАДР!")}));
}

TEST_F(MainWindowShellTest, CodeClinicsStartTheQuickSearchByCode)
{
    TfmMain &w = openWindow();
    // 178 and 179 give search kind 1 and the "Код" column. 57 comes last, so it also proves that
    // an activation switches back to kind 0 and "Дата рожд" after a by-code clinic.
    for (int code : {178, 179, 57}) {
        CurrentLpuCode = code;
        // Text is put in on every pass; otherwise the emptiness check at the end would hold even
        // if activation cleared nothing.
        w.edFindText->setText(QStringLiteral("abc"));
        w.FormActivate();
        const bool byCode = code != 57;
        EXPECT_EQ(w.QuickSearchKind(), byCode ? 1 : 0) << code;
        EXPECT_EQ(w.cbFind->currentIndex(), byCode ? 1 : 0) << code;
        EXPECT_EQ(w.dbgPatients->model()->headerData(1, Qt::Horizontal).toString(),
                  byCode ? QStringLiteral("Код") : QStringLiteral("Дата рожд"))
            << code;
        EXPECT_TRUE(w.edFindText->text().isEmpty()) << code;
    }
}

TEST_F(MainWindowShellTest, OnePatientModeShowsItsPanelAndFocusesTheStoredField)
{
    // Both settings are stored before the window opens, since opening it is what picks them up.
    // The stored 3 becomes OnePatientSearchField and puts the focus in edFindMedCard.
    stat().WriteBool(QStringLiteral("VELLOR_START"), QStringLiteral("LIST_PATIENTS"), false);
    stat().WriteInteger(QStringLiteral("VELLOR_START"), QStringLiteral("CURRENT_FIND"), 3);
    TfmMain &w = openWindow();
    EXPECT_FALSE(w.PatientListMode);
    EXPECT_EQ(w.OnePatientSearchField, 3);
    EXPECT_TRUE(w.pnlOnePatient->isVisible());
    EXPECT_FALSE(w.pnlPatients->isVisible());
    // QWidget::focusWidget() gives the window's own last focused child, so the check does not
    // depend on the window being the active one on the desktop.
    EXPECT_EQ(w.focusWidget(), w.edFindMedCard);
}

TEST_F(MainWindowShellTest, CloseAsksOnlyWhenAllowedAndNotDuringABulkUpdate)
{
    TfmMain &w = openWindow();
    ASSERT_TRUE(w.CloseAllowed);

    // A visible progress bar is enough to refuse the close, and it does so before any question:
    // the message list stays empty.
    w.prbForUpdate->show();
    EXPECT_FALSE(w.close());
    EXPECT_TRUE(messages.records().empty());
    w.prbForUpdate->hide();

    messages.queueAnswer(MessageButton::No);
    EXPECT_FALSE(w.close());
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Вы действительно хотите завершить работу программы ?"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Подтверждение"));
    EXPECT_EQ(messages.records()[0].defaultButton, MessageButton::No);
    EXPECT_TRUE(dm->IsConnected());

    // "Выход" (Ctrl+X, also in a text box, where it would cut) and Esc in
    // the quick-search box or the grid ask the same question.
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"Выход", [&w] { w.acExit->trigger(); }},
        {"Ctrl+X in the quick search", [&w] { QTest::keyClick(w.edFindText, Qt::Key_X, Qt::ControlModifier); }},
        {"Esc in the quick search", [&w] { QTest::keyClick(w.edFindText, Qt::Key_Escape); }},
        {"Esc in the grid", [&w] { QTest::keyClick(w.dbgPatients, Qt::Key_Escape); }},
    };
    // Each way starts with cleared messages and its own queued No, so the comparison proves
    // exactly one question per way. The actions and keys return no result, so visibility shows
    // that the window stayed open.
    for (const auto &[way, run] : ways) {
        messages.clear();
        messages.queueAnswer(MessageButton::No);
        run();
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Вы действительно хотите завершить работу программы ?")})
            << way;
        EXPECT_TRUE(w.isVisible()) << way;
    }

    messages.queueAnswer(MessageButton::Yes);
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(dm->IsConnected());
    // The default is an empty string, so an entry that was not stored fails the comparison.
    EXPECT_EQ(stat().ReadString(QStringLiteral("LAST_LOGIN"), QStringLiteral("Name"), QString()), QStringLiteral("ADMIN"));
}

TEST_F(MainWindowShellTest, BeforeTheFirstActivationTheWindowClosesSilently)
{
    // Only the surroundings are started; the window is constructed here but neither shown nor
    // activated. CloseAllowed is then still false, which means closing without the question, not a
    // refusal to close.
    start();
    TfmMain w;
    EXPECT_FALSE(w.CloseAllowed);
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(messages.records().empty());
}

TEST_F(MainWindowShellTest, BranchWorkstationOnTheCentralDatabaseAsksToMarkIt)
{
    stat().WriteBool(QStringLiteral("FILIAL"), QStringLiteral("IS_FILIAL"), true);
    // The answer is queued before openWindow because the question comes up during the opening
    // itself.
    messages.queueAnswer(MessageButton::No);
    TfmMain &w = openWindow();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text,
              QStringLiteral("Попытка соединения с БД ЦЕНТРа в ФИЛИАЛе. \rЗаписать в БД признак ФИЛИАЛа ?"));
    EXPECT_EQ(messages.records()[0].defaultButton, MessageButton::No);
    // Declined: the program ends without the close question.
    EXPECT_FALSE(w.CloseAllowed);
    EXPECT_FALSE(w.isVisible());
    // The patient generator tells whether the database was marked: below 1500000000 after the No,
    // at or above it after the Yes further down.
    EXPECT_LT(PatientRoutines(*dm).GetPatientGeneratorValue().value, 1500000000);

    messages.clear();
    messages.queueAnswer(MessageButton::Yes);
    // The No left no mark in the database, so activating the same window again repeats the
    // question, this time answered Yes.
    w.FormActivate();
    EXPECT_TRUE(w.CloseAllowed);
    EXPECT_GE(PatientRoutines(*dm).GetPatientGeneratorValue().value, 1500000000);
    EXPECT_EQ(w.stbCurrentHospital->panelText(1), QStringLiteral("ФИЛИАЛ: ") + CurrentLpuFullName);
    // Marked: the next activation asks nothing.
    messages.clear();
    w.FormActivate();
    EXPECT_TRUE(messages.records().empty());
}

TEST_F(MainWindowShellTest, SettingTheBranchFlagShowsTheBranchCommandsAtOnce)
{
    TfmMain &w = openWindow();
    ASSERT_FALSE(w.IsFilialWorkstation);
    EXPECT_FALSE(w.actionNamed(QStringLiteral("acExportFilialData"))->isVisible());
    messages.clear();
    messages.queueAnswer(MessageButton::Yes);
    // The caption and the export command are checked straight after the trigger, with no update
    // call between; miImportSch is checked only after aclPatientsUpdate.
    w.actionNamed(QStringLiteral("acSetFilial"))->trigger();
    EXPECT_TRUE(w.IsFilialWorkstation);
    EXPECT_EQ(w.stbCurrentHospital->panelText(1), QStringLiteral("ФИЛИАЛ: ") + CurrentLpuFullName);
    EXPECT_TRUE(w.actionNamed(QStringLiteral("acExportFilialData"))->isVisible());
    w.aclPatientsUpdate();
    EXPECT_TRUE(w.actionNamed(QStringLiteral("miImportSch"))->isVisible());
    EXPECT_TRUE(stat().ReadBool(QStringLiteral("FILIAL"), QStringLiteral("IS_FILIAL"), false));
    EXPECT_GE(PatientRoutines(*dm).GetPatientGeneratorValue().value, 1500000000);
    // Two records are expected: the question answered Yes, then the confirmation, of which only
    // the ending is compared. The assert protects the index below.
    ASSERT_EQ(messages.records().size(), 2u);
    EXPECT_TRUE(messages.records()[1].text.endsWith(QStringLiteral(" установлен признак ФИЛИАЛа.")));
}

// Without a connection, database administration stays reachable only while
// nobody is logged in; a logged-in user keeps exactly his own rights.
class UnconnectedMainWindowTest : public platform::ui::testkit::MessagesTest
{
protected:
    void TearDown() override
    {
        // Activation without a connection writes rights into the global CurrentUser, so it is
        // reset before the next test can see them.
        CurrentUser = TUserInfo{};
        MessagesTest::TearDown();
    }
};

TEST_F(UnconnectedMainWindowTest, AdministrationRightsOnlyWhileNobodyIsLoggedIn)
{
    // The whole test rests on there being no data module; one left by an earlier test would change
    // what activation does.
    ASSERT_EQ(Datamod, nullptr);
    TfmMain w;
    CurrentUser = TUserInfo{};
    w.FormActivate();
    EXPECT_FALSE(w.DatabaseConnected);
    EXPECT_TRUE(CurrentUser.DB_PLACE_VIEW);
    EXPECT_TRUE(CurrentUser.DB_PLACE_EDIT);
    EXPECT_EQ(w.stbMainFM->panelText(3), QStringLiteral("не задана, см. \"Администрирование БД\""));
    EXPECT_EQ(w.stbMainFM->panelText(4), QStringLiteral("Соединение с БД: отсутствует"));

    // Drops the rights granted by the first activation. Without this reset they would still be
    // true below and hide whether the second activation granted them to a logged-in user.
    CurrentUser = TUserInfo{};
    CurrentUser.Login = QStringLiteral("IVANOV");
    CurrentUser.UserType = 2;
    w.FormActivate();
    EXPECT_FALSE(CurrentUser.DB_PLACE_VIEW);
    EXPECT_FALSE(CurrentUser.DB_PLACE_EDIT);
}

} // namespace
