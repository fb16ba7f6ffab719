// The patient register's write and check routines over the data module:
// applying the edited patient, deleting or retiring one, the register
// marks, merging a duplicate record into the one that stays, the
// privileged-persons refresh from the federal register's DBF file, the
// district of an address and the attached population's refresh date.
// Writes run in a guarded transaction on SQLConnection1; a failure comes
// back with the text of the "Ошибка" box for the window to show.
#pragma once

#include "platform/db/dataset/GuardedApply.h"

#include <QDate>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QVector>

#include <functional>

namespace platform::db { class ClientDataSet; }
class TDatamod;
class InsuredRefreshHost;

class PatientRoutines
{
public:
    explicit PatientRoutines(TDatamod &dm) : m_dm(dm) {}

    // The current row of cdsPatient. A row refused through cdsPatient's own
    // reconcile handler comes back without a text: the handler spoke. A
    // medical card number (when the user checks them) or a patient code
    // another patient holds is refused with its text, the row kept as typed.
    platform::db::ApplyResult PostPatient();
    // A null date deletes the patient; a date retires it (DATE_DELETE).
    // Either only while his card holds what `shown` (ShownPatient) read:
    // another desk's save since is refused, not deleted with him.
    platform::db::ApplyResult DeletePatient(int patientId, const QDate &deletionDate, const QVariantMap &shown);
    // The card's row as the dataset read it: PATIENT's columns by name.
    static QVariantMap ShownPatient(const platform::db::ClientDataSet &patient);
    // A valid `changed` goes to DATE_INPUT by the same statement.
    platform::db::ApplyResult SetPatientHypertensionMark(int value, const QDate &changed = {});
    platform::db::ApplyResult SetPatientPregnancyMark(int value, const QDate &changed = {});
    platform::db::ApplyResult SetPatientStrokeMark(int value, const QDate &changed = {});
    platform::db::ApplyResult SetPatientDeathMark(int value);
    // Moves every row naming `sourceId` to `targetId` in one transaction; the
    // tables are found from the catalogue (MergePatientTables()). Under both
    // patients' locks, against the stored rows: when the merged card would
    // break a rule over one patient's rows (two open dispensary rows of one
    // code, two visits to one doctor on one day, two Z25.1 in a year, two
    // bookings at one time), nothing moves and the text says
    // MergeRefusedText() and then each pair the user settles first, a line
    // each. The merge's row of PATIENT_MERGE_LOG (its trace) lets its
    // transaction move the source's bookings.
    platform::db::ApplyResult MergePatients(int sourceId, int targetId);
    static const QString &MergeRefusedText();
    // The (table, column) pairs MergePatients moves, in the order it moves them.
    QVector<QPair<QString, QString>> MergePatientTables();

    struct PrivilegedRefreshReport
    {
        int changed = 0;
        int notFound = 0;
        bool endedByUser = false;
        QString protocol; // the protocol window's text
        // The error boxes' texts, in the order they arose: the file that
        // would not open, the final write that failed.
        QStringList errors;
    };
    // Asked, with the text of the failure, when a record could not be
    // written: whether the run goes on ("Ошибка" box, Yes and No).
    using GoOnAfterFailure = std::function<bool(const QString &question)>;
    // Updates the patients matching the federal register's DBF file; true
    // when it ran to the end. The protocol's text goes to `report`. The data
    // module's BulkRefreshActive is set while it runs.
    // `host` (the main window) shows its progress bar over the records;
    // without `goOn` the run stops at the first record that fails.
    bool RefreshPrivilegedFromDBF(const QString &path, PrivilegedRefreshReport *report = nullptr,
                                  InsuredRefreshHost *host = nullptr, const GoOnAfterFailure &goOn = {});
    // DISTRICT_KOD of the house from cdsHouses, empty when none.
    QString FindHouseDistrict(int streetCode, int houseNumber, const QString &building);

    // LAST_UPDATE_DATE of the open system options: the latest insured-persons
    // refresh; invalid when there is none or the options are closed.
    QDate LastUpdateDate() const;
    // The patient-id generator's current value (the main window's branch
    // check); -1 when none comes back or on failure, then with the text of
    // the "Ошибка" box.
    struct GeneratorValue
    {
        qint64 value = -1;
        QString error;
    };
    GeneratorValue GetPatientGeneratorValue();

private:
    // The refusal of a card code the row takes from another patient, or
    // empty; checked under the codes' lock in the caller's transaction.
    QString takenCardCode();

    TDatamod &m_dm;
};
