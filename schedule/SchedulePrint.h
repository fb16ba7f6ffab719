// The schedule's printouts: the day list "Расписание", the booking summary
// "Сводка" and the doctor's queue "Очередь" filled into their templates of
// the report tables through the report-table window's print protocol, and
// the coupon-referral "Талон2" through the main window's patient-document
// print.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QWidget;
namespace platform::db { class ClientDataSet; }
namespace platform::sheet { class Workbook; }

struct ScheduleListPrint
{
    struct Cell
    {
        int row = 0, col = 0;
        QString text;
    };
    QString code;
    // Values cleared before the fill (rows and columns, inclusive).
    int clearRow1 = 21, clearCol1 = 5, clearRow2 = 70, clearCol2 = 5;
    QList<Cell> header;
    // True: column 2 holds the row's number (as a number), the row's cells
    // follow from column 3; false: the cells start in column 2.
    bool numbered = true;
    QList<QStringList> rows;
    int printLastCol = 6;
};

// A time as the list prints it: "h:mm:ss" cut to 5 characters when it is 8
// long, else to 4 ("9:05:00" -> "9:05", "10:30:00" -> "10:30"); a null or
// unreadable value gives "".
QString ScheduleTimeCell(const QVariant &time);
// The time's text as the coupon-referral gets it: "h:mm:ss", no leading zero.
QString ScheduleTimeText(const QVariant &time);
// The element caption up to its first "(" (the department's name), the
// blank before it kept.
QString ScheduleCaptionBeforeParenthesis(const QString &caption);

// The three lists of the schedule's windows, read from the list's first row
// without moving its cursor.
ScheduleListPrint ScheduleDayListPrint(const QDate &day, const QString &caption,
                                       const platform::db::ClientDataSet &dayRows);
ScheduleListPrint ScheduleSummaryPrint(const QString &patientNames, const QDate &birthday,
                                       const platform::db::ClientDataSet &bookings);
ScheduleListPrint ScheduleQueuePrint(const QDate &day, const QString &elementName,
                                     const platform::db::ClientDataSet &dayRows);

// The fill of an opened template: the cleared values, the rows below the
// pattern row deleted, the header written, one row per list row copied from
// the pattern row (the first body row) and the print area set over rows 90
// to the last row.
void FillScheduleList(platform::sheet::Workbook &book, const ScheduleListPrint &print);

// PrintScheduleList: the template filled and printed (or shown, with the
// user's print setup); filled once it was. When the report tables hold no
// template of the code, the box for the window: "Не удалось открыть отчет с
// кодом "CODE"!".
struct SchedulePrinted
{
    bool filled = false;
    std::optional<platform::ui::Message> box;
};
SchedulePrinted PrintScheduleList(QWidget *owner, const ScheduleListPrint &print);

// The coupon-referral of a booked slot: the day, the element caption, the
// slot's start and end; SchedulePrintPatientId := the patient; with
// `movePatient` (the working-day editor) the main list moves to him first.
bool PrintScheduleCoupon(QWidget *owner, const QDate &day, const QString &caption, const QVariant &start,
                         const QVariant &end, int patientId, bool movePatient);
