// The editing commands of the report-table window that need no window:
// blanking the numbers, the decimals of a number format, the border kinds,
// the manual page breaks of the page-layout mode and the own-clinic cells.
#pragma once

#include <QSize>
#include <QString>

#include <optional>

namespace platform::db { class ClientDataSet; }
namespace platform::sheet { class Workbook; }

namespace reports {

// "Бланк (удалить значения)": the numbers of the body of every instance
// emptied, except in the columns flagged on the column service sheet.
void BlankValues(platform::sheet::Workbook &book);

// The number format one decimal more (`up`) or less than the cell shows in
// `formattedText` (decimal separator ","); a format with "Red" keeps its red
// negative part.
QString DecimalsFormat(const QString &formattedText, const QString &currentFormat, bool up);
// "Увеличить/Уменьшить разрядность" on the active cell, moved into the body
// first when it lies in the head, above it or in the side column.
void ChangeDecimals(platform::sheet::Workbook &book, bool up);

// The border kinds of the border panel, as the component's border call takes
// them (outline, left, right, top, bottom).
struct BorderKind
{
    const char *button;
    int outline, left, right, top, bottom;
};
inline constexpr BorderKind kBorderKinds[] = {
    {"SBno", 0, 0, 0, 0, 0},   {"SBout", 1, 0, 0, 0, 0},  {"SBall", 1, 1, 0, 1, 0},  {"SBin", 0, 0, 0, 0, 0},
    {"SBlft", -1, 1, 0, 0, 0}, {"SBrt", -1, 0, 1, 0, 0},  {"SBtop", -1, 0, 0, 1, 0}, {"SBbtm", -1, 0, 0, 0, 1},
};
void ApplyBorderKind(platform::sheet::Workbook &book, const BorderKind &kind);

// The manual page breaks of the current sheet recomputed from the visible
// heights and widths, the margins, the orientation and the printer's portrait
// page size in device units.
void SetPageBreakMarks(platform::sheet::Workbook &book, const QSize &printerPage);
// The length (twips for rows, 1/256 character for columns) after which a
// break falls: (P × 2 − (margin + margin) × 500) × 5.
double PageBreakLength(int pageUnits, double margin1, double margin2);
// Every manual break of rows 21..LastRow and columns SideColumnCount..LastCol removed.
void RemovePageBreaks(platform::sheet::Workbook &book);

// The own clinic in C9, D9, C14 and C99.
struct OwnClinic
{
    QString code;
    QString name;
    qint64 id = 0;
};
std::optional<OwnClinic> FindOwnClinic(const platform::db::ClientDataSet &clinics, const QString &code);
std::optional<OwnClinic> OwnClinicById(const platform::db::ClientDataSet &clinics, qint64 id);
void WriteOwnClinic(platform::sheet::Workbook &book, const OwnClinic &clinic);

// A font size typed into the size box: a whole number from 5 to 40.
std::optional<int> FontSizeOf(const QString &text);

} // namespace reports
