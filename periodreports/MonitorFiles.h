// The four daily files of the fund's hospitalisation monitoring, without
// widgets: MG01 the referrals of the report day's visits, MG02 the planned
// volumes, MG03 the bed stock (its occupancy recomputed into OTDSVD first),
// MG04 the admissions and discharges of the 24 hours up to 09:00 of the
// report day. Each is built as lines with the element writers and saved in
// code page 1251 with CR LF into the given folder. "Now" is the caller's, so
// that tests compare whole files. The merge of two files of one kind.
#pragma once

#include "periodreports/PeriodRun.h"
#include "periodreports/RegistryMerge.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class TDatamod;
namespace platform::db { struct QueryResult; }

namespace periodreports {

// The referral print's columns, in their order.
const QStringList &ReferralPrintColumns();

enum class MonitorOutcome {
    Written,    // saved (an MG01 or MG04 file without records too)
    NoRows,     // MG02 without planned-volume rows: no file
    NoContact,  // the responsible person is not given: no file
    Failed,     // a database or file error, shown
};

// VYP_PRICH of a discharge by the stay's RESULT.
QString MonitorDischargeReason(int result);

// The report day preset at `now`: today from 20:00 on, yesterday before.
QDate MonitorReportDay(const QDateTime &now);

class MonitorFiles
{
public:
    MonitorFiles(TDatamod &dm, QString folder);

    std::function<QDateTime()> Now = [] { return QDateTime::currentDateTime(); };
    // Position and maximum of the run's progress.
    std::function<void(int, int)> Progress;
    // The window's: shows the runs' boxes as they come (without: the log).
    platform::ui::ShowBox ShowBox;

    // 1..4 for the file written last (MG01..MG04), 0 before any.
    int MonitorReportKind = 0;
    // One row per referral of the last MG01 run.
    PrintTable ReferralPrintRows;
    // The name (with ".xml") of the file saved last; empty at the start of
    // each run and after a failed one.
    QString FileName;

    MonitorOutcome WriteReferrals(const QDate &day);                    // MG01
    MonitorOutcome WritePlannedVolumes(const QDate &day, int month);    // MG02
    MonitorOutcome WriteBedStock(const QDate &day);                     // MG03
    MonitorOutcome WriteHospitalisations(const QDate &day);             // MG04

    // OTDSVD's occupancy from the open stays, stored in one transaction;
    // false after the error box (nothing changed).
    bool RecomputeBedStock();

    // The own code: the reporting code, or the current clinic's when that is
    // 0, with leading zeros to four digits.
    static QString OwnCode();
    // "SMO" of an insurer number; empty when none or longer than five.
    static QString InsurerCode(const QVariant &number);

private:
    void begin(int kind);
    void loadBooks();
    QString departmentCode(const QVariant &kod, bool padded) const;
    QString profileCode(const QVariant &kod) const;
    // The head up to CODE_MO (and IS_EMPTY when given); false, with the
    // message shown, when the responsible person is not given.
    bool head(PeriodRunState &run, const QString &declarationVersion, const QString &list, const QString &stem,
              const QDate &day, const QString &isEmpty = QString());
    MonitorOutcome save(PeriodRunState &run, const QString &list, const QString &stem);
    // A saved file's message, with where the file went.
    QString savedText(const QString &text) const;
    void stayRecord(PeriodRunState &run, const platform::db::QueryResult &rows, int r, bool discharge);
    void step(int position, int maximum) const;
    void tell(const platform::ui::Message &box) const;

    TDatamod &m_dm;
    QString m_folder;
    QHash<int, QString> m_extCodes;      // OTDEL.KOD -> EXTKOD
    QHash<int, QString> m_profiles;      // PROFILK.KOD -> TFOMS
    QHash<int, QString> m_snilsById;     // doctors' F_ID -> F_SNILS
    QHash<int, QString> m_snilsByCode;   // doctors' F_KOD -> F_SNILS
};

// Merges the second monitoring file into the first: its records after the
// first file's, numbered on. The outcome's message is shown by `showBox`.
MergeOutcome MergeMonitorFiles(const QString &first, const QString &second, const platform::ui::ShowBox &showBox);

} // namespace periodreports
