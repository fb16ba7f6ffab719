// What the dispanserisation card does with the data module, without
// widgets: the card dataset FcdsDD opened on the patient's cards for the
// card window and given back its own statement afterwards, a new card's id,
// the save and the delete (the table has no key: a row is applied by every
// value as read), and the look-up of an open dispensary record.
#pragma once

#include "platform/db/dataset/GuardedApply.h"

#include <QString>

#include <memory>

class TDatamod;
namespace platform::db { class ClientDataSet; class Statement; }

class DispCardRoutines
{
public:
    explicit DispCardRoutines(TDatamod &dm);
    ~DispCardRoutines();

    platform::db::ClientDataSet &Card() const { return *m_card; }

    // The card dataset closed and opened on every card of the patient,
    // newest DAT_B_DD first; its former statement is kept for Release.
    // `sql` chooses the card table (the in-depth and reproductive-health
    // cards have their own).
    void OpenCards(int idp, const QString &sql = kCardsSql);
    // The dataset's own statement put back, read afresh for the current
    // patient (PatientData then holds the patient's cards again).
    void Release();

    // The next value of MO_GEN_ID.
    int NewId();

    // Posts the card and applies it in one guarded transaction; the dataset
    // is closed on success. A failure keeps the card in edit with what was
    // typed; its text, after "Ошибка при сохранении карты ДД", comes back
    // for the window's error box.
    platform::db::ApplyResult Save();
    // Deletes the current card and applies it at once; a failure keeps the
    // card, its text for the window's box.
    platform::db::ApplyResult Delete();

    // Whether the patient has an open dispensary record (DATE_END empty) of
    // the code; the bound query is made on first use and kept.
    bool HasOpenDispensaryRecord(int idp, const QString &code);

    static inline const QString kCardsSql = QStringLiteral(
        "select * from PAT_KARTA_DD T1 where T1.IDP = :P_IDP AND T1.IDV>= :P_IDV ORDER BY DAT_B_DD desc");
    static inline const QString kDeepCardsSql = QStringLiteral(
        "select * from PAT_KARTA_UDD T1 where T1.IDP = :P_IDP AND T1.IDV>= :P_IDV ORDER BY DAT_B_DD desc");
    static inline const QString kReproductiveCardsSql = QStringLiteral(
        "select * from PAT_KARTA_DRZ T1 where T1.IDP = :P_IDP AND T1.IDV>= :P_IDV ORDER BY DAT_B_DD desc");
    static inline const QString kSaveError = QStringLiteral("Ошибка при сохранении карты ДД");
    static inline const QString kDeleteError = QStringLiteral("Ошибка при удалении карты ДД");

private:
    TDatamod &m_dm;
    platform::db::ClientDataSet *m_card;
    QString m_ownStatement;
    bool m_opened = false;
    std::unique_ptr<platform::db::Statement> m_dispensary;
};
