/*
 * Selects patients with one query and writes them to the current sheet, one body row each, as the
 * sheet itself prescribes. Column 2 of rows 22 to 25 and 26 to 29 may hold the patient and the
 * visit query; rows 31 to 35 give for a column its field, its kind, a running sum, a profession
 * code and the visit field. The filters become bound parameters of the patient query, while the
 * visit query is opened again for each patient and profession column. Sums gather in row 33 during
 * the loop and move to the totals row at the end, so a run cut short writes no totals.
 */
#include "reports/IcdSelection.h"

#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/Field.h"
#include "platform/sheet/Workbook.h"
#include "platform/db/ExceptionText.h"
#include "reports/ReportTable.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

using platform::db::ClientDataSet;
using platform::sheet::Workbook;
namespace sheet = platform::sheet;
namespace ui = platform::ui;

namespace reports {

// Trims again after the cut because a blank may stand before the point: "J10 ." gives "J10" and "
// ." gives an empty text. Just one point goes, so "J10.." keeps the other.
QString IcdBoundCode(const QString &fieldText)
{
    QString code = fieldText.trimmed();
    if (code.endsWith(QLatin1Char('.')))
        code.chop(1);
    return code.trimmed();
}

SqlnPatientQuery SqlnPatientQueryFor(const QString &templateText, const SqlnFilters &filters)
{
    SqlnPatientQuery q;
    q.text = templateText;
    bool first = true;
    // A blank code adds neither text nor parameter, so names and values stay parallel and hold
    // just the filters in use. With the default query and only work kind "3", the text gains "
    // where (WORK_KIND=:P_SQLN_WORK_KIND)" and the lists hold one name and "3". The code goes in
    // as a bound value and is not pasted into the text.
    const auto append = [&](const QString &code, const char *column, const char *param) {
        if (code.trimmed().isEmpty())
            return;
        if (first)
            q.text += q.text.contains(QLatin1String("where")) ? QStringLiteral(" and (") : QStringLiteral(" where (");
        else
            q.text += QStringLiteral(" and (");
        first = false;
        q.text += QString::fromLatin1(column) + QStringLiteral("=:") + QString::fromLatin1(param) + QLatin1Char(')');
        q.names << QString::fromLatin1(param);
        q.values << code.trimmed();
    };
    append(filters.district, "DISTRICT_KOD", "P_SQLN_DISTRICT");
    append(filters.workPlace, "WORKING_PLACE_KOD", "P_SQLN_WORK_PLACE");
    append(filters.workKind, "WORK_KIND", "P_SQLN_WORK_KIND");
    return q;
}

namespace {

// The not blank cells of rows `from` to `to` of column 2, joined in order.
QString joinedRows(const Workbook &book, int from, int to, const QString &fallback)
{
    // Nothing is put between the cells: a query split over two rows needs its own blank at the
    // split, or the words run together. The fallback is used only when all the rows are blank.
    QString text;
    for (int r = from; r <= to; ++r) {
        const QString cell = book.TextSRC(book.Sheet(), r, 2);
        if (!cell.trimmed().isEmpty())
            text += cell;
    }
    return text.trimmed().isEmpty() ? fallback : text;
}

// For a refused patient query; a failure in a visit query is shown in a plain error box instead.
ui::Message queryError(const QString &message)
{
    ui::Message m;
    m.caption = QStringLiteral("Обработка запроса");
    m.text = QStringLiteral("Ошибка в тексте SQL:  ") + message;
    m.icon = ui::MessageIcon::Error;
    return m;
}

// A number of a patient field: numbers as they are, texts that read as one.
std::optional<double> fieldNumber(const platform::db::Field &field)
{
    if (field.IsNull())
        return std::nullopt;
    bool ok = false;
    // Both decimal separators are read: "12,5" and "12.5" give 12.5. A text that is no number
    // gives no value, and the caller then leaves the sum as it was.
    const double value = field.AsString().trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

} // namespace

CommandOutcome RunSqlnSelection(TDatamod &datamod, Workbook &book, const SqlnFilters &filters,
                                const ui::ShowBox &ask, const std::function<void(int, int)> &progress)
{
    SelectCurrentOnly(book);
    const int s = book.Sheet();
    const auto period = [&] {
        book.SetTextSRC(s, 21, 3, filters.start.toString(QStringLiteral("dd.MM.yyyy")));
        book.SetTextSRC(s, 21, 4, filters.finish.toString(QStringLiteral("dd.MM.yyyy")));
    };
    period();

    // The filters' captions above the table.
    const auto caption = [&](int row, const QString &code, const QString &label, const QString &name) {
        // A filter not given empties both cells, so the caption of an earlier run does not stay
        // above the new table.
        const bool given = !code.trimmed().isEmpty();
        book.SetTextSRC(s, row, 2, given ? label : QString());
        book.SetTextSRC(s, row, 3, given ? name : QString());
    };
    caption(36, filters.workPlace, filters.workPlaceCaption, filters.workPlaceName);
    caption(37, filters.workKind, filters.workKindCaption, filters.workKindName);
    caption(38, filters.district, filters.districtCaption, filters.districtName);

    // The body cleared down to the model row's formats.
    const int first = LastHeadRow + 1;
    // The first body row is the model for the others: only its values go, and the formats stay for
    // the copies made below. The rows after it are cleared whole.
    if (book.LastRow() > LastHeadRow) {
        const int type = book.TypeSRC(s, first, 2);
        if (type == sheet::kTypeNumber || type == sheet::kTypeText)
            book.ClearRange(first, 2, first, std::max(2, book.LastCol()), sheet::kClearValues);
    }
    if (book.LastRow() > first)
        book.ClearRange(first + 1, 2, book.LastRow(), std::max(2, book.LastCol()), sheet::kClearAll);
    book.SetSelection(first, 4, first, 4);

    // Asked only when all three filters are blank. By now the period and captions are written and
    // the body is cleared, so a No leaves the sheet in that state.
    if (filters.district.trimmed().isEmpty() && filters.workPlace.trimmed().isEmpty()
        && filters.workKind.trimmed().isEmpty()
        && ask(ui::questionBox(QStringLiteral("Не задано условие выборки. Продолжить?"), ui::kConfirmCaption,
                               ui::MessageButton::No))
               != ui::MessageButton::Yes)
        return {};

    const SqlnPatientQuery patients = SqlnPatientQueryFor(joinedRows(book, 22, 25, kSqlnDefaultPatientQuery), filters);
    ClientDataSet *sds = datamod.sdsTemp;
    // The dataset belongs to the data module and is only borrowed: it is closed before the new
    // query text is set, and again after a refused query or after the loop.
    sds->Close();
    try {
        sds->SetCommandText(patients.text);
        for (int i = 0; i < patients.names.size(); ++i)
            sds->Params().ParamByName(patients.names[i]).SetAsString(patients.values[i]);
        sds->Open();
    } catch (const std::exception &e) {
        sds->Close();
        return CommandOutcome::stopped(queryError(platform::db::exceptionMessage(e)));
    }

    ClientDataSet visits;
    visits.SetConnection(&datamod.SQLConnection1);
    visits.SetCommandText(joinedRows(book, 26, 29, kSqlnDefaultVisitQuery));

    const int total = sds->RecordCount();
    // Row 31 sets the width of the whole run: a column beyond its last one is not filled, even if
    // rows 32 to 35 define something there.
    const int lastCol = book.LastColForRow(31);
    const auto cell = [&](int r, int c) { return book.TextSRC(s, r, c).trimmed(); };
    // Row 33 is the accumulator of the "sum" columns and must start from 0, since a run that
    // stopped early leaves its part sums there.
    for (int c = 2; c <= lastCol; ++c)
        if (cell(32, c) == QLatin1String("sum"))
            book.SetNumberSRC(s, 33, c, 0);
    if (book.LastRow() > first + 1) {
        book.SetSelection(first + 1, 2, book.LastRow(), 2);
        book.DeleteRange(first + 1, 2, book.LastRow(), 2, sheet::kShiftRows);
    }
    book.SetSelection(first, 2, first, 2);

    int n = 0;
    bool stopped = false;
    CommandOutcome outcome;
    for (sds->First(); !sds->Eof() && !stopped; sds->Next()) {
        ++n;
        const int r = LastHeadRow + n;
        // Patient 1 is written into the model row itself; each later row starts as a copy of it
        // and is then overwritten cell by cell. With LastHeadRow 40, patients 1 to 3 go to rows 41
        // to 43.
        if (n > 1 && lastCol >= 2)
            book.CopyRange(r, 2, r, lastCol, nullptr, 0, first, 2, first, lastCol);
        for (int c = 2; c <= lastCol && !stopped; ++c) {
            const QString fieldName = cell(31, c);
            if (!fieldName.isEmpty()) {
                const QString kind = cell(32, c);
                const platform::db::Field *field = sds->FindField(fieldName);
                if (kind == QLatin1String("npp"))
                    book.SetNumberSRC(s, r, c, n);
                else if (kind == QLatin1String("sum") && field)
                    if (const auto value = fieldNumber(*field))
                        book.SetNumberSRC(s, 33, c, book.NumberSRC(s, 33, c) + *value);
                // Written after the kind is handled, so in an "npp" column the running number
                // stays only if the query has no field of the name in row 31.
                if (field)
                    book.SetEntrySRC(s, r, c, field->AsString());
            }
            // Separate from the field above: a column with a profession code gets the visit value
            // last, over anything written before.
            if (!cell(34, c).isEmpty()) {
                // The patient's latest visit to the column's profession.
                bool ok = false;
                const int profession = cell(34, c).toInt(&ok);
                try {
                    // Thrown inside the try so that a bad code takes the same way out as a failing
                    // visit query: a box is added, the loops end and the outcome is not done.
                    if (!ok)
                        throw std::runtime_error(
                            QStringLiteral("«%1» в ячейке (34, %2) не является кодом профессии")
                                .arg(book.TextSRC(s, 34, c)).arg(c).toStdString());
                    // One dataset serves all visits, so it is closed before it gets the next
                    // patient and profession.
                    visits.Close();
                    visits.Params().ParamByName(QStringLiteral("P_IDP")).SetAsInteger(sds->FieldByName(QStringLiteral("IDP")).AsInteger());
                    visits.Params().ParamByName(QStringLiteral("P_PROF")).SetAsInteger(profession);
                    visits.Open();
                    if (const platform::db::Field *field = visits.FindField(cell(35, c))) {
                        // The first record counts as the latest visit because the default query
                        // sorts by date descending; a query given in rows 26 to 29 has to sort
                        // likewise. No visit at all writes an empty entry.
                        visits.First();
                        book.SetEntrySRC(s, r, c, visits.IsEmpty() ? QString() : field->AsString());
                    }
                } catch (const std::exception &e) {
                    outcome.boxes << ui::errorBox(platform::db::exceptionMessage(e));
                    stopped = true;
                }
            }
        }
        if (progress)
            progress(n, total);
    }
    visits.Close();
    sds->Close();
    if (stopped)
        return outcome;

    // The totals after one empty row.
    const int totalsRow = LastHeadRow + n + 2;
    for (int c = 2; c <= lastCol; ++c) {
        if (cell(32, c) != QLatin1String("sum"))
            continue;
        book.SetNumberSRC(s, totalsRow, c, book.NumberSRC(s, 33, c));
        // Set inside the loop, so the label appears only if there is at least one "sum" column.
        book.SetTextSRC(s, totalsRow, 3, QStringLiteral("ИТОГО"));
        book.ClearRange(33, c, 33, c, sheet::kClearValues);
    }
    outcome.done = true;
    return outcome;
}

} // namespace reports
