/*
 * Turns the filter picked in a save dialog into a file type and a path, and writes the current
 * sheet either as a one-sheet workbook or as DBF records. The filter index, counted from 1, drives
 * the type, one-sheet and extension functions. The DBF part is steered by the sheet itself: its
 * description rows are read column by column to create the fields and fill the records.
 * PreparePharmacyFile has to run before WriteSheetDbf, because the records take the constants it
 * puts into row 45.
 */
#include "reports/SaveAs.h"

#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/sheet/NumberFormat.h"
#include "platform/sheet/Workbook.h"
#include "reports/ReportTable.h"
#include "reports/TImportFM.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <memory>

using platform::sheet::Workbook;

namespace reports {

namespace {

constexpr int kKindRow = 40, kNameRow = 41, kTypeRow = 42, kLengthRow = 43, kDecimalsRow = 44, kConstantRow = 45;

bool blankCell(const Workbook &book, int row, int col) { return book.TextRC(row, col).trimmed().isEmpty(); }

// Columns 2 .. the last of row 41, with their upper-cased names.
QList<std::pair<int, QString>> describedColumns(const Workbook &book)
{
    // A column whose name cell is blank stays in the list with an empty name, so whoever loops
    // over it has to skip such entries.
    QList<std::pair<int, QString>> columns;
    for (int c = 2; c <= book.LastColForRow(kNameRow); ++c)
        columns.append({c, book.TextRC(kNameRow, c).trimmed().toUpper()});
    return columns;
}

// Gives the first column with that name, or 0 when there is none; 0 can't be a real hit because
// described columns start at 2. Pass the name in upper case, since the list is upper-cased.
int columnNamed(const Workbook &book, const QString &name)
{
    for (const auto &[c, n] : describedColumns(book))
        if (n == name)
            return c;
    return 0;
}

} // namespace

// The position in this list is the filter index minus one, so reordering it also means changing
// the type table, SaveAsOneSheet, SaveAsFilterForPath and the two filter constants.
QStringList SaveAsFilters()
{
    return {QStringLiteral("Ведрис 3.5 (*.VTS)"),
            QStringLiteral("MS Excel 97/2000 (*.XLSX)"),
            QStringLiteral("Текст с разделителями (*.TXT)"),
            QStringLiteral("Текст с разделителями (без форматирования) (*.TXT)"),
            QStringLiteral("HTML (*.HTM)"),
            QStringLiteral("Лист MS Excel 5.0/95 (*.XLSX)"),
            QStringLiteral("Лист Ведрис 3.5 (*.VTS)"),
            QStringLiteral("DBF (*.DBF)"),
            QStringLiteral("Ведрис 3.0 (*.VTS)"),
            QStringLiteral("MS Excel 5/95 (*.XLSX)")};
}

int SaveAsFileType(int filter)
{
    // Indexed by the filter itself, so slot 0 is padding. Filters 2 and 6 share type 11, and 1 and
    // 7 share type 12, so the type alone can't tell a one-sheet save from a whole one.
    static const int types[] = {0, 12, 11, 3, 6, 0, 11, 12, 0, 5, 4};
    return filter >= 1 && filter <= 10 ? types[filter] : 0;
}

bool SaveAsOneSheet(int filter) { return filter == 6 || filter == 7; }

int SaveAsFilterForPath(const QString &path, int filter)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // With "a.xls", filter 10 stays 10 because it is in the list, while filter 3 becomes 2.
    const auto keepOr = [filter](std::initializer_list<int> same, int otherwise) {
        return std::find(same.begin(), same.end(), filter) != same.end() ? filter : otherwise;
    };
    if (suffix == QLatin1String("xlsx") || suffix == QLatin1String("xls"))
        return keepOr({2, 6, 10}, 2);
    if (suffix == QLatin1String("vts"))
        return keepOr({1, 7, 9}, 1);
    if (suffix == QLatin1String("txt"))
        return keepOr({3, 4}, 3);
    if (suffix == QLatin1String("htm") || suffix == QLatin1String("html"))
        return kSaveAsHtml;
    if (suffix == QLatin1String("dbf"))
        return kSaveAsDbf;
    return filter;
}

