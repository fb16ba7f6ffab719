// The fill dispatch and the query-driven fills.
#include "reports/ReportFill.h"

#include "core/TDatamod.h"
#include "reports/ReportTable.h"
#include "reports/ReportWriteBacks.h"
#include "platform/db/Errors.h"
#include "platform/sheet/Workbook.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <map>

using platform::db::ClientDataSet;
using platform::sheet::Workbook;
namespace sheet = platform::sheet;

namespace reports {

// Maps the report code to what has to run. Exact codes and prefixes are tried in turn and the
// first match wins, so a new prefix must not swallow a code tested further down. An unknown code
// gives the default target.
FillTarget FillTargetFor(const QString &code)
{
    const auto dialog = [](const char *command, const QString &variant = {}) {
        return FillTarget{FillTarget::Dialog, QString::fromLatin1(command), variant};
    };
    static const std::map<QString, const char *> loads = {
        {QStringLiteral("PR4"), "LoadServicesWithTariff"}, {QStringLiteral("PR5"), "LoadDentalServices"},
        {QStringLiteral("PR6"), "LoadServicesSection"},   {QStringLiteral("MKB"), "LoadMkb"},
        {QStringLiteral("ZM"), "LoadDrugs"},              {QStringLiteral("SQLB"), "RunSqlBatch"},
    };
    if (auto it = loads.find(code); it != loads.end())
        return dialog(it->second);
    if (code == QLatin1String("SQL"))
        return {FillTarget::Sql, {}, {}};
    // Keeps its own kind although it names a dialog, because the values chosen there feed
    // RunSqlmFill.
    if (code == QLatin1String("SQLM"))
        return {FillTarget::Sqlm, QStringLiteral("TfmPeriodMKB"), {}};
    if (code == QLatin1String("SQLN"))
        return dialog("TfmPeriodMKB");
    if (code == QLatin1String("STRN"))
        return dialog("TfmStrana");
    static const QStringList zabol = {QStringLiteral("VN1"), QStringLiteral("VN2"), QStringLiteral("F57"),
                                      QStringLiteral("ПРОФИЛИ30"), QStringLiteral("FORMA12")};
    // Any code that starts with ZBL matches, whatever follows the prefix, next to the fixed names
    // of the list.
    if (code.left(3) == QLatin1String("ZBL") || zabol.contains(code))
        return dialog("TfmZabol");
    if (code == QLatin1String("LR2") || code == QLatin1String("LR3") || code == QLatin1String("LR4"))
        return dialog("TfmPasport");
    if (code.left(4) == QStringLiteral("39/У") || code.left(3) == QLatin1String("007"))
        return dialog("TfmF39");
    static const QStringList district = {QStringLiteral("LR1"), QStringLiteral("DAYS"), QStringLiteral("INFO"),
                                         QStringLiteral("COL"), QStringLiteral("COLR"), QStringLiteral("INFF")};
    if (district.contains(code))
        return dialog("TfmPeriod", QStringLiteral("Участок"));
    if (code == QLatin1String("PR"))
        return dialog("TfmPeriod", QStringLiteral("БезПериода"));
    if (code == QLatin1String("PR1"))
        return dialog("LoadProfessions");
    if (code == QLatin1String("PR2"))
        return dialog("LoadHarmSections");
    if (code == QLatin1String("PR3"))
        return dialog("LoadHarmFactors");
    if (code == QStringLiteral("ТАЛОН") || code == QStringLiteral("СВЕДЕНИЯ") || code == QStringLiteral("СПРАВКА"))
        return dialog("FillPatientBlock");
    if (code == QStringLiteral("РЕЦЕПТ") || code == QStringLiteral("РЕЦЕПТ2"))
        return dialog("FillPrescription");
    return {};
}

// Joins column 2 of rows 22 to 29. The space before each piece keeps words of neighbouring rows
// apart, and it also means the result is never empty, so callers trim it before testing for a
// missing query.
QString TemplateQueryText(const Workbook &book)
{
    QString text;
    for (int r = 22; r <= 29; ++r)
        text += QLatin1Char(' ') + book.TextSRC(book.Sheet(), r, 2);
    return text;
}

// Drops one trailing dot, so "I10." becomes "I10" while "I10.5" stays. The shorter text sorts
// before its subdivisions, which matters for a lower bound.
QString SqlmLowerBound(const QString &typed)
{
    QString bound = typed.trimmed();
    if (bound.endsWith(QLatin1Char('.')))
        bound.chop(1);
    return bound;
}

namespace {

const QString kNoQuery = QStringLiteral("Не задан текст SQL-запроса!");

platform::ui::Message queryError(const QString &message)
{
    platform::ui::Message m;
    m.caption = QStringLiteral("Обработка запроса");
    m.text = QStringLiteral("Ошибка в тексте SQL:  ") + message;
    m.icon = platform::ui::MessageIcon::Error;
    return m;
}

CommandOutcome stopped(const platform::ui::Message &box, const QList<platform::ui::Message> &before = {})
{
    // Boxes collected before the stop go first, so a warning about too many records is not lost
    // when a later step fails.
    return {false, before + QList<platform::ui::Message>{box}};
}

// Leaves only the model row (the first body row) of the list.
void clearListArea(Workbook &book, int selectRow)
{
    SelectCurrentOnly(book);
    const int first = LastHeadRow + 1;
    // With no row below the model row the range would run backwards, so nothing is deleted.
    if (book.LastRow() > first)
        book.DeleteRange(first + 1, 2, book.LastRow(), 2, sheet::kShiftRows);
    book.SetSelection(selectRow, 2, selectRow, 2);
}

// A record beyond the sheet's last row cannot be listed: said once, and
// the listing stops there rather than losing records quietly.
bool rowFits(const Workbook &book, int n, QList<platform::ui::Message> &boxes)
{
    if (LastHeadRow + n <= book.MaxRow())
        return true;
    boxes << platform::ui::warningBox(QStringLiteral("Записей больше, чем строк на листе: выведены первые %1")
                                          .arg(book.MaxRow() - LastHeadRow));
    return false;
}

// The model row copied onto the rows of records 2..count at once (the copy
// repeats its source over the destination), as one copy per record would.
void copyModelRows(Workbook &book, int count, int lastCol)
{
    // The first record uses the model row itself. For 5 records the copy fills the four rows from
    // first + 1 to LastHeadRow + 5.
    const int first = LastHeadRow + 1;
    if (count > 1 && lastCol >= 2)
        book.CopyRange(first + 1, 2, LastHeadRow + count, lastCol, nullptr, 0, first, 2, first, lastCol);
}

// The row-31 field map: column -> field name.
std::vector<std::pair<int, QString>> fieldMap(const Workbook &book, int row)
{
    // The pairs come out in ascending column order and blank cells are left out. The lookups of
    // RunSqlmFill use the same layout in their own rows.
    std::vector<std::pair<int, QString>> out;
    const int s = book.Sheet();
    for (int c = 2; c <= book.LastColForRow(row); ++c) {
        const QString name = book.TextSRC(s, row, c).trimmed();
        if (!name.isEmpty())
            out.emplace_back(c, name);
    }
    return out;
}

} // namespace

CommandOutcome RunSqlFill(TDatamod &datamod, Workbook &book)
{
    const QString query = TemplateQueryText(book);
    if (query.trimmed().isEmpty())
        return stopped(platform::ui::informationBox(kNoQuery));
    const int first = LastHeadRow + 1;
    // The old list goes before the query runs, so a failing query leaves just the model row.
    clearListArea(book, first + 1);
    ClientDataSet *sds = datamod.dataSet(QStringLiteral("sdsNakedSQL"));
    sds->Close();
    try {
        sds->SetCommandText(query);
        // This text in the query is the sign that it has a P_D parameter, which takes today's date
        // as a string and must be set before opening.
        if (query.contains(QLatin1String("CHAR3X3")))
            sds->Params().ParamByName(QStringLiteral("P_D"))
                .SetAsString(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
        sds->Open();
    } catch (const std::exception &e) {
        sds->Close();
        return stopped(queryError(QString::fromUtf8(e.what())));
    }
    const int s = book.Sheet();
    book.SetTextSRC(s, 32, 2, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    const auto map = fieldMap(book, 31);
    const int lastCol = book.LastColForRow(31);
    // The field positions are found once, before the loop, so the names are not searched again for
    // every record. Names that the result does not have are dropped here and their columns keep
    // what the model row gave them.
    std::vector<std::pair<int, int>> columns;  // column, field index
    for (const auto &[c, name] : map)
        if (const auto *f = sds->FindField(name))
            columns.emplace_back(c, f->Index());
    CommandOutcome outcome{true, {}};
    int count = sds->RecordCount();
    if (!rowFits(book, count, outcome.boxes))
        count = book.MaxRow() - LastHeadRow;
    // Copied before the values are written, since the copy would otherwise overwrite the records
    // with the first row.
    copyModelRows(book, count, lastCol);
    int n = 0;
    for (sds->First(); !sds->Eof() && n < count; sds->Next()) {
        ++n;
        for (const auto &[c, index] : columns)
            book.SetTextSRC(s, LastHeadRow + n, c, sds->Fields(index).AsString());
    }
    KeepReadValues(book);
    return outcome;
}

// Works in a fixed order of query, column roles, list, total row, grouping and lookups. The
// grouping finds its end by the total row, and the lookups come last because the grouping can
// still insert rows and blank keys.
CommandOutcome RunSqlmFill(TDatamod &datamod, Workbook &book, const SqlmSelection &selection)
{
    QList<platform::ui::Message> boxes;
    QString query = TemplateQueryText(book);
    if (query.trimmed().isEmpty())
        return stopped(platform::ui::informationBox(kNoQuery));
    const int first = LastHeadRow + 1;
    clearListArea(book, first);
    const int s = book.Sheet();
    // The dialog's district and doctor are bound, never spliced into the text.
    const QString districtParam = QStringLiteral("P_SQLM_SELECTED_DISTRICT");
    const QString doctorParam = QStringLiteral("P_SQLM_SELECTED_DOCTOR");
    // The conditions are appended at the end, so the template query must end inside its WHERE
    // clause, with no grouping or ordering after it. The column compared with the doctor comes
    // from row 30 of the template.
    if (!selection.district.isEmpty())
        query += QStringLiteral(" and (DISTRICT_KOD=:%1)").arg(districtParam);
    if (!selection.doctorCode.isEmpty())
        query += QStringLiteral(" and (%1=:%2)").arg(book.TextSRC(s, 30, 3), doctorParam);

    ClientDataSet *sds = datamod.dataSet(QStringLiteral("sdsNakedSQL"));
    sds->Close();
    try {
        sds->SetCommandText(query);
        auto &params = sds->Params();
        if (!selection.district.isEmpty())
            params.ParamByName(districtParam).SetAsString(selection.district);
        if (!selection.doctorCode.isEmpty())
            params.ParamByName(doctorParam).SetAsString(selection.doctorCode);
        const QString lower = SqlmLowerBound(selection.mkbFrom);
        // A lone dot in either field counts as no diagnosis range, and then neither bound is set.
        // Only the lower bound loses its trailing dot.
        if (selection.mkbFrom.trimmed() != QLatin1String(".") && selection.mkbTo.trimmed() != QLatin1String(".")) {
            params.ParamByName(QStringLiteral("P_MKB1")).SetAsString(lower);
            params.ParamByName(QStringLiteral("P_MKB2")).SetAsString(selection.mkbTo.trimmed());
        }
        params.ParamByName(QStringLiteral("P_N")).SetAsDate(selection.start);
        params.ParamByName(QStringLiteral("P_V")).SetAsDate(selection.finish);
    } catch (const std::exception &e) {
        return stopped(platform::ui::errorBox(QString::fromUtf8(e.what())));
    }
    try {
        sds->Open();
    } catch (const std::exception &e) {
        sds->Close();
        return stopped(queryError(QString::fromUtf8(e.what())));
    }

    const int lastCol = book.LastColForRow(31);
    // Row 32 holds the role of each column. "sum" is totalled, "npp" is numbered, "/=/" is the
    // column that forms the groups and "пусто" is blanked on repeated rows of a group.
    const auto marker = [&](int c) { return book.TextSRC(s, 32, c).trimmed(); };
    int subtotalCol = 0, groupCol = 0, numberCol = 0;
    std::array<int, 4> lookupKey{0, 0, 0, 0};
    QList<int> sumCols, blankCols;
    for (int c = 2; c <= lastCol; ++c) {
        const QString m = marker(c);
        if (m == QLatin1String("sum")) {
            // Row 33 serves as the running total of a sum column. In the group column the same row
            // holds the subtotal label, so the two uses stay apart by column.
            book.SetNumberSRC(s, 33, c, 0);
            // Every sum column gets a grand total, but with several of them only the rightmost one
            // gets subtotals.
            subtotalCol = c;
            sumCols << c;
        }
        // Plain numbers and texts of the last run are emptied in the model row, otherwise the copy
        // would repeat them on every record. The absolute value treats a negative type like its
        // positive counterpart.
        const int type = std::abs(book.TypeSRC(s, first, c));
        if (type == sheet::kTypeNumber || type == sheet::kTypeText)
            book.ClearRange(first, c, first, c, sheet::kClearValues);
        if (m == QLatin1String("/=/"))
            groupCol = c;
        else if (m == QLatin1String("npp"))
            numberCol = c;
        else if (m == QStringLiteral("пусто"))
            blankCols << c;
        // Up to four lookup queries stand in rows 35, 37, 39 and 41. The column that holds the
        // query is also the one whose values serve as its key.
        for (int k = 0; k < 4; ++k)
            if (!book.TextSRC(s, 35 + 2 * k, c).trimmed().isEmpty())
                lookupKey[k] = c;
    }

    const auto map = fieldMap(book, 31);
    int count = sds->RecordCount();
    if (!rowFits(book, count + 2, boxes))  // the list, an empty row and the total row
        count = book.MaxRow() - LastHeadRow - 2;
    // Must follow the clearing of the model row above and come before the records are written.
    copyModelRows(book, count, lastCol);
    int n = 0;
    for (sds->First(); !sds->Eof() && n < count; sds->Next()) {
        ++n;
        for (const auto &[c, name] : map) {
            const auto *field = sds->FindField(name);
            const QString m = marker(c);
            // Tested before the missing field check, because a numbered column needs some name in
            // row 31 but no such field in the result.
            if (m == QLatin1String("npp")) {
                book.SetNumberSRC(s, LastHeadRow + n, c, n);
                continue;
            }
            if (!field)
                continue;
            // A null adds nothing to the total, but its cell is still written below.
            if (m == QLatin1String("sum") && !field->IsNull())
                book.SetNumberSRC(s, 33, c, book.NumberSRC(s, 33, c) + field->AsFloat());
            // Written as an entry so that digits become numbers, which the subtotals later read
            // back from the cells.
            book.SetEntrySRC(s, LastHeadRow + n, c, field->AsString());
        }
    }

    bool totalRow = false;
    if (n > 0)
        for (int c : sumCols) {
            // One empty row stays between the list and the total, so 10 records put it in row
            // LastHeadRow + 12. The word in column 3 also tells the subtotal loop where to stop.
            const int row = LastHeadRow + n + 2;
            book.SetNumberSRC(s, row, c, book.NumberSRC(s, 33, c));
            book.SetTextSRC(s, row, 3, QStringLiteral("ИТОГО"));
            book.ClearRange(33, c, 33, c, sheet::kClearValues);
            totalRow = true;
        }

    if (groupCol && n > 0) {
        const auto blankRow = [&](int r) {
            book.ClearRange(r, groupCol, r, groupCol, sheet::kClearValues);
            for (int c : blankCols)
                book.ClearRange(r, c, r, c, sheet::kClearValues);
        };
        const auto clearNumber = [&](int r) {
            if (numberCol)
                book.ClearRange(r, numberCol, r, numberCol, sheet::kClearValues);
        };
        const auto writeNumber = [&](int r, int number) {
            if (numberCol)
                book.SetNumberSRC(s, r, numberCol, number);
        };
        // The label decides the mode. Without one the repeated values are only blanked, with one a
        // subtotal row closes each group of several records.
        const QString label = book.TextSRC(s, 33, groupCol);
        // The comparison goes by this remembered value and not by the cell above, which may have
        // been blanked already.
        QString key = book.TextSRC(s, first, groupCol);
        int group = 1;
        if (label.isEmpty()) {
            // Keys A, A, B, B end up as A, blank, B, blank, with the numbers 1, blank, 2, blank.
            // The first row keeps the 1 it got while the list was written.
            for (int r = first + 1; r <= LastHeadRow + n; ++r) {
                clearNumber(r);
                const QString text = book.TextSRC(s, r, groupCol);
                if (text != key) {
                    writeNumber(r, ++group);
                    key = text;
                } else {
                    blankRow(r);
                }
            }
        } else if (totalRow && subtotalCol) {
            // Starts with the first record already counted. For A 10, A 20, B 5 the second row
            // raises the sum to 30, a subtotal of 30 goes in before B, and the sum restarts at 5.
            // A group of one record gets no subtotal row.
            double subtotal = book.NumberSRC(s, first, subtotalCol);
            bool several = false;
            int r = first + 1;
            const auto insertSubtotal = [&](int at) {
                // The insertion pushes the rest of the list and the total row down, which is why
                // the loop looks for the word in column 3 instead of counting to a fixed row.
                book.InsertRange(at, 1, at, 1, sheet::kShiftRows);
                book.SetTextSRC(s, at, groupCol, label);
                book.SetNumberSRC(s, at, subtotalCol, subtotal);
            };
            const int guard = book.MaxRow();
            // Looks one row ahead, so it ends with r on the empty row above the total. The sheet's
            // last row bounds the search in case the word is not met.
            for (; r < guard && book.TextSRC(s, r + 1, 3) != QStringLiteral("ИТОГО"); ++r) {
                const QString text = book.TextSRC(s, r, groupCol);
                if (text == key) {
                    several = true;
                    subtotal += book.NumberSRC(s, r, subtotalCol);
                    blankRow(r);
                    clearNumber(r);
                } else {
                    if (several) {
                        insertSubtotal(r);
                        several = false;
                        // The record that began the new group has moved down one row, and r has to
                        // follow it before its sum, number and key are read.
                        ++r;
                    }
                    subtotal = book.NumberSRC(s, r, subtotalCol);
                    writeNumber(r, ++group);
                    key = book.TextSRC(s, r, groupCol);
                }
            }
            // A group is closed only when the key changes, so the last one is still open here. Its
            // subtotal goes in at the empty row, which moves down together with the total.
            if (several)
                insertSubtotal(r);
        }
    }

    ClientDataSet *temp = datamod.sdsTemp;
    for (int k = 0; k < 4; ++k) {
        const int keyCol = lookupKey[k];
        if (!keyCol)
            continue;
        const int queryRow = 35 + 2 * k, mapRow = queryRow + 1;
        const QString lookup = book.TextSRC(s, queryRow, keyCol);
        const auto lookupMap = fieldMap(book, mapRow);
        try {
            temp->Close();
            temp->SetCommandText(lookup);
            for (int r = first; r <= book.LastRow(); ++r) {
                const QString keyText = book.TextSRC(s, r, keyCol);
                // Rows without a key are passed over, such as the empty row above the total or
                // repeats blanked by the grouping.
                if (keyText.isEmpty())
                    continue;
                temp->Close();
                // Parameters are set by position, so the key must come first in the lookup query,
                // followed by the start and the end of the period. The first lookup never gets the
                // period, even if its text has P_N.
                temp->Params()[0].SetAsString(keyText);
                if (k > 0 && lookup.contains(QLatin1String("P_N"))) {
                    temp->Params()[1].SetAsDate(selection.start);
                    temp->Params()[2].SetAsDate(selection.finish);
                }
                temp->Open();
                if (temp->IsEmpty())
                    continue;
                temp->First();
                // Only the first record found is used. The key column is left alone so that the
                // key stays as it was read, and fields missing from the result leave their cells
                // unchanged.
                for (const auto &[c, name] : lookupMap)
                    if (c != keyCol)
                        if (const auto *field = temp->FindField(name))
                            book.SetEntrySRC(s, r, c, field->AsString());
            }
        } catch (const std::exception &e) {
            // A failing lookup ends the whole fill as stopped, while the list and the values
            // already looked up stay on the sheet.
            temp->Close();
            return stopped(platform::ui::errorBox(QString::fromUtf8(e.what())), boxes);
        }
    }
    KeepReadValues(book);
    return {true, boxes};
}

} // namespace reports
