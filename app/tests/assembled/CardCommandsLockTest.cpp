// The card's lock holds for the commands themselves, not only their menus:
// no key, menu item, button or pop-up writes a patient row past the card
// check or without the command's right, in any state of the card.
#include "app/tests/assembled/MainWindowFixture.h"

#include "classifiers/TfmPrik.h"
#include "core/UserRights.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "references/TReferencesFM.h"

#include <QCheckBox>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QShortcut>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>

namespace {

using platform::db::DataSetState;
using platform::ui::MessageButton;

// Says yes to every question and cancels every input and chooser, so that
// a command goes as far as it can.
class YesToEverything : public platform::ui::MessageService
{
public:
    MessageButton show(const platform::ui::Message &m) override
    {
        texts << m.text;
        return m.buttons.testFlag(MessageButton::Yes) ? MessageButton::Yes : MessageButton::Ok;
    }
    std::optional<QString> inputText(const platform::ui::InputRequest &) override { return std::nullopt; }
    std::optional<QString> chooseFile(const platform::ui::FileRequest &) override { return std::nullopt; }
    QStringList texts;
};

// Plays the user in every dialog a command opens: the attachment dialog
// attaches (or, as the death dialog, marks the death), a reference book
// hands over its current row, anything else is left with Cancel.
class DialogDriver : public QObject
{
public:
    DialogDriver() { qApp->installEventFilter(this); }
    ~DialogDriver() override { qApp->removeEventFilter(this); }
    QStringList shown;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (event->type() == QEvent::Show && dialog && dialog->isModal())
            QTimer::singleShot(0, dialog, [this, dialog] { play(dialog); });
        return false;
    }

private:
    void play(QDialog *dialog)
    {
        shown << QString::fromLatin1(dialog->metaObject()->className());
        if (auto *prik = qobject_cast<TfmPrik *>(dialog)) {
            prik->dtePrik->setValue(QDate(2026, 1, 15));
            prik->cbPolka->setChecked(true);
            prik->edMKBKill->setText(QStringLiteral("I21.0"));
            if (prik->bnPrik->isVisible() && prik->bnPrik->isEnabled())
                prik->bnPrik->click();
            else
                prik->bnOK->click();
        } else if (qobject_cast<TReferencesFM *>(dialog)) {
            dialog->accept();
        }
        if (dialog->isVisible())
            dialog->reject();
    }
};

class CardLockTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        addPatient(1, QStringLiteral("Замков"), QStringLiteral("Иван"), {}, [](auto &row) {
            row.set(QStringLiteral("GENDER"), QStringLiteral("Мужской"))
                .set(QStringLiteral("BIRTHDAY"), QDate(1970, 1, 1))
                .set(QStringLiteral("SOCIAL_STATUS_KOD"), 1);
        });
        main().execute(QStringLiteral("INSERT INTO HOSPITAL (ID, KOD, NAME) VALUES (1, 57, 'Поликлиника')"));
    }
    // What the database holds of the patients, to compare after a command.
    QString stored()
    {
        const auto rows = main().query(QStringLiteral(
            "SELECT IDP, LAST_NAME, IS_DEAD, DATE_DELETE, UPDATE_DATE, DATEPRIK, MY_HOSPITAL_KOD, ANY_TEXT "
            "FROM PATIENT ORDER BY IDP"));
        QStringList out;
        for (const auto &row : rows.rows) {
            QStringList values;
            for (const QVariant &v : row)
                values << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            out << values.join(QLatin1Char('|'));
        }
        return out.join(QLatin1Char('\n'));
    }
    // The card as the user leaves it: the surname blanked in an edit, or a
    // new patient without a name.
    void blankSurname(TfmMain &w)
    {
        w.edDBLastName->setFocus();
        w.edDBLastName->selectAll();
        QTest::keyClick(w.edDBLastName, Qt::Key_Backspace);
    }
    void startEditing(TfmMain &w) { blankSurname(w); }
    void startAdding(TfmMain &w) { w.acAddPatientExecute(); }
    // Back to viewing the stored patient.
    void backToViewing(TfmMain &w)
    {
        if (dm->cdsPatient->State() != DataSetState::Browse)
            w.acCancelUpdateExecute();
        // As after a closed window: the card follows the user's rights again
        // (an activation of an earlier state may have run with other ones).
        w.FormActivate();
        dm->cdsPatient->Locate(QStringLiteral("IDP"), 1);
        w.aclPatientsUpdate();
    }
    // Every command of the window that can run now: the enabled actions
    // and the keys of hidden items.
    QStringList runnableCommands(TfmMain &w)
    {
        QStringList names;
        for (QAction *a : w.findChildren<QAction *>()) {
            if (a->objectName().isEmpty() || a->isSeparator() || a->menu() || !a->isEnabled())
                continue;
            if (a->property("place").isValid() || a->objectName().endsWith(QLatin1String("Place")))
                continue;
            if (!names.contains(a->objectName()))
                names << a->objectName();
        }
        for (QShortcut *keys : w.findChildren<QShortcut *>()) {
            const QString item = keys->objectName().chopped(4); // "...Keys"
            QAction *a = w.findChild<QAction *>(item);
            if (keys->isEnabled() && a && a->property("commandEnabled").toBool() && !names.contains(item))
                names << QStringLiteral("keys:") + item;
        }
        return names;
    }
    void run(TfmMain &w, const QString &command)
    {
        if (command.startsWith(QLatin1String("keys:"))) {
            auto *keys = w.findChild<QShortcut *>(command.mid(5) + QStringLiteral("Keys"));
            ASSERT_NE(keys, nullptr);
            emit keys->activated();
            return;
        }
        QAction *a = nullptr;
        for (QAction *candidate : w.findChildren<QAction *>())
            if (candidate->objectName() == command && candidate->isEnabled())
                a = candidate;
        ASSERT_NE(a, nullptr) << command.toStdString();
        a->trigger();
    }
};

