// The two register refreshes of the main window: the file chooser, the
// routine, then the card, the count and the search as the refresh left them;
// the report table and protocol windows come through the registry.
#include "patients/TfmMain.h"

#include "core/InsuredRefreshHost.h"
#include "core/ProgramFolder.h"
#include "core/Registry.h"
#include "registers/api/InsuredRefreshLink.h"
#include "reports/api/ReportLinks.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/PatientRoutines.h"
#include "patients/StatusPanelBar.h"
#include "platform/ui/Messages.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QScopeGuard>

namespace {

// Imports a DBF file picked by the user. Each command hands its routine to runRefresh, which locks
// the patient panel, asks for the file, runs the routine and then puts the window back from a
// scope guard, so this happens even when the routine throws. The report windows open inside the
// routine, before that guard runs. Both routines also receive the main window itself, and the
// short methods at the end set its progress bar, counters and filter marks.
const QString kInsurSection = QStringLiteral("DATA_FROM_INSUR");
const QString kFilePath = QStringLiteral("FILE_PATH");

} // namespace

// The twin steps around either routine; false when the user chose no file.
static bool runRefresh(TfmMain &w, const std::function<void(const QString &)> &routine)
{
    w.pnlPatientInfo->setEnabled(false);
    auto &ini = Datamod->StatIni();
    // Both refreshes share this one folder setting; with nothing stored the chooser starts in the
    // program folder.
    const QString folder = ini.ReadString(kInsurSection, kFilePath, ProgramFolder());
    const auto path = platform::ui::openFile(QStringLiteral("Открыть"), folder, QStringLiteral("Файлы *.DBF|*.dbf"));
    if (!path) {
        // The guard below does not exist yet, so a cancelled choice must unlock the panel here.
        // The user's right decides, not a plain true.
        w.pnlPatientInfo->setEnabled(CurrentUser.PAT_EDIT);
        return false;
    }
    w.repaint();
    auto after = qScopeGuard([&] {
        // Stored even when the routine fails: for C:/in/a.dbf the next chooser opens in C:/in.
        ini.WriteString(kInsurSection, kFilePath, QFileInfo(*path).absolutePath());
        platform::db::ClientDataSet *patients = Datamod->cdsPatient;
        w.ShowPatientCount(patients && patients->Active() ? patients->RecordCount() : 0);
        w.ClearRefLabels();
        w.ShowPatientRefNames();
        // Override cursors form a stack, and a routine that broke off may leave several on it. One
        // restore would remove only the top one.
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
        if (w.edFindText && w.edFindText->isEnabled())
            w.edFindText->setFocus();
        w.pnlPatientInfo->setEnabled(CurrentUser.PAT_EDIT);
    });
    routine(*path);
    return true;
}

void TfmMain::acRefreshDBFromInsurExecute()
{
    const auto refresh = registry().Link(links::RefreshInsuredFromFile);
    if (!Datamod || !refresh)
        return;
    runRefresh(*this, [&](const QString &path) {
        InsuredRefreshOutcome outcome;
        refresh(*Datamod, path, this, &outcome);
        // The routine has run PRIKEND: the windows only show what it found.
        if (!outcome.newPatients.isEmpty())
            if (const auto show = registry().Link(links::ShowReportRows))
                show(this, QStringLiteral("Temp"), outcome.reportTitle, outcome.reportHeadings, outcome.newPatients);
        if (outcome.protocolEvents > 0)
            if (const auto protocol = registry().Link(links::ShowProtocol))
                protocol(outcome.protocolCaption, outcome.protocolText);
    });
}

void TfmMain::acRefreshLgotsExecute()
{
    if (!Datamod)
        return;
    runRefresh(*this, [&](const QString &path) {
        PatientRoutines::PrivilegedRefreshReport report;
        const bool completed = PatientRoutines(*Datamod).RefreshPrivilegedFromDBF(
            path, &report, this, [](const QString &question) {
                return platform::ui::askYesNo(question, platform::ui::kErrorCaption, platform::ui::MessageButton::Yes,
                                              platform::ui::MessageIcon::Error)
                       == platform::ui::MessageButton::Yes;
            });
        // Shown before the completion test, so a refresh that stopped early still tells its
        // errors, though it shows no protocol.
        for (const QString &error : report.errors)
            platform::ui::error(error);
        if (!completed)
            return;
        const QString caption = QStringLiteral("Протокол импорта льготников");
        // Without unmatched records the summary follows what the window holds.
        const auto show = registry().Link(report.notFound > 0 ? links::ShowProtocol : links::AppendToProtocol);
        if (show)
            show(caption, report.protocol);
    });
}

void TfmMain::ShowFilterOff()
{
    if (acFilter)
        acFilter->setChecked(false);
    if (mFilter)
        mFilter->setChecked(false);
}

void TfmMain::ShowPatientCount(int count) { stbMainFM->setPanelText(1, QString::number(count)); }

void TfmMain::ShowProgress(int maximum)
{
    // A negative maximum becomes 0. With both ends at 0 Qt draws a busy bar instead of a share
    // done.
    prbForUpdate->setRange(0, std::max(0, maximum));
    prbForUpdate->setValue(0);
    prbForUpdate->show();
}

void TfmMain::StepProgress()
{
    // The value stops at the maximum: with a range of 10, the eleventh step leaves it at 10. The
    // repaint draws at once, without waiting for the event loop.
    prbForUpdate->setValue(std::min(prbForUpdate->maximum(), prbForUpdate->value() + 1));
    repaint();
}

// Fills the bar whatever number of steps was counted; hiding it is a separate call.
void TfmMain::FinishProgress() { prbForUpdate->setValue(prbForUpdate->maximum()); }

void TfmMain::HideProgress() { prbForUpdate->hide(); }

void TfmMain::ShowRecordNumber(int recordNumber) { stbCurrentHospital->setPanelText(5, QString::number(recordNumber)); }
