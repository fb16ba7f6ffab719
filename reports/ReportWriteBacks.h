// Row and write-back commands of filled tables: F5 and F6 of a request
// table, the stages of a dispensary list, "Удалить заболевания" and
// "Замена участка".
#pragma once

#include "platform/ui/MessageTypes.h"
#include "reports/ReportProgress.h"

#include <QString>

#include <functional>

class TDatamod;
namespace platform::sheet { class Workbook; }

namespace reports {

// The rightmost column (1 .. the last used column of the last head row)
// whose row-31 name contains `part`; 0 when none.
int FieldMapColumn(const platform::sheet::Workbook &book, const QString &part);

// F5: a marked copy of the current row of a "ЗАЯВКА" table with protection
// on; false when nothing was done. The body (first body row, column B, to
// the last used row and column) is selected while `fitSelectedRows` fits
// its heights; then the new row is selected.
bool CopyRequestRow(platform::sheet::Workbook &book, const std::function<void()> &fitSelectedRows = {});
// F6: removes a marked row of a "ЗАЯВКА" table; then, on an "SP" list,
// fills T, U and V from this year's dispanserisation card of each row's
// patient, stepping the bar once per body row.
void DeleteRequestRowOrFillStages(TDatamod &datamod, platform::sheet::Workbook &book,
                                  const ReportProgress &progress = {});

// The two write-backs need the right to edit patients.
bool WriteBackAllowed();

// The districts and diseases' characters the list showed when it was read
// (filled from the database or opened), by each row's patient or diagnosis
// key, kept with the book: a write-back writes a row only while the
// database still holds that value, so a change another desk made since is
// not written over. Rows typed in afterwards have none and are written by
// key.
void KeepReadValues(platform::sheet::Workbook &book);
// Forgets them, when a fill of another kind rewrites the list.
void ForgetReadValues(platform::sheet::Workbook &book);

// What a write-back came to and the one box that says so: the right
// missing, the table not fitting, the error that ended it (nothing
// written: the rows go in one transaction) or its success, with the
// number of rows left as changed elsewhere.
struct WriteBack
{
    bool written = false;
    int changedElsewhere = 0;
    platform::ui::Message box;
};
// "Удалить заболевания"; not written when the table does not fit or the
// user may not.
WriteBack WriteDiseaseCharacter(TDatamod &datamod, platform::sheet::Workbook &book);
// "Замена участка".
WriteBack WriteDistricts(TDatamod &datamod, platform::sheet::Workbook &book);

} // namespace reports
