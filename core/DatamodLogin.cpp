// The login dialog's three attempts; the check of a name and password and
// what a successful login loads are UserRoutines'.
#include "core/TDatamod.h"

#include "core/TLoginFM.h"
#include "core/routines/UserRoutines.h"

#include "platform/ui/Messages.h"

#include <QCoreApplication>
#include <QLineEdit>

namespace {

const QString kNotFound = QStringLiteral("Не найдены ИМЯ/ПАРОЛЬ пользователя");
const QString kRefused = QStringLiteral("Совершены 3 попытки зарегистрироваться\n\n"
                                        "В регистрации отказано: обратитесь к администратору системы");

} // namespace

bool TDatamod::ShowLoginDialog()
{
    TLoginFM dialog;
    dialog.edName->setText(
        m_statIni.ReadString(QStringLiteral("LAST_LOGIN"), QStringLiteral("Name"), QStringLiteral("Admin")));

    bool loggedIn = false;
    bool cancelled = false;
    for (int attempt = 1;; ++attempt) {
        if (dialog.exec() != QDialog::Accepted) {
            cancelled = true;
            break;
        }
        UserRoutines users(*this);
        if (users.CheckUserLogin(dialog.edName->text(), dialog.edPassword->text())) {
            users.LoadUserInitialValues();
            loggedIn = true;
            break;
        }
        platform::ui::messages().show(
            platform::ui::Message{platform::ui::kErrorCaption, kNotFound, platform::ui::MessageIcon::Error});
        if (attempt == 3)
            break;
    }
    if (loggedIn)
        return true;
    if (!cancelled)
        platform::ui::information(kRefused, platform::ui::kInformationCaption);
    TerminateRequested = true;
    QCoreApplication::quit();
    return false;
}