TEST_F(CardLockTest, DeathMarkAndAttachmentKeysDoNothingWhileACardIsEditedOrAdded)
{
    TfmMain &w = openWindow();
    w.BindCard();
    const QString before = stored();
    DialogDriver driver;
    const struct
    {
        const char *state;
        std::function<void(TfmMain &)> begin;
        DataSetState expected;
    } states[] = {
        {"edit", [this](TfmMain &w) { startEditing(w); }, DataSetState::Edit},
        {"insert", [this](TfmMain &w) { startAdding(w); }, DataSetState::Insert},
    };
    for (const auto &s : states) {
        SCOPED_TRACE(s.state);
        s.begin(w);
        ASSERT_EQ(dm->cdsPatient->State(), s.expected);
        for (const char *name : {"acKill", "acPrikrep", "acDelPatient", "acAddPatient"})
            EXPECT_FALSE(w.actionNamed(QString::fromLatin1(name))->isEnabled()) << name;
        // Alt+X (death mark), Alt+Z (attachment), Ctrl+D, Ctrl+A.
        QTest::keyClick(&w, Qt::Key_X, Qt::AltModifier);
        QTest::keyClick(&w, Qt::Key_Z, Qt::AltModifier);
        QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier);
        QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier);
        EXPECT_TRUE(driver.shown.isEmpty()) << driver.shown.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(dm->cdsPatient->State(), s.expected);
        w.acCancelUpdateExecute();
        EXPECT_EQ(stored(), before);
        // The commands come back with the viewing card (the next idle
        // moment's update).
        w.aclPatientsUpdate();
        EXPECT_TRUE(w.actionNamed(QStringLiteral("acKill"))->isEnabled());
        EXPECT_TRUE(w.actionNamed(QStringLiteral("acPrikrep"))->isEnabled());
    }
}

TEST_F(CardLockTest, WritingCommandsNeedTheRightToChangePatients)
{
    TfmMain &w = openWindow();
    w.BindCard();
    const QString before = stored();
    CurrentUser.PAT_EDIT = false;
    w.aclPatientsUpdate();
    DialogDriver driver;
    for (const char *name : {"acKill", "acPrikrep", "acDelPatient", "acAddPatient"})
        EXPECT_FALSE(w.actionNamed(QString::fromLatin1(name))->isEnabled()) << name;
    // Called directly, the commands refuse as well.
    w.acKillExecute();
    w.acPrikrepExecute();
    w.acHospitalSelectExecute();
    w.acAddPatientExecute();
    EXPECT_TRUE(driver.shown.isEmpty()) << driver.shown.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(dm->cdsPatient->State(), DataSetState::Browse);
    EXPECT_EQ(stored(), before);
}

// Every command the window offers, in every state of the card, run as far
// as the user can take it: no patient row is written past the card check
// or without the right.
TEST_F(CardLockTest, NoCommandWritesAPatientPastTheCardCheckOrWithoutItsRight)
{
    TfmMain &w = openWindow();
    w.BindCard();
    YesToEverything answers;
    platform::ui::MessageService *scripted = platform::ui::setMessageService(&answers);
    auto restore = qScopeGuard([scripted] { platform::ui::setMessageService(scripted); });
    DialogDriver driver;
    const QString before = stored();
    const TUserInfo administrator = CurrentUser;
    TUserInfo withoutRights = CurrentUser;
    withoutRights.UserType = 2;
    for (const UserRightColumn &r : kUserRightColumns)
        withoutRights.*(r.right) = false;

    const struct
    {
        const char *state;
        const TUserInfo *user;
        std::function<void(TfmMain &)> begin;
    } states[] = {
        {"viewing, no rights", &withoutRights, [](TfmMain &) {}},
        {"editing, blank surname", &administrator, [this](TfmMain &w) { startEditing(w); }},
        {"adding, no name", &administrator, [this](TfmMain &w) { startAdding(w); }},
    };
    for (const auto &s : states) {
        SCOPED_TRACE(s.state);
        CurrentUser = *s.user;
        backToViewing(w);
        s.begin(w);
        const QStringList commands = runnableCommands(w);
        EXPECT_FALSE(commands.isEmpty());
        for (const QString &command : commands) {
            // "Выход", its question answered Yes, ends the program: it
            // writes no patient and leaves nothing to run after it.
            if (command == QLatin1String("acExit"))
                continue;
            SCOPED_TRACE(command.toStdString());
            CurrentUser = *s.user;
            backToViewing(w);
            s.begin(w);
            if (!command.startsWith(QLatin1String("keys:"))) {
                bool enabledNow = false;
                for (QAction *a : w.findChildren<QAction *>())
                    enabledNow |= a->objectName() == command && a->isEnabled();
                if (!enabledNow)
                    continue;
            }
            run(w, command);
            EXPECT_EQ(stored(), before);
        }
        // In a locked card only the card's own commands are left.
        if (s.user == &administrator)
            for (const QString &command : commands)
                EXPECT_TRUE(QStringList({"acSave", "acCancelUpdate", "acHospitalSelect", "acHospital", "acChangeLogin",
                                         "acExit", "acENP", "acTFOMS", "acFullAdr", "acGetFullAddr", "GetFullAddrFakt",
                                         "acSoglas", "acDetinv", "acAGFilter", "pmHelp", "pmAbout", "mHelp"})
                                .contains(command))
                    << command.toStdString();
    }
    CurrentUser = administrator;
    backToViewing(w);
}

} // namespace
