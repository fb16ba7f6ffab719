/*
 * Asks for a period and a choice of clinics, then hands them to RunMorbidityFill, which does the
 * actual filling of the workbook. Showing the window resets the inputs from the current date and
 * the number of sheets. Book, Datamod and CurrentTableCode are not set here: the caller supplies
 * them before showing, and without the first two a run does nothing. While a run is active
 * m_running blocks a second start and closing, because progress reports let window events through.
 */
#include "reports/TfmZabol.h"

#include "core/TDatamod.h"
#include "platform/sheet/Workbook.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/Forms.h"
#include "platform/ui/kit/Keys.h"
#include "reports/MorbidityForms.h"
#include "reports/ReportTable.h"

#include <QShowEvent>
#include <QApplication>

#include <algorithm>
#include <QCursor>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

using namespace reports;
namespace kit = platform::ui::kit;

// Starts null, and the constructor does not set it, so whoever creates the window has to assign
// it.
TfmZabol *fmZabol = nullptr;

TfmZabol::TfmZabol(QWidget *parent)
    : kit::Window(parent)
{
    setObjectName(QStringLiteral("fmZabol"));
    setWindowTitle(QStringLiteral("Форма по заболеваемости"));
    auto *layout = new QVBoxLayout(this);
    lbMessage = kit::label(this, "lbMessage", QStringLiteral("Формирование формы по заболеваемости "));
    QFont bold = lbMessage->font();
    bold.setBold(true);
    lbMessage->setFont(bold);
    layout->addWidget(lbMessage);

    kit::PeriodHeadParts parts;
    parts.start = "DateStart";
    parts.finish = "DateFinish";
    // The head creates both date boxes; DateStart and DateFinish only point to them.
    Head = new kit::PeriodHead(this, parts);
    DateStart = Head->Start;
    DateFinish = Head->Finish;
    layout->addWidget(Head);
    // The text names the period the dates now hold.
    for (QDateEdit *edit : {DateStart, DateFinish})
        connect(edit, &QDateEdit::dateChanged, this,
                [this] { lbMessage->setText(MorbidityMessage(DateStart->date(), DateFinish->date())); });

    rgLPU = new QGroupBox(QStringLiteral("Формировать для"), this);
    rgLPU->setObjectName(QStringLiteral("rgLPU"));
    auto *choice = new QHBoxLayout(rgLPU);
    rbAllLpu = new QRadioButton(QStringLiteral("всех ЛПУ"), rgLPU);
    rbAllLpu->setObjectName(QStringLiteral("rbAllLpu"));
    rbCurrentLpu = new QRadioButton(QStringLiteral("текущего ЛПУ"), rgLPU);
    rbCurrentLpu->setObjectName(QStringLiteral("rbCurrentLpu"));
    choice->addWidget(rbAllLpu);
    choice->addWidget(rbCurrentLpu);
    layout->addWidget(rgLPU);

    lbProgress = kit::label(this, "lbProgress", QStringLiteral("Обработка запроса:"));
    PrBar = new QProgressBar(this);
    PrBar->setObjectName(QStringLiteral("PrBar"));
    lbProgress->hide();
    PrBar->hide();
    layout->addWidget(lbProgress);
    layout->addWidget(PrBar);

    auto *buttons = new QHBoxLayout;
    bnExecute = kit::button(this, "bnExecute", QStringLiteral("Выполнить"));
    bnCancel = kit::button(this, "bnCancel", QStringLiteral("Отмена"));
    buttons->addStretch();
    buttons->addWidget(bnExecute);
    buttons->addWidget(bnCancel);
    layout->addLayout(buttons);
    connect(bnExecute, &QPushButton::clicked, this, [this] { bnExecuteClick(); });
    connect(bnCancel, &QPushButton::clicked, this, [this] { reject(); });
}

void TfmZabol::Showing()
{
    FormActivate();
}

// The message is set after the dates because each date change rewrites it through the connected
// signal, and a date that stays the same sends no signal at all.
void TfmZabol::FormActivate(const QDate &today)
{
    const MorbidityPeriod period = DefaultMorbidityPeriod(today);
    DateStart->setDate(period.start);
    DateFinish->setDate(period.finish);
    lbMessage->setText(period.message);
    // The choice is open only for a book with more than three sheets: with 4 "всех ЛПУ" is
    // preselected, with 3 or no book the group is disabled on "текущего ЛПУ".
    const bool several = Book && Book->NumSheets() > 3;
    rbAllLpu->setChecked(several);
    rbCurrentLpu->setChecked(!several);
    rgLPU->setEnabled(several);
    bnExecute->setFocus();
}

bool TfmZabol::CloseQuery()
{
    // The window's messages are processed during a run: no closing then.
    return !m_running;
}

void TfmZabol::bnExecuteClick()
{
    if (m_running || !Book || !Datamod)
        return;
    m_running = true;
    bnExecute->setEnabled(false);
    bnCancel->setEnabled(false);
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    lbProgress->show();
    PrBar->show();
    MorbidityRun run;
    run.code = CurrentTableCode;
    run.start = DateStart->date();
    run.finish = DateFinish->date();
    run.allClinics = rgLPU->isEnabled() && rbAllLpu->isChecked();
    // The maximum is kept at 1 or more because a range of 0 to 0 turns the bar into an endless
    // busy indicator. Position 7 of maximum 0 thus shows as 1 of 1. Processing events here
    // repaints the bar during the run.
    run.progress = [this](int position, int maximum) {
        PrBar->setMaximum(std::max(1, maximum));
        PrBar->setValue(std::min(position, std::max(1, maximum)));
        QCoreApplication::processEvents();
    };
    run.tell = platform::ui::showBox;
    const MorbidityOutcome outcome = RunMorbidityFill(*Book, Datamod->SQLConnection1, run);
    QGuiApplication::restoreOverrideCursor();
    bnExecute->setEnabled(true);
    bnCancel->setEnabled(true);
    // Cleared before accept, since CloseQuery refuses to close while it is set.
    m_running = false;
    // A stopped run keeps the window open, so the user can change the input and start again.
    if (outcome != MorbidityOutcome::Stopped)
        accept();
}
