// Reads the workbooks that the spreadsheet imports take: Excel 97–2003
// (.xls), Office Open XML (.xlsx) and OpenDocument (.ods), told apart by
// their content. It offers what the imports ask of a workbook: its defined
// names, the range of a name, and each cell's shown text and value.
// It never shows a message: failures come back as Russian text.
#pragma once

#include "platform/excel/DefinedName.h"
#include "platform/excel/WorkbookRange.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace platform::excel {

class WorkbookSource;

class WorkbookReader {
public:
  enum class Format { Unknown, Xls, Xlsx, Ods };

  WorkbookReader();
  ~WorkbookReader();
  WorkbookReader(const WorkbookReader &) = delete;
  WorkbookReader &operator=(const WorkbookReader &) = delete;

  // The file's format from its first bytes (and, for zip packages, their parts).
  static Format DetectFormat(const QString &path);

  // Opens the file for reading, dropping the workbook read before. On failure
  // the reader is closed and ErrorText() says why.
  bool Open(const QString &path);
  bool IsOpen() const { return source_ != nullptr; }
  // Closes the workbook; ranges taken from it stay readable.
  void Quit();
  QString FileName() const { return fileName_; }
  Format FileFormat() const { return format_; }
  QString ErrorText() const { return error_; }

  int SheetCount() const;
  QString SheetName(int sheet) const;  // from 1

  // The names a user defined, ordered by name ignoring case. Built-in names
  // (print area, print titles, filter database) are not counted.
  int NamesCount() const;
  DefinedName NamesItem(int index) const;  // from 1
  // Every name the file holds, built-in ones too, in file order.
  QList<DefinedName> AllNames() const { return allNames_; }

  // The range the name refers to; nothing (and ErrorText()) when the index is
  // out of bounds or the name refers to no cells of this workbook.
  std::optional<WorkbookRange> RefersToRange(int index);
  WorkbookRange Range(const SheetArea &area) const;
  // Everything read from the file (cells, formulas, formats, merges, sizes),
  // for those that take the workbook whole.
  std::shared_ptr<const WorkbookSource> Source() const { return source_; }

private:
  std::shared_ptr<const WorkbookSource> source_;
  QString fileName_;
  Format format_ = Format::Unknown;
  QString error_;
  QList<DefinedName> allNames_;
  QList<DefinedName> userNames_;
};

} // namespace platform::excel
