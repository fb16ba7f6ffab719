// Insured-population refresh from the insurer's DBF file
// (RefreshInsuredFromFile over the data module): the main-window controls it
// touches and what it produced.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

class TDatamod;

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

// Pieces of the record mapping.
namespace insured {

// The policy number as stored: an 8-character number of a policy issued
// before 01.05.2011 loses its first two characters.
QString PolicyNumber(const QString &number, const QDate &issued);
// SOCIAL_STATUS_KOD from the file's STATUS and the patient's current value
// (null: none).
QVariant SocialStatus(const QString &status, const QVariant &current);

} // namespace insured

// Brings the data module's cdsPatient in line with the insurer's DBF file.
// False only when the report template "Temp" is missing.
bool RefreshInsuredFromFile(TDatamod &datamod, const QString &fileName, InsuredRefreshHost *host,
                            InsuredRefreshOutcome *outcome = nullptr);
