// The patient documents ("ТАЛОН", "СВЕДЕНИЯ", "СПРАВКА") and prescription
// forms ("РЕЦЕПТ", "РЕЦЕПТ2") filled from the current patient into fixed
// cells of the open table.
#pragma once

#include "platform/sheet/Workbook.h"
#include "platform/ui/MessageTypes.h"

#include <QString>

#include <functional>
#include <optional>

class TDatamod;

namespace reports {

// The font the report-table window last recorded for the selected cell (name,
// size, bold, italic, colour), asked for after the fill selects a cell.
using RecordedFont = std::function<platform::sheet::FontInfo()>;
// What the window records on a selection: the selected cell's font as the
// format bar takes it (size in whole points, no strikeout).
platform::sheet::FontInfo SelectedCellFont(const platform::sheet::Workbook &book);

// The patient's values come from the current patient (core/CurrentPatient.h)
// as the main window's card shows them.
void FillPatientBlock(TDatamod &datamod, platform::sheet::Workbook &book);
// "РЕЦЕПТ" or "РЕЦЕПТ2" by `code`; when "РЕЦЕПТ2" finds no series, the box
// that says so comes back and the form is left cleared, else nothing. The
// privilege level mark takes `font` (the selected cell's when none).
std::optional<platform::ui::Message> FillPrescription(TDatamod &datamod, platform::sheet::Workbook &book,
                                                      const QString &code, const RecordedFont &font = {});

// Writes each character of `text` as text from `firstCol` on.
void SpreadText(platform::sheet::Workbook &book, int row, int firstCol, const QString &text);

} // namespace reports
