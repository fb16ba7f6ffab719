/*
 * Reads and writes the thesaurus tables: sections go through stored procedures that keep the
 * nested set, values through plain SQL. The updates and deletes also take what the caller read
 * earlier, so that a row changed in the meantime is not overwritten. PutAside and InsertAgain are
 * the steps that NestedSetStore calls when it moves a branch. CopyBranch combines the single
 * inserts in a transaction of its own.
 */
#include "references/ThesaurusStore.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QHash>

using namespace platform::db;

// The names are given by position, so their order has to follow the members of NestedSetColumns.
const NestedSetColumns ThesaurusStore::Columns{
    QStringLiteral("F_DISPLAY_NAME"), QStringLiteral("F_N_LEFT"),  QStringLiteral("F_ID_DH_TEZAURUS_TREE"),
    QStringLiteral("F_N_LEVEL"),      QStringLiteral("F_ID_PARENT"), QStringLiteral("F_KOD_TEZ"),
    QStringLiteral("F_TYPE_ELEMENT")};

ThesaurusStore::ThesaurusStore(Connection &connection)
    : NestedSetStore(connection, QStringLiteral("DH_TEZAURUS_TREE_BD0"))
{
}

int ThesaurusStore::NextValueNumber(const QVariant &highest)
{
    if (!highest.isValid() || highest.isNull() || highest.toInt() < 1)
        return 10;
    // Integer division drops the last digit before 10 is added: 17 gives 20, 20 gives 30 and 5
    // gives 10. Null, zero and negative numbers have already returned 10.
    return highest.toInt() / 10 * 10 + 10;
}

int ThesaurusStore::NewSectionCode()
{
    const auto r = m_c.query(QStringLiteral("select (max(T1.KOD_TEZ) + 1) as Field_1 from DH_TEZAURUS_TREE T1"));
    // Over an empty table max is NULL, and so is NULL + 1; the first code is then 1. A highest
    // code of 41 gives 42.
    if (r.rows.isEmpty() || r.rows.first().value(0).isNull() || r.rows.first().value(0).toInt() < 1)
        return 1;
    return r.rows.first().value(0).toInt();
}

bool ThesaurusStore::CodeInUse(int code, int exceptKey)
{
    // Leaving out exceptKey lets a section keep its own code when it is edited. A section that is
    // not stored yet has no key, and Import passes 0 for it.
    return !m_c.query(QStringLiteral("select ID_DH_TEZAURUS_TREE from DH_TEZAURUS_TREE   where (KOD_TEZ = "
                                     ":P_KOD_TEZ) and (ID_DH_TEZAURUS_TREE <> :P_ID_DH_TEZAURUS_TREE)"),
                      {{QStringLiteral("P_KOD_TEZ"), code}, {QStringLiteral("P_ID_DH_TEZAURUS_TREE"), exceptKey}})
                .rows.isEmpty();
}

QVariant ThesaurusStore::HighestValueNumber(int sectionKey)
{
    const auto r = m_c.query(QStringLiteral("select max(T1.NPP) as Field_1 from DH_TEZAURUS_DATA T1   where "
                                            "T1.DH_TEZAURUS_TREE_ID = :P_TREE_ID"),
                             {{QStringLiteral("P_TREE_ID"), sectionKey}});
    // For a section without values max yields a row holding NULL; NextValueNumber takes that, or
    // an invalid variant, as the start and proposes 10.
    return r.rows.isEmpty() ? QVariant() : r.rows.first().value(0);
}

int ThesaurusStore::NewValueKey()
{
    const auto r = m_c.query(QStringLiteral("EXECUTE PROCEDURE DH_TEZAURUS_DATA_GEN_ID"));
    if (r.rows.isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("DH_TEZAURUS_DATA_GEN_ID gave no key"));
    return r.rows.first().value(0).toInt();
}

std::pair<int, int> ThesaurusStore::InsertSection(int key, int parent, const QString &name, int type, int typeIns,
                                                  int code)
{
    // The parameters are positional. A key of 0 or below is sent as NULL, which asks the procedure
    // for a new key; InsertAgain passes a real one to keep it.
    const auto r = m_c.query(QStringLiteral("EXECUTE PROCEDURE DH_TEZAURUS_TREE_INS (?, ?, ?, ?, ?, ?)"),
                             {key > 0 ? QVariant(key) : QVariant(), parent, name, type, typeIns, code});
    if (r.rows.isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("DH_TEZAURUS_TREE_INS gave no row"));
    return {r.value(0, QStringLiteral("F_ID_DH_TEZAURUS_TREE")).toInt(), r.value(0, QStringLiteral("F_N_LEFT")).toInt()};
}

void ThesaurusStore::UpdateSection(int key, const QString &name, int type, int code, const ThesaurusSection &read)
{
    // The tree reads a missing name as empty and a missing number as 0.
    const QString zero = QStringLiteral("COALESCE(%1, 0)");
    // Each set takes the column, the new value, the value read and the SQL form in which the
    // stored value is compared. Without COALESCE a NULL in the table would never equal the '' or 0
    // the tree made of it, and an unchanged section would look changed.
    writeEditedRow(m_c,
                   EditedRow(QStringLiteral("DH_TEZAURUS_TREE"))
                       .key(QStringLiteral("ID_DH_TEZAURUS_TREE"), key)
                       .set(QStringLiteral("DISPLAY_NAME"), name, nestedSetText(read.Name), QStringLiteral("COALESCE(%1, '')"))
                       .set(QStringLiteral("TYPE_ELEMENT"), type, read.Type, zero)
                       .set(QStringLiteral("KOD_TEZ"), code, read.Code, zero),
                   QString::fromUtf8(kSectionChangedText), QString::fromUtf8(kSectionGoneText));
}

