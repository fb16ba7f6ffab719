#include "visits/RegisterVisits.h"

#include "core/Registry.h"
#include "visits/VisitOpeners.h"
#include "visits/VisitEditorText.h"
#include "visits/api/VisitEditorLinks.h"

void RegisterVisits(Registry &registry)
{
    // The command's result: whether the editor was shown (the main window
    // then shows the visit counts).
    registry.RegisterCommand(QStringLiteral("acViewVisits"), [](QWidget *parent) {
        return visits::OpenVisitEditor(parent, visits::VisitOpener::ViewVisits);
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
    // The pregnancy visits (acVizPreg) stay hidden and disabled as designed.
    // The cards made from a visit read the open editor as it shows.
    registry.SetLink(links::VisitEditorText, visits::VisitEditorText);
}
