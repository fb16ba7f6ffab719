/*
 * Prompts for one date in a masked field that is preset to 1 January of the current year on
 * showing, and parses the text on request.
 */
#include "admin/TfmDate.h"

#include "platform/text/Dates.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TfmDate::TfmDate(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmDate"));
    setWindowTitle(QStringLiteral("Дата"));
    edDate = new QLineEdit(this);
    edDate->setObjectName(QStringLiteral("edDate"));
    // The mask admits digits only, yet 31.02.2024 fits it and OK accepts it, so validity shows
    // only in Date().
    edDate->setInputMask(QStringLiteral("99.99.9999"));
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(edDate);
    layout->addWidget(btnOK);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
}

QDate TfmDate::Date() const
{
    return platform::text::parseDate(edDate->text());
}

void TfmDate::showEvent(QShowEvent *event)
{
    edDate->setText(QStringLiteral("01.01.") + QString::number(QDate::currentDate().year()));
    QDialog::showEvent(event);
}
