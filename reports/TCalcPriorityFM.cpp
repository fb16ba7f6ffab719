/*
 * Lets the user arrange three recalculation steps in a list and converts between that list and an
 * order number. SetOrder turns the number into step letters and shows a caption for each; Order
 * reads the captions back into letters and asks for their number. The captions are the only place
 * where the order is kept, and the constructor leaves the list empty, so SetOrder has to run
 * before Order.
 */
#include "reports/TCalcPriorityFM.h"

#include "reports/ReportTable.h"
#include "platform/ui/kit/Forms.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

namespace {
const char *stepName(QChar step)
{
    return step == QLatin1Char('R') ? "Строки" : step == QLatin1Char('C') ? "Колонки" : "Итоги";
}
// Goes by the caption shown, so a caption changed in stepName alone would make that step come back
// as T.
QChar stepOf(const QString &name)
{
    return name == QStringLiteral("Строки") ? QLatin1Char('R') : name == QStringLiteral("Колонки") ? QLatin1Char('C')
                                                                                                    : QLatin1Char('T');
}
} // namespace

TCalcPriorityFM::TCalcPriorityFM(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("CalcPriorityFM"));
    setWindowTitle(QStringLiteral("Установка порядка пересчета"));
    auto *grid = new QGridLayout(this);
    grid->addWidget(platform::ui::kit::label(this, "lbOrder", QStringLiteral("Порядок пересчета")), 0, 0, 1, 3);
    lbSteps = new QListWidget(this);
    lbSteps->setObjectName(QStringLiteral("lbSteps"));
    lbNumbers = new QListWidget(this);
    lbNumbers->setObjectName(QStringLiteral("lbNumbers"));
    lbNumbers->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
    lbNumbers->setEnabled(false);
    udMove = new QSpinBox(this);
    udMove->setObjectName(QStringLiteral("udMove"));
    udMove->setRange(0, 2);
    grid->addWidget(lbNumbers, 1, 0);
    grid->addWidget(lbSteps, 1, 1);
    grid->addWidget(udMove, 1, 2);
    SborUr = new QCheckBox(QStringLiteral("Собрать уровни"), this);
    SborUr->setObjectName(QStringLiteral("SborUr"));
    grid->addWidget(SborUr, 2, 0, 1, 3);
    auto *ok = platform::ui::kit::button(this, "bOK", QStringLiteral("Применить"), true);
    ok->setDefault(true);
    auto *cancel = platform::ui::kit::button(this, "bCancel", QStringLiteral("Отменить"));
    grid->addWidget(ok, 3, 0);
    grid->addWidget(cancel, 3, 1);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The up-down moves the chosen step: up raises it, down lowers it.
    connect(udMove, &QSpinBox::valueChanged, this, [this](int value) {
        static int last = 0;
        MoveCurrent(value < last ? -1 : 1);
        last = value;
    });
    // Taken after the layout is filled, so the fixed size has room for all the controls.
    setFixedSize(sizeHint());
}

void TCalcPriorityFM::SetOrder(int order)
{
    lbSteps->clear();
    for (QChar step : reports::RecalcSteps(order))
        lbSteps->addItem(QString::fromUtf8(stepName(step)));
    lbSteps->setCurrentRow(0);
}

int TCalcPriorityFM::Order() const
{
    QString steps;
    // Top to bottom: Колонки, Строки, Итоги gives CRT.
    for (int i = 0; i < lbSteps->count(); ++i)
        steps += stepOf(lbSteps->item(i)->text());
    return reports::RecalcOrderOf(steps);
}

bool TCalcPriorityFM::CollectLevels() const { return SborUr->isChecked(); }

void TCalcPriorityFM::MoveCurrent(int delta)
{
    const int row = lbSteps->currentRow();
    const int to = row + delta;
    // The row is -1 when nothing is chosen; a move past either end changes nothing.
    if (row < 0 || to < 0 || to >= lbSteps->count())
        return;
    // takeItem hands the item over and insertItem gives it back to the list. Moving the first of
    // R, C, T down leaves C, T and then inserts at 1, giving C, R, T.
    QListWidgetItem *item = lbSteps->takeItem(row);
    lbSteps->insertItem(to, item);
    lbSteps->setCurrentRow(to);
}
