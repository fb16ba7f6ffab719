// The morbidity forms: the rules of the morbidity dialog (default period,
// ICD-10 interval lists, age windows) and its fillers "ZBL1", "ZBL2",
// "ZBLN" and "ZBLM", which read their instructions from the control cells
// of the open table's workbook, run the template's queries on the main
// database and add the counts into the body. No window: the dialog shows
// the progress and the boxes that the fill hands it. The run hands "VN1", "VN2", "F57",
// "ПРОФИЛИ30" (MorbidityDisability.cpp) and "FORMA12" (Form12.h) to their
// fillers on the same frame (MorbidityFrame.h).
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

namespace platform::db { class Connection; }
namespace platform::sheet { class Workbook; }

namespace reports {

// ---- rules --------------------------------------------------------------------

// The period proposed on activation: the previous month, or the previous
// year in January, with the dialog's text.
struct MorbidityPeriod
{
    QDate start;
    QDate finish;
    QString message;  // "Формирование формы за февраль 2024" / "... за 2023 год"
};
MorbidityPeriod DefaultMorbidityPeriod(const QDate &today);
// The dialog's text for a period: a whole month, a whole year, or the dates.
QString MorbidityMessage(const QDate &start, const QDate &finish);

struct IcdInterval
{
    QString lower;
    QString upper;
    bool operator==(const IcdInterval &) const = default;
};
inline constexpr int kMaxIntervalsInRow = 40;
// "A00-B99, C00.1" -> (A00, B99.9), (C00.1, C00.1): a three-character upper
// code covers its subcodes.
QVector<IcdInterval> IcdIntervals(const QString &text);
// The same list of codes that are no ICD-10 codes (bed profiles): the
// upper code as written.
QVector<IcdInterval> CodeIntervals(const QString &text);

// The birth dates of the people aged `lowest` to `highest` whole years at
// the end of the period.
struct BirthWindow
{
    QDate earliest;
    QDate latest;
};
BirthWindow AgeWindowInYears(const QDate &periodEnd, int lowest, int highest);
// In months (ZBL1, a lowest age of 500 and more): texts "1.01.2024" (day
// without a leading zero).
struct BirthWindowText
{
    QString earliest;
    QString latest;
};
BirthWindowText AgeWindowInMonths(const QDate &periodEnd, int lowestMonths, int highestMonths);

QString MorbidityDate(const QDate &date);  // "DD.MM.YYYY"

// ---- the fill ---------------------------------------------------------------

enum class MorbidityOutcome {
    Done,         // the dialog closes
    Stopped,      // a message stopped the run; the dialog stays open
    CloseDialog,  // "Не задан текст SQL-запроса!": the dialog closes
};

struct MorbidityRun
{
    QString code;            // CurrentTableCode
    QDate start;
    QDate finish;
    bool allClinics = false; // "всех ЛПУ" chosen while the choice was enabled
    // Position and maximum of the progress after each step (the dialog lets
    // the window repaint there).
    std::function<void(int position, int maximum)> progress;
    // Shows a box of the run (a stop's message, the time it took); the
    // dialog's.
    platform::ui::ShowBox tell;
};

// Writes the period cells and runs the filler of the code on the workbook
// (its current sheet, or every clinic sheet). A code of no filler here gets
// the period cells only.
MorbidityOutcome RunMorbidityFill(platform::sheet::Workbook &book, platform::db::Connection &db,
                                  const MorbidityRun &run);

} // namespace reports
