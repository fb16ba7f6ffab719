// The peer of Vellor's start-up: a minimal Qt widgets dialog with a name, a
// password and two buttons, shown modal.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("MinimalDialog"));
    dialog.setWindowTitle(QStringLiteral("Регистрация пользователя"));
    auto *form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Имя"), new QLineEdit(&dialog));
    auto *password = new QLineEdit(&dialog);
    password->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("Пароль"), password);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    return dialog.exec() == QDialog::Accepted ? 0 : 1;
}
