#pragma once
// Rows of a statement (or of a selectable procedure) held in memory with a
// current-row cursor, edit states, a change log applied to the base table,
// lookup and calculated fields, client indexes, ranges, filters and clones.
// The statement's transaction ends as soon as its rows are fetched.
//
// Events are plain std::function members, so a caller can save one, set it
// to nullptr and put it back. Qt signals tell bound controls (grids and
// data-aware edits) what changed; they are held back while controls are
// disabled.

#include "platform/db/Value.h"
#include "platform/db/dataset/DataSetParams.h"
#include "platform/db/dataset/Field.h"
#include "platform/db/dataset/FilterExpression.h"
#include "platform/db/dataset/IndexDef.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

namespace platform::db {

class Connection;
class PackedRow;
class Params;
class SortKeys;
class Statement;

enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields, Filter };
enum class UpdateStatus { Unmodified, Modified, Inserted, Deleted };
enum class UpdateKind { Modify, Insert, Delete };
enum class ReconcileAction { Skip, Abort, Merge, Correct, Cancel };

enum LocateOption : unsigned {
    LoCaseInsensitive = 0x1,
    LoPartialKey = 0x2,
};

enum FilterOption : unsigned {
    FoCaseInsensitive = 0x1,
};

struct Bookmark {
    quint64 id = 0;
    bool isValid() const { return id != 0; }
    friend bool operator==(const Bookmark &, const Bookmark &) = default;
};

// A row the database refused while applying.
struct ReconcileError {
    UpdateKind kind = UpdateKind::Modify;
    QString className;   // the error kind's fixed name, e.g. "EDatabaseError"
    QString message;     // the database's message
    int sqlCode = 0;
    QStringList fieldNames;
    Row newValues;       // the row as the dataset holds it
    Row oldValues;       // the row as it was read
    QVariant newValue(const QString &field) const;
    QVariant oldValue(const QString &field) const;
};

class ClientDataSet : public QObject {
    Q_OBJECT
public:
    explicit ClientDataSet(QObject *parent = nullptr);
    ~ClientDataSet() override;

    // --- source and provider settings
    void SetConnection(Connection *connection) { connection_ = connection; }
    Connection *GetConnection() const { return connection_; }
    const QString &CommandText() const { return commandText_; }
    void SetCommandText(const QString &sql);  // remakes Params from its ":NAME"s
    DataSetParams &Params() { return params_; }
    const DataSetParams &Params() const { return params_; }

    // A changed or deleted row is found by its key and every column as it
    // was read, long texts and blobs too (platform/db/RowWrite.h), so a row
    // another user changed or deleted meanwhile is refused, never
    // overwritten. What the database changed while applying comes back:
    // the next save compares the row with it.
    QString UpdateTableName;     // empty: the base table of the statement's columns
    QString KeyFields;           // "A;B"; empty: fields flagged InKey, else the table's primary key
    bool ReadOnly = false;
    // OnCalcFields reads nothing but the row's own columns, so it runs for a
    // row when one of the row's calculated values is first read (the rows a
    // grid paints, or every row for an order, a search or a filter over
    // one), not for every row at open. The value is kept with the row.
    bool CalcOnRead = false;

    // --- field definitions that outlive Close/Open
    // Columns of a dataset without a statement (CreateDataSet).
    void AddFieldDef(const QString &name, FieldType type, int size = 0, int scale = 0);
    void ClearFieldDefs();
    Field &AddCalculatedField(const QString &name, FieldType type, int size = 0, int scale = 0);
    Field &AddLookupField(const QString &name, FieldType type, int size, const QString &keyFields,
                          ClientDataSet *lookupDataSet, const QString &lookupKeyFields,
                          const QString &lookupResultField);

