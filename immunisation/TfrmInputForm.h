// The one-line prompt of the immunisation books: "Выбрать" (Enter) returns
// the text, "Отмена" (Esc) nothing; a blank text is refused and the dialog
// stays open.
#pragma once

#include <QDialog>

class QLineEdit;

class TfrmInputForm : public QDialog
{
    Q_OBJECT
public:
    TfrmInputForm(QWidget *owner, const QString &caption, const QString &text);
    static TfrmInputForm *CreateInput(QWidget *owner, const QString &caption, const QString &text);

    QLineEdit *edtInput = nullptr;
    QString Text() const;

    void accept() override;
};

// Shows the prompt modally with `text` selected; the text entered on
// "Выбрать", empty when the user leaves with "Отмена".
QString InputText(const QString &caption, const QString &text, QWidget *owner = nullptr);
