/*
 * Merges two registry files held as lists of byte lines, relying on fixed line positions and not
 * on an XML parser. MergeRegistries loads both files, lets the third line of the first one choose
 * between the attached-population merge and the examination merge, and saves the result over the
 * first file. Both merges check their input and build the appended lines before they change the
 * first list, so a refusal leaves it as loaded. The merged file takes its head from the first file
 * and its closing lines from the second.
 */
#include "periodreports/RegistryMerge.h"

#include "platform/xml/XmlLineFile.h"

#include <QDir>
#include <QList>

#include <optional>

namespace periodreports {

namespace {

using Lines = QList<QByteArray>;

QString native(const QString &path) { return QDir::toNativeSeparators(path); }

// The text between an opening tag at the start of the line and `closing`;
// nullopt when the closing text is missing.
std::optional<QByteArray> between(const QByteArray &line, int openingLength, const QByteArray &closing)
{
    // The search starts after the opening tag. For <CODE_STR>15</CODE_STR> the opening length is
    // 10, the closing tag is found at 12, and the two characters between them, 15, are returned.
    const qsizetype end = line.indexOf(closing, openingLength);
    if (end < 0)
        return std::nullopt;
    return line.mid(openingLength, end - openingLength);
}

std::optional<qint64> integerOf(const QByteArray &text)
{
    bool ok = false;
    // The whole trimmed text must be a number: 12 is read, while 12a or an empty text gives
    // nullopt.
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

bool attachedFile(const Lines &lines)
{
    // The kind is told by one character, the eleventh of the third line; the size checks come
    // first so that a short file is simply not of this kind.
    return lines.size() > 2 && lines[2].size() > 10 && lines[2].at(10) == 'r';
}

void refuse(const platform::ui::ShowBox &show, const QString &text)
{
    show(platform::ui::errorBox(text));
}

void malformed(const platform::ui::ShowBox &show, const QString &path)
{
    refuse(show, QStringLiteral("Файл %1 не соответствует формату реестра. Объединение не выполнено.").arg(native(path)));
}

// Two examination registries: false (with its message shown) when refused.
bool mergeExam(Lines &first, const Lines &second, const QString &firstPath, const QString &secondPath,
               const platform::ui::ShowBox &show)
{
    static const QByteArray kSum("<SCH_SUMMA>"), kSumEnd("</SCH_SUMMA>"), kSumV("<SCH_SUMMAV>"),
        kCode("<CODE_STR>"), kCodeEnd("</CODE_STR>");
    // Checked before the amounts, so that a second file of another sort gets its own message and
    // not the one about a broken format.
    if (second.size() <= 5 || !second[5].startsWith("<FILENAME>")) {
        show(platform::ui::informationBox(QStringLiteral("Второй файл - это не файл реестра XML")));
        return false;
    }
    // The amounts stand at fixed lines: a head that lacks an element (no
    // SMO_PLAT) moves them, and the merged file would be broken.
    for (const auto &[lines, path] : {std::pair<const Lines &, const QString &>{first, firstPath},
                                      std::pair<const Lines &, const QString &>{second, secondPath}}) {
        // With at least 22 lines, the removal of the last two leaves 20, so the amounts at indexes
        // 17 and 19 survive it.
        if (lines.size() < 22 || !lines[17].startsWith(kSum) || !lines[19].startsWith(kSumV)) {
            malformed(show, path);
            return false;
        }
    }
    double secondSum = 0;
    if (const auto text = between(second[17], kSum.size(), kSumEnd)) {
        bool ok = false;
        secondSum = text->trimmed().toDouble(&ok);
        if (!ok) {
            malformed(show, secondPath);
            return false;
        }
    }
    // Stays empty when the closing tag is missing on that line; the amounts of the first file are
    // then left as they are.
    std::optional<double> firstSum;
    if (const auto text = between(first[17], kSum.size(), kSumEnd)) {
        bool ok = false;
        firstSum = text->trimmed().toDouble(&ok);
        if (!ok) {
            malformed(show, firstPath);
            return false;
        }
    }
    // Every record number of the second file must read before anything changes.
    qint64 last = 0;
    // Searches upwards from just above the two lines that will be removed, so the first hit is the
    // last record number. If the file holds no record, last stays 0 and numbering starts at 1.
    for (qsizetype i = first.size() - 3; i >= 20; --i)
        if (first[i].startsWith(kCode)) {
            const auto text = between(first[i], kCode.size(), kCodeEnd);
            const auto number = text ? integerOf(*text) : std::nullopt;
            if (!number) {
                malformed(show, firstPath);
                return false;
            }
            last = *number;
            break;
        }
    Lines appended;
    appended.reserve(second.size() - 20);
    // The first 20 lines of the second file are its head and are dropped; the rest is taken to its
    // end, closing lines included.
    for (qsizetype i = 20; i < second.size(); ++i) {
        if (second[i].startsWith(kCode)) {
            if (!between(second[i], kCode.size(), kCodeEnd)) {
                malformed(show, secondPath);
                return false;
            }
            // The old number is discarded. If the first file ends at 15, the records of the second
            // become 16, 17 and so on, in file order.
            appended.append(kCode + QByteArray::number(++last) + kCodeEnd);
        } else {
            appended.append(second[i]);
        }
    }
    if (firstSum) {
        // Fifteen significant digits drop the noise of binary addition: 100.1 plus 200.2 is
        // written as 300.3. The same text goes into both amount lines, so they stay equal.
        const QByteArray sum = QByteArray::number(*firstSum + secondSum, 'g', 15);
        first[17] = kSum + sum + kSumEnd;
        first[19] = kSumV + sum + QByteArrayLiteral("</SCH_SUMMAV>");
    }
    // The last two lines of the first file go, because the appended part brings its own ending;
    // keeping them would close the document before the added records.
    first.removeLast();
    first.removeLast();
    first += appended;
    return true;
}

// Two attached-population files.
bool mergeAttached(Lines &first, const Lines &second, const QString &firstPath, const QString &secondPath,
                   const platform::ui::ShowBox &show)
{
    static const QByteArray kCount("<NRECORDS>"), kRec("<N_REC>");
    if (!attachedFile(second)) {
        show(platform::ui::informationBox(QStringLiteral("Это не файл прикрепленных")));
        return false;
    }
    std::optional<qint64> counts[2];
    for (int f = 0; f < 2; ++f) {
        const Lines &lines = f == 0 ? first : second;
        if (lines.size() >= 7 && lines[5].startsWith(kCount))
            if (const auto text = between(lines[5], kCount.size(), "</NREC"))
                counts[f] = integerOf(*text);
        if (!counts[f]) {
            malformed(show, f == 0 ? firstPath : secondPath);
            return false;
        }
    }
    Lines appended;
    appended.reserve(second.size() - 6);
    for (qsizetype i = 6; i < second.size(); ++i) {
        if (second[i].startsWith(kRec)) {
            const auto text = between(second[i], kRec.size(), "</N_REC");
            const auto number = text ? integerOf(*text) : std::nullopt;
            if (!number) {
                malformed(show, secondPath);
                return false;
            }
            // Numbers are shifted by the count of the first file: with 100 records there, number 1
            // of the second becomes 101. This keeps them unique as long as the first file is
            // numbered from 1 up to its count.
            appended.append(kRec + QByteArray::number(*number + *counts[0]) + QByteArrayLiteral("</N_REC>"));
        } else {
            appended.append(second[i]);
        }
    }
    first[5] = kCount + QByteArray::number(*counts[0] + *counts[1]) + QByteArrayLiteral("</NRECORDS>");
    // One closing line is removed here, against two in the examination merge.
    first.removeLast();
    first += appended;
    return true;
}

} // namespace

MergeOutcome MergeRegistries(const QString &firstPath, const QString &secondPath, const platform::ui::ShowBox &show)
{
    if (firstPath.trimmed().isEmpty() || secondPath.trimmed().isEmpty()) {
        show(platform::ui::informationBox(QStringLiteral("Не задан файл")));
        return MergeOutcome::NoFile;
    }
    Lines first, second;
    QString error;
    // Both files are read before either is judged, and the second is not opened when the first
    // fails, so error describes the file that stopped the merge.
    if (!platform::xml::LoadByteLines(firstPath, &first, &error) || !platform::xml::LoadByteLines(secondPath, &second, &error)) {
        refuse(show, error);
        return MergeOutcome::Unreadable;
    }
    const bool attached = attachedFile(first);
    const bool merged = attached ? mergeAttached(first, second, firstPath, secondPath, show)
                                 : mergeExam(first, second, firstPath, secondPath, show);
    if (!merged) {
        // The merge functions return only a bool, so the outcome is found by repeating their first
        // test on the second file. That file is passed as const, so the answer matches the message
        // already shown.
        if (attached)
            return attachedFile(second) ? MergeOutcome::Malformed : MergeOutcome::NotAttachedFile;
        return second.size() > 5 && second[5].startsWith("<FILENAME>") ? MergeOutcome::Malformed
                                                                        : MergeOutcome::NotExamRegistry;
    }
    // The one place where the disk is written; until here the changes exist only in the list in
    // memory.
    if (!platform::xml::SaveByteLines(first, firstPath, &error)) {
        refuse(show, error);
        return MergeOutcome::WriteFailed;
    }
    show(platform::ui::informationBox(QStringLiteral("Объединение реестров выполнено.")));
    return MergeOutcome::Merged;
}

} // namespace periodreports
