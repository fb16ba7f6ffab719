// The editing commands of the report-table window that need no window.
#include "reports/ReportEditing.h"

#include "core/qelCommon.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "reports/ReportTable.h"

#include <algorithm>
#include <tuple>

using platform::sheet::Workbook;

namespace reports {

// Each instance is walked by its own last row and each row by its own last column. The type is
// compared as it stands, without the absolute value that RunSqlmFill takes, so a cell whose type
// is negative keeps its content.
void BlankValues(Workbook &b)
{
    const int flags = ColServiceSheet(b);
    for (int s : Instances(b)) {
        const int lastRow = b.sheetData(s).lastRow();
        for (int r = LastHeadRow + 1; r <= lastRow; ++r) {
            const int lastCol = b.sheetData(s).lastColForRow(r);
            for (int c = SideColumnCount + 1; c <= lastCol; ++c)
                if (b.TypeSRC(s, r, c) == platform::sheet::kTypeNumber && b.NumberSRC(flags, 1, c) == 0)
                    b.SetTextSRC(s, r, c, QString());
        }
    }
}

// Counts the digits right after the comma of the shown text, not the zeros in the format. "12,34"
// gives "#.000" for one more and "#.0" for one less, and "12,3" one less gives "#". If the old
// format has "Red", "#.0" becomes "#.0;[Red]-#.0".
QString DecimalsFormat(const QString &formattedText, const QString &currentFormat, bool up)
{
    const int separator = formattedText.indexOf(QLatin1Char(','));
    int digits = 0;
    if (separator >= 0)
        while (separator + 1 + digits < formattedText.size() && formattedText[separator + 1 + digits].isDigit())
            ++digits;
    QString format;
    if (up)
        format = QStringLiteral("#.") + QString(separator < 0 ? 1 : digits + 1, QLatin1Char('0'));
    else if (separator < 0 || digits <= 1)
        format = QStringLiteral("#");
    else
        format = QStringLiteral("#.") + QString(digits - 1, QLatin1Char('0'));
    if (currentFormat.contains(QLatin1String("Red")))
        format = format + QStringLiteral(";[Red]-") + format;
    return format;
}

void ChangeDecimals(Workbook &b, bool up)
{
    int r = b.ActiveRow(), c = b.ActiveCol();
    // The number format is read through the selection, so a cell outside the body must be moved
    // and selected first. A cell already in the body leaves the user's selection as it is.
    if (r <= LastHeadRow || c <= SideColumnCount) {
        r = std::max(r, LastHeadRow + 1);
        c = std::max(c, SideColumnCount + 1);
        b.SetSelection(r, c, r, c);
    }
    b.SetNumberFormat(DecimalsFormat(b.FormattedTextRC(r, c), b.NumberFormat(), up));
}

void ApplyBorderKind(Workbook &b, const BorderKind &k)
{
    b.SetBorder(k.outline, k.left, k.right, k.top, k.bottom, 0, 0, 0, 0, 0, 0);
}

// For 3500 units and two margins of 0.5 the length is (7000 - 500) * 5 = 32500.
double PageBreakLength(int pageUnits, double margin1, double margin2)
{
    return (pageUnits * 2.0 - (margin1 + margin2) * 500.0) * 5.0;
}

void SetPageBreakMarks(Workbook &b, const QSize &printerPage)
{
    const platform::sheet::PageSetup page = b.PageSettings();
    // The printer page is given upright, so a landscape sheet swaps the two sides.
    const int down = page.landscape ? printerPage.width() : printerPage.height();
    const int across = page.landscape ? printerPage.height() : printerPage.width();
    const double rowLimit = PageBreakLength(down, page.topMargin, page.bottomMargin);
    const double colLimit = PageBreakLength(across, page.leftMargin, page.rightMargin);
    double sum = 0;
    // Old marks are removed on the way, on hidden rows too, but those add no height. The row that
    // brings the sum to the limit gets the break and the sum restarts at 0. With a limit of 1000
    // and rows of 300 the fourth row is marked.
    for (int r = 21; r <= b.LastRow(); ++r) {
        b.SetRowPageBreak(r, false);
        if (b.RowHidden(r))
            continue;
        sum += b.RowHeight(r);
        if (sum >= rowLimit) {
            b.SetRowPageBreak(r, true);
            sum = 0;
        }
    }
    sum = 0;
    // Starts at the last side column, one before the body, and RemovePageBreaks must keep the same
    // start to reach every mark set here.
    for (int c = SideColumnCount; c <= b.LastCol(); ++c) {
        b.SetColPageBreak(c, false);
        if (b.ColHidden(c))
            continue;
        sum += b.ColWidth(c);
        if (sum >= colLimit) {
            b.SetColPageBreak(c, true);
            sum = 0;
        }
    }
}

void RemovePageBreaks(Workbook &b)
{
    for (int r = 21; r <= b.LastRow(); ++r)
        b.SetRowPageBreak(r, false);
    for (int c = SideColumnCount; c <= b.LastCol(); ++c)
        b.SetColPageBreak(c, false);
}

namespace {
std::optional<OwnClinic> clinicWhere(const platform::db::ClientDataSet &clinics, const QString &key,
                                     const QVariant &value)
{
    // Looking up several fields gives a list in the order they are named, which is also the order
    // of the members in OwnClinic. No match gives a null value and so no clinic.
    const QVariant found = clinics.Lookup(key, value, QStringLiteral("F_KOD;F_NAME;F_ID_OUR_HOSPITALS"));
    if (found.isNull() || !found.isValid())
        return std::nullopt;
    const QVariantList row = found.toList();
    if (row.size() < 3)
        return std::nullopt;
    return OwnClinic{row[0].toString(), row[1].toString(), row[2].toLongLong()};
}
} // namespace

std::optional<OwnClinic> FindOwnClinic(const platform::db::ClientDataSet &clinics, const QString &code)
{
    return clinicWhere(clinics, QStringLiteral("F_KOD"), code.trimmed());
}

std::optional<OwnClinic> OwnClinicById(const platform::db::ClientDataSet &clinics, qint64 id)
{
    return clinicWhere(clinics, QStringLiteral("F_ID_OUR_HOSPITALS"), id);
}

void WriteOwnClinic(Workbook &b, const OwnClinic &clinic)
{
    const int S = SideColumnCount;
    b.SetTextRC(9, S + 1, clinic.code);
    b.SetNumberRC(9, S + 2, 99);
    // An id of 0, the default of the struct, writes 1 here and a real clinic writes 2.
    b.SetNumberRC(14, S + 1, clinic.id != 0 ? 2 : 1);
    b.SetTextRC(99, S + 1, clinic.name);
    // Word wrap can only be set through the selection, so the user's selection is saved and put
    // back afterwards.
    const auto sel = std::tuple(b.SelStartRow(), b.SelStartCol(), b.SelEndRow(), b.SelEndCol());
    b.SetSelection(99, S + 1, 99, S + 1);
    b.SetWordWrap(false);
    b.SetSelection(std::get<0>(sel), std::get<1>(sel), std::get<2>(sel), std::get<3>(sel));
}

std::optional<int> FontSizeOf(const QString &text)
{
    bool ok = false;
    // Blanks around the number are accepted, while "12.5" or an empty text gives no size. Both 5
    // and 40 are allowed.
    const int size = text.trimmed().toInt(&ok);
    if (!ok || size < 5 || size > 40)
        return std::nullopt;
    return size;
}

} // namespace reports
