// What a print wrote into a template's data area, kept at the moment of
// printing, and which of it the printed page does not show.
#pragma once

#include "platform/sheet/Workbook.h"

#include <QRegularExpression>
#include <QStringList>

#include <set>
#include <utility>

namespace templates_testing {

struct WrittenCell
{
    int row, col;
    QString text;
};

// The non-empty cells of rows `fromRow` to `toRow`, from column B on, that
// hold no formula: the values the print wrote.
inline QList<WrittenCell> writtenCells(const platform::sheet::Workbook &b, int fromRow, int toRow)
{
    QList<WrittenCell> out;
    for (int r = fromRow; r <= toRow; ++r)
        for (int c = 2; c <= b.LastCol(); ++c)
            if (b.FormulaRC(r, c).isEmpty())
                if (const QString t = b.FormattedTextRC(r, c).trimmed(); !t.isEmpty())
                    out.push_back({r, c, t});
    return out;
}

// The cells whose text the page lacks ("R24C2 value; ..."), blanks ignored
// on both sides, so a value wrapped onto the next line still counts; the
// cells of `hidden` are left out.
inline QString notPrinted(const QString &pdfText, const QList<WrittenCell> &cells,
                              const std::set<std::pair<int, int>> &hidden = {})
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString page = QString(pdfText).remove(blanks);
    QStringList out;
    for (const WrittenCell &c : cells)
        if (!hidden.count({c.row, c.col}) && !page.contains(QString(c.text).remove(blanks)))
            out << QStringLiteral("R%1C%2 %3").arg(c.row).arg(c.col).arg(c.text);
    return out.join(QStringLiteral("; "));
}

} // namespace templates_testing
