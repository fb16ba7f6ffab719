/*
 * Asks for a user name and password and gives three attempts before refusing entry.
 * ShowLoginDialog keeps one dialog for all attempts, starts it with the last used name and has
 * UserRoutines check each accepted entry. Inside the dialog the name field governs the rest:
 * without a name the password and the OK button are disabled and Cancel becomes the default
 * button. Cancelling or failing three times asks the application to end.
 */
#include "admin/TLoginFM.h"

#include "core/TDatamod.h"
#include "core/routines/UserRoutines.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/Keys.h"

#include <QCoreApplication>

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kRefused = QStringLiteral("Совершены 3 попытки зарегистрироваться\n\n"
                                        "В регистрации отказано: обратитесь к администратору системы");

} // namespace

TLoginFM::TLoginFM(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginFM"));
    setWindowTitle(QStringLiteral("Регистрация пользователя"));
    // Dialog border, no border icons, on top of everything.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    buildUi();
}

void TLoginFM::buildUi()
{
    auto *grid = new QGridLayout;
    QFont bold = font();
    bold.setBold(true);
    auto *laName = new QLabel(QStringLiteral("Имя"), this);
    laName->setFont(bold);
    auto *laPassword = new QLabel(QStringLiteral("Пароль"), this);
    laPassword->setFont(bold);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    grid->addWidget(laName, 0, 0);
    grid->addWidget(edName, 0, 1);
    grid->addWidget(laPassword, 1, 0);
    grid->addWidget(edPassword, 1, 1);

    bOK = new QPushButton(QStringLiteral("Применить"), this);
    bOK->setObjectName(QStringLiteral("bOK"));
    bCancel = new QPushButton(QStringLiteral("Отменить"), this);
    bCancel->setObjectName(QStringLiteral("bCancel"));
    connect(bOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
    setDefaultButton(bOK);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bOK);
    buttons->addWidget(bCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    namespace kit = platform::ui::kit;
    for (QLineEdit *edit : {edName, edPassword}) {
        // PageDown and PageUp move between the controls.
        kit::onKey(edit, Qt::Key_PageDown, [this] { return focusNextChild(); });
        kit::onKey(edit, Qt::Key_PageUp, [this] { return focusPreviousChild(); });
        // Enter presses the default button, which may be "Отменить".
        kit::onEnter(edit, [this] {
            // FormShow and edNameKeyUp move the default between the two buttons, so the choice is
            // made at the moment of the key press.
            QPushButton *button = bOK->isDefault() ? bOK : bCancel;
            if (button->isEnabled())
                button->click();
            return true;
        });
    }
    // The password and the buttons follow the name as it is typed.
    connect(edName, &QLineEdit::textChanged, this, &TLoginFM::edNameKeyUp);
}

// autoDefault has to move together with default: in a QDialog an auto-default button becomes the
// default one when it gets the focus, which would undo the choice.
void TLoginFM::setDefaultButton(QPushButton *button)
{
    bOK->setDefault(button == bOK);
    bOK->setAutoDefault(button == bOK);
    bCancel->setDefault(button == bCancel);
    bCancel->setAutoDefault(button == bCancel);
}

// Each exec shows the dialog again, so the state and the focus are set anew for every attempt.
void TLoginFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// The edit is enabled before it gets the focus, since a disabled widget cannot take it. With a
// name already filled in, the user starts at the password.
void TLoginFM::FormShow()
{
    if (!edName->text().trimmed().isEmpty()) {
        edPassword->setEnabled(true);
        bOK->setEnabled(true);
        setDefaultButton(bOK);
        edPassword->setFocus();
    } else {
        bOK->setEnabled(false);
        edPassword->setEnabled(false);
        setDefaultButton(bCancel);
        edName->setFocus();
    }
}

// Runs on any change of the text, including paste and setText. Emptying the name also wipes the
// password, so it is not carried over to another name.
void TLoginFM::edNameKeyUp()
{
    if (edName->text().isEmpty()) {
        edPassword->clear();
        edPassword->setEnabled(false);
        bOK->setEnabled(false);
        setDefaultButton(bCancel);
    } else {
        edPassword->setEnabled(true);
        bOK->setEnabled(true);
        setDefaultButton(bOK);
    }
}

bool ShowLoginDialog(TDatamod &datamod)
{
    TLoginFM dialog;
    dialog.edName->setText(
        datamod.StatIni().ReadString(QStringLiteral("LAST_LOGIN"), QStringLiteral("Name"), QStringLiteral("Admin")));

    bool loggedIn = false;
    bool cancelled = false;
    // The loop has no bound of its own; it ends by success, by cancel or at the third failure.
    // That third failure shows the usual error first and then kRefused, while a cancel shows
    // neither.
    for (int attempt = 1;; ++attempt) {
        if (dialog.exec() != QDialog::Accepted) {
            cancelled = true;
            break;
        }
        UserRoutines users(datamod);
        if (users.CheckUserLogin(dialog.edName->text(), dialog.edPassword->text())) {
            users.LoadUserInitialValues();
            loggedIn = true;
            break;
        }
        platform::ui::messages().show(
            platform::ui::Message{platform::ui::kErrorCaption, UserRoutines::kLoginNotFound, platform::ui::MessageIcon::Error});
        if (attempt == 3)
            break;
    }
    if (loggedIn)
        return true;
    if (!cancelled)
        platform::ui::information(kRefused, platform::ui::kInformationCaption);
    // QCoreApplication::quit has no effect before the main event loop has started, so the flag and
    // the false result carry the refusal to the caller as well.
    datamod.TerminateRequested = true;
    QCoreApplication::quit();
    return false;
}
