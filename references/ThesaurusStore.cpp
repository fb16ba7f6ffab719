#include "references/TTezaurusStore.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <algorithm>

#include <QHash>

using namespace platform::db;

QVector<TezaurusRow> TTezaurusStore::Rows(ClientDataSet &tree)
{
    QVector<TezaurusRow> rows;
    if (!tree.Active())
        return rows;
    const auto bookmark = tree.GetBookmark();
    tree.DisableControls();
    for (tree.First(); !tree.Eof(); tree.Next()) {
        TezaurusRow r;
        r.Name = tree.FieldByName(QStringLiteral("F_DISPLAY_NAME")).AsString();
        r.Code = tree.FieldByName(QStringLiteral("F_KOD_TEZ")).AsInteger();
        r.NLeft = tree.FieldByName(QStringLiteral("F_N_LEFT")).AsInteger();
        r.Key = tree.FieldByName(QStringLiteral("F_ID_DH_TEZAURUS_TREE")).AsInteger();
        r.Level = tree.FieldByName(QStringLiteral("F_N_LEVEL")).AsInteger();
        r.Parent = tree.FieldByName(QStringLiteral("F_ID_PARENT")).AsInteger();
        r.Type = tree.FieldByName(QStringLiteral("F_TYPE_ELEMENT")).AsInteger();
        rows << r;
    }
    if (tree.BookmarkValid(bookmark))
        tree.GotoBookmark(bookmark);
    tree.EnableControls();
    return rows;
}

