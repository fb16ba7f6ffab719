/*
 * Edits the ICD-10 tree (REFERENCE) and its diagnoses (INDICES) on the caller's open transaction,
 * refusing when a row no longer matches what the window read. Renames and diagnosis edits hand the
 * values as read to the shared row writers, while a rubric's delete does its own locking and
 * comparing, since it spans several rows. A refusal leaves as an UpdateConflict error carrying the
 * text to show. Nothing here commits, so locks and changes last until the caller ends the
 * transaction.
 */
#include "references/IndicesStore.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/LockWait.h"
#include "platform/db/RowWrite.h"
#include "references/NestedSetStore.h"

#include <algorithm>

using namespace platform::db;

namespace {

// Null equals only null: a stored NULL against an empty string read counts as a change. Other
// values are compared as text, so a number 5 and the text "5" are the same.
bool sameText(const QVariant &stored, const QVariant &read)
{
    const bool storedNull = !stored.isValid() || stored.isNull();
    const bool readNull = !read.isValid() || read.isNull();
    if (storedNull || readNull)
        return storedNull == readNull;
    return stored.toString() == read.toString();
}

} // namespace

int IndicesStore::PlaceOf(int key)
{
    const QString sql = QStringLiteral("SELECT N_LEFT FROM REFERENCE WHERE ID_REF = ? WITH LOCK");
    const QueryResult found = againAfterConflictFound([&] { return m_c.query(sql, {key}); });
    if (found.rows.isEmpty())
        throw Error(ErrorKind::UpdateConflict, QString::fromUtf8(kRubricParentGoneText));
    return found.rows.first().value(0).toInt();
}

void IndicesStore::RenameRubric(int key, const QString &name, const QVariant &readName)
{
    writeEditedRow(m_c,
                   EditedRow(QStringLiteral("REFERENCE"))
                       .key(QStringLiteral("ID_REF"), key)
                       .set(QStringLiteral("DISPLAY_NAME"), name, readName),
                   QString::fromUtf8(kSectionChangedText), QString::fromUtf8(kSectionGoneText));
}

void IndicesStore::DeleteRubric(const RubricRead &read)
{
    const QString changed = QString::fromUtf8(kRubricDeleteChangedText);
    // Held from here to the commit: no desk renumbers it, nor hangs a
    // sub-rubric on it, meanwhile.
    const QString sql =
        QStringLiteral("SELECT N_LEFT, N_RIGHT, DISPLAY_NAME, DESCRIPTION FROM REFERENCE WHERE ID_REF = ? WITH LOCK");
    QueryResult found;
    try {
        found = againAfterConflictFound([&] { return m_c.query(sql, {read.Key}); });
    } catch (const Error &e) {
        // Only a conflict is reworded into the rubric's own text; other database errors go on to
        // the caller unchanged.
        if (!isConflictFound(e))
            throw;
        throw Error(ErrorKind::UpdateConflict, changed);
    }
    if (found.rows.isEmpty())
        throw Error(ErrorKind::UpdateConflict, QString::fromUtf8(kRubricDeleteGoneText));
    const int left = found.value(0, QStringLiteral("N_LEFT")).toInt();
    const int right = found.value(0, QStringLiteral("N_RIGHT")).toInt();
    // In nested sets a node without children has its right edge just after its left: 14 and 15 is
    // a leaf, 14 and 17 holds a sub-rubric.
    bool same = right == left + 1 && sameText(found.value(0, QStringLiteral("DISPLAY_NAME")), read.Name)
                && sameText(found.value(0, QStringLiteral("DESCRIPTION")), read.Description);
    if (same) {
        QVector<int> stored;
        for (const auto &row : m_c.query(QStringLiteral("SELECT ID_INDICES FROM INDICES WHERE REF_ID = ?"), {read.Key}).rows)
            stored << row.value(0).toInt();
        QVector<int> shown = read.Diagnoses;
        // The query asks for no order and only the set matters, so both are sorted first: 7, 3
        // stored and 3, 7 shown are equal.
        std::sort(stored.begin(), stored.end());
        std::sort(shown.begin(), shown.end());
        same = stored == shown;
    }
    if (!same)
        throw Error(ErrorKind::UpdateConflict, changed);
    // The procedure takes the left edge, not the key, so it must be the value read under the lock:
    // an earlier one could point at another rubric after a renumbering.
    m_c.execute(QStringLiteral("EXECUTE PROCEDURE REFERENCE_DEL (?)"), {left});
}

void IndicesStore::UpdateDiagnosis(int key, const QString &name, const QString &code, const QVariant &readName,
                                   const QVariant &readCode)
{
    // The unit and the decimals stay as stored: the window shows neither.
    writeEditedRow(m_c,
                   EditedRow(QStringLiteral("INDICES"))
                       .key(QStringLiteral("ID_INDICES"), key)
                       .set(QStringLiteral("DISPLAY_NAME"), name, readName)
                       .set(QStringLiteral("KOD_ALT"), code, readCode),
                   QString::fromUtf8(kDiagnosisChangedText), QString::fromUtf8(kDiagnosisGoneText));
}

bool IndicesStore::DeleteDiagnosis(int key, const QVariant &readName, const QVariant &readCode)
{
    // Name and code go in as read values only, to be compared; nothing is set.
    return deleteEditedRow(m_c,
                           EditedRow(QStringLiteral("INDICES"))
                               .key(QStringLiteral("ID_INDICES"), key)
                               .asRead(QStringLiteral("DISPLAY_NAME"), readName)
                               .asRead(QStringLiteral("KOD_ALT"), readCode),
                           QString::fromUtf8(kDiagnosisDeleteChangedText));
}
