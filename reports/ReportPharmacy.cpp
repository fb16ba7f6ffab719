/*
 * Fills the current sheet from the records of a DBF file, and composes drug descriptions from
 * cells already on the sheet. The overload that takes a path opens the file, passes it to the
 * other one and closes it; that one chooses the fill by code, with the prescriptions as the
 * default. A field the file lacks is thrown from inside a fill and turned into an error box in one
 * place. The ZAM and ZZ fills and DescribeDrugs start from the active cell, so it must be placed
 * before the call.
 */
#include "reports/ReportPharmacy.h"

#include "platform/db/Errors.h"
#include "platform/dbf/DbfTable.h"
#include "platform/sheet/Workbook.h"
#include "reports/ReportProgress.h"
#include "reports/ReportSheetLoads.h"
#include "reports/ReportTable.h"

#include <QHash>

using platform::dbf::DbfTable;
using platform::sheet::Workbook;

namespace reports {

namespace {

// Not derived from std::exception, so it needs a handler of its own. It carries the field name for
// the message.
struct MissingField
{
    QString name;
};

// Turns a negative index into an exception, so callers can use the result unchecked.
int fieldOf(const DbfTable &file, const QString &name)
{
    const int index = file.fieldIndex(name);
    if (index < 0)
        throw MissingField{name};
    return index;
}

QString dateText(const DbfTable &file, int index)
{
    const QDate d = file.asDate(index);
    // Content that does not read as a date is passed on as its trimmed text instead of being lost.
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : file.asString(index).trimmed();
}

// The prescriptions: each row's series and number looked up by "S_LR;N_LR".
CommandOutcome prescriptions(Workbook &book, const QString &code, DbfTable &file, const ReportProgress &progress)
{
    // Checked before the field look-ups, so an empty table gets this message whatever fields the
    // file has.
    if (book.LastRow() <= LastHeadRow)
        return CommandOutcome::stopped(
            platform::ui::informationBox(QStringLiteral("Таблица пустая - нет выписанных рецептов!")));
    const int series = fieldOf(file, QStringLiteral("S_LR"));
    const int number = fieldOf(file, QStringLiteral("N_LR"));
    const int rname = fieldOf(file, QStringLiteral("RNAME"));
    const int slAll = fieldOf(file, QStringLiteral("SL_ALL"));
    // The index "byRec": the first record of each key.
    QHash<QPair<QString, qint64>, int> byRec;
    // One pass over the file replaces a search per sheet row. When a series and number occur
    // twice, the earlier record stays.
    for (file.first(); !file.eof(); file.next()) {
        const QPair<QString, qint64> key{file.asString(series).trimmed(), file.asInteger(number)};
        if (!byRec.contains(key))
            byRec.insert(key, file.recNo());
    }
    const bool lr4 = code == QLatin1String("LR4");
    const bool lr3 = code == QLatin1String("LR3");
    ProgressRun bar(progress, book.LastRow() - LastHeadRow);
    for (int r = LastHeadRow + 1; r <= book.LastRow(); ++r) {
        // Every body row counts, so that the bar fills.
        bar.step();
        // LR4 keeps series and number together in column 14. LR3 has the number in 8 and the
        // series in 7, other codes in 11 and 10.
        const int numberCol = lr4 ? 14 : lr3 ? 8 : 11;
        const QString cell = book.TextRC(r, numberCol).trimmed();
        if (cell.isEmpty())
            continue;
        QString s;
        int n = 0;
        if (lr4) {
            // Five characters of series, one separator that is skipped, then up to seven of
            // number: "12345 0067890" splits into "12345" and "0067890".
            s = cell.mid(0, 5).trimmed();
            n = CellInteger(cell.mid(6, 7));
        } else {
            s = book.TextRC(r, numberCol - 1).trimmed();
            n = CellInteger(cell);
        }
        // A row without a matching record keeps its cells unchanged.
        const auto found = byRec.constFind({s, n});
        if (found == byRec.constEnd() || !file.go(found.value()))
            continue;
        if (lr4) {
            book.SetTextRC(r, 15, file.asString(rname).trimmed());
            book.SetNumberRC(r, 16, file.asFloat(slAll));
        } else if (lr3) {
            // The price has no column of its own: K keeps SL_ALL.
            book.SetTextRC(r, 9, file.asString(rname).trimmed());
            book.SetNumberRC(r, 11, file.asFloat(slAll));
        } else {
            // DATE_OUT, OWNPRICE and KO_ALL are looked up only here, so a file for LR3 or LR4 may
            // lack them.
            book.SetEntryRC(r, 12, dateText(file, fieldOf(file, QStringLiteral("DATE_OUT"))));
            book.SetTextRC(r, 13, file.asString(rname).trimmed());
            book.SetNumberRC(r, 14, file.asFloat(fieldOf(file, QStringLiteral("OWNPRICE"))));
            book.SetTextRC(r, 15, file.asString(fieldOf(file, QStringLiteral("KO_ALL"))).trimmed());
            book.SetNumberRC(r, 16, file.asFloat(slAll));
        }
    }
    return {true, {}};
}

// The sheet itself names the fields: the cell above the active one holds the key field, the cell
// two above holds the answer field. Values are replaced from the row below the active cell down;
// with row 5 active, the names are in rows 4 and 3 and the values start at row 6.
void zam(Workbook &book, DbfTable &file, const ReportProgress &progress)
{
    const int r = book.ActiveRow();
    const int c = book.ActiveCol();
    const QString keyName = r > 1 ? book.TextRC(r - 1, c).trimmed() : QString();
    const QString answerName = r > 2 ? book.TextRC(r - 2, c).trimmed() : QString();
    // A blank name, or no row above to hold one, gives -1 instead of an error. Every non-blank
    // cell then becomes "0".
    const int key = keyName.isEmpty() ? -1 : fieldOf(file, keyName);
    const int answer = answerName.isEmpty() ? -1 : fieldOf(file, answerName);
    ProgressRun bar(progress, book.LastRow() - r);
    for (int x = r + 1; x <= book.LastRow(); ++x) {
        bar.step();
        const QString cell = book.TextRC(x, c).trimmed();
        if (cell.isEmpty())
            continue;
        // The cell is reduced to an integer but the field is compared as text, so 12 does not
        // match a record holding "0012".
        const QString k = QString::number(CellInteger(cell));
        bool found = false;
        // Each cell searches from the first record again. The break leaves the file on the
        // matching record, which the answer below is read from.
        if (key >= 0)
            for (file.first(); !file.eof(); file.next())
                if (file.asString(key).trimmed() == k) {
                    found = true;
                    break;
                }
        book.SetTextRC(x, c, found && answer >= 0 ? file.asString(answer).trimmed() : QStringLiteral("0"));
    }
}

void zz(Workbook &book, DbfTable &file, const ReportProgress &progress)
{
    const int r = book.ActiveRow();
    const int nomk = fieldOf(file, QStringLiteral("NOMK_LS"));
    // All fields are resolved before the first write, so a missing one leaves the sheet untouched.
    const int pr[3] = {fieldOf(file, QStringLiteral("pr_1")), fieldOf(file, QStringLiteral("pr_2")),
                       fieldOf(file, QStringLiteral("pr_3"))};
    int listRow = r;
    // Progress counts file records here, because the outer loop runs over the file and not over
    // the sheet.
    ProgressRun bar(progress, file.recordCount());
    for (file.first(); !file.eof(); file.next()) {
        bar.step();
        const QString code = file.asString(nomk).trimmed();
        bool matched = false;
        for (int x = r; x <= book.LastRow(); ++x) {
            book.SetTextRC(x, 6, QString());
            if (book.TextRC(x, 4).trimmed() != code)
                continue;
            book.SetTextRC(x, 6, QStringLiteral("1"));
            // Several rows with the same code are all filled. If the file repeats a code, the
            // later record overwrites these columns.
            for (int i = 0; i < 3; ++i)
                book.SetTextRC(x, 11 + i, file.asString(pr[i]).trimmed());
            book.SetTextRC(x, 14, QString());
            matched = true;
        }
        // Column 17 becomes a list without gaps from the active row down, in file order. A record
        // adds its code once, however many rows it matched.
        if (matched)
            book.SetTextRC(listRow++, 17, code);
    }
}

} // namespace

CommandOutcome ApplyPharmacyFile(Workbook &book, const QString &code, DbfTable &file, const ReportProgress &progress)
{
    try {
        // The comparison is case-sensitive. Only the prescriptions return an outcome of their own,
        // since an empty table stops them without an exception.
        if (code == QLatin1String("ZAM"))
            zam(book, file, progress);
        else if (code == QLatin1String("ZZ"))
            zz(book, file, progress);
        else
            return prescriptions(book, code, file, progress);
        return {true, {}};
    } catch (const MissingField &missing) {
        // Handlers are tried in order, so the particular types stand ahead of std::exception and
        // keep their own messages.
        return CommandOutcome::stopped(
            platform::ui::errorBox(QStringLiteral("Поле %1 не найдено в файле").arg(missing.name)));
    } catch (const platform::db::Error &e) {
        return CommandOutcome::stopped(platform::ui::errorBox(e.message()));
    } catch (const std::exception &e) {
        return CommandOutcome::stopped(platform::ui::errorBox(QString::fromUtf8(e.what())));
    }
}

CommandOutcome ApplyPharmacyFile(Workbook &book, const QString &code, const QString &path,
                                 const ReportProgress &progress)
{
    DbfTable file;
    try {
        file.open(path, DbfTable::Access::ReadOnly);
    } catch (const std::exception &e) {
        platform::ui::Message m;
        m.caption = QStringLiteral("Ошибка");
        m.text = QStringLiteral("Не удалось открыть таблицу данных.") + QString::fromUtf8(e.what());
        m.icon = platform::ui::MessageIcon::Error;
        return CommandOutcome::stopped(m);
    }
    CommandOutcome outcome = ApplyPharmacyFile(book, code, file, progress);
    // Reached after a failed fill too, because the call above turns the exceptions it handles into
    // an outcome.
    file.close();
    return outcome;
}

QString DrugDescription(const QString &names, const QString &doses, const QString &quantity, const QString &pack1,
                        const QString &pack2, const QString &pack3, const QString &pack4, const QString &count)
{
    const QString zero = QStringLiteral("0");
    QString d;
    // A single drug is its name and dose as they stand. The name "0" means there is none and drops
    // the dose with it.
    if (!names.contains(QLatin1Char('+')) && !names.contains(QLatin1Char('/'))) {
        if (names.trimmed() != zero)
            d = names + QLatin1Char(' ') + doses;
    } else {
        QString n = names, s = doses;
        if (names.contains(QLatin1Char('+'))) {
            // Only the first plus splits, pairing each name with its dose: "A+B" with "5+10" gives
            // "A 5+B 10", while "A+B+C" with "1+2+3" gives "A 1+B+C 2+3". Doses without a plus go
            // whole to the first name.
            const int np = n.indexOf(QLatin1Char('+')), dp = s.indexOf(QLatin1Char('+'));
            d = n.left(np) + QLatin1Char(' ') + (dp < 0 ? s : s.left(dp)) + QLatin1Char('+');
            n = n.mid(np + 1);
            s = dp < 0 ? QString() : s.mid(dp + 1);
        }
        if (names.contains(QLatin1Char('/'))) {
            // Works on what the plus step left over, so the slash may already be gone from n; the
            // whole rest is then the first name. "A/B" with "5/10" gives "A 5/B 10".
            const int np = n.indexOf(QLatin1Char('/')), dp = s.indexOf(QLatin1Char('/'));
            const QString na = np < 0 ? n : n.left(np), nb = np < 0 ? QString() : n.mid(np + 1);
            const QString da = dp < 0 ? s : s.left(dp), db = dp < 0 ? QString() : s.mid(dp + 1);
            d += na + QLatin1Char(' ') + da + QLatin1Char('/') + nb + QLatin1Char(' ') + db;
        } else {
            d += n + QLatin1Char(' ') + s;
        }
    }
    // "0" marks an absent part here and in the packs. A quantity of "20" adds " | 20 доз".
    if (quantity.trimmed() != zero)
        d += QStringLiteral(" | ") + quantity + QStringLiteral(" доз");
    // The two halves of a pack go together: a "0" in either one drops both.
    if (pack1.trimmed() != zero && pack2.trimmed() != zero)
        d += QStringLiteral(" | ") + pack1 + QLatin1Char(' ') + pack2;
    if (pack3.trimmed() != zero && pack4.trimmed() != zero)
        d += QStringLiteral(" |") + pack3 + QLatin1Char(' ') + pack4;
    // The count has no such test and is added even when it is "0".
    d += QStringLiteral(" №") + count.trimmed();
    return d;
}

void DescribeDrugs(Workbook &book, const ReportProgress &progress)
{
    const int r = book.ActiveRow();
    const int p = book.ActiveCol();
    // One more than in zam, because the active row itself is filled here.
    ProgressRun bar(progress, book.LastRow() - r + 1);
    for (int x = r; x <= book.LastRow(); ++x) {
        bar.step();
        // The eight parts stand in the columns right of the active one, in the order of
        // DrugDescription's parameters.
        const auto t = [&](int offset) { return book.TextRC(x, p + offset); };
        book.ClearRange(x, p, x, p, platform::sheet::kClearValues);
        book.SetTextRC(x, p, DrugDescription(t(1), t(2), t(3), t(4), t(5), t(6), t(7), t(8)));
    }
}

} // namespace reports
