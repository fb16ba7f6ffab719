// vellor-buildtemplates OUTDIR SOURCE...
// Turns the report templates' text sources (*.tpl, docs/report-templates.md)
// into stored workbooks: OUTDIR/<stem>.vts, one per source, and
// OUTDIR/templates.tsv listing code, name, collection and file of each, in
// the order of the sources given. A source naming a `speciality` is a
// document template of the main database instead: it is listed in
// OUTDIR/protocols.tsv (speciality, name, file) and written as the template
// list's file OUTDIR/Patterns/<name>.bin. A source that does not parse stops
// the build with its file and line.
#include "reports/ProtocolRoutines.h"
#include "reports/ReportTable.h"
#include "core/qelCommon.h"
#include "platform/sheet/Address.h"
#include "platform/sheet/Workbook.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>

namespace sheet = platform::sheet;
using sheet::Workbook;

namespace {

// Carries every failure raised through fail(), from a bad word in a source to a file that cannot
// be written. build() catches it to add the file and line, and main() catches it to print the text
// and return 1.
struct SourceError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Marked noreturn, so a parser can call it in the middle of a check and go on as if the input were
// good. The text travels as UTF-8 and is read back with fromStdString when the position is added.
[[noreturn]] void fail(const QString &what) { throw SourceError(what.toStdString()); }

// The one face applyStyle uses: a source can choose size, weight, slant and underline, but has no
// word for the font name.
const QString kFont = QStringLiteral("Times New Roman");
// A placeholder picture: blank, so that a form prints nothing where the
// barcode has not been put.
const QByteArray kBlankPicture =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"40\" viewBox=\"0 0 120 40\"/>";

struct Range
{
    // Both corners are inclusive; a single cell has r2 equal to r1 and c2 equal to c1.
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
};

// "B5", "B5:L9"; rows "5" or "5:9"; columns "B" or "B:L".
Range parseRange(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() > 2)
        fail(QStringLiteral("неверный диапазон «%1»").arg(text));
    Range r;
    if (!sheet::parseCellName(parts[0], r.r1, r.c1))
        fail(QStringLiteral("неверная ячейка «%1»").arg(parts[0]));
    // The second corner starts as a copy of the first, so "B5" becomes the one-cell range B5:B5
    // and only "B5:L9" goes on to overwrite it.
    r.r2 = r.r1;
    r.c2 = r.c1;
    if (parts.size() == 2 && !sheet::parseCellName(parts[1], r.r2, r.c2))
        fail(QStringLiteral("неверная ячейка «%1»").arg(parts[1]));
    // Reversed corners are refused, not swapped; the code after this can count on r1 <= r2 and c1
    // <= c2.
    if (r.r2 < r.r1 || r.c2 < r.c1)
        fail(QStringLiteral("диапазон «%1» задан не слева направо и не сверху вниз").arg(text));
    return r;
}

// Reads "5" as {5, 5} and "5:9" as {5, 9}, both ends included.
std::pair<int, int> parseRows(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    // ok2 starts true because the second number is converted only when there is one; a lone row
    // must not fail for lack of it.
    bool ok1 = false, ok2 = true;
    const int a = parts[0].toInt(&ok1);
    const int b = parts.size() == 2 ? parts[1].toInt(&ok2) : a;
    // Rows count from 1 and end at 16384, and the second may not be above the first. Three or more
    // parts are refused here too, although the first has already been converted.
    if (parts.size() > 2 || !ok1 || !ok2 || a < 1 || b < a || b > 16384)
        fail(QStringLiteral("неверные строки «%1»").arg(text));
    return {a, b};
}

