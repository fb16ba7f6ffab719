/*
 * Shows a dialog that proposes the previous calendar month and, on bnExecute, passes the two dates
 * to a FederalRun. Showing the window leads through showEvent to FormActivate, and closing it
 * leads through done to FormClose, which resets ReportKind. The run reports back through the
 * callbacks set on it, which move ProgrBar and let the window repaint. m_running is the shared
 * state: while it is set, neither a second run nor a close gets through.
 */
#include "periodreports/TfmPeriod2.h"

#include "core/ProgramFolder.h"
#include "core/qelCommon.h"
#include "periodreports/FederalFile.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/EnterOrder.h"
#include "platform/ui/kit/ErrorText.h"

#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QVBoxLayout>

#include <exception>

namespace {

// A period's ends are always given.
QDateEdit *dateBox(QWidget *parent, const char *name)
{
    platform::ui::kit::DateBox *d = platform::ui::kit::dateBox(parent, name);
    platform::ui::kit::keepDateSet(d);
    return d;
}

QPushButton *pushButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default, so Enter in a date box would click one; switched
    // off, Enter is left to the constructor's steps.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TfmPeriod2::TfmPeriod2(TDatamod &dm, QWidget *parent)
    : QDialog(parent), LineLimit(periodreports::kFederalLineLimit), m_dm(dm)
{
    setObjectName(QStringLiteral("fmPeriod2"));
    setWindowTitle(QStringLiteral("Задание периода для отчета"));
    auto *outer = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    DateEhStart = dateBox(this, "DateEhStart");
    DateEhFinish = dateBox(this, "DateEhFinish");
    grid->addWidget(new QLabel(QStringLiteral("Начало периода"), this), 0, 0);
    grid->addWidget(DateEhStart, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Конец периода"), this), 0, 2);
    grid->addWidget(DateEhFinish, 0, 3);
    outer->addLayout(grid);
    ProgrBar = new QProgressBar(this);
    ProgrBar->setObjectName(QStringLiteral("ProgrBar"));
    ProgrBar->setValue(0);
    outer->addWidget(ProgrBar);
    auto *buttons = new QHBoxLayout;
    bnExecute = pushButton(this, "bnExecute", QStringLiteral("Выполнить"));
    bnCancel = pushButton(this, "bnCancel", QStringLiteral("Закрыть"));
    buttons->addStretch();
    buttons->addWidget(bnExecute);
    buttons->addWidget(bnCancel);
    outer->addLayout(buttons);

    auto *enter = new platform::ui::kit::EnterOrder(this);
    enter->step(DateEhStart, DateEhFinish).step(DateEhFinish, bnExecute);
    connect(bnExecute, &QPushButton::clicked, this, [this] { bnExecuteClick(); });
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfmPeriod2::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window; resetting then would overwrite dates the user has typed.
    if (!event->spontaneous())
        FormActivate();
}

void TfmPeriod2::done(int result)
{
    // Escape and the window's close box also end up here through reject(), so disabled buttons
    // alone would not keep the dialog open.
    if (m_running)
        return;
    FormClose();
    QDialog::done(result);
}

void TfmPeriod2::FormActivate()
{
    RegistryFileName.clear();
    const QDate today = Today();
    // Going back from the 1st avoids short months: 31.03.2024 gives 01.02.2024, and 28 days more
    // give 29.02.2024.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    DateEhStart->setDate(first);
    DateEhFinish->setDate(first.addDays(first.daysInMonth() - 1));
}

void TfmPeriod2::bnExecuteClick()
{
    if (m_running)
        return;
    // The run lets window messages through: nothing may start or close it.
    m_running = true;
    bnExecute->setEnabled(false);
    bnCancel->setEnabled(false);
    auto idle = qScopeGuard([this] {
        m_running = false;
        bnExecute->setEnabled(true);
        bnCancel->setEnabled(true);
    });
    periodreports::FederalRun run(m_dm, ProgramFolder());
    run.LineLimit = LineLimit;
    run.ShowBox = platform::ui::showBox;
    run.Progress = [this](int position, int maximum) {
        // A maximum of 0 would turn the bar into Qt's endless busy indicator.
        ProgrBar->setMaximum(qMax(maximum, 1));
        ProgrBar->setValue(position);
    };
    run.AfterCard = [] { QApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    try {
        run.Execute(DateEhStart->date(), DateEhFinish->date());
    } catch (const std::exception &e) {
        // Caught here so that the exception does not leave the slot and enter Qt's event loop.
        ProgrBar->setValue(0);
        platform::ui::error(platform::ui::kit::errorText(QStringLiteral("Ошибка выгрузки XML"), e));
    }
}

void TfmPeriod2::FormClose()
{
    ReportKind = 0;
}
