// "Пользователи, их пароли и права": the users of the database
// (Datamod->cdsUsers), their registration through TUserParamsFM and their
// individual rights through TUserRightsFM. Changes need USERS_EDIT; the
// user "ADMIN" (in any letter case) can be neither changed nor deleted.
#pragma once

#include <QDialog>
#include <QStringList>

class QAction;
class QToolBar;
class TUserParamsFM;
namespace platform::ui { class DataGrid; }

class TUsersFM : public QDialog
{
    Q_OBJECT
public:
    explicit TUsersFM(QWidget *parent = nullptr);
    ~TUsersFM() override;

    // Writes the defaults of the type into the current row of FcdsUserRights
    // (put into insert or edit state by the caller), posts and applies it.
    // False when the database refused the row (reported, nothing pending).
    bool ApplyDefaultRights(quint8 UserType);

    QToolBar *ToolBar1 = nullptr;
    platform::ui::DataGrid *dbgUsers = nullptr;
    QAction *acAddUser = nullptr;
    QAction *acChangeUser = nullptr;
    QAction *acDelUser = nullptr;
    QAction *acExit = nullptr;
    // The names of the user types 0 to 4, filled at creation.
    QStringList TypeNames;

public slots:
    void FormCreate();
    void acAddUserExecute();
    void acChangeUserExecute();
    void acDelUserExecute();
    void acExitExecute();
    void acAddUserUpdate();
    void acChangeUserUpdate();
    void acDelUserUpdate();
    void dbgUsersColumns2EditButtonClick();
    // Runs the three update handlers (after every move and change of the list).
    void UpdateActions();

private:
    void buildUi();
    void prepareDialog(TUserParamsFM &dialog);
    QString currentLogin() const;
    bool m_changeUpdateDetached = false;
};
