// The login dialog "Регистрация пользователя": a name and a password.
// ShowLoginDialog runs it and has the data module check what was typed.
#pragma once

#include <QDialog>

class QLineEdit;
class TDatamod;
class QPushButton;

class TLoginFM : public QDialog
{
    Q_OBJECT
public:
    explicit TLoginFM(QWidget *parent = nullptr);

    QLineEdit *edName = nullptr;
    QLineEdit *edPassword = nullptr;
    QPushButton *bOK = nullptr;
    QPushButton *bCancel = nullptr;

    void FormShow();
    // At every change of the name: the password and "Применить" are
    // usable only while a name is there.
    void edNameKeyUp();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildUi();
    void setDefaultButton(QPushButton *button);
};

// The login dialog with up to three attempts, each checked by the data
// module (CheckUserLogin, then LoadUserInitialValues); true when a user
// logged in. Otherwise the data module's TerminateRequested is set (the
// caller ends the program).
bool ShowLoginDialog(TDatamod &datamod);
