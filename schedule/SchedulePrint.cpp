/*
 * Turns schedule datasets into printouts in two stages. The Schedule...Print builders copy rows
 * into a plain ScheduleListPrint, which names the template, the header cells and the columns;
 * PrintScheduleList then looks the template up and has FillScheduleList write the data into the
 * opened workbook. The coupon takes another path: it hands four strings to the patient-document
 * link and records the patient in the shared currentPatient(). Both printing functions need
 * Datamod and a registered link and give up quietly without them.
 */
#include "schedule/SchedulePrint.h"

#include "core/CurrentPatient.h"
#include "core/Registry.h"
#include "core/TDatamod.h"
#include "patients/api/PatientDocumentLinks.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/sheet/Workbook.h"
#include "reports/api/ReportLinks.h"

#include <QTime>

using platform::db::ClientDataSet;
namespace sheet = platform::sheet;

namespace {

QString dayText(const QDate &d) { return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

// The list's rows, each the fields' values in order, read without moving the cursor.
QList<QList<QVariant>> listRows(const ClientDataSet &ds, const QStringList &fields)
{
    QList<QList<QVariant>> out;
    if (!ds.Active())
        return out;
    QList<int> index;
    for (const QString &f : fields) {
        const auto *field = ds.FindField(f);
        // A field the dataset lacks keeps its place as -1 and yields an invalid value in each row,
        // so the builders can index r[0], r[1] and so on without checking; such a cell prints as
        // "".
        index << (field ? field->Index() : -1);
    }
    for (int r = 0; r < ds.RecordCount(); ++r) {
        QList<QVariant> row;
        for (int i : index)
            row << (i < 0 ? QVariant() : ds.ValueAt(r, i));
        out << row;
    }
    return out;
}

QString text(const QVariant &v) { return v.isValid() && !v.isNull() ? v.toString().trimmed() : QString(); }

// The last head row from the counts of A1 (head rows in characters 7 to 11).
int lastHeadRowOf(const sheet::Workbook &book)
{
    bool ok = false;
    const int headRows = book.TextSRC(1, 1, 1).mid(6, 5).trimmed().toInt(&ok);
    return ok && headRows > 0 ? 100 + headRows - 1 : 100;
}

} // namespace

QString ScheduleTimeText(const QVariant &time)
{
    if (!time.isValid() || time.isNull())
        return {};
    QTime t = time.toTime();
    if (!t.isValid() && time.typeId() == QMetaType::QDateTime)
        t = time.toDateTime().time();
    // "H" writes no leading zero, so the result has 7 characters before ten o'clock and 8 from
    // then on. ScheduleTimeCell relies on exactly these two lengths to cut off the seconds.
    return t.isValid() ? t.toString(QStringLiteral("H:mm:ss")) : QString();
}

QString ScheduleTimeCell(const QVariant &time)
{
    const QString t = ScheduleTimeText(time);
    return t.left(t.size() == 8 ? 5 : 4);
}

QString ScheduleCaptionBeforeParenthesis(const QString &caption)
{
    const qsizetype at = caption.indexOf(QLatin1Char('('));
    return at < 0 ? caption : caption.left(at);
}

ScheduleListPrint ScheduleDayListPrint(const QDate &day, const QString &caption, const ClientDataSet &dayRows)
{
    ScheduleListPrint p;
    p.code = QStringLiteral("Расписание");
    p.header = {{22, 3, dayText(day)}, {23, 3, ScheduleCaptionBeforeParenthesis(caption)}};
    for (const auto &r : listRows(dayRows, {QStringLiteral("START_TIME"), QStringLiteral("END_TIME"),
                                          QStringLiteral("PATIENT_NAME"), QStringLiteral("USER_NAME")}))
        p.rows << QStringList{ScheduleTimeCell(r[0]), ScheduleTimeCell(r[1]), text(r[2]), text(r[3])};
    // The number stands in column 2 and the four cells in columns 3 to 6, hence 6 as the last
    // printed column.
    p.printLastCol = 6;
    return p;
}

ScheduleListPrint ScheduleSummaryPrint(const QString &patientNames, const QDate &birthday,
                                       const ClientDataSet &bookings)
{
    ScheduleListPrint p;
    p.code = QStringLiteral("Сводка");
    p.header = {{96, 2, patientNames}, {98, 5, dayText(birthday)}};
    // Without numbering the four cells take columns 2 to 5. The header cells in rows 96 and 98 lie
    // inside the print area, which starts at row 90.
    p.numbered = false;
    for (const auto &r : listRows(bookings, {QStringLiteral("WORK_DATE"), QStringLiteral("START_TIME"),
                                             QStringLiteral("END_TIME"), QStringLiteral("SUBJECT")}))
        p.rows << QStringList{dayText(r[0].toDate()), ScheduleTimeCell(r[1]), ScheduleTimeCell(r[2]), text(r[3])};
    p.printLastCol = 6;
    return p;
}

ScheduleListPrint ScheduleQueuePrint(const QDate &day, const QString &elementName, const ClientDataSet &dayRows)
{
    ScheduleListPrint p;
    p.code = QStringLiteral("Очередь");
    // Widens the cleared block to columns 2 to 5 of rows 21 to 70. It then covers the header cells
    // in rows 22 and 23, which is why the fill must clear before it writes the header.
    p.clearCol1 = 2;
    p.header = {{22, 3, dayText(day)}, {23, 3, elementName}};
    for (const auto &r : listRows(dayRows, {QStringLiteral("START_TIME"), QStringLiteral("PATIENT_NAME"),
                                          QStringLiteral("USER_NAME")}))
        p.rows << QStringList{ScheduleTimeCell(r[0]), text(r[1]), text(r[2])};
    p.printLastCol = 5;
    return p;
}

void FillScheduleList(sheet::Workbook &b, const ScheduleListPrint &p)
{
    // Row work on the table sheet only.
    for (int s = 1; s <= b.NumSheets(); ++s)
        b.SetSheetSelected(s, s == b.Sheet());
    // With three head rows lastHead is 102 and the pattern row 103, so three list rows land in
    // 103, 104 and 105.
    const int lastHead = lastHeadRowOf(b);
    const int pattern = lastHead + 1;
    b.ClearRange(p.clearRow1, p.clearCol1, p.clearRow2, p.clearCol2, sheet::kClearValues);
    // What an earlier fill left below the pattern row goes first.
    if (b.LastRow() > pattern)
        b.DeleteRange(pattern + 1, 1, b.LastRow(), 1, sheet::kShiftRows);
    b.SetSelection(lastHead + 2, 2, lastHead + 2, 2);
    for (const auto &c : p.header)
        b.SetTextRC(c.row, c.col, c.text);
    // At least 2, because the row copy below starts in column 2.
    const int lastCol = std::max(2, b.LastColForRow(lastHead));
    for (int i = 1; i <= p.rows.size(); ++i) {
        const int row = lastHead + i;
        // The first list row is written into the pattern row itself; later rows copy that row to
        // take over its look. The copy also brings the first row's values, which the writes below
        // replace, so each list row must supply the same number of cells.
        if (i > 1)
            b.CopyRange(row, 2, row, lastCol, nullptr, 0, pattern, 2, pattern, lastCol);
        int col = 2;
        if (p.numbered)
            b.SetNumberRC(row, col++, i);
        for (const QString &cell : p.rows[i - 1])
            b.SetTextRC(row, col++, cell);
    }
    // The print area is taken from the selection, so this selection must come directly before it.
    // The maximum keeps the range valid on a sheet that ends above row 90.
    b.SetSelection(90, 2, std::max(90, b.LastRow()), p.printLastCol);
    b.SetPrintAreaFromSelection();
}

SchedulePrinted PrintScheduleList(QWidget *owner, const ScheduleListPrint &p)
{
    const auto print = registry().Link(links::PrintReportDocument);
    if (!Datamod || !print)
        return {};
    // The template is checked first so that a missing one produces a message. The box is only
    // returned here; ShowPrinted displays it.
    const int found =
        Datamod->SQLConnectF1Tables.scalar(QStringLiteral("select count(*) from CAT where KODALT = ?"), {p.code}).toInt();
    if (found == 0)
        return {false, platform::ui::informationBox(QStringLiteral("Не удалось открыть отчет с кодом \"%1\"!").arg(p.code))};
    SchedulePrinted printed;
    // The callback writes to locals of this function by reference, so it must run before print
    // returns. If it is not called, the result has neither the filled flag nor a box.
    print(owner, p.code, [&](sheet::Workbook &b) {
        printed.filled = true;
        FillScheduleList(b, p);
    });
    return printed;
}

bool PrintScheduleCoupon(QWidget *owner, const QDate &day, const QString &caption, const QVariant &start,
                         const QVariant &end, int patientId, bool movePatient)
{
    const auto print = registry().Link(links::PrintPatientDocument);
    if (!Datamod || !print)
        return false;
    links::PatientDocument document;
    document.kind = 5;
    document.strings = {dayText(day), caption, ScheduleTimeText(start), ScheduleTimeText(end)};
    // Set before printing and whatever print returns; acShRecExecute reads it once its window has
    // closed to choose the patient to show.
    currentPatient().SchedulePrintPatientId = patientId;
    if (movePatient && patientId > 0)
        MakePatientCurrent(*Datamod, patientId);
    return print(owner, document);
}
