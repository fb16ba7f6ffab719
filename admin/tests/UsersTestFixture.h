// A connected data module over fresh databases for the users window, its
// dialog and the rights editor, with the current user allowed to change
// users, and helpers that make users and rights rows.
#pragma once

#include "core/testing/DatamodTest.h"
#include "core/qelCommon.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

class UsersTestFixture : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        if (HasFatalFailure())
            return;
        startWithoutLogin();
        ASSERT_TRUE(dm->IsConnected()) << dm->LastConnectionError.toStdString();
        CurrentUser = TUserInfo{};
        CurrentUser.Login = QStringLiteral("ADMIN");
        CurrentUser.USERS_VIEW = true;
        CurrentUser.USERS_EDIT = true;
    }

    // A user written straight to the database; the module's lists are
    // re-read so the windows see it.
    void addUser(int id, const QString &login, int type, const QVariant &password = {},
                 const QString &fio = QStringLiteral("Иванов И.И."))
    {
        DatamodTest::addUser(id, login, password, type, fio);
        reload();
    }
    // A rights row with every right `value` (NULL when invalid).
    void addRights(int id, const QVariant &value)
    {
        DatamodTest::addRights(id, value);
        reload();
    }
    QVariant right(int id, const QString &column)
    {
        return scalar(QStringLiteral("SELECT \"%1\" FROM USER_RIGHTS WHERE ID_USER_RIGHTS = ?").arg(column), {id});
    }
    void reload()
    {
        for (auto *ds : {dm->cdsUsers, dm->FcdsUserRights}) {
            ds->Close();
            ds->Open();
        }
    }
    // Runs `step` on the modal window once the next modal loop starts; a
    // window still open after the step is closed, so a test never hangs.
    void whenModal(std::function<void(QWidget *)> step)
    {
        QTimer::singleShot(0, [step] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w) {
                ADD_FAILURE() << "no modal window";
                return;
            }
            step(w);
            if (w->isVisible() && QApplication::activeModalWidget() == w)
                w->close();
        });
    }
};
