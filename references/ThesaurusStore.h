// The thesaurus's writes without the window: section codes, value numbers,
// the nested-set procedures, and the copy and move of a branch. Every
// routine runs on the connection's open transaction, or in one of its own,
// and throws platform::db::Error.
#pragma once

#include <QString>
#include <QVector>

namespace platform::db { class ClientDataSet; class Connection; }

// One section row of the tree dataset (DH_TEZAURUS_TREE_GET).
struct TezaurusRow
{
    QString Name;
    int Code = 0;
    int NLeft = 0;
    int Key = 0;
    int Level = 0;
    int Parent = 0;
    int Type = 0;
};

struct TezaurusValue
{
    int Key = 0;
    int SectionKey = 0;
    QString Text;
    int Npp = 0;
};

inline const QString kMustDelete = QStringLiteral("MUST DELETE - DRAG/DROP");

class TTezaurusStore
{
public:
    explicit TTezaurusStore(platform::db::Connection &connection) : m_c(connection) {}

    // The rows of the tree dataset in its order (root included).
    static QVector<TezaurusRow> Rows(platform::db::ClientDataSet &tree);
    // The section and every section below it, in tree order.
    static QVector<TezaurusRow> Branch(const QVector<TezaurusRow> &rows, int key);
    // The drop rules of a drag: above a section (before it, on its level) or
    // on it (its last child); never on itself, below it, or on its parent.
    static bool CanDrop(const QVector<TezaurusRow> &rows, int dragged, int target, bool above);
    // The number proposed for a new value after `highest`: the next multiple of 10.
    static int NextValueNumber(const QVariant &highest);

    int NewSectionCode();                  // highest code + 1, at least 1
    bool CodeInUse(int code, int exceptKey); // by another section
    QVariant HighestValueNumber(int sectionKey);
    int NewValueKey();
    // DH_TEZAURUS_TREE_INS; `key` 0 asks for a new one. Returns the key and N_LEFT.
    std::pair<int, int> InsertSection(int key, int parent, const QString &name, int type, int typeIns, int code);
    void UpdateSection(int key, const QString &name, int type, int code);
    void DeleteSection(int key);
    void InsertValue(int key, int sectionKey, const QString &text, int npp);
    void UpdateValue(int key, const QString &text, int npp);
    void DeleteValue(int key);
    QVector<TezaurusValue> Values(int sectionKey);

    // Copies a top-level section with its branch and values as the last
    // top-level section with new keys and codes; returns the copy's key.
    int CopyBranch(const QVector<TezaurusRow> &rows, int key);
    // Moves the branch of `dragged` above or onto `target`, keeping keys,
    // codes and values. The delete trigger is off while the branch is out
    // of the nested set and is switched on again also when the move fails.
    void MoveBranch(const QVector<TezaurusRow> &rows, int dragged, int target, bool above);

private:
    void setValueTrigger(bool active);
    platform::db::Connection &m_c;
};
