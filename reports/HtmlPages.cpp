/*
 * Turns sheets of a report workbook into HTML pages in code page 1251. WriteHtmlIndex writes
 * either one page or a page per listed sheet plus an index of links, and takes the body of each
 * page from HtmlSheetText. That function finds the last used column, then writes the title rows,
 * the head with its column spans and the body cells, passing cell text through XmlText. Both work
 * by changing the current sheet of the workbook; only WriteHtmlIndex puts the sheet and the active
 * cell back, so a direct caller of HtmlSheetText must do that itself.
 */
#include "reports/HtmlPages.h"

#include "core/qelCommon.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetPainter.h"
#include "platform/text/CodePage.h"
#include "platform/text/WholeFile.h"
#include "platform/xml/XmlText.h"
#include "reports/ReportTable.h"

#include <cmath>

using platform::sheet::Workbook;

namespace reports {

using platform::xml::XmlText;

namespace {

// HtmlSheetText closes BODY and HTML but does not open them, so this has to be put before its
// text.
const QString kPageStart = QStringLiteral("<HTML>\r\n<HEAD>\r\n<TITLE>\r\n</TITLE>\r\n</HEAD>\r\n<BODY>\r\n");
const QString kNbsp = QStringLiteral("&nbsp; ");
const QString kFontOpen = QStringLiteral("<FONT COLOR=#000000>");

// A whole page file in code page 1251, owner-only (the pages may list
// patients) and written aside: a save killed half way leaves no partial page
// under its name.
bool writePage(const QString &path, const QString &text, QString *error)
{
    QString why;
    if (platform::text::WriteWholeFile(path, platform::text::toCp1251Lossy(text), &why))
        return true;
    if (error)
        *error = QStringLiteral("Невозможно создать файл %1: %2").arg(path, why);
    return false;
}

QString folderOf(const QString &path)
{
    // Either kind of slash ends the folder, and the slash is kept so that a file name can be
    // appended directly: "out/index.htm" gives "out/". A bare file name gives an empty folder.
    const int slash = int(std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))));
    return slash < 0 ? QString() : path.left(slash + 1);
}

QString hAlign(int align, const QString &fallback)
{
    // An alignment other than these three leaves the choice to the caller: centre in the head,
    // left in the first body column and right in the others.
    switch (align) {
    case platform::sheet::kAlignLeft: return QStringLiteral("left");
    case platform::sheet::kAlignCenter: return QStringLiteral("center");
    case platform::sheet::kAlignRight: return QStringLiteral("right");
    }
    return fallback;
}

QString vAlign(int align)
{
    switch (align) {
    case platform::sheet::kAlignTop: return QStringLiteral("top");
    case platform::sheet::kAlignVCenter: return QStringLiteral("middle");
    }
    return QStringLiteral("bottom");
}

struct FontTags
{
    // tt is kept apart because an empty head cell puts its non-breaking space between tt and the
    // tags of open, where it is not underlined.
    QString tt, open, close;  // open: the bold, italic and underline tags after tt
};

FontTags fontTags(const Workbook &book, const platform::sheet::CellFormat &f)
{
    const QString name = f.fontName.isEmpty() ? book.DefaultFontName() : f.fontName;
    FontTags t;
    if (name.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0) {
        t.tt = QStringLiteral("<TT>");
        t.close.prepend(QStringLiteral("</TT>"));
    }
    if (f.bold) {
        t.open += QStringLiteral("<B>");
        t.close.prepend(QStringLiteral("</B>"));
    }
    if (f.italic) {
        t.open += QStringLiteral("<I>");
        t.close.prepend(QStringLiteral("</I>"));
    }
    if (f.underline) {
        t.open += QStringLiteral("<U>");
        t.close.prepend(QStringLiteral("</U>"));
    }
    return t;
}

bool blank(const Workbook &book, int row, int col) { return book.TextRC(row, col).trimmed().isEmpty(); }

QString withComma(QString text) { return text.replace(QLatin1Char('.'), QLatin1Char(',')); }

} // namespace

QString HtmlRowText(const Workbook &book, int row)
{
    // A hidden row gives the same empty text as a blank one, so callers need no test of their own.
    if (book.RowHidden(row))
        return {};
    QString text;
    // Each cell adds a space even when it is blank, and only the ends are trimmed: "A", blank, "B"
    // becomes A and B with two spaces between.
    for (int c = SideColumnCount; c <= book.LastCol(); ++c)
        text += book.TextRC(row, c).trimmed() + QLatin1Char(' ');
    return text.trimmed();
}

