// The dispensary-observation rows of the current patient (cdsDispensary):
// the write of one row with its compare-as-read, the delete with its
// guards, the duplicate search and the register marks that follow them.
#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

class TDatamod;
namespace platform::db { class ClientDataSet; }

struct DispensaryRowValues
{
    QVariant doctorCode, doctorSpeciality; // NULL without a doctor
    QString mkb;
    QDate next, last, begin, end;          // invalid: empty
    int reasonEnd = -1;                    // -1: none
    int group = -1;                        // -1: none chosen
    QString privilegeCode;
    bool konsult = false, adn = false, nowSt = false, afterSt = false;
    QDate ood, apnl, breakDate;
    QString article, kind;                 // written only when not empty
};

class DispensaryRoutines
{
public:
    explicit DispensaryRoutines(TDatamod &dm) : m_dm(dm) {}

    platform::db::ClientDataSet &Rows() const;
    // cdsDispensary closed and opened again for patient `idp`.
    void OpenRows(int idp);
    // The patient's diagnoses opened when closed, under their client index.
    void OpenDiseases();

    // A row of `mkb` without DATE_END other than the row with `exceptId`
    // (0: any); its ID, or 0.
    int FindOpenRow(const QString &mkb, int exceptId = 0) const;

    // Writes the row (a new one with `add`, else the current one) and applies
    // it. On failure the row and the change log are as before the call, the
    // error box has been shown ("Ошибка 2 при сохранении записи
    // диспансеризации:") and the answer is false.
    bool WriteRow(const DispensaryRowValues &values, bool add);

    // The marks a successful add sets at once (the others follow on close).
    void MarksAfterAdd(const QString &mkb);

    // The refusal text of deleting the current row, empty when it may go.
    QString DeleteRefusal() const;
    // Deletes the current row, brings the marks in step and applies the
    // deletion; false (box shown, row back) when the database refused it.
    bool DeleteCurrentRow();

private:
    TDatamod &m_dm;
};
