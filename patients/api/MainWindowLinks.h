// What other libraries need of the main window (patients/); each link
// answers nothing while there is no main window.
#pragma once

#include "core/Registry.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>

class QWidget;
class InsuredRefreshHost;
namespace platform::db { class ClientDataSet; }
namespace platform::dbf { class DbfTable; class DbfCreator; }

namespace links {
// The main window's table over the fund's full.dbf closed, so that the file
// can be looked for and opened afresh.
inline constexpr WindowLink<void()> CloseFullListTable{"CloseFullListTable"};
// The main window's DBF table (hdsFull) and DBF creator (hCreateDBF), which
// the registry runs and the DBF viewer borrow for the length of their work;
// nullptr while there is no main window.
inline constexpr WindowLink<platform::dbf::DbfTable *()> MainDbfTable{"MainDbfTable"};
inline constexpr WindowLink<platform::dbf::DbfCreator *()> MainDbfCreator{"MainDbfCreator"};
// The main window's DBF chooser (OpenDialog1) starting in a folder, with a
// caption; the chosen path, nullopt when cancelled.
inline constexpr WindowLink<std::optional<QString>(const QString &folder, const QString &caption)>
    MainDbfOpenDialog{"MainDbfOpenDialog"};
// Register exchange (exchange/: export, import, clearing): what they drive
// of the main window; the link answers nullopt while there is no main window.
struct ExchangeMainWindow
{
    QWidget *window = nullptr;
    // prbForUpdate over stbCurrentHospital (ShowProgress, StepProgress …).
    InsuredRefreshHost *progress = nullptr;
    // True: the patient grid unbound from dsPatients with its draw handler,
    // and the action-list update handler detached; false: all put back.
    std::function<void(bool quiet)> quietPatientList;
    // TfmMain.FormActivate.
    std::function<void()> activate;
    // OpenDialog1 with a filter ("Файлы *.ZIP|*.zip") in a first folder;
    // its former filter is put back afterwards. nullopt when cancelled.
    std::function<std::optional<QString>(const QString &folder, const QString &filter)> openFile;
};
inline constexpr WindowLink<std::optional<ExchangeMainWindow>()> ExchangeMainWindowParts{"ExchangeMainWindowParts"};
// The workstation made a branch (exchange/'s "Установить филиал"): the main
// window's kept flag set, "ФИЛИАЛ: " + the clinic's name in its clinic
// panel, the branch export and the schedule restore shown.
inline constexpr WindowLink<void()> MarkFilialWorkstation{"MarkFilialWorkstation"};
// The main window's new patient (acAddPatientExecute) for a window that
// prefills it from a list (registers/: TfmFull, TfmFulldlo): the card's new
// row, left in insert state, and the card's date editors ("dteBirthDay",
// "dtePoliceEndDate", "dtePoliceBegin") shown a date (a null one empties the
// editor); nullopt when no row opened.
struct NewPatientCard
{
    platform::db::ClientDataSet *patient = nullptr;
    std::function<void(const QString &editor, const QDate &date)> showDate;
};
inline constexpr WindowLink<std::optional<NewPatientCard>()> AddPatientCard{"AddPatientCard"};
} // namespace links