QVector<TezaurusRow> TTezaurusStore::Branch(const QVector<TezaurusRow> &rows, int key)
{
    QVector<TezaurusRow> branch;
    int level = -1;
    for (const TezaurusRow &r : rows) {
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

bool TTezaurusStore::CanDrop(const QVector<TezaurusRow> &rows, int dragged, int target, bool above)
{
    const QVector<TezaurusRow> branch = Branch(rows, dragged);
    if (branch.isEmpty())
        return false;
    for (const TezaurusRow &r : branch)
        if (r.Key == target)
            return false;
    const auto it = std::find_if(rows.begin(), rows.end(), [target](const TezaurusRow &r) { return r.Key == target; });
    if (it == rows.end() || it->Level < 1)
        return false;
    if (!above && branch.first().Parent == target)
        return false;
    return true;
}

int TTezaurusStore::NextValueNumber(const QVariant &highest)
{
    if (!highest.isValid() || highest.isNull() || highest.toInt() < 1)
        return 10;
    return highest.toInt() / 10 * 10 + 10;
}

int TTezaurusStore::NewSectionCode()
{
    const auto r = m_c.query(QStringLiteral("select (max(T1.KOD_TEZ) + 1) as Field_1 from DH_TEZAURUS_TREE T1"));
    if (r.rows.isEmpty() || r.rows.first().value(0).isNull() || r.rows.first().value(0).toInt() < 1)
        return 1;
    return r.rows.first().value(0).toInt();
}

bool TTezaurusStore::CodeInUse(int code, int exceptKey)
{
    return !m_c.query(QStringLiteral("select ID_DH_TEZAURUS_TREE from DH_TEZAURUS_TREE   where (KOD_TEZ = "
                                     ":P_KOD_TEZ) and (ID_DH_TEZAURUS_TREE <> :P_ID_DH_TEZAURUS_TREE)"),
                      {{QStringLiteral("P_KOD_TEZ"), code}, {QStringLiteral("P_ID_DH_TEZAURUS_TREE"), exceptKey}})
                .rows.isEmpty();
}

QVariant TTezaurusStore::HighestValueNumber(int sectionKey)
{
    const auto r = m_c.query(QStringLiteral("select max(T1.NPP) as Field_1 from DH_TEZAURUS_DATA T1   where "
                                            "T1.DH_TEZAURUS_TREE_ID = :P_TREE_ID"),
                             {{QStringLiteral("P_TREE_ID"), sectionKey}});
    return r.rows.isEmpty() ? QVariant() : r.rows.first().value(0);
}

int TTezaurusStore::NewValueKey()
{
    const auto r = m_c.query(QStringLiteral("EXECUTE PROCEDURE DH_TEZAURUS_DATA_GEN_ID"));
    if (r.rows.isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("DH_TEZAURUS_DATA_GEN_ID gave no key"));
    return r.rows.first().value(0).toInt();
}

std::pair<int, int> TTezaurusStore::InsertSection(int key, int parent, const QString &name, int type, int typeIns,
                                                  int code)
{
    const auto r = m_c.query(QStringLiteral("EXECUTE PROCEDURE DH_TEZAURUS_TREE_INS (?, ?, ?, ?, ?, ?)"),
                             {key > 0 ? QVariant(key) : QVariant(), parent, name, type, typeIns, code});
    if (r.rows.isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("DH_TEZAURUS_TREE_INS gave no row"));
    return {r.value(0, QStringLiteral("F_ID_DH_TEZAURUS_TREE")).toInt(), r.value(0, QStringLiteral("F_N_LEFT")).toInt()};
}

void TTezaurusStore::UpdateSection(int key, const QString &name, int type, int code)
{
    m_c.execute(QStringLiteral("EXECUTE PROCEDURE DH_TEZAURUS_TREE_UPD (?, ?, ?, ?)"), {key, name, type, code});
}

void TTezaurusStore::DeleteSection(int key)
{
    m_c.execute(QStringLiteral("EXECUTE PROCEDURE DH_TEZAURUS_TREE_DEL (?)"), {key});
}

void TTezaurusStore::InsertValue(int key, int sectionKey, const QString &text, int npp)
{
    m_c.execute(QStringLiteral("INSERT INTO DH_TEZAURUS_DATA (ID_DH_TEZAURUS_DATA, DH_TEZAURUS_TREE_ID, ELEM_DATA, "
                               "NPP) VALUES (?, ?, ?, ?)"),
                {key, sectionKey, text, npp});
}

void TTezaurusStore::UpdateValue(int key, const QString &text, int npp)
{
    m_c.execute(QStringLiteral("UPDATE DH_TEZAURUS_DATA SET ELEM_DATA = ?, NPP = ? WHERE ID_DH_TEZAURUS_DATA = ?"),
                {text, npp, key});
}

void TTezaurusStore::DeleteValue(int key)
{
    m_c.execute(QStringLiteral("DELETE FROM DH_TEZAURUS_DATA WHERE ID_DH_TEZAURUS_DATA = ?"), {key});
}

QVector<TezaurusValue> TTezaurusStore::Values(int sectionKey)
{
    QVector<TezaurusValue> values;
    const auto r = m_c.query(QStringLiteral("SELECT ID_DH_TEZAURUS_DATA, ELEM_DATA, NPP FROM DH_TEZAURUS_DATA WHERE "
                                            "DH_TEZAURUS_TREE_ID = ? ORDER BY NPP, ID_DH_TEZAURUS_DATA"),
                             {sectionKey});
    for (int i = 0; i < r.rows.size(); ++i)
        values << TezaurusValue{r.value(i, QStringLiteral("ID_DH_TEZAURUS_DATA")).toInt(), sectionKey,
                                r.value(i, QStringLiteral("ELEM_DATA")).toString(),
                                r.value(i, QStringLiteral("NPP")).toInt()};
    return values;
}

int TTezaurusStore::CopyBranch(const QVector<TezaurusRow> &rows, int key)
{
    const QVector<TezaurusRow> branch = Branch(rows, key);
    if (branch.isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("Copying: copied element not found in ClientDataset"));
    TransactionGuard guard(m_c);
    QHash<int, int> newKeys;
    int copy = 0;
    for (const TezaurusRow &r : branch) {
        const int parent = r.Key == key ? 0 : newKeys.value(r.Parent, -1);
        if (parent < 0)
            throw Error(ErrorKind::Database, QStringLiteral("Copying: parent of %1 not copied").arg(r.Key));
        const int made = InsertSection(0, parent, r.Name, r.Type, 0, NewSectionCode()).first;
        newKeys.insert(r.Key, made);
        if (r.Key == key)
            copy = made;
        for (const TezaurusValue &v : Values(r.Key))
            InsertValue(NewValueKey(), made, v.Text, v.Npp);
    }
    guard.commit();
    return copy;
}

void TTezaurusStore::setValueTrigger(bool active)
{
    TransactionGuard guard(m_c);
    m_c.execute(QStringLiteral("ALTER TRIGGER DH_TEZAURUS_TREE_BD0 ") +
                (active ? QStringLiteral("ACTIVE BEFORE DELETE POSITION 0")
                        : QStringLiteral("INACTIVE BEFORE DELETE POSITION 0")));
    guard.commit();
}

void TTezaurusStore::MoveBranch(const QVector<TezaurusRow> &rows, int dragged, int target, bool above)
{
    if (!CanDrop(rows, dragged, target, above))
        throw Error(ErrorKind::Database, QStringLiteral("Drag/Drop: Dragged/Dropped MedService not found in ClientDataset"));
    const QVector<TezaurusRow> branch = Branch(rows, dragged);
    setValueTrigger(false);
    try {
        TransactionGuard guard(m_c);
        m_c.execute(QStringLiteral("EXECUTE PROCEDURE DH_TEZAURUS_TREE_UPD (?, ?, ?, ?)"),
                    {dragged, kMustDelete, branch.first().Type, branch.first().Code});
        for (const TezaurusRow &r : branch) {
            if (r.Key == dragged)
                InsertSection(r.Key, target, r.Name, r.Type, above ? 1 : 0, r.Code);
            else
                InsertSection(r.Key, r.Parent, r.Name, r.Type, 0, r.Code);
        }
        guard.commit();
    } catch (...) {
        setValueTrigger(true);
        throw;
    }
    setValueTrigger(true);
}
