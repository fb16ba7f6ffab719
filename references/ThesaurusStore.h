// The thesaurus's writes without the window: section codes, value numbers,
// the nested-set procedures, and the copy of a branch (the move is
// NestedSetStore's). Every routine runs on the connection's open
// transaction, or in one of its own, and throws platform::db::Error.
#pragma once

#include "references/NestedSetStore.h"

#include <QVariant>

struct ThesaurusValue
{
    int Key = 0;
    int SectionKey = 0;
    QString Text;
    int Npp = 0;
};

// A section is a NestedSetRow with its code and data type.
using ThesaurusSection = NestedSetRow;

class ThesaurusStore : public NestedSetStore
{
public:
    explicit ThesaurusStore(platform::db::Connection &connection);

    // The columns of the tree dataset (DH_TEZAURUS_TREE_GET).
    static const NestedSetColumns Columns;
    // The rows of the tree dataset in its order (root included).
    static QVector<ThesaurusSection> Rows(platform::db::ClientDataSet &tree) { return NestedSetStore::Rows(tree, Columns); }
    // The number proposed for a new value after `highest`: the next multiple of 10.
    static int NextValueNumber(const QVariant &highest);

    int NewSectionCode();                  // highest code + 1, at least 1
    bool CodeInUse(int code, int exceptKey); // by another section
    QVariant HighestValueNumber(int sectionKey);
    int NewValueKey();
    // DH_TEZAURUS_TREE_INS; `key` 0 asks for a new one. Returns the key and N_LEFT.
    std::pair<int, int> InsertSection(int key, int parent, const QString &name, int type, int typeIns, int code);
    // Name, type and code compared with the section as the tree read it
    // (`read`): another desk's change or deletion since throws
    // Error(UpdateConflict) with the book's text and writes nothing.
    void UpdateSection(int key, const QString &name, int type, int code, const ThesaurusSection &read);
    // Deletes the section with the sections and values below it while it
    // is as the tree showed it (`below`: the sections under it; `values`:
    // its own values): else Error(UpdateConflict, kSectionDeleteChangedText).
    // False when it is gone already.
    bool DeleteSection(const NestedSetRow &shown, const QVector<int> &below, const QVector<int> &values);
    void InsertValue(int key, int sectionKey, const QString &text, int npp);
    // The value's text and number, compared with them as the window read
    // them: another desk's change or deletion since throws
    // Error(UpdateConflict) and writes nothing.
    void UpdateValue(int key, const QString &text, int npp, const QVariant &readText, const QVariant &readNpp);
    // While it still holds the text and number read; one another desk
    // changed since is kept (Error UpdateConflict).
    void DeleteValue(int key, const QVariant &readText, const QVariant &readNpp);
    QVector<ThesaurusValue> Values(int sectionKey);

    // Copies a top-level section with its branch and values as the last
    // top-level section with new keys and codes; returns the copy's key.
    int CopyBranch(const QVector<ThesaurusSection> &rows, int key);

protected:
    void PutAside(const NestedSetRow &row) override;
    void InsertAgain(const NestedSetRow &row, int parent, int typeIns) override;
};
