// What the insured-population refresh (registers/) and the privileged
// persons' refresh (PatientRoutines) need of the main window, and what the
// insured refresh produced for the windows that show it. Here in core so
// that the main window can implement it without knowing the registers.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// The main window's controls the refresh drives. The main window implements
// it; tests record the calls.
class InsuredRefreshHost
{
public:
    virtual ~InsuredRefreshHost() = default;
    // acFilter and its menu item mFilter shown unchecked.
    virtual void ShowFilterOff() = 0;
    // Panel 1 of stbMainFM.
    virtual void ShowPatientCount(int count) = 0;
    // prbForUpdate placed over stbCurrentHospital: maximum, position 0, shown.
    virtual void ShowProgress(int maximum) = 0;
    // One step, then the window repaints.
    virtual void StepProgress() = 0;
    // Position set to the maximum.
    virtual void FinishProgress() = 0;
    virtual void HideProgress() = 0;
    // Panel 5 of stbCurrentHospital: the DBF record reached.
    virtual void ShowRecordNumber(int recordNumber) = 0;
};

// What a refresh produced, for the report-table window and the protocol
// window to show.
struct InsuredRefreshOutcome
{
    int changes = 0;        // patients found and edited
    int added = 0;          // patients appended
    int protocolEvents = 0; // other clinics' records, duplicates, faulty records
    // The report table of new patients: title, column headings and one row
    // (surname, first name, patronymic, birth date, series, number) each.
    QString reportTitle;
    QStringList reportHeadings;
    QVector<QStringList> newPatients;
    // The protocol window's caption and text.
    QString protocolCaption;
    QString protocolText;
    // Whether the run reached the end (counts shown, LAST_UPDATE_DATE set,
    // PRIKEND run).
    bool completed = false;
};

