/*
 * Changes the report catalogue, collections in SBR and their tables in CAT, while other users may
 * be changing it too. Reload reads the collections into m_nodes, a flat list whose levels alone
 * form the tree, and the tables into m_cat, which ShowTablesOf narrows to one collection. A
 * command clears the last outcome with begin, checks rights and position, then writes inside a
 * transaction. A failure returns an empty or false result and leaves its reason in m_box,
 * m_refused or m_folderGone. After a collection command m_nodes must be read again by Reload,
 * while a successful table command updates m_cat itself.
 */
#include "reports/CatalogueRoutines.h"

#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/ReferenceRoutines.h"
#include "core/routines/WriteLocks.h"
#include "platform/db/Errors.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/ExceptionText.h"
#include "platform/db/dataset/StoredProc.h"
#include "reports/CatalogueOrder.h"

#include <QDateTime>
#include <QFile>
#include <QTextStream>

#include <set>
#include <tuple>
#include <utility>

using platform::db::ClientDataSet;
namespace ui = platform::ui;

namespace reports {

namespace {

// A local index of m_cat over KODFOLDER and NPP: the first field lets ShowTablesOf cut out one
// collection, the second puts its tables in key order.
const QString kIndex = QStringLiteral("CAT_IND1");
const QString kTableBusy = QStringLiteral("Таблица занята другим пользователем");
const QString kTableGone = QStringLiteral("Выбранная таблица удалена другим пользователем");
// Thrown as an UpdateConflict in DeleteCollection, so the user reads this sentence alone, without
// the error's kind name in front.
const QString kCollectionBusy = QStringLiteral("Сборник занят другими пользователями");

// Takes Latin-1 only, which is enough for field, procedure and data set names. Russian texts have
// to go through QStringLiteral instead.
QString F(const char *name) { return QString::fromLatin1(name); }

// Sentence, the error's kind name, two blanks and its message.
QString withKind(const QString &sentence, const std::exception &e)
{
    return sentence + platform::db::exceptionKindName(e) + QStringLiteral("  ") + platform::db::exceptionMessage(e);
}

// The caller picks the default button: deleting a collection with all its tables defaults to No,
// while deleting one table or replacing its workbook defaults to Yes.
ui::Message question(const QString &text, ui::MessageButton defaultButton)
{
    ui::Message m;
    m.caption = ui::kConfirmCaption;
    m.text = text;
    m.icon = ui::MessageIcon::Question;
    m.buttons = ui::MessageButton::Yes | ui::MessageButton::No;
    m.defaultButton = defaultButton;
    return m;
}

bool mayEdit() { return CurrentUser.REPORTS_EDIT; }
// Moving asks for more than editing: the edit right and user ID 0 together. The commands test this
// before they touch the database.
bool mayMove() { return CurrentUser.REPORTS_EDIT && CurrentUser.ID == 0; }

// Rows as (key, order key, level): the stored order compared with the one read.
using OrderRows = std::set<std::tuple<int, int, int>>;

// A set is compared, so the queries need no ORDER BY. The third column is read only if the query
// returns one. For CAT it does not, the level becomes 0, and AddTable puts the same 0 in its own
// rows; any other filler there would make each comparison of a non-empty list fail.
OrderRows storedOrder(platform::db::Connection &tab, const QString &sql, const platform::db::Params &params)
{
    OrderRows out;
    for (const auto &row : tab.query(sql, params).rows)
        out.insert({row.value(0).toInt(), row.value(1).toInt(), row.size() > 2 ? row.value(2).toInt() : 0});
    return out;
}

} // namespace

// The collections' keys: a key set is stored at once (UPDATE_SBR), and the
// node lists follow.
class CatalogueRoutines::SbrKeys : public OrderKeyList
{
public:
    // Works directly on the owner's m_nodes, so a position here is a position in the tree, and a
    // key changed through this list is seen at once by code that reads m_nodes.
    explicit SbrKeys(CatalogueRoutines &r) : m_r(r) {}
    int count() const override { return int(m_r.m_nodes.size()); }
    int key(int i) const override { return m_r.m_nodes.at(i).npp; }
    void setKey(int i, int key) override
    {
        // Stored first, copied to the node second: if the procedure throws, the node still has its
        // old key.
        m_r.execProc("spSBRUpdNPP", {{"KOD_FOLDER", m_r.m_nodes[i].kodFolder}, {"NPP_NEW", key}});
        m_r.m_nodes[i].npp = key;
    }
    void renumber(int interval) override
    {
        // The nodes are not read back but given the same numbers by position, with interval 10 the
        // keys 10, 20, 30 and so on. That holds only while m_nodes has the stored order, which
        // collectionCommand has compared before the work starts.
        m_r.execProc("spRenumSBR", {{"INTERVAL", interval}});
        for (int i = 0; i < m_r.m_nodes.size(); ++i)
            m_r.m_nodes[i].npp = interval * (i + 1);
    }

private:
    CatalogueRoutines &m_r;
};

// The keys of one collection's tables (UPDATE_CAT, RENUM_CAT).
class CatalogueRoutines::CatKeys : public OrderKeyList
{
public:
    CatKeys(CatalogueRoutines &r, int kodFolder) : m_r(r), m_folder(kodFolder) {}
    // Parallel arrays that the caller fills before use, as AddTable does from the grid:
    // elements[i] is the KODELMT whose key is keys[i]. The count comes from keys, so a missing
    // element would show up only in setKey.
    QVector<int> elements, keys;
    int count() const override { return int(keys.size()); }
    int key(int i) const override { return keys.at(i); }
    void setKey(int i, int key) override
    {
        // Only the stored row and this list are changed. The grid keeps its old keys until
        // AddTable reopens m_cat.
        m_r.execProc("spCatUpdNPP", {{"KOD_ELMT", elements.at(i)}, {"NPP", key}});
        keys[i] = key;
    }
    void renumber(int interval) override
    {
        m_r.execProc("spRenumCAT", {{"KOD_FOLDER", m_folder}, {"INTERVAL", interval}});
        for (int i = 0; i < keys.size(); ++i)
            keys[i] = interval * (i + 1);
    }

private:
    CatalogueRoutines &m_r;
    int m_folder;
};

// The two lists belong to the data module and are shared with whoever else asks for them by name.
// Only the copy buffer is created here.
CatalogueRoutines::CatalogueRoutines(TDatamod &datamod)
    : m_dm(datamod)
    , m_tab(datamod.SQLConnectF1Tables)
    , m_sbr(datamod.dataSet(F("quSBR")))
    , m_cat(datamod.dataSet(F("quCAT")))
    , m_copy(new ClientDataSet(&datamod))
{
    // The grid's rows follow the table commands locally, never applied.
    m_cat->ReadOnly = false;
    // The copy buffer: quCAT's fields and the workbook.
    using platform::db::FieldType;
    m_copy->setObjectName(F("cdsCopyTable"));
    m_copy->AddFieldDef(F("NPP"), FieldType::Integer);
    m_copy->AddFieldDef(F("KODFOLDER"), FieldType::Integer);
    m_copy->AddFieldDef(F("KODELMT"), FieldType::Integer);
    // The same 140 characters to which CopiedTableName cuts a name.
    m_copy->AddFieldDef(F("NAMEFOLDER"), FieldType::String, 140);
    m_copy->AddFieldDef(F("KODALT"), FieldType::String, 20);
    m_copy->AddFieldDef(F("KODSPIS"), FieldType::Integer);
    m_copy->AddFieldDef(F("ISINUSE"), FieldType::Integer);
    m_copy->AddFieldDef(F("PAROL"), FieldType::String, 8);
    m_copy->AddFieldDef(F("TYPEUSE"), FieldType::Integer);
    m_copy->AddFieldDef(F("TABF1"), FieldType::Blob);
    // Makes the buffer an open, empty data set, so HasCopy can ask IsEmpty before anything has
    // been copied.
    m_copy->CreateDataSet();
}

// ---- the lists ------------------------------------------------------------

void CatalogueRoutines::Reload()
{
    // Closing first makes Open run the query again. The order in which quSBR returns its rows
    // becomes the order of m_nodes, and the positions passed to the commands are indexes into that
    // list, so a position kept from before a Reload may point to another collection.
    m_sbr->Close();
    m_sbr->Open();
    m_nodes.clear();
    for (m_sbr->First(); !m_sbr->Eof(); m_sbr->Next()) {
        CollectionNode n;
        n.kodFolder = m_sbr->FieldByName(F("KODFOLDER")).AsInteger();
        n.npp = m_sbr->FieldByName(F("NPP")).AsInteger();
        n.nameId = m_sbr->FieldByName(F("NAMEID")).AsString();
        n.name = m_sbr->FieldByName(F("NAMEFOLDER")).AsString();
        // The field's value as read is kept beside the display text, because RenameCollection and
        // DeleteCollection compare it with the stored row to notice a change by another user.
        n.storedName = m_sbr->FieldByName(F("NAMEFOLDER")).Value();
        n.level = m_sbr->FieldByName(F("NLEVEL")).AsInteger();
        m_nodes << n;
    }
    m_cat->Close();
    m_cat->Open();
    // Reload runs repeatedly on the same data set, so the index is added only if it is not there
    // yet.
    if (!m_cat->IndexExists(kIndex))
        m_cat->AddIndex(kIndex, F("KODFOLDER;NPP"));
    // Chosen again after each reopening of m_cat in this class. No range is set here: the tables
    // of one collection appear once ShowTablesOf is called.
    m_cat->SetIndexName(kIndex);
}

// Turns a KODFOLDER back into a position, or -1 if the collection is not in the list. The
// collection commands return a KODFOLDER for this reason: it stays valid after a Reload, when
// positions may have shifted.
int CatalogueRoutines::IndexOf(int kodFolder) const
{
    for (int i = 0; i < m_nodes.size(); ++i)
        if (m_nodes[i].kodFolder == kodFolder)
            return i;
    return -1;
}

// Worked out anew on each call from the levels, so there are no stored parent links to keep in
// step with moves. A top-level node gets -1.
QVector<int> CatalogueRoutines::Parents() const
{
    QVector<int> levels;
    for (const CollectionNode &n : m_nodes)
        levels << n.level;
    return OutlineParents(levels);
}

// Counts the node and the run of deeper nodes right after it, which is its whole subtree. With
// levels 1, 2, 3, 2, 1 the block of node 0 ends at position 4 and has size 4; the block of node 1
// ends at position 3 and has size 2. A node without children gives 1.
int CatalogueRoutines::BlockSize(int node) const
{
    int end = node + 1;
    while (end < m_nodes.size() && m_nodes[end].level > m_nodes[node].level)
        ++end;
    return end - node;
}

// The node after the block is either a sibling or something higher up. With levels 1, 2, 1 the
// next sibling of node 0 is node 2, while node 1 gets -1 because the node after it has level 1.
int CatalogueRoutines::NextSibling(int node) const
{
    const int next = node + BlockSize(node);
    return next < m_nodes.size() && m_nodes[next].level == m_nodes[node].level ? next : -1;
}

// Walks back over deeper nodes, which belong to an earlier sibling, until it meets the same level
// or a higher one. With levels 1, 2, 2, 1 node 3 passes nodes 2 and 1 and finds node 0; node 1
// meets its parent at once and gets -1.
int CatalogueRoutines::PreviousSibling(int node) const
{
    for (int k = node - 1; k >= 0; --k) {
        if (m_nodes[k].level == m_nodes[node].level)
            return k;
        if (m_nodes[k].level < m_nodes[node].level)
            return -1;
    }
    return -1;
}

void CatalogueRoutines::ShowTablesOf(int kodFolder)
{
    if (!m_cat->Active())
        return;
    // Start and end of the range are the same single value, matched against the first field of
    // kIndex, so that index must be the current one. AddTable depends on this range: it takes the
    // rows it sees in m_cat for the tables of its collection.
    m_cat->SetRange(QVariantList{kodFolder}, QVariantList{kodFolder});
    m_cat->First();
}

// ---- helpers --------------------------------------------------------------

void CatalogueRoutines::leaveBox(const QString &text, const QString &caption, ui::MessageIcon icon)
{
    // There is one box at a time, and a later call replaces an earlier one.
    ui::Message m;
    m.caption = caption;
    m.text = text;
    m.icon = icon;
    m_box = m;
}

// Has to come first in a command, before any early return. Otherwise a command refused for lack of
// rights would still show the flags and the box of the command before it.
void CatalogueRoutines::begin()
{
    m_folderGone = false;
    m_refused = false;
    m_box.reset();
}

std::optional<ui::Message> CatalogueRoutines::TakeBox()
{
    // Handing the box over also empties it, so a message is shown once and a second call returns
    // nothing.
    return std::exchange(m_box, std::nullopt);
}

// For procedures that are only given inputs. Where the new row's key has to be read back, as in
// AddCollection and AddTable, the parameters are set by hand. No transaction is opened here, so
// the call belongs to the one its caller holds.
void CatalogueRoutines::execProc(const char *name, std::initializer_list<std::pair<const char *, QVariant>> inputs)
{
    StoredProc *sp = m_dm.storedProc(F(name));
    for (const auto &[param, value] : inputs)
        sp->ParamByName(F(param)).Value = value;
    sp->ExecProc();
}

// An early check that gives the user a clear message. It takes no lock, so the collection can
// still disappear afterwards; the commands find that out when they compare or write inside their
// transaction.
bool CatalogueRoutines::folderExists(int kodFolder, const QString &caption)
{
    QString message;
    if (ReferenceRoutines(m_dm).CheckReportFolderExists(kodFolder, message))
        return true;
    m_folderGone = true;
    leaveBox(message, caption);
    return false;
}

// The common frame of the collection commands: a check that the collection exists (skipped for
// node -1), a transaction, the comparison with the stored order, then the caller's work. The
// result is the KODFOLDER to select next. With an empty result the transaction was either never
// begun or rolled back, and a box has been left.
std::optional<int> CatalogueRoutines::collectionCommand(int node, const std::function<std::optional<int>()> &work,
                                                         bool fromOrder)
{
    if (node >= 0 && !folderExists(m_nodes.at(node).kodFolder, QStringLiteral("Удаление раздела")))
        return std::nullopt;
    platform::db::TransactionGuard guard(m_tab);
    try {
        if (fromOrder) {
            // Keys and levels are worked out from the tree as read: only
            // while it is still the stored one, under the order's lock.
            LockCollections(m_tab);
            // The lock must come before this comparison. Compared first and locked afterwards, the
            // order could change in between, and the keys would be worked out from a tree that is
            // no longer stored.
            OrderRows read;
            for (const CollectionNode &n : m_nodes)
                read.insert({n.kodFolder, n.npp, n.level});
            // A collection added, removed, moved or given another level elsewhere makes the sets
            // differ. A changed name does not, so DeleteCollection and RenameCollection check the
            // name themselves.
            if (storedOrder(m_tab, QStringLiteral("SELECT KODFOLDER, NPP, NLEVEL FROM SBR"), {}) != read)
                throw platform::db::Error(platform::db::ErrorKind::UpdateConflict, CollectionsChangedText());
        }
        // If the work throws, commit is not reached, and procedures already run, such as a
        // renumbering, are undone with the rest.
        const std::optional<int> select = work();
        guard.commit();
        return select;
    } catch (const platform::db::Error &e) {
        guard.rollback();
        // A conflict is an expected outcome: its message is already a full sentence for the user,
        // and m_refused lets the caller tell it from a database error, which is shown with its
        // kind name.
        if (e.kind() == platform::db::ErrorKind::UpdateConflict) {
            m_refused = true;
            leaveBox(e.message(), QStringLiteral("Разделы"));
        } else {
            leaveBox(withKind(QStringLiteral("Ошибка при работе с разделами таблиц:"), e), QStringLiteral("Разделы"));
        }
        return std::nullopt;
    } catch (const std::exception &e) {
        guard.rollback();
        leaveBox(withKind(QStringLiteral("Ошибка при работе с разделами таблиц:"), e), QStringLiteral("Разделы"));
        return std::nullopt;
    }
}

const QString &CatalogueRoutines::CollectionChangedText()
{
    static const QString text = QStringLiteral("Название сборника изменено другим пользователем: новое название не "
                                               "сохранено. Список сборников обновлен.");
    return text;
}

const QString &CatalogueRoutines::CollectionGoneText()
{
    static const QString text = QStringLiteral("Сборник удален другим пользователем: название не сохранено.");
    return text;
}

// Needs an open transaction, since the row locks last until it ends; both callers create their
// guard first. Key 0 stands for all collections. AddTable takes a false result to mean that its
// collection no longer exists.
bool CatalogueRoutines::LockCollections(platform::db::Connection &tab, int kodFolder)
{
    // Rows every report database has, an old one too: the commands that work
    // out the collections' order take them all, one desk after another; a
    // table added locks its collection's row.
    return kodFolder == 0
               ? routines::LockRows(tab, QStringLiteral("SELECT KODFOLDER FROM SBR WITH LOCK"))
               : routines::LockRows(tab, QStringLiteral("SELECT KODFOLDER FROM SBR WHERE KODFOLDER = ? WITH LOCK"),
                                    {kodFolder});
}

// Used both when the order differs from the one read and when the collection to delete is already
// gone, because either way the user has to look at the new list and start again.
const QString &CatalogueRoutines::CollectionsChangedText()
{
    static const QString text = QStringLiteral("Список сборников изменен другим пользователем: действие не выполнено. "
                                               "Список обновлен, повторите действие.");
    return text;
}

// For a collection that is still stored but no longer has the name the tree showed. The question
// was answered for the old name, so the deletion is not carried out.
const QString &CatalogueRoutines::CollectionChangedBeforeDeleteText()
{
    static const QString text = QStringLiteral("Сборник изменен другим пользователем после того, как был прочитан: "
                                               "удаление отменено. Список сборников обновлен.");
    return text;
}

const QString &CatalogueRoutines::TablesChangedText()
{
    static const QString text = QStringLiteral("Список таблиц сборника изменен другим пользователем: таблица не "
                                               "добавлена. Список обновлен, повторите добавление.");
    return text;
}

const QString &CatalogueRoutines::TableChangedBeforeDeleteText()
{
    static const QString text = QStringLiteral("Таблица изменена другим пользователем после того, как была прочитана: "
                                               "удаление отменено. Список таблиц обновлен.");
    return text;
}

const QString &CatalogueRoutines::TableChangedText()
{
    static const QString text =
        QStringLiteral("Таблица изменена другим пользователем: копия в нее не записана. Список таблиц обновите.");
    return text;
}

// ---- collection commands ----------------------------------------------------

std::optional<int> CatalogueRoutines::AddCollection(int selected, const QString &name)
{
    begin();
    if (!mayEdit() || name.trimmed().isEmpty())
        return std::nullopt;
    // In an empty catalogue there is nothing to select, so any selection is accepted and turned
    // into -1, which lets the first collection be added. Otherwise a position outside the list
    // ends the command without a box.
    if (m_nodes.isEmpty())
        selected = -1;
    else if (selected < 0 || selected >= m_nodes.size())
        return std::nullopt;
    return collectionCommand(selected, [&]() -> std::optional<int> {
        // These starting values are for the first collection: key m_interval, level 1. With a
        // selection the new one becomes its next sibling at the same level.
        int key = m_interval, level = 1;
        if (selected >= 0) {
            level = m_nodes[selected].level;
            // After the selected collection and its sub-collections.
            const int after = selected + BlockSize(selected);
            // For levels 1, 2, 1 with keys 10, 20, 30 and node 0 selected, the new collection goes
            // before position 2, after the sub-collection, with a key between 20 and 30. With node
            // 2 selected nothing follows, and an interval of 10 gives 30 + 10 = 40. NewKeyBefore
            // may renumber the stored list first, inside this transaction.
            SbrKeys keys(*this);
            if (after < m_nodes.size())
                key = NewKeyBefore(keys, after, m_interval);
            else
                key = m_nodes.last().npp + m_interval;
        }
        StoredProc *sp = m_dm.storedProc(F("spInsSBR"));
        const std::pair<const char *, QVariant> inputs[] = {
            {"NPP", key}, {"NAMEFOLDER", name}, {"NLEVEL", level}, {"NAMEID", QString()},
            {"KODSPIS", 0}, {"NGOD", 0}, {"NMES", 0}};
        for (const auto &[param, value] : inputs)
            sp->ParamByName(F(param)).Value = value;
        sp->ExecProc();
        // The procedure hands back the key of the new row, which the caller can select after a
        // Reload. The node is not added to m_nodes here.
        return sp->ParamByName(F("KOD_FOLDER")).AsInteger();
    });
}

std::optional<int> CatalogueRoutines::RenameCollection(int node, const QString &name)
{
    begin();
    // Only the emptiness test uses the trimmed name; the name is stored as it was typed.
    if (!mayEdit() || node < 0 || node >= m_nodes.size() || name.trimmed().isEmpty())
        return std::nullopt;
    const int kod = m_nodes[node].kodFolder;
    const QVariant read = m_nodes[node].storedName;
    // The false at the end of this call skips the lock and the order comparison: a rename depends
    // on no other collection, so a move made elsewhere should not stop it. The stored name
    // compared with the one read guards it instead.
    return collectionCommand(node, [&]() -> std::optional<int> {
        // Only the name the tree showed is replaced.
        platform::db::writeEditedRow(m_tab,
                                     platform::db::EditedRow(F("SBR"))
                                         .key(F("KODFOLDER"), kod)
                                         .set(F("NAMEFOLDER"), name, read),
                                     CollectionChangedText(), CollectionGoneText());
        return kod;
    }, false);
}

std::optional<int> CatalogueRoutines::DeleteCollection(int node, const Ask &ask)
{
    begin();
    // A collection with sub-collections is refused. Deleting it would leave its children in the
    // outline, where their levels would attach them to whatever collection comes before.
    if (!mayEdit() || node < 0 || node >= m_nodes.size() || HasChildren(node))
        return std::nullopt;
    const int kod = m_nodes[node].kodFolder;
    if (!folderExists(kod, QStringLiteral("Удаление раздела")))
        return std::nullopt;
    try {
        // A first look, so that the user is not asked about a collection that is in use anyway. It
        // holds nothing while the question is open, which is why the same test is repeated inside
        // the transaction.
        const auto rows = m_tab.query(QStringLiteral("SELECT ISINUSE FROM CAT WHERE KodFolder = :KOD_FOLDER"), {kod});
        for (const auto &row : rows.rows)
            if (row.value(0).toInt() > 0) {
                leaveBox(QStringLiteral("Сборник занят другими пользователями"), QStringLiteral("Удаление раздела"));
                return std::nullopt;
            }
    } catch (const std::exception &e) {
        leaveBox(withKind(QStringLiteral("Ошибка при работе с разделами таблиц:"), e), QStringLiteral("Разделы"));
        return std::nullopt;
    }
    if (!ask(question(QStringLiteral("Вы действительно хотите удалить сборник и все его таблицы ?"),
                      ui::MessageButton::No)))
        return std::nullopt;
    // Then the next sibling, else the previous one, else the parent.
    int select = NextSibling(node);
    if (select < 0)
        select = PreviousSibling(node);
    if (select < 0)
        select = Parents().at(node);
    // Kept as a key because the position will shift once the row is gone. It is 0 when no sibling
    // and no parent exists.
    const int selectKod = select >= 0 ? m_nodes[select].kodFolder : 0;
    const QVariant readName = m_nodes[node].storedName;
    // Passes -1 because the existence check has been made above. The order is still compared under
    // the lock.
    return collectionCommand(-1, [&]() -> std::optional<int> {
        // A table opened since the question was asked keeps its collection.
        if (!m_tab.query(QStringLiteral("SELECT 1 FROM CAT WHERE KODFOLDER = ? AND ISINUSE > 0"), {kod}).rows.isEmpty())
            throw platform::db::Error(platform::db::ErrorKind::UpdateConflict, kCollectionBusy);
        // The collection as the tree showed it (its place was compared with
        // the tree), then its tables with it.
        const auto deleted = platform::db::deleteRowAsRead(
            m_tab, platform::db::EditedRow(F("SBR")).key(F("KODFOLDER"), kod).asRead(F("NAMEFOLDER"), readName));
        if (deleted != platform::db::RowWritten::Written)
            throw platform::db::Error(platform::db::ErrorKind::UpdateConflict,
                                      deleted == platform::db::RowWritten::Gone ? CollectionsChangedText()
                                                                                : CollectionChangedBeforeDeleteText());
        platform::db::deleteDerived(m_tab, F("CAT"), F("KODFOLDER = ?"), {kod},
                                    "the tables of a collection deleted as read go with it");
        return selectKod;
    });
}

// Moves a collection with its whole subtree. Either the block gets new keys between two positions
// and keeps its levels, or, with loPosition -2, it keeps its keys and each level changes by
// levelDelta. The value -1 could not mark the second case, since it already stands for a place
// before the first item or after the last.
std::optional<int> CatalogueRoutines::moveBlock(int node, int loPosition, int hiPosition, int levelDelta)
{
    const int kod = m_nodes[node].kodFolder;
    return collectionCommand(node, [&]() -> std::optional<int> {
        const int n = BlockSize(node);
        QVector<CollectionNode> block = m_nodes.mid(node, n);
        if (loPosition == -2) {  // levels only
            // The whole block shifts by the same amount, which keeps its inner shape: levels 2, 3,
            // 3 with a delta of -1 become 1, 2, 2. Changing only the first node would alter who is
            // whose child.
            for (const CollectionNode &b : block)
                execProc("spUpdateLevSBR", {{"KOD_FOLDER", b.kodFolder}, {"NEW_LEVEL", b.level + levelDelta}});
            return kod;
        }
        SbrKeys keys(*this);
        // May renumber the stored list before it picks the keys, and may enlarge m_interval, which
        // is passed by reference, so later commands go on with the wider spacing.
        const QVector<int> newKeys = BlockKeys(keys, n, loPosition, hiPosition, m_interval);
        // Keys are handed out in the block's own order, so its nodes stay in the same sequence.
        // The procedure writes key and level together, hence the unchanged level is passed along.
        for (int k = 0; k < n; ++k)
            execProc("spUpdateNPPLevSBR",
                     {{"KOD_FOLDER", block[k].kodFolder}, {"NPPNEW", newKeys[k]}, {"NLEVEL", block[k].level}});
        return kod;
    });
}

std::optional<int> CatalogueRoutines::MoveDown(int node)
{
    begin();
    if (!mayMove() || node < 0 || node >= m_nodes.size())
        return std::nullopt;
    const int next = NextSibling(node);
    if (next < 0)
        return std::nullopt;
    const int end = next + BlockSize(next) - 1;  // the next sibling's last sub-collection
    // The block goes behind the next sibling's subtree, not just behind the sibling, or it would
    // split that subtree. With levels 1, 2, 1, 2, 1 and node 0, next is 2 and end is 3, so the
    // place is between 3 and 4. Without the last node it is between 3 and -1, the end of the list.
    return moveBlock(node, end, end + 1 < m_nodes.size() ? end + 1 : -1);
}

std::optional<int> CatalogueRoutines::MoveUp(int node)
{
    begin();
    if (!mayMove() || node < 0 || node >= m_nodes.size())
        return std::nullopt;
    const int previous = PreviousSibling(node);
    if (previous < 0)
        return std::nullopt;
    // The place is right before the previous sibling, whose own subtree then follows the moved
    // block. For previous 0 the lower position is -1, which here means before the first item.
    return moveBlock(node, previous - 1, previous);
}

std::optional<int> CatalogueRoutines::MoveLeft(int node)
{
    begin();
    // Level 1 is the top of the tree, so a collection there cannot go further left.
    if (!mayMove() || node < 0 || node >= m_nodes.size() || m_nodes[node].level <= 1)
        return std::nullopt;
    // The following siblings become its children by the outline alone.
    return moveBlock(node, -2, -2, -1);
}

std::optional<int> CatalogueRoutines::MoveRight(int node)
{
    begin();
    // The previous sibling becomes the new parent, as it is the nearest earlier node one level
    // higher. Without one there is nothing to go under, and the level would only leave a gap in
    // the outline.
    if (!mayMove() || node < 0 || node >= m_nodes.size() || PreviousSibling(node) < 0)
        return std::nullopt;
    return moveBlock(node, -2, -2, +1);
}

// ---- table commands -------------------------------------------------------

bool CatalogueRoutines::currentTableInUse() const
{
    // Looks at the grid's copy of the mark, which may be out of date. It gives a quick refusal;
    // DeleteTable reads the mark again before it writes.
    return m_cat->Active() && !m_cat->IsEmpty() && m_cat->FieldByName(F("ISINUSE")).AsInteger() == 1;
}

// Adds a table after the grid's current row. m_cat must be open and already narrowed to kodFolder,
// because its visible rows are taken as that collection's list and compared with the stored one.
std::optional<int> CatalogueRoutines::AddTable(int kodFolder, const QString &name, const QString &code)
{
    begin();
    if (!mayEdit() || name.trimmed().isEmpty())
        return std::nullopt;
    if (!folderExists(kodFolder, QStringLiteral("Работа с таблицами")))
        return std::nullopt;
    CatKeys keys(*this, kodFolder);
    const int elmtField = m_cat->FieldNames().indexOf(F("KODELMT"));
    const int nppField = m_cat->FieldNames().indexOf(F("NPP"));
    for (int i = 0; i < m_cat->RecordCount(); ++i) {
        keys.elements << m_cat->ValueAt(i, elmtField).toInt();
        keys.keys << m_cat->ValueAt(i, nppField).toInt();
    }
    // Made zero-based to match the positions in keys, and taken before reloadTables can move the
    // current row.
    const int current = m_cat->RecNo() - 1;
    platform::db::TransactionGuard guard(m_tab);
    int added = 0;
    // Shared by the refusal and the success path. After a success it is needed for more than the
    // new row: NewKeyBefore may have renumbered stored tables, and those keys reached only the
    // local list. The index has to be chosen before the range is set.
    const auto reloadTables = [&] {
        m_cat->Close();
        m_cat->Open();
        m_cat->SetIndexName(kIndex);
        ShowTablesOf(kodFolder);
    };
    try {
        // The key is worked out from the tables as read: only while they are
        // still the stored ones, under the lock of their collection, and
        // into a collection still there.
        if (!LockCollections(m_tab, kodFolder)) {
            guard.rollback();
            m_folderGone = true;
            leaveBox(QStringLiteral("Раздел удален другим пользователем"), QStringLiteral("Работа с таблицами"));
            return std::nullopt;
        }
        OrderRows read;
        for (int i = 0; i < keys.count(); ++i)
            read.insert({keys.elements.at(i), keys.keys.at(i), 0});
        // Any table added, removed or moved in this collection since the grid was read changes the
        // set. The key worked out below would then refer to neighbours that are no longer there,
        // so the command stops and shows the fresh list.
        if (storedOrder(m_tab, QStringLiteral("SELECT KODELMT, NPP FROM CAT WHERE KODFOLDER = ?"), {kodFolder}) != read) {
            guard.rollback();
            m_refused = true;
            leaveBox(TablesChangedText(), QStringLiteral("Таблицы"));
            reloadTables();
            return std::nullopt;
        }
        int key = m_interval;
        // With keys 10, 20, 30 and an interval of 10, the last row current gives 30 + 10 = 40, and
        // the first row current asks for a key before position 1, between 10 and 20. With no
        // current row the key stays m_interval.
        if (current >= 0 && current == keys.count() - 1)
            key = keys.key(current) + m_interval;
        else if (current >= 0)
            key = NewKeyBefore(keys, current + 1, m_interval);
        StoredProc *sp = m_dm.storedProc(F("spInsertCAT"));
        sp->ParamByName(F("NPP")).Value = key;
        sp->ParamByName(F("KODFOLDER")).Value = kodFolder;
        sp->ParamByName(F("NAMEFOLDER")).Value = name;
        sp->ParamByName(F("KODALT")).Value = code;
        sp->ParamByName(F("KODSPIS")).Value = 0;
        sp->ExecProc();
        added = sp->ParamByName(F("KOD_ELMT")).AsInteger();
        guard.commit();
    } catch (const std::exception &e) {
        guard.rollback();
        const auto *error = dynamic_cast<const platform::db::Error *>(&e);
        // Conflicts are told apart here as in collectionCommand: the plain message and m_refused
        // for a conflict, the kind name in front for other errors.
        if (error && error->kind() == platform::db::ErrorKind::UpdateConflict) {
            m_refused = true;
            leaveBox(error->message(), QStringLiteral("Таблицы"));
        } else {
            leaveBox(withKind(QStringLiteral("Ошибка БД при сохранении таблицы :"), e), QStringLiteral("Таблицы"));
        }
        return std::nullopt;
    }
    // The grid shows the stored keys, the new row current.
    reloadTables();
    // Possible only after the commit and the reopening, since the row was inserted by the
    // procedure and not through the grid.
    m_cat->Locate(F("KODELMT"), added);
    return added;
}

void CatalogueRoutines::writeReconcileLog(const QString &text) const
{
    // The file is overwritten, so it holds the latest failure only. If it cannot be opened the log
    // is skipped quietly; the user still gets the box.
    QFile file(ProgramFile(kReconcileLogName));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    QTextStream out(&file);
    out << text;
}

// Saves through a separate one-row data set, cdsTempTAB, and changes the grid only after that has
// succeeded, so a failed save leaves the grid's name and code as they were.
bool CatalogueRoutines::RenameTable(int kodFolder, const QString &name, const QString &code)
{
    begin();
    if (!mayEdit() || !m_cat->Active() || m_cat->IsEmpty() || name.trimmed().isEmpty())
        return false;
    if (currentTableInUse()) {
        leaveBox(kTableBusy, ui::kInformationCaption);
        return false;
    }
    if (!folderExists(kodFolder, QStringLiteral("Работа с таблицами")))
        return false;
    const int kod = m_cat->FieldByName(F("KODELMT")).AsInteger();
    ClientDataSet *source = m_dm.dataSet(F("sdsTempTAB"));
    ClientDataSet *temp = m_dm.dataSet(F("cdsTempTAB"));
    try {
        temp->Close();
        // The query must be in place before temp is opened, and temp closed before that, or the
        // row of an earlier rename would still be loaded.
        source->SetCommandText(QStringLiteral("select KODELMT, KODALT, NAMEFOLDER from CAT where KODELMT = ")
                               + QString::number(kod));
        temp->Open();
        if (temp->IsEmpty()) {
            temp->Close();
            leaveBox(QStringLiteral("Выбранная таблица удалена другим пользователем"), ui::kInformationCaption);
            // Takes the row out of the grid only. The edits of m_cat are local and never applied,
            // so this sends nothing to the database.
            m_cat->Delete();
            return false;
        }
        temp->Edit();
        temp->FieldByName(F("NAMEFOLDER")).SetAsString(name);
        temp->FieldByName(F("KODALT")).SetAsString(code);
        temp->Post();
        QString log, refusal;
        // The handler holds references to the local log and refusal, while temp outlives this
        // method. It is therefore removed on both ways out, after ApplyUpdates and in the catch
        // block.
        temp->OnReconcileError = [&log, &refusal](ClientDataSet &ds, const platform::db::ReconcileError &error,
                                        platform::db::ReconcileAction &) {
            QString text = QStringLiteral("TempTAB, OnReconcileError: CAT, ") + error.className + QStringLiteral(", ")
                           + error.message + QStringLiteral(", ") + QString::number(int(error.kind)) + QLatin1Char('\n');
            for (int i = 0; i < ds.FieldCount(); ++i) {
                const auto &field = ds.Fields(i);
                text += QStringLiteral("   ") + field.FieldName();
                if (field.IsNull())
                    text += QStringLiteral(" = NULL");
                else
                    text += QStringLiteral(" = ") + field.AsString();
                text += QLatin1Char('\n');
            }
            log += text;
            // A row changed or gone says so without the kind's name.
            if (refusal.isEmpty())
                refusal = error.className == platform::db::errorKindName(platform::db::ErrorKind::UpdateConflict)
                              ? error.message
                              : error.className + QStringLiteral("  ") + error.message;
        };
        // Zero means that no error is tolerated. A rejected row is reported through the handler
        // and the returned count, not necessarily by an exception, so both paths have to be
        // covered.
        const int errors = temp->ApplyUpdates(0);
        temp->OnReconcileError = nullptr;
        temp->Close();
        if (errors > 0) {
            writeReconcileLog(log);
            leaveBox(QStringLiteral("Ошибка БД при сохранении таблицы :") + refusal, QStringLiteral("Таблицы"));
            return false;
        }
    } catch (const std::exception &e) {
        temp->OnReconcileError = nullptr;
        temp->Close();
        leaveBox(withKind(QStringLiteral("Ошибка БД при сохранении таблицы :"), e), QStringLiteral("Таблицы"));
        return false;
    }
    // The same two values are put into the grid by hand, which saves a reopening and keeps the
    // current row.
    m_cat->Edit();
    m_cat->FieldByName(F("NAMEFOLDER")).SetAsString(name);
    m_cat->FieldByName(F("KODALT")).SetAsString(code);
    m_cat->Post();
    return true;
}

// Deletes the grid's current table in two stages: the row is read afresh to see that it exists and
// is free, then removed only if name, code and in-use mark still match what was read. The second
// stage catches a change that falls between the reading and the deletion.
bool CatalogueRoutines::DeleteTable(int kodFolder, const Ask &ask)
{
    begin();
    if (!mayEdit() || !m_cat->Active() || m_cat->IsEmpty())
        return false;
    if (currentTableInUse()) {
        leaveBox(kTableBusy, ui::kInformationCaption);
        return false;
    }
    if (!ask(question(QStringLiteral("Вы действительно хотите удалить таблицу ?"), ui::MessageButton::Yes)))
        return false;
    if (!folderExists(kodFolder, QStringLiteral("Работа с таблицами")))
        return false;
    const int kod = m_cat->FieldByName(F("KODELMT")).AsInteger();
    // The table as the grid shows it.
    const QVariant readName = m_cat->FieldByName(F("NAMEFOLDER")).Value();
    // Name and code come from the grid, not from the fresh reading below: the user agreed to
    // delete what the grid showed, so a table renamed since then must not match.
    const QVariant readCode = m_cat->FieldByName(F("KODALT")).Value();
    platform::db::TransactionGuard guard(m_tab);
    try {
        // Uses the opening path to read the row again, which also sets ReportCode to this table.
        PrepareOpen(kod);
        ClientDataSet *row = m_dm.dataSet(F("cdsF1Tables"));
        const bool gone = row->IsEmpty();
        const bool free = !gone && row->FieldByName(F("ISINUSE")).AsInteger() != 1;
        // Has to be taken before the data set is closed, since the deletion compares it later.
        const QVariant readInUse = gone ? QVariant() : row->FieldByName(F("ISINUSE")).Value();
        row->Close();
        if (gone) {
            guard.rollback();
            m_refused = true;
            leaveBox(kTableGone, ui::kInformationCaption);
            m_cat->Delete();
            return false;
        }
        if (!free) {
            guard.rollback();
            leaveBox(kTableBusy, ui::kInformationCaption);
            return false;
        }
        // The table as the grid showed it, and free as just read.
        const auto deleted = platform::db::deleteRowAsRead(m_tab, platform::db::EditedRow(F("CAT"))
                                                                      .key(F("KODELMT"), kod)
                                                                      .asRead(F("NAMEFOLDER"), readName)
                                                                      .asRead(F("KODALT"), readCode)
                                                                      .asRead(F("ISINUSE"), readInUse));
        if (deleted != platform::db::RowWritten::Written) {
            guard.rollback();
            // Told as it now stands: gone, opened in a window, or changed.
            const auto now = m_tab.query(QStringLiteral("SELECT ISINUSE FROM CAT WHERE KODELMT = ?"), {kod});
            m_refused = true;
            if (now.rows.isEmpty()) {
                leaveBox(kTableGone, ui::kInformationCaption);
                m_cat->Delete();
            } else {
                leaveBox(now.rows.first().value(0).toInt() == 1 ? kTableBusy : TableChangedBeforeDeleteText(),
                         ui::kInformationCaption);
                // The table still exists with other values, so the grid is reopened and the same
                // table made current again, letting the user see what changed before trying once
                // more.
                m_cat->Close();
                m_cat->Open();
                m_cat->SetIndexName(kIndex);
                ShowTablesOf(kodFolder);
                m_cat->Locate(F("KODELMT"), kod);
            }
            return false;
        }
        guard.commit();
    } catch (const std::exception &e) {
        guard.rollback();
        leaveBox(withKind(QStringLiteral("Ошибка БД при сохранении таблицы :"), e), QStringLiteral("Таблицы"));
        return false;
    }
    // Done after the commit, so the row leaves the grid only once it has left the database.
    m_cat->Delete();
    return true;
}

// ---- copy and assign --------------------------------------------------------

CatalogueRoutines::CopyState CatalogueRoutines::PopupState()
{
    begin();
    if (!m_cat->Active() || m_cat->IsEmpty())
        return {};
    ClientDataSet *row = m_dm.dataSet(F("cdsF1Tables"));
    try {
        PrepareOpen(m_cat->FieldByName(F("KODELMT")).AsInteger());
    } catch (const std::exception &e) {
        leaveBox(platform::db::exceptionMessage(e), ui::kErrorCaption, ui::MessageIcon::Error);
        return {};
    }
    if (row->IsEmpty())
        return {};
    if (row->FieldByName(F("ISINUSE")).AsInteger() == 1) {
        leaveBox(QStringLiteral("Таблица занята другим пользователем: \rв копировании/назначении таблицы отказано"),
            ui::kInformationCaption);
        return {};
    }
    return {!row->FieldByName(F("TABF1")).IsNull(), HasCopy()};
}

// CopyTable empties the buffer before adding its row, so there is one copy at most, and it stays
// available for several assignments.
bool CatalogueRoutines::HasCopy() const { return !m_copy->IsEmpty(); }

void CatalogueRoutines::CopyTable()
{
    if (!m_cat->Active() || m_cat->IsEmpty())
        return;
    const int kod = m_cat->FieldByName(F("KODELMT")).AsInteger();
    // The workbook is read from CAT by key. This comes before the buffer is emptied, so if the
    // query throws, the previous copy is still there.
    const QByteArray workbook =
        m_tab.scalar(QStringLiteral("select TABF1 from CAT where KODELMT = ?"), {kod}).toByteArray();
    m_copy->EmptyDataSet();
    m_copy->Append();
    // Only these fields and the workbook are filled; the buffer's other fields stay unset.
    // AssignTable uses the name, the code and the workbook.
    for (const char *f : {"NPP", "KODFOLDER", "KODELMT", "NAMEFOLDER", "KODALT"})
        m_copy->FieldByName(F(f)).SetValue(m_cat->FieldByName(F(f)).Value());
    m_copy->FieldByName(F("TABF1")).SetAsBytes(workbook);
    m_copy->Post();
}

// Writes the copied name, code and workbook over the grid's current table. The target is read
// first to refuse a missing or busy one and to ask before a workbook is replaced, and the update
// then succeeds only if the target is still as it was read.
bool CatalogueRoutines::AssignTable(const Ask &ask)
{
    begin();
    if (!mayEdit() || !m_cat->Active() || m_cat->IsEmpty() || !HasCopy())
        return false;
    const int target = m_cat->FieldByName(F("KODELMT")).AsInteger();
    ClientDataSet *get = m_dm.dataSet(F("quGetTABCat"));
    // Called on each way out, and again from the catch block, where the data set may be closed
    // already.
    const auto done = [get] { get->Close(); };
    try {
        get->Close();
        get->Params().ParamByName(F("P_KODELMT")).SetAsInteger(target);
        get->Open();
        if (get->IsEmpty()) {
            done();
            leaveBox(QStringLiteral("Выбранная таблица удалена другим пользователем"), ui::kInformationCaption);
            return false;
        }
        if (get->FieldByName(F("ISINUSE")).AsInteger() == 1) {
            done();
            leaveBox(QStringLiteral("Таблица занята другим пользователем: \rв ее изменении отказано"), ui::kInformationCaption);
            return false;
        }
        // The question is asked only if the target has a workbook. An empty table is filled
        // without asking.
        if (!get->FieldByName(F("TABF1")).IsNull()
            && !ask(question(QStringLiteral("Таблица - не пустая.\r\rЗаменить ?"), ui::MessageButton::Yes))) {
            done();
            return false;
        }
        // The target as the user agreed to replace it: its name and code as
        // the list shows them, the workbook and the free mark as just asked.
        const QVariant readWorkbook = get->FieldByName(F("TABF1")).Value();
        // Both values are copied out before done closes the data set they come from.
        const QVariant readInUse = get->FieldByName(F("ISINUSE")).Value();
        done();
        const QString name = CopiedTableName(m_copy->FieldByName(F("NAMEFOLDER")).AsString());
        const QString code = m_copy->FieldByName(F("KODALT")).AsString();
        // Name, code and workbook together: a failure leaves the target as it was.
        platform::db::TransactionGuard guard(m_tab);
        const platform::db::RowWritten written = platform::db::updateEditedRow(
            m_tab, platform::db::EditedRow(F("CAT"))
                       .key(F("KODELMT"), target)
                       .set(F("NAMEFOLDER"), name, m_cat->FieldByName(F("NAMEFOLDER")).OldValue())
                       .set(F("KODALT"), code, m_cat->FieldByName(F("KODALT")).OldValue())
                       .set(F("TABF1"), m_copy->FieldByName(F("TABF1")).AsBytes(), readWorkbook)
                       // The table stays free while it is replaced.
                       .set(F("ISINUSE"), readInUse, readInUse));
        if (written != platform::db::RowWritten::Written) {
            // Asked only when the row exists but did not match, to tell a table that was opened
            // meanwhile from one that was edited. For a deleted row the second query is not run.
            const bool busy = written == platform::db::RowWritten::Changed
                              && m_tab.scalar(F("select ISINUSE from CAT where KODELMT = ?"), {target}).toInt() == 1;
            guard.rollback();
            m_refused = true;
            leaveBox(written == platform::db::RowWritten::Gone
                         ? QStringLiteral("Выбранная таблица удалена другим пользователем")
                         : busy ? QStringLiteral("Таблица занята другим пользователем: \rв ее изменении отказано")
                                : TableChangedText(),
                     ui::kInformationCaption);
            return false;
        }
        guard.commit();
        // Only name and code need to follow in the grid. The workbook is read from the database
        // when a table is opened or copied.
        m_cat->Edit();
        m_cat->FieldByName(F("NAMEFOLDER")).SetAsString(name);
        m_cat->FieldByName(F("KODALT")).SetAsString(code);
        m_cat->Post();
        return true;
    } catch (const std::exception &e) {
        done();
        leaveBox(QStringLiteral("Ошибка при копировании таблицы") + platform::db::exceptionMessage(e), ui::kErrorCaption,
            ui::MessageIcon::Error);
        return false;
    }
}

// ---- opening --------------------------------------------------------------

void CatalogueRoutines::PrepareOpen(int kodElmt)
{
    ClientDataSet *qry = m_dm.dataSet(F("qryF1Tables"));
    ClientDataSet *cds = m_dm.dataSet(F("cdsF1Tables"));
    qry->Params().ParamByName(F("P_KODELMT")).SetAsInteger(kodElmt);
    cds->Close();
    m_dm.SetProviderName(cds, F("dspF1Tables"));
    cds->SetCommandText(QString());  // the key comes from qryF1Tables afresh
    cds->Open();
    // Set last, so a failed open leaves the previous code in place.
    ReportCode = kodElmt;
}

bool CatalogueRoutines::SetInUse(int kodElmt, int inUse)
{
    begin();
    platform::db::TransactionGuard guard(m_tab);
    try {
        const int marked = platform::db::writeDerived(m_tab, F("CAT"), F("ISINUSE = ?"), F("KODELMT = ?"),
                                                      {inUse, kodElmt},
                                                      "the in-use mark of a table while a window has it open");
        guard.commit();
        // No row marked means that the table has been deleted. That matters only when opening;
        // when the mark is being cleared there is nothing left to free, and the call counts as a
        // success.
        if (marked == 0 && inUse == 1) {
            m_refused = true;
            leaveBox(QStringLiteral("Выбранная таблица удалена другим пользователем"), ui::kInformationCaption);
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        guard.rollback();
        leaveBox(withKind(QStringLiteral("IndiceOperation Error:"), e), QStringLiteral("Показатели"));
        return false;
    }
}

// Replaces the workbook only while the stored one still equals read, which must be the value
// loaded when the table was opened. It works on the connection it is given, with no transaction or
// error handling of its own, so both are up to the caller.
void CatalogueRoutines::StoreWorkbook(platform::db::Connection &tab, int kodElmt, const QByteArray &workbook,
                                      const QVariant &read)
{
    platform::db::writeEditedRow(
        tab, platform::db::EditedRow(F("CAT")).key(F("KODELMT"), kodElmt).set(F("TABF1"), workbook, read),
        WorkbookChangedText(), WorkbookGoneText());
}

const QString &CatalogueRoutines::WorkbookChangedText()
{
    static const QString text =
        QStringLiteral("Таблица изменена другим пользователем после того, как вы ее открыли: ваши изменения не "
                       "сохранены. Чтобы их не потерять, сохраните таблицу в файл («Сохранить как ..»), закройте окно "
                       "без сохранения и откройте таблицу снова.");
    return text;
}

// Unlike the text for a changed table, this one does not suggest opening the table again, as there
// is no row left to open. Saving to a file is the one way offered to keep the edits.
const QString &CatalogueRoutines::WorkbookGoneText()
{
    static const QString text =
        QStringLiteral("Таблица удалена другим пользователем: ваши изменения не сохранены. Чтобы их не потерять, "
                       "сохраните таблицу в файл («Сохранить как ..»).");
    return text;
}

void CatalogueRoutines::FinishOpen()
{
    ClientDataSet *cds = m_dm.dataSet(F("cdsF1Tables"));
    // Emptying is for an open data set only, while Close runs either way, so this can be called
    // when the opening did not succeed.
    if (cds->Active())
        cds->EmptyDataSet();
    cds->Close();
}

bool CatalogueRoutines::BuildVedrisData()
{
    begin();
    if (!mayEdit())
        return false;
    platform::db::TransactionGuard guard(m_tab);
    try {
        m_dm.storedProc(F("spBuildVedrisData"))->ExecProc();
        guard.commit();
    } catch (const std::exception &e) {
        guard.rollback();
        leaveBox(QStringLiteral("Ошибка при формировании данных для RURAROr") + platform::db::exceptionMessage(e), ui::kErrorCaption,
            ui::MessageIcon::Error);
        return false;
    }
    // A box is left on success too, so the caller has to judge by the returned value and not by
    // whether there is a box.
    leaveBox(QStringLiteral("Успешное завершение операции"), QStringLiteral("Сообщение"));
    return true;
}

} // namespace reports
