// The patient the main window shows, as the windows of other libraries need
// him: his key and names, the insurer and policy values the card shows, the
// card's titles and the texts its controls show of him (address, looked-up
// names), and the main window's values the openers of other windows read or
// set. The main window feeds it as it follows cdsPatient and shows
// what it says; everybody else reads it here instead of the main window's
// widgets, and tells it when he changed the patient's data.
#pragma once

#include "core/ShownPatient.h"

#include <QDate>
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
    // The patient list's current row of `dm`, its values read-only and its
    // key refused (Key() is the key); no row without a data module.
    ShownPatientRow RowOf(const TDatamod &dm) const;
    ShownPatientRow RowOf(const TDatamod *dm) const;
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
    // them (lbDistr, laWorkingPlace, laWorkKind, laFakult, laVUZ).
    struct CardTitles
    {
        QString district;
        QString workPlace;
        QString workKind;
        QString faculty;
        QString studyPlace;
    };
    CardTitles Titles() const { return m_titles; }
    void SetTitles(const CardTitles &titles) { m_titles = titles; }

    // The patient's address as the card shows it: the full and actual
    // address edits, the looked-up names of the region, locality and street
    // (old codes and KLADR ones), the house, building and flat edits.
    struct Address
    {
        QString full;
        QString actual;
        QString region;
        QString settlement;
        QString settlementKladr;
        QString street;
        QString streetKladr;
        QString house;
        QString building;
        QString flat;
    };
    // What else the card shows of him, as its controls show it: the names
    // its labels looked up for his codes, the codes of some edits, the
    // policy kind box, the attached clinic's name (the clinic edit's hint).
    struct Card
    {
        Address address;
        QString birthPlace;
        QString policyKind;
        QString documentSeries;
        QString documentNumber;
        QString district;
        QString socialStatus;
        QString privilege;
        QString workPlaceCode;
        QString workPlace;
        QString workKind;
        QString riskGroupCode;
        QString riskGroup;
        QString healthGroup;
        QString attachedClinic;
        QString faculty;
        QString studyGroup;
        // Null when the card shows none.
        QDate lastFluorography;
    };
    const Card &CardShown() const { return m_card; }

    // The main window's values the openers use.
    // True while the main window shows the whole list (PatientListMode),
    // false in its one-patient mode.
    bool WholePatientList = true;
    // 0: the home-call journal opens for browsing; the visit save sets 1.
    int HomeCallCloseMode = 0;
    // The patient a schedule window handed back for the main window to show.
    int SchedulePrintPatientId = 0;

    // The patient of the current row of `patients` (none when it is closed
    // or empty) with the card's insurer name and what else it shows of him;
    // then Changed.
    void Follow(const platform::db::ClientDataSet *patients, const QString &insurerName, const Card &card = {});
    // What the card shows replaced (tests; the card itself passes it to
    // Follow); no Changed.
    void SetCardShown(const Card &card) { m_card = card; }
    // The card's insurer and policy values replaced (the patient's row was
    // changed under the card); then Changed.
    void SetPolicy(const QString &insurerName, const QVariant &begin, const QVariant &end);
    // The patient's rows were changed elsewhere (his stays, his attachment):
    // Changed, for whoever shows them.
    void NotifyDataChanged();
    // Patients were changed in bulk elsewhere (a work or study place
    // replaced, patients imported): PatientsChanged, for the list that shows
    // them.
    void NotifyPatientsChanged();
    // Back to no patient and the main window's starting values (tests, a
    // new main window).
    void Reset();

signals:
    // The current patient, or what is shown of him, changed.
    void Changed();
    // The patients' rows changed in bulk: their list is to be read afresh.
    void PatientsChanged();

private:
    int m_key = 0;
    QString m_surname, m_firstName, m_middleName;
    QString m_insurerName;
    QVariant m_policyBegin, m_policyEnd;
    CardTitles m_titles;
    Card m_card;
};

// The program's one context.
CurrentPatient &currentPatient();

// Makes `patientId` the current patient of cdsPatient: located in the whole
// list, or the one-patient list reopened on him. False when he is not there
// (the list then stays as it was in the whole-list mode).
bool MakePatientCurrent(TDatamod &dm, int patientId);
