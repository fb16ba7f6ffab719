// The login dialog "Регистрация пользователя": a name and a password. The
// data module runs it (ShowLoginDialog) and checks what was typed.
#pragma once

#include <QDialog>

class QLineEdit;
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
    // After every key release in either edit: the password and "Применить"
    // are usable only while a name is there.
    void edNameKeyUp();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void setDefaultButton(QPushButton *button);
};
