// The workbook globals of a BIFF8 "Workbook" stream: the sheets and the
// defined names (NAME records, whose 3D references go through EXTERNSHEET
// and SUPBOOK to a sheet of this workbook).
#pragma once

#include "platform/excel/DefinedName.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <optional>

namespace platform::excel {

struct BiffFont {
  QString name;
  double size = 0;  // points
  bool bold = false, italic = false, underline = false, strikeout = false;
};

struct BiffGlobals {
  QStringList sheets;        // every BOUNDSHEET, in order
  QList<int> sheetTypes;     // 0 worksheet, 1 macro sheet, 2 chart, 6 module
  QList<quint32> sheetOffsets;  // where each sheet's BOF is in the stream
  QList<DefinedName> names;  // areas name sheets from 1, rows and columns from 1
  QStringList strings;       // the shared string table
  QList<int> xfFormats;      // per XF: its number format's index
  QList<int> xfFonts;        // per XF: its font's index
  QHash<int, QString> formats;  // custom number formats by index
  QList<BiffFont> fonts;     // by index (the unused index 4 skipped)
  bool date1904 = false;
  bool encrypted = false;
};

// Nothing (with a reason) when the stream does not start with a BIFF8
// globals BOF.
std::optional<BiffGlobals> readBiffGlobals(const QByteArray &workbookStream, QString *error);

} // namespace platform::excel
