/*
 * Reads and writes the medical services book over the given connection: classes are nested-set
 * rows in TREEUSL changed through stored procedures, and services are INDUSL rows tied to a class
 * by REF_ID. Edits and single deletions carry the values the window last read, so a row changed
 * meanwhile is refused instead of overwritten. The sweeps work on the whole of INDUSL without such
 * a comparison, each under one transaction guard. The nomenclature load makes its class first and
 * then adds services to it record by record; it does not clear the old nomenclature itself, so a
 * caller wanting both runs that sweep before it.
 */
#include "references/TfmMedUslStore.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"

#include <QDate>
#include <QHash>

using namespace platform::db;

const NestedSetColumns TfmMedUslStore::Columns{QStringLiteral("F_DISPLAY_NAME"), QStringLiteral("F_N_LEFT"),
                                                QStringLiteral("F_ID_REF"), QStringLiteral("F_N_LEVEL"),
                                                QStringLiteral("F_ID_PARENT"), QString(), QString()};

TfmMedUslStore::TfmMedUslStore(Connection &connection)
    : NestedSetStore(connection, QStringLiteral("REF_BD0"))
{
}

// A key of 0 or less goes to REF_INS as NULL, which asks for a new key; a positive one is passed
// on, and InsertAgain uses that to bring a class back under the key it had. The result is read
// from the procedure's row, so an empty answer throws instead of passing for key 0.
std::pair<int, int> TfmMedUslStore::InsertClass(int parent, const QString &name, int typeIns, int key)
{
    const auto r = m_c.query(QStringLiteral("EXECUTE PROCEDURE REF_INS (?, ?, ?, ?)"),
                             {key > 0 ? QVariant(key) : QVariant(), parent, name, typeIns});
    if (r.rows.isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("REF_INS gave no row"));
    return {r.value(0, QStringLiteral("F_ID_REF")).toInt(), r.value(0, QStringLiteral("F_N_LEFT")).toInt()};
}

void TfmMedUslStore::RenameClass(int key, const QString &name, const QString &readName)
{
    writeEditedRow(m_c,
                   EditedRow(QStringLiteral("TREEUSL"))
                       .key(QStringLiteral("ID_REF"), key)
                       // The tree reads a missing name as empty.
                       .set(QStringLiteral("DISPLAY_NAME"), name, nestedSetText(readName), QStringLiteral("COALESCE(%1, '')")),
                   QString::fromUtf8(kSectionChangedText), QString::fromUtf8(kSectionGoneText));
}

bool TfmMedUslStore::DeleteClass(const NestedSetRow &shown, const QVector<int> &below, const QVector<int> &services)
{
    // REF_DEL gets only the key and is told nothing of what the user saw, so the branch and the
    // class's services are compared with the tree first.
    if (!holdAsShown({QStringLiteral("TREEUSL"), QStringLiteral("ID_REF"), shown, false, below,
                      QStringLiteral("SELECT ID_INDICES FROM INDUSL WHERE REF_ID = ?"), services}))
        return false;
    m_c.execute(QStringLiteral("EXECUTE PROCEDURE REF_DEL (?)"), {shown.Key});
    return true;
}

// Gives the first column of the procedure's row, or 0 when there is no row, where InsertClass
// would throw.
int TfmMedUslStore::InsertService(int classKey, const QString &name, const QString &code, double tariff, double uet)
{
    const auto r = m_c.query(QStringLiteral("EXECUTE PROCEDURE IND_INS (?, ?, ?, ?, ?)"),
                             {classKey, name, code, tariff, uet});
    return r.rows.isEmpty() ? 0 : r.rows.first().value(0).toInt();
}