void ComputeHtmlColSpans(const Workbook &book, int row, const QVector<int> &cellWidths, const QVector<int> &textWidths,
                         QVector<int> &spans)
{
    // Index 0 of the three vectors is column SideColumnCount. Its span is never changed here, and
    // neither is that of a hidden column the loop starts from, so the caller must preset them.
    const int last = SideColumnCount + int(spans.size()) - 1;
    // value() gives 0 past the end, so a width vector shorter than spans does no harm.
    const auto at = [](const QVector<int> &v, int col) { return v.value(col - SideColumnCount); };
    int j = SideColumnCount + 1;
    while (j <= last) {
        const int i = j - SideColumnCount;
        if (book.ColHidden(j)) {
            ++j;
            continue;
        }
        spans[i] = 1;
        // A blank cell, or one whose text fits, keeps a span of 1.
        if (blank(book, row, j) || at(textWidths, j) <= at(cellWidths, j)) {
            ++j;
            continue;
        }
        int taken = at(cellWidths, j);
        int k = j + 1;
        // Text that is too wide takes the blank cells to its right until their sum exceeds its
        // width or a filled cell stops it. A text of 90 in a cell of 40 before blanks of 30, 30
        // and 30 grows to 70 and then 100, giving spans 3, 0, 0; the last blank starts afresh with
        // 1.
        while (k <= last && blank(book, row, k) && taken <= at(textWidths, j)) {
            taken += at(cellWidths, k);
            spans[i] += 1;
            spans[k - SideColumnCount] = 0;
            ++k;
        }
        j = k;
    }
}

QString HtmlNumberText(double v, const QString &format)
{
    // Zero is shown as an empty cell in every format.
    if (v == 0)
        return {};
    if (format == QLatin1String("$#,##0.00_);($#,##0.00)")) {
        QString digits = QString::number(std::abs(v), 'f', 2);
        const int point = int(digits.indexOf(QLatin1Char('.')));
        // Groups are inserted from the right, so the positions still to come do not shift.
        // -1234567.5 becomes 1234567.50, then 1 234 567.50, and ends as "-1 234 567,50 р."; the
        // sign is added last so that it is not grouped.
        for (int i = point - 3; i > 0; i -= 3)
            digits.insert(i, QLatin1Char(' '));
        return (v < 0 ? QStringLiteral("-") : QString()) + withComma(digits) + QStringLiteral(" р.");
    }
    if (format == QLatin1String("General") || format.isEmpty() || format == QLatin1String("# ?\?/??")) {
        // The shortest text that reads back as the number (at most 17 digits).
        const double a = std::abs(v);
        // Very large and very small numbers switch to exponent form, which avoids long runs of
        // zeros.
        if (a >= 1e18 || a < 1e-5)
            return withComma(QString::number(v, 'E', QLocale::FloatingPointShortest));
        return withComma(QString::number(v, 'f', QLocale::FloatingPointShortest));
    }
    // Only the part before the first semicolon counts, for negative numbers too. The characters
    // after its point give the decimals: "0.000" makes 1.5 into "1,500", and a format without a
    // point rounds to a whole number.
    const QString first = format.section(QLatin1Char(';'), 0, 0);
    const int point = int(first.indexOf(QLatin1Char('.')));
    const int decimals = point < 0 ? 0 : int(first.size()) - point - 1;
    return withComma(QString::number(v, 'f', std::min(decimals, 18)));
}

