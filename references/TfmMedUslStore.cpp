#include "references/TfmMedUslStore.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfTable.h"

#include <QHash>

#include <algorithm>


using namespace platform::db;

QVector<MedUslClassRow> TfmMedUslStore::Rows(ClientDataSet &classes)
{
    QVector<MedUslClassRow> rows;
    if (!classes.Active())
        return rows;
    classes.DisableControls();
    for (classes.First(); !classes.Eof(); classes.Next())
        rows << MedUslClassRow{classes.FieldByName(QStringLiteral("F_DISPLAY_NAME")).AsString(),
                               classes.FieldByName(QStringLiteral("F_N_LEFT")).AsInteger(),
                               classes.FieldByName(QStringLiteral("F_ID_REF")).AsInteger(),
                               classes.FieldByName(QStringLiteral("F_N_LEVEL")).AsInteger(),
                               classes.FieldByName(QStringLiteral("F_ID_PARENT")).AsInteger()};
    classes.EnableControls();
    return rows;
}

QVector<MedUslClassRow> TfmMedUslStore::Branch(const QVector<MedUslClassRow> &rows, int key)
{
    QVector<MedUslClassRow> branch;
    int level = -1;
    for (const MedUslClassRow &r : rows) {
        if (level < 0) {
            if (r.Key == key) {
                level = r.Level;
                branch << r;
            }
        } else if (r.Level > level) {
            branch << r;
        } else {
            break;
        }
    }
    return branch;
}

bool TfmMedUslStore::BranchIsWhole(const QVector<MedUslClassRow> &branch, const QVector<int> &treeKeys)
{
    if (branch.isEmpty() || branch.size() != treeKeys.size())
        return false;
    QHash<int, int> levels; // key -> level of the classes met so far
    for (int i = 0; i < branch.size(); ++i) {
        const MedUslClassRow &r = branch[i];
        if (r.Key != treeKeys[i])
            return false;
        if (i > 0 && (!levels.contains(r.Parent) || levels.value(r.Parent) != r.Level - 1))
            return false;
        levels.insert(r.Key, r.Level);
    }
    return true;
}

bool TfmMedUslStore::CanDrop(const QVector<MedUslClassRow> &rows, int dragged, int target, bool above)
{
    const auto branch = Branch(rows, dragged);
    if (branch.isEmpty() || branch.first().Level < 1)
        return false;
    for (const auto &r : branch)
        if (r.Key == target)
            return false;
    const auto it = std::find_if(rows.begin(), rows.end(), [target](const MedUslClassRow &r) { return r.Key == target; });
    if (it == rows.end() || it->Level < 1)
        return false;
    return above || branch.first().Parent != target;
}

std::pair<int, int> TfmMedUslStore::InsertClass(int parent, const QString &name, int typeIns, int key)
{
    const auto r = m_c.query(QStringLiteral("EXECUTE PROCEDURE REF_INS (?, ?, ?, ?)"),
                             {key > 0 ? QVariant(key) : QVariant(), parent, name, typeIns});
    if (r.rows.isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("REF_INS gave no row"));
    return {r.value(0, QStringLiteral("F_ID_REF")).toInt(), r.value(0, QStringLiteral("F_N_LEFT")).toInt()};
}

void TfmMedUslStore::RenameClass(int key, const QString &name)
{
    m_c.execute(QStringLiteral("EXECUTE PROCEDURE REF_UPD (?, ?)"), {key, name});
}

void TfmMedUslStore::DeleteClass(int key)
{
    m_c.execute(QStringLiteral("EXECUTE PROCEDURE REF_DEL (?)"), {key});
}

int TfmMedUslStore::InsertService(int classKey, const QString &name, const QString &code, double tariff, double uet)
{
    const auto r = m_c.query(QStringLiteral("EXECUTE PROCEDURE IND_INS (?, ?, ?, ?, ?)"),
                             {classKey, name, code, tariff, uet});
    return r.rows.isEmpty() ? 0 : r.rows.first().value(0).toInt();
}

void TfmMedUslStore::UpdateService(int key, const QString &name, const QString &code, double tariff, double uet)
{
    m_c.execute(QStringLiteral("EXECUTE PROCEDURE IND_UPD (?, ?, ?, ?, ?)"), {key, name, code, tariff, uet});
}

void TfmMedUslStore::DeleteService(int key)
{
    m_c.execute(QStringLiteral("EXECUTE PROCEDURE IND_DEL (?)"), {key});
}

void TfmMedUslStore::setServiceTrigger(bool active)
{
    TransactionGuard guard(m_c);
    m_c.execute(QStringLiteral("ALTER TRIGGER REF_BD0 ") + (active ? QStringLiteral("ACTIVE BEFORE DELETE POSITION 0")
                                                                   : QStringLiteral("INACTIVE BEFORE DELETE POSITION 0")));
    guard.commit();
}