    // --- opening and closing
    void Open();           // runs the statement with Params, or makes an empty dataset from the field defs
    void CreateDataSet();  // an empty dataset from the field defs
    // Opens on rows given directly (no statement); rows are taken over.
    void LoadData(const QVector<ColumnInfo> &columns, QVector<Row> rows);
    void Close();
    void Refresh();        // re-reads the statement; throws while changes are not applied
    // Reads the current row again, found by `keyFields` ("A;B"; empty:
    // KeyFields, else the fields flagged InKey) in the rows of the statement
    // with its parameters: the row and the row as read both take what is
    // stored now, a pending edit and a change of the row not applied are
    // dropped. False, the row left as it was, when the statement gives no
    // row of that key any more.
    bool RefreshRecord(const QString &keyFields = {});
    bool Active() const { return state_ != DataSetState::Inactive; }
    void SetActive(bool on) { on ? Open() : Close(); }
    DataSetState State() const { return state_; }
    void EmptyDataSet();   // drops every row and the change log

    // --- fields
    int FieldCount() const { return int(fields_.size()); }
    Field &Fields(int i) const;
    Field *FindField(const QString &name) const;
    Field &FieldByName(const QString &name) const;  // throws Error when absent
    QStringList FieldNames() const;
    QVariant FieldValue(const QString &name) const { return FieldByName(name).Value(); }

