// The reference books' write and check routines over the data module: list
// elements, doctors, specialities, insurers, analyses, faculties, the work
// place replacement, the usage and duplicate checks, the report folder check
// and the doctor's display name. Writes run in a guarded transaction on
// SQLConnection1 and show the "Ошибка" box on failure. Table and column names
// must be the program's own: they are checked against the database's
// catalogue and a name that is not there fails the routine.
#pragma once

#include <QString>
#include <QVariant>

class TDatamod;
namespace platform::db { struct ApplyResult; }

class ReferenceRoutines
{
public:
    explicit ReferenceRoutines(TDatamod &dm) : m_dm(dm) {}

    // Code-and-name list elements.
    bool DeleteListItem(const QString &table, const QString &keyColumn, int key);
    bool InsertListItem(const QString &table, const QString &idColumn, const QString &name, int code,
                        int id, const QString &nameColumn, const QString &codeColumn);
    bool UpdateListItem(const QString &table, const QString &idColumn, const QString &name, int code,
                        int id, const QString &nameColumn, const QString &codeColumn);
    bool ClearReferenceTable(const QString &table);
    // Doctors: the current row of cdsDoctor.
    bool InsertDoctor();
    bool UpdateDoctor();
    bool DeleteDoctor(int id);
    // Specialities: `careProfile` is TARIFIN, `v015` is KODD.
    bool InsertProfession(int id, int code, const QString &name, bool paidByFund, double careProfile,
                          const QString &serviceCode, int v021, int v015);
    bool UpdateProfession(int id, int code, const QString &name, bool paidByFund, double careProfile,
                          const QString &serviceCode, int v021, int v015);
    // Insert stores the region as given; update stores NULL unless above 0.
    bool InsertInsurer(int id, int code, int regionCode, const QString &name);
    bool UpdateInsurer(int id, int code, int regionCode, const QString &name);
    bool InsertAnalysis(int id, int code, const QString &name, int laboratory, int group, double tariff,
                        const QString &outputForm);
    // Shows no box: a failure's text comes back (platform/db/dataset/GuardedApply.h).
    platform::db::ApplyResult UpdateAnalysis(int id, int code, const QString &name, int laboratory, int group,
                                             double tariff, const QString &outputForm);
    bool InsertFaculty(int id, const QString &code, const QString &name, int institution, int district);
    bool UpdateFaculty(int id, const QString &code, const QString &name, int institution, int district);
    bool ReplaceWorkPlace(int oldCode, int newCode);
    // True when some row of `table` has `value` (bound: a number or a text
    // without quotes) in `column`; also true, after the box, when the check
    // fails, so a failed check never lets an element be deleted.
    bool IsReferenceElementUsed(const QString &table, const QString &column, const QVariant &value);
    // `message` empty when no other element has the code or the name (names
    // compared upper-cased on both sides); a failed check sets the message
    // to the error text, so the caller refuses the save.
    void CheckReferenceDuplicate(const QString &table, const QString &codeColumn, QString &message, int id,
                                 const QString &upperName, int code, const QString &idColumn,
                                 const QString &nameColumn);
    // Report-tables database: false with the message when the folder is gone
    // or the query fails.
    bool CheckReportFolderExists(int folderCode, QString &message);
    // "<speciality> <last> [<first> [<middle>]]" from the current cdsDoctor row.
    void GetDoctorDisplayName(QString &text);

private:
    TDatamod &m_dm;
};