void TfmMedUslStore::MoveBranch(const QVector<MedUslClassRow> &rows, int dragged, int target, bool above)
{
    if (!CanDrop(rows, dragged, target, above))
        throw Error(ErrorKind::Database, QStringLiteral("Drag/Drop: Dragged/Dropped MedService not found in ClientDataset"));
    const auto branch = Branch(rows, dragged);
    setServiceTrigger(false);
    try {
        TransactionGuard guard(m_c);
        RenameClass(dragged, QStringLiteral("MUST DELETE - DRAG/DROP"));
        for (const MedUslClassRow &r : branch) {
            if (r.Key == dragged)
                InsertClass(target, r.Name, above ? 1 : 0, r.Key);
            else
                InsertClass(r.Parent, r.Name, 0, r.Key);
        }
        guard.commit();
    } catch (...) {
        setServiceTrigger(true);
        throw;
    }
    setServiceTrigger(true);
}

bool TfmMedUslStore::HasDuplicates()
{
    return !m_c.query(QStringLiteral("SELECT FIRST 1 COALESCE(KOD_ALT, '') FROM INDUSL GROUP BY COALESCE(KOD_ALT, '') "
                                     "HAVING COUNT(*) > 1"))
                .rows.isEmpty();
}

void TfmMedUslStore::DeleteDuplicates()
{
    TransactionGuard guard(m_c);
    m_c.execute(QStringLiteral("DELETE FROM INDUSL T1 WHERE EXISTS (SELECT 1 FROM INDUSL T2 WHERE "
                               "COALESCE(T2.KOD_ALT, '') = COALESCE(T1.KOD_ALT, '') AND T2.ID_INDICES < T1.ID_INDICES)"));
    guard.commit();
}

int TfmMedUslStore::ClearNomenclature()
{
    TransactionGuard guard(m_c);
    const QString which = QStringLiteral("(UPPER(%1KOD_ALT) STARTING WITH 'A' OR UPPER(%1KOD_ALT) STARTING WITH 'B')");
    // Their classes, deepest first, so a class whose only sub-classes go
    // here becomes a leaf before its turn.
    QList<int> classes;
    const auto found = m_c.query(QStringLiteral("SELECT DISTINCT T1.REF_ID, T2.N_LEFT FROM INDUSL T1 JOIN TREEUSL T2 "
                                                "ON T2.ID_REF = T1.REF_ID WHERE ") +
                                 which.arg(QStringLiteral("T1.")) + QStringLiteral(" ORDER BY 2 DESC"));
    for (const auto &row : found.rows)
        classes << row.value(0).toInt();
    const int deleted = m_c.execute(QStringLiteral("DELETE FROM INDUSL WHERE ") + which.arg(QString()));
    for (const int key : classes) {
        if (key == kServicesRootKey)
            continue;
        const auto cls = m_c.query(QStringLiteral("SELECT N_LEFT, N_RIGHT FROM TREEUSL WHERE ID_REF = ?"), {key});
        if (cls.rows.isEmpty())
            continue;
        const bool leaf = cls.rows.first().value(1).toInt() == cls.rows.first().value(0).toInt() + 1;
        const bool empty = m_c.query(QStringLiteral("SELECT FIRST 1 1 FROM INDUSL WHERE REF_ID = ?"), {key}).rows.isEmpty();
        if (leaf && empty)
            DeleteClass(key);
    }
    guard.commit();
    return deleted;
}

bool TfmMedUslStore::Qualifies(const QVariant &datEnd, bool *valid)
{
    *valid = true;
    QDate date;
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
    return date >= QDate(2014, 12, 31);
}

TfmMedUslStore::LoadResult TfmMedUslStore::LoadNomenclature(platform::dbf::DbfTable &table, const QString &className)
{
    LoadResult result;
    int classKey = 0;
    {
        TransactionGuard guard(m_c);
        classKey = InsertClass(kServicesRootKey, className, 0).first;
        guard.commit();
    }
    const int datEnd = table.fieldIndex(QStringLiteral("DAT_END"));
    for (table.first(); !table.eof(); table.next()) {
        const QString code = table.asString(QStringLiteral("COD_USL")).trimmed();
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
        try {
            TransactionGuard guard(m_c);
            InsertService(classKey, table.asString(QStringLiteral("NAME")).trimmed().left(150), code.left(20), 0, 0);
            guard.commit();
            ++result.Loaded;
        } catch (const Error &) {
            result.Failed << code;
        }
    }
    return result;
}
