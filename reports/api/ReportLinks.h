// What other libraries use of the report-table window (reports/): the
// document print, the rows table and the error protocol; and the period
// dialog its fill command opens, set by the library that has it.
#pragma once

#include "core/Registry.h"
#include "statforms/api/StatFormLinks.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QWidget;
namespace platform::sheet { class Workbook; }

namespace links {
// The error-protocol window ProtocolFM: caption and the whole text (decoded,
// lines ending in "\r\n"), shown modally.
inline constexpr WindowLink<void(const QString &caption, const QString &text)> ShowProtocol{"ShowProtocol"};
// The same window with `text` appended to what it already holds.
inline constexpr WindowLink<void(const QString &caption, const QString &text)> AppendToProtocol{"AppendToProtocol"};
// The print protocol of the report-table window: finds the template by its
// code (KODALT, case as stored), lets `fill` write the document into the
// workbook, then shows the window (SHOW_PRINT_SETUP on) or prints it at
// once. False when nothing was printed or shown (no template, cancelled).
inline constexpr WindowLink<bool(QWidget *owner, const QString &code,
                                 const std::function<void(platform::sheet::Workbook &)> &fill)>
    PrintReportDocument{"PrintReportDocument"};
// How the patient documents of the main window run the same protocol.
struct ReportDocumentOptions
{
    // The first body cell (the row under the head, the column after the
    // side columns) selected before `fill`.
    bool selectFirstBodyCell = false;
    // The window shown whatever SHOW_PRINT_SETUP says (the visit history,
    // whose rows the caller's fill writes).
    bool alwaysShow = false;
    // Of several templates with the code the first, without the list.
    bool firstTemplate = false;
};
// The print protocol with those options; true when `fill` ran (a template
// was found, chosen and not empty), whatever the show or print then did.
// An exception of `fill` ends the protocol and reaches the caller.
inline constexpr WindowLink<bool(QWidget *owner, const QString &code,
                                 const std::function<void(platform::sheet::Workbook &)> &fill,
                                 const ReportDocumentOptions &options)>
    PrintReportDocumentWith{"PrintReportDocumentWith"};
// A report table of rows under headings, in a copy of the template `code`
// ("Temp"): the body below the head cleared, `title` in row 99 column 2,
// the headings in the last head row from column 2, one row per entry;
// shown modally. False when the template is missing.
inline constexpr WindowLink<bool(QWidget *owner, const QString &code, const QString &title,
                                 const QStringList &headings, const QVector<QStringList> &rows)>
    ShowReportRows{"ShowReportRows"};
// The examination-protocol editor "Протокол осмотра" over the document of
// `mode` (ProtocolMode: 0 the visit of cdsVisit, 4 the current call of
// FcdsSMPCalls, 5 the current service of cdsServ), shown modally. What the
// opener knows comes with the call: the texts its controls show by their
// names (a ticked check box answers "1", "name:hint" asks for the control's
// hint) and, in mode 0, the speciality of
// the visit's doctor. `visitText`, given by the visit editor, answers its
// controls the same way. False when the editor could not open.
struct ProtocolEditorCall
{
    int mode = 0;
    int speciality = 0;
    std::function<QString(const QString &control)> openerText;
    std::function<QString(const QString &control)> visitText;
};
inline constexpr WindowLink<bool(QWidget *owner, const ProtocolEditorCall &call)> ProtocolEditor{"ProtocolEditor"};
// The period dialog over the open table (TfmPeriod with ReportKind 0),
// shown modally and freed; `variant` "Участок" labels the code box as a
// district, "БезПериода" hides the period.
inline constexpr WindowLink<void(QWidget *tableWindow, const ReportTableContext &table, const QString &variant)>
    PeriodFillDialog{"TfmPeriod"};
} // namespace links
