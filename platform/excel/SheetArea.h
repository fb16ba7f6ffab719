// A rectangle of cells on one sheet and the reference texts that name one.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace platform::excel {

// Sheets, rows and columns count from 1; the last row and column are included.
struct SheetArea {
  int sheet = 0;
  int firstRow = 0;
  int firstColumn = 0;
  int lastRow = 0;
  int lastColumn = 0;

  int rowCount() const { return lastRow - firstRow + 1; }
  int columnCount() const { return lastColumn - firstColumn + 1; }
  bool operator==(const SheetArea &) const = default;
};

// The first area of a defined name's formula in the A1 style of .xlsx files
// ("'Лист 1'!$A$1:$C$8", "Data!$B:$B", "Data!$2:$5", several areas split by
// ","). Nothing when it is no plain reference to a sheet of `sheets`
// (a constant, a formula, "#REF!", another workbook, several sheets).
// `maxRows`/`maxColumns` bound whole columns and rows.
std::optional<SheetArea> parseA1Area(const QString &formula, const QStringList &sheets, int maxRows,
                                     int maxColumns);

// The first area of an OpenDocument cell range address
// ("$'Лист 1'.$A$1:.$C$8", "Data.A1:Data.B2", several split by spaces).
std::optional<SheetArea> parseOdsArea(const QString &address, const QStringList &sheets);

// "A" → 1, "XFD" → 16384; 0 for anything else.
int columnFromLetters(const QString &letters);

} // namespace platform::excel
