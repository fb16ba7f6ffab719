#include "visits/RegisterVisits.h"

#include "core/Registry.h"
#include "visits/VisitOpeners.h"
#include "visits/PatientWindowOpeners.h"
#include "visits/TfmMOF.h"
#include "visits/TfmAmbCov.h"
#include "visits/VisitEditorText.h"
#include "visits/api/VisitEditorLinks.h"

#include "core/TDatamod.h"

void RegisterVisits(Registry &registry)
{
    // The command's result: whether the editor was shown (the main window
    // then shows the visit counts).
    registry.RegisterCommand(QStringLiteral("acViewVisits"), [](QWidget *parent) {
        return visits::OpenVisitEditor(parent, visits::VisitOpener::ViewVisits);
    });
    // The federal medical organisations: the book from the menu, and the
    // picker of a federal code (the visit's LPUFED, the services and the
    // hospital stay), which leaves the chosen row current in cdsMOF.
    registry.RegisterCommand(QStringLiteral("miMO"), [](QWidget *parent) {
        TfmMOF fm(parent);
        fm.exec();
        return true;
    });
    registry.RegisterPicker(QStringLiteral("MOFED"), [](QWidget *owner) -> std::optional<PickedRow> {
        TfmMOF fm(owner);
        if (fm.exec() != QDialog::Accepted)
            return std::nullopt;
        platform::db::ClientDataSet *mof = fm.DataSet();
        if (!mof || !mof->Active() || mof->IsEmpty())
            return std::nullopt;
        return PickedRow{0, mof->FieldByName(QStringLiteral("KOD")).AsString(),
                         mof->FieldByName(QStringLiteral("NAMEK")).AsString()};
    });
    registry.RegisterCommand(QStringLiteral("acNewVisit"), [](QWidget *parent) {
        return visits::OpenVisitEditor(parent, visits::VisitOpener::NewVisit);
    });
    registry.RegisterCommand(QStringLiteral("acViewAGVisits"), [](QWidget *parent) {
        return visits::OpenVisitEditor(parent, visits::VisitOpener::ViewAGVisits);
    });
    registry.RegisterCommand(QStringLiteral("acAddAGPatient"), [](QWidget *parent) {
        return visits::OpenVisitEditor(parent, visits::VisitOpener::AddAGVisit);
    });
    // The visit's covid injections, from the visit editor's treatment button.
    registry.RegisterCommand(QStringLiteral("TfmAmbCov"), [](QWidget *parent) {
        if (!Datamod || !Datamod->cdsVisit->Active() || Datamod->cdsVisit->IsEmpty())
            return false;
        TfmAmbCov::OpenVisitInjections(*Datamod);
        TfmAmbCov fm(*Datamod, parent);
        fm.exec();
        return true;
    });
    // The patient's services, health measures and notices from the main
    // window; the visit editor runs "TfmIzve" for its own notice command.
    registry.RegisterCommand(QStringLiteral("acService"), [](QWidget *parent) {
        return Datamod && visits::OpenServices(*Datamod, parent, visits::FromMainWindow);
    });
    registry.RegisterCommand(QStringLiteral("acActionsPatient"), [](QWidget *) {
        return Datamod && visits::OpenHealthMeasures(*Datamod);
    });
    registry.RegisterCommand(QStringLiteral("acIzve"), [](QWidget *parent) {
        return Datamod && visits::OpenNotices(*Datamod, parent, visits::FromMainWindow);
    });
    registry.RegisterCommand(QStringLiteral("TfmIzve"), [](QWidget *parent) {
        return Datamod && visits::OpenNotices(*Datamod, parent, visits::FromVisitEditor);
    });
    // The pregnancy visits (acVizPreg) stay hidden and disabled as designed.
    // The cards made from a visit read the open editor as it shows.
    registry.SetLink(links::VisitEditorText, visits::VisitEditorText);
}
