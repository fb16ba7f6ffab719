// The fill command of the report-table window: which dialog or fill a table
// code goes to, and the two fills that take their query from the template
// ("SQL", "SQLM").
#pragma once

#include "reports/CommandOutcome.h"

#include <QDate>
#include <QString>

class TDatamod;
namespace platform::sheet { class Workbook; }

// What the ICD-range selection dialog (TfmPeriodMKB) gives an "SQLM" fill on
// OK; the dialog itself writes the period into C21 and D21 and the district
// into CallerModeCode.
struct PeriodMkbChoice
{
    QString district;    // edUch
    QString doctorCode;  // edKodDoctor
    QString mkbFrom;     // edNMKB as typed, with the mask's point
    QString mkbTo;       // edVMKB
    QDate start;         // DateEhStart
    QDate finish;        // DateEhFinish
};

namespace reports {

// Where the fill command sends a code. `command` is the registry command
// (or link) of the dialog that does the work; empty for the fills of this
// library and for nothing.
struct FillTarget
{
    enum Kind {
        None,
        Sql,          // query of B22:B29 listed in the body
        Sqlm,         // list dialog or selection, then the listing with groups
        Dialog,       // a dialog of another subsystem fills the table
    };
    Kind kind = None;
    QString command;  // e.g. "TfmZabol", "TfmF39", "TfmPeriod"
    QString variant;  // "Участок" (lbKodLPU caption), "БезПериода" (dates hidden)
    bool operator==(const FillTarget &) const = default;
};

// The dispatch of `sbQueryClick` for an upper-case code, in its order.
FillTarget FillTargetFor(const QString &code);

// The values of the selection dialog an "SQLM" listing takes.
using SqlmSelection = PeriodMkbChoice;

// The query text of B22..B29 of the current sheet, each cell after a blank.
QString TemplateQueryText(const platform::sheet::Workbook &book);

// "SQL": lists the records of the template's query in the body of the
// current sheet; a listing cut at the sheet's last row warns.
CommandOutcome RunSqlFill(TDatamod &datamod, platform::sheet::Workbook &book);

// "SQLM" after the selection dialog closed with OK: the listing with the
// dialog's filters, totals, groups and look-ups.
CommandOutcome RunSqlmFill(TDatamod &datamod, platform::sheet::Workbook &book, const SqlmSelection &selection);

// The lower ICD bound as passed: trimmed, a trailing point dropped.
QString SqlmLowerBound(const QString &typed);

} // namespace reports