// Reads "B" as one column and "B:L" as a span, both ends included.
std::pair<int, int> parseCols(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    int r = 0, a = 0, b = 0;
    // A row number is glued on so that the cell-name parser can read bare letters: "B" is parsed
    // as "B1". The row it yields in r is not used.
    if (parts.size() > 2 || !sheet::parseCellName(parts[0] + QStringLiteral("1"), r, a))
        fail(QStringLiteral("неверные колонки «%1»").arg(text));
    b = a;
    if (parts.size() == 2 && (!sheet::parseCellName(parts[1] + QStringLiteral("1"), r, b) || b < a))
        fail(QStringLiteral("неверные колонки «%1»").arg(text));
    return {a, b};
}

double parseNumber(const QString &text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok)
        fail(QStringLiteral("«%1» не число").arg(text));
    return v;
}

// Splits a line into words; "quoted text" is one word (quotes doubled
// inside), a word beginning with "=" runs to the end of the line or to a
// " | " that ends the value.
QStringList words(const QString &line)
{
    // For a line such as "Итого" | bold center, with the quotes written in the source, the result
    // is four words: the text with its opening quote, the bar, bold, and center.
    QStringList out;
    int i = 0;
    const int n = line.size();
    while (i < n) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        if (line[i] == QLatin1Char('"')) {
            // The opening quote stays in the word and the closing one is dropped. Callers tell
            // text from a number, a formula or a keyword by that first character and cut it off
            // with mid(1), so a quoted "12" remains text.
            QString w = QStringLiteral("\"");
            ++i;
            bool closed = false;
            while (i < n) {
                if (line[i] == QLatin1Char('"')) {
                    // A doubled quote stands for one quote and does not end the word, so this test
                    // must come before the one that closes it.
                    if (i + 1 < n && line[i + 1] == QLatin1Char('"')) {
                        w += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                w += line[i++];
            }
            if (!closed)
                fail(QStringLiteral("незакрытая кавычка"));
            out << w;
            continue;
        }
        if (line[i] == QLatin1Char('=')) {
            // A formula may contain spaces, so only a bar with a space on both sides ends it. The
            // scan then resumes at that space, and the bar becomes a word of its own for the
            // caller to find.
            int end = line.indexOf(QStringLiteral(" | "), i);
            if (end < 0)
                end = n;
            out << line.mid(i, end - i).trimmed();
            i = end;
            continue;
        }
        int j = i;
        while (j < n && !line[j].isSpace())
            ++j;
        out << line.mid(i, j - i);
        i = j;
    }
    return out;
}

// Formats named after the value of a cell line or in a "style" line.
void applyStyle(Workbook &b, const Range &r, const QStringList &attrs)
{
    // Attributes are first gathered and then applied in one call per group, because SetFont and
    // SetAlignment each take all their settings together. The flags font and align record whether
    // a group was named at all: "center" alone leaves the font as it was, while "bold" alone also
    // sets the face and size 10. Of two rival words, as in "left center", the last wins.
    bool font = false, bold = false, italic = false, underline = false;
    int size = 10;
    bool align = false, wrap = false, merge = false;
    int h = sheet::kAlignGeneral, v = sheet::kAlignBottom;
    QString border, format;
    for (const QString &a : attrs) {
        if (a == QLatin1String("bold")) { font = bold = true; }
        else if (a == QLatin1String("italic")) { font = italic = true; }
        else if (a == QLatin1String("underline")) { font = underline = true; }
        else if (a.startsWith(QLatin1String("size="))) { font = true; size = int(parseNumber(a.mid(5))); }
        else if (a == QLatin1String("left")) { align = true; h = sheet::kAlignLeft; }
        else if (a == QLatin1String("center")) { align = true; h = sheet::kAlignCenter; }
        else if (a == QLatin1String("right")) { align = true; h = sheet::kAlignRight; }
        else if (a == QLatin1String("top")) { align = true; v = sheet::kAlignTop; }
        else if (a == QLatin1String("middle")) { align = true; v = sheet::kAlignVCenter; }
        else if (a == QLatin1String("wrap")) { align = true; wrap = true; }
        else if (a == QLatin1String("merge")) { merge = true; }
        else if (a == QLatin1String("box") || a == QLatin1String("grid") || a == QLatin1String("line")) { border = a; }
        else if (a.startsWith(QLatin1String("format="))) {
            // The word splitter keeps quotes that do not begin a word, so format="0.00" arrives
            // with them and they are removed here; format=0.00 gives the same result.
            format = a.mid(7);
            if (format.size() >= 2 && format.startsWith(QLatin1Char('"')) && format.endsWith(QLatin1Char('"')))
                format = format.mid(1, format.size() - 2);
        } else
            fail(QStringLiteral("неизвестный формат «%1»").arg(a));
    }
    // Checked after the loop on the final value; the default of 10 passes when no size was given.
    // A fraction has been cut by then, so 10.5 counts as 10.
    if (size < 4 || size > 72)
        fail(QStringLiteral("размер шрифта %1 вне 4..72").arg(size));
    // The format calls below name no cells and work on the selection, which therefore has to be
    // set first. It stays on this range afterwards.
    b.SetSelection(r.r1, r.c1, r.r2, r.c2);
    if (font)
        b.SetFont(kFont, size, bold, italic, underline, false, 0, false, false);
    if (align)
        b.SetAlignment(h, wrap, v, 0);
    if (merge)
        b.SetMergeCells(true);
    if (border == QLatin1String("box"))
        b.SetBorder(1, -1, -1, -1, -1, 0, 0, -1, -1, -1, -1);
    else if (border == QLatin1String("grid"))
        b.SetBorder(1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0);
    else if (border == QLatin1String("line"))
        b.SetBorder(-1, -1, -1, -1, 1, 0, -1, -1, -1, -1, 0);
    if (!format.isEmpty())
        b.SetNumberFormat(format);
}

// What the lists need to know about a source, returned by build() beside the workbook it fills. A
// source is either a report template (code, name, collection) or a document template (speciality,
// name).
struct Template
{
    QString code, name, collection;
    int speciality = 0;  // a document template of the main database when above 0
};

// The layout a template declares: the title above the head, the head's rows.
void applyLayout(Workbook &b, int titleRows, int headRows)
{
    using namespace reports;
    // These counts are shared state outside the workbook: settleView() reads them later for the
    // same template. They must be set anew for each source, or the view would follow the previous
    // one.
    TitleRowCount = qint16(titleRows);
    HeadRowCount = qint16(headRows);
    // The last row is inclusive: a head of 3 rows ends two rows below FirstHeadRow.
    LastHeadRow = qint16(FirstHeadRow + headRows - 1);
    for (int s : AllSheets(b)) {
        b.SetTextSRC(s, 1, 1, LayoutText(titleRows, headRows));
        b.SetSheet(s);
        SelectCurrentOnly(b);
        for (int r = FirstHeadRow; r <= LastHeadRow; ++r)
            b.SetRowText(r, QStringLiteral("---"));
    }
    // The title rows shown are those directly above the head: with 2 title rows, FirstHeadRow - 2
    // and FirstHeadRow - 1.
    for (int s : RowSheets(b)) {
        b.SetSheet(s);
        SelectCurrentOnly(b);
        b.SetRowHidden(FirstHeadRow - titleRows, FirstHeadRow - 1, false);
    }
    b.SetSheet(RowServiceSheet(b));
    SelectCurrentOnly(b);
    b.SetRowHidden(FirstHeadRow, LastHeadRow, true);
    // Work returns to the first sheet, because the cell, width, height and style lines that follow
    // in a source name no sheet of their own.
    b.SetSheet(1);
    SelectCurrentOnly(b);
}

// The view the report-table window gives a table it opens (top row, left
// column, first body cell, tabs shown), so that opening and storing a
// template leaves it as it was built.
void settleView(Workbook &b)
{
    using namespace reports;
    b.SetSheet(1);
    SelectCurrentOnly(b);
    b.SetShowTabs(true);
    b.SetShowEditBar(false);
    // The view starts at the first title row, and never above row 1.
    b.SetTopRow(std::max(1, FirstHeadRow - int(TitleRowCount)));
    b.SetLeftCol(2);
    // Falls back to the row just under the head when no visible row follows it. If the head ends
    // at row 102 and rows 103 and 104 are hidden, row 105 is selected.
    int row = LastHeadRow + 1;
    for (int r = LastHeadRow + 1; r <= b.LastRow(); ++r)
        if (!b.RowHidden(r)) {
            row = r;
            break;
        }
    // Column 3 is the first after the two side columns set by SideColumnCount in main(); the two
    // numbers have to change together.
    int col = 3;
    for (int c = 3; c <= std::max(3, b.LastCol()); ++c)
        if (!b.ColHidden(c)) {
            col = c;
            break;
        }
    b.SetSelection(row, col, row, col);
}

// Each line remembers the file it physically stands in, so an error inside an included file is
// reported with that file's name and its own line number.
struct SourceLine
{
    QString file;
    int number = 0;
    QString text;
};

// The lines of a source with its "include FILE" lines (a file beside it)
// replaced by that file's lines.
QList<SourceLine> loadLines(const QString &path, int depth = 0)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("%1: не открывается: %2").arg(path, f.errorString()));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    QList<SourceLine> out;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Removes the carriage return of files with Windows line ends.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1String("include "))) {
            const QString name = t.mid(8).trimmed();
            // The depth limit also stops files that include each other in a circle: the source
            // itself is depth 0, and an include met at depth 4 fails. A slash is refused, so a
            // name cannot lead to another folder. Messages from here already carry the position,
            // since build() calls this outside its try block.
            if (depth >= 4 || name.contains(QLatin1Char('/')))
                fail(QStringLiteral("%1:%2: включение «%3» не разрешено").arg(path).arg(i + 1).arg(name));
            out += loadLines(QFileInfo(path).dir().filePath(name), depth + 1);
            continue;
        }
        out << SourceLine{path, i + 1, line};
    }
    return out;
}

