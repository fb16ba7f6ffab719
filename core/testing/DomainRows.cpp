/*
 * Collects column values for one test row through chained setters and writes nothing until
 * insert(). Constructors put the key and link columns in first, and each setter returns its own
 * row type so that specific and general setters can be mixed in one chain. Only the doctor row
 * adds logic, filling in a default code at insert.
 */
#include "core/testing/DomainRows.h"

namespace core::testing {

PatientRow::PatientRow(platform::db::Connection &db, int idp) : DomainRow(db, QStringLiteral("PATIENT"))
{
    set(QStringLiteral("IDP"), idp);
}

// Goes through text(), so an empty part is left out of the row.
PatientRow &PatientRow::name(const QString &last, const QString &first, const QString &middle)
{
    text(QStringLiteral("LAST_NAME"), last);
    text(QStringLiteral("FIRST_NAME"), first);
    return text(QStringLiteral("MIDDLE_NAME"), middle);
}

PatientRow &PatientRow::birthday(const QDate &date)
{
    return set(QStringLiteral("BIRTHDAY"), date);
}

PatientRow &PatientRow::code(const QString &kodPatient)
{
    return set(QStringLiteral("KOD_PATIENT"), kodPatient);
}

// Uses set() and not text(): an empty series or number is still passed on as a value.
PatientRow &PatientRow::policy(const QString &series, const QString &number)
{
    set(QStringLiteral("POLICY_SERIA"), series);
    return set(QStringLiteral("POLICY_NUM"), number);
}

PatientRow &PatientRow::clinic(int myHospitalKod)
{
    return set(QStringLiteral("MY_HOSPITAL_KOD"), myHospitalKod);
}

DoctorRow::DoctorRow(platform::db::Connection &db, int id) : DomainRow(db, QStringLiteral("DOCTORS")), m_id(id)
{
    set(QStringLiteral("ID"), id);
}

DoctorRow &DoctorRow::code(int kod)
{
    return set(QStringLiteral("KOD"), kod);
}

// Hides the base set() in order to notice the code column in any letter case, whether it comes by
// name or through code(). Setting KOD to a null value also counts, so the default is not applied
// then.
DoctorRow &DoctorRow::set(const QString &column, const QVariant &value)
{
    if (column.compare(QLatin1String("KOD"), Qt::CaseInsensitive) == 0)
        m_codeSet = true;
    return DomainRow::set(column, value);
}

DoctorRow &DoctorRow::name(const QString &last, const QString &first, const QString &middle)
{
    text(QStringLiteral("LAST_NAME"), last);
    text(QStringLiteral("FIRST_NAME"), first);
    return text(QStringLiteral("MIDDLE_NAME"), middle);
}

DoctorRow &DoctorRow::speciality(int kodProfession)
{
    return set(QStringLiteral("KOD_PROFESSION"), kodProfession);
}

DoctorRow &DoctorRow::department(int kodDepartment)
{
    return set(QStringLiteral("KOD_DEPARTMENT"), kodDepartment);
}

// Hides the base insert(). DoctorRow(db, 3).insert() stores ID 3 and KOD 3; with code(12) before
// it, KOD is 12.
void DoctorRow::insert()
{
    if (!m_codeSet)
        code(m_id);
    DomainRow::insert();
}

VisitRow::VisitRow(platform::db::Connection &db, int idv, int idp) : DomainRow(db, QStringLiteral("VISITS"))
{
    set(QStringLiteral("IDV"), idv);
    set(QStringLiteral("PATIENT_ID"), idp);
}

VisitRow &VisitRow::handle(int handleId)
{
    return set(QStringLiteral("HANDLE_ID"), handleId);
}

VisitRow &VisitRow::date(const QDate &dateVisit)
{
    return set(QStringLiteral("DATE_VISIT"), dateVisit);
}

VisitRow &VisitRow::doctor(int doctor)
{
    return set(QStringLiteral("DOCTOR"), doctor);
}

// The patient is passed separately from the visit and is not compared with the visit's patient
// here, so the caller keeps the two in step.
DiagnosisRow::DiagnosisRow(platform::db::Connection &db, int idd, int idv, int idp, const QString &mkbCode)
    : DomainRow(db, QStringLiteral("DISEASES"))
{
    set(QStringLiteral("IDD"), idd);
    set(QStringLiteral("VISIT_ID"), idv);
    set(QStringLiteral("PATIENT_ID"), idp);
    set(QStringLiteral("MKB_KOD"), mkbCode);
}

DiagnosisRow &DiagnosisRow::mainInVisit(int isMain)
{
    return set(QStringLiteral("IS_MAIN_IN_VISIT"), isMain);
}

} // namespace core::testing
