/*
 * Asks for the start and end of a plan and lets the dialog close with OK only when both dates are
 * filled in.
 */
#include "immunisation/ImunNewPlan.h"

#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/DateBox.h"

#include <QFormLayout>
#include <QPushButton>

TfrmCreatPlan::TfrmCreatPlan(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("frmCreatPlan"));
    setWindowTitle(QStringLiteral("Выбор планового периода"));
    const QDate today = QDate::currentDate();
    dtStart = platform::ui::kit::dateBox(this, "dtStart", today);
    // The proposed period is one month: opened on 15 March it ends on 15 April. QDate shortens the
    // day where needed, so 31 January gives the last day of February.
    dtEnd = platform::ui::kit::dateBox(this, "dtEnd", today.addMonths(1));
    btnSelect = new QPushButton(QStringLiteral("Выбрать"), this);
    btnSelect->setObjectName(QStringLiteral("btnSelect"));
    btnSelect->setDefault(true);
    connect(btnSelect, &QPushButton::clicked, this, &TfrmCreatPlan::accept);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("С"), dtStart);
    form->addRow(QStringLiteral("по"), dtEnd);
    form->addRow(btnSelect);
}

// Overrides QDialog::accept, so the check holds for the button and for any other call of accept().
// On an empty date the dialog stays open.
void TfrmCreatPlan::accept()
{
    // A plan without both dates could not be named or planned.
    if (dtStart->isNull() || dtEnd->isNull()) {
        platform::ui::information(QStringLiteral("Необходимо указать период планирования!"));
        return;
    }
    QDialog::accept();
}
