// The patient the main window shows, as the windows of other libraries need
// him: his key and names, the insurer and policy values the card shows, the
// card's titles, and the main window's values the openers of other windows
// read or set. The main window feeds it as it follows cdsPatient and shows
// what it says; everybody else reads it here instead of the main window's
// widgets, and tells it when he changed the patient's data.
#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

class TDatamod;
namespace platform::db { class ClientDataSet; }

class CurrentPatient : public QObject
{
    Q_OBJECT
public:
    // IDP of the current row, 0 without a patient.
    int Key() const { return m_key; }
    QString Surname() const { return m_surname; }
    QString FirstName() const { return m_firstName; }
    QString MiddleName() const { return m_middleName; }
    // The surname and the initials: "Иванов И.П.", "Иванов И.", "Иванов".
    QString CaptionName() const;
    // The surname, the first name and the patronymic, blank-separated.
    QString FullName() const;

    // The insurer's name (laInsuarance) and the policy's dates
    // (dtePoliceBegin, dtePoliceEndDate; null for an empty box).
    QString InsurerName() const { return m_insurerName; }
    QVariant PolicyBegin() const { return m_policyBegin; }
    QVariant PolicyEnd() const { return m_policyEnd; }

    // The card's titles as the clinic and the user's initial values make
    // them (lbDistr, laWorkingPlace, laWorkKind, laFakult).
    struct CardTitles
    {
        QString district;
        QString workPlace;
        QString workKind;
        QString faculty;
    };
    CardTitles Titles() const { return m_titles; }
    void SetTitles(const CardTitles &titles) { m_titles = titles; }

    // The main window's values the openers use.
    // True while the main window shows the whole list (PatientListMode),
    // false in its one-patient mode.
    bool WholePatientList = true;
    // 0: the home-call journal opens for browsing; the visit save sets 1.
    int HomeCallCloseMode = 0;
    // The patient a schedule window handed back for the main window to show.
    int SchedulePrintPatientId = 0;

    // The patient of the current row of `patients` (none when it is closed
    // or empty) with the card's insurer name; then Changed.
    void Follow(const platform::db::ClientDataSet *patients, const QString &insurerName);
    // The card's insurer and policy values replaced (the patient's row was
    // changed under the card); then Changed.
    void SetPolicy(const QString &insurerName, const QVariant &begin, const QVariant &end);
    // The patient's rows were changed elsewhere (his stays, his attachment):
    // Changed, for whoever shows them.
    void NotifyDataChanged();
    // Back to no patient and the main window's starting values (tests, a
    // new main window).
    void Reset();

signals:
    // The current patient, or what is shown of him, changed.
    void Changed();

private:
    int m_key = 0;
    QString m_surname, m_firstName, m_middleName;
    QString m_insurerName;
    QVariant m_policyBegin, m_policyEnd;
    CardTitles m_titles;
};

// The program's one context.
CurrentPatient &currentPatient();

// Makes `patientId` the current patient of cdsPatient: located in the whole
// list, or the one-patient list reopened on him. False when he is not there
// (the list then stays as it was in the whole-list mode).
bool MakePatientCurrent(TDatamod &dm, int patientId);