// Runs the source's lines in order on the workbook given, then checks the names, completes the
// layout, stores the page settings and settles the view. Fails with SourceError; the workbook is
// then half built and must not be stored.
Template build(const QString &path, Workbook &b)
{
    const QList<SourceLine> lines = loadLines(path);

    Template t;
    reports::InitNewTable(b);
    // The page lines change this copy, which is stored on the sheets only at the end, so "page"
    // and "scale" may stand anywhere in the source.
    sheet::PageSetup page = b.PageSettings(1);
    page.header.clear();
    page.footer.clear();
    page.gridLines = page.rowHeadings = page.colHeadings = false;
    bool layoutSet = false;
    // Capital letters are required, which keeps cell names apart from the lower-case keywords.
    static const QRegularExpression cellLine(QStringLiteral("^[A-Z]{1,2}[0-9]+(:[A-Z]{1,2}[0-9]+)?$"));

    for (const SourceLine &source : lines) {
        const QString &line = source.text;
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        try {
            const QString key = line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
            // Only spaces can precede the key, so the first match of indexOf is the key itself.
            const QString rest = line.mid(line.indexOf(key) + key.size()).trimmed();
            // These lines take the rest as it stands, before words() runs, so a name may hold
            // spaces, bars or an unpaired quote.
            if (key == QLatin1String("code")) { t.code = rest; continue; }
            if (key == QLatin1String("name")) { t.name = rest; continue; }
            if (key == QLatin1String("collection")) { t.collection = rest; continue; }
            if (key == QLatin1String("speciality")) {
                bool ok = false;
                t.speciality = rest.toInt(&ok);
                if (!ok || t.speciality <= 0)
                    fail(QStringLiteral("код специальности: целое число больше 0"));
                continue;
            }
            QStringList w = words(rest);
            // Guards the w[0], w[1] accesses of the branches below; it must be called before them.
            const auto need = [&](int n) {
                if (w.size() != n)
                    fail(QStringLiteral("«%1» ждёт %2 значений").arg(key).arg(n));
            };
            if (key == QLatin1String("layout")) {
                need(2);
                const int title = int(parseNumber(w[0])), head = int(parseNumber(w[1]));
                if (title < 1 || title > 9 || head < 1 || head > 999)
                    fail(QStringLiteral("заголовок 1..9 строк, шапка от 1 строки"));
                // Takes effect where the line stands, so "show" and "hide" lines placed after it
                // have the last word on the rows it touches.
                applyLayout(b, title, head);
                layoutSet = true;
            } else if (key == QLatin1String("page")) {
                need(5);
                if (w[0] != QLatin1String("portrait") && w[0] != QLatin1String("landscape"))
                    fail(QStringLiteral("ориентация portrait или landscape"));
                page.landscape = w[0] == QLatin1String("landscape");
                // Margins are written in centimetres, kept in inches.
                page.leftMargin = parseNumber(w[1]) / 2.54;
                page.rightMargin = parseNumber(w[2]) / 2.54;
                page.topMargin = parseNumber(w[3]) / 2.54;
                page.bottomMargin = parseNumber(w[4]) / 2.54;
                page.headerMargin = page.footerMargin = 0;
            } else if (key == QLatin1String("scale")) {
                need(1);
                page.scale = int(parseNumber(w[0]));
                if (page.scale < 10 || page.scale > 400)
                    fail(QStringLiteral("масштаб 10..400"));
            } else if (key == QLatin1String("width")) {
                need(2);
                const auto [c1, c2] = parseCols(w[0]);
                // Widths are kept in 256ths, rounded to the nearest by the added half: 8.55 gives
                // 2188.8 and is stored as 2189.
                b.SetColWidth(c1, c2, int(parseNumber(w[1]) * 256 + 0.5));
            } else if (key == QLatin1String("height")) {
                need(2);
                const auto [r1, r2] = parseRows(w[0]);
                // Heights are kept in twentieths, so 12.75 is stored as 255.
                b.SetRowHeight(r1, r2, int(parseNumber(w[1]) * 20 + 0.5));
            } else if (key == QLatin1String("show") || key == QLatin1String("hide")) {
                need(1);
                const auto [r1, r2] = parseRows(w[0]);
                b.SetRowHidden(r1, r2, key == QLatin1String("hide"));
            } else if (key == QLatin1String("showcol") || key == QLatin1String("hidecol")) {
                need(1);
                const auto [c1, c2] = parseCols(w[0]);
                b.SetColHidden(c1, c2, key == QLatin1String("hidecol"));
            } else if (key == QLatin1String("style")) {
                if (w.isEmpty())
                    fail(QStringLiteral("«style» ждёт диапазон"));
                // The attributes follow the range directly; a bar between them would be refused as
                // an unknown format.
                applyStyle(b, parseRange(w[0]), w.mid(1));
            } else if (key == QLatin1String("service")) {
                // The column service sheet (the last): identification codes
                // and control conditions, a number or a "text" a cell.
                need(2);
                const Range r = parseRange(w[0]);
                if (r.r2 != r.r1 || r.c2 != r.c1)
                    fail(QStringLiteral("«service» ждёт одну ячейку"));
                // The sheet number is passed with each write, so the current sheet does not change
                // for the lines that follow.
                const int last = b.NumSheets();
                if (w[1].startsWith(QLatin1Char('"')))
                    b.SetTextSRC(last, r.r1, r.c1, w[1].mid(1));
                else
                    b.SetNumberSRC(last, r.r1, r.c1, parseNumber(w[1]));
            } else if (key == QLatin1String("picture")) {
                need(4);
                b.ObjCreatePicture(parseNumber(w[0]), parseNumber(w[1]), parseNumber(w[2]), parseNumber(w[3]),
                                   kBlankPicture, QStringLiteral("svg"));
            } else if (cellLine.match(key).hasMatch()) {
                // CELL-or-RANGE [fill] VALUE [| formats]
                const Range r = parseRange(key);
                QStringList attrs;
                // The search compares whole words, so a bar inside quoted text does not split the
                // line. From B5:L5 fill =C5*2 | bold, attrs gets "bold" and w keeps "fill" and the
                // formula.
                if (const int bar = w.indexOf(QStringLiteral("|")); bar >= 0) {
                    attrs = w.mid(bar + 1);
                    w = w.mid(0, bar);
                }
                bool fill = false;
                // A quoted "fill" still carries its opening quote and so is taken as text, not as
                // the keyword.
                if (!w.isEmpty() && w[0] == QLatin1String("fill")) {
                    fill = true;
                    w.removeFirst();
                }
                if (w.size() > 1)
                    fail(QStringLiteral("одно значение на ячейку"));
                // A line without a value is allowed and only formats its range, as in B5:L9 |
                // grid.
                if (!w.isEmpty()) {
                    const QString value = w[0];
                    // The value goes into the top left cell alone; without "fill" the rest of the
                    // range gets nothing but the formats.
                    b.SetSelection(r.r1, r.c1, r.r1, r.c1);
                    if (value.startsWith(QLatin1Char('"'))) {
                        b.SetTextRC(r.r1, r.c1, value.mid(1));
                    } else if (value.startsWith(QLatin1Char('='))) {
                        QString error;
                        if (!b.SetFormulaRC(r.r1, r.c1, value.mid(1), &error))
                            fail(QStringLiteral("формула «%1»: %2").arg(value, error));
                    } else {
                        b.SetNumberRC(r.r1, r.c1, parseNumber(value));
                    }
                    // Spreads the cell just written over the range; for a range of one cell there
                    // is nothing to copy.
                    if (fill && (r.r2 > r.r1 || r.c2 > r.c1))
                        b.CopyRange(r.r1, r.c1, r.r2, r.c2, nullptr, 1, r.r1, r.c1, r.r1, r.c1);
                } else if (fill) {
                    fail(QStringLiteral("«fill» без значения"));
                }
                // Formats come after the copy and cover the whole range, filled or not.
                if (!attrs.isEmpty())
                    applyStyle(b, r, attrs);
            } else {
                fail(QStringLiteral("неизвестная строка «%1»").arg(key));
            }
        } catch (const SourceError &e) {
            // Adds the position to messages that the parsers raise without knowing where they are.
            fail(QStringLiteral("%1:%2: %3").arg(source.file).arg(source.number).arg(QString::fromStdString(e.what())));
        }
    }
    if (t.speciality > 0) {
        if (!t.code.isEmpty() || !t.collection.isEmpty())
            fail(QStringLiteral("%1: шаблон документа (speciality) без code и collection").arg(path));
        // main() dereferences the result of TemplateFilePath for this name without testing it, and
        // relies on this check having passed.
        if (t.name.isEmpty() || t.name.size() > 150 || !reports::TemplateFilePath(QStringLiteral("."), t.name))
            fail(QStringLiteral("%1: название шаблона документа — имя файла до 150 знаков").arg(path));
    } else {
        if (t.code.isEmpty() || t.name.isEmpty() || t.collection.isEmpty())
            fail(QStringLiteral("%1: нужны code, name и collection").arg(path));
        if (t.code.size() > 20 || t.name.size() > 140 || t.collection.size() > 140)
            fail(QStringLiteral("%1: код длиннее 20 или название длиннее 140 знаков").arg(path));
    }
    // A source without a "layout" line gets one title row and one head row. This also resets the
    // shared row counts, which would otherwise still be those of the source built before.
    if (!layoutSet)
        applyLayout(b, 1, 1);
    for (int s : reports::AllSheets(b)) {
        b.SetSheet(s);
        b.SetPageSettings(page, s);
    }
    // Has to be last: the steps above move the selection and the current sheet, and the hidden
    // rows and columns decide which cell is selected.
    settleView(b);
    return t;
}

} // namespace

