// What the services window's save writes into SERVICES (cdsServ): a changed
// row, or one row per entry when adding; the duplicate look-up; the apply
// of changes left pending when the window closes.
#pragma once

#include "visits/TfmServRules.h"

#include "platform/db/dataset/GuardedApply.h"

#include <QDate>
#include <QString>
#include <QVector>

class StoredProc;
namespace platform::db { class ClientDataSet; class Connection; }

namespace visits {

// The panel's values as the save writes them.
struct ServicePanelValues
{
    QString kod, kolvo;
    QDate daten, datek, dateInput;
    QString kodvr, department;
    int userId = 0;
    QString smo, polser, polnum;
    QString idv;
    QString moFrom, moispf, moTo, specNapr, specIsp;
    QDate datePol;
    int naprType = 0;
    QString payment;
    QString vpolis;          // empty: the stored kind is kept
    QString mkb;
    QString summa, sumUet;   // changing only: what the fields show
    int direct = -1;         // -1 none
    QString naprNum;
    // Adding a referral of the clinic's own (direct 0) whose number is still
    // the one proposed when it began: the save draws the number at the write
    // instead (VisitRoutines::DrawReferralNumber), as another desk may have
    // stored the proposal since.
    bool drawReferralNumber = false;
    QDate naprDat;
    QDate dateZaborm, uslDateNaz;
    QString lpu, moPlat, moisp;   // empty: the stored value is kept
    bool a181 = false;
};

// True when the patient has a service of this code over the same dates.
bool ServiceExists(platform::db::Connection &c, const QString &kod, int patientId, const QDate &daten,
                   const QDate &datek);

// The error box's text for the first code field that is not a whole number
// ("\"…\" не является целым числом"); empty when all are. The writes below
// write nothing while there is one.
QString ServiceNumberFault(const ServicePanelValues &v);

// Edits the current row and applies it. A refusal of the database writes
// nothing and comes back with its text.
platform::db::ApplyResult WriteChangedService(platform::db::ClientDataSet &ds, int patientId,
                                              const ServicePanelValues &v);

// Appends one row per entry, its key from `generator`, applying after each
// row. Stops at the first failure, the rows before it kept. A referral
// number drawn goes into every row of the save and back into `v` (naprNum,
// drawReferralNumber off) once stored.
struct AddedServices
{
    int written = 0;                    // rows written
    platform::db::ApplyResult failure;  // the failure that stopped it, if any
};
AddedServices WriteAddedServices(platform::db::ClientDataSet &ds, StoredProc &generator, int patientId,
                                 const QVector<ServiceEntry> &entries, ServicePanelValues &v);

// Applies what the window left pending as it closes; the window shows a
// failure and the close goes on. Not written when something was refused.
platform::db::ApplyResult ApplyServicesOnClose(platform::db::ClientDataSet &ds);

} // namespace visits
