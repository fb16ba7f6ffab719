#include "patients/RegisterPatients.h"

#include "core/Registry.h"
#include "patients/TfmFilters.h"
#include "patients/TfmMain.h"

void RegisterPatients(Registry &registry)
{
    // "Установка фильтров": the user's filters; PatientFilterText holds the
    // combined condition afterwards.
    registry.RegisterCommand(QStringLiteral("acSetFilter"), [](QWidget *parent) {
        TfmFilters fm(parent);
        fm.exec();
        return true;
    });
    // The mass reassignment of work and study places changes patients in bulk.
    registry.SetLink(links::RefreshPatients, [] {
        if (fmMain)
            fmMain->acRefreshPatientsExecute();
    });
    registry.SetLink(links::CloseFullListTable, [] {
        if (fmMain)
            fmMain->CloseFullListTable();
    });
    registry.SetLink(links::MainDbfTable, []() -> platform::dbf::DbfTable * {
        return fmMain ? fmMain->hdsFull.get() : nullptr;
    });
    registry.SetLink(links::MainDbfCreator, []() -> platform::dbf::DbfCreator * {
        return fmMain ? fmMain->hCreateDBF.get() : nullptr;
    });
    registry.SetLink(links::MainDbfOpenDialog,
                     [](const QString &folder, const QString &caption) -> std::optional<QString> {
                         if (!fmMain)
                             return std::nullopt;
                         return fmMain->OpenDialog1(folder, caption);
                     });
    // The schedule windows hand a patient back for the main window to show.
    registry.SetLink(links::SetSchedulePrintPatientId, [](int patientId) {
        if (fmMain)
            fmMain->SchedulePrintPatientId = patientId;
    });
    // The register exchange drives the progress bar, the list and the activation.
    registry.SetLink(links::ExchangeMainWindowParts, []() -> std::optional<links::ExchangeMainWindow> {
        if (!fmMain)
            return std::nullopt;
        links::ExchangeMainWindow parts;
        parts.window = fmMain;
        parts.progress = fmMain;
        parts.quietPatientList = [](bool quiet) {
            if (fmMain)
                fmMain->QuietPatientListForExchange(quiet);
        };
        parts.activate = [] {
            if (fmMain)
                fmMain->FormActivate();
        };
        parts.openFile = [](const QString &folder, const QString &filter) -> std::optional<QString> {
            return fmMain ? fmMain->OpenDialog1(folder, {}, filter) : std::nullopt;
        };
        return parts;
    });
}
