// The main window's patient documents (patients/): a document of the current
// patient of cdsPatient filled into its template of the report tables and
// shown or printed. Callers in other libraries pass the kind and the values
// of their window the kind's block prints, so the print reads no widget of
// theirs. Texts are as the controls show them (dates "DD.MM.YYYY", empty
// for an empty control); "hint" is the control's tool tip.
#pragma once

#include "core/Registry.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
namespace platform::sheet { class Workbook; }

namespace links {

// Kinds 3 ("Талон", "Печать посещения") and 6 ("Направление", "Печать
// направления") of the visit editor. The visit itself is the current row
// of the data module's cdsVisit (F_ID, F_DOCTOR_ID, F_PATIENT_ID,
// F_DATE_VISIT) and its diagnoses the rows of cdsDiseases.
struct VisitDocumentValues
{
    QString dteDBVisitDate;    // E22 and G22
    QString edDBPaymentKind;   // E23
    QString laPaymentKind;     // G23
    QString edDBVisitPurpose;  // G25
    QString laVisitPurpose;    // H25
    QString edDBResult;        // G26, and the case mark of J26
    QString laResult;          // H26
    QString rgExtr;            // G29: the radio group's value, "1" or "2" printed
    QString edKodDoctor;       // E48; the doctor's name (H48) and category (L116)
    QString edDBPlaceService;  // E49
    QString laPlaceService;    // H49
    QString laNameAnotherLPU;  // B50
    QString edOtdelHint;       // E50: the hint of edOtdel
    QString edNapr;            // E51
    QString edMKB;             // B75
    QString laPrich;           // C75
    QString edDBTrauma;        // E75
    QString laTrauma;          // G75
};

// Kind 4 ("Услуга") of the services window fmServ.
struct ServiceDocumentValues
{
    QString dteDateN, dteDateK;        // E71, G71
    QString ledKodvr, ledKodvrHint;    // E72, G72
    QString ledLPUHint;                // E73
    QString ledDepHint;                // E74
    QString medKodMKB, laMKB;          // E75, G75
    QString ledKod, lbNameUsl;         // E76, G76
    QString ledKolvo, ledSumma;        // E77, G77
    QString ledNaprNum, dteDateNapr;   // E78, G78
};

// Kind 10 ("Талон") of the hospital-stay window StacionarFM. The stay's
// doctor (H48) is the current row of the data module's cdsDoctor.
struct StayDocumentValues
{
    QString dteDateBegin;                          // E22 and G22
    QString edPaymentKind, laPaymentKindName;      // E23, G23
    bool cbNeotl = false;                          // G25 "1"/"4", G29 "2"/empty
    QString edResult, laResultName;                // G26, H26
    QString edDoctor;                              // E48
    QString laOtdelName;                           // E50
    QString edMKB_Main1, laMKBMain1Name;           // B71, C71
    QString edMKB_Dif2, laMKBDif2Name;             // B72, C72
    QString edMKB_Accompany3, laMKBAccompany3Name; // B73, C73
    QString edMKB_Accompany4, laMKBAccompany4Name; // B74, C74
    QString edTrauma, laTraumaName;                // E75, G75
};

struct PatientDocument
{
    // 1 "Талон", 2 "Сведения", 8 "Справка" (the main window's own); 3 and 6
    // the visit editor's (`visit`), 4 the services window's (`service`), 5
    // "Талон2" of the home calls and the schedule (`strings`), 9 "История"
    // of the visit editor (`rows`), 10 the hospital stay's (`stay`).
    int kind = 0;
    // Kind 5: four strings, E71, F71, E72, F72. The home calls pass the
    // call date, their district label's caption and two empty strings; the
    // schedule the day's date, the slot's SUBJECT, START_TIME and END_TIME.
    QStringList strings;
    VisitDocumentValues visit;
    ServiceDocumentValues service;
    StayDocumentValues stay;
    // Kind 9: the caller's rows written below the table head after the
    // patient block; the window is then shown whatever SHOW_PRINT_SETUP says.
    std::function<void(platform::sheet::Workbook &)> rows;
};

// Prints the document (owner: the caller's window); false when nothing was
// filled (no main window or patient, no template, the choice cancelled, an
// empty template, a failed fill), true once the document was filled.
inline constexpr WindowLink<bool(QWidget *owner, const PatientDocument &document)>
    PrintPatientDocument{"PrintPatientDocument"};

} // namespace links
