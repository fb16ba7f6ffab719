// Forms 039 and 007 (TfmF39 without its window): the register of visits of
// one doctor (rows by day) or of several (rows by doctor), and the bed
// movement of the hospital departments, "007У" by bed profile and "007П"
// as patient lists, built into the open report table's workbook.
#pragma once

#include <QDate>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>

class TDatamod;
namespace platform::db { struct Bookmark; }
namespace platform::sheet { class Workbook; }

namespace statforms {

// ---- rules ------------------------------------------------------------------

// "январь" … "декабрь".
QString MonthName(int month);
// Whole years: the day difference divided by 365.25, truncated.
int AgeInYears(const QDate &birthday, const QDate &today);

struct F39Visit
{
    int purpose = 0;
    int where = 0;     // WHERE_SERV_KOD: 2 at home
    int payment = 0;
    QDate birthday;
    QString locality;  // LOCALITY_NAME
};
// The columns of the one-doctor form a visit counts in; the several-doctor
// form counts in each column plus one.
QVector<int> F39Columns(const F39Visit &visit, bool severalDoctors, const QDate &today);

enum class StaffKind { Nurse, Physician, Neither };
StaffKind StaffKindOf(int speciality);

// The birth dates of form 007's age band of `lowest` to `highest` years at
// the end of the period, as the texts the query compares with.
struct BirthBounds
{
    QString oldest;
    QString youngest;
};
BirthBounds Form007BirthBounds(const QDate &periodEnd, int lowest, int highest);
// Bed days of a stay within the period (from the first of the start's month).
int Form007BedDays(const QDate &enter, const QDate &leave, const QDate &periodStart, const QDate &periodEnd,
                   int helpKind);
// "Стационар" 1, "Дн.стационар" 2, "Стац.на дому " 6, "Дн.стац. при поликл." 31.
int HelpKindCode(int itemIndex);

// ---- builds -------------------------------------------------------------------

struct F39Run
{
    int lastHeadRow = 0;
    QDate start;
    QDate finish;
    QDate today = QDate::currentDate();  // ages are counted at today's date
    bool paidOnly = false;      // cxKab
    bool showEmpty = false;     // cxZero
    bool nurses = false;        // cbSMPers
    bool speciality = false;    // cxSpec
    std::function<void(int position, int maximum)> progress;
};

struct F007Run
{
    int lastHeadRow = 0;
    QDate start;
    QDate finish;
    std::optional<int> department;  // a KOD found in cdsOtdel
    QString departmentName;
    int helpKind = 1;
    int receptionDepartment = 0;
    std::function<void(int position, int maximum)> progress;
};

// What the dialog says when a register came out without visits.
inline const QString kNoVisits =
    QStringLiteral("Посещений с заданными условиями отбора нет!\n      Ведомость не сформирована!");

class VisitRegister
{
public:
    VisitRegister(TDatamod &datamod, platform::sheet::Workbook &book);

    // The doctor of cdsDoctor's current row; false (kNoVisits to say) when
    // there were no visits and nothing was written.
    bool BuildOneDoctor(const F39Run &run);
    // The doctors of the bookmarks (every row of cdsDoctor when none are
    // given); false (kNoVisits to say) when none of them had a visit (the
    // table is written).
    bool BuildSeveralDoctors(const F39Run &run, const QVector<platform::db::Bookmark> &doctors);

    void Build007U(const F007Run &run);
    void Build007P(const F007Run &run);

    // KOD of the first department whose name holds "ПРИЕМ", else 0.
    int ReceptionDepartment() const;
    // The department whose whole-number code is `text`: KOD and NAME.
    std::optional<std::pair<int, QString>> DepartmentByCode(const QString &text) const;

private:
    QVector<F39Visit> visitsOf(int doctorId, const F39Run &run) const;
    void resetBody(int lastHeadRow);
    void borders(int lastHeadRow, int lastRow, int lastCol);
    QString columnQuery(int column, const F007Run &run) const;

    TDatamod &m_dm;
    platform::sheet::Workbook &m_book;
    mutable QVector<QDate> m_days;  // the dates of visitsOf()'s visits
};

} // namespace statforms
