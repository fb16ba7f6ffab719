// The commands of the schedule windows: window actions whose handler runs
// only while the action is enabled (so that a key, a double click or a test
// asking for a disabled or suspended command gets nothing), with every error
// the handler does not catch going to the application's general error
// report. A suspended command set is disabled and its keys are given back.
#pragma once

#include <QDate>
#include <QKeySequence>
#include <QString>

#include <functional>
#include <initializer_list>

class QAction;
class QWidget;
class ScheduleData;
namespace platform::db { class ClientDataSet; }
namespace platform::ui { class DataGrid; }

QAction *scheduleCommand(QWidget *window, const char *name, const QString &text, const QKeySequence &key,
                         std::function<void()> run);
// Runs the command when it is enabled; true when it ran.
bool runScheduleCommand(QAction *command);
void suspendScheduleCommands(QWidget *window, std::initializer_list<QAction *> commands);

// "Пациент: " + surname, first and middle name, then " (" + year of birth
// + " г.р.)" when the birthday is known; empty for no patient.
QString SchedulePatientCaption(ScheduleData &data, int patient);

// A dataset's value as text ("" for NULL or a missing field), trimmed.
QString scheduleText(const platform::db::ClientDataSet &ds, const QString &field);

// The list reopened by `open` with the grid's column widths saved before
// and restored after (only while the grid's window is shown, when the
// widths mean something).
void reopenScheduleList(platform::ui::DataGrid *grid, platform::db::ClientDataSet &ds,
                        const std::function<void()> &open);
void closeScheduleList(platform::ui::DataGrid *grid, platform::db::ClientDataSet &ds);
