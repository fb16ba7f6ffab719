// The outpatient registry (registry mode 3): the month's visits of the
// chosen insurer selected by the registry's kind, filtered, and written one
// record per visit (per visit and service in the joined selections) through
// the run frame, with the running record number and total.
#pragma once

#include "registries/OutpatientRecord.h"
#include "registries/RegistryRun.h"

#include <QHash>
#include <QPair>

#include <memory>
#include <optional>
#include <vector>

class TDatamod;
namespace platform::db {
class Field;
class TransactionGuard;
}

namespace registries {

class OutpatientRegistry
{
public:
    OutpatientRegistry(TDatamod &dm, const OutpatientOptions &options);
    ~OutpatientRegistry();

    const OutpatientRunFlags &Flags() const { return m_flags; }
    // The frame's part of the run; this object must outlive the run.
    RegistryBody Body();

private:
    // Rows of a table read for all the selection's keys at once, found by key.
    struct Preloaded
    {
        struct Row
        {
            platform::db::ClientDataSet *set = nullptr;
            int recNo = 0;
            // Of several rows of a key the first is taken, or with `ranked`
            // the one of the highest IS_MAIN_IN_VISIT (NULL lowest), then of
            // the lowest IDD: the engine need not sort the rows.
            std::optional<int> main;
            int idd = 0;
            bool wanted = false;  // a key of the selection: a range also reads others
        };
        bool ranked = false;
        std::vector<std::unique_ptr<platform::db::ClientDataSet>> sets;
        // The keys of a month's selection mostly lie close together: then a
        // row is found by its place in a table of the keys' span, faster
        // than in a hash of tens of thousands of keys.
        int first = 0;
        std::vector<Row> dense;
        QHash<int, Row> sparse;
        void expect(const QList<int> &keys);
        // The row kept for `key`, wanted or not; nullptr for none.
        Row *find(int key);
        // Where a row of `key` goes; nullptr for a key not expected.
        Row *slot(int key);
        // The first row of `key`, current in its dataset; nullptr without one.
        const platform::db::ClientDataSet *at(int key);
    };
    void preload(Preloaded &into, const QString &statement, const QList<int> &keys, const char *keyColumn);

    int openSelection(const RunContext &run);
    QStringList visitColumnsRead(QStringList &referral);
    void writeRow(platform::dbf::DbfTable &table, RunContext &run);
    void closeSelection();
    void finishRecord(platform::dbf::DbfTable &table, const RunContext &run);
    QString patientName() const;

    TDatamod &m_dm;
    OutpatientRunFlags m_flags;
    QDate m_periodEnd;
    // The run only reads after its number is stored: one transaction for
    // the selection and every look-up, not one per statement.
    std::unique_ptr<platform::db::TransactionGuard> m_reading;
    Preloaded m_patients, m_diagnoses, m_constParams;
    // The referrals' own columns, when the selection leaves them out.
    Preloaded m_referrals;
    bool m_referralsApart = false;
    const platform::db::ClientDataSet *m_patient = nullptr; // the row's patient
    platform::db::ClientDataSet *m_rows = nullptr;           // the selection, cdsRees
    struct SelectionColumns
    {
        const platform::db::Field *patientId = nullptr, *idv = nullptr, *doctor = nullptr, *purpose = nullptr,
                                  *extrHelp = nullptr, *result = nullptr;
        const platform::db::Field *joinedService = nullptr; // KOD of the joined selections
    } m_columns;
    platform::db::ClientDataSet *m_doctors = nullptr;        // cdsDoctor, found at the first row
    std::unique_ptr<OutpatientQueries> m_queries;
    std::unique_ptr<OutpatientPricing> m_pricing;
    std::unique_ptr<OutpatientRecord> m_record;
    qint64 m_totalCents = 0;
    int m_sumField = -1, m_numberField = -1;  // FULL_SUM and N_ZAP in the file
};

} // namespace registries