    // --- cursor
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const { return view().empty(); }
    int RecordCount() const;
    int RecNo() const;        // 1-based; 0 when empty
    void SetRecNo(int recNo); // moves there (with scroll events)
    bool Locate(const QString &keyFields, const QVariant &keyValues, unsigned options = 0);
    // Value(s) of resultFields in the first row matching; the cursor stays. NULL when none.
    QVariant Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields) const;
    Bookmark GetBookmark() const;
    bool BookmarkValid(const Bookmark &b) const;
    void GotoBookmark(const Bookmark &b);  // throws when the row is gone

    // --- editing
    void Edit();
    void Insert();
    void Append();
    void AppendRecord(const QVariantList &values);
    void Post();
    void Cancel();
    void Delete();
    bool Modified() const { return modified_; }
    void CheckBrowseMode();  // posts a modified edit, cancels an unmodified one
    UpdateStatus RecordUpdateStatus() const;

    // --- change log
    int ChangeCount() const;
    bool LogChanges() const { return logChanges_; }
    void SetLogChanges(bool on) { logChanges_ = on; }
    void MergeChangeLog();
    void CancelUpdates();
    void RevertRecord();
    // Applies the change log in the connection's open transaction, or in one
    // of its own. maxErrors -1: no limit; otherwise more errors than that roll
    // the whole apply back. Returns the number of refused rows. A row
    // another desk held and has let go is tried once more; refused, it is
    // said as changed by another user, never with the server's text.
    int ApplyUpdates(int maxErrors);
    // The change log as it stands. An apply inside a caller's transaction
    // takes the applied rows out of the log at once; a caller that applies
    // several datasets in one transaction saves each log first and, when it
    // rolls back, restores them, so that nothing it failed to write is lost.
    struct ChangeLogCheckpoint {
        struct Saved {
            quint64 id = 0;
            quint64 arrival = 0;  // the row's mark in arrival order
            Row values;
            Row original;
            bool hasOriginal = false;
            UpdateStatus status = UpdateStatus::Unmodified;
        };
        const void *store = nullptr;
        std::vector<Saved> rows;
        // Rows added since go: those of later ids, and those being
        // inserted then.
        quint64 nextId = 0;
        std::vector<quint64> pending;
    };
    ChangeLogCheckpoint SaveChangeLog() const;
    void RestoreChangeLog(const ChangeLogCheckpoint &checkpoint);
    // The change log read as records, in the rows' order of arrival: a
    // changed row comes as its earlier values (status Unmodified) followed
    // by its changes (status Modified: only the fields whose value changed,
    // the others absent, i.e. NULL); an added row as it is (Inserted); a
    // deleted row with its earlier values (Deleted).
    struct ChangeRecord {
        UpdateStatus status = UpdateStatus::Unmodified;
        QHash<QString, QVariant> values;  // by field name
        QVariant value(const QString &field) const { return values.value(field); }
        bool has(const QString &field) const { return values.contains(field); }
    };
    std::vector<ChangeRecord> ChangeLogRecords() const;

    // --- indexes, ranges, filters
    void AddIndex(const QString &name, const QString &fields, unsigned options = 0,
                  const QString &descFields = {}, const QString &caseInsFields = {});
    void DeleteIndex(const QString &name);
    bool IndexExists(const QString &name) const;
    QStringList IndexNames() const;
    const QString &IndexName() const { return indexName_; }
    void SetIndexName(const QString &name);
    const QString &IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const QString &fields);
    // Rows whose leading index fields lie between start and end (both inclusive,
    // in the index's order). Each is a single value or a QVariantList.
    void SetRange(const QVariant &startValues, const QVariant &endValues);
    void CancelRange();
    bool HasRange() const { return rangeActive_; }

    const QString &Filter() const { return filterText_; }
    void SetFilter(const QString &text);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool on);
    unsigned FilterOptions() const { return filterOptions_; }
    void SetFilterOptions(unsigned options);

    // --- clones
    // Shares the rows (and the change log) of source. Unless reset or
    // keepSettings, the clone takes the source's index, range and filter.
    void CloneCursor(ClientDataSet &source, bool reset = false, bool keepSettings = false);

    // --- controls
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Value of a field in the n-th row of the current order (0-based) without
    // moving the cursor: what a grid shows.
    QVariant ValueAt(int row, int fieldIndex) const;
    // Number of the row a bookmark points at (0-based), -1 when not visible.
    int RowOf(const Bookmark &b) const;

    // --- text search (a list's quick search), the cursor untouched
    // The first row (0-based, current order) whose text in `field` equals
    // `text` (exact) or begins with it, blind to case in the Russian order;
    // -1 when none. Bisection on the current index when it leads with the
    // field ascending; else on a search order of the field built at the
    // first search and kept until the rows, the filter or the order change.
    int FindTextRow(const QString &field, const QString &text, bool exact) const;
    // Rows [first, last) of the current order whose `field` equals / begins
    // with `text` in the same sense, by bisection on the current index.
    // False when that index does not lead with the field ascending (or a row
    // is being edited), so the caller must search otherwise.
    bool IndexTextRange(const QString &field, const QString &text, bool exact, int *first, int *last) const;

    // --- events
    using Handler = std::function<void(ClientDataSet &)>;
    Handler BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    Handler BeforeInsert, AfterInsert, OnNewRecord;
    Handler BeforeEdit, AfterEdit;
    Handler BeforePost, AfterPost;
    Handler BeforeCancel, AfterCancel;
    Handler BeforeDelete, AfterDelete;
    Handler BeforeScroll, AfterScroll;
    Handler OnCalcFields;
    std::function<void(ClientDataSet &, bool &accept)> OnFilterRecord;
    std::function<void(ClientDataSet &, const ReconcileError &, ReconcileAction &)> OnReconcileError;

    struct Record;
    struct Store;
    struct RecordDelete {
        void operator()(Record *r) const;
    };
    using RecordPtr = std::unique_ptr<Record, RecordDelete>;

signals:
    // Rows came or went or changed order (open, close, filter, index, post, delete …).
    void dataSetChanged();
    // A field of the current row changed; nullptr: the whole row.
    void recordChanged(platform::db::Field *field);
    // The cursor moved to another row.
    void scrolled();
    void stateChanged();
    // Before Post: bound controls write what they hold.
    void updateRecordRequested();

