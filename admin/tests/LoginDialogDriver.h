// Plays the user at the login dialog (TLoginFM) over a connected data
// module's tests: each time the dialog is shown, the next step runs inside
// its modal loop.
#pragma once

#include "admin/TLoginFM.h"
#include "platform/ui/testkit/TestKit.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <deque>
#include <functional>

class LoginDialogDriver : public QObject
{
public:
    using Step = std::function<void(TLoginFM &)>;
    LoginDialogDriver() { qApp->installEventFilter(this); }
    ~LoginDialogDriver() override { qApp->removeEventFilter(this); }

    void then(Step step) { m_steps.push_back(std::move(step)); }
    // Types a name and password and presses "Применить".
    void login(const QString &name, const QString &password)
    {
        then([name, password](TLoginFM &f) {
            f.edName->clear();
            f.edPassword->clear();
            platform::ui::testkit::typeText(f.edName, name);
            platform::ui::testkit::typeText(f.edPassword, password);
            f.bOK->click();
        });
    }
    void cancel()
    {
        then([](TLoginFM &f) { f.bCancel->click(); });
    }
    int shows = 0;
    bool exhausted() const { return m_steps.empty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (auto *dialog = qobject_cast<TLoginFM *>(watched))
                QTimer::singleShot(0, dialog, [this, dialog] { next(*dialog); });
        return false;
    }

private:
    void next(TLoginFM &dialog)
    {
        ++shows;
        if (m_steps.empty()) {
            ADD_FAILURE() << "the login dialog was shown once more than expected";
            dialog.reject();
            return;
        }
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        step(dialog);
    }
    std::deque<Step> m_steps;
};
