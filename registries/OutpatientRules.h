// The outpatient registry's choices before any record is written: the file
// kind the window's boxes give, whether the selection is joined with the
// visits' services, the selection text with its insurer clause and
// parameters, the filters that decide which selected visits become records
// (finding the candidate service code on the way) and the COVID-19 code test.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace registries {

// What the registry window gives an outpatient run.
struct OutpatientOptions
{
    bool inog = false;         // cbInog: insured outside the region
    bool vmp = false;          // cbVMP: high-cost care
    bool stom = false;         // cbStom
    bool stomV = false;        // cbStomV
    bool stomVShown = false;   // cbStomV is offered (clinics 61, 65, 81, 85, 115)
    bool travma = false;       // cbTravma
    bool extApp = false;       // cbExtAPP
    bool plav = false;         // cbPlav
    bool dn = false;           // cbDN
    bool covid = false;        // cbCovid
    QString insurer;           // EditSMO, trimmed
    QString clinicSubCode;     // EditLPU, trimmed
    int hospitalLpuCode = 0;
    int currentLpuCode = 0;
    QString lpuKind;           // CurrentLpuKind
};

// The first four characters of the file name; the last rule that applies wins.
QString OutpatientKind(const OutpatientOptions &o);
// Clinics 327, 173, 452 and 432 with cbVMP: the file goes on with the dialysis services.
bool HighCostOutpatientRun(const OutpatientOptions &o);
// One row per visit and service (the service code in KOD).
bool ServiceJoinSelection(const OutpatientOptions &o, const QString &kind);
// Not one of the special registries: no cbExtAPP, cbStom, cbStomV, cbInog, cbTravma, cbVMP.
bool PlainOutpatientRegistry(const OutpatientOptions &o);
// The insurer code "98": another payment kind, no filters, profession 0.
bool OtherPaymentInsurer(const OutpatientOptions &o);

// The selection of sdsReestr, the insurer clause appended.
QString OutpatientSelectionText(const OutpatientOptions &o, bool serviceJoin, bool highCostRun);
// That selection reading only `columns` of the visits, in their order, in
// place of all of them (the joined service code kept); a text that does not
// begin as those do, or no columns, leaves it as it is.
QString SelectionOfVisitColumns(const QString &text, const QStringList &columns);

struct OutpatientSelectionParams
{
    int payment = 1;   // P_PAYMENT
    int smo1 = 1;      // P_SMO1
    int smo2 = 99;     // P_SMO2
    int ng = 0;        // P_NG
    int vg = 999999999; // P_VG
};
// Throws std::runtime_error for an insurer or clinic code that is no integer.
OutpatientSelectionParams OutpatientParams(const OutpatientOptions &o);

// cbCovid: Z03.8, Z20.8, Z22.8, codes above U07 and below U08, and above U08
// up to U09.9 (text order).
bool CovidCodeTaken(const QString &upperCode);

// What the filters read of one selected row.
struct VisitFacts
{
    int idv = 0;
    int profession = 0;      // of the visit's doctor, 0 without one
    int purpose = 0;
    int extrHelp = 0;
    int result = 0;
    QString joinedService;   // KOD of the joined selections
    int patientClinic = 0;   // MY_HOSPITAL_KOD
    int patientGynClinic = 0; // GIN_HOSP_KOD
};

// The two service look-ups of the filters.
class VisitServiceLookup
{
public:
    virtual ~VisitServiceLookup() = default;
    // KOD of the first service of the visit sent elsewhere (P_DIRECT 1).
    virtual std::optional<QString> DirectedService(int idv) = 0;
    // KOD of the first service of the visit whose code begins with "B01".
    virtual std::optional<QString> ConsultationService(int idv) = 0;
};

struct OutpatientRunFlags
{
    OutpatientOptions options;
    QString kind;
    bool serviceJoin = false;
    bool highCostRun = false;
};

// Whether the row becomes a record; `candidate` receives the candidate
// service code (empty when none). The insurer "98" takes every row.
bool TakeVisit(const OutpatientRunFlags &run, const VisitFacts &visit, VisitServiceLookup &services,
               QString &candidate);

} // namespace registries
