// The registries of single services (RegistryMode 5, the mutual settlements
// between clinics, and 10, the weekly PCR monitoring): the file kind the
// window's boxes give, the selection of SERVICES joined with PATIENT with its
// insurer filter, the skip rules and one record per service (ServiceRecord).
// The same loop appends the dialysis services to the high-cost outpatient
// file of clinics 452 and 432.
#pragma once

#include "registries/RegistryRun.h"
#include "registries/ServiceRecord.h"

#include <QString>

#include <QHash>
#include <QPair>

#include <memory>
#include <vector>
#include <optional>

class TDatamod;
namespace platform::db { class ClientDataSet; class Field; class TransactionGuard; }

namespace registries {

// The window's boxes as the services runs read them, shown or not.
struct ServicesOptions
{
    int mode = 5;              // 5, 10; 3 for the dialysis append
    QString insurer;           // EditSMO as typed
    bool inog = false;         // cbInog
    bool mrt = false;          // cbMRT
    bool diag = false;         // cbDiag
    bool diag181 = false;      // cbDiag181
    bool plav = false;         // cbPlav
    bool extNeprik = false;    // cbExtNeprik
    bool tarif = false;        // cbTarif
    bool covid = false;        // cbCovid
    bool ch221 = false, ch212 = false, ch251 = false, ch252 = false;
    int hospitalLpuCode = 0;
    int currentLpuCode = 0;
};

// Why the run cannot start (nothing is numbered or written): no insurer
// without cbInog, or no PCR file chosen in mode 10.
std::optional<QString> ServicesRefusal(const ServicesOptions &o);
// The four characters of the file name; the last rule that applies wins.
QString ServicesKind(const ServicesOptions &o);
// The selection of sdsReestr, the insurer filter appended.
QString ServicesSelectionText(const ServicesOptions &o, const QString &kind);
// The dialysis services of a clinic, quoted and joined by ","; empty for
// every clinic but 452 and 432.
QString DialysisCodeList(int hospitalLpuCode);
// The dialysis services' statement (the list not empty).
QString DialysisSelectionText(const ServicesOptions &o);
// P_SMO1 and P_SMO2: the insurer (12 goes with 7), 100 for the insurers
// outside the region, 0 and 99 in the dialysis append without either.
// Throws for a code that is not a number.
std::pair<int, int> ServicesInsurerParams(const ServicesOptions &o, bool dialysis);

// What the skip rules read of one row.
struct ServiceFacts
{
    QString code;           // KOD
    QString mkb;            // MKB
    int profession = 0;     // of the row's doctor, 0 without one
    int patientClinic = 0;  // MY_HOSPITAL_KOD
    int gynClinic = 0;      // GIN_HOSP_KOD
};
// Whether a row of the file `kind` is left out.
bool ServiceSkipped(const ServicesOptions &o, const QString &kind, const ServiceFacts &row);

// The run over the frame: the services of the period into one file.
class ServicesRegistry
{
public:
    ServicesRegistry(TDatamod &dm, const ServicesOptions &options);
    ~ServicesRegistry();

    const QString &Kind() const { return m_kind; }
    // The frame's part of the run; this object must outlive the run.
    RegistryBody Body();

    // Opens the selection `text` on sdsReestr/cdsRees with the period and
    // the insurer and starts the records; the number of rows. The dialysis
    // append (`dialysis`) goes on with the total and the numbers of the
    // file and writes no amount back.
    int OpenSelection(const QString &text, const RunContext &run, bool dialysis);
    // The skip rules and the record of the current row, then the next row.
    void WriteRow(platform::dbf::DbfTable &table, const RunContext &run);
    // Ends the run's transaction (the amounts written back).
    void Commit();
    // Closes the selection and gives sdsReestr its text back; an
    // uncommitted write-back is rolled back.
    void CloseSelection();

private:
    QString patientName() const;
    const platform::db::ClientDataSet *constParams(int idp) const;

    TDatamod &m_dm;
    ServicesOptions m_options;
    QString m_kind;
    QString m_savedText;
    bool m_textSaved = false;
    ServiceDoctor m_doctor;   // the OKATO stays that of the last doctor found
    std::unique_ptr<platform::db::TransactionGuard> m_work;
    std::unique_ptr<ServiceRecord> m_record;
    platform::db::ClientDataSet *m_rows = nullptr;
    struct Columns
    {
        const platform::db::Field *kodvr = nullptr, *code = nullptr, *mkb = nullptr, *patientClinic = nullptr,
                                  *gynClinic = nullptr, *patient = nullptr;
    } m_columns;
    // Constant parameters of the selection's patients, read in batches.
    std::vector<std::unique_ptr<platform::db::ClientDataSet>> m_constSets;
    QHash<int, QPair<platform::db::ClientDataSet *, int>> m_constRows;
    int m_fileRecords = 0;    // the file's records after the loop
};

// Makes a high-cost outpatient body go on, after its visits, with the
// dialysis services of the clinic appended to the same file, numbered after
// the visits, and end with the services' message.
void AppendDialysisServices(TDatamod &dm, RegistryBody &body, const ServicesOptions &options);

} // namespace registries
