// What the pregnancy card does with its two datasets of the data module,
// without widgets: cdsPreg (the card, one PAT_RREGNANCY row of the patient;
// the table has no key, so the first row is the card and the apply finds it
// by every value as read) and cdsPatientConstParams (the mother's constant
// parameters, one PATIENT_CONST_PARAMS row). The card window (TfmPreg)
// calls these; its opener opens and closes the datasets.
#pragma once

#include "platform/db/dataset/GuardedApply.h"

#include <QDate>
#include <QString>

class TDatamod;
namespace platform::db { class ClientDataSet; }

class PregnancyCardRoutines
{
public:
    explicit PregnancyCardRoutines(TDatamod &dm);

    platform::db::ClientDataSet &Card() const { return *m_card; }
    platform::db::ClientDataSet &ConstParams() const { return *m_params; }

    // Closes the dataset if open, sets its parameter to the patient and
    // opens it.
    void OpenCard(int idp);
    void OpenConstParams(int idp);
    // Closes both; what was not applied is discarded.
    void CloseAll();

    // Appends the new card, left inserted: every integer column 0, the
    // dates, codes, EXTRABAL, RESULTP, KOLVO and the free texts empty,
    // IDP the patient, DATE_INPUT today, NII_EXP and NII_VPR -1 (no
    // choice) and SUM_BAL the age term of the mother's birth date.
    void CreateCard(int idp, const QDate &birthday, const QDate &today);
    // The existing card put into editing (nothing when it already is) with
    // today's save date.
    void EditCard(const QDate &today);
    // The patient's constant parameters put into editing, appended with
    // PARENTS_IM, PARENTS_MI and STRAIN 0 when the patient has none.
    void EditConstParams(int idp);

    // Adds `delta` to SUM_BAL (an empty total counts as 0), putting the card
    // into editing when it is browsed.
    void AdjustScore(int delta);
    int Score() const;

    // Posts the card and the constant parameters, each with today's
    // DATE_INPUT when it is being edited, and applies both in one
    // transaction. A failure stores nothing, keeps both changes in the
    // change logs with both datasets editing, and its text, after "Ошибка
    // при сохранении карты беременной", comes back for the window's box.
    platform::db::ApplyResult Save(const QDate &today);

    static inline const QString kSaveError = QStringLiteral("Ошибка при сохранении карты беременной");

private:

    TDatamod &m_dm;
    platform::db::ClientDataSet *m_card;
    platform::db::ClientDataSet *m_params;
};
