// Domain rows for tests: a patient, a doctor, a visit, a diagnosis. Each
// takes its key (and its links) up front; a doctor's code is its key unless
// set; every other column stays NULL unless the test sets it, by name here or
// with set(). The row is written by insert() (throws platform::db::Error).
//   PatientRow(db, 7).name("Петров", "Иван").birthday(QDate(1980, 1, 2)).insert();
//   VisitRow(db, 10, 7).handle(1).date(QDate(2024, 3, 1)).doctor(1).insert();
#pragma once

#include "platform/db/Connection.h"
#include "platform/db/testing/RowBuilder.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace core::testing {

// What every domain row shares: the table's builder and set().
template <class Self>
class DomainRow
{
public:
    Self &set(const QString &column, const QVariant &value)
    {
        m_row.set(column, value);
        return self();
    }
    void insert() { m_row.insert(); }

protected:
    DomainRow(platform::db::Connection &db, const QString &table) : m_row(db, table) {}
    Self &self() { return static_cast<Self &>(*this); }
    // Sets a text column only when the text is not empty.
    Self &text(const QString &column, const QString &value)
    {
        if (!value.isEmpty())
            m_row.set(column, value);
        return self();
    }

private:
    platform::db::testing::RowBuilder m_row;
};

// PATIENT, keyed by IDP.
class PatientRow : public DomainRow<PatientRow>
{
public:
    PatientRow(platform::db::Connection &db, int idp);
    // Surname, first name and patronymic; an empty part stays NULL.
    PatientRow &name(const QString &last, const QString &first = {}, const QString &middle = {});
    PatientRow &birthday(const QDate &date);
    PatientRow &code(const QString &kodPatient);                       // KOD_PATIENT
    PatientRow &policy(const QString &series, const QString &number);  // POLICY_SERIA, POLICY_NUM
    PatientRow &clinic(int myHospitalKod);                             // MY_HOSPITAL_KOD
};

// DOCTORS, keyed by ID; KOD is the key unless code() sets another.
class DoctorRow : public DomainRow<DoctorRow>
{
public:
    DoctorRow(platform::db::Connection &db, int id);
    DoctorRow &code(int kod);
    DoctorRow &set(const QString &column, const QVariant &value);
    DoctorRow &name(const QString &last, const QString &first = {}, const QString &middle = {});
    DoctorRow &speciality(int kodProfession);   // KOD_PROFESSION
    DoctorRow &department(int kodDepartment);   // KOD_DEPARTMENT
    void insert();

private:
    int m_id;
    bool m_codeSet = false;
};

// VISITS of a patient, keyed by IDV.
class VisitRow : public DomainRow<VisitRow>
{
public:
    VisitRow(platform::db::Connection &db, int idv, int idp);
    VisitRow &handle(int handleId);   // HANDLE_ID, the visit's group
    VisitRow &date(const QDate &dateVisit);
    VisitRow &doctor(int doctor);
};

// DISEASES: a diagnosis of a visit, keyed by IDD.
class DiagnosisRow : public DomainRow<DiagnosisRow>
{
public:
    DiagnosisRow(platform::db::Connection &db, int idd, int idv, int idp, const QString &mkbCode);
    DiagnosisRow &mainInVisit(int isMain);   // IS_MAIN_IN_VISIT
};

} // namespace core::testing