private:
    friend class Field;
    friend class CurrentRow;

    // A row being read: a stored one, or a buffer being edited or calculated.
    struct RowRef {
        const Row *row = nullptr;
        const Record *rec = nullptr;
        const PackedRow *packed = nullptr;  // a row being fetched
        RowRef() = default;
        RowRef(const Row &r) : row(&r) {}
        RowRef(const Record &r) : rec(&r) {}
        RowRef(const PackedRow &r) : packed(&r) {}
        bool isSet() const { return row || rec || packed; }
    };
    QVariant cell(RowRef r, int storage) const;
    platform::db::Params statementParams();  // the statement's, from Params()
    RowRef rowAt(int viewPos) const;  // the edit buffer for the row being edited

    // field access for Field
    QVariant fieldValue(const Field &f) const;
    QString fieldText(const Field &f) const;  // of a text field, without a QVariant on the way
    bool fieldInteger(const Field &f, qint64 &out) const;  // a stored integer, without a QVariant
    QVariant fieldOldValue(const Field &f) const;
    void setFieldValue(Field &f, const QVariant &v);
    QVariant lookupValue(const Field &f, RowRef values) const;

    const std::vector<Record *> &view() const;
    void ensureView() const;
    void rebuildView() const;
    void sortView() const;
    bool textKeys(SortKeys &keys) const;
    bool textIndex() const;  // the current index is of text columns only
    bool appendTextKey(const PackedRow &row, SortKeys &keys) const;  // false: a value is not text
    void invalidateOtherCursors();
    bool acceptRecord(const Record &r) const;
    bool visible(const Record &r) const;  // not deleted, through the filter and the range
    bool viewBefore(const Record &a, const Record &b) const;  // the view's order
    int viewIndexOf(const Record &rec) const;  // -1 when out of sight
    void viewInsert(Record *rec) const;        // a row in sight, where a rebuild would put it
    bool inRange(const Record &r) const;
    int compareByIndex(RowRef a, RowRef b, int fields) const;
    int compareKeyToValues(RowRef row, const QVariantList &values) const;
    void activateIndex();
    void bindFilter();
    RowRef activeRow() const;
    Row *writableRow();
    QVector<int> fieldPositions(const QString &names) const;  // indexes into Fields; throws
    QVariant valueIn(int fieldPos, RowRef values) const;
    int findRow(const QString &keyFields, const QVariant &keyValues, unsigned options) const;
    void calcRecord(Row &values);
    void calcRecord(Row &values, const Handler &handler);
    // The calculated values of a row fetched without them, worked out now.
    void calcNow(const Record &r) const;
    void readyFor(RowRef r, int storage) const;  // calcNow when the column is one of them
    // next(row) gives the rows one by one, false after the last.
    // With `raw` (the statement `next` reads), rows go from its row buffer
    // straight into the store where the columns allow.
    void openWithRows(const QVector<ColumnInfo> &columns, const std::function<bool(Row &)> &next,
                      Statement *raw = nullptr);
    void calcPacked(const PackedRow &values, Row &tail, int rawCount);
    void calcPacked(const PackedRow &values, Row &tail, int rawCount, const Handler &handler);
    void setupFields(const QVector<ColumnInfo> &columns);
    void moveTo(int pos, bool fireEvents);
    void setState(DataSetState s);
    void notifyChanged();
    void notifyScrolled();
    void notifyRecord(Field *f);
    void requireActive() const;
    void requireBrowseable();
    void beginInsert(bool append);
    void placeAfterPost(Record *rec);
    void removeFromStore(Record *rec);
    void bumpVersion();
    void setCur(int pos) const;
    struct ApplyPlan;
    void applyOne(Record &rec, const ApplyPlan &plan, QVector<QPair<int, QVariant>> &returned);
    void prepareApply(ApplyPlan &plan);
    // A copy runs, so a handler may detach or replace itself while it runs.
    void fire(const Handler &h)
    {
        if (h) {
            const Handler run = h;
            run(*this);
        }
    }

    Connection *connection_ = nullptr;
    QString commandText_;
    DataSetParams params_;

    std::vector<std::unique_ptr<Field>> allFields_;  // every Field ever made (stable pointers)
    std::vector<Field *> fields_;                    // the active ones, in order
    int fieldsVersion_ = 0;                          // changes whenever allFields_ does
    int setupVersion_ = -1;                          // fieldsVersion_ when fields_ was built
    QVector<ColumnInfo> setupColumns_;               // the columns fields_ was last set up from
    QHash<QString, Field *> fieldsByName_;           // the first of each upper-case name
    // Names looked up lately, by where their characters are: a handler that
    // runs for every row asks for the same literals again and again.
    struct NameHit {
        const QChar *data = nullptr;
        const QString *key = nullptr;  // in fieldsByName_
        Field *field = nullptr;
    };
    mutable NameHit nameHits_[8];
    QVector<ColumnInfo> fieldDefs_;                  // for CreateDataSet
    int storedColumns_ = 0;                          // data + calculated

    std::shared_ptr<Store> store_;
    // The row layout and packer of the last open: a reopen on columns of
    // the same types takes them again rather than working them out anew.
    struct OpenPlan;
    std::shared_ptr<OpenPlan> openPlan_;
    mutable std::vector<Record *> view_;
    mutable quint64 viewVersion_ = 0;   // store version the view was built from
    mutable bool viewDirty_ = true;
    mutable int cur_ = -1;
    mutable quint64 curId_ = 0;         // id of the current row, to find it again after a rebuild
    mutable bool bof_ = true, eof_ = true;
    mutable quint64 viewStamp_ = 0;     // counts view rebuilds: the search orders' validity
    struct TextSearch;
    mutable std::vector<std::shared_ptr<TextSearch>> textSearch_;

    DataSetState state_ = DataSetState::Inactive;
    Row editBuffer_;                     // the row being edited or inserted
    Record *insertRec_ = nullptr;        // the row being inserted (not yet in the store)
    RecordPtr insertOwner_;
    int insertStorePos_ = -1;
    bool modified_ = false;
    bool logChanges_ = true;
    RowRef overrideRow_;                 // row being filtered or calculated
    Row *overrideWritable_ = nullptr;
    const Row *calcTail_ = nullptr;      // calculated values of a row fetched packed
    int calcTailFrom_ = 0;
    int tailLowest_ = 0;                 // the lowest column the handler wrote there

    QVector<IndexDef> indexes_;
    QString indexName_;
    QString indexFieldNames_;
    struct IndexPart { int column; bool desc; bool ci; };
    QVector<IndexPart> activeIndex_;
    // An index's field lists split once, not at every open.
    struct SplitMemo {
        QString source;
        QStringList parts;
        bool valid = false;
        const QStringList &of(const QString &names);
    };
    SplitMemo indexSplit_[3];  // fields, descending, case-insensitive
    mutable std::unique_ptr<SortKeys> fetchedKeys_;  // of the rows just fetched, in their order
    bool rangeActive_ = false;
    QVariantList rangeStart_, rangeEnd_;

    QString filterText_;
    bool filtered_ = false;
    unsigned filterOptions_ = 0;
    FilterExpression filter_;
    bool filterBound_ = false;

    int disableCount_ = 0;
    bool pendingChange_ = false;

    // table metadata cache of the apply
    QString metaTable_;
    QStringList metaKey_;
    QStringList metaComputed_;
    QStringList metaComparable_;  // stored columns that are not blobs
    QStringList metaExact_;       // stored just as they are sent: whole numbers, dates, texts
    QStringList metaDefaulted_;   // given a value when an insert leaves them out
    bool metaChangedOnWrite_ = false;  // a trigger may change the row before it is stored
};

// The row is being entered or changed (insert or edit).
inline bool editing(const ClientDataSet &ds)
{
    return ds.State() == DataSetState::Edit || ds.State() == DataSetState::Insert;
}
inline bool editing(const ClientDataSet *ds) { return ds && editing(*ds); }

} // namespace platform::db
