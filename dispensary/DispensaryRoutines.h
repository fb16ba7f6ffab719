// The dispensary-observation rows of the current patient (cdsDispensary):
// the write of one row with its compare-as-read, the delete with its
// guards, the duplicate search and the register marks that follow them.
#pragma once

#include "platform/db/dataset/GuardedApply.h"

#include <QDate>
#include <QString>
#include <QStringList>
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

    // The refusal of a second open row of one code.
    static const QString &OpenRowExistsText();

    enum class WriteOutcome { Written, OpenRowExists, Failed };
    struct WriteResult
    {
        WriteOutcome outcome = WriteOutcome::Failed;
        QString error; // a failed write's text for the window's error box
    };
    // Writes the row (a new one with `add`, else the current one) and applies
    // it, only while the database holds no other open row (no DATE_END) of
    // its code for the patient; the test runs in the
    // write's transaction after the patient's row is locked, so another
    // desk's row stored at the same time is seen (OpenRowExists, nothing
    // shown). Without the right DISP_EDIT nothing is written (Failed, the
    // right's message for the window). On failure the row and the change log
    // are as before the call and the error's text ("Ошибка 2 при сохранении
    // записи диспансеризации:") comes back for the window to show.
    WriteResult WriteRow(const DispensaryRowValues &values, bool add);

    // The marks a successful add sets at once (the others follow on close);
    // the error boxes' texts of the marks that failed.
    QStringList MarksAfterAdd(const QString &mkb);

    // The refusal text of deleting the current row, empty when it may go.
    QString DeleteRefusal() const;
    // Deletes the current row, brings the marks in step and applies the
    // deletion. Not written (row back) when the user lacks DISP_EDIT or the
    // database refused it; the right's message or the error's text comes
    // back for the window's box. The texts of marks that could not follow
    // go to `markErrors`.
    platform::db::ApplyResult DeleteCurrentRow(QStringList *markErrors = nullptr);

private:
    TDatamod &m_dm;
};
