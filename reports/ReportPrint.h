// The ways other subsystems open the report-table window: the print
// protocol of documents, and a table of rows in a copy of a template.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QWidget;
namespace platform::sheet { class Workbook; }

enum class PrintOutcome { NoTemplate, Cancelled, EmptyTemplate, Shown, Printed, PrintFailed };

// The print protocol: the template of `code` (KODALT, case as stored) found
// through sdsReport's P_STAT, picked from a list when several share it,
// opened in the window, written by `fill`, then shown (SHOW_PRINT_SETUP on)
// or printed at once.
PrintOutcome PrintReportDocument(QWidget *owner, const QString &code,
                                 const std::function<void(platform::sheet::Workbook &)> &fill);
// The same with the first body cell selected before `fill`, when
// `alwaysShow` the window shown whatever SHOW_PRINT_SETUP says, and with
// `firstTemplate` the first of several templates taken without the list.
PrintOutcome PrintReportDocument(QWidget *owner, const QString &code,
                                 const std::function<void(platform::sheet::Workbook &)> &fill,
                                 bool selectFirstBodyCell, bool alwaysShow, bool firstTemplate = false);

// The template of `code` with the body below the head cleared, `title` in
// row 99 column 2, `headings` in the last head row from column 2 and one
// body row per entry, shown modally. False when the template is missing.
bool ShowReportRows(QWidget *owner, const QString &code, const QString &title, const QStringList &headings,
                    const QVector<QStringList> &rows);
