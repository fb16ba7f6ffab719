// One record of the outpatient registry: the appended record of the main
// layout filled from the visit row, the patient, the visit's diagnosis, the
// doctor and his profession, the patient's constant parameters and the
// period, in a fixed order in which a later step overwrites an earlier one.
#pragma once

#include "registries/OutpatientPricing.h"
#include "registries/OutpatientRules.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QString>

#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

class TDatamod;
namespace platform::db {
class ClientDataSet;
class CurrentRow;
class Field;
}
namespace platform::dbf { class DbfTable; }

namespace registries {

class OutpatientRecord
{
public:
    OutpatientRecord(TDatamod &dm, OutpatientPricing &pricing, const OutpatientRunFlags &run, const QDate &periodEnd);

    // Fills the record being appended to `table`. `visit` is the selected
    // row, `patient` the patient's row, `disease` the case's diagnosis and
    // `constParams` the patient's constant parameters (each on its row,
    // nullptr when there is none). `profession` is that of
    // the visit's doctor (0 without one), `candidate` the service code the
    // filters found. The look-ups that guard themselves leave their fields
    // empty on any error; any other error ends the filling and propagates,
    // the fields set so far staying in the record.
    void Fill(platform::dbf::DbfTable &table, const platform::db::ClientDataSet &visit,
              const platform::db::ClientDataSet &patient, const platform::db::ClientDataSet *disease,
              const platform::db::ClientDataSet *constParams, int profession, const QString &candidate);

    // Fill in two steps, for a registry that reads the rows first: the
    // visit, patient and diagnosis are taken (each on its row, until the
    // record is filled), the filters read their facts, then FillTaken().
    void TakeRows(const platform::db::ClientDataSet &visit, const platform::db::ClientDataSet &patient,
                  const platform::db::ClientDataSet *disease);
    // The same with the visit's row as read already.
    void TakeRows(const platform::db::CurrentRow &visitRow, const platform::db::ClientDataSet &visit,
                  const platform::db::ClientDataSet &patient, const platform::db::ClientDataSet *disease);
    // The referral's columns of a visit whose selection left them out (the
    // visit's key and those columns, on its row); nullptr: from the visit.
    void TakeReferral(const platform::db::ClientDataSet *referral);
    int PatientClinic() const;      // MY_HOSPITAL_KOD
    int PatientGynClinic() const;   // GIN_HOSP_KOD
    QString DiagnosisCode() const;  // MKB_KOD upper-cased; empty without a diagnosis
    void FillTaken(platform::dbf::DbfTable &table, const platform::db::ClientDataSet *constParams, int profession,
                   const QString &candidate);
    ~OutpatientRecord();

    // Locate on a book of the data module (doctors, professions, insurers…),
    // which does not change during a run: the row a value was found on is
    // remembered and gone to again, as Locate would find it.
    bool LocateInBook(platform::db::ClientDataSet &book, const QString &column, int value);
    // F_KOD_PROFESSION of the doctors' book's row of `doctorId`; nullopt without one.
    std::optional<int> DoctorProfession(platform::db::ClientDataSet &doctors, int doctorId);

private:
    class Filling;

    // A handful of books and columns, each asked for several times a
    // record: found by a look along the list, the book compared first.
    // The values read of a row are kept too: most records read the same
    // few doctors, professions and insurers, and going to the row and
    // reading it again cost more than the record's own fields.
    struct Located
    {
        const platform::db::ClientDataSet *book = nullptr;
        QString column;
        int rows = -1;            // the book's rows when its values were found
        QHash<int, int> recNo;    // 0: not there
        // By row and column (the record's columns).
        QHash<quint64, int> integers;
        QHash<quint64, double> numbers;
        QHash<quint64, QString> texts;
    };
    std::vector<Located> m_located;
    Located &located(const platform::db::ClientDataSet &book, const QString &column);
    // A book's row found by a value: its values are read through these.
    struct BookRow
    {
        Located *entry = nullptr;
        platform::db::ClientDataSet *book = nullptr;
        int recNo = 0;
        static quint64 key(int recNo, int column) { return quint64(quint32(recNo)) << 8 | quint64(column); }
    };
    std::optional<BookRow> findInBook(platform::db::ClientDataSet &book, const QString &column, int value);
    int integerOf(const BookRow &row, int column);
    double numberOf(const BookRow &row, int column);
    QString textOf(const BookRow &row, int column);
    template <typename T, typename Read>
    T keptOf(const BookRow &row, int column, QHash<quint64, T> Located::*kept, Read read);
    void goTo(const BookRow &row);

    // Positions of the names the record uses in a dataset or the file,
    // found once: a look-up by name for every value of every record cost
    // more than the values themselves. -1 for a name that is not there.
    struct Positions
    {
        const void *owner = nullptr;
        QString source;      // the dataset's statement or the file's path
        int count = -1;      // its fields
        std::vector<int> at;                               // of the file; -1: not there
        std::vector<const platform::db::Field *> field;  // of a dataset; nullptr: not there
    };
    const Positions &columns(const platform::db::ClientDataSet &ds);
    const Positions &fields(const platform::dbf::DbfTable &table);

    platform::db::ClientDataSet &reference(const QString &name);

    // The rows taken for the record being filled (made once a run).
    struct Taken;
    std::unique_ptr<Taken> m_taken;

    TDatamod &m_dm;
    std::vector<std::pair<QString, platform::db::ClientDataSet *>> m_references;
    // The file's fields, and the columns of each dataset read so far.
    Positions m_fields;
    // (Rows keep references into it: its elements must not move.)
    std::unordered_map<const platform::db::ClientDataSet *, Positions> m_columns;
    OutpatientPricing &m_pricing;
    const OutpatientRunFlags &m_run;
    QDate m_periodEnd;
    QString m_lpu4, m_hospital4;  // the clinic's and the hospital's codes, four digits
    QString m_pieces;             // a field's text put together, its room kept
};

// The columns of the patient, of the case's diagnosis and of the patient's
// constant parameters that the record and the registry's filters read
// ("A, B, …"), for the statements that read them ahead.
QString OutpatientPatientColumns();
QString OutpatientDiseaseColumns();
QString OutpatientConstParamColumns();
// Every column name the record and the filters read of any row: what the
// visits' selection needs of the table's columns.
QSet<QString> OutpatientReadColumns();
// Those of the visit that only a referral reads (NAPRDIR, LPUFED, …).
QSet<QString> OutpatientReferralColumns();
// Whether a visit whose ANOTHER reads `another` (trimmed) is a referral:
// by the other clinic's code, or clinic 126's from 144.
enum class Referral { None, ByClinicCode, From144 };
Referral ReferralOf(const QString &another, int currentLpuCode);

// Whole years of 365.25 days and whole days between birth and visit; none
// without a birthday.
struct VisitAge
{
    std::optional<int> years, days;
};
VisitAge AgeAtVisit(const QDate &birthday, const QDate &visit);

// The territory code of the patient's residence from a KLADR code of the
// home region "70"; `before` is what the region book gave.
std::optional<int> HomeRegionCode(const QString &kladr, std::optional<int> before);

// The fund's purpose code of a visit purpose.
int PurposeCode(int purpose);

} // namespace registries
