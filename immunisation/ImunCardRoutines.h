// The writes and reads of the vaccination card beyond its lists' own
// edits: the caption, the next kind of a complex, a vaccination saved from
// the entry panel or from a template line, an exemption, a register period
// or an infection had added, the patient marked as on the register, and
// the rows the template editor adds. Values are bound. They run in the
// connection's open transaction, else in one of their own, and throw
// platform::db::Error when the database refuses.
#pragma once

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class TDatamod;

// One vaccination as the entry panel gives it (NULL for an empty box).
struct VaccinationValues
{
    QVariant complex, kind, date, preparation, unit, dose, source, series;
    QVariant result, diagnosis, generalReaction, localReaction, note;
    QVariant resultType, resultSize;
    QVariant endComp = 0, endCompDays;
    QVariant user;
};

class ImunCardRoutines
{
public:
    explicit ImunCardRoutines(TDatamod &dm) : m_dm(dm) {}

    // "Карта прививок: Иванов И.И. (01.02.2003) SNILS" with whether the
    // patient is on the register on `today`; empty when there is no patient.
    QString CardCaption(int patient, const QDate &today);
    // The kind proposed for the patient's next vaccination of the complex;
    // NULL when the scheme has none.
    QVariant NextKind(int patient, int complex);

    void InsertVaccination(int patient, const VaccinationValues &v);
    // Writes the entry only while the stored row still holds `read` (its
    // columns as the entry panel read them); else throws an UpdateConflict:
    // the conflict text when another user changed it, VaccinationGoneText()
    // when it was deleted.
    void UpdateVaccination(int idit, const VaccinationValues &v, const QVariantMap &read);
    static const QString &VaccinationGoneText();
    // Whether the patient has an entry of the same complex, kind and date.
    bool SameVaccinationExists(int patient, const VaccinationValues &v);
    // A vaccination made of a template line's values.
    void InsertTemplateLine(int patient, const QVariant &user, const VaccinationValues &line);

    void InsertExemption(int patient, const QVariant &infection, const QDate &start, const QDate &end, bool all,
                         const QVariant &cause);
    void AddRegisterPeriod(int patient, const QDate &start);
    void AddInfectionHad(int patient, const QDate &date);
    // IS_IMMUN 1 for the patient: through the main patient list when its
    // current row is that patient, else by key (the list's cursor stays).
    // A refused mark is reverted in the list and thrown.
    void MarkOnRegister(int patient);

    void AddTemplate(int user);
    void AddTemplateLine(int templateKey);

private:
    TDatamod &m_dm;
};
