/*
 * Opens, fills and stores a patient's pregnancy card together with the patient's constant
 * parameters. The two datasets are opened for a patient, put into editing by the create and edit
 * methods, and stay pending until Save posts and applies them as one piece of work. The running
 * score lives in the card's SUM_BAL column: CreateCard starts it, AdjustScore moves it and Score
 * reads it.
 */
#include "dispensary/PregnancyCardRoutines.h"

#include "core/TDatamod.h"
#include "dispensary/PregnancyScore.h"
#include "platform/db/GuardedWork.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/ApplyChanges.h"

#include <optional>

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::db::Field;
using platform::db::FieldType;

namespace {

const QString kIdp = QStringLiteral("IDP");
const QString kDateInput = QStringLiteral("DATE_INPUT");
const QString kScore = QStringLiteral("SUM_BAL");

// The guarded work; a failure's text under `sentence` comes back for the
// window's error box.
platform::db::ApplyResult guarded(platform::db::Connection &c, const QString &sentence,
                                  const std::function<void()> &work)
{
    // An error object means failure, so the test is inverted compared with ApplyResult, where true
    // means success.
    if (const std::optional<platform::db::Error> error = platform::db::runGuarded(c, work))
        return {false, platform::db::errorText(sentence, *error)};
    return {true, {}};
}

void reopen(ClientDataSet &ds, int idp)
{
    ds.Close();
    // The patient must be the dataset's first parameter; it is set while the dataset is closed so
    // that Open reads with it.
    ds.Params()[0].SetAsInteger(idp);
    ds.Open();
}

bool isInteger(FieldType type)
{
    return type == FieldType::Integer || type == FieldType::SmallInt || type == FieldType::BigInt;
}

} // namespace

PregnancyCardRoutines::PregnancyCardRoutines(TDatamod &dm)
    : m_dm(dm)
    , m_card(dm.dataSet(QStringLiteral("cdsPreg")))
    , m_params(dm.dataSet(QStringLiteral("cdsPatientConstParams")))
{
    // Q_ASSERT is compiled out of release builds, so there a missing dataset would first show when
    // it is used.
    Q_ASSERT(m_card && m_params);
}

void PregnancyCardRoutines::OpenCard(int idp)
{
    reopen(*m_card, idp);
}

void PregnancyCardRoutines::OpenConstParams(int idp)
{
    reopen(*m_params, idp);
}

void PregnancyCardRoutines::CloseAll()
{
    m_card->Close();
    m_params->Close();
}

void PregnancyCardRoutines::CreateCard(int idp, const QDate &birthday, const QDate &today)
{
    ClientDataSet &card = *m_card;
    card.Append();
    // Integer columns start at 0 (factor boxes unticked, the newborns'
    // measures "Не требуется"); these stay empty instead.
    static const QStringList kEmpty = {QStringLiteral("EXTRABAL"), QStringLiteral("RESULTP"),
                                       QStringLiteral("KOLVO")};
    // This loop has to run before the assignments below it, because it would overwrite them:
    // NII_EXP is 0 after the loop and -1 at the end. The row is only appended here; Save posts it.
    for (int i = 0; i < card.FieldCount(); ++i) {
        Field &f = card.Fields(i);
        if (isInteger(f.DataType()) && !kEmpty.contains(f.FieldName(), Qt::CaseInsensitive))
            f.SetAsInteger(0);
    }
    card.FieldByName(kIdp).SetAsInteger(idp);
    card.FieldByName(kDateInput).SetAsDate(today);
    card.FieldByName(QStringLiteral("NII_EXP")).SetAsInteger(-1);
    card.FieldByName(QStringLiteral("NII_VPR")).SetAsInteger(-1);
    card.FieldByName(kScore).SetAsInteger(PregnancyScore::AgeTermAt(birthday, today));
}

void PregnancyCardRoutines::EditCard(const QDate &today)
{
    m_card->Edit();
    m_card->FieldByName(kDateInput).SetAsDate(today);
}

void PregnancyCardRoutines::EditConstParams(int idp)
{
    ClientDataSet &params = *m_params;
    // Keeps one row for the patient: it is appended when there is none and edited otherwise. The
    // dataset must have been opened for the same patient before.
    if (params.IsEmpty()) {
        params.Append();
        params.FieldByName(kIdp).SetAsInteger(idp);
        for (const char *column : {"PARENTS_IM", "PARENTS_MI", "STRAIN"})
            params.FieldByName(QString::fromLatin1(column)).SetAsInteger(0);
    } else {
        params.Edit();
    }
}

void PregnancyCardRoutines::AdjustScore(int delta)
{
    // A zero change returns before Edit, so it does not put an unedited card into editing, which
    // Save would then post with a new date.
    if (delta == 0)
        return;
    if (!editing(*m_card))
        m_card->Edit();
    Field &score = m_card->FieldByName(kScore);
    // The change is relative: a score of 7 with a delta of -2 becomes 5. Applying the same delta
    // twice counts it twice.
    score.SetAsInteger(score.AsInteger() + delta);
}

int PregnancyCardRoutines::Score() const
{
    // Without an open card the score reads as 0 instead of touching a closed dataset.
    return m_card->Active() ? m_card->FieldByName(kScore).AsInteger() : 0;
}

platform::db::ApplyResult PregnancyCardRoutines::Save(const QDate &today)
{
    // The card and its constant parameters are stored together: the card's
    // score counts terms whose values are in the parameters.
    ClientDataSet *const sets[] = {m_card, m_params};
    // A checkpoint stays empty when its dataset is closed or when the work failed before reaching
    // it; the recovery below then has nothing to restore for it.
    std::optional<ClientDataSet::ChangeLogCheckpoint> logs[2];
    platform::db::Connection &connection = m_card->GetConnection() ? *m_card->GetConnection() : m_dm.SQLConnection1;
    const platform::db::ApplyResult saved = guarded(connection, kSaveError, [&] {
        for (ClientDataSet *ds : sets)
            if (editing(*ds)) {
                ds->FieldByName(kDateInput).SetAsDate(today);
                ds->Post();
            }
        // Taken after both posts and before the first apply, so a restore brings back the typed
        // values as pending changes, even if the card was applied and the parameters then failed.
        for (int i = 0; i < 2; ++i)
            if (sets[i]->Active())
                logs[i] = sets[i]->SaveChangeLog();
        for (ClientDataSet *ds : sets)
            if (ds->Active())
                platform::db::applyChangesOrThrow(*ds);
    });
    if (!saved) {
        // Nothing was stored: the typed values stay pending and editable.
        for (int i = 0; i < 2; ++i) {
            if (logs[i])
                sets[i]->RestoreChangeLog(*logs[i]);
            // Post ended the editing, so it is started again for further typing. A dataset whose
            // Post was not reached is still editing and is left alone.
            if (sets[i]->Active() && !editing(*sets[i]))
                sets[i]->Edit();
        }
    }
    return saved;
}
