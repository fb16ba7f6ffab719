/*
 * Lets the user pick a lower and an upper date and ends in accept or reject; the export itself is
 * left to the code that opens the dialog and reads the two edits. Both edits feed
 * ActionListUpdate, which decides whether the start is available. A click on btBegin triggers
 * acBeginExport, and the action accepts the dialog. AGExportFM is not set here, only cleared by
 * the destructor.
 */
#include "exchange/TAGExportFM.h"

#include "platform/ui/data/NullableDateEdit.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TAGExportFM *AGExportFM = nullptr;

TAGExportFM::TAGExportFM(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AGExportFM"));
    setWindowTitle(QStringLiteral("Экспорт данных"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    auto *layout = new QVBoxLayout(this);
    lbInfo = new QLabel(QStringLiteral("Задайте интервал дат ввода посещений"), this);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setAlignment(Qt::AlignCenter);
    layout->addWidget(lbInfo);

    auto *grid = new QGridLayout;
    dteLowBound = new platform::ui::NullableDateEdit(this);
    dteLowBound->setObjectName(QStringLiteral("dteLowBound"));
    dteHighBound = new platform::ui::NullableDateEdit(this);
    dteHighBound->setObjectName(QStringLiteral("dteHighBound"));
    grid->addWidget(new QLabel(QStringLiteral("Нижняя граница"), this), 0, 0);
    grid->addWidget(dteLowBound, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Верхняя граница"), this), 0, 1);
    grid->addWidget(dteHighBound, 1, 1);
    layout->addLayout(grid);

    acBeginExport = new QAction(QStringLiteral("Начать экспорт"), this);
    acBeginExport->setObjectName(QStringLiteral("acBeginExport"));
    connect(acBeginExport, &QAction::triggered, this, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    btBegin = new QPushButton(acBeginExport->text(), this);
    btBegin->setObjectName(QStringLiteral("btBegin"));
    btBegin->setDefault(true);
    connect(btBegin, &QPushButton::clicked, acBeginExport, &QAction::trigger);
    btCancel = new QPushButton(QStringLiteral("Отменить"), this);
    btCancel->setObjectName(QStringLiteral("btCancel"));
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(btBegin);
    buttons->addWidget(btCancel);
    layout->addLayout(buttons);

    // Either signal of either edit rechecks the period, so changing one bound is enough to enable
    // or disable the start.
    for (auto *edit : {dteLowBound, dteHighBound}) {
        connect(edit, &platform::ui::NullableDateEdit::valueChanged, this, &TAGExportFM::ActionListUpdate);
        connect(edit, &QDateEdit::dateChanged, this, &TAGExportFM::ActionListUpdate);
    }
    dteLowBound->setFocus();
    // A new button and action start enabled, so the first check must run here, before the user has
    // touched a date.
    ActionListUpdate();
}

TAGExportFM::~TAGExportFM()
{
    // If the pointer already names another dialog, destroying this one must leave it alone.
    if (AGExportFM == this)
        AGExportFM = nullptr;
}

void TAGExportFM::ActionListUpdate()
{
    // Equal dates pass, giving a one-day period: 5 March to 5 March enables the start, 6 March to
    // 5 March does not.
    const bool ok = !dteLowBound->isNull() && !dteHighBound->isNull() && dteHighBound->date() >= dteLowBound->date();
    acBeginExport->setEnabled(ok);
    // The button is tied to the action only by its click, so it needs its own switch.
    btBegin->setEnabled(ok);
}
