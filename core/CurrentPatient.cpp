/*
 * Keeps a copy of the shown patient's key, names and policy values, so that readers need no access
 * to the dataset itself. Follow refills the copy from the dataset's current row, and SetPolicy
 * replaces the insurer and dates alone. Both emit Changed as their last step, so a slot reads the
 * complete new state. MakePatientCurrent works on the dataset only and does not call Follow
 * itself.
 */
#include "core/CurrentPatient.h"

#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"

using platform::db::ClientDataSet;

namespace {

QString text(const ClientDataSet *patients, const char *column)
{
    // A missing column and a NULL both come back as an empty string, so callers cannot tell them
    // apart.
    const auto *f = patients->FindField(QString::fromLatin1(column));
    return f && !f->IsNull() ? f->AsString().trimmed() : QString();
}

QVariant date(const ClientDataSet *patients, const char *column)
{
    const auto *f = patients->FindField(QString::fromLatin1(column));
    return f && !f->IsNull() ? QVariant(f->AsDate()) : QVariant();
}

} // namespace

QString CurrentPatient::CaptionName() const
{
    QString name = m_surname;
    // The patronymic's initial is added only after a first name: without one the caption is the
    // surname alone.
    if (!m_firstName.isEmpty()) {
        name += QLatin1Char(' ') + m_firstName.left(1) + QLatin1Char('.');
        if (!m_middleName.isEmpty())
            name += m_middleName.left(1) + QLatin1Char('.');
    }
    return name;
}

QString CurrentPatient::FullName() const
{
    // Both blanks are added even when a name is empty, so a surname alone ends in two blanks.
    return m_surname + QLatin1Char(' ') + m_firstName + QLatin1Char(' ') + m_middleName;
}

void CurrentPatient::Follow(const ClientDataSet *patients, const QString &insurerName, const Card &card)
{
    const bool has = patients && patients->Active() && !patients->IsEmpty();
    m_card = has ? card : Card();
    // Cleared before the row is read, so a missing column leaves 0 or an empty value, not the
    // previous patient's.
    m_key = 0;
    m_surname.clear();
    m_firstName.clear();
    m_middleName.clear();
    m_policyBegin = QVariant();
    m_policyEnd = QVariant();
    m_insurerName = has ? insurerName : QString();
    if (has) {
        if (const auto *f = patients->FindField(QStringLiteral("IDP")))
            m_key = f->AsInteger();
        m_surname = text(patients, "LAST_NAME");
        m_firstName = text(patients, "FIRST_NAME");
        m_middleName = text(patients, "MIDDLE_NAME");
        m_policyBegin = date(patients, "POLICE_DATE_BEGIN");
        m_policyEnd = date(patients, "POLICE_DATE_END");
    }
    emit Changed();
}

void CurrentPatient::SetPolicy(const QString &insurerName, const QVariant &begin, const QVariant &end)
{
    m_insurerName = insurerName;
    m_policyBegin = begin;
    m_policyEnd = end;
    emit Changed();
}

void CurrentPatient::NotifyDataChanged()
{
    emit Changed();
}

void CurrentPatient::NotifyPatientsChanged()
{
    emit PatientsChanged();
}

void CurrentPatient::Reset()
{
    m_key = 0;
    m_surname.clear();
    m_firstName.clear();
    m_middleName.clear();
    m_insurerName.clear();
    m_policyBegin = QVariant();
    m_policyEnd = QVariant();
    // Follow leaves the titles as they are, so they have to be emptied here. Reset emits no
    // signal.
    m_titles = {};
    m_card = {};
    WholePatientList = true;
    HomeCallCloseMode = 0;
    SchedulePrintPatientId = 0;
}

CurrentPatient &currentPatient()
{
    static CurrentPatient context;
    return context;
}

bool MakePatientCurrent(TDatamod &dm, int patientId)
{
    ClientDataSet *patients = dm.cdsPatient;
    if (patientId <= 0 || !patients)
        return false;
    if (currentPatient().WholePatientList)
        return patients->Active() && patients->Locate(QStringLiteral("IDP"), patientId);
    // The key is a number: it goes into the statement as one.
    patients->Close();
    dm.sdsPatient->SetCommandText(QStringLiteral("SELECT * FROM PATIENT WHERE IDP = ") + QString::number(patientId));
    patients->Open();
    // For an unknown key the list is now open but empty: the previous patient's row is gone.
    return !patients->IsEmpty();
}
