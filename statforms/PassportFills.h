// The district passport's fills (TfmPasport without its window): "LR2" the
// privileged patients, "LR3" the preferential prescriptions of a period,
// "LR4" blocks of patient and main diagnosis with their prescriptions, and
// "ТАЛОНЫ" one visit coupon per visit of a doctor, filled into the open
// template and printed. They read their queries from the template's cells
// and write through the spreadsheet's operations; messages go through the
// message facade.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class TDatamod;
namespace platform::db { struct QueryResult; }
namespace platform::sheet { class Workbook; }

namespace statforms {

// ---- rules shared by the statistical forms --------------------------------

QString DateText(const QDate &date);  // "DD.MM.YYYY"
// A value as a cell's text: dates "DD.MM.YYYY", NULL empty.
QString ValueText(const QVariant &value);
// The whole previous calendar month (December of the previous year in January).
struct Period
{
    QDate start;
    QDate finish;
};
Period PreviousMonth(const QDate &today);
// "Иванов И.П.": the surname and two initials, each with a point.
QString NameWithInitials(const QString &last, const QString &first, const QString &middle);
// The trimmed number padded on the left with "0"; a longer one unchanged.
QString PaddedNumber(const QString &number, int width);
// An ICD-10 code without a final "." (after its last non-blank character).
QString CodeWithoutFinalPoint(const QString &code);
// The texts of rows 22..29 of a column joined in row order, cells blank
// after trimming skipped, the others untrimmed.
QString JoinedQueryCells(const platform::sheet::Workbook &book, int column);

// ---- the passport lists ----------------------------------------------------

enum class FillOutcome {
    Done,          // the dialog closes
    BadDistrict,   // "Такой код отсутствует в справочнике": focus on the district
    BadPeriod,     // "Неправильно задан период!"
    NoDoctor,      // "Не задан код врача!": focus on the doctor code
    UnknownDoctor, // "Код доктора отсутствует в справочнике"
    Stopped,       // the coupons' question answered with anything but Yes
};

struct PassportRun
{
    QString code;            // CurrentTableCode
    int lastHeadRow = 0;
    QDate start;
    QDate finish;
    QString district;        // edUch as typed
    bool visitedOnly = false; // cxViz (LR2)
    // Position and maximum after each main row (0, 0 at the end).
    std::function<void(int position, int maximum)> progress;
    // Shows the run's boxes (a wrong district or period); the dialog's.
    platform::ui::ShowBox tell;
};

// A coupon's print and what went wrong with it.
struct PrintFailure
{
    QString className;
    QString message;
};
using CouponPrint = std::function<std::optional<PrintFailure>()>;

struct CouponRun
{
    int lastHeadRow = 0;
    int sideColumns = 2;
    QDate start;
    QDate finish;
    QString doctorCode;      // edKodDoctor as typed
    bool confirmEach = true; // cbPodt
    CouponPrint print;       // prints the workbook without the print dialog
    std::function<void()> processEvents;
    std::function<void(int position, int maximum)> progress;
    // Shows the run's boxes and asks its question before each next coupon;
    // the dialog's.
    platform::ui::ShowBox tell;
};

class PassportFill
{
public:
    PassportFill(TDatamod &datamod, platform::sheet::Workbook &book);

    // The branch of run.code ("LR2", "LR3", "LR4"); nothing for others.
    FillOutcome Run(const PassportRun &run);
    FillOutcome RunCoupons(const CouponRun &run);

    // The doctor whose whole-number code is `text` (F_ID), nothing for a
    // text that is no number or no doctor's code.
    std::optional<int> DoctorIdByCode(const QString &text) const;
    // The district's code when `text` is one of cdsDistricts' F_KOD.
    std::optional<int> DistrictByCode(const QString &text) const;

private:
    void writePeriodAndHeader(const PassportRun &run, bool header);
    void clearBody(int lastHeadRow);
    void runLR2(const PassportRun &run, const QString &sql);
    void runLR3(const PassportRun &run, const QString &sql);
    void runLR4(const PassportRun &run, std::optional<int> district);
    void writePatientColumns(int row, int number, const platform::db::QueryResult &rows, int i);
    void dispensaryStatus(int row, const QVariant &idp, const QString &code);
    void fillCoupon(const platform::db::QueryResult &visits, int i, const CouponRun &run);
    QString lookupName(const char *dataSet, const QVariant &code, const char *keyField = "F_KOD",
                       const char *nameField = "F_NAME") const;

    TDatamod &m_dm;
    platform::sheet::Workbook &m_book;
};

} // namespace statforms
