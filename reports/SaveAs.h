// "Сохранить как ..": the file kinds of the save dialog, the one-sheet copy,
// the DBF file described in rows 40 to 45 of a sheet and the preparation of
// the pharmacy files "LPULS" and "LPUPERS".
//
// DBF description on the current sheet, columns 2 .. the last of row 41:
// B40 the kind; row 41 field name (empty: no field), 42 type "C", "N" or
// "D", 43 length, 44 decimals, 45 a constant that every record takes.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform::sheet { class Workbook; }

namespace reports {

// The filters of the save dialog by index 1..10.
QStringList SaveAsFilters();
inline constexpr int kSaveAsHtml = 5;
inline constexpr int kSaveAsDbf = 8;
// The control's file type of a filter index written whole or as one sheet;
// 0 for the program's own writers (HTML, DBF).
int SaveAsFileType(int filter);
bool SaveAsOneSheet(int filter);
// The filter that writes what the file's extension names: the chosen one
// when it writes that kind, else the first that does; unknown extensions
// keep the chosen filter.
int SaveAsFilterForPath(const QString &path, int filter);
// Types 11 and 4 write .xlsx: the path with that extension.
QString WorkbookFilePath(const QString &path, int type);

// B40 of the current sheet, upper-cased.
QString DbfKind(const platform::sheet::Workbook &book);
bool IsPharmacyKind(const QString &kind);

// Writes the row-45 constants of "DATE_MOD" (today as "DD.MM.YYYY"),
// "C_OGRN" (the clinic's name) and "MCOD" (the four-digit code) and gives
// the file name: kind + year + quarter of the report date (row 45 of
// "DATE_KV", else today) + "_" + code + ".DBF".
QString PreparePharmacyFile(platform::sheet::Workbook &book, int clinicCode, const QString &clinicName,
                            const QDate &today = QDate::currentDate());

// Copies the current sheet (cells, A1 of sheet 1, row heights, column
// widths, hidden marks, protection) into a scratch workbook and writes it.
bool WriteOneSheetCopy(const platform::sheet::Workbook &book, const QString &path, int type, QString *error = nullptr);

// Writes the body rows of the current sheet into the DBF file `path`. An
// existing file is deleted when `deleteExisting` answers yes, else the
// records are appended to it. A new file gets its fields from rows 41-44
// (a blank row-44 cell written "0" first). False with *error on failure.
bool WriteSheetDbf(platform::sheet::Workbook &book, const QString &path, const std::function<bool()> &deleteExisting,
                   QString *error = nullptr);
inline const QString kDeleteDbfQuestion = QStringLiteral(
    "Удалить существующий файл?\rПри ответе \"НЕТ\" файл будет дополнен\rПри ответе \"ДА\" файл будет создан заново");

} // namespace reports