// Returns 2 for wrong usage, 1 when a folder, source or output file fails, and 0 when everything
// was written.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: vellor-buildtemplates OUTDIR SOURCE...\n");
        return 2;
    }
    // Set before the first workbook is made, since build() creates its tables under this setting.
    SideColumnCount = 2;
    const QDir out(args[1]);
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "vellor-buildtemplates: cannot make %s\n", qPrintable(out.path()));
        return 1;
    }
    QStringList manifest, protocols;
    QStringList seen;
    // Through QSaveFile an earlier list stays in place until the new one is complete. A list with
    // no entries becomes an empty file, not a single blank line.
    const auto writeList = [&](const QString &name, const QStringList &lines) {
        QSaveFile list(out.filePath(name));
        const QByteArray text = lines.isEmpty() ? QByteArray() : (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
        if (!list.open(QIODevice::WriteOnly) || list.write(text) < 0 || !list.commit())
            fail(QStringLiteral("%1: не записан").arg(list.fileName()));
    };
    try {
        for (const QString &source : args.mid(2)) {
            Workbook b;
            const Template t = build(source, b);
            // A speciality may have one document template, while a report code may repeat under
            // different names. The tab in a report's key keeps it from ever equaling a bare
            // speciality number.
            const QString key = t.speciality > 0 ? QString::number(t.speciality) : t.code + QLatin1Char('\t') + t.name;
            if (seen.contains(key))
                fail(t.speciality > 0
                         ? QStringLiteral("%1: шаблон документа специальности %2 уже есть").arg(source).arg(t.speciality)
                         : QStringLiteral("%1: код «%2» с названием «%3» уже есть").arg(source, t.code, t.name));
            seen << key;
            // Only the last extension is dropped: f12.v2.tpl becomes f12.v2.vts.
            const QString file = QFileInfo(source).completeBaseName() + QStringLiteral(".vts");
            const QByteArray block = b.WriteToBlob();
            QSaveFile save(out.filePath(file));
            if (!save.open(QIODevice::WriteOnly) || save.write(block) < 0 || !save.commit())
                fail(QStringLiteral("%1: не записан: %2").arg(save.fileName(), save.errorString()));
            if (t.speciality > 0) {
                protocols << QStringList{QString::number(t.speciality), t.name, file}.join(QLatin1Char('\t'));
                // The template list's own file, for "Импорт" into a database that has none.
                const QString folder = out.filePath(QStringLiteral("Patterns"));
                if (!QDir().mkpath(folder))
                    fail(QStringLiteral("%1: папка не создана").arg(folder));
                reports::TemplateRow row;
                row.name = t.name;
                row.speciality = t.speciality;
                row.blob = block;
                try {
                    // The file gets a list of one row holding the same block as the .vts file.
                    reports::WriteTemplateFile(*reports::TemplateFilePath(folder, t.name), {row});
                } catch (const std::exception &e) {
                    // Turns the writer's exception into a SourceError, the type the outer handler
                    // catches, and names the source that caused it.
                    fail(QStringLiteral("%1: %2").arg(source, QString::fromUtf8(e.what())));
                }
            } else {
                manifest << QStringList{t.code, t.name, t.collection, file}.join(QLatin1Char('\t'));
            }
        }
        // The lists come after the loop, so a failing source leaves the earlier lists untouched,
        // though workbooks already stored remain.
        writeList(QStringLiteral("templates.tsv"), manifest);
        writeList(QStringLiteral("protocols.tsv"), protocols);
    } catch (const SourceError &e) {
        std::fprintf(stderr, "vellor-buildtemplates: %s\n", e.what());
        return 1;
    }
    return 0;
}
