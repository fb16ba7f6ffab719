// The workbook globals of a BIFF8 "Workbook" stream: the sheets and the
// defined names (NAME records, whose 3D references go through EXTERNSHEET
// and SUPBOOK to a sheet of this workbook).
#pragma once

#include "platform/excel/DefinedName.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <optional>

namespace platform::excel {

struct BiffGlobals {
  QStringList sheets;        // every BOUNDSHEET, in order
  QList<int> sheetTypes;     // 0 worksheet, 1 macro sheet, 2 chart, 6 module
  QList<DefinedName> names;  // areas name sheets from 1, rows and columns from 1
  bool encrypted = false;
};

// Nothing (with a reason) when the stream does not start with a BIFF8
// globals BOF.
std::optional<BiffGlobals> readBiffGlobals(const QByteArray &workbookStream, QString *error);

} // namespace platform::excel
