// The windows over the current patient's details that both the main window
// and the visit editor open: the services, the health measures and the
// notices of skin-venereal cases. Each opener prepares the data module's
// dataset for the patient, tells the window its caller, shows it modally and
// frees it; the dataset is closed afterwards, whatever happened.
#pragma once

class QWidget;
class TDatamod;

namespace visits {

// Who opens a window: the caller codes the windows read
// (ServicesOpenMode, NoticeOpenMode).
enum PatientWindowCaller { FromMainWindow = 1, FromVisitEditor = 2 };

// "Услуги, манипуляции". False when nothing opened (no services and no
// SERV_EDIT: "Оказанных услуг не имеет" from the main window, "Медицинских
// услуг нет" from the visit editor).
bool OpenServices(TDatamod &dm, QWidget *parent, PatientWindowCaller caller);
// "Оздоровительные мероприятия", always opened.
bool OpenHealthMeasures(TDatamod &dm);
// "Извещение КВ"; from the visit editor a saved notice is linked to its
// visit. False when nothing opened ("Извещений нет").
bool OpenNotices(TDatamod &dm, QWidget *parent, PatientWindowCaller caller);

} // namespace visits
