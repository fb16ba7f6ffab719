// The vaccination plan window's statements without widgets: the population
// select of a planning run, the patient search of the manual entries, the
// manual entries themselves, an entry's details, and the plan list's writes.
// Every typed value is bound; the texts shown to the user are built here.
#pragma once

#include "platform/db/Params.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <optional>

namespace platform::db { class Connection; }

// What the planning panel holds: the typed codes and texts with the names
// their labels show.
struct PlanPopulation
{
    QString workPlace, workPlaceName;          // edDBWork, laWPlace
    QString vuz, vuzName;                      // edVUZt, lbVUZ
    QString faculty, facultyCaption, facultyName; // edDBFakult, laFakult's caption, lbFakult
    QString group, groupCaption;               // txtSubGroup, lblSubGroup
    QString district, districtName;            // edDBDistrict, laDistrict
    QString riskGroup, riskGroupCaption;       // txtGrR, lblGrR
    QDate birthFrom, birthTo;                  // dtpStartB, dtpEndB
    bool personal = false;                     // chPersona
    int patientId = 0;                         // the main list's patient
};

struct PatientSelect
{
    QString sql;                  // takes ":date" and the bound criteria
    platform::db::Params params;  // the criteria's values (without "date")
    QString description;
};

// The select of the patients registered for immunisation on ":date" with
// the panel's criteria, and the description, one line per criterion.
PatientSelect BuildPatientFilter(const PlanPopulation &population);

// Upper case as the search has it: Latin and Russian letters only ("ё"
// stays as it is).
QString UpperText(const QString &text);

// The patient search's fields.
struct PatientSearch
{
    QString lastName, firstName, middleName;
    QString workPlace, vuz, district;
};
// The search's select with its values; nothing when no field is filled.
std::optional<std::pair<QString, platform::db::Params>> PatientSearchSelect(const PatientSearch &search);

// One manual entry per step and patient (steps outer, patients inner), the
// date as start and end, all in one transaction. Throws on the first
// refused row; none of the rows is then stored.
void AddPlanEntries(platform::db::Connection &db, int planId, const QVector<int> &steps,
                    const QVector<int> &patients, const QDate &date);

// The details of a plan entry as the detail window shows them, one item a
// line; empty when the entry is not found.
QStringList PlanDetailLines(platform::db::Connection &db, int entryId);

// The plan list's writes.
namespace plan_list {
// A new plan of the period, named by the database from its dates.
void Add(platform::db::Connection &db, const QDate &start, const QDate &end);
// The name stored as typed, while the stored one is still `read` (as the
// plan list read it); else throws an UpdateConflict with
// PlanRenameChangedText() or PlanRenameGoneText().
void Rename(platform::db::Connection &db, int planId, const QString &name, const QVariant &read);
const QString &PlanRenameChangedText();
const QString &PlanRenameGoneText();
// A plan still unconfirmed and named `readName` (as the list read it), with
// its entries; false when another desk confirmed or renamed it (one gone
// is nothing to do).
bool Delete(platform::db::Connection &db, int planId, const QVariant &readName);
// An entry of an unconfirmed plan, its dates as the list read them; false
// when its plan is confirmed or the entry changed (one gone is nothing to
// do).
bool DeleteEntry(platform::db::Connection &db, int entryId, const QVariant &readStart, const QVariant &readEnd);
// The plan into the patients' records (IMUN_COMMIT_PLAN) in a transaction
// of its own; throws (rolled back) on any error.
void Commit(platform::db::Connection &db, int planId);
} // namespace plan_list