QString HtmlSheetText(Workbook &book, int sheet)
{
    book.SetSheet(sheet);
    SelectCurrentOnly(book);
    const int side = SideColumnCount;
    const int lastRow = book.LastRow(), lastCol = book.LastCol();
    // Last column of the page, taken from visible filled cells of the body alone. Trailing columns
    // that have only a head are left out, but the side column and the one after it remain.
    int p = side + 1;
    for (int r = LastHeadRow + 1; r <= lastRow; ++r) {
        if (book.RowHidden(r))
            continue;
        for (int c = side + 2; c <= lastCol; ++c)
            if (!book.ColHidden(c) && !blank(book, r, c))
                p = std::max(p, c);
    }

    QString page;
    for (int r = FirstHeadRow - TitleRowCount; r < FirstHeadRow; ++r) {
        const QString text = HtmlRowText(book, r);
        if (!text.isEmpty())
            page += QStringLiteral("<H1 ALIGN=CENTER><B><FONT COLOR=#000000 SIZE=\"+2\">") + XmlText(text)
                    + QStringLiteral("</FONT></B>\r\n</H1>\r\n");
    }
    page += QStringLiteral("<TABLE BORDER>\r\n");

    const int width = p - side + 1;
    for (int r = FirstHeadRow; r <= LastHeadRow; ++r) {
        if (book.RowHidden(r))
            continue;
        QVector<int> cellWidths(width, 0), textWidths(width, 0), spans(width, 0);
        for (int c = side; c <= p; ++c) {
            if (book.ColHidden(c))
                continue;
            textWidths[c - side] = platform::sheet::textWidthPixels(book, sheet, r, c);
            cellWidths[c - side] = platform::sheet::rangeWidthPixels(book, sheet, r, c);
            // The preset ComputeHtmlColSpans relies on: the side column has its own cell, and
            // hidden columns stay at 0 and are skipped below.
            spans[c - side] = c == side ? 1 : 0;
        }
        ComputeHtmlColSpans(book, r, cellWidths, textWidths, spans);
        page += QStringLiteral("<TR>\r\n");
        for (int c = side; c <= p; ++c) {
            // A span of 0 means that a cell further left already covers this column; writing it
            // too would push the rest of the row to the right.
            if (book.ColHidden(c) || spans[c - side] == 0)
                continue;
            const platform::sheet::CellFormat f = book.CellFormatSRC(sheet, r, c);
            const FontTags tags = fontTags(book, f);
            const QString text = book.TextRC(r, c);
            page += QStringLiteral("<TD COLSPAN=%1 ALIGN=\"%2\" VALIGN=\"%3\">")
                        .arg(spans[c - side])
                        .arg(hAlign(f.alignH, QStringLiteral("center")), vAlign(f.alignV))
                    + tags.tt + (text.trimmed().isEmpty() ? kNbsp : QString()) + tags.open + kFontOpen
                    + XmlText(text) + QStringLiteral("</FONT>") + tags.close + QStringLiteral("\r\n");
        }
    }

    for (int r = LastHeadRow + 1; r <= lastRow; ++r) {
        if (book.RowHidden(r))
            continue;
        page += QStringLiteral("<TR>\r\n");
        for (int c = side; c <= p; ++c) {
            if (book.ColHidden(c))
                continue;
            const platform::sheet::CellFormat f = book.CellFormatSRC(sheet, r, c);
            const FontTags tags = fontTags(book, f);
            QString content;
            if (c == side) {
                content = XmlText(book.TextRC(r, c));
            } else {
                // The sign of the type is dropped, so a type of -kTypeNumber is also formatted as
                // a number.
                const int type = std::abs(book.TypeRC(r, c));
                if (type == platform::sheet::kTypeNumber)
                    content = HtmlNumberText(book.NumberRC(r, c), f.numberFormat);
                else
                    content = XmlText(book.TextRC(r, c));
                // Body cells are not merged, so a blank one is still written and gets a
                // non-breaking space to keep it from being empty.
                if (blank(book, r, c))
                    content.prepend(kNbsp);
            }
            page += QStringLiteral("<TD ALIGN=\"%1\" VALIGN=\"%2\">")
                        .arg(hAlign(f.alignH, c == side ? QStringLiteral("left") : QStringLiteral("right")),
                             vAlign(f.alignV))
                    + tags.tt + tags.open + kFontOpen + content + QStringLiteral("</FONT>") + tags.close + QStringLiteral("\r\n");
        }
    }
    page += QStringLiteral("</TABLE>\r\n</BODY>\r\n</HTML>\r\n");
    return page;
}

bool WriteHtmlIndex(Workbook &book, const QString &indexPath, int tableCode, const QString &tableName,
                    const QString &workFolder, QString *error)
{
    // The two parts are joined as they are, so a separator between them must come from the caller.
    const QString file = workFolder.isEmpty() ? indexPath : workFolder + indexPath;
    const int sheet = book.Sheet();
    const int row = book.ActiveRow(), col = book.ActiveCol();
    bool ok = true;
    // The last two sheets are not listed, so with three sheets only one page would remain and no
    // index is needed. Four sheets give two pages and an index.
    if (book.NumSheets() < 4) {
        ok = writePage(file, kPageStart + HtmlSheetText(book, 1), error);
    } else {
        // Links carry the folder as indexPath gives it, while the page files go to the folder that
        // includes workFolder.
        const QString linkFolder = folderOf(indexPath);
        const QString pageFolder = folderOf(file);
        QString index = kPageStart + QStringLiteral("<H1 ALIGN=CENTER>") + XmlText(tableName)
                        + QStringLiteral("\r\n</H1>\r\n");
        // The first page that cannot be written ends the loop; its link is already in the index by
        // then.
        for (int n = 1; ok && n <= book.NumSheets() - 2; ++n) {
            book.SetSheet(n);
            SelectCurrentOnly(book);
            QString link;
            for (int r = FirstHeadRow - TitleRowCount; r < FirstHeadRow; ++r)
                link += HtmlRowText(book, r) + QLatin1Char(' ');
            const QString pageName = QStringLiteral("T%1_%2.HTM").arg(tableCode).arg(n);
            index += QStringLiteral("<h2><a href=\"") + linkFolder + pageName + QStringLiteral("\">") + XmlText(link)
                     + QStringLiteral("</a></h2>\r\n");
            ok = writePage(pageFolder + pageName, kPageStart + HtmlSheetText(book, n), error);
        }
        index += QStringLiteral("</BODY>\r\n</HTML>\r\n");
        // The links written so far stay even when a page failed.
        ok = writePage(file, index, ok ? error : nullptr) && ok;
    }
    // Reached after a failure as well, since no branch returns early. The selection comes back as
    // the single active cell, not as a former range.
    book.SetSheet(sheet);
    SelectCurrentOnly(book);
    book.SetSelection(row, col, row, col);
    return ok;
}

} // namespace reports