void TfmMedUslStore::UpdateService(int key, const QString &name, const QString &code, double tariff, double uet,
                                   const ServiceRead &read)
{
    // Each column goes in as a pair, the new value and the one read. ServiceRead keeps NULL as
    // NULL, so a tariff that was never filled in is not taken for 0.
    writeEditedRow(m_c,
                   EditedRow(QStringLiteral("INDUSL"))
                       .key(QStringLiteral("ID_INDICES"), key)
                       .set(QStringLiteral("DISPLAY_NAME"), name, read.Name)
                       .set(QStringLiteral("KOD_ALT"), code, read.Code)
                       .set(QStringLiteral("TARIF"), tariff, read.Tariff)
                       .set(QStringLiteral("UET"), uet, read.Uet),
                   QString::fromUtf8(kServiceChangedText), QString::fromUtf8(kServiceGoneText));
}

bool TfmMedUslStore::DeleteService(int key, const ServiceRead &shown)
{
    return deleteEditedRow(m_c,
                           EditedRow(QStringLiteral("INDUSL"))
                               .key(QStringLiteral("ID_INDICES"), key)
                               .asRead(QStringLiteral("DISPLAY_NAME"), shown.Name)
                               .asRead(QStringLiteral("KOD_ALT"), shown.Code)
                               .asRead(QStringLiteral("TARIF"), shown.Tariff)
                               .asRead(QStringLiteral("UET"), shown.Uet),
                           QString::fromUtf8(kServiceDeleteChangedText));
}

void TfmMedUslStore::PutAside(const NestedSetRow &row)
{
    // The procedure takes the branch out under this name, while the class
    // still has the name the tree showed.
    m_c.execute(QStringLiteral("EXECUTE PROCEDURE REF_UPD (?, ?, ?)"), {row.Key, kMustDelete, nestedSetText(row.Name)});
}

void TfmMedUslStore::InsertAgain(const NestedSetRow &row, int parent, int typeIns)
{
    InsertClass(parent, row.Name, typeIns, row.Key);
}

bool TfmMedUslStore::HasDuplicates()
{
    // NULL and an empty code fall into one group here, as they do in DeleteDuplicates. One group
    // is enough for the answer, hence FIRST 1.
    return !m_c.query(QStringLiteral("SELECT FIRST 1 COALESCE(KOD_ALT, '') FROM INDUSL GROUP BY COALESCE(KOD_ALT, '') "
                                     "HAVING COUNT(*) > 1"))
                .rows.isEmpty();
}

void TfmMedUslStore::DeleteDuplicates()
{
    TransactionGuard guard(m_c);
    // A service goes when another with the same code has a lower key: of keys 5, 9 and 12 under
    // one code, 9 and 12 go. Nothing is below 5, so it never matches, whatever order the rows are
    // deleted in.
    deleteDerived(m_c, QStringLiteral("INDUSL"),
                  QStringLiteral("EXISTS (SELECT 1 FROM INDUSL T2 WHERE COALESCE(T2.KOD_ALT, '') = "
                                 "COALESCE(INDUSL.KOD_ALT, '') AND T2.ID_INDICES < INDUSL.ID_INDICES)"),
                  {}, "a sweep of the book: each code's services but the first, as the user asked");
    guard.commit();
}

