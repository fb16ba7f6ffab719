/*
 * Runs the dialog in which the user picks a report day and a month, writes one of four
 * hospitalisation registries, and then packs or prints it. Each registry button hands a lambda to
 * run(), which bars a second command, calls the writer in m_files, and passes the outcome to
 * finished(). Progress comes back through a callback set in build(), while RegistryFileName and
 * the fields of m_files carry the state that saving and printing read. Showing the window resets
 * that state, and closing it drops the print rows. Merging two files is a separate path that does
 * not go through run().
 */
#include "periodreports/TfmMonitorH.h"

#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "periodreports/MonitorPrint.h"
#include "periodreports/RegistrySave.h"
#include "periodreports/TfmPeriod.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/kit/DateBox.h"
#include "platform/ui/kit/ErrorText.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui = platform::ui;
using periodreports::MonitorOutcome;

namespace {

// In calendar order, because the position is the month number less one: FormActivate selects by it
// and bPlanClick turns it back.
const char *const kMonths[] = {"январь", "февраль", "март",     "апрель",  "май",    "июнь",
                               "июль",   "август",  "сентябрь", "октябрь", "ноябрь", "декабрь"};

// Returns the same pointer with its concrete type, so a widget can be created, named and assigned
// in one expression.
template <class W>
W *named(W *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QPushButton *pushButton(QWidget *parent, const char *name, const QString &text)
{
    auto *b = named(new QPushButton(text, parent), name);
    // Inside a QDialog a push button is auto-default, so Enter in a field could press one and
    // start a registry.
    b->setAutoDefault(false);
    return b;
}

QToolButton *toolButton(QWidget *parent, const char *name, const QString &text, const QString &hint = {})
{
    auto *b = named(new QToolButton(parent), name);
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

} // namespace

// Datamod is dereferenced here, so it must exist before the window is created.
TfmMonitorH::TfmMonitorH(QWidget *parent)
    : QDialog(parent), m_files(std::make_unique<periodreports::MonitorFiles>(*Datamod, ProgramFolder()))
{
    setObjectName(QStringLiteral("fmMonitorH"));
    setWindowTitle(QStringLiteral("Мониторинг госпитализаций"));
    m_files->ShowBox = ui::showBox;
    build();
}

// Defined where MonitorFiles is a complete type, which unique_ptr needs in order to delete it.
TfmMonitorH::~TfmMonitorH() = default;

// Replaces the clock behind the opening day, the month and the print date. Call it before the
// window is shown, since FormActivate reads the clock at that moment.
void TfmMonitorH::SetClock(std::function<QDateTime()> now)
{
    m_files->Now = std::move(now);
}

void TfmMonitorH::build()
{
    auto *outer = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    // The report day is always given.
    auto *day = platform::ui::kit::dateBox(this, "dteDay");
    platform::ui::kit::keepDateSet(day);
    dteDay = day;
    cbMonth = named(new QComboBox(this), "cbMonth");
    for (const char *month : kMonths)
        cbMonth->addItem(QString::fromUtf8(month));
    form->addRow(QStringLiteral("Отчетный день"), dteDay);
    form->addRow(QStringLiteral("Плановый месяц"), cbMonth);
    outer->addLayout(form);

    bNapr = pushButton(this, "bNapr", QStringLiteral("Реестр выданных направлений"));
    bPlan = pushButton(this, "bPlan", QStringLiteral("Плановые объемы госпитализаций"));
    bMest = pushButton(this, "bMest", QStringLiteral("Реестр о наличии свободных мест"));
    bHosp = pushButton(this, "bHosp", QStringLiteral("Реестр учета госпитализаций"));
    for (QPushButton *b : {bNapr, bPlan, bMest, bHosp})
        outer->addWidget(b);

    ProgrBar = named(new QProgressBar(this), "ProgrBar");
    ProgrBar->setValue(0);
    outer->addWidget(ProgrBar);

    auto *buttons = new QHBoxLayout;
    sbAdd = toolButton(this, "sbAdd", QStringLiteral("+"), QStringLiteral("Объединить реестры"));
    // Both buttons sit on one panel, so a single setEnabled call switches packing and printing
    // together.
    pnReady = named(new QWidget(this), "pnReady");
    auto *ready = new QHBoxLayout(pnReady);
    ready->setContentsMargins(0, 0, 0, 0);
    bnSaveDisk = pushButton(pnReady, "bnSaveDisk", QStringLiteral("Упаковать ZIP-файл"));
    bnPrint = pushButton(pnReady, "bnPrint", QStringLiteral("Печать реестра"));
    ready->addWidget(bnSaveDisk);
    ready->addWidget(bnPrint);
    bnCancel = pushButton(this, "bnCancel", QStringLiteral("Закрыть"));
    buttons->addWidget(sbAdd);
    buttons->addWidget(pnReady);
    buttons->addStretch();
    buttons->addWidget(bnCancel);
    outer->addLayout(buttons);

    pnFiles = named(new QWidget(this), "pnFiles");
    auto *files = new QGridLayout(pnFiles);
    edF1 = named(new QLineEdit(pnFiles), "edF1");
    edF2 = named(new QLineEdit(pnFiles), "edF2");
    sbOpenR = toolButton(pnFiles, "sbOpenR", QStringLiteral("..."));
    sbOpen2 = toolButton(pnFiles, "sbOpen2", QStringLiteral("..."));
    sbExec = toolButton(pnFiles, "sbExec", QStringLiteral("Объединить"), QStringLiteral("Объединить!"));
    files->addWidget(new QLabel(QStringLiteral("Файл 1"), pnFiles), 0, 0);
    files->addWidget(edF1, 0, 1);
    files->addWidget(sbOpenR, 0, 2);
    files->addWidget(new QLabel(QStringLiteral("Файл 2"), pnFiles), 1, 0);
    files->addWidget(edF2, 1, 1);
    files->addWidget(sbOpen2, 1, 2);
    // Row 0, column 3, two rows high and one column wide: the button stands beside both file
    // lines.
    files->addWidget(sbExec, 0, 3, 2, 1);
    // An explicit hide keeps the panel hidden when the dialog itself is shown; sbAddClick brings
    // it up.
    pnFiles->hide();
    outer->addWidget(pnFiles);

    connect(bNapr, &QPushButton::clicked, this, [this] { bNaprClick(); });
    connect(bPlan, &QPushButton::clicked, this, [this] { bPlanClick(); });
    connect(bMest, &QPushButton::clicked, this, [this] { bMestClick(); });
    connect(bHosp, &QPushButton::clicked, this, [this] { bHospClick(); });
    connect(bnSaveDisk, &QPushButton::clicked, this, [this] { bnSaveDiskClick(); });
    connect(bnPrint, &QPushButton::clicked, this, [this] { bnPrintClick(); });
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(sbAdd, &QToolButton::clicked, this, [this] { sbAddClick(); });
    connect(sbOpenR, &QToolButton::clicked, this, [this] { chooseFile(edF1); });
    connect(sbOpen2, &QToolButton::clicked, this, [this] { chooseFile(edF2); });
    connect(sbExec, &QToolButton::clicked, this, [this] { sbExecClick(); });
    m_files->Progress = [this](int position, int maximum) {
        // A maximum of 0 would give the range 0..0, which QProgressBar draws as an endless busy
        // bar; an empty run therefore gets 0..1.
        ProgrBar->setMaximum(qMax(maximum, 1));
        ProgrBar->setValue(position);
    };
}

void TfmMonitorH::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. They must not reset the chosen day or the registry already written.
    if (!event->spontaneous())
        FormActivate();
}

// Reject, accept and the title bar's close button all end here, so this one check covers each way
// out.
void TfmMonitorH::done(int result)
{
    // A run in progress keeps the window open.
    if (m_running)
        return;
    FormClose();
    QDialog::done(result);
}

// Puts the window in its starting state on each show made by the program, so a dialog that is
// reused does not offer the previous registry.
void TfmMonitorH::FormActivate()
{
    const QDateTime now = m_files->Now();
    dteDay->setDate(periodreports::MonitorReportDay(now));
    // Months count from 1 and the list from 0: March is 3, so index 2 is selected.
    cbMonth->setCurrentIndex(now.date().month() - 1);
    m_files->MonitorReportKind = 0;
    m_files->FileName.clear();
    RegistryFileName.clear();
    pnReady->setEnabled(false);
}

// The bar returns to zero whatever the outcome, but only a written registry opens the panel. Any
// other outcome leaves the panel as it was, so it stays open after an earlier success.
void TfmMonitorH::finished(MonitorOutcome outcome)
{
    ProgrBar->setValue(0);
    if (outcome == MonitorOutcome::Written)
        pnReady->setEnabled(true);
}

// Calls the writer synchronously, so the callers' lambdas may capture this and read the boxes when
// they run. A call during another run, or without Datamod, returns silently.
void TfmMonitorH::run(const std::function<MonitorOutcome()> &write)
{
    // The run lets window messages through: the other commands wait.
    if (m_running || !Datamod)
        return;
    m_running = true;
    setEnabled(false);
    // Restores the flag and the window on every way out, including an exception that the handler
    // below does not catch.
    auto idle = qScopeGuard([this] {
        m_running = false;
        setEnabled(true);
    });
    // Stays Failed when the writer throws, so finished() does not open the panel.
    MonitorOutcome outcome = MonitorOutcome::Failed;
    try {
        outcome = write();
    } catch (const std::exception &e) {
        platform::ui::kit::showError(QStringLiteral("Ошибка при формировании реестра"), e,
                                     platform::ui::kit::kLineSeparators, ui::kErrorCaption);
    }
    // The window is still disabled here; pnReady becomes usable once the guard enables its parent.
    finished(outcome);
}

void TfmMonitorH::bNaprClick()
{
    run([this] { return m_files->WriteReferrals(dteDay->date()); });
}

void TfmMonitorH::bPlanClick()
{
    // The index counts from 0 and the writer gets a calendar month: index 2, March, is passed as
    // 3.
    run([this] { return m_files->WritePlannedVolumes(dteDay->date(), cbMonth->currentIndex() + 1); });
}

void TfmMonitorH::bMestClick()
{
    run([this] { return m_files->WriteBedStock(dteDay->date()); });
}

void TfmMonitorH::bHospClick()
{
    run([this] { return m_files->WriteHospitalisations(dteDay->date()); });
}

void TfmMonitorH::bnSaveDiskClick()
{
    if (RegistryFileName.isEmpty()) {
        ui::information(QStringLiteral("Сначала нужно создать реестр!"));
        return;
    }
    periodreports::SaveRegistryFileAsked(this, ProgramFolder(), RegistryFileName);
}

// Prints from what m_files holds in memory, its report kind and rows, so it has to happen before
// FormClose clears them.
void TfmMonitorH::bnPrintClick()
{
    if (RegistryFileName.isEmpty()) {
        ui::information(QStringLiteral("Сначала нужно создать реестр!"));
        return;
    }
    periodreports::ReferralPrintHead head;
    head.today = m_files->Now().date();
    head.day = dteDay->date();
    head.lpuCode = CurrentLpuCode;
    head.lpuFullName = CurrentLpuFullName;
    // The order matters: the pointer, then an open data set, then a record, before the field is
    // read. If one is lacking, the name is left unset and printing goes on.
    if (Datamod && Datamod->cdsOurHospitals && Datamod->cdsOurHospitals->Active()
        && !Datamod->cdsOurHospitals->IsEmpty())
        head.ownLpuName = Datamod->cdsOurHospitals->FieldByName(QStringLiteral("F_NAME")).AsString();
    periodreports::PrintReferrals(this, periodreports::ReferralPrintCode(m_files->MonitorReportKind), head,
                                  m_files->ReferralPrintRows, ui::showBox);
}

void TfmMonitorH::sbAddClick()
{
    pnFiles->setVisible(!pnFiles->isVisible());
}

// The box's current text goes into the request. A cancelled or empty choice leaves the box
// unchanged.
void TfmMonitorH::chooseFile(QLineEdit *box)
{
    const std::optional<QString> chosen =
        ui::messages().chooseFile(periodreports::MergeFileRequest(this, box->text()));
    if (chosen && !chosen->isEmpty())
        box->setText(*chosen);
}

// Works on the two paths with outer spaces removed, without disabling the window or moving the
// progress bar. Only the NoFile outcome moves the focus, and always to the first box.
void TfmMonitorH::sbExecClick()
{
    if (periodreports::MergeMonitorFiles(edF1->text().trimmed(), edF2->text().trimmed(), ui::showBox)
        == periodreports::MergeOutcome::NoFile)
        edF1->setFocus();
}

// Called from done() before the dialog closes. m_files outlives the closing, so its rows would
// otherwise stay in memory until the dialog is destroyed.
void TfmMonitorH::FormClose()
{
    m_files->ReferralPrintRows.Clear();
}
