/*
 * Converts between column numbers and letters and between cell positions and A1 names. Rows and
 * columns count from 1, so 0 can serve as the "no column" answer.
 */
#include "platform/sheet/Address.h"

namespace platform::sheet {

// Base 26 without a zero digit, hence the col - 1: 28 gives "B" (27 % 26 = 1), then 27 / 26 = 1
// gives "A", so "AB".
QString columnLetters(int col) {
  QString s;
  while (col > 0) {
    int m = (col - 1) % 26;
    s.prepend(QChar('A' + m));
    col = (col - 1) / 26;
  }
  return s;
}

// Reverses columnLetters: "IV" is 9 * 26 + 22 = 256.
int columnFromLetters(const QString &letters) {
  if (letters.isEmpty() || letters.size() > 3) return 0;
  int col = 0;
  for (QChar ch : letters) {
    char16_t u = ch.toUpper().unicode();
    if (u < 'A' || u > 'Z') return 0;
    col = col * 26 + (u - 'A' + 1);
  }
  return col;
}

QString cellName(int row, int col, bool absRow, bool absCol) {
  return (absCol ? QStringLiteral("$") : QString()) + columnLetters(col) +
         (absRow ? QStringLiteral("$") : QString()) + QString::number(row);
}

bool parseCellName(const QString &text, int &row, int &col, bool *absRow, bool *absCol) {
  int i = 0;
  const int n = text.size();
  bool ac = false, ar = false;
  if (i < n && text[i] == '$') { ac = true; ++i; }
  int start = i;
  while (i < n && text[i].isLetter() && text[i].unicode() < 128) ++i;
  int c = columnFromLetters(text.mid(start, i - start));
  if (c == 0) return false;
  if (i < n && text[i] == '$') { ar = true; ++i; }
  start = i;
  while (i < n && text[i].isDigit() && text[i].unicode() < 128) ++i;
  // Six digits at most, so toInt cannot overflow. The outputs are written only once the whole text
  // has been accepted.
  if (i != n || i == start || i - start > 6) return false;
  int r = text.mid(start).toInt();
  if (r < 1) return false;
  row = r;
  col = c;
  if (absRow) *absRow = ar;
  if (absCol) *absCol = ac;
  return true;
}

}  // namespace platform::sheet
