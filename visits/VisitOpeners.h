// The main window's five ways into the visit editor: each prepares the
// visit list for the current patient, gives the editor its modes and
// caption, shows it modally and frees it (the main window then gives the
// focus back to its search and shows the visit counts).
#pragma once

class QWidget;
class TDatamod;

namespace visits {

enum class VisitOpener {
    ViewVisits,       // acViewVisits: the visits, ordinary kind
    NewVisit,         // acNewVisit: a new ordinary visit, after the policy check
    AddAGVisit,       // acAddAGPatient: a new hypertension visit
    ViewAGVisits,     // acViewAGVisits: the hypertension visits
    PregnancyVisits,  // acVizPreg: the pregnancy visits
};

// True when the editor was shown.
bool OpenVisitEditor(QWidget *mainWindow, VisitOpener opener);

} // namespace visits
