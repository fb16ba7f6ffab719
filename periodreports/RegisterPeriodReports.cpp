/*
 * Connects command names and one link of the main registry to the period dialogs, and supplies
 * that dialog with the routine that writes an examination registry. A command handler puts its
 * number into the global ReportKind, shows a modal dialog and sets the number back to 0 when the
 * dialog is gone. While the dialog is open, writeExamRegistry reads ReportKind together with the
 * dialog's controls, runs an ExamRegistryRun and shows the ready panel on success. The table link
 * leaves ReportKind at 0 and hands the open table to the dialog instead. RegisterPeriodReports has
 * to run before these commands can be looked up.
 */
#include "periodreports/RegisterPeriodReports.h"

#include "core/Registry.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "periodreports/ExamRegistry.h"
#include "periodreports/TfmMonitorH.h"
#include "periodreports/TfmPeriod.h"
#include "periodreports/TfmPeriod2.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QToolButton>

namespace {

// The main window's opener of the period dialog for a report kind.
bool openPeriodDialog(QWidget *parent, int kind)
{
    // Set before the dialog is built and kept for the whole modal loop, because writeExamRegistry
    // reads it when the user starts the run.
    ReportKind = kind;
    // The guard also resets the kind when the dialog throws, so a later table fill does not meet a
    // stale number.
    auto reset = qScopeGuard([] { ReportKind = 0; });
    TfmPeriod dialog(parent);
    dialog.lbMessage->hide();
    dialog.exec();
    return true;
}

// The dialog's examination registry: its controls as the run's options; no
// command of the dialog can start while the run lets window messages through.
void writeExamRegistry(TfmPeriod &d)
{
    // Without the data module there is nothing to run on, and *Datamod below would dereference
    // null.
    if (!Datamod)
        return;
    periodreports::ExamRegistryOptions o;
    o.kind = ReportKind;
    o.start = d.DateEhStart->date();
    o.finish = d.DateEhFinish->date();
    o.insurer = d.EditSMO->text();
    o.otherTerritory = d.cbInog->isChecked();
    o.orphanItem = d.cbVidRee->currentIndex();
    // isHidden() reports whether the box itself was hidden, whatever the visibility of its
    // parents, so a box inside a hidden container still counts as shown here.
    o.orphanChoiceShown = !d.cbVidRee->isHidden();
    o.weekly = d.cbWeek->isChecked();
    o.accountNumber = d.edSchet->text();
    // An empty date box becomes an invalid QDate, which tells the run that no account date was
    // given.
    o.accountDate = d.dteSchet->isNull() ? QDate() : d.dteSchet->date();

    // Disabling a panel disables its child widgets too, so pnFiles and pnReady cover the buttons
    // they hold.
    const QList<QWidget *> commands{d.bnExecute, d.bnCancel, d.sbAdd, d.pnFiles, d.pnReady};
    for (QWidget *w : commands)
        w->setEnabled(false);
    // Enables the controls again on every way out, an exception from Execute included.
    auto enable = qScopeGuard([&] {
        for (QWidget *w : commands)
            w->setEnabled(true);
    });
    periodreports::ExamRegistryRun run(*Datamod, d.Run, o);
    run.Progress = [&d](int position, int maximum) {
        // A Qt progress bar whose range is 0 to 0 shows a busy animation, so an empty run gets a
        // maximum of 1.
        d.ProgrBar->setMaximum(qMax(maximum, 1));
        d.ProgrBar->setValue(position);
    };
    // The ready panel appears for the Written outcome alone; after another outcome its visibility
    // stays as it was.
    if (run.Execute(RegistryFileName) == periodreports::ExamRegistryOutcome::Written)
        d.pnReady->setVisible(true);
}

} // namespace

void RegisterPeriodReports(Registry &registry)
{
    registry.RegisterCommand(QStringLiteral("acReesVF"), [](QWidget *parent) { return openPeriodDialog(parent, 12); });
    // The examination registries of adults, orphans, minors, adults'
    // preventive examinations, in-depth (6) and reproductive-health (7)
    // cards; the minors' periodic examinations share kind 7.
    registry.RegisterCommand(QStringLiteral("acReeRab"), [](QWidget *parent) { return openPeriodDialog(parent, 3); });
    registry.RegisterCommand(QStringLiteral("acReesDet"), [](QWidget *parent) { return openPeriodDialog(parent, 4); });
    registry.RegisterCommand(QStringLiteral("acReesPodr"), [](QWidget *parent) { return openPeriodDialog(parent, 5); });
    registry.RegisterCommand(QStringLiteral("miProsm"), [](QWidget *parent) { return openPeriodDialog(parent, 8); });
    // The case writers are static and keyed by kind, so they serve later runs of kinds 6 and 7,
    // whichever command opened the dialog.
    periodreports::ExamRegistryRun::SetCaseWriter(
        6, [](periodreports::ExamRegistryRun &run) { run.WriteDeepExamCase(); });
    periodreports::ExamRegistryRun::SetCaseWriter(
        7, [](periodreports::ExamRegistryRun &run) { run.WriteReproductiveExamCase(); });
    registry.RegisterCommand(QStringLiteral("miUdd"), [](QWidget *parent) { return openPeriodDialog(parent, 6); });
    registry.RegisterCommand(QStringLiteral("miDorz"), [](QWidget *parent) { return openPeriodDialog(parent, 7); });
    registry.RegisterCommand(QStringLiteral("miDperiodMO"), [](QWidget *parent) { return openPeriodDialog(parent, 7); });
    TfmPeriod::SetExamRegistryWriter(writeExamRegistry);
    // The fills of the open report table.
    registry.SetLink(links::PeriodFillDialog, [](QWidget *tableWindow, const links::ReportTableContext &table,
                                                 const QString &variant) {
        if (!Datamod)
            return;
        // Kind 0 marks a table fill: the dialog works from dialog.Table and not from a registry
        // number.
        ReportKind = 0;
        auto reset = qScopeGuard([] { ReportKind = 0; });
        TfmPeriod dialog(tableWindow);
        dialog.Table = table;
        // This one variant hides the period boxes and their labels; other non-empty text is shown
        // in lbKodLPU, and an empty variant leaves the dialog as built.
        if (variant == QStringLiteral("БезПериода")) {
            for (QWidget *w : {static_cast<QWidget *>(dialog.lbMessage), static_cast<QWidget *>(dialog.lbStart),
                               static_cast<QWidget *>(dialog.lbFinish), static_cast<QWidget *>(dialog.DateEhStart),
                               static_cast<QWidget *>(dialog.DateEhFinish)})
                w->hide();
        } else if (!variant.isEmpty()) {
            dialog.lbKodLPU->setText(variant);
        }
        dialog.exec();
    });
    // "Экспорт ДД детей-сирот в ФР ".
    registry.RegisterCommand(QStringLiteral("miFRsirot"), [](QWidget *parent) {
        if (!Datamod)
            return false;
        // Kind 13 has to be in place before TfmPeriod2 is built and holds until its modal loop
        // ends.
        ReportKind = 13;
        auto reset = qScopeGuard([] { ReportKind = 0; });
        TfmPeriod2 window(*Datamod, parent);
        window.exec();
        return true;
    });
    // "Мониторинг госпитализаций".
    registry.RegisterCommand(QStringLiteral("miMonitor"), [](QWidget *parent) {
        if (!Datamod)
            return false;
        TfmMonitorH window(parent);
        window.exec();
        return true;
    });
}
