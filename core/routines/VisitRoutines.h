// The visit, diagnosis and dispensary routines over the data module: new
// visit keys, the visit writes with tariff pricing and the pregnancy-visit
// rule, the diagnosis writes with their refusals, the register states and
// the hypertension card kept in step with the dispensary row. They work on
// the current rows of cdsPatient, cdsVisit and cdsDiseases; writes run in a
// guarded transaction on SQLConnection1 and show the "Ошибка" box on
// failure.
#pragma once

#include <QDate>
#include <QString>

class TDatamod;

class VisitRoutines
{
public:
    explicit VisitRoutines(TDatamod &dm) : m_dm(dm) {}

    bool GetNewVisitIds(bool withHandle, int &visitId, int &handle);
    // The caller's values of a visit; the rest comes from the cdsVisit row.
    struct VisitArgs
    {
        int visitId = 0;
        int patientId = 0;       // insert only
        QDate dateVisit;
        QDate pricingDate;       // the editor's visit-date control; null: dateVisit
        int purpose = 0;
        int whereServ = 0;
        int payment = 0;
        int doctor = 0;
        int medsest = 0;         // update only (insert writes 0)
        int result = 0;
        int another = 0;
        int otdel = 0;
        int naprNum = 0;
        int trauma = 0;
        int listvn = 0;
        int cause = 0;
        QString careGender;
        int careAge = 0;
        QDate dateOp;
        QDate dateVn;
        QString polSeria;
        QString polNum;
        int company = -1;
        int handle = 0;
        QDate dateInput;
        QDate datePlan;
        QDate datePol;
        QString mkbTr;
    };
    bool InsertVisit(const VisitArgs &args);
    bool UpdateVisit(const VisitArgs &args);
    // SharedAmount from the tariff (payment 1: MTR of the newest TARIF row of
    // the cdsDoctor row's speciality, else speciality 0, starting on or
    // before `visitDate`) or from the row's COST (payment above 1).
    void PriceVisitByTariff(bool forInsert, const QDate &visitDate);
    // The visit tariff on a date: MTR of the newest TARIF row (OTD 99, WID 4)
    // of the speciality starting on or before it, else of speciality 0,
    // else 0.
    double VisitTariff(int speciality, const QDate &date);
    bool DeleteVisit(int id, bool byId);
    // Deletes, over the whole database, ordinary visits of the day, doctor and
    // patient of a pregnancy visit; false (rolled back, box shown) on failure.
    bool DeleteVisitsDuplicatingPregnancy();

    // Diagnoses (the current rows of cdsVisit and cdsDiseases).
    struct DiseaseArgs
    {
        int vvmp = 0, vreabil = 0, vlechen = 0, vdopkons = 0;
        int vmp = 0, reabil = 0, lechen = 0, dopkons = 0;
        int dispEndReason = 4;
        int dispType = 0;
    };
    // `message` empty on success; a refusal's text, or "@@@" after a failure.
    void InsertDisease(int visitId, int caseCode, QString &message, const QString &mkbCode,
                       const DiseaseArgs &values);
    // With the values of a diagnosis added outside the diagnosis editor.
    void InsertDisease(int visitId, int caseCode, QString &message, const QString &mkbCode);
    bool UpdateDisease(int diseaseId, int caseCode, const QString &mkbCode, const DiseaseArgs &values);
    bool DeleteDisease(int diseaseId);
    bool SetMainDiagnosisFlag(int value);
    void SetDispensaryDiagnosis(const QString &mkbCode);
    // Register states from the open rows of cdsDispensary.
    int GetHypertensionDispensaryState();
    int GetPregnancyDispensaryState();
    int GetStrokeDispensaryState();
    bool VisitHasOtherHypertensionDiagnosis();
    bool VisitHasOtherPregnancyDiagnosis();
    bool VisitHasOtherStrokeDiagnosis();
    bool HasHypertensionVisitWithCard();
    void SyncHypertensionVisitDispensary();

private:
    TDatamod &m_dm;
};
