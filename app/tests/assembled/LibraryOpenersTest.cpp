// The commands of the main window whose windows belong to other libraries,
// opened for the current patient through the real menus and toolbar of the
// assembled program: the window each opens with its caption, or the message
// that stops it, and what the opener leaves behind.
#include "app/tests/assembled/MainWindowFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/CurrentPatient.h"
#include "core/qelCommon.h"
#include "core/testing/DomainRows.h"
#include "platform/db/dataset/DataSetProvider.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "schedule/ScheduleData.h"
#include "schedule/TScheduleDoctorForm.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

namespace {

using platform::db::ClientDataSet;

// Runs commands of the main window whose windows live in other libraries and checks the window
// class, caption or message, and the state left behind. The first test goes through a table of
// commands, with a timer that notes and closes each modal window from inside its own event loop.
// The other tests cover the right that enables the dispensary command and the card following
// changes reported through currentPatient(). The data module, the current user and the viewer's
// table name are shared state, so rows of the table can depend on those before them.
class LibraryOpenersTest : public MainWindowTest
{
protected:
    int currentIdp() const { return dm->cdsPatient->FieldByName(QStringLiteral("IDP")).AsInteger(); }
};

// What a modal window showed when it came up, and what the program was in.
struct Opened
{
    // The class name comes from the window's meta object, so the test needs no header for most of
    // the windows it names.
    QString window;  // class name
    QString title;
    // Whether cdsPatient had an AfterScroll handler while the window was open, that is, whether
    // the main window was still following the patient list.
    bool patientScrollAttached = false;
};

TEST_F(LibraryOpenersTest, EachCommandOpensItsWindowForTheCurrentPatientOrSaysWhyNot)
{
    addPatient(1, QStringLiteral("Абрамов"), QStringLiteral("Иван"), QStringLiteral("Петрович"));
    addPatient(2, QStringLiteral("Борисова"), QStringLiteral("Анна"));
    // The user keeps the ambulance calls and the immunisation; the booking
    // goes through the booking window.
    main().execute(QStringLiteral("EXECUTE PROCEDURE INITIAL_INS(0)"));
    platform::db::testing::byHand(main(), QStringLiteral("UPDATE INITIAL SET SMP_ACTIVE = 1, IMMUN = 1, TIP_SCHEDULE = 0 WHERE USER_ID = 0"));
    TfmMain &w = openWindow();
    ASSERT_EQ(currentIdp(), 1);
    // One schedule element, so that the booking window has something to show.
    core::testing::DoctorRow(main(), 1).name(QStringLiteral("Врачев")).insert();
    ScheduleData(*dm).InsertElement(1, QStringLiteral("0"), QStringLiteral("1"));
    // The element's key is kept for the queue row below, which assigns this schedule to the user.
    const int element = main().scalar(QStringLiteral("SELECT ID_ELEMENT FROM SCHEDULE_MASTER")).toInt();

    // Each modal window is noted and closed; a row may act in it first, or
    // close it itself (true).
    std::function<bool(QDialog *)> inWindow;
    QList<Opened> opened;
    QTimer closer;
    closer.setInterval(10);
    // A triggered command does not return while its modal window is open, but timers still fire in
    // that window's event loop. This handler is therefore what lets the loop over the cases go on.
    // Ticks with no modal window do nothing.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        // Noted before the window is acted on or closed, since the title and the handler may be
        // different afterwards.
        opened << Opened{QString::fromLatin1(dialog->metaObject()->className()), dialog->windowTitle(),
                         bool(dm->cdsPatient->AfterScroll)};
        // A callback that returns true has closed the window itself. After false, or without a
        // callback, the window is rejected here; otherwise the command would never return.
        if (!inWindow || !inWindow(dialog))
            dialog->reject();
    });
    closer.start();

    const auto department = [this] {
        platform::db::testing::RowBuilder(main(), QStringLiteral("OTDEL"))
            .set(QStringLiteral("ID"), 1)
            .set(QStringLiteral("KOD"), 1)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапия"))
            .insert();
        // The row was added past the data set, which may have been opened empty by the case
        // before. Closing it forces a fresh read.
        dm->dataSet(QStringLiteral("cdsOtdel"))->Close();
    };
    // The message shows the path with the platform's own separators, so the expected text is built
    // the same way.
    const QString lgotaFile = QDir::toNativeSeparators(QDir(home.path()).filePath(QStringLiteral("full_dlo.dbf")));

    struct Case
    {
        const char *name;
        // How the user runs it: a menu's item by caption, else a toolbar
        // button, else the window's keys.
        const char *menu;
        // Looked up in the menu named above. Exactly one of the three ways is used per row, with
        // the menu tried first, then the button, then the keys.
        const char *caption;
        const char *button;
        std::function<void()> before;
        const char *window;       // the class opened, or nullptr
        // Compared as a beginning, so an empty string accepts whatever caption the window has.
        const char *title;        // its caption starts so
        // Filled in for rows without a window; in rows that open one it is not compared.
        QString message;          // what was said instead, or empty
        std::function<void(const Opened &)> after;
    };
    // The order of the rows matters. The stay command is tried without departments before they are
    // added, the queue without a schedule before the user gets one, and the last row expects the
    // table name that earlier viewer rows left behind.
    const Case cases[] = {
        {"hospital stays without departments", nullptr, nullptr, "tbHosp", {}, nullptr, nullptr,
         QStringLiteral("В системе отсутствует справочник отделений стационара!")},
        {"hospital stays", nullptr, nullptr, "tbHosp", department, "TStacionarFM", "Стационар: Абрамов Иван Петрович",
         {}, [&](const Opened &) {
             // The patient has no hospital stays here. The last test of the file sees 4 on the
             // same command once the data module's mark says that there are some.
             EXPECT_EQ(w.actionNamed(QStringLiteral("acHosp"))->property("imageIndex").toInt(), 3);
         }},
        {"the patient's ambulance calls", "miActions", "Вызовы СМП пациента", nullptr, {}, "TSMPCallsFM",
         "СМП: Абрамов И.П.", {}, [](const Opened &o) { EXPECT_TRUE(o.patientScrollAttached); }},
        {"all ambulance calls", "miActions", "Все вызовы СМП", nullptr, {}, "TSMPCallsFM", "Вызовы скорой помощи", {},
         [this](const Opened &o) {
             // While the list of all calls is open the handler is detached, so moving between
             // calls does not move the main window along. It must be attached again when the
             // window has closed.
             EXPECT_FALSE(o.patientScrollAttached) << "the list does not follow the calls";
             EXPECT_TRUE(dm->cdsPatient->AfterScroll) << "and follows the patients again";
         }},
        {"the dispensary rows", nullptr, nullptr, "tbDuch", {}, "TDispensaryFM",
         "Абрамов И.П. - Диспансерный учет", {}, {}},
        {"the schedule editor", "miAdmin", "Расписание", nullptr, {}, "TScheduleEditorForm", "", {}, {}},
        {"the booking hands a patient back", nullptr, nullptr, "tbShRec",
         [&] {
             // Plays the part of a booking made for patient 2: the key is left in the shared
             // context, and false lets the timer close the window. The main window is then
             // expected to move to that patient even though the dialog was rejected.
             inWindow = [](QDialog *) {
                 currentPatient().SchedulePrintPatientId = 2;
                 return false;
             };
         },
         "TScheduleRegistratorForm", "", {}, [&](const Opened &) {
             // Cleared at once, as the callback would otherwise also act in the windows of the
             // following rows.
             inWindow = nullptr;
             EXPECT_EQ(currentIdp(), 2);
             // Returns to patient 1, which the check at the end of the loop requires of each row.
             dm->cdsPatient->Locate(QStringLiteral("IDP"), 1);
         }},
        {"the queue without a schedule of one's own", nullptr, nullptr, "tbOcher", {}, nullptr, nullptr,
         QStringLiteral("У Вас нет расписания!\r\n\r\nОбратитесь к системному администратору.")},
        {"the queue hands the chosen patient back", nullptr, nullptr, "tbOcher",
         [&] {
             // Gives the user the schedule element made above. In the row before, the missing link
             // is what produced the message.
             platform::db::testing::byHand(main(), QStringLiteral("UPDATE USERS SET IDR = ? WHERE ID_USERS = ?"), {element, CurrentUser.ID});
             inWindow = [](QDialog *queue) {
                 // The cast is unchecked and relies on this command opening the queue window.
                 // Unlike in the booking row, the patient is handed over by the window itself, and
                 // it has to be accepted.
                 static_cast<TScheduleDoctorForm *>(queue)->ChosenPatientId = 2;
                 queue->accept();
                 return true;
             };
         },
         "TScheduleDoctorForm", "", {}, [&](const Opened &) {
             inWindow = nullptr;
             EXPECT_EQ(currentIdp(), 2);
             dm->cdsPatient->Locate(QStringLiteral("IDP"), 1);
         }},
        {"the vaccination card", nullptr, nullptr, "tbRegisterLgotaPatients",
         [] { currentPatient().HomeCallCloseMode = 1; }, "TfrmMain", "Карта прививок: Абрамов", {},
         [](const Opened &) { EXPECT_EQ(currentPatient().HomeCallCloseMode, 0); }},
        {"the federal privileged list without its file", "miActions", "Полный файл льготников", nullptr, {}, nullptr,
         nullptr, QStringLiteral("Файл льготников \"") + lgotaFile + QStringLiteral("\" не найден!")},
        {"federal medical organisations", "miReferences", "МТР медицинские организации", nullptr, {}, "TfmMOF",
         "Медицинские организации", {}, {}},
        {"care tariffs", "miReferences", "Тарифы медицинской помощи", nullptr, {}, "TfmTarif", "", {}, {}},
        {"service tariffs", "miReferences", "Тарифы медуслуг", nullptr, {}, "TfmTarifusl", "", {},
         [](const Opened &) { EXPECT_EQ(TariffServicesMode, 1); }},
        {"MRT tariffs", "miReferences", "Тарифы МРТ", nullptr, {}, "TfmTarifusl", "", {},
         [](const Opened &) { EXPECT_EQ(TariffServicesMode, 2); }},
        {"dispanserisation tariffs", "miReferences", "Тарифы диспансеризаации", nullptr, {}, "TfmTarifDD", "", {}, {}},
        {"availability tariff", "miReferences", "Тариф доступности", nullptr, {}, "TfmTarDost", "", {}, {}},
        {"KSG groups", "miReferences", "Клинико-статистические группы (КСГ)", nullptr, {}, "TfmKSG", "", {}, {}},
        {"high-tech care kinds over VMP", "miReferences", "Виды ВМП", nullptr, {}, "TfmVMP",
         "Высокотехнол. медпомощь (ВМП)", {}, [this](const Opened &) {
             // The provider keeps the query after the window has closed, which shows that this
             // window took its rows from VMP through the service tariffs' provider.
             EXPECT_EQ(dm->provider(QStringLiteral("FdspTarifusl"))->DataSet()->CommandText(),
                       QStringLiteral("select * from VMP"));
         }},
        {"services V001 in the viewer", "miReferences", "Мед. услуги (V001)", nullptr, {}, "TfmKSGview", "", {},
         [](const Opened &) { EXPECT_EQ(ViewerTableName, QStringLiteral("V001")); }},
        {"diagnostic tariffs in the viewer", "miReferences", "Тарифы на диаг.исследования", nullptr, {}, "TfmKSGview",
         "", {}, [](const Opened &) { EXPECT_EQ(ViewerTableName, QStringLiteral("Prskdiag")); }},
        {"materials tariffs in the viewer", "miReferences", "Тарифы на материалы", nullptr, {}, "TfmKSGview", "", {},
         {}},
        {"the hidden service viewer by its keys", nullptr, nullptr, nullptr, {}, "TfmKSGview", "", {},
         [](const Opened &) { EXPECT_EQ(ViewerTableName, QStringLiteral("Prskdiag")) << "as the last caller left it"; }},
    };

    // A failed ASSERT leaves the whole test, so later rows do not run; a failed EXPECT lets the
    // loop go on. The trace names the row in either case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before)
            c.before();
        // Both records start empty for each row, so the single window or message found afterwards
        // belongs to this command.
        opened.clear();
        messages.clear();
        // Works out the enabled state of the commands again after the preparation; the checks
        // below rely on it.
        w.aclPatientsUpdate();
        if (c.menu) {
            QAction *item = menuItem(w, c.menu, QString::fromUtf8(c.caption));
            ASSERT_NE(item, nullptr);
            ASSERT_TRUE(item->isEnabled());
            item->trigger();
        } else if (c.button) {
            // (The bar may have folded the button away on a small screen.)
            auto *button = w.findChild<QToolButton *>(QString::fromLatin1(c.button));
            ASSERT_NE(button, nullptr);
            // The action behind the button is triggered instead of the button being clicked, so a
            // button folded away still works. Its visibility and enabled state are checked on the
            // action for the same reason.
            QAction *command = button->defaultAction();
            ASSERT_TRUE(command->isVisible() && command->isEnabled());
            command->trigger();
        } else {
            // "Служебные процедуры" is hidden: Ctrl+Alt+M runs it.
            auto *keys = w.findChild<QShortcut *>(QStringLiteral("miKonvKeys"));
            ASSERT_NE(keys, nullptr);
            // The signal is sent directly, so the test does not depend on keyboard focus.
            emit keys->activated();
        }
        if (c.window) {
            // Must hold before opened[0] is read. If no window came up, the messages printed here
            // tell what stopped the command.
            ASSERT_EQ(opened.size(), 1) << messages.texts().join(QLatin1Char('\n')).toStdString();
            EXPECT_EQ(opened[0].window, QString::fromLatin1(c.window));
            EXPECT_TRUE(opened[0].title.startsWith(QString::fromUtf8(c.title))) << opened[0].title.toStdString();
        } else {
            EXPECT_TRUE(opened.isEmpty());
            // Exactly one message with this text: a second one would fail the comparison as well.
            EXPECT_EQ(messages.texts(), QStringList{c.message});
        }
        if (c.after)
            c.after(opened.value(0));
        // The current patient stays (the booking's row moves back itself).
        EXPECT_EQ(currentIdp(), 1);
    }
}

