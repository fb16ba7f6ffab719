#pragma once
// A1 notation: column letters and cell names.

#include <QString>

namespace platform::sheet {

inline constexpr int kMaxRows = 16384;
inline constexpr int kMaxCols = 256;
// More sheets than any report table or document has; files and blobs that
// declare more are refused.
inline constexpr int kMaxSheets = 1024;

QString columnLetters(int col);                 // 1 -> "A", 27 -> "AA"
int columnFromLetters(const QString &letters);  // 0 when not letters A..IV
// "C101", "$C$101" ...; absolute flags add "$".
QString cellName(int row, int col, bool absRow = false, bool absCol = false);
// Parses "C101" or "$C$101"; false when the text is not one cell name.
bool parseCellName(const QString &text, int &row, int &col, bool *absRow = nullptr,
                   bool *absCol = nullptr);

struct Rect {
  int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
  bool contains(int r, int c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
  bool valid() const { return r1 >= 1 && c1 >= 1 && r2 >= r1 && c2 >= c1; }
  bool operator==(const Rect &) const = default;
};

}  // namespace platform::sheet
