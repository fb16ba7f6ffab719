/*
 * Writes the rows of a workbook's body as an XML dispensary list, deletes duplicate patient cards
 * found through body rows, and fills the body from a DBF table. The three jobs are independent,
 * but in each the body starts below LastHeadRow. Cells above it hold settings: field names in row
 * 21, the cut-off date in row 40 and the list kind in row 50. For the XML, recordLines turns one
 * row into lines and runs in two passes, first to check and count, then to write.
 */
#include "reports/DispensaryListXml.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/PatientRoutines.h"
#include "core/routines/WriteLocks.h"
#include "platform/db/GuardedWork.h"
#include "platform/db/RowWrite.h"
#include "platform/dbf/DbfTable.h"
#include "platform/sheet/NumberFormat.h"
#include "platform/sheet/Workbook.h"
#include "platform/xml/XmlLineFile.h"
#include "platform/xml/XmlText.h"
#include "reports/ReportProgress.h"
#include "reports/ReportTable.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <optional>

using platform::sheet::Workbook;
namespace sheet = platform::sheet;
using platform::xml::XmlElementLine;

namespace reports {

namespace {

// Pads a code for the file name: an empty one gives "00" and "7" gives "07"; a longer code is kept
// as it is, not cut.
QString twoDigits(const QString &code)
{
    if (code.isEmpty())
        return QStringLiteral("00");
    if (code.size() == 1)
        return QLatin1Char('0') + code;
    return code;
}

// A row that cannot be read as the file needs it.
struct BadRow
{
};

// A date cell: empty gives a null date, a date number the date; anything
// else cannot be read.
QDate cellDate(const Workbook &book, int row, int col)
{
    const int type = std::abs(book.TypeRC(row, col));
    if (type == sheet::kTypeEmpty)
        return {};
    // A date held as text counts as unreadable too. The throw ends the counting pass in
    // WriteDispensaryListXml, before an existing file is removed.
    if (type != sheet::kTypeNumber)
        throw BadRow{};
    return sheet::dateFromSerial(book.NumberRC(row, col));
}

QString isoDate(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

// Lines of one body row's record; nothing when the row is not a record.
std::optional<QStringList> recordLines(const Workbook &book, int row, const QString &kind, const QString &year,
                                       const QDate &cutOff, int number)
{
    const auto t = [&](int col) { return book.TextRC(row, col); };
    const bool sp = kind == QLatin1String("SP");
    QDate next;
    // Outside the SP kind a row needs valid dates in columns 15 and 17, and the one in 17 must not
    // lie before the cut-off; the cut-off day itself still counts. An empty date only skips the
    // row, while an unreadable one stops the whole job. SP rows are not filtered, so each body row
    // becomes a record.
    if (!sp) {
        const QDate taken = cellDate(book, row, 15);
        next = cellDate(book, row, 17);
        if (!taken.isValid() || !next.isValid() || next < cutOff)
            return std::nullopt;
    }
    QStringList lines;
    const auto element = [&lines](const char *tag, const QString &value) {
        if (!value.isEmpty())
            lines << XmlElementLine(QString::fromLatin1(tag), value);
    };
    lines << QStringLiteral("<OP>");
    element("N_REC", QString::number(number));
    lines << QStringLiteral("<PERSON>");
    element("FAM", t(3));
    element("IM", t(4));
    element("OT", t(5));
    element("W", t(6));
    element("DR", isoDate(cellDate(book, row, 7)));
    element("NPOLIC", t(8));
    const QString series = t(9);
    if (!series.isEmpty() && series != QLatin1String("0") && series != QLatin1String("000000"))
        element("SPOLIC", series.rightJustified(6, QLatin1Char('0')));
    if (!t(10).trimmed().isEmpty())
        element("ENP", t(10));
    element("PHONE_HOME", t(11));
    lines << QStringLiteral("</PERSON>");
    if (sp) {
        lines << QStringLiteral("<DD_INFO>");
        element("DD_TYPE", t(12));
        element("PLAN_YEAR", year);
        element("PLAN_MONTH", t(14));
        element("PLAN_KVARTAL", t(13));
        // Column 15 is taken as text in an SP list but as a date in the other branch.
        element("DD_SUB_PER", t(15));
        lines << QStringLiteral("</DD_INFO>");
    } else {
        lines << QStringLiteral("<DN_INFO>");
        element("DN_MKB10", t(12));
        element("DN_DAT_POS", isoDate(cellDate(book, row, 15)));
        element("DN_VR_SNILS", t(14));
        element("DN_YEAR", QString::number(next.year()));
        element("DN_MONTH", QStringLiteral("%1").arg(next.month(), 2, 10, QLatin1Char('0')));
        // Whole-number division gives the quarter: month 3 is 5 / 3 = 1, month 4 is 6 / 3 = 2 and
        // month 12 is 14 / 3 = 4.
        element("DN_KVARTAL", QString::number((next.month() + 2) / 3));
        element("DN_MEST", QStringLiteral("1"));
        lines << QStringLiteral("</DN_INFO>");
    }
    lines << QStringLiteral("</OP>");
    return lines;
}

} // namespace

QString DispensaryListFileName(const QString &listKind, int clinic, const XmlListParams &params, const QDate &today)
{
    // For kind SP, clinic 123, insurer "7", quarter "2", file number "5" and a day in 2024 the
    // name is SPDD012307_24205.xml. The year comes from today, not from params.year, and an empty
    // quarter counts as 1. The prefix must keep four characters, since WriteDispensaryListXml cuts
    // the clinic code out at position 4.
    const QString prefix = listKind == QLatin1String("SP") ? QStringLiteral("SPDD") : QStringLiteral("SPDN");
    return prefix + QStringLiteral("%1").arg(clinic, 4, 10, QLatin1Char('0')) + twoDigits(params.insurer)
           + QLatin1Char('_') + QString::number(today.year()).mid(2, 2)
           + (params.quarter.isEmpty() ? QStringLiteral("1") : params.quarter) + twoDigits(params.fileNumber)
           + QStringLiteral(".xml");
}

int DispensaryListClinic(TDatamod &datamod)
{
    int own = 0;
    try {
        own = datamod.SQLConnection1
                  .scalar(QStringLiteral("select OUR_STAC_HOSP_KOD from INITIAL where USER_ID = ?"), {CurrentUser.ID})
                  .toInt();
    } catch (const std::exception &) {
    }
    // A failed query is swallowed and leaves own at 0, just as a NULL does; both fall back to
    // CurrentLpuCode.
    return own != 0 ? own : CurrentLpuCode;
}

CommandOutcome WriteDispensaryListXml(Workbook &book, const XmlListParams &params, const QString &folder,
                                      QString *fileName)
{
    CommandOutcome outcome;
    // An empty cut-off is filled in the workbook itself and stays there. The cell has to hold a
    // date number, because cellDate reads it below and throws on text.
    if (book.TextRC(40, 2).isEmpty())
        book.SetEntryRC(40, 2, QStringLiteral("01.10.2021"));
    const QString kind = book.TextRC(50, 2);
    const QString name = DispensaryListFileName(kind, Datamod ? DispensaryListClinic(*Datamod) : CurrentLpuCode, params);
    if (fileName)
        *fileName = name;
    QDate cutOff;
    // The records are read first: a row that cannot be read stops the job
    // before a file is made, and the count goes into the header.
    int records = 0;
    int row = LastHeadRow + 1;
    try {
        cutOff = cellDate(book, 40, 2);
        for (; row <= book.LastRow(); ++row)
            if (recordLines(book, row, kind, params.year, cutOff, records + 1))
                ++records;
    } catch (const BadRow &) {
        return CommandOutcome::stopped(
            platform::ui::informationBox(QStringLiteral("Ошибка в данных, строка=") + QString::number(row)));
    }

    const QString path = QDir(folder).filePath(name);
    // A file that cannot be removed only adds a warning and the job goes on; Commit below decides
    // whether it succeeds.
    if (QFile::exists(path) && !QFile::remove(path))
        outcome.boxes << platform::ui::informationBox(QStringLiteral("Невозможно удалить файл: ") + name);
    platform::xml::XmlLineWriter out(path);
    out.Open();
    const auto line = [&out](const QString &text) { out.WriteLine(text); };
    const auto element = [&line](const char *tag, const QString &value) {
        if (!value.isEmpty())
            line(XmlElementLine(QString::fromLatin1(tag), value));
    };
    // Taking the clinic from the name keeps its leading zeros and makes MOCOD agree with FILENAME.
    const QString clinic = name.mid(4, 4);
    line(QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?>"));
    line(QStringLiteral("<OPLIST>"));
    line(QStringLiteral("<ZGLV>"));
    element("FILENAME", name.left(name.size() - 4));
    element("SMOCOD", params.insurer);
    element("YEAR", params.year);
    element("FILE_DATE", isoDate(params.date));
    line(XmlElementLine(QStringLiteral("CONTACT"), CurrentUser.FIO.isEmpty() ? QStringLiteral("Исполнитель неизвестен")
                                                                            : CurrentUser.FIO));
    line(QStringLiteral("</ZGLV>"));
    line(QStringLiteral("<SP>"));
    element("MOCOD", clinic);
    element("S_VID", QString::number(params.kind));
    line(XmlElementLine(QStringLiteral("NRECORDS"), QString::number(records)));
    int number = 0;
    // The rows and arguments are those of the counting pass, so the records written match the
    // NRECORDS already in the header. The number grows only with a record, so skipped rows leave
    // no gaps in N_REC.
    for (int r = LastHeadRow + 1; r <= book.LastRow(); ++r)
        if (const auto lines = recordLines(book, r, kind, params.year, cutOff, number + 1)) {
            ++number;
            for (const QString &l : *lines)
                line(l);
        }
    line(QStringLiteral("</SP>"));
    line(QStringLiteral("</OPLIST>"));
    if (!out.Commit()) {
        outcome.boxes << platform::ui::errorBox(out.Error());
        return outcome;
    }
    outcome.boxes << platform::ui::informationBox(QStringLiteral("Файл XML создан"));
    outcome.done = true;
    return outcome;
}

// Looks up each body row's name and birthday, keeps the card with the lowest IDP and deletes the
// others that hold nothing. With cards 10, 25 and 31, card 10 stays even if it is empty, and 25
// and 31 go only if no listed table refers to them. A user without PAT_EDIT gets a count of -1,
// which no actual run returns.
RemovedPatients RemoveDuplicatePatients(TDatamod &datamod, Workbook &book)
{
    // Deleting patients needs the right to edit them.
    if (!CurrentUser.PAT_EDIT)
        return {-1, std::nullopt};
    auto &c = datamod.SQLConnection1;
    // Every table that names a patient keeps him, his constant parameters
    // too (the merge leaves them out of its moves, not out of his data).
    auto tables = PatientRoutines(datamod).MergePatientTables();
    tables.append({QStringLiteral("PATIENT_CONST_PARAMS"), QStringLiteral("IDP")});
    const auto holdsNothing = [&](int idp) {
        // The query selects the constant 1, so a null answer means there is no row at all,
        // whatever the columns hold. The first table with a row ends the search.
        for (const auto &[table, column] : tables)
            if (!c.scalar(QStringLiteral("select first 1 1 from %1 where %2 = ?").arg(table, column), {idp}).isNull())
                return false;
        return true;
    };
    RemovedPatients removed;
    // A reference into the result, so deletions counted before an error are still returned along
    // with the failure.
    int &deleted = removed.deleted;
    try {
        for (int r = LastHeadRow + 1; r <= book.LastRow(); ++r) {
            // Name and birthday are in columns 2 to 5 here, not in 3 to 5 and 7 as recordLines
            // reads them.
            const QDate birthday = sheet::dateFromSerial(book.NumberRC(r, 5));
            const auto found = c.query(QStringLiteral("select IDP from PATIENT where LAST_NAME=? and FIRST_NAME=? and "
                                                      "MIDDLE_NAME=? and BIRTHDAY=? order by IDP"),
                                       {book.TextRC(r, 2), book.TextRC(r, 3), book.TextRC(r, 4), birthday});
            for (int i = 1; i < found.rows.size(); ++i) {
                const int idp = found.rows.at(i).at(0).toInt();
                // Looked at and deleted under the patient's lock: nothing is
                // hung on him meanwhile.
                if (const auto error = platform::db::runGuarded(c, [&] {
                        routines::LockPatientRules(c, idp);
                        if (holdsNothing(idp))
                            deleted += platform::db::deleteDerived(c, QStringLiteral("PATIENT"), QStringLiteral("IDP = ?"),
                                                                   {idp}, "a sweep: a duplicate card holding nothing");
                    }))
                    throw *error;
            }
        }
    } catch (const platform::db::Error &e) {
        removed.failure = platform::ui::errorBox(e.message());
    }
    return removed;
}

CommandOutcome LoadDbfIntoBody(Workbook &book, const QString &path, const ReportProgress &progress)
{
    platform::dbf::DbfTable dbf;
    try {
        dbf.open(path, platform::dbf::DbfTable::Access::ReadOnly);
    } catch (const std::exception &e) {
        return CommandOutcome::stopped(
            platform::ui::errorBox(QStringLiteral("Не удалось открыть таблицу данных.") + QString::fromUtf8(e.what())));
    }
    CommandOutcome outcome;
    const int first = LastHeadRow + 1;
    // Old body rows go, except the first, which stays as the pattern copied for each further
    // record.
    if (book.LastRow() > first)
        book.DeleteRange(first + 1, 1, book.LastRow(), 1, sheet::kShiftRows);
    // Row 21 maps columns to fields. Only when its first name is blank is it filled, with the
    // table's own field names from column 2 on; otherwise the names already there choose which
    // fields are loaded and where.
    if (book.TextRC(21, 2).trimmed().isEmpty())
        for (int i = 0; i < dbf.fieldCount(); ++i)
            book.SetTextRC(21, 2 + i, dbf.field(i).name);
    const int lastCol = book.LastColForRow(21);
    // Reported once, not once for every record.
    QSet<QString> missing;
    int n = 0;
    ProgressRun bar(progress, dbf.recordCount());
    try {
        for (dbf.first(); !dbf.eof(); dbf.next()) {
            ++n;
            bar.step();
            const int row = LastHeadRow + n;
            if (row > book.MaxRow())
                break;
            // The pattern row already holds the values of record 1, and the copy brings them
            // along. It must therefore come before the column loop, which overwrites the fields, a
            // null one with an empty entry so that the first record's value does not remain.
            // Columns without a name keep what was copied.
            if (n > 1 && lastCol >= 2)
                book.CopyRange(row, 2, row, lastCol, nullptr, 0, first, 2, first, lastCol);
            for (int col = 2; col <= lastCol; ++col) {
                const QString name = book.TextRC(21, col);
                if (name.isEmpty())
                    continue;
                // The name npp is not looked up in the table; its column takes the running record
                // number, starting at 1.
                if (name == QLatin1String("npp")) {
                    book.SetNumberRC(row, col, n);
                    continue;
                }
                const int index = dbf.fieldIndex(name);
                if (index < 0) {
                    if (!missing.contains(name))
                        outcome.boxes << platform::ui::informationBox(QStringLiteral("Поле ") + name
                                                                      + QStringLiteral(" не найдено!"));
                    missing.insert(name);
                    continue;
                }
                book.SetEntryRC(row, col, dbf.isNull(index) ? QString() : dbf.asString(index).trimmed());
            }
        }
    } catch (const std::exception &e) {
        // Rows loaded before the error stay in the workbook, and done stays false.
        outcome.boxes << platform::ui::errorBox(QStringLiteral("Не удалось прочитать таблицу данных.")
                                                + QString::fromUtf8(e.what()));
        dbf.close();
        return outcome;
    }
    dbf.close();
    outcome.done = true;
    return outcome;
}

} // namespace reports
