// The reference books' write and check routines over the data module: list
// elements, doctors, specialities, insurers, analyses, faculties, the work
// place replacement, the usage and duplicate checks, the report folder check
// and the doctor's display name. Writes run in a guarded transaction on
// SQLConnection1; a failure comes back with the text of the "Ошибка" box for
// the window to show (platform/db/dataset/GuardedApply.h). Table and column names
// must be the program's own: they are checked against the database's
// catalogue and a name that is not there fails the routine.
#pragma once

#include "platform/db/dataset/GuardedApply.h"

#include <QHash>
#include <QString>
#include <QVariant>

class TDatamod;

class ReferenceRoutines
{
public:
    explicit ReferenceRoutines(TDatamod &dm) : m_dm(dm) {}

    using ApplyResult = platform::db::ApplyResult;
    // The row's columns as the window read them (its dataset's OldValue), by
    // column name. An update writes the columns its window edits only while
    // each still holds that value; another desk's change or deletion since
    // refuses it ("Запись изменена или удалена другим пользователем" /
    // "Запись удалена другим пользователем…" in the box's text).
    using RowAsRead = QHash<QString, QVariant>;

    // Code-and-name list elements.
    // Deletes the element while it still holds `read` (its columns as the
    // list read them); one another desk changed since is kept and said.
    ApplyResult DeleteListItem(const QString &table, const QString &keyColumn, int key, const RowAsRead &read);
    ApplyResult InsertListItem(const QString &table, const QString &idColumn, const QString &name, int code,
                        int id, const QString &nameColumn, const QString &codeColumn);
    // The name, and the code when `codeColumn` is given (a list whose code
    // is not edited leaves it out): `read` holds both by their column names.
    ApplyResult UpdateListItem(const QString &table, const QString &idColumn, const QString &name, int code,
                        int id, const QString &nameColumn, const QString &codeColumn, const RowAsRead &read);
    ApplyResult ClearReferenceTable(const QString &table);
    // Doctors: the current row of cdsDoctor (the update compares with its
    // OldValue, so the row is posted but not yet merged).
    ApplyResult InsertDoctor();
    ApplyResult UpdateDoctor();
    ApplyResult DeleteDoctor(int id);
    // Specialities: `careProfile` is TARIFIN, `v015` is KODD.
    ApplyResult InsertProfession(int id, int code, const QString &name, bool paidByFund, double careProfile,
                          const QString &serviceCode, int v021, int v015);
    ApplyResult UpdateProfession(int id, int code, const QString &name, bool paidByFund, double careProfile,
                          const QString &serviceCode, int v021, int v015, const RowAsRead &read);
    // The V015 code a loaded table gives the speciality (KODD alone).
    ApplyResult SetProfessionV015(int id, int v015);
    // Insert stores the region as given; update stores NULL unless above 0.
    ApplyResult InsertInsurer(int id, int code, int regionCode, const QString &name);
    ApplyResult UpdateInsurer(int id, int code, int regionCode, const QString &name, const RowAsRead &read);
    // The insurer's OKATO worked out from its region, where none is stored.
    ApplyResult FillInsurerOkato(const QVariant &id, const QString &okato);
    ApplyResult InsertAnalysis(int id, int code, const QString &name, int laboratory, int group, double tariff,
                        const QString &outputForm);
    ApplyResult UpdateAnalysis(int id, int code, const QString &name, int laboratory, int group,
                                             double tariff, const QString &outputForm, const RowAsRead &read);
    ApplyResult InsertFaculty(int id, const QString &code, const QString &name, int institution, int district);
    ApplyResult UpdateFaculty(int id, const QString &code, const QString &name, int institution, int district,
                              const RowAsRead &read);
    ApplyResult ReplaceWorkPlace(int oldCode, int newCode);
    // Whether some row of `table` has `value` (bound: a number or a text
    // without quotes) in `column`; a failed check counts as used, so it never
    // lets an element be deleted, and brings the text of its box.
    struct Usage
    {
        bool used = true;
        QString error;
        explicit operator bool() const { return used; }
    };
    Usage IsReferenceElementUsed(const QString &table, const QString &column, const QVariant &value);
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
