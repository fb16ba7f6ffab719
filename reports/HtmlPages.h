// The HTML pages of a report table: an index page and, for a workbook of
// four or more sheets, one page per table sheet, each an HTML table of the
// sheet's title, head and body. Pages are code page 1251 text without a
// character-set declaration; texts of cells are escaped, the writer's own
// tags are not.
#pragma once

#include <QString>
#include <QVector>

namespace platform::sheet { class Workbook; }

namespace reports {

// The trimmed texts of a row of the current sheet from the side column to
// the last column, each followed by a blank, trimmed; empty for a hidden row.
QString HtmlRowText(const platform::sheet::Workbook &book, int row);

// The column spans of one head row of the current sheet: arrays indexed from
// the side column (index 0) on; a head text wider than its cell takes the
// blank cells after it (span 0) until it fits.
void ComputeHtmlColSpans(const platform::sheet::Workbook &book, int row, const QVector<int> &cellWidths,
                         const QVector<int> &textWidths, QVector<int> &spans);

// A number as a body cell shows it: empty for 0; "General" (and "# ??/??")
// the general form with up to 18 significant digits, the currency format as
// "# ##0,00 р.", any other format fixed with the decimals after its first "."
// (of the part before ";"); "," as decimal separator.
QString HtmlNumberText(double value, const QString &format);

// `sheet` as an HTML table: the rest of a page after its start, to its end.
QString HtmlSheetText(platform::sheet::Workbook &book, int sheet);

// Writes the index page `indexPath` (inside `workFolder` when given) and the
// sheet pages "T<code>_<n>.HTM" beside it; links carry the folder part of
// `indexPath`. Each page is written whole and owner-only, aside and then
// given its name. The current sheet and active cell are kept. Pages written
// before a failure stay.
bool WriteHtmlIndex(platform::sheet::Workbook &book, const QString &indexPath, int tableCode, const QString &tableName,
                    const QString &workFolder = QString(), QString *error = nullptr);

} // namespace reports
