/*
 * Builds a frameless prompt with a date field and a single button. The date stays in the public
 * field deDate after the dialog closes, so the caller can read it as long as the prompt object
 * lives.
 */
#include "references/TDispDateBeginFM.h"

#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/Keys.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace kit = platform::ui::kit;
#include <QVBoxLayout>

TDispDateBeginFM::TDispDateBeginFM(QWidget *parent)
    : platform::ui::kit::Window(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("DispDateBeginFM"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Введите дату постановки на диспансерный учет"), this));
    auto *warning = new QLabel(QStringLiteral("Внимание! "), this);
    warning->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    layout->addWidget(warning);
    auto *note = new QLabel(QStringLiteral("Постановка на учет будет зафиксирована и без ее даты. Ее можно задать "
                                           "позднее с помощью меню главного окна программы (пункт ДИСПАНСЕРИЗАЦИЯ)."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    deDate = kit::dateBox(this, "deDate");
    layout->addWidget(deDate);
    btSave = new QPushButton(QStringLiteral("Сохранить"), this);
    btSave->setObjectName(QStringLiteral("btSave"));
    // Enter presses the default button, so the date can be confirmed from the keyboard.
    btSave->setDefault(true);
    layout->addWidget(btSave, 0, Qt::AlignHCenter);
    // The click accepts without testing the date, in keeping with the note above: registration
    // goes ahead without one.
    connect(btSave, &QPushButton::clicked, this, &QDialog::accept);
}

