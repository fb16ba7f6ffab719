/*
 * Asks for the codes and the year needed to build a ministry file and lets the dialog close with
 * OK only when they pass a check. The constructor builds the fields, and showing the window fills
 * in the form code. OK and Enter send the typed text through CheckMinistryParameters, while
 * Cancel, Escape and closing the window meet in bnNoClick. Both paths work on m_parameters, which
 * also records a cancel.
 */
#include "reports/TfmForMedSt.h"

#include "platform/ui/Messages.h"
#include "platform/ui/kit/Forms.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace reports;
namespace kit = platform::ui::kit;

TfmForMedSt::TfmForMedSt(MinistryParameters &parameters, QWidget *parent)
    : QDialog(parent)
    , m_parameters(parameters)
{
    setObjectName(QStringLiteral("fmForMedSt"));
    setWindowTitle(QStringLiteral("Исходные данные для формирования файла МЗ РФ"));
    auto *grid = new QGridLayout(this);
    // The edit pointer is taken by reference, so each call sets the member itself; the members
    // must not be used before their row is built.
    const auto row = [&](int at, const char *labelName, const QString &text, QLineEdit *&edit, const char *name,
                         int width) {
        grid->addWidget(kit::label(this, labelName, text), at, 0);
        edit = kit::lineEdit(this, name);
        edit->setMaximumWidth(width);
        grid->addWidget(edit, at, 1);
    };
    row(0, "lbKod", QStringLiteral("Код формы:"), EditKod, "EditKod", 80);
    row(1, "lbRaz", QStringLiteral("Разрез"), EditRaz, "EditRaz", 80);
    row(2, "lbOb", QStringLiteral("Код объекта\nдля поиска"), EditOb, "EditOb", 160);
    row(3, "lbGod", QStringLiteral("Год"), EditGod, "EditGod", 80);
    row(4, "lbFile", QStringLiteral("Код объекта\nдля файла"), EditFile, "EditFile", 160);
    auto *buttons = new QHBoxLayout;
    bnOK = kit::button(this, "bnOK", QStringLiteral("OK"));
    bnNo = kit::button(this, "bnNo", QStringLiteral("Отмена"));
    buttons->addWidget(bnOK);
    buttons->addWidget(bnNo);
    grid->addLayout(buttons, 5, 0, 1, 2);
    connect(bnOK, &QPushButton::clicked, this, [this] { bnOKClick(); });
    connect(bnNo, &QPushButton::clicked, this, [this] { bnNoClick(); });
    // FormCreate: no object and no year yet.
    EditOb->clear();
    EditGod->clear();
}

void TfmForMedSt::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Runs at every show, so a reopened dialog gets its form code again and loses the section, while
// object and year keep what was typed.
void TfmForMedSt::FormShow()
{
    EditKod->setText(m_parameters.formCode);
    EditRaz->clear();
}

void TfmForMedSt::bnOKClick()
{
    const ParameterCheck check =
        CheckMinistryParameters({EditKod->text(), EditRaz->text(), EditOb->text(), EditGod->text()}, m_parameters);
    // Each field value except None must set this pointer, because it is dereferenced after the
    // message.
    QLineEdit *field = nullptr;
    switch (check.field) {
    case MinistryField::None:
        done(QDialog::Accepted);
        return;
    case MinistryField::Form: field = EditKod; break;
    case MinistryField::Section: field = EditRaz; break;
    case MinistryField::Object: field = EditOb; break;
    case MinistryField::Year: field = EditGod; break;
    }
    platform::ui::information(check.message);
    field->setFocus();
}

void TfmForMedSt::bnNoClick()
{
    m_parameters.dialogResult = QStringLiteral("Отмена");
    // Calling done() rather than reject() matters: reject() is overridden to come here, and would
    // recurse without end.
    done(QDialog::Rejected);
}

void TfmForMedSt::reject()
{
    bnNoClick();
}

void TfmForMedSt::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    // These keys return without reaching QDialog, whose own Enter handling could click a default
    // button and run the check twice.
    case Qt::Key_Escape:
        bnNoClick();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        bnOKClick();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
