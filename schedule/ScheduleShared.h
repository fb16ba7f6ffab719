// What every schedule window shares: the settings file Vellor.ini (window
// places, grid column widths, the default slot interval, the doctor's
// reminder settings), the three message boxes, the check that the
// workstation's date agrees with the server's, and the help topic.
#pragma once

#include "platform/text/IniFile.h"

#include <QDate>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTime>

class QWidget;
class ScheduleData;
struct SchedulePrinted;
namespace platform::ui { class DataGrid; }

// Vellor.ini in the program folder; made afresh for every use, never held open.
platform::text::IniFile ScheduleSettingsFile();

// --- window places: section = the form's objectName, keys Left, Top, Width, Height
void SaveFormBounds(const QWidget *form);
// Reads the saved place with the form's current one as default and fits it
// to the screen (the form's screen unless a size is given).
void RestoreFormBounds(QWidget *form, const QSize &screen = {});
// The fitting alone: left and top at least 0, width and height within the
// screen, and the window moved back inside where it would stick out.
QRect FitFormBounds(const QRect &saved, const QSize &screen);

// --- grid column widths: section = the grid's form name, "_", the grid's
// name; one key per column, named by its field.
void SaveGridColumnWidths(const platform::ui::DataGrid *grid);
void RestoreGridColumnWidths(platform::ui::DataGrid *grid);
// At least 11, at most the larger of 11 and the client width less 13.
int ClampColumnWidth(int width, int clientWidth);

// --- boxes
void ShowInfoMessage(const QString &text);    // "Сообщение", information icon
bool AskConfirmation(const QString &text);     // "Подтверждение", Yes/No; true on Yes
void ShowErrorMessage(const QString &text);   // "Ошибка", error icon
// A list print's box shown (a missing template); whether it was filled.
bool ShowPrinted(const SchedulePrinted &printed);

// The server's date read from the patient table against the workstation's
// `today`. Different: the "Ошибка" box naming both dates (an empty table
// reads as the date zero, 30.12.1899) and true. A database error propagates.
bool WorkstationDateDiffers(ScheduleData &data, const QDate &today = QDate::currentDate());

// --- settings of the schedule's dialogs
// "ScheduleEditorSettingsForm" / "Interval": the default slot length,
// written "hh:mm"; 00:15 when missing or unreadable.
QTime ReadScheduleInterval();
bool WriteScheduleInterval(const QTime &interval);

// "ScheduleDoctorSettingsForm": at the time of an appointment, move to the
// patient ("Move") and warn ("Warn"); both true by default.
struct ScheduleDoctorSettings
{
    bool move = true;
    bool warn = true;
};
ScheduleDoctorSettings ReadScheduleDoctorSettings();
bool WriteScheduleDoctorSettings(const ScheduleDoctorSettings &settings);

// The help topic named after the form in Schedule.hlp of the program folder,
// opened by the desktop's viewer; false (nothing shown) without the file.
bool ShowScheduleHelp(const QString &formName);
