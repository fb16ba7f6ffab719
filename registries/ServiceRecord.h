// One record of the services registries (mutual settlements, the weekly PCR
// monitoring and the dialysis services of the high-cost outpatient file): a
// SERVICES row joined with its PATIENT row written into the main registry
// layout, with the policy of the service or of the patient, the region, the
// amount priced from the service tariffs, the newborn and the
// representative. The identity, address, document, SNILS, region, period and
// address-code rules are static, for the health-centre registry as well.
#pragma once

#include "platform/db/Value.h"

#include <QDate>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>

class TDatamod;
namespace platform::db { class ClientDataSet; }
namespace platform::dbf { class DbfTable; }

namespace registries {

// What the run gives each record.
struct ServiceRunValues
{
    QString clinic4;          // LPU4 of the file name
    QDate periodFinish;       // DateEhFinish
    bool extNeprik = false;   // cbExtNeprik
    bool inog = false;        // cbInog
    bool writeBack = false;   // mode 5 with cbTarif: the amount goes back into SERVICES.SUMMA
    int currentLpuCode = 0;
    int hospitalLpuCode = 0;
};

// The doctor of a service as the skip rules found him.
struct ServiceDoctor
{
    int profession = 0;       // 0 without a doctor
    QString okato;            // of the last row whose doctor was found
};

class ServiceRecord
{
public:
    ServiceRecord(TDatamod &dm, const ServiceRunValues &run);
    ~ServiceRecord();
    ServiceRecord(const ServiceRecord &) = delete;
    ServiceRecord &operator=(const ServiceRecord &) = delete;

    // Fills the record being appended to `table` from the selection row
    // `row` (service and patient columns), the patient's constant
    // parameters (`constParams` on its row, nullptr without one) and the
    // doctor. Advances RecordCounter with N_ZAP, adds FULL_SUM to
    // SharedAmount and writes the amount back when the run asks. The
    // look-ups that guard themselves leave their fields as they were; any
    // other error ends the filling and propagates, the fields set so far
    // staying in the record.
    void Fill(platform::dbf::DbfTable &table, const platform::db::ClientDataSet &row,
              const platform::db::ClientDataSet *constParams, const ServiceDoctor &doctor);

    // The columns of SERVICES (T1) and PATIENT (T2) the records and the
    // run's skip rules read, for a selection of just these.
    static QString SelectedColumns();
    // The run's selection, open: its columns are found once for all its
    // rows (until the next call or the record's end), not for each record.
    void UseSelection(const platform::db::ClientDataSet &rows);

    // The rules the health-centre records share, each over a PATIENT row:
    // NAME_1 to RAB_PLACE (identity, address book, registration address,
    // working place); REGION; PASP_SER, PASP_NUM and C_DOC; SNILS, WID_OBSL
    // and DAT_REESTR; ADRTYPE with the KLADR address replacing the book's.
    void FillPatientIdentity(platform::dbf::DbfTable &table, const platform::db::ClientDataSet &patient);
    void FillPatientRegion(platform::dbf::DbfTable &table, const platform::db::ClientDataSet &patient);
    void FillPatientDocuments(platform::dbf::DbfTable &table, const platform::db::ClientDataSet &patient);
    void FillSnilsAndPeriod(platform::dbf::DbfTable &table, const platform::db::ClientDataSet &patient);
    void FillPatientKladr(platform::dbf::DbfTable &table, const platform::db::ClientDataSet &patient);

    // The doctor of a service code (cdsDoctor by F_KOD); none when the
    // book has no such doctor.
    std::optional<ServiceDoctor> Doctor(int kodvr);

    // ---- Rules without the database --------------------------------------
    // DATEK - DATEN + 1 days when the dates differ, else 1.
    static int StayLength(const QDate &daten, const QDate &datek);
    // A code of the clinic's address book in 4 digits; empty for 0.
    static QString AddressBookCode(qint64 code);
    // ";;Нет адреса регистрации;;", or the address between ten ";" each side.
    static QString RegistrationAddress(const QString &fullAddress);
    // The document number, 6 digits for the passports.
    static QString DocumentNumber(const QString &documentName, const QString &number);
    // The eleven digits of a valid SNILS; empty otherwise.
    static QString SnilsDigits(const QString &snils);
    // KLADRS of 15 characters gets "00".
    static QString StreetCode(const QString &kladrs);
    // The period as month + YY/100 (March 2024: 3.24).
    static platform::db::Numeric PeriodCode(const QDate &periodFinish);
    // VPOLIS of a policy-kind text; none for an unknown text.
    static std::optional<int> PolicyKind(const QString &kind);
    // REGION from the region book's F_ID (when the patient's region was
    // found) and KLADR: its subject, the home region's districts and towns
    // by their own codes. Throws for a home-region KLADR that is not digits.
    static std::optional<int> RegionCode(std::optional<int> regionBookId, const QString &kladr);
    // NOVOR of a newborn: the sex digit, DDMMYY of the birthday and the
    // order in the birth (`birthOrder` above 0, else 1).
    static QString NewbornCode(bool girl, const QDate &birthday, int birthOrder);

private:
    class Filling;
    struct Books;
    struct DoctorRow;
    const DoctorRow *doctorRow(int kodvr);
    struct Tariff
    {
        platform::db::Numeric price{0, 2}, mtr{0, 2}, mtrOfCare{0, 2};
    };
    std::optional<Tariff> tariff(const QString &sql, const QString &code, const QString &okato, const QDate &date,
                                 int spec);
    // The places of the columns read in a dataset and of the fields written
    // in the file, each found on its first use.
    struct ColumnPlaces;
    struct FieldPlaces;
    class SelectionRow;
    class Writer;
    platform::db::Numeric amount(const Writer &w, const SelectionRow &row, const ServiceDoctor &doctor);
    void readVisit(int idv, std::optional<int> &handle, std::optional<int> &result);

    TDatamod &m_dm;
    ServiceRunValues m_run;
    std::unique_ptr<Books> m_books;
    struct TariffKey
    {
        const QString *statement = nullptr;  // one of the tariff statements
        QString code, okato;
        qint64 day = 0;
        int spec = 0;
        bool operator==(const TariffKey &) const = default;
        friend size_t qHash(const TariffKey &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.statement, k.code, k.okato, k.day, k.spec);
        }
    };
    QHash<TariffKey, std::optional<Tariff>> m_tariffs;
    std::unique_ptr<ColumnPlaces> m_selection;
    std::unique_ptr<FieldPlaces> m_fields;
    qint64 m_totalCents = 0;
};

} // namespace registries