int TfmMedUslStore::ClearNomenclature()
{
    TransactionGuard guard(m_c);
    // %1 takes the table prefix, "T1." in the join and nothing in the deletion. Both must use this
    // one condition, or a class emptied by the deletion could be absent from the list.
    const QString which = QStringLiteral("(UPPER(%1KOD_ALT) STARTING WITH 'A' OR UPPER(%1KOD_ALT) STARTING WITH 'B')");
    // Their classes, deepest first, so a class whose only sub-classes go
    // here becomes a leaf before its turn.
    QList<int> classes;
    // Read before the deletion, since afterwards nothing links these classes to the deleted codes.
    // In a nested set a sub-class has a greater N_LEFT than its parent, so a child at 3..4 comes
    // before its parent at 2..5.
    const auto found = m_c.query(QStringLiteral("SELECT DISTINCT T1.REF_ID, T2.N_LEFT FROM INDUSL T1 JOIN TREEUSL T2 "
                                                "ON T2.ID_REF = T1.REF_ID WHERE ") +
                                 which.arg(QStringLiteral("T1.")) + QStringLiteral(" ORDER BY 2 DESC"));
    for (const auto &row : found.rows)
        classes << row.value(0).toInt();
    const int deleted = deleteDerived(m_c, QStringLiteral("INDUSL"), which.arg(QString()), {},
                                      "a sweep of the book before the nomenclature's load: its services go");
    for (const int key : classes) {
        // The loaded classes are inserted under this one, so it stays even when emptied.
        if (key == kServicesRootKey)
            continue;
        // Read anew on each turn, as a REF_DEL earlier in the loop may have moved the bounds.
        const auto cls = m_c.query(QStringLiteral("SELECT N_LEFT, N_RIGHT FROM TREEUSL WHERE ID_REF = ?"), {key});
        if (cls.rows.isEmpty())
            continue;
        // A leaf has no room between its bounds: 4 and 5 is one, 4 and 7 is not.
        const bool leaf = cls.rows.first().value(1).toInt() == cls.rows.first().value(0).toInt() + 1;
        const bool empty = m_c.query(QStringLiteral("SELECT FIRST 1 1 FROM INDUSL WHERE REF_ID = ?"), {key}).rows.isEmpty();
        // Emptied by this sweep, in its transaction.
        if (leaf && empty)
            m_c.execute(QStringLiteral("EXECUTE PROCEDURE REF_DEL (?)"), {key});
    }
    guard.commit();
    return deleted;
}

bool TfmMedUslStore::Qualifies(const QVariant &datEnd, bool *valid)
{
    *valid = true;
    QDate date;
    // A date column arrives as QDate, others as text. An invalid QDate or a blank text means no
    // end date, and the record qualifies.
    if (datEnd.typeId() == QMetaType::QDate) {
        date = datEnd.toDate();
        if (!date.isValid())
            return true;
    } else {
        const QString text = datEnd.toString().trimmed();
        if (text.isEmpty())
            return true;
        date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
        if (!date.isValid()) {
            *valid = false;
            return false;
        }
    }
    // The day itself counts: 31.12.2014 qualifies, 30.12.2014 does not.
    return date >= QDate(2014, 12, 31);
}

TfmMedUslStore::LoadResult TfmMedUslStore::LoadNomenclature(platform::dbf::DbfTable &table, const QString &className)
{
    LoadResult result;
    int classKey = 0;
    {
        // The class has its own guard, finished before the first record, so it stays even when no
        // record qualifies.
        TransactionGuard guard(m_c);
        classKey = InsertClass(kServicesRootKey, className, 0).first;
        guard.commit();
    }
    const int datEnd = table.fieldIndex(QStringLiteral("DAT_END"));
    for (table.first(); !table.eof(); table.next()) {
        const QString code = table.asString(QStringLiteral("COD_USL")).trimmed();
        // Left empty when the table has no DAT_END or the record's is null; Qualifies takes that
        // as no end date.
        QVariant end;
        if (datEnd >= 0 && !table.isNull(datEnd))
            end = table.field(datEnd).type == platform::dbf::DbfFieldType::Date ? QVariant(table.asDate(datEnd))
                                                                                : QVariant(table.asString(datEnd));
        bool valid = true;
        if (!Qualifies(end, &valid)) {
            if (!valid)
                result.BadDate << code;
            continue;
        }
        // A guard for each record: one that the database refuses goes to Failed and the load moves
        // on to the next.
        try {
            TransactionGuard guard(m_c);
            // Only the stored code is cut to 20 characters; Failed and BadDate list it in full.
            // Tariff and UET start at 0.
            InsertService(classKey, table.asString(QStringLiteral("NAME")).trimmed().left(150), code.left(20), 0, 0);
            guard.commit();
            ++result.Loaded;
        } catch (const Error &) {
            result.Failed << code;
        }
    }
    return result;
}