// Switches the user's right on and off within one open window. The command does not follow the
// flag by itself, so its state is worked out again by aclPatientsUpdate() after each change.
TEST_F(LibraryOpenersTest, DispensaryRowsNeedTheRightToView)
{
    addPatient(1, QStringLiteral("Абрамов"), QStringLiteral("Иван"));
    TfmMain &w = openWindow();
    QAction *command = w.actionNamed(QStringLiteral("acDispensary"));
    CurrentUser.DISP_VIEW = true;
    w.aclPatientsUpdate();
    EXPECT_TRUE(command->isEnabled());
    CurrentUser.DISP_VIEW = false;
    w.aclPatientsUpdate();
    EXPECT_FALSE(command->isEnabled());
}

// Checks both directions of the shared context: the main window reports the patient it shows, and
// changes reported by other windows appear on the card. The card must stay in viewing state
// throughout, because a policy replaced elsewhere is not an edit made here.
TEST_F(LibraryOpenersTest, TheCardShowsWhatOtherWindowsChangedOfTheCurrentPatient)
{
    addPatient(1, QStringLiteral("Абрамов"), QStringLiteral("Иван"));
    addPatient(2, QStringLiteral("Борисова"), QStringLiteral("Анна"));
    TfmMain &w = openWindow();
    // The window tells the context whom it shows, and follows his moves.
    EXPECT_EQ(currentPatient().Key(), 1);
    EXPECT_EQ(currentPatient().Titles().district, w.lbDistr->text());
    dm->cdsPatient->Locate(QStringLiteral("IDP"), 2);
    // Moving to another row updates the context as well. She has no patronymic, so the caption has
    // one initial.
    EXPECT_EQ(currentPatient().CaptionName(), QStringLiteral("Борисова А."));

    // A replaced policy shows on the card without starting an edit there.
    currentPatient().SetPolicy(QStringLiteral("СК Надежда"), QDate(2024, 1, 1), QDate(2030, 12, 31));
    EXPECT_EQ(w.laInsuarance->text(), QStringLiteral("СК Надежда"));
    EXPECT_EQ(w.dtePoliceBegin->value().toDate(), QDate(2024, 1, 1));
    EXPECT_EQ(w.dtePoliceEndDate->value().toDate(), QDate(2030, 12, 31));
    EXPECT_EQ(w.PatientCardState, TfmMain::CardViewing);
    // The new policy is shown without putting the data set into edit, so there is nothing to post
    // or cancel afterwards.
    EXPECT_EQ(dm->cdsPatient->State(), platform::db::DataSetState::Browse);

    // Changed rows of the patient: the marks of the data module shown anew.
    dm->LastPatientScroll.HospitalStaysEmpty = false;
    currentPatient().NotifyDataChanged();
    EXPECT_EQ(w.actionNamed(QStringLiteral("acHosp"))->property("imageIndex").toInt(), 4);
}

} // namespace
