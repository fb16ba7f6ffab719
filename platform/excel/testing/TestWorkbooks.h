// Small workbooks written by the tests themselves: .xlsx through
// libxlsxwriter, .ods as a zip with a hand-written content.xml, and .xls as
// a hand-built BIFF8 stream in a compound file (nothing on this platform
// writes .xls).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

namespace excel_test {

// One cell: a double, a QString or (a number in a date format) a QDate.
struct Cell {
  int row;  // from 0
  int column;
  QVariant value;
};

// --- .xls ---------------------------------------------------------------

// A FORMULA record's stored result: a double, a QString (in a STRING
// record after it), a bool, or an error code given as XlsError.
struct XlsError {
  int code;  // 0x07 #DIV/0!, 0x17 #REF!, 0x2A #N/A …
};
struct XlsFormula {
  int row, column;  // from 0
  QVariant result;
};

struct XlsSheet {
  QString name;
  QList<Cell> cells;  // a QTime is written as a day fraction in the format h:mm:ss
  QList<XlsFormula> formulas = {};
  QList<QList<int>> merges = {};  // first row, first column, last row, last column, from 0
};

// A NAME record. A reference name points through EXTERNSHEET entry
// `sheet` (one entry per sheet, all on the workbook's own SUPBOOK).
struct XlsName {
  QString name;
  int builtInCode = -1;  // >= 0: a built-in name (6 is Print_Area)
  int scope = 0;         // NAME.itab: 0 the workbook, else the sheet from 1
  bool hidden = false;
  int sheet = 0;         // from 0
  int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;  // from 0
  QByteArray rgce;       // when not empty, the formula as given
};

// The "Workbook" stream: globals (BOF, BOUNDSHEETs, SUPBOOK, EXTERNSHEET,
// NAMEs, SST, EOF, with two XFs: General and a date), then each sheet's
// BOF, DIMENSIONS, NUMBER/LABELSST, EOF.
QByteArray biffWorkbookStream(const QList<XlsSheet> &sheets, const QList<XlsName> &names);
// A version-3 compound file holding one stream; a stream under 4096 bytes
// goes to the mini stream, as real writers put it.
QByteArray compoundFile(const QByteArray &stream, const QString &streamName = QStringLiteral("Workbook"));
// ptgArea3d (reference class) for the formula of a NAME.
QByteArray area3d(int xti, int firstRow, int lastRow, int firstColumn, int lastColumn);

// --- .xlsx and .ods ------------------------------------------------------

struct XlsxName {
  QString name;     // "Лист1!local" makes a sheet-local name
  QString formula;  // "='Лист1'!$A$1:$B$3"
};
// Sheets "Лист1" (cells given) and "Второй"; dates are written as numbers
// with a date format when the value is a QDate.
bool writeXlsx(const QString &path, const QList<Cell> &cells, const QList<XlsxName> &names);

// content.xml with one table "Лист 1" holding `rowsXml`, and `namesXml`
// inside <table:named-expressions>.
QByteArray odsContent(const QString &rowsXml, const QString &namesXml);
bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &parts);
bool writeOds(const QString &path, const QByteArray &contentXml);

bool writeFile(const QString &path, const QByteArray &bytes);

} // namespace excel_test