bool ThesaurusStore::DeleteSection(const NestedSetRow &shown, const QVector<int> &below, const QVector<int> &values)
{
    // The check comes before the delete because the procedure is given nothing but the key and
    // cannot compare anything itself. The query fetches the keys of the section's present values,
    // to be held against `values`.
    if (!holdAsShown({QStringLiteral("DH_TEZAURUS_TREE"), QStringLiteral("ID_DH_TEZAURUS_TREE"), shown, true, below,
                      QStringLiteral("SELECT ID_DH_TEZAURUS_DATA FROM DH_TEZAURUS_DATA WHERE DH_TEZAURUS_TREE_ID = ?"),
                      values}))
        return false;
    m_c.execute(QStringLiteral("EXECUTE PROCEDURE DH_TEZAURUS_TREE_DEL (?)"), {shown.Key});
    return true;
}

void ThesaurusStore::InsertValue(int key, int sectionKey, const QString &text, int npp)
{
    m_c.execute(QStringLiteral("INSERT INTO DH_TEZAURUS_DATA (ID_DH_TEZAURUS_DATA, DH_TEZAURUS_TREE_ID, ELEM_DATA, "
                               "NPP) VALUES (?, ?, ?, ?)"),
                {key, sectionKey, text, npp});
}

void ThesaurusStore::UpdateValue(int key, const QString &text, int npp, const QVariant &readText,
                                 const QVariant &readNpp)
{
    // The values read arrive as QVariant, so NULL can be told from an empty text or 0, and no
    // COALESCE is needed as it is in UpdateSection.
    platform::db::writeEditedRow(m_c, platform::db::EditedRow(QStringLiteral("DH_TEZAURUS_DATA"))
                                          .key(QStringLiteral("ID_DH_TEZAURUS_DATA"), key)
                                          .set(QStringLiteral("ELEM_DATA"), text, readText)
                                          .set(QStringLiteral("NPP"), npp, readNpp));
}

void ThesaurusStore::DeleteValue(int key, const QVariant &readText, const QVariant &readNpp)
{
    platform::db::deleteEditedRow(m_c, platform::db::EditedRow(QStringLiteral("DH_TEZAURUS_DATA"))
                                           .key(QStringLiteral("ID_DH_TEZAURUS_DATA"), key)
                                           .asRead(QStringLiteral("ELEM_DATA"), readText)
                                           .asRead(QStringLiteral("NPP"), readNpp));
}

QVector<ThesaurusValue> ThesaurusStore::Values(int sectionKey)
{
    QVector<ThesaurusValue> values;
    // The key as second sort column gives values with equal numbers a fixed order.
    const auto r = m_c.query(QStringLiteral("SELECT ID_DH_TEZAURUS_DATA, ELEM_DATA, NPP FROM DH_TEZAURUS_DATA WHERE "
                                            "DH_TEZAURUS_TREE_ID = ? ORDER BY NPP, ID_DH_TEZAURUS_DATA"),
                             {sectionKey});
    for (int i = 0; i < r.rows.size(); ++i)
        values << ThesaurusValue{r.value(i, QStringLiteral("ID_DH_TEZAURUS_DATA")).toInt(), sectionKey,
                                r.value(i, QStringLiteral("ELEM_DATA")).toString(),
                                r.value(i, QStringLiteral("NPP")).toInt()};
    return values;
}

int ThesaurusStore::CopyBranch(const QVector<ThesaurusSection> &rows, int key)
{
    // An empty branch means the key is not among the rows given; this throws before a transaction
    // is started.
    const QVector<ThesaurusSection> branch = Branch(rows, key);
    if (branch.isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("Copying: copied element not found in ClientDataset"));
    TransactionGuard guard(m_c);
    // Maps each source key to the key of its copy, so that children can be hung under the copied
    // parent.
    QHash<int, int> newKeys;
    int copy = 0;
    for (const ThesaurusSection &r : branch) {
        // The branch's top goes under parent 0 whatever its own parent is. Copying 7 with its
        // child 9: 7 is inserted under 0 and gets, say, 50; 9 has parent 7, looks it up and goes
        // under 50. A parent not yet copied gives -1 and stops the copy, so parents must come
        // before their children.
        const int parent = r.Key == key ? 0 : newKeys.value(r.Parent, -1);
        if (parent < 0)
            throw Error(ErrorKind::Database, QStringLiteral("Copying: parent of %1 not copied").arg(r.Key));
        // The code is asked for anew for each section, after the previous insert, so the copies
        // get different codes: from a highest code of 41 they run 42, 43 and on.
        const int made = InsertSection(0, parent, r.Name, r.Type, 0, NewSectionCode()).first;
        newKeys.insert(r.Key, made);
        if (r.Key == key)
            copy = made;
        // Values are read from the database, as the tree rows do not hold them, and keep their
        // text and number. Unlike Import, this does not look at the section's type.
        for (const ThesaurusValue &v : Values(r.Key))
            InsertValue(NewValueKey(), made, v.Text, v.Npp);
    }
    guard.commit();
    return copy;
}

void ThesaurusStore::PutAside(const NestedSetRow &row)
{
    // The procedure takes the branch out under this name, while the section
    // is still as the tree showed it.
    m_c.execute(QStringLiteral("EXECUTE PROCEDURE DH_TEZAURUS_TREE_UPD (?, ?, ?, ?, ?, ?, ?)"),
                {row.Key, kMustDelete, row.Type, row.Code, nestedSetText(row.Name), row.Type, row.Code});
}

void ThesaurusStore::InsertAgain(const NestedSetRow &row, int parent, int typeIns)
{
    // Passes the old key, so the values that refer to the section by it still match; the new key
    // and left number returned are not needed.
    InsertSection(row.Key, parent, row.Name, row.Type, typeIns, row.Code);
}