QString WorkbookFilePath(const QString &path, int type)
{
    if (type != platform::sheet::kFileExcel97 && type != platform::sheet::kFileExcel5)
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return path;
    // Cuts the old extension together with its dot: "report.xls" has 10 characters, and 10 - 3 - 1
    // leaves "report".
    const QString base = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    return base + QStringLiteral(".xlsx");
}

QString DbfKind(const Workbook &book) { return book.TextRC(kKindRow, 2).trimmed().toUpper(); }

bool IsPharmacyKind(const QString &kind)
{
    return kind == QLatin1String("LPULS") || kind == QLatin1String("LPUPERS");
}

QString PreparePharmacyFile(Workbook &book, int clinicCode, const QString &clinicName, const QDate &today)
{
    // Pads to at least four digits: 37 becomes "0037", while a longer code is kept whole.
    const QString code = QStringLiteral("%1").arg(clinicCode, 4, 10, QLatin1Char('0'));
    const int dateColumn = columnNamed(book, QStringLiteral("DATE_KV"));
    // Today stands in only when the sheet has no DATE_KV column at all.
    const QDate date = dateColumn ? platform::sheet::dateFromSerial(book.NumberRC(kConstantRow, dateColumn)) : today;
    // Integer division groups the months by three: May gives (5 - 1) / 3 + 1 = 2.
    const int quarter = (date.month() - 1) / 3 + 1;
    for (const auto &[c, name] : describedColumns(book)) {
        if (name == QLatin1String("DATE_MOD"))
            book.SetTextRC(kConstantRow, c, today.toString(QStringLiteral("dd.MM.yyyy")));
        else if (name == QLatin1String("C_OGRN"))
            book.SetTextRC(kConstantRow, c, clinicName);
        else if (name == QLatin1String("MCOD"))
            book.SetTextRC(kConstantRow, c, code);
    }
    // Kind LPULS, a date in May 2024 and code 37 give "LPULS20242_0037.DBF".
    return QStringLiteral("%1%2%3_%4.DBF").arg(DbfKind(book)).arg(date.year(), 4, 10, QLatin1Char('0')).arg(quarter).arg(code);
}

bool WriteOneSheetCopy(const Workbook &book, const QString &path, int type, QString *error)
{
    auto form = std::make_unique<TImportFM>();
    ImportFM = form.get();
    Workbook &r = form->BookR;
    r.SetSheet(1);
    const int lastRow = book.LastRow(), lastCol = book.LastCol();
    // An empty sheet has no range to copy; the steps below still run and a file is still written.
    if (lastRow >= 1 && lastCol >= 1)
        r.CopyRange(1, 1, lastRow, lastCol, &book, 0, 1, 1, lastRow, lastCol);
    // Has to follow the range copy, which fills A1 from the current sheet; this replaces it with
    // A1 of sheet 1.
    r.SetTextRC(1, 1, book.TextSRC(1, 1, 1));
    for (int row = 1; row <= lastRow; ++row) {
        r.SetRowHeight(row, row, book.RowHeight(row));
        r.SetRowHidden(row, book.RowHidden(row));
    }
    for (int col = 1; col <= lastCol; ++col) {
        r.SetColWidth(col, col, book.ColWidth(col));
        r.SetColHidden(col, book.ColHidden(col));
    }
    r.SetEnableProtection(book.EnableProtection());
    // The file can end up under another name than `path`, since the extension may be replaced
    // here.
    return r.Write(WorkbookFilePath(path, type), type, error);
}

