/*
 * Joins registry files in two forms: the records of one DBF are appended to another, and the
 * records of one XML registry are added to the end of another. Both take the first argument as the
 * target and report through an outcome whose ok is set only at the end. The DBF append writes
 * record by record, so a failure leaves the earlier ones in place. The XML merge works on lines in
 * memory and saves once, so a refusal leaves the target file as it was.
 */
#include "registries/ViewerRoutines.h"

#include "core/qelCommon.h"
#include "platform/db/Value.h"
#include "platform/dbf/DbfTable.h"
#include "platform/xml/XmlLineFile.h"

#include <QDir>
#include <QList>

namespace registries {

using platform::dbf::DbfError;
using platform::dbf::DbfTable;

// Both tables must be open, the first for writing. Fields are matched by position, not by name,
// and values travel as text, so the two files need the same field order.
AppendOutcome AppendDbfRecords(DbfTable &shown, DbfTable &second)
{
    AppendOutcome outcome;
    // Checked before anything is written. With 42 fields on show, a file of 40 is refused, while
    // one of 45 is accepted and its last three fields are left out.
    if (second.fieldCount() < shown.fieldCount()) {
        outcome.error = QStringLiteral("В добавляемом файле %1 полей, в просматриваемом %2: "
                                       "файл не добавлен")
                            .arg(second.fieldCount())
                            .arg(shown.fieldCount());
        return outcome;
    }
    // The total grows by the records appended, so a stopped append leaves it
    // true to the file and a second append before the conversion adds to the
    // first; the registry run and the conversion set it back to 0.
    const int sumField = second.fieldIndex(QStringLiteral("FULL_SUM"));
    const int fields = shown.fieldCount();
    for (second.first(); !second.eof(); second.next()) {
        try {
            shown.append();
            for (int i = 0; i < fields; ++i) {
                // Null is carried over as null, since going through text would turn it into an
                // ordinary value.
                if (second.isNull(i))
                    shown.setNull(i);
                else
                    shown.setString(i, second.asString(i));
            }
            shown.post();
        } catch (const DbfError &e) {
            // Only the half-filled record is dropped; those already posted are flushed and stay.
            // After four good records the message names record 5.
            if (shown.state() != DbfTable::State::Browse)
                shown.cancel();
            shown.flush();
            outcome.error = QStringLiteral("Запись %1 добавляемого файла не перенесена: %2")
                                .arg(outcome.appended + 1)
                                .arg(e.message());
            return outcome;
        }
        ++outcome.appended;
        // Counted only after the post succeeded. Without a FULL_SUM field, or with a value that
        // cannot be read as a number, the total is left unchanged.
        if (sumField >= 0) {
            try {
                ViewerRunningSum += second.asFloat(sumField);
            } catch (const DbfError &) {
            }
        }
    }
    shown.flush();
    outcome.ok = true;
    return outcome;
}

namespace {

// The text between `from` (0-based) and `end`; empty when `end` is missing.
QByteArray between(const QByteArray &line, int from, const QByteArray &end)
{
    // The start is the length of the opening tag: <CODE_STR>57</CODE_STR> with 10 gives 57. A
    // missing closing tag gives -1, which is below the start and so yields an empty result.
    const int at = line.indexOf(end);
    return at < from ? QByteArray() : line.mid(from, at - from);
}

} // namespace

MergeOutcome MergeXmlRegistries(const QString &firstPath, const QString &secondPath)
{
    MergeOutcome outcome;
    QList<QByteArray> first, second;
    QString error;
    if (!platform::xml::LoadByteLines(firstPath, &first, &error)
        || !platform::xml::LoadByteLines(secondPath, &second, &error)) {
        outcome.error = error;
        return outcome;
    }
    // A registry whose file name begins with "r" takes no other.
    const bool closed = first.size() > 5 && first.at(5).size() > 10 && first.at(5).at(10) == 'r';
    if (!closed) {
        int lastZap = -1;
        // The first file is searched from its end for its last record, the second from its start
        // for its first one. Tags are compared trimmed, so indentation and line-end characters do
        // not matter.
        for (int n = first.size() - 1; n >= 0 && lastZap < 0; --n)
            if (first.at(n).trimmed() == "<ZAP>")
                lastZap = n;
        int firstZap = -1;
        for (int n = 0; n < second.size() && firstZap < 0; ++n)
            if (second.at(n).trimmed() == "<ZAP>")
                firstZap = n;
        if (lastZap < 0 || lastZap + 1 >= first.size()) {
            outcome.error = QStringLiteral("В файле %1 нет записей реестра").arg(QDir::toNativeSeparators(firstPath));
            return outcome;
        }
        if (firstZap < 0) {
            outcome.error = QStringLiteral("В файле %1 нет записей реестра").arg(QDir::toNativeSeparators(secondPath));
            return outcome;
        }
        bool ok = false;
        // The record number is expected on the line right after <ZAP>, with its tag at the very
        // start, because the text is cut at a fixed offset.
        const qint64 last = between(first.at(lastZap + 1), 10, "</CODE_STR").trimmed().toLongLong(&ok);
        if (!ok) {
            outcome.error = QStringLiteral("В файле %1 неверный номер последней записи")
                                .arg(QDir::toNativeSeparators(firstPath));
            return outcome;
        }
        auto amount = [](const QList<QByteArray> &lines, platform::db::Numeric *value) {
            *value = platform::db::Numeric(0, 6);
            // The amount is looked for on the 18th line only. If it is not there the amount counts
            // as zero and the merge goes on; if it is there but is not a number, the merge is
            // refused.
            if (lines.size() < 18 || !lines.at(17).contains("</SCH_SUMMA"))
                return true;
            bool ok = false;
            *value = platform::db::Numeric::fromString(
                QString::fromLatin1(between(lines.at(17), 11, "</SCH_SUMMA").trimmed()), 6, &ok);
            return ok;
        };
        platform::db::Numeric own, added;
        if (!amount(first, &own) || !amount(second, &added)) {
            outcome.error = QStringLiteral("Неверная сумма счета в файле реестра");
            return outcome;
        }
        if (first.size() >= 18 && first.at(17).contains("</SCH_SUMMA")) {
            // Both amounts have scale 6, so their raw values can be added. Trailing zeros are then
            // cut: 1500.500000 becomes 1500.5 and 1500.000000 becomes 1500, the point stopping the
            // cut before the whole part.
            QString total = platform::db::Numeric(own.value + added.value, 6).toString();
            while (total.endsWith(QLatin1Char('0')))
                total.chop(1);
            if (total.endsWith(QLatin1Char('.')))
                total.chop(1);
            first[17] = "<SCH_SUMMA>" + total.toLatin1() + "</SCH_SUMMA>";
        }
        // The second file loses its header, and the first its two closing lines. The second file's
        // own ending then closes the merged document, so the first must end in exactly two lines
        // after its last record.
        second.erase(second.begin(), second.begin() + firstZap);
        first.removeLast();
        first.removeLast();
        // Numbering continues from the first file: if that ends at 57, three added records become
        // 58, 59 and 60. The whole line after each <ZAP> is replaced.
        qint64 number = last;
        for (int n = 0; n + 1 < second.size(); ++n)
            if (second.at(n).trimmed() == "<ZAP>")
                second[n + 1] = "<CODE_STR>" + QByteArray::number(++number) + "</CODE_STR>";
        first.append(second);
    }
    // The only write to disk, reached after every check has passed.
    if (!platform::xml::SaveByteLines(first, firstPath, &error)) {
        outcome.error = error;
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

} // namespace registries
