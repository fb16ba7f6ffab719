/*
 * Asks for one line of text in a modal dialog. InputText builds the form on the stack, runs it and
 * returns the text, while accept() holds back a blank entry.
 */
#include "immunisation/TfrmInputForm.h"

#include "platform/ui/Messages.h"
#include "platform/ui/kit/Forms.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kit = platform::ui::kit;

TfrmInputForm::TfrmInputForm(QWidget *owner, const QString &caption, const QString &text) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmInputForm"));
    setWindowTitle(caption);
    edtInput = kit::lineEdit(this, "edtInput");
    edtInput->setText(text);
    // The proposed text starts selected, so typing replaces it at once.
    edtInput->selectAll();
    auto *ok = kit::button(this, "btnOk", QStringLiteral("Выбрать"), true);
    ok->setDefault(true);
    auto *cancel = kit::button(this, "btnCancel", QStringLiteral("Отмена"));
    connect(ok, &QPushButton::clicked, this, &TfrmInputForm::accept);
    connect(cancel, &QPushButton::clicked, this, &TfrmInputForm::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(edtInput);
    layout->addLayout(buttons);
    resize(360, sizeHint().height());
}

// The form is created on the heap: an owner deletes it as its child, and without one the caller
// must.
TfrmInputForm *TfrmInputForm::CreateInput(QWidget *owner, const QString &caption, const QString &text)
{
    return new TfrmInputForm(owner, caption, text);
}

QString TfrmInputForm::Text() const
{
    return edtInput->text();
}

void TfrmInputForm::accept()
{
    // Trimming serves the test alone: "   " is refused, but " abc " is accepted and returned with
    // its spaces.
    if (edtInput->text().trimmed().isEmpty()) {
        platform::ui::information(QStringLiteral("Невозможно выбрать пустую строку"));
        return;
    }
    QDialog::accept();
}

QString InputText(const QString &caption, const QString &text, QWidget *owner)
{
    TfrmInputForm form(owner, caption, text);
    // Since accept() lets no blank text through, an empty result tells the caller that the prompt
    // was cancelled.
    return form.exec() == QDialog::Accepted ? form.Text() : QString();
}
