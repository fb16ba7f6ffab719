/*
 * Lends the data module's shared card dataset to a card window and gives it back. OpenCards puts
 * in the window's statement and Release restores the dataset's own, so the two belong together.
 * Save and Delete apply changes in a guarded transaction and restore the change log when that
 * fails. A successful Save closes the dataset, so it has to be opened again before further use.
 */
#include "dispensary/DispCardRoutines.h"

#include "core/TDatamod.h"
#include "platform/db/GuardedWork.h"
#include "platform/db/Params.h"
#include "platform/db/Statement.h"
#include "platform/db/dataset/ApplyChanges.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/DataSetProvider.h"
#include "platform/db/dataset/StoredProc.h"

#include <optional>

using platform::db::ClientDataSet;
using platform::db::DataSetState;

namespace {

// The guarded work; a failure's text under `sentence` comes back for the
// window's error box.
platform::db::ApplyResult guarded(platform::db::Connection &c, const QString &sentence,
                                  const std::function<void()> &work)
{
    if (const std::optional<platform::db::Error> error = platform::db::runGuarded(c, work))
        return {false, platform::db::errorText(sentence, *error)};
    return {true, {}};
}

} // namespace

DispCardRoutines::DispCardRoutines(TDatamod &dm) : m_dm(dm), m_card(dm.FcdsDD) {}

DispCardRoutines::~DispCardRoutines() = default;

void DispCardRoutines::OpenCards(int idp, const QString &sql)
{
    m_card->Close();
    ClientDataSet *query = m_dm.ProviderOf(m_card) ? m_dm.ProviderOf(m_card)->DataSet() : nullptr;
    if (query) {
        // Kept on the first opening only; a second OpenCards before Release would otherwise store
        // the window's statement as the dataset's own.
        if (!m_opened)
            m_ownStatement = query->CommandText();
        query->SetCommandText(sql);
    }
    m_opened = true;
    // The card and the query behind its provider both get the values, by position: the patient
    // first, then the lower limit for IDV, as in the three statements of the header. Another
    // statement must keep this order.
    for (ClientDataSet *ds : {m_card, query}) {
        if (!ds || ds->Params().Count() < 2)
            continue;
        ds->Params()[0].Value = idp;
        ds->Params()[1].Value = 0;
    }
    m_card->Open();
}

void DispCardRoutines::Release()
{
    if (!m_opened)
        return;
    // Cleared first, so a second Release does nothing even if a later step here throws.
    m_opened = false;
    m_card->Close();
    if (ClientDataSet *query = m_dm.ProviderOf(m_card) ? m_dm.ProviderOf(m_card)->DataSet() : nullptr)
        query->SetCommandText(m_ownStatement);
    // Run from the opener's clean-up: a failed read leaves it closed, to be
    // read afresh by the next reader.
    try {
        m_dm.ReopenPatientData(m_card);
    } catch (const std::exception &) {
        m_card->Close();
    }
}

int DispCardRoutines::NewId()
{
    StoredProc *gen = m_dm.storedProc(QStringLiteral("FspID_MO"));
    gen->ExecProc();
    return gen->ParamByName(QStringLiteral("F_ID")).Value.toInt();
}

platform::db::ApplyResult DispCardRoutines::Save()
{
    std::optional<ClientDataSet::ChangeLogCheckpoint> log;
    // The guarded transaction has to run on the connection the card uses; SQLConnection1 serves
    // when the card has none of its own.
    platform::db::Connection &connection = m_card->GetConnection() ? *m_card->GetConnection() : m_dm.SQLConnection1;
    const platform::db::ApplyResult saved = guarded(connection, kSaveError, [&] {
        // Posted before the checkpoint, so that the log holds the typed row. If Post throws, log
        // stays empty and there is nothing to restore.
        if (editing(*m_card))
            m_card->Post();
        log = m_card->SaveChangeLog();
        platform::db::applyChangesOrThrow(*m_card);
    });
    if (!saved) {
        // Nothing stored: what was typed stays pending and editable.
        if (log)
            m_card->RestoreChangeLog(*log);
        // A failed Post may have left the row in edit; after a failed apply it has to be put back
        // there.
        if (m_card->Active() && !editing(*m_card) && !m_card->IsEmpty())
            m_card->Edit();
        return saved;
    }
    m_card->Close();
    return saved;
}

platform::db::ApplyResult DispCardRoutines::Delete()
{
    std::optional<ClientDataSet::ChangeLogCheckpoint> log;
    platform::db::Connection &connection = m_card->GetConnection() ? *m_card->GetConnection() : m_dm.SQLConnection1;
    const platform::db::ApplyResult deleted = guarded(connection, kDeleteError, [&] {
        // Taken before the deletion, unlike in Save, so that restoring it brings the row back.
        log = m_card->SaveChangeLog();
        m_card->Delete();
        platform::db::applyChangesOrThrow(*m_card);
    });
    if (!deleted && log)
        m_card->RestoreChangeLog(*log);
    return deleted;
}

bool DispCardRoutines::HasOpenDispensaryRecord(int idp, const QString &code)
{
    if (!m_dispensary)
        m_dispensary = std::make_unique<platform::db::Statement>(
            m_dm.SQLConnection1,
            QStringLiteral("SELECT * FROM DISPENSARY WHERE IDP = :P_IDP AND MKB = :P_MKB AND DATE_END IS NULL"));
    platform::db::Params params;
    params.set(QStringLiteral("P_IDP"), idp).set(QStringLiteral("P_MKB"), code);
    m_dispensary->execute(params);
    platform::db::Row row;
    const bool found = m_dispensary->fetch(row);
    // Closed after one fetch, since one row answers the question, and the kept statement can be
    // executed again with other values.
    m_dispensary->close();
    return found;
}
