/*
 * Builds the form with its two edits and buttons, then on "Применить" passes both texts to
 * StoreControlCondition, whose result decides whether the dialog closes as accepted or stays open
 * behind a message.
 */
#include "reports/TfmControl.h"

#include "platform/ui/Messages.h"
#include "platform/ui/kit/Forms.h"
#include "reports/ReportTable.h"
#include "reports/SpecialIdentification.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace reports;
namespace kit = platform::ui::kit;

TfmControl::TfmControl(platform::sheet::Workbook &book, QWidget *parent)
    : QDialog(parent)
    , m_book(book)
{
    setObjectName(QStringLiteral("fmControl"));
    setWindowTitle(QStringLiteral("Установка условий контроля"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(kit::label(this, "lbCondition", QStringLiteral("Условие:")), 0, 0);
    edCondition = kit::lineEdit(this, "edCondition");
    edCondition->setToolTip(QStringLiteral("Введите условие контроля для текущей графоклетки"));
    grid->addWidget(edCondition, 0, 1, 1, 2);
    grid->addWidget(kit::label(this, "lbText", QStringLiteral("Текст:")), 1, 0);
    edText = kit::lineEdit(this, "edText");
    edText->setToolTip(QStringLiteral("Введите текст сообщения об ошибке при невыполнении условия"));
    grid->addWidget(edText, 1, 1, 1, 2);
    bOK = kit::button(this, "bOK", QStringLiteral("Применить"), true);
    bOK->setDefault(true);
    bCancel = kit::button(this, "bCancel", QStringLiteral("Отменить"));
    grid->addWidget(bOK, 2, 1);
    grid->addWidget(bCancel, 2, 2);
    grid->setColumnStretch(1, 1);
    // The width is fixed and the height comes from the layout's hint, so this has to follow the
    // adding of the widgets.
    resize(420, sizeHint().height());
    connect(bOK, &QPushButton::clicked, this, [this] { bOKClick(); });
    connect(bCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Two of the three results return with the dialog still open, so the typed texts stay for
// correction; Stored is the one path to accept().
void TfmControl::bOKClick()
{
    // ControlConditionMode, CurrentRow and CurrentCol are read at the moment of the click, so they
    // must already point to the right place by then.
    switch (StoreControlCondition(m_book, ControlConditionMode, CurrentRow, CurrentCol, edCondition->text(),
                                  edText->text())) {
    case ConditionResult::NoMessage:
        platform::ui::information(QStringLiteral("Не задан текст сообщения об ошибке!"));
        return;
    case ConditionResult::Refused:
        platform::ui::error(QStringLiteral("Условие задано неверно"));
        edCondition->setFocus();
        return;
    case ConditionResult::Stored:
        accept();
        return;
    }
}