bool WriteSheetDbf(Workbook &book, const QString &path, const std::function<bool()> &deleteExisting, QString *error)
{
    // Gives false so that callers can return it directly; the text is dropped when no error
    // pointer was passed.
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const QFileInfo info(path);
    if (info.exists()) {
        // Only a deletion that was agreed to and then failed stops the work. With no callback, or
        // a "no", the file stays and gets more records.
        if (deleteExisting && deleteExisting() && !QFile::remove(path))
            return fail(QStringLiteral("Невозможно удалить файл DBF!"));
    }
    const QList<std::pair<int, QString>> columns = describedColumns(book);
    try {
        // Looks at the disk again, because the file may just have been deleted. An existing file
        // keeps its own fields, and rows 42 to 44 don't change them.
        if (!QFileInfo::exists(path)) {
            platform::dbf::DbfCreator creator;
            creator.clearFields();
            for (const auto &[c, name] : columns) {
                // Written into the caller's sheet, not into a copy, so the zero stays there after
                // the save.
                if (blankCell(book, kDecimalsRow, c))
                    book.SetTextRC(kDecimalsRow, c, QStringLiteral("0"));
                if (!name.isEmpty())
                    creator.addField(QStringList{book.TextRC(kNameRow, c), book.TextRC(kTypeRow, c),
                                                 book.TextRC(kLengthRow, c), book.TextRC(kDecimalsRow, c)}
                                         .join(QLatin1Char(';')));
            }
            if (!creator.create(path))
                throw creator.lastError();
        }

        const QString kind = DbfKind(book);
        const bool pharmacy = IsPharmacyKind(kind);
        const int drugColumn = columnNamed(book, QStringLiteral("NOMK_LS"));
        QList<int> amountColumns;
        for (const char *name : {"KO_1", "KO_2", "KO_3"})
            if (const int c = columnNamed(book, QString::fromLatin1(name)))
                amountColumns.append(c);

        platform::dbf::DbfTable table;
        table.setDatabaseName(info.absolutePath() + QLatin1Char('/'));
        table.setTableName(info.fileName());
        try {
            table.open();
            for (int row = LastHeadRow + 1; row <= book.LastRow(); ++row) {
                if (pharmacy) {
                    // Only the columns a template has decide.
                    if (drugColumn && blankCell(book, row, drugColumn))
                        continue;
                    // The emptiness test is needed because all_of is true for an empty list, which
                    // would skip every row of a sheet without these columns. One filled amount is
                    // enough to keep the row.
                    if (!amountColumns.isEmpty()
                        && std::all_of(amountColumns.begin(), amountColumns.end(),
                                       [&](int c) { return blankCell(book, row, c); }))
                        continue;
                }
                table.append();
                for (const auto &[c, name] : columns) {
                    if (name.isEmpty())
                        continue;
                    // A filled row-45 cell wins over the row's own cell, even when that one holds
                    // a value too.
                    const int source = blankCell(book, kConstantRow, c) ? row : kConstantRow;
                    const QString type = book.TextRC(kTypeRow, c).trimmed().toUpper();
                    if (type == QLatin1String("C")) {
                        table.setString(name, book.TextRC(source, c));
                    } else if (type == QLatin1String("N")) {
                        table.setFloat(name, book.NumberRC(source, c));
                    } else if (type == QLatin1String("D")) {
                        // Serial 0 is the empty date.
                        const double serial = book.NumberRC(source, c);
                        table.setDate(name, serial == 0 ? QDate() : platform::sheet::dateFromSerial(serial));
                    }
                }
                table.post();
            }
            table.close();
        } catch (...) {
            // Drops the unfinished record and closes the table. Records posted earlier are not
            // taken back here.
            try {
                table.cancel();
                table.close();
            } catch (...) {
                // The first error is the one to show.
            }
            // Passes on the original error, because the inner handler has already ended at this
            // point.
            throw;
        }
    } catch (const platform::dbf::DbfError &e) {
        // Only DBF errors become a message and false; an exception of another type goes on to the
        // caller.
        return fail(e.kindName() + QStringLiteral("  ") + e.message());
    }
    return true;
}

} // namespace reports
