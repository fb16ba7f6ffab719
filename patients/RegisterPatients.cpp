/*
 * Ties the patient module into the Registry: one command that runs the filter dialog, and a set of
 * links through which other libraries reach the main window. The lambdas read the global fmMain
 * when they are called, not when they are registered, so RegisterPatients itself needs no window.
 * While there is none, the links do nothing or answer null, false or nullopt. Callers must
 * therefore expect an empty answer at run time, even though the link is set.
 */
#include "patients/RegisterPatients.h"

#include "core/Registry.h"
#include "patients/api/MainWindowLinks.h"
#include "patients/api/PatientDocumentLinks.h"
#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "patients/TfmFilters.h"
#include "patients/TfmMain.h"
#include "patients/StatusPanelBar.h"
#include "core/qelCommon.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

void RegisterPatients(Registry &registry)
{
    // "Установка фильтров": the user's filters; PatientFilterText holds the
    // combined condition afterwards.
    registry.RegisterCommand(QStringLiteral("acSetFilter"), [](QWidget *parent) {
        // exec() blocks until the dialog closes, and its result is not used: TfmFilters::done
        // stores the combined condition for OK and Cancel alike, so the command reports true
        // either way.
        TfmFilters fm(parent);
        fm.exec();
        return true;
    });
    registry.SetLink(links::CloseFullListTable, [] {
        if (fmMain)
            fmMain->CloseFullListTable();
    });
    // The pointer is borrowed from the window's smart pointer. Callers must neither delete it nor
    // keep it longer than the window; asking the link again each time is the simple way to keep to
    // that.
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
    // The register exchange drives the progress bar, the list and the activation.
    registry.SetLink(links::ExchangeMainWindowParts, []() -> std::optional<links::ExchangeMainWindow> {
        if (!fmMain)
            return std::nullopt;
        links::ExchangeMainWindow parts;
        parts.window = fmMain;
        parts.progress = fmMain;
        // The struct is handed out and its callbacks may run much later, so each one tests fmMain
        // again instead of relying on the check made when the struct was filled.
        parts.quietPatientList = [](bool quiet) {
            if (fmMain)
                fmMain->QuietPatientListForExchange(quiet);
        };
        parts.activate = [] {
            if (fmMain)
                fmMain->FormActivate();
        };
        // The caption stays empty here and the filter goes third, while the MainDbfOpenDialog link
        // passes a caption and leaves the filter at its default.
        parts.openFile = [](const QString &folder, const QString &filter) -> std::optional<QString> {
            return fmMain ? fmMain->OpenDialog1(folder, {}, filter) : std::nullopt;
        };
        return parts;
    });
    // Setting the branch flag shows it at once, as a restart would.
    registry.SetLink(links::MarkFilialWorkstation, [] {
        if (!fmMain)
            return;
        fmMain->IsFilialWorkstation = true;
        // Panels count from 0, so this is the second one.
        fmMain->stbCurrentHospital->setPanelText(1, QStringLiteral("ФИЛИАЛ: ") + CurrentLpuFullName);
        // A name without an action gives null and is skipped.
        for (const char *name : {"acExportFilialData", "miImportSch"})
            if (QAction *a = fmMain->actionNamed(QString::fromLatin1(name)))
                a->setVisible(true);
        // repaint() draws at once, without waiting for control to return to the event loop.
        fmMain->repaint();
    });
    // The full lists' "Регистрация" prefills the card's new patient.
    registry.SetLink(links::AddPatientCard, []() -> std::optional<links::NewPatientCard> {
        if (!fmMain || !Datamod || !Datamod->cdsPatient)
            return std::nullopt;
        // acAddPatientExecute reports nothing back here, so the data set's state tells whether a
        // new card was really begun. Without the Insert check the caller could prefill, and so
        // overwrite, the patient who happens to be current.
        fmMain->acAddPatientExecute();
        platform::db::ClientDataSet *p = Datamod->cdsPatient;
        if (!p->Active() || p->State() != platform::db::DataSetState::Insert)
            return std::nullopt;
        // The caller gets the live data set and a setter for date boxes, found by object name
        // below the window. An unknown name or a closed window is ignored, and an invalid date is
        // passed as an empty QVariant, not as a QVariant holding an invalid QDate.
        return links::NewPatientCard{p, [](const QString &editor, const QDate &date) {
                                         auto *box = fmMain ? fmMain->findChild<platform::ui::NullableDateEdit *>(editor)
                                                            : nullptr;
                                         if (box)
                                             box->setValue(date.isValid() ? QVariant(date) : QVariant());
                                     }};
    });
    // The patient documents other windows print (visit editor, services,
    // home calls, schedule, hospital stay).
    registry.SetLink(links::PrintPatientDocument, [](QWidget *owner, const links::PatientDocument &document) {
        // False means either that there is no window or that PrintPatientDocument itself returned
        // false; the caller cannot tell the two apart.
        return fmMain && fmMain->PrintPatientDocument(document, owner);
    });
}
