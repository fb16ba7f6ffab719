// The report catalogue's work on the report-tables database, without the
// window: the collections in display order (the node lists), the tables of
// a collection, the collection and table commands with their checks and
// messages, copy and assign of a workbook, and the in-use flag. It shows no
// box: a command leaves its box for the window (TakeBox), and a question
// asked mid-command goes to the window's Ask.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVector>

#include <initializer_list>
#include <utility>

#include <functional>
#include <optional>

class TDatamod;
namespace platform::db { class ClientDataSet; class Connection; }

namespace reports {

// One collection of the tree, by display position.
struct CollectionNode
{
    int kodFolder = 0;
    int npp = 0;
    QString nameId;
    QString name;
    QVariant storedName;  // NAMEFOLDER as read (NULL stays NULL)
    int level = 1;
};

class CatalogueRoutines
{
public:
    explicit CatalogueRoutines(TDatamod &datamod);

    // ---- the lists ---------------------------------------------------------
    // Reads the collections and all tables afresh (quSBR, quCAT with its
    // local index CAT_IND1); the tables' range is lifted.
    void Reload();
    const QVector<CollectionNode> &Nodes() const { return m_nodes; }
    int IndexOf(int kodFolder) const;
    // The tree of the outline: each node's parent (-1 at the top).
    QVector<int> Parents() const;
    // The nodes of a collection's block (itself and its sub-collections).
    int BlockSize(int node) const;
    int NextSibling(int node) const;      // -1 when none
    int PreviousSibling(int node) const;  // -1 when none
    bool HasChildren(int node) const { return BlockSize(node) > 1; }
    // quCAT limited to one collection's tables, in order, on the first.
    void ShowTablesOf(int kodFolder);
    platform::db::ClientDataSet &Tables() const { return *m_cat; }
    int Interval() const { return m_interval; }

    // The box the last command left for the window to show (a refusal, a
    // failure, a success), taken once; a command starts with none.
    std::optional<platform::ui::Message> TakeBox();
    // Asks the window's user `question` (Yes/No); true on Yes.
    using Ask = std::function<bool(const platform::ui::Message &question)>;

    // ---- collection commands ------------------------------------------------
    // Each first checks that the collection still exists ("Удаление раздела"
    // box and false when not); a database error leaves "Ошибка при работе с
    // разделами таблиц:" ("Разделы") and rolls back. The result is the
    // collection to select after the reload (KODFOLDER), nullopt when
    // nothing changed.
    std::optional<int> AddCollection(int selected, const QString &name);
    std::optional<int> RenameCollection(int node, const QString &name);
    // Refuses while a table of it is in use; asks before deleting.
    std::optional<int> DeleteCollection(int node, const Ask &ask);
    std::optional<int> MoveDown(int node);
    std::optional<int> MoveUp(int node);
    std::optional<int> MoveLeft(int node);   // one level up
    std::optional<int> MoveRight(int node);  // one level down
    // Whether the last command found the collection gone (the window reloads).
    bool FolderWasGone() const { return m_folderGone; }
    // Whether the last command was refused because another workstation
    // changed or deleted the row since the lists were read: the window
    // keeps what was typed.
    bool WasRefused() const { return m_refused; }
    static const QString &CollectionChangedText();
    static const QString &CollectionGoneText();
    static const QString &TableChangedText();
    // Refusals of commands whose lists or rows another desk changed since
    // they were read (the window reloads them).
    static const QString &CollectionsChangedText();
    static const QString &CollectionChangedBeforeDeleteText();
    static const QString &TablesChangedText();
    static const QString &TableChangedBeforeDeleteText();
    // The lock of the catalogue's order, in the connection's transaction:
    // every collection's row (kodFolder 0), or one collection's for its
    // tables; whether a row was there to lock.
    static bool LockCollections(platform::db::Connection &tab, int kodFolder = 0);

    // ---- table commands (on the current row of Tables()) --------------------
    // The new table's KODELMT, nullopt when nothing was added.
    std::optional<int> AddTable(int kodFolder, const QString &name, const QString &code);
    bool RenameTable(int kodFolder, const QString &name, const QString &code);
    // Asks before deleting.
    bool DeleteTable(int kodFolder, const Ask &ask);

    // ---- copy and assign ----------------------------------------------------
    // What the popup menu offers for the current table; leaves the in-use box.
    struct CopyState { bool copy = false; bool assign = false; };
    CopyState PopupState();
    void CopyTable();
    bool HasCopy() const;
    platform::db::ClientDataSet &CopyBuffer() const { return *m_copy; }
    // Asks before replacing a workbook.
    bool AssignTable(const Ask &ask);

    // ---- the report-table window's store ---------------------------------------
    // Writes the workbook of table `kodElmt` while the stored one is still
    // `read` (as the window loaded it; NULL for none): another desk's store
    // or deletion since throws Error(UpdateConflict) with WorkbookChangedText
    // or WorkbookGoneText and writes nothing.
    static void StoreWorkbook(platform::db::Connection &tab, int kodElmt, const QByteArray &workbook,
                              const QVariant &read);
    static const QString &WorkbookChangedText();
    static const QString &WorkbookGoneText();

    // ---- opening ------------------------------------------------------------
    // cdsF1Tables opened on the table, ReportCode set.
    void PrepareOpen(int kodElmt);
    // The in-use mark in a short transaction of its own; the failure leaves
    // "IndiceOperation Error:" and answers false. A table another desk has
    // deleted is not marked: "Выбранная таблица удалена другим
    // пользователем" is left, false, and WasRefused() tells it.
    bool SetInUse(int kodElmt, int inUse);
    // cdsF1Tables emptied and closed.
    void FinishOpen();

    // FILL_VEDRIS_TABLES in a transaction; leaves its failure or success box.
    bool BuildVedrisData();

private:
    class SbrKeys;
    class CatKeys;
    void begin();
    void leaveBox(const QString &text, const QString &caption,
                  platform::ui::MessageIcon icon = platform::ui::MessageIcon::None);
    bool folderExists(int kodFolder, const QString &caption);
    // `fromOrder`: the work's keys and levels come from the tree as read,
    // so it runs under the order's lock and only while the tree is unchanged.
    std::optional<int> collectionCommand(int node, const std::function<std::optional<int>()> &work,
                                         bool fromOrder = true);
    void execProc(const char *name, std::initializer_list<std::pair<const char *, QVariant>> inputs);
    std::optional<int> moveBlock(int node, int loPosition, int hiPosition, int newLevelDelta = 0);
    bool currentTableInUse() const;
    void writeReconcileLog(const QString &text) const;

    TDatamod &m_dm;
    platform::db::Connection &m_tab;
    platform::db::ClientDataSet *m_sbr;
    platform::db::ClientDataSet *m_cat;
    platform::db::ClientDataSet *m_copy;
    QVector<CollectionNode> m_nodes;
    int m_interval = 100;
    bool m_folderGone = false;
    bool m_refused = false;
    std::optional<platform::ui::Message> m_box;
};

// The reconcile log's file name, written in the program folder.
inline const QString kReconcileLogName = QStringLiteral("TempTAB_FieldValueList.Log");

} // namespace reports
