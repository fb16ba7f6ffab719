#pragma once
// Find and replace over the cells of one sheet (no widgets): the logic
// behind the view's find and replace dialogs.

#include <QString>

namespace platform::sheet {

class Workbook;

struct SearchOptions {
  QString text;
  bool matchCase = false;
  bool wholeCell = false;
  bool byColumns = false;   // look down each column first
  bool inFormulas = true;   // the entries as typed; else the shown values
  bool skipLocked = false;  // protected cells are neither matched nor changed
};

class SheetSearch {
public:
  // The next matching cell after (row, col), wrapping round the used part of
  // the sheet; on success row and col hold it.
  static bool findNext(const Workbook &book, int sheet, const SearchOptions &o, int &row, int &col);
  // Replaces the match in one cell's entry; false when it does not match or
  // the workbook refuses the new entry.
  static bool replaceIn(Workbook &book, int sheet, int row, int col, const SearchOptions &o, const QString &with);
  // Every match of the sheet; the number of cells changed.
  static int replaceAll(Workbook &book, int sheet, const SearchOptions &o, const QString &with);

private:
  static bool matches(const Workbook &book, int sheet, int row, int col, const SearchOptions &o);
};

}  // namespace platform::sheet
