/*
 * Asks for a name and optionally a code, and hands them back only when the user saved. Execute
 * fills the fields and runs the dialog; edChange then keeps the save button in step with the typed
 * text, and btnSaveClick makes the final duplicate check through CheckCode. When the code is
 * shown, the caller must set CodesList and OwnIndex before Execute.
 */
#include "references/TChangeParamsFM.h"

#include "platform/ui/Messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ui = platform::ui;

TChangeParamsFM::TChangeParamsFM(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ChangeParamsFM"));
    // CustomizeWindowHint drops the default title bar buttons, so the dialog is left through its
    // own two buttons or Esc.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    buildUi();
}

void TChangeParamsFM::buildUi()
{
    auto *layout = new QVBoxLayout(this);

    pnOldName = new QWidget(this);
    pnOldName->setObjectName(QStringLiteral("pnOldName"));
    auto *oldRow = new QHBoxLayout(pnOldName);
    oldRow->setContentsMargins(0, 0, 0, 0);
    oldRow->addWidget(new QLabel(QStringLiteral("Старое название :"), pnOldName));
    lbOldName = new QLabel(pnOldName);
    lbOldName->setObjectName(QStringLiteral("lbOldName"));
    oldRow->addWidget(lbOldName, 1);
    layout->addWidget(pnOldName);

    lbName = new QLabel(QStringLiteral("Название"), this);
    lbName->setObjectName(QStringLiteral("lbName"));
    layout->addWidget(lbName);
    edName = new QLineEdit(this);
    edName->setObjectName(QStringLiteral("edName"));
    edName->setMaxLength(100);
    edName->setMinimumWidth(360);
    lbName->setBuddy(edName);
    layout->addWidget(edName);

    pnKod = new QWidget(this);
    pnKod->setObjectName(QStringLiteral("pnKod"));
    auto *kodRow = new QHBoxLayout(pnKod);
    kodRow->setContentsMargins(0, 0, 0, 0);
    kodRow->addWidget(new QLabel(QStringLiteral("Код"), pnKod));
    edKod = new QLineEdit(pnKod);
    edKod->setObjectName(QStringLiteral("edKod"));
    edKod->setMaxLength(10);
    kodRow->addWidget(edKod);
    kodRow->addStretch(1);
    layout->addWidget(pnKod);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(QStringLiteral("Отменить"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(btnSave);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    // The fixed size follows the layout, so the dialog shrinks when Execute hides the old name or
    // the code row.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(edName, &QLineEdit::textChanged, this, &TChangeParamsFM::edChange);
    connect(edKod, &QLineEdit::textChanged, this, &TChangeParamsFM::edChange);
    connect(btnSave, &QPushButton::clicked, this, &TChangeParamsFM::btnSaveClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TChangeParamsFM::codeValid(int *value) const
{
    bool ok = false;
    const int code = edKod->text().trimmed().toInt(&ok);
    if (value)
        *value = code;
    // Zero and negative numbers are refused, and so is a number too large for int: 3000000000
    // leaves ok false.
    return ok && code > 0;
}

void TChangeParamsFM::edChange()
{
    // The message belongs to typing in the code field, so editing the name does not repeat it. An
    // empty code gives no message, though saving stays disabled.
    if (m_showCode && sender() == edKod) {
        const QString text = edKod->text().trimmed();
        bool number = false;
        text.toLongLong(&number);
        if (!text.isEmpty() && !number)
            ui::error(QStringLiteral("Код должен быть числом"));
    }
    const bool can = !edName->text().trimmed().isEmpty() && (!m_showCode || codeValid());
    btnSave->setEnabled(can);
    btnSave->setDefault(can);
    btnCancel->setDefault(!can);
}

bool TChangeParamsFM::CheckCode()
{
    if (!m_showCode)
        return true;
    const int found = CodesList.indexOf(edKod->text().trimmed());
    // When editing, the element's own code is in the list too and must not count as a duplicate:
    // with OwnIndex 2, a match at 2 passes and one at 0 is refused.
    if (found >= 0 && (OwnIndex < 0 || found != OwnIndex)) {
        ui::information(QStringLiteral("Найден элемент списка с таким же кодом"));
        edKod->setFocus();
        return false;
    }
    return true;
}

void TChangeParamsFM::btnSaveClick()
{
    if (CheckCode())
        accept();
}

bool TChangeParamsFM::Execute(const QString &oldName, QString &newName, bool showCode, int &code)
{
    m_showCode = showCode;
    const bool renaming = !oldName.trimmed().isEmpty();
    {
        // Filling the fields would otherwise call edChange while some of them still hold old text.
        // The button states are therefore set by hand below.
        const QSignalBlocker b1(edName), b2(edKod);
        lbName->setText(renaming ? QStringLiteral("Новое название") : QStringLiteral("Название"));
        edName->setText(renaming ? oldName : QString());
        lbOldName->setText(oldName);
        edKod->setText(QString::number(code));
    }
    pnOldName->setVisible(renaming);
    pnKod->setVisible(showCode);
    btnSave->setEnabled(renaming);
    btnSave->setDefault(renaming);
    btnCancel->setDefault(!renaming);
    // After a cancel, newName and code keep the caller's values.
    if (exec() != QDialog::Accepted)
        return false;
    newName = edName->text();
    if (showCode)
        code = edKod->text().trimmed().toInt();
    return true;
}

void TChangeParamsFM::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    edName->setFocus();
}
