/*
 * Holds a query's rows, or rows given by the caller, in memory and lets them be read, edited,
 * sorted, filtered and searched through one current row. Opening lays out the fields, packs the
 * rows into a Store and builds view_, a list of record pointers chosen and ordered by filter,
 * range and index, which cur_ indexes. Clones share the Store, so a change goes through
 * bumpVersion, which marks the other cursors' views stale. An edit lives in editBuffer_ until Post
 * packs it back, and the Store's log keeps changed records for undo. Handlers see their row
 * through overrideRow_, which activeRow prefers to the cursor's row.
 */
#include "platform/db/dataset/ClientDataSet.h"

#include "platform/db/dataset/BackgroundFetch.h"
#include "platform/db/dataset/ClientDataSetRecord.h"
#include "platform/db/dataset/KeepFreedHeap.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Params.h"
#include "platform/db/QueryResult.h"
#include "platform/db/Statement.h"
#include "platform/db/dataset/SortKeys.h"
#include "platform/db/dataset/ValueOrder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform::db {


namespace {

// An invalid QVariant and a typed null both count as null here, so a value left unset and a NULL
// of some type are treated alike.
bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

[[noreturn]] void fail(const QString &message) { throw Error(ErrorKind::Database, message); }

// Turns "A; b;;" into "A" and "b": blanks around a name are trimmed, and empty or blank parts are
// dropped. The case of the names is kept, so callers compare them without regard to case.
QStringList splitFields(const QString &names)
{
    QStringList out;
    for (const QString &p : names.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString t = p.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

} // namespace

// Remembers the last split, so asking again for the same names costs one string comparison. The
// flag valid tells a memo not yet filled from one filled for an empty text. The returned reference
// shows other parts once the memo is asked for other names.
const QStringList &ClientDataSet::SplitMemo::of(const QString &names)
{
    if (!valid || names != source) {
        parts = splitFields(names);
        source = names;
        valid = true;
    }
    return parts;
}

namespace {

// Lets a caller pass one value or a list: a list comes back as it is, while a single value, also a
// null one, becomes a list of one.
QVariantList toList(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QVariantList)
        return v.toList();
    return QVariantList{v};
}

// Runs `restore` when leaving the scope, also by an exception.
template<typename F>
struct ScopeExit {
    F f;
    ~ScopeExit() { f(); }
};
// Deduces F from the braces, so that a lambda, whose type has no name, can be given as ScopeExit
// restore{...}.
template<typename F> ScopeExit(F) -> ScopeExit<F>;

} // namespace

// The asked name is put in upper case before the search, so fieldNames must hold upper-case names.
// A name not found, or one whose position lies past the end of the values, gives an invalid
// QVariant rather than an error.
QVariant ReconcileError::newValue(const QString &field) const
{
    const int i = int(fieldNames.indexOf(field.toUpper()));
    return i >= 0 && i < newValues.size() ? newValues.at(i) : QVariant();
}

QVariant ReconcileError::oldValue(const QString &field) const
{
    const int i = int(fieldNames.indexOf(field.toUpper()));
    return i >= 0 && i < oldValues.size() ? oldValues.at(i) : QVariant();
}

ClientDataSet::ClientDataSet(QObject *parent) : QObject(parent) {}

ClientDataSet::~ClientDataSet()
{
    // The store can outlive this dataset when a clone holds it, and its cursors list keeps plain
    // pointers. Without this, invalidateOtherCursors would later write into a destroyed object.
    if (store_)
        store_->cursors.removeAll(this);
}

// ---------------------------------------------------------------- settings

void ClientDataSet::SetCommandText(const QString &sql)
{
    commandText_ = sql;
    // The parameter list follows the text: the names are taken from the translated statement, the
    // same translation statementParams makes at open.
    params_.ParseFrom(translateNamedParams(sql).names);
}

void ClientDataSet::AddFieldDef(const QString &name, FieldType type, int size, int scale)
{
    ColumnInfo c;
    c.name = name.toUpper();
    c.type = type;
    c.size = size;
    c.scale = scale;
    fieldDefs_.append(c);
}

void ClientDataSet::ClearFieldDefs() { fieldDefs_.clear(); }

// Possible on a closed dataset alone, since the rows are packed by a layout fixed at open. The
// field gets its storage place at the next setupFields, after the data columns.
Field &ClientDataSet::AddCalculatedField(const QString &name, FieldType type, int size, int scale)
{
    if (Active())
        fail(QStringLiteral("Поле '%1' нельзя добавить к открытому набору данных").arg(name));
    allFields_.push_back(std::unique_ptr<Field>(new Field(this, name.toUpper(), FieldKind::Calculated, type, size, scale)));
    // setupFields compares this counter with the one it saved. Moving it makes the next open lay
    // the fields out anew instead of taking a shortcut that would miss the new field.
    ++fieldsVersion_;
    allFields_.back()->ProviderFlags = 0;
    return *allFields_.back();
}

// A lookup field stores nothing in the rows: lookupValue works its value out at each read, taking
// KeyFields from this row and searching lookupDataSet by them. While that other dataset is closed
// the value is invalid.
Field &ClientDataSet::AddLookupField(const QString &name, FieldType type, int size, const QString &keyFields,
                                     ClientDataSet *lookupDataSet, const QString &lookupKeyFields,
                                     const QString &lookupResultField)
{
    if (Active())
        fail(QStringLiteral("Поле '%1' нельзя добавить к открытому набору данных").arg(name));
    auto *f = new Field(this, name.toUpper(), FieldKind::Lookup, type, size, 0);
    f->ProviderFlags = 0;
    f->KeyFields = keyFields;
    f->LookupDataSet = lookupDataSet;
    f->LookupKeyFields = lookupKeyFields;
    f->LookupResultField = lookupResultField;
    allFields_.push_back(std::unique_ptr<Field>(f));
    ++fieldsVersion_;
    return *f;
}

// ---------------------------------------------------------------- open / close

void ClientDataSet::Open()
{
    if (Active())
        return;
    fire(BeforeOpen);
    // The query comes before the field definitions: a dataset with both a connection and a command
    // text ignores fieldDefs_ here. Without a query the definitions give an open dataset with no
    // rows.
    if (connection_ && !commandText_.isEmpty()) {
        // Rows go straight from the cursor into the store: no second copy of
        // the whole result in QVariants.
        Statement st(*connection_, commandText_);
        st.execute(statementParams());
        // The statement is handed over twice: as a plain row source, and as the raw cursor that
        // openWithRows prefers when its buffer fits the packed layout.
        openWithRows(st.columns(), [&st](Row &row) { return st.fetch(row); }, &st);
    } else if (!fieldDefs_.isEmpty()) {
        openWithRows(fieldDefs_, [](Row &) { return false; });
    } else {
        fail(QStringLiteral("Не задан текст запроса набора данных"));
    }
}

// Builds the parameters for one run of the statement. A name used several times is bound once,
// while each unnamed parameter keeps a place of its own, and the order of first appearance is
// kept.
db::Params ClientDataSet::statementParams()
{
    const TranslatedSql t = translateNamedParams(commandText_);
    db::Params p;
    QVector<QString> distinct;
    for (const QString &n : t.names)
        if (n.isEmpty() || !distinct.contains(n))
            distinct.append(n);
    for (int i = 0; i < distinct.size(); ++i) {
        const QString &n = distinct.at(i);
        const DataSetParams::Param *byName = n.isEmpty() ? nullptr : params_.FindParam(n);
        // By name first, then by position among the distinct names, else null. For a statement
        // with :A, :B and :A the distinct names are A and B, so a B missing from params_ by name
        // takes params_[1].
        const QVariant v = byName ? byName->Value : (i < params_.Count() ? params_[i].Value : QVariant());
        if (n.isEmpty())
            p.append(v);
        else
            p.set(n, v);
    }
    return p;
}

void ClientDataSet::CreateDataSet()
{
    if (Active())
        Close();
    if (fieldDefs_.isEmpty())
        fail(QStringLiteral("Не заданы поля набора данных"));
    openWithRows(fieldDefs_, [](Row &) { return false; });
}

// Closes an open dataset first and then opens it on the given rows. The rows are taken by value,
// so each can be moved into the packer's hands instead of copied.
void ClientDataSet::LoadData(const QVector<ColumnInfo> &columns, QVector<Row> rows)
{
    if (Active())
        Close();
    int next = 0;
    openWithRows(columns, [&](Row &row) {
        if (next >= rows.size())
            return false;
        row = std::move(rows[next++]);
        return true;
    });
}

// Does as little as the columns allow. Columns shared with the last setup change nothing; the same
// names in the same order refresh type, size, scale and origin; otherwise the storage numbers,
// positions and name dictionary are made anew.
void ClientDataSet::setupFields(const QVector<ColumnInfo> &columns)
{
    // Opened again on the same columns with no field added or removed since:
    // the fields stand as they are (a reopen per patient must not rebuild
    // them), only what the statement describes is taken again.
    // The very columns of the last setup (a kept statement's, shared): the
    // fields stand as they were made from them.
    if (setupVersion_ == fieldsVersion_ && setupColumns_.isSharedWith(columns) && !columns.isEmpty())
        return;
    setupColumns_ = columns;
    // Both shortcuts need that no field was added or removed since the last setup. Here the first
    // columns.size() fields must be data fields with the very names of the new columns, in order.
    if (setupVersion_ == fieldsVersion_ && fields_.size() >= size_t(columns.size())) {
        bool same = true;
        for (int i = 0; i < columns.size() && same; ++i)
            same = fields_[size_t(i)]->kind_ == FieldKind::Data && fields_[size_t(i)]->name_ == columns[i].name;
        // The field after the last column must not be a data field. If the last open had A, B, C
        // and this one has A, B, the names match so far, but C at position 2 shows that a full
        // setup is needed.
        if (same && (fields_.size() == size_t(columns.size())
                     || fields_[size_t(columns.size())]->kind_ != FieldKind::Data)) {
            for (int i = 0; i < columns.size(); ++i) {
                Field *f = fields_[size_t(i)];
                // A type that changed under the same name is taken here, and openWithRows notices
                // it when it compares the fields with the types of its plan.
                f->type_ = columns[i].type;
                f->size_ = columns[i].size;
                f->scale_ = columns[i].scale;
                f->origin_ = columns[i];
            }
            return;
        }
    }
    fields_.clear();
    // The last data field of each name (blind to case) serves its column.
    QHash<QString, Field *> dataByName;
    // Data fields of earlier opens stay in allFields_ and are used again by name, so a Field
    // reference held by a caller stays good over a reopen. One without a column this time is left
    // out of fields_.
    for (auto &existing : allFields_)
        if (existing->kind_ == FieldKind::Data)
            dataByName.insert(existing->name_.toUpper(), existing.get());
    // Storage numbers run over the data columns first, then over the calculated fields. With three
    // columns, one calculated and one lookup field the storage is 0, 1, 2, 3 and -1, while index_
    // runs from 0 to 4.
    int storage = 0;
    for (const ColumnInfo &c : columns) {
        Field *f = dataByName.value(c.name.toUpper());
        if (!f) {
            allFields_.push_back(std::unique_ptr<Field>(new Field(this, c.name, FieldKind::Data, c.type, c.size, c.scale)));
            ++fieldsVersion_;
            f = allFields_.back().get();
        }
        f->type_ = c.type;
        f->size_ = c.size;
        f->scale_ = c.scale;
        f->origin_ = c;
        f->storage_ = storage++;
        f->index_ = int(fields_.size());
        fields_.push_back(f);
    }
    for (auto &existing : allFields_) {
        if (existing->kind_ == FieldKind::Data)
            continue;
        Field *f = existing.get();
        f->storage_ = f->kind_ == FieldKind::Calculated ? storage++ : -1;
        f->index_ = int(fields_.size());
        fields_.push_back(f);
    }
    storedColumns_ = storage;
    ++fieldsVersion_;  // the fields stand anew: what was worked out of them goes
    fieldsByName_.clear();
    // The hits point at keys held by fieldsByName_, which was just emptied, so they have to go
    // with it. Otherwise FindField would read freed strings.
    std::fill(std::begin(nameHits_), std::end(nameHits_), NameHit{});
    // When two fields have the same name, the first in fields_ answers for it, so a data column
    // wins over a calculated or lookup field.
    for (Field *f : fields_)
        if (!fieldsByName_.contains(f->name_.toUpper()))
            fieldsByName_.insert(f->name_.toUpper(), f);
    // Saved after the last increment above, or the next open on the same columns would find the
    // versions different and set everything up again.
    setupVersion_ = fieldsVersion_;
}

namespace {
// Rows a result shows before the rest is fetched on a thread of its own:
// small results never pay for the thread.
constexpr int kRowsBeforeBackground = 256;
// How many new keys the background path lets gather before it sorts them as one run.
constexpr int kRowsASortedRun = 16384;
// Rows fetched before they are packed, when one thread does both: a few
// dozen keep the engine's code hot, and the batch stays in the data cache.
constexpr size_t kInlineBatchBytes = 64 * 1024;
// An upper limit on the rows of a batch, however short they are. The byte limit above rules for
// rows over a kilobyte.
constexpr size_t kInlineBatchRows = 64;

} // namespace

// Once a large result is opened, the C heap keeps what it frees: the
// pages of a list's records, view and sort keys are written again at its
// next open instead of being given back and faulted in afresh (a fresh page
// costs fifty times a written one on this virtual machine; 300 000
// patients took 6 000 faults every other open, 24 MB). Up to 128 MB stay
// free at the heap's top, as the arena keeps its chunks; blocks up to 32 MB
// come from the heap rather than mappings of their own.
void KeepFreedHeap()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        // Fixing this threshold also stops glibc from adjusting its mapping and trimming
        // thresholds by itself. The settings hold for the whole process, which is why setting them
        // once is enough.
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 128 << 20);
    });
#endif
}

// What one open worked out and the next can use again. It fits as long as the stored columns keep
// their types and scales, and is replaced as a whole when they don't, since packer and spare
// depend on the layout.
struct ClientDataSet::OpenPlan {
    std::vector<std::pair<FieldType, int>> types;  // of each stored column: type, scale
    // Shared with the stores made from it. The address serves as identity: a spare store is taken
    // only when its layout is this very object.
    std::shared_ptr<const RowLayout> layout;
    std::unique_ptr<RowPacker> packer;
    // The store of the last close, emptied, for the next open: a dataset
    // reopened per patient makes no store each time.
    std::shared_ptr<Store> spare;
    // The current index's parts for these fields (fieldsVersion_ moves at
    // every full setup of the fields) and this index's definition.
    struct IndexMemo {
        // False until activateIndex has filled the memo; until then the fields below mean nothing.
        bool valid = false;
        int fieldsVersion = 0;
        unsigned options = 0;
        QString fields, desc, ci;
        // The parts hold storage numbers, which is why fieldsVersion has to match before they are
        // used.
        QVector<IndexPart> parts;
    } index;
};

namespace {

// A store small enough to be kept empty while its dataset is closed.
constexpr size_t kSpareStoreRows = 256;

} // namespace

// Fills a store from raw, when given and fitting, or else by calling next until it answers false.
// The dataset is then put on its first row and the open events fire last, when index, filter and
// view stand. If a row, a handler or the cursor throws during the fill, the former store and state
// come back.
void ClientDataSet::openWithRows(const QVector<ColumnInfo> &columns, const std::function<bool(Row &)> &next,
                                 Statement *raw)
{
    setupFields(columns);
    // Taken while in use, so that a handler opening another set cannot
    // share the packer; given back once the rows are in.
    std::shared_ptr<OpenPlan> plan = std::move(openPlan_);
    // Compares type and scale alone, the two things the layout is built from. A column that merely
    // grew in size keeps the plan. Counting the fields seen makes sure that they cover all the
    // storage places.
    const auto planFits = [this, &plan] {
        if (!plan || plan->types.size() != size_t(storedColumns_))
            return false;
        int seen = 0;
        for (const Field *f : fields_) {
            if (f->storage_ < 0)
                continue;
            if (plan->types[size_t(f->storage_)] != std::make_pair(f->type_, f->scale_))
                return false;
            ++seen;
        }
        return seen == storedColumns_;
    };
    if (!planFits()) {
        plan = std::make_shared<OpenPlan>();
        // Filled by storage number rather than in field order, since lookup fields stand in
        // fields_ but take no place in the packed row.
        plan->types.assign(size_t(storedColumns_), {FieldType::Unknown, 0});
        for (const Field *f : fields_)
            if (f->storage_ >= 0)
                plan->types[size_t(f->storage_)] = {f->type_, f->scale_};
        auto layout = std::make_shared<RowLayout>();
        layout->columns.reserve(plan->types.size());
        for (const auto &[type, scale] : plan->types)
            layout->add(type, scale);
        layout->finish();
        plan->layout = std::move(layout);
        plan->packer = std::make_unique<RowPacker>(*plan->layout);
    }
    std::shared_ptr<Store> store;
    // Only a store built on this very layout can take rows from this packer. Any other spare is
    // dropped below and a new store is made.
    if (plan->spare && &plan->spare->layout == plan->layout.get()) {
        store = std::move(plan->spare);
        // As a new store would start, but a later version.
        store->nextId = 1;
        ++store->version;
    } else {
        plan->spare.reset();
        store = std::make_shared<Store>(plan->layout);
    }
    // OnCalcFields reads the row through the fields while the dataset is in
    // its CalcFields state.
    const bool calc = OnCalcFields && storedColumns_ > int(columns.size());
    // Calculated on read: the rows come without those values.
    bool lazy = calc && CalcOnRead;
    const int dataColumns = int(columns.size());
    store->calcOnRead = nullptr;
    // A spare store may still carry the last open's settings. INT_MAX means that no column counts
    // as calculated on read, because the tests ask whether storage >= calcFrom.
    store->calcFrom = INT_MAX;
    const DataSetState savedState = state_;
    std::shared_ptr<Store> savedStore = store_;
    // Set before the rows come, because the fill needs them: activateIndex stops early on an
    // inactive dataset, textIndex reads the layout from store_, and OnCalcFields reads its row
    // through the fields.
    store_ = store;
    state_ = DataSetState::Browse;
    try {
        RowPacker &packer = *plan->packer;
        // The fast path needs the client's own columns to match the packed layout. If they don't,
        // the rows come through next as QVariants, which asks less of the types.
        if (raw && PackedRow::rawFits(raw->rawColumns(), store->layout)) {
            // Values go from the client's row buffer straight into the
            // packed rows; a row that does not fit takes the general path.
            const QVector<RawColumn> &rawColumns = raw->rawColumns();
            const int rawCount = int(rawColumns.size());
            packer.planRaw(rawColumns);
            Row tail;
            int written = 0;  // the lowest column the last row's handler wrote
            // The keys of a list by names are made while each row is at hand.
            activateIndex();
            // The keys of an order by a calculated column want its values
            // as the rows come.
            for (const IndexPart &p : activeIndex_)
                lazy = lazy && p.column < dataColumns;
            std::unique_ptr<SortKeys> keys;
            // Keys made per fetched row fit a view that holds each fetched row. A filter would
            // leave some out, so the keys are then left to sortView. A range is no concern, as an
            // open drops it.
            if (!filtered_ && textIndex()) {
                keys = std::make_unique<SortKeys>();
                keys->start(0);
            }
            // Turns one raw row into a stored record: stage the columns, let the handler add its
            // values, finish into the arena. Each step may refuse, and the row then goes the
            // general way through QVariants.
            const auto packRow = [&](const char *buffer) {
                RecordPtr rec = store->newPooled();
                packer.reset();
                bool packed = packer.stageRaw(buffer);
                if (packed && calc && !lazy) {
                    // Only what the last row's handler wrote is cleared.
                    if (tail.size() != storedColumns_)
                        tail.fill(QVariant(), storedColumns_);
                    else
                        for (int i = written; i < storedColumns_; ++i)
                            if (tail.at(i).isValid())
                                tail[i] = QVariant();
                    // The handler reads the data columns from the staged row and writes into tail,
                    // so no QVariants are made for columns it doesn't ask for.
                    calcPacked(packer.preview(), tail, rawCount);
                    // tailLowest_ is INT_MAX when the handler wrote nothing, and the minimum turns
                    // that into "nothing to clear". With 5 data columns of 8 stored and a lowest
                    // write at 6, written is 6 and the next row clears places 6 and 7.
                    written = std::min(tailLowest_, storedColumns_);
                    // A handler that wrote a data column: the general path.
                    packed = written >= rawCount && packer.stageValues(tail, rawCount);
                }
                // The general way starts over from the raw buffer. OnCalcFields may therefore run
                // a second time for the same row, and has to give the same result when it does.
                if (!packed || !packer.finish(rec->values, &store->arena)) {
                    Row row(storedColumns_);
                    for (int i = 0; i < rawCount; ++i)
                        row[i] = raw->rawValue(i, buffer);
                    if (calc && !lazy)
                        calcRecord(row);
                    rec->values = PackedRow::pack(row, store->layout, &store->arena);
                }
                // With lazy set the row is stored without its calculated values, and the mark
                // makes calcNow fill them at the first read of such a column.
                rec->calcPending = lazy;
                // One row without a text key makes the keys useless for the whole result. They are
                // dropped for good, and sortView builds its own later.
                if (keys && !appendTextKey(rec->values, *keys))
                    keys.reset();
                // Given before append, which takes the record over. Ids grow in the order of
                // arrival and are what bookmarks and curId_ refer to.
                rec->id = store->nextId++;
                store->append(std::move(rec));
            };
            // The first rows are packed as they come; the rest of a large
            // result is fetched on a thread of its own meanwhile when a core
            // is free for it. Without one the two threads would only take
            // turns, each paying for the other's rows crossing between
            // caches: the rows are fetched and packed here then.
            int rowsInline = 0;
            // The count is tested before the fetch, so no row is read and lost at the limit. A
            // result of exactly 256 rows goes on to the batch code, which then finds the end at
            // once.
            while (rowsInline < kRowsBeforeBackground && raw->fetchRaw()) {
                packRow(raw->rawBuffer());
                ++rowsInline;
            }
            if (rowsInline == kRowsBeforeBackground) {
                KeepFreedHeap();
                std::unique_ptr<BackgroundFetch> fetch;
                try {
                    if (BackgroundFetch::wanted())
                        fetch = std::make_unique<BackgroundFetch>(*raw);
                } catch (const std::system_error &) {
                    // No thread to be had: the rest comes as the first rows did.
                }
                if (fetch) {
                    const size_t length = size_t(fetch->rowLength());
                    // A batch's rows belong to the fetcher and are good until the next call of
                    // next(), so the whole batch is packed before asking for another. A count of 0
                    // is the end.
                    for (auto batch = fetch->next(); batch.count; batch = fetch->next()) {
                        for (int k = 0; k < batch.count; ++k)
                            packRow(batch.rows + size_t(k) * length);
                        // The packer waits for the fetch most of the time:
                        // the keys are sorted meanwhile, run by run.
                        if (keys && keys->rows() - keys->sortedRows() >= kRowsASortedRun)
                            keys->sortRows();
                    }
                } else {
                    // A batch of rows fetched, then packed: the engine's
                    // code and the packer's each stay in the instruction
                    // cache for a batch, where a row at a time had each
                    // evict the other's at every row (twice the raw fetch's
                    // instruction cache misses).
                    const size_t length = size_t(raw->rawLength());
                    // Rounds a row's length up to a multiple of 8, so that each row in the batch
                    // starts at a multiple of 8 from its beginning: 13 bytes take 16, and 16 stay
                    // 16.
                    const size_t stride = (length + 7) & ~size_t(7);
                    // As many rows as fit 64 KB, but between 4 and 64. A stride of 104 would allow
                    // 630 and gives 64; a stride of 20008 would allow 3 and gives 4, so the batch
                    // is then larger than 64 KB. The inner maximum keeps a zero stride from
                    // dividing by zero.
                    const int perBatch = int(std::clamp<size_t>(kInlineBatchBytes / std::max<size_t>(stride, 1), 4,
                                                                kInlineBatchRows));
                    std::vector<char> batch(stride * size_t(perBatch));
                    for (bool end = false; !end;) {
                        int count = 0;
                        try {
                            while (count < perBatch && !end) {
                                // The end may come in the middle of a batch. The rows counted so
                                // far are still packed below, and the outer loop stops after them.
                                if (raw->fetchRawInto(batch.data() + size_t(count) * stride))
                                    ++count;
                                else
                                    end = true;
                            }
                        } catch (...) {
                            // An error while fetching leaves the cursor open, so it is released
                            // before the error goes on to the outer handler, which puts the former
                            // store back.
                            raw->dropRaw();
                            throw;
                        }
                        for (int k = 0; k < count; ++k)
                            packRow(batch.data() + size_t(k) * stride);
                    }
                    raw->fetchRaw();  // reads the end it was told and closes the cursor
                }
            }
            // Handed to textKeys, which uses them for the first sort of this open. Empty when the
            // index isn't of text columns, a filter is on or a row had no key.
            fetchedKeys_ = std::move(keys);
        } else {
            Row row;
            while (next(row)) {
                // The source gives the data columns alone; the row is widened here so that the
                // calculated columns have places for the handler to write to.
                if (row.size() != storedColumns_)
                    row.resize(storedColumns_);
                if (calc && !lazy)
                    calcRecord(row);
                RecordPtr rec = store->newPooled();
                rec->calcPending = lazy;
                packer.reset();
                // A value the packer can't stage as its column's type sends the row to
                // PackedRow::pack, which takes the values as they are.
                if (!packer.stageValues(row, 0) || !packer.finish(rec->values, &store->arena))
                    rec->values = PackedRow::pack(row, store->layout);
                rec->id = store->nextId++;
                store->append(std::move(rec));
            }
        }
        if (lazy) {
            // Kept in the store rather than the dataset: a clone that first reads a pending row
            // works it out with the handler of the dataset that opened the store.
            store->calcOnRead = OnCalcFields;
            store->calcFrom = dataColumns;
        }
        // A few places to spare stay: a store kept for the next open would
        // otherwise give its vector back every time.
        if (store->records.capacity() > store->records.size() + std::max<size_t>(store->records.size() / 8, 16))
            store->records.shrink_to_fit();
    } catch (...) {
        // The caller finds the dataset as it was before the call. The plan isn't given back, so
        // the next open makes a new one.
        store_ = std::move(savedStore);
        state_ = savedState;
        throw;
    }
    // Given back before activateIndex runs a second time, which can now use and fill the plan's
    // index memo. The call during the fill found no plan and worked the parts out by itself.
    openPlan_ = std::move(plan);
    store_->cursors.append(this);
    rangeActive_ = false;
    activateIndex();
    if (filtered_)
        bindFilter();
    viewDirty_ = true;
    // No row to look for, so the rebuild doesn't try to keep a current row of the rows held
    // before.
    curId_ = 0;
    ensureView();
    // Keys the view didn't use fit no later sort, since the view may hold other rows by then.
    fetchedKeys_.reset();
    setCur(view_.empty() ? -1 : 0);
    bof_ = true;
    // An empty result stands at both ends at once, so a loop that runs until the end doesn't
    // start.
    eof_ = view_.empty();
    modified_ = false;
    notifyChanged();
    if (!ControlsDisabled())
        emit stateChanged();
    fire(AfterOpen);
    if (!view_.empty())
        fire(AfterScroll);
}

// Drops a pending edit without posting it and lets go of the store, which lives on while a clone
// holds it. Closing a closed dataset does nothing and fires no event.
void ClientDataSet::Close()
{
    if (!Active())
        return;
    fire(BeforeClose);
    insertRec_ = nullptr;
    insertOwner_.reset();
    editBuffer_.clear();
    // Taken out before the test below, which keeps the store only when no cursor is left in its
    // list.
    if (store_)
        store_->cursors.removeAll(this);
    // Kept, emptied, for the next open when nothing else holds it.
    if (store_ && store_.use_count() == 1 && openPlan_ && !openPlan_->spare && !store_->checkpointed
        && store_->cursors.isEmpty() && &store_->layout == openPlan_->layout.get()
        && store_->records.capacity() <= kSpareStoreRows) {
        // The records go first, then the pool and the arena they were made from. Only a store of
        // at most 256 places is kept, so a large closed list doesn't hold on to its memory.
        store_->clearRecords();
        store_->pool.clear();
        store_->arena.clear();
        openPlan_->spare = std::move(store_);
    }
    store_.reset();
    // view_ points into the records that have just gone, so it is emptied before a handler or a
    // listener can look at it.
    view_.clear();
    cur_ = -1;
    curId_ = 0;
    bof_ = eof_ = true;
    rangeActive_ = false;
    modified_ = false;
    state_ = DataSetState::Inactive;
    notifyChanged();
    if (!ControlsDisabled())
        emit stateChanged();
    fire(AfterClose);
}

// Runs the query again and returns to the same row number, not to the same record. Changes not yet
// applied refuse the refresh, because the new rows would replace them.
void ClientDataSet::Refresh()
{
    requireActive();
    // Comes before the count of changes, since posting a pending edit may add one. Done later,
    // that change would slip past the check.
    CheckBrowseMode();
    if (ChangeCount() > 0)
        fail(QStringLiteral("Перед обновлением данных нужно сохранить изменения"));
    if (!connection_ || commandText_.isEmpty())
        return;
    const int recNo = RecNo();
    // Re-run the statement without the open/close events.
    auto saved = std::make_tuple(BeforeOpen, AfterOpen, BeforeClose, AfterClose, AfterScroll);
    BeforeOpen = AfterOpen = BeforeClose = AfterClose = AfterScroll = nullptr;
    // Gives the handlers back also when the query fails, so an error can't leave the dataset
    // without its events.
    ScopeExit restore{[&] { std::tie(BeforeOpen, AfterOpen, BeforeClose, AfterClose, AfterScroll) = saved; }};
    Close();
    Open();
    // Row 1 is where Open leaves the cursor. For the others the number is held to the new size:
    // row 10 of a result that now has 7 rows becomes position 6, the last one.
    if (recNo > 1 && !view_.empty()) {
        setCur(std::min<int>(recNo, int(view_.size())) - 1);
        bof_ = eof_ = false;
        notifyScrolled();
    }
}

// Reads the current row again from the database and answers false when there is no current row, a
// key is null or the query no longer gives the row. A pending edit is cancelled first, and the
// row's logged change is lost once the new values are in.
bool ClientDataSet::RefreshRecord(const QString &keyFields)
{
    requireActive();
    if (editing(*this))
        Cancel();
    if (view().empty() || cur_ < 0)
        return false;
    if (!connection_ || commandText_.isEmpty())
        fail(QStringLiteral("Строку набора данных без запроса нельзя прочитать заново"));
    // The key comes from the argument, else from the KeyFields setting, else from the data fields
    // flagged InKey. With none of these the row can't be told from others, and the call fails.
    QStringList names = splitFields(keyFields.isEmpty() ? KeyFields : keyFields);
    if (names.isEmpty())
        for (const Field *f : fields_)
            if (f->kind_ == FieldKind::Data && (f->ProviderFlags & InKey))
                names << f->name_;
    if (names.isEmpty())
        fail(QStringLiteral("Не заданы ключевые поля набора данных"));
    // The statement as it opened, narrowed to the row's key: the row comes
    // in the very columns the dataset holds. The statement's own last line
    // may be a comment, hence the line breaks.
    db::Params p = statementParams();
    QStringList same;
    for (int i = 0; i < names.size(); ++i) {
        const Field &f = FieldByName(names.at(i));
        if (f.kind_ != FieldKind::Data)
            fail(QStringLiteral("Ключевое поле '%1' не из запроса").arg(f.name_));
        const QVariant key = f.Value();
        // In SQL a comparison with NULL is not true, so a null key could not find the row.
        if (isNull(key))
            return false;
        QString quoted = f.name_;
        // A quote inside a quoted SQL name is written twice. The name is quoted because it must
        // match the column exactly as the inner query calls it.
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        const QString param = QStringLiteral("REFRESHED_KEY_%1").arg(i);
        same << QStringLiteral("\"%1\" = :%2").arg(quoted, param);
        // Set beside the query's own parameters. For the key ID the outer condition reads "ID" =
        // :REFRESHED_KEY_0, and further keys are joined with AND.
        p.set(param, key);
    }
    Statement st(*connection_, QStringLiteral("SELECT * FROM (\n%1\n) REFRESHED_ROW WHERE %2")
                                   .arg(commandText_, same.join(QStringLiteral(" AND "))));
    st.execute(p);
    Row stored;
    if (!st.fetch(stored))
        return false;
    // The values are put in by position below, so a different number of columns would place them
    // in the wrong fields.
    if (stored.size() != setupColumns_.size())
        fail(QStringLiteral("Строка прочитана заново не в тех столбцах, что набор данных"));
    // What is stored now is both the row and the row as read: a change of it
    // not applied is dropped, the next apply compares with these values.
    Record *rec = view_[size_t(cur_)];
    // The whole row is unpacked and only the data columns, which come first, are overwritten. The
    // calculated places behind them exist already and are filled by calcRecord.
    Row values = rec->values.unpack(store_->layout);
    for (int i = 0; i < stored.size(); ++i)
        values[i] = stored.at(i);
    calcRecord(values);
    rec->values = PackedRow::pack(values, store_->layout);
    rec->original.clear();
    store_->setStatus(*rec, UpdateStatus::Unmodified);
    rec->calcPending = false;
    // Has to come before bumpVersion, which declares this view up to date: the row is moved to its
    // new place first, and then the other cursors are told to rebuild.
    placeAfterPost(rec);
    bumpVersion();
    notifyChanged();
    return true;
}

// Removes the rows but leaves the dataset open with its fields, index and filter. The rows are not
// marked as deleted one by one, so this is no way to delete them from the database.
void ClientDataSet::EmptyDataSet()
{
    requireActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        Cancel();
    store_->clearRecords();
    store_->pool.clear();
    store_->arena.clear();
    bumpVersion();
    // The old view still points at the removed records and is made anew before a listener is told
    // of the change.
    rebuildView();
    setCur(-1);
    bof_ = eof_ = true;
    notifyChanged();
}

// ---------------------------------------------------------------- fields

Field &ClientDataSet::Fields(int i) const
{
    if (i < 0 || i >= int(fields_.size()))
        fail(QStringLiteral("Нет поля с номером %1").arg(i));
    return *fields_[size_t(i)];
}

// Three steps, the quickest first: a table of 8 recent hits, picked by the address of the name's
// characters, then the dictionary with the name as given, then without regard to case. An address
// ending in 0x1230 picks place 3. The text is compared as well, because another string may come to
// lie at the same address.
Field *ClientDataSet::FindField(const QString &name) const
{
    // By the upper-case name: handlers that run for every row (calculated
    // fields at open) look fields up by name.
    NameHit &hit = nameHits_[(quintptr(name.constData()) >> 4) & 7];
    // Compared here rather than by the library's call: this runs per row.
    if (hit.data == name.constData() && hit.key && hit.key->size() == name.size()
        && std::equal(name.cbegin(), name.cend(), hit.key->cbegin()))
        return hit.field;
    auto it = fieldsByName_.constFind(name);
    if (it != fieldsByName_.constEnd()) {
        // Points at the dictionary's own key, not at a copy, so it holds until setupFields empties
        // the dictionary. Names found by the steps below aren't remembered, so upper-case names
        // are the fast ones.
        hit = {name.constData(), &it.key(), it.value()};
        return it.value();
    }
    it = fieldsByName_.constFind(name.toUpper());
    if (it != fieldsByName_.constEnd())
        return it.value();
    for (Field *f : fields_)
        if (f->name_.compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

Field &ClientDataSet::FieldByName(const QString &name) const
{
    if (Field *f = FindField(name))
        return *f;
    fail(QStringLiteral("Поле '%1' не найдено").arg(name));
}

QStringList ClientDataSet::FieldNames() const
{
    QStringList out;
    for (Field *f : fields_)
        out << f->name_;
    return out;
}

// Gives positions in fields_, as valueIn takes them, not storage numbers. An unknown name throws,
// which AddIndex and SetIndexFieldNames use to check names before changing their settings.
QVector<int> ClientDataSet::fieldPositions(const QString &names) const
{
    QVector<int> out;
    for (const QString &n : splitFields(names))
        out.append(FieldByName(n).index_);
    return out;
}

// Reads one stored column from whichever form the row has: plain values, a record of the store or
// a bare packed row. An unset row gives an invalid QVariant.
QVariant ClientDataSet::cell(RowRef r, int storage) const
{
    if (r.row)
        return r.row->value(storage);
    if (r.rec && store_) {
        // A record loaded without its calculated values gets them now. Data columns lie below
        // calcFrom and are read without running the handler.
        if (r.rec->calcPending && storage >= store_->calcFrom)
            calcNow(*r.rec);
        return r.rec->values.value(storage, store_->layout);
    }
    if (r.packed && store_)
        return r.packed->value(storage, store_->layout);
    return {};
}

// The current row reads from the edit buffer while it is edited or inserted, so searches and
// ValueAt see values not yet posted. The position must lie within the view; callers check it.
ClientDataSet::RowRef ClientDataSet::rowAt(int viewPos) const
{
    if (viewPos == cur_ && (state_ == DataSetState::Edit || (state_ == DataSetState::Insert && insertRec_)))
        return editBuffer_;
    return *view_[size_t(viewPos)];
}

// Takes a position in fields_ and finds out where the value lives: in another dataset for a lookup
// field, else in the row's storage.
QVariant ClientDataSet::valueIn(int fieldPos, RowRef values) const
{
    const Field &f = *fields_[size_t(fieldPos)];
    if (f.kind_ == FieldKind::Lookup)
        return lookupValue(f, values);
    return f.storage_ >= 0 ? cell(values, f.storage_) : QVariant();
}

// The order matters: a handler's row comes first, then the edit buffer, then the cursor's record.
// An empty view gives an unset row, which reads as invalid values.
ClientDataSet::RowRef ClientDataSet::activeRow() const
{
    if (overrideRow_.isSet())
        return overrideRow_;
    if (state_ == DataSetState::Edit || (state_ == DataSetState::Insert && insertRec_))
        return editBuffer_;
    const auto &v = view();
    if (cur_ >= 0 && cur_ < int(v.size()))
        return *v[size_t(cur_)];
    return {};
}

// A null pointer means that nothing may be written now. In a filter handler a write would still
// reach an open edit's buffer only if the state were Edit, and the state is Filter then.
Row *ClientDataSet::writableRow()
{
    if (overrideWritable_)
        return overrideWritable_;
    if (state_ == DataSetState::Edit)
        return &editBuffer_;
    if (state_ == DataSetState::Insert && insertRec_)
        return &editBuffer_;
    return nullptr;
}

QVariant ClientDataSet::fieldValue(const Field &f) const
{
    if (!Active())
        return {};
    // While calcPacked runs, the calculated columns are read from the tail, so a handler gets back
    // what it has just written. Lower columns come from the packed row.
    if (calcTail_ && f.storage_ >= calcTailFrom_)
        return calcTail_->value(f.storage_);
    return valueIn(f.index_, activeRow());
}

// A shortcut without a QVariant. False means that the caller has to take the general way: for
// lookup fields, plain rows such as the edit buffer, the tail of a running calculation, or a value
// the packed row doesn't give as an integer.
bool ClientDataSet::fieldInteger(const Field &f, qint64 &out) const
{
    if (!Active() || !store_ || f.kind_ == FieldKind::Lookup || f.storage_ < 0
        || (calcTail_ && f.storage_ >= calcTailFrom_))
        return false;
    const RowRef r = activeRow();
    // The pending values have to be in before the packed row is read directly, because this way
    // goes around cell, which would see to it.
    readyFor(r, f.storage_);
    const PackedRow *row = r.rec ? &r.rec->values : r.packed;
    return row && row->integer(f.storage_, store_->layout, out);
}

// Makes the text straight from the packed characters where it can. The rest, including a row in
// the edit buffer, goes through fieldValue and is formatted by the field's type.
QString ClientDataSet::fieldText(const Field &f) const
{
    if (Active() && f.kind_ != FieldKind::Lookup && f.storage_ >= 0
        && !(calcTail_ && f.storage_ >= calcTailFrom_)) {
        const RowRef r = activeRow();
        readyFor(r, f.storage_);
        const PackedRow *row = r.rec ? &r.rec->values : r.packed;
        if (row && store_) {
            const PackedRow::Text t = row->text(f.storage_, store_->layout);
            if (t.kind != PackedRow::Text::Other)
                return PackedRow::toString(t);
        }
    }
    return Field::toText(fieldValue(f), f.type_);
}

// Gives the value as it was read: from original once the row was changed, else from the stored
// values. During an edit this is the value before the edit, as the buffer isn't looked at. A row
// being inserted has none.
QVariant ClientDataSet::fieldOldValue(const Field &f) const
{
    if (!Active() || f.kind_ == FieldKind::Lookup)
        return fieldValue(f);
    const auto &v = view();
    if (state_ != DataSetState::Insert && cur_ >= 0 && cur_ < int(v.size())) {
        const Record *r = v[size_t(cur_)];
        // A kept original was packed whole, since Post works pending values out before it moves
        // them there, so only the present values may need it.
        if (r->original.isEmpty())
            readyFor(*r, f.storage_);
        const PackedRow &row = r->original.isEmpty() ? r->values : r->original;
        return row.value(f.storage_, store_->layout);
    }
    return {};
}

void ClientDataSet::setFieldValue(Field &f, const QVariant &v)
{
    if (!Active())
        fail(QStringLiteral("Операция невозможна для закрытого набора данных"));
    if (f.kind_ == FieldKind::Lookup || f.ReadOnly)
        fail(QStringLiteral("Поле '%1' нельзя изменить").arg(f.name_));
    Row *row = writableRow();
    if (!row)
        fail(QStringLiteral("Набор данных не в режиме редактирования или вставки"));
    // Brought to the field's type, size and scale before the row is touched, so a value that is
    // refused leaves the row as it was.
    const QVariant value = Field::coerce(v, f.type_, f.size_, f.scale_, f.name_);
    if (f.storage_ >= row->size())
        row->resize(storedColumns_);
    (*row)[f.storage_] = value;
    // Tells the caller of calcPacked how low the handler wrote. A place below the calculated ones
    // means that the packed shortcut can't be used for this row.
    if (row == calcTail_)
        tailLowest_ = std::min(tailLowest_, f.storage_);
    // Writes from a calculation belong to no edit: they neither mark the row as modified nor send
    // a signal for each value.
    if (!overrideWritable_) {
        modified_ = true;
        notifyRecord(&f);
    }
}

// A null in one of the key fields ends the search at once with an invalid value. A single key goes
// as a bare value and several as a list, the forms findRow expects.
QVariant ClientDataSet::lookupValue(const Field &f, RowRef values) const
{
    ClientDataSet *other = f.LookupDataSet.data();
    if (!other || !other->Active())
        return {};
    QVariantList keys;
    for (int pos : fieldPositions(f.KeyFields)) {
        const QVariant k = valueIn(pos, values);
        if (isNull(k))
            return {};
        keys << k;
    }
    return other->Lookup(f.LookupKeyFields, keys.size() == 1 ? keys.first() : QVariant(keys), f.LookupResultField);
}

void ClientDataSet::calcRecord(Row &values)
{
    if (OnCalcFields)
        calcRecord(values, OnCalcFields);
}

// Runs the handler on a plain row, which it both reads and writes. The former state and row come
// back afterwards, also after an exception, so a calculation may run inside another one or inside
// a filter.
void ClientDataSet::calcRecord(Row &values, const Handler &calc)
{
    const DataSetState saved = state_;
    const RowRef savedRow = overrideRow_;
    Row *savedWritable = overrideWritable_;
    ScopeExit restore{[&] {
        state_ = saved;
        overrideRow_ = savedRow;
        overrideWritable_ = savedWritable;
    }};
    state_ = DataSetState::CalcFields;
    overrideRow_ = values;
    overrideWritable_ = &values;
    // A copy, so that the handler stays alive even if it replaces or clears the member it was
    // taken from.
    const Handler handler = calc;
    handler(*this);
}

// For code that reads a packed row without cell: fills the pending values of a store's record when
// a calculated column is asked for. Other kinds of rows are left alone.
void ClientDataSet::readyFor(RowRef r, int storage) const
{
    if (r.rec && r.rec->calcPending && store_ && storage >= store_->calcFrom)
        calcNow(*r.rec);
}

// Fills in the calculated values of a record loaded without them. It works from const reads, since
// the caller sees no change but the value it asked for, and the row is packed again in place.
void ClientDataSet::calcNow(const Record &r) const
{
    // Kept alive: the handler could close the dataset.
    const std::shared_ptr<Store> keep = store_;
    Store &store = *keep;
    auto &rec = const_cast<Record &>(r);
    // Cleared first: what the handler reads of the dataset meanwhile (this
    // row through a lookup, say) is not worked out again.
    rec.calcPending = false;
    if (!store.calcOnRead)
        return;
    auto *self = const_cast<ClientDataSet *>(this);
    // The store has its own packer for this, because the plan's may be in use by an open that is
    // just filling another store.
    if (!store.calcPacker)
        store.calcPacker = std::make_unique<RowPacker>(store.layout);
    RowPacker &packer = *store.calcPacker;
    PackedRow packed;
    if (rec.values.isPacked()) {
        // As at open: the handler reads the stored row, writes the tail,
        // and the row is packed again with it.
        Row tail(storedColumns_);
        self->calcPacked(rec.values, tail, store.calcFrom, store.calcOnRead);
        packer.reset();
        // Holds when the handler wrote calculated columns only, or nothing at all, tailLowest_
        // being INT_MAX then. The stored columns are staged as they are and only the tail is
        // converted.
        if (tailLowest_ >= store.calcFrom && packer.stagePacked(rec.values, store.calcFrom)
            && packer.stageValues(tail, store.calcFrom) && packer.finish(packed, &store.arena)) {
            rec.values = std::move(packed);
            return;
        }
    }
    // A handler that wrote a data column, or a row kept as it came.
    Row row = rec.values.unpack(store.layout);
    // Runs the handler once more, now on the whole row, where it may also write data columns.
    self->calcRecord(row, store.calcOnRead);
    packer.reset();
    if (packer.stageValues(row, 0) && packer.finish(packed, &store.arena))
        rec.values = std::move(packed);
    else
        rec.values = PackedRow::pack(row, store.layout);
}

void ClientDataSet::calcPacked(const PackedRow &values, Row &tail, int rawCount)
{
    calcPacked(values, tail, rawCount, OnCalcFields);
}

void ClientDataSet::calcPacked(const PackedRow &values, Row &tail, int rawCount, const Handler &calc)
{
    // The handler reads the packed row and writes the calculated values
    // into `tail`, where it also reads them back.
    const DataSetState saved = state_;
    const RowRef savedRow = overrideRow_;
    Row *savedWritable = overrideWritable_;
    const Row *savedTail = calcTail_;
    const int savedFrom = calcTailFrom_;
    // tailLowest_ is left out on purpose of the restore: the caller reads it after the return.
    ScopeExit restore{[&] {
        state_ = saved;
        overrideRow_ = savedRow;
        overrideWritable_ = savedWritable;
        calcTail_ = savedTail;
        calcTailFrom_ = savedFrom;
    }};
    state_ = DataSetState::CalcFields;
    overrideRow_ = values;
    // Writes go to the tail while reads of the data columns come from the packed row, which itself
    // stays unchanged. The tail must have room for the stored columns, as it is indexed by storage
    // number.
    overrideWritable_ = &tail;
    calcTail_ = &tail;
    calcTailFrom_ = rawCount;
    // Nothing written so far; setFieldValue lowers it to the smallest storage number written.
    tailLowest_ = INT_MAX;
    const Handler handler = calc;
    handler(*this);
}

// ---------------------------------------------------------------- the view

void ClientDataSet::setCur(int pos) const
{
    cur_ = pos;
    // The id is kept beside the position so that rebuildView can find the row again after sorting
    // or filtering. Ids start at 1, and 0 stands for no row.
    curId_ = pos >= 0 && pos < int(view_.size()) ? view_[size_t(pos)]->id : 0;
}

// Call it once the change is made and view_ is right again, or just before a rebuildView: it
// declares this cursor's view current, so ensureView will not mend it later. The other cursors
// rebuild at their next read.
void ClientDataSet::bumpVersion()
{
    ++store_->version;
    viewVersion_ = store_->version;
    invalidateOtherCursors();
}

void ClientDataSet::invalidateOtherCursors()
{
    for (ClientDataSet *c : store_->cursors)
        if (c != this)
            c->viewDirty_ = true;
}

const std::vector<ClientDataSet::Record *> &ClientDataSet::view() const
{
    ensureView();
    return view_;
}

void ClientDataSet::ensureView() const
{
    if (!store_)
        return;
    // The flag catches changes made through another cursor, and the version catches a store
    // changed without this cursor's knowledge. The work waits until somebody reads the view.
    if (viewDirty_ || viewVersion_ != store_->version)
        rebuildView();
}

// Makes view_ anew: takes the store's records in order, leaves out deleted, filtered and
// out-of-range ones, sorts the rest and finds the current row again by its id. The view doesn't
// own the records.
void ClientDataSet::rebuildView() const
{
    ++viewStamp_;
    view_.clear();
    if (!store_)
        return;
    view_.reserve(store_->records.size());
    for (const auto &r : store_->records) {
        // Deleted rows stay in the store for the change log and are only kept from sight.
        if (r->status == UpdateStatus::Deleted)
            continue;
        if (filtered_ && !acceptRecord(*r))
            continue;
        if (rangeActive_ && !inRange(*r))
            continue;
        view_.push_back(r.get());
    }
    if (!activeIndex_.isEmpty()) {
        if (view_.size() > 1)
            sortView();
        else
            fetchedKeys_.reset();  // one row or none stands in order
    }
    viewDirty_ = false;
    viewVersion_ = store_->version;
    // Keep the current row, and the row being inserted where it was.
    int pos = -1;
    if (curId_ != 0)
        for (size_t i = 0; i < view_.size(); ++i)
            if (view_[i]->id == curId_) {
                pos = int(i);
                break;
            }
    // A row being inserted isn't in the store yet, so the walk above missed it. It goes back where
    // the cursor stood, whatever the index or filter would say of it.
    if (state_ == DataSetState::Insert && insertRec_) {
        const int at = std::clamp(cur_, 0, int(view_.size()));
        view_.insert(view_.begin() + at, insertRec_);
        pos = at;
    }
    // The current row has gone from sight, so the cursor stays at the same position or moves up to
    // the last row: position 5 with 4 rows left becomes 3.
    if (pos < 0 && !view_.empty())
        pos = std::clamp(cur_, 0, int(view_.size()) - 1);
    cur_ = view_.empty() ? -1 : pos;
    curId_ = cur_ >= 0 ? view_[size_t(cur_)]->id : 0;
    if (view_.empty())
        bof_ = eof_ = true;
}

bool ClientDataSet::visible(const Record &r) const
{
    return r.status != UpdateStatus::Deleted && (!filtered_ || acceptRecord(r)) && (!rangeActive_ || inRange(r));
}

// The view is ordered by the index, rows of equal keys (or all rows,
// without an index) as they arrived: a row is found, and put back, by
// bisection rather than by a walk over a long list.
bool ClientDataSet::viewBefore(const Record &a, const Record &b) const
{
    // Equal keys fall back on the order of arrival, so two different rows don't tie. Without an
    // index this is the whole order.
    const int c = activeIndex_.isEmpty() ? 0 : compareByIndex(a, b, int(activeIndex_.size()));
    return c != 0 ? c < 0 : a.arrival < b.arrival;
}

// Finds a record's position, trying the cheapest way first: the cursor, then bisection by key and
// arrival, then a walk over the rows of equal keys, then the whole view. The result is -1 for a
// row that isn't in view.
int ClientDataSet::viewIndexOf(const Record &rec) const
{
    if (cur_ >= 0 && cur_ < int(view_.size()) && view_[size_t(cur_)] == &rec)
        return cur_;
    // A row out of sight is settled here, before the searches, which would end in a walk over the
    // whole view for nothing.
    if (!visible(rec))
        return -1;
    const auto at = std::lower_bound(view_.begin(), view_.end(), &rec,
                                     [this](const Record *a, const Record *b) { return viewBefore(*a, *b); });
    if (at != view_.end() && *at == &rec)
        return int(at - view_.begin());
    // Rows of equal keys a post left in their places, not by arrival.
    if (!activeIndex_.isEmpty()) {
        const int n = int(activeIndex_.size());
        auto from = std::lower_bound(view_.begin(), view_.end(), &rec, [this, n](const Record *a, const Record *b) {
            return compareByIndex(*a, *b, n) < 0;
        });
        for (; from != view_.end() && compareByIndex(**from, rec, n) == 0; ++from)
            if (*from == &rec)
                return int(from - view_.begin());
    }
    // The last resort, for a view whose order has moved away from the index, as when the row
    // itself holds new keys at its old place.
    const auto it = std::find(view_.begin(), view_.end(), &rec);
    return it == view_.end() ? -1 : int(it - view_.begin());
}

// The record must not be in the view already, and the caller sees to the cursor: a row inserted
// before cur_ shifts the current one.
void ClientDataSet::viewInsert(Record *rec) const
{
    const auto at = std::upper_bound(view_.begin(), view_.end(), rec,
                                     [this](const Record *a, const Record *b) { return viewBefore(*a, *b); });
    view_.insert(at, rec);
}

// True when the index has parts and each of them is stored as text, the case in which keys can be
// made from the packed bytes.
bool ClientDataSet::textIndex() const
{
    const RowLayout &layout = store_->layout;
    if (activeIndex_.isEmpty())
        return false;
    for (const IndexPart &p : activeIndex_)
        if (p.column >= layout.count() || layout.columns[size_t(p.column)].slot != RowLayout::Slot::Text)
            return false;
    return true;
}

// Appends one row's key: for each part a byte 0 for NULL, or a byte 1 followed by the text's key.
// Comparing the bytes then orders the rows. False means that a value isn't text; the key may be
// half written then, and callers throw all the keys away.
bool ClientDataSet::appendTextKey(const PackedRow &row, SortKeys &keys) const
{
    const RowLayout &layout = store_->layout;
    constexpr int kParts = 8;
    const int n = int(activeIndex_.size());
    if (n <= kParts && row.isPacked()) {
        // The common case in one go: every part of one byte a character.
        int columns[kParts] = {};
        PackedRow::Text t[kParts];
        for (int i = 0; i < n; ++i)
            columns[i] = activeIndex_[i].column;
        row.texts(columns, n, layout, t);
        // The most bytes the row can take: for each part one for the marker and the bound of its
        // text. The space is taken in one go, and endRow is told where the key really ended.
        qsizetype bound = 0;
        bool narrow = true;
        for (int i = 0; i < n && narrow; ++i) {
            narrow = t[i].kind == PackedRow::Text::Null || t[i].kind == PackedRow::Text::NullString
                     || t[i].kind == PackedRow::Text::Narrow;
            bound += 1 + PackedRow::narrowTextKeyBound(t[i].length);
        }
        if (narrow) {
            char *p = keys.rowSpace(bound);
            for (int i = 0; i < n; ++i) {
                char *from = p;
                if (t[i].kind == PackedRow::Text::Null) {
                    *p++ = 0;
                } else {  // a null string is a value all the same, as an empty text
                    *p++ = 1;
                    p = PackedRow::writeNarrowTextKey(p, t[i].data, t[i].length, activeIndex_[i].ci);
                }
                // Turning the bits of a part over reverses its order. The marker goes along, 0
                // becoming 255 and 1 becoming 254, so NULL moves from before the texts to after
                // them in unsigned order.
                if (activeIndex_[i].desc)
                    for (char *q = from; q < p; ++q)
                        *q = char(~uchar(*q));
            }
            keys.endRow(p);
            return true;
        }
    }
    // The slower way, for more than 8 parts, wide characters or a row that isn't packed. The parts
    // are appended to the common buffer, growing it as needed.
    QByteArray &out = keys.bytes();
    for (const IndexPart &p : activeIndex_) {
        // Remembered so that a descending part inverts its own bytes alone, not those of the parts
        // before it.
        const qsizetype start = out.size();
        const PackedRow::Text t = row.text(p.column, layout);
        switch (t.kind) {
        case PackedRow::Text::Null:
            out.append('\0');
            break;
        case PackedRow::Text::NullString:  // a value all the same, as an empty text
        case PackedRow::Text::Narrow:
            out.append('\1');
            PackedRow::appendNarrowTextKey(out, t.data, t.length, p.ci);
            break;
        case PackedRow::Text::Wide: {
            QString wide(t.length, Qt::Uninitialized);
            // Copied as bytes, so the characters in the packed row needn't be aligned for 16-bit
            // access.
            std::memcpy(wide.data(), t.data, size_t(t.length) * 2);
            out.append('\1');
            ValueOrder::appendTextKey(out, wide, p.ci);
            break;
        }
        case PackedRow::Text::Other: {
            // A row kept as it came: text or NULL, else no keys.
            const QVariant v = row.value(p.column, layout);
            if (!v.isValid() || v.isNull()) {
                out.append('\0');
            } else if (v.metaType().id() == QMetaType::QString) {
                out.append('\1');
                ValueOrder::appendTextKey(out, v.toString(), p.ci);
            } else {
                return false;
            }
            break;
        }
        }
        if (p.desc)
            keys.invert(start);
    }
    keys.endRow();
    return true;
}

// Makes the keys for the rows now in view, in the view's order, and answers false when the index
// isn't made of text columns or a value has no such key. sortView then builds general keys.
bool ClientDataSet::textKeys(SortKeys &keys) const
{
    // An index of text columns (a list by names): keys straight from the
    // packed rows, no QString on the way. The fetch may have made them.
    if (fetchedKeys_) {
        // The keys made while fetching stand in order of arrival, as an unsorted view does, so an
        // equal number of rows means that they belong together. They are used once and dropped
        // either way.
        const bool fits = fetchedKeys_->rows() == int(view_.size());
        if (fits)
            keys = std::move(*fetchedKeys_);
        fetchedKeys_.reset();
        if (fits)
            return true;
    }
    if (!textIndex())
        return false;
    bool calculated = false;  // an order by a calculated column
    for (const IndexPart &p : activeIndex_)
        calculated = calculated || p.column >= store_->calcFrom;
    keys.start(int(view_.size()));
    for (const Record *r : view_) {
        // appendTextKey reads the packed row directly, so the pending values must be worked out
        // before it. An index of data columns alone skips this and leaves the rows lazy.
        if (calculated && r->calcPending)
            calcNow(*r);
        if (!appendTextKey(r->values, keys)) {
            // Drops the keys of the rows before this one, so that the general build starts from
            // nothing.
            keys.clear();
            return false;
        }
    }
    return true;
}

void ClientDataSet::sortView() const
{
    // Keys built once per value sort far faster than the comparator; it
    // stays for the columns whose values have no common key form.
    std::vector<SortKeys::Part> parts;
    for (const IndexPart &p : activeIndex_)
        parts.push_back({p.desc, p.ci});
    SortKeys keys;
    const bool keyed = textKeys(keys) || keys.build(int(view_.size()), parts, [this](int row, int part) {
        return cell(*view_[size_t(row)], activeIndex_.at(part).column);
    });
    if (keyed) {
        // order[i] is the present position of the row that belongs at place i: with 2, 0, 1 the
        // third row comes first. view_ is replaced only after the whole order is known.
        const std::vector<int> order = keys.order();
        std::vector<Record *> sorted(order.size());
        for (size_t i = 0; i < order.size(); ++i)
            sorted[i] = view_[size_t(order[i])];
        view_.swap(sorted);
        return;
    }
    const int n = int(activeIndex_.size());
    // Stable, so rows of equal keys keep their order of arrival, on which viewBefore relies.
    std::stable_sort(view_.begin(), view_.end(), [this, n](const Record *a, const Record *b) {
        return compareByIndex(*a, *b, n) < 0;
    });
}

// The filter text is tried first, and OnFilterRecord sees only rows that passed it; a row has to
// satisfy both. Callers ask only while filtered_ is on.
bool ClientDataSet::acceptRecord(const Record &r) const
{
    if (!filter_.isEmpty()) {
        const bool ci = filterOptions_ & FoCaseInsensitive;
        if (!filter_.matches([&](int pos) { return valueIn(pos, r); }, ci))
            return false;
    }
    if (OnFilterRecord) {
        auto *self = const_cast<ClientDataSet *>(this);
        const DataSetState saved = state_;
        const RowRef savedRow = overrideRow_;
        ScopeExit restore{[&] {
            self->state_ = saved;
            self->overrideRow_ = savedRow;
        }};
        self->state_ = DataSetState::Filter;
        // In the handler the fields read the record under test instead of the cursor's row. There
        // is no writable row in this state, so an attempt to set a field throws.
        self->overrideRow_ = r;
        // A handler that doesn't set accept lets the row through.
        bool accept = true;
        const auto handler = OnFilterRecord;
        handler(*self, accept);
        return accept;
    }
    return true;
}

// Compares by the first parts of the index, up to the given number. The first part that differs
// decides, reversed for a descending part, and 0 means equal keys.
int ClientDataSet::compareByIndex(RowRef a, RowRef b, int fields) const
{
    for (int i = 0; i < fields && i < activeIndex_.size(); ++i) {
        const IndexPart &p = activeIndex_.at(i);
        int c = ValueOrder::compare(cell(a, p.column), cell(b, p.column), p.ci);
        if (c != 0)
            return p.desc ? -c : c;
    }
    return 0;
}

// Fewer values than index parts compare only the leading ones. With an index on A;B and the single
// value 5, a row with A = 5 gives 0 whatever its B.
int ClientDataSet::compareKeyToValues(RowRef row, const QVariantList &values) const
{
    for (int i = 0; i < values.size() && i < activeIndex_.size(); ++i) {
        const IndexPart &p = activeIndex_.at(i);
        int c = ValueOrder::compare(cell(row, p.column), values.at(i), p.ci);
        if (c != 0)
            return p.desc ? -c : c;
    }
    return 0;
}

// Both ends belong to the range, and they are meant in index order. On a descending index a range
// from 10 to 1 takes 5: compared with 10 it gives a reversed 1, compared with 1 a reversed -1.
bool ClientDataSet::inRange(const Record &r) const
{
    return compareKeyToValues(r, rangeStart_) >= 0 && compareKeyToValues(r, rangeEnd_) <= 0;
}

// Turns the chosen index into storage numbers and flags for sorting. A named index comes before a
// list of field names, and with neither the rows stay in order of arrival. On a closed dataset
// only the name is checked.
void ClientDataSet::activateIndex()
{
    activeIndex_.clear();
    if (indexName_.isEmpty() && indexFieldNames_.isEmpty())
        return;  // rows in arrival order
    const IndexDef *def = nullptr;
    if (!indexName_.isEmpty()) {
        for (const IndexDef &d : indexes_)
            if (d.Name.compare(indexName_, Qt::CaseInsensitive) == 0)
                def = &d;
        if (!def)
            fail(QStringLiteral("Индекс '%1' не найден").arg(indexName_));
    }
    if (!Active())
        return;
    // The same index over the same fields as at the last open: its parts
    // as they were worked out then.
    OpenPlan::IndexMemo *memo = openPlan_ ? &openPlan_->index : nullptr;
    const QString &fieldNames = def ? def->Fields : indexFieldNames_;
    const QString noNames;
    const QString &descNames = def ? def->DescFields : noNames, &ciNames = def ? def->CaseInsFields : noNames;
    const unsigned options = def ? def->Options : 0;
    // The parts hold good only when both the fields and the definition are unchanged; an index
    // deleted and added again under the same name may differ.
    if (memo && memo->valid && memo->fieldsVersion == fieldsVersion_ && memo->options == options
        && memo->fields == fieldNames && memo->desc == descNames && memo->ci == ciNames) {
        activeIndex_ = memo->parts;
        return;
    }
    const QStringList &names = indexSplit_[0].of(fieldNames);
    const QStringList &desc = indexSplit_[1].of(descNames);
    const QStringList &ci = indexSplit_[2].of(ciNames);
    for (const QString &n : names) {
        const Field &f = FieldByName(n);
        // Lookup fields have no place in the stored row, and the comparisons read stored columns.
        if (f.storage_ < 0)
            fail(QStringLiteral("Поле '%1' нельзя включить в индекс").arg(n));
        IndexPart p;
        p.column = f.storage_;
        // The options hold for the whole index, the name lists for single fields. Fields "A;B"
        // with "b" as descending field and no options give A ascending and B descending.
        p.desc = (options & IxDescending) || desc.contains(n, Qt::CaseInsensitive);
        p.ci = (options & IxCaseInsensitive) || ci.contains(n, Qt::CaseInsensitive);
        activeIndex_.append(p);
    }
    if (memo)
        *memo = {true, fieldsVersion_, options, fieldNames, descNames, ciNames, activeIndex_};
}

// Parses the filter text and ties its names to positions in fields_, so no names are looked up per
// row. The result is put in place last: an expression that fails leaves the former filter_
// standing.
void ClientDataSet::bindFilter()
{
    FilterExpression e = FilterExpression::parse(filterText_);
    e.bind([this](const QString &name) {
        const Field *f = FindField(name);
        return f ? f->index_ : -1;
    });
    filter_ = e;
    filterBound_ = true;
}

// ---------------------------------------------------------------- notifications

void ClientDataSet::notifyChanged()
{
    // While controls are disabled the signals are only noted. The kind of change is forgotten, and
    // EnableControls sends one full change for all of them.
    if (ControlsDisabled())
        pendingChange_ = true;
    else
        emit dataSetChanged();
}

void ClientDataSet::notifyScrolled()
{
    if (ControlsDisabled())
        pendingChange_ = true;
    else
        emit scrolled();
}

void ClientDataSet::notifyRecord(Field *f)
{
    if (ControlsDisabled())
        pendingChange_ = true;
    else
        emit recordChanged(f);
}

void ClientDataSet::setState(DataSetState s)
{
    if (state_ == s)
        return;
    // The state is changed at once even when controls are disabled; it is just the signal that
    // waits.
    state_ = s;
    if (ControlsDisabled())
        pendingChange_ = true;
    else
        emit stateChanged();
}

void ClientDataSet::DisableControls() { ++disableCount_; }

// Calls nest: after two DisableControls the second EnableControls sends the signals. One call too
// many is ignored, so the count can't go below zero.
void ClientDataSet::EnableControls()
{
    if (disableCount_ == 0)
        return;
    if (--disableCount_ == 0 && pendingChange_) {
        // Cleared before the signals go out, so a listener that disables and enables the controls
        // again doesn't send them a second time.
        pendingChange_ = false;
        emit dataSetChanged();
        emit stateChanged();
    }
}

// ---------------------------------------------------------------- cursor

void ClientDataSet::requireActive() const
{
    if (!Active())
        fail(QStringLiteral("Операция невозможна для закрытого набора данных"));
}

// For operations that leave the current row: a changed edit is posted and an untouched one
// cancelled before the cursor moves. The post may fail, and the operation then doesn't take place.
void ClientDataSet::requireBrowseable()
{
    requireActive();
    CheckBrowseMode();
}

int ClientDataSet::RecordCount() const
{
    return Active() ? int(view().size()) : 0;
}

// Counts from 1, with 0 for a closed or empty dataset. view() is called first because bringing it
// up to date may move cur_.
int ClientDataSet::RecNo() const
{
    if (!Active())
        return 0;
    const auto &v = view();
    return v.empty() ? 0 : cur_ + 1;
}

// Holds the position within the view, -1 standing for an empty one. bof_ and eof_ are left to the
// caller, which knows what the move means for them.
void ClientDataSet::moveTo(int pos, bool fireEvents)
{
    if (fireEvents)
        fire(BeforeScroll);
    const auto &v = view();
    setCur(v.empty() ? -1 : std::clamp(pos, 0, int(v.size()) - 1));
    notifyScrolled();
    if (fireEvents)
        fire(AfterScroll);
}

void ClientDataSet::First()
{
    requireBrowseable();
    fire(BeforeScroll);
    setCur(view().empty() ? -1 : 0);
    bof_ = true;
    eof_ = view_.empty();
    notifyScrolled();
    fire(AfterScroll);
}

void ClientDataSet::Last()
{
    requireBrowseable();
    fire(BeforeScroll);
    // An empty view gives -1, the position that stands for no row.
    setCur(int(view().size()) - 1);
    eof_ = true;
    bof_ = view_.empty();
    notifyScrolled();
    fire(AfterScroll);
}

// Moves as far as the rows allow and returns the signed distance really moved. From position 7 of
// 10 rows, 5 on goes to 9 and returns 2, and eof_ is set because 2 < 5. Backward, from 1 by -3
// goes to 0 and returns -1, which sets bof_.
int ClientDataSet::MoveBy(int distance)
{
    requireBrowseable();
    const int n = int(view().size());
    fire(BeforeScroll);
    int moved = 0;
    if (n == 0) {
        bof_ = eof_ = true;
    } else if (distance > 0) {
        const int target = std::min(cur_ + distance, n - 1);
        moved = target - cur_;
        // Reaching the last row doesn't yet set eof_; trying to go past it does. A loop that calls
        // Next until the end therefore still handles the last row.
        eof_ = moved < distance;
        if (moved > 0)
            bof_ = false;
        setCur(target);
    } else if (distance < 0) {
        const int target = std::max(cur_ + distance, 0);
        moved = target - cur_;
        bof_ = moved > distance;
        if (moved < 0)
            eof_ = false;
        setCur(target);
    }
    if (moved != 0)
        notifyScrolled();
    fire(AfterScroll);
    return moved;
}

void ClientDataSet::Next() { MoveBy(1); }
void ClientDataSet::Prior() { MoveBy(-1); }

void ClientDataSet::SetRecNo(int recNo)
{
    requireBrowseable();
    const int n = int(view().size());
    // A number outside the rows is ignored without an error or an event, though a pending edit has
    // already been posted or cancelled.
    if (n == 0 || recNo < 1 || recNo > n)
        return;
    moveTo(recNo - 1, true);
    bof_ = eof_ = false;
}

// Walks the view from the top and gives the position of the first match, or -1. For one field the
// value is taken as it is; for several a list of the same length is needed, otherwise the call
// throws.
int ClientDataSet::findRow(const QString &keyFields, const QVariant &keyValues, unsigned options) const
{
    const QVector<int> pos = fieldPositions(keyFields);
    const QVariantList vals = pos.size() == 1 ? QVariantList{keyValues} : toList(keyValues);
    if (vals.size() != pos.size())
        fail(QStringLiteral("Число значений не совпадает с числом полей поиска"));
    const bool ci = options & LoCaseInsensitive;
    const bool partial = options & LoPartialKey;
    const auto &v = view();
    for (size_t i = 0; i < v.size(); ++i) {
        const RowRef row = rowAt(int(i));
        bool match = true;
        for (int k = 0; k < pos.size() && match; ++k) {
            const QVariant have = valueIn(pos.at(k), row);
            const QVariant &want = vals.at(k);
            // A partial key asks whether the field's text begins with the wanted text. Values that
            // aren't text, and fields that are null, are compared whole even then.
            if (partial && ValueOrder::isText(want) && !isNull(have))
                match = Field::toText(have, FieldType::Unknown)
                            .startsWith(want.toString(), ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
            else
                match = ValueOrder::compare(have, want, ci) == 0;
        }
        if (match)
            return int(i);
    }
    return -1;
}

// Moves to the first match. Without one the cursor stays where it is, but a pending edit has been
// posted or cancelled before the search.
bool ClientDataSet::Locate(const QString &keyFields, const QVariant &keyValues, unsigned options)
{
    requireBrowseable();
    const int i = findRow(keyFields, keyValues, options);
    if (i < 0)
        return false;
    moveTo(i, true);
    bof_ = eof_ = false;
    return true;
}

// Reads from a matching row without moving the cursor, firing an event or ending an edit, which is
// what lets lookup fields use it. One result field gives its value, several give a list, and no
// match gives an invalid QVariant.
QVariant ClientDataSet::Lookup(const QString &keyFields, const QVariant &keyValues, const QString &resultFields) const
{
    if (!Active())
        return {};
    const int i = findRow(keyFields, keyValues, 0);
    if (i < 0)
        return {};
    const RowRef row = rowAt(i);
    const QVector<int> res = fieldPositions(resultFields);
    if (res.size() == 1)
        return valueIn(res.first(), row);
    QVariantList out;
    for (int p : res)
        out << valueIn(p, row);
    return out;
}

// Holds the record's id, not its position, so it stays good when the view is sorted or filtered
// anew. Without a current row it is left as constructed.
Bookmark ClientDataSet::GetBookmark() const
{
    Bookmark b;
    if (Active() && !view().empty() && cur_ >= 0)
        b.id = view_[size_t(cur_)]->id;
    return b;
}

int ClientDataSet::RowOf(const Bookmark &b) const
{
    if (!Active() || !b.isValid())
        return -1;
    const auto &v = view();
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i]->id == b.id)
            return int(i);
    return -1;
}

bool ClientDataSet::BookmarkValid(const Bookmark &b) const { return RowOf(b) >= 0; }

void ClientDataSet::GotoBookmark(const Bookmark &b)
{
    requireBrowseable();
    const int i = RowOf(b);
    if (i < 0)
        fail(QStringLiteral("Запись не найдена"));
    moveTo(i, true);
    bof_ = eof_ = false;
}

// Reads a cell without moving the cursor. Positions out of range give an invalid QVariant rather
// than an error.
QVariant ClientDataSet::ValueAt(int row, int fieldIndex) const
{
    if (!Active() || fieldIndex < 0 || fieldIndex >= int(fields_.size()))
        return {};
    const auto &v = view();
    if (row < 0 || row >= int(v.size()))
        return {};
    return valueIn(fieldIndex, rowAt(row));
}

// ---------------------------------------------------------------- editing

void ClientDataSet::CheckBrowseMode()
{
    requireActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) {
        // Sent before modified_ is looked at, so a listener that writes a last value into a field
        // still has its row posted rather than cancelled.
        if (!ControlsDisabled())
            emit updateRecordRequested();
        if (modified_)
            Post();
        else
            Cancel();
    }
}

void ClientDataSet::Edit()
{
    requireActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        return;
    // There is no row to edit, so a new one is begun. Insert makes its own check for a dataset
    // that is read-only.
    if (view().empty()) {
        Insert();
        return;
    }
    if (ReadOnly)
        fail(QStringLiteral("Набор данных только для чтения"));
    fire(BeforeEdit);
    const Record &editing = *view_[size_t(cur_)];
    // The buffer is a copy of the whole row, so the calculated values have to be in the record
    // before it is unpacked.
    if (editing.calcPending)
        calcNow(editing);
    editBuffer_ = editing.values.unpack(store_->layout);
    modified_ = false;
    setState(DataSetState::Edit);
    notifyRecord(nullptr);
    fire(AfterEdit);
}

// Begins a new row in view_ only; the store gets it at Post. The record belongs to insertOwner_
// until then, while view_ and insertRec_ point at it.
void ClientDataSet::beginInsert(bool append)
{
    requireBrowseable();
    if (ReadOnly)
        fail(QStringLiteral("Набор данных только для чтения"));
    fire(BeforeInsert);
    fire(BeforeScroll);
    const auto &v = view();
    insertOwner_ = RecordPtr(new Record);
    insertRec_ = insertOwner_.get();
    editBuffer_ = Row(storedColumns_);
    insertRec_->id = store_->nextId++;
    // Where it goes in arrival order: before the current row, or at the end.
    insertStorePos_ = int(store_->records.size());
    int pos = int(v.size());
    if (!append && cur_ >= 0 && cur_ < int(v.size())) {
        pos = cur_;
        // The position in the view and the one in the store differ under an index or a filter, so
        // the store is searched for the current record.
        const auto before = store_->find(v[size_t(cur_)]);
        if (before != store_->records.end())
            insertStorePos_ = int(before - store_->records.begin());
    }
    ++viewStamp_;
    view_.insert(view_.begin() + pos, insertRec_);
    cur_ = pos;
    curId_ = insertRec_->id;
    bof_ = eof_ = false;
    // Cleared before OnNewRecord runs: default values that handler sets count as changes, and
    // CheckBrowseMode will then post the row instead of cancelling it.
    modified_ = false;
    setState(DataSetState::Insert);
    notifyChanged();
    fire(OnNewRecord);
    fire(AfterInsert);
    fire(AfterScroll);
}

void ClientDataSet::Insert() { beginInsert(false); }
void ClientDataSet::Append() { beginInsert(true); }

// Values go to the fields by position. One standing at a lookup field is skipped, values beyond
// the last field are ignored, and fields without a value stay null.
void ClientDataSet::AppendRecord(const QVariantList &values)
{
    Append();
    for (int i = 0; i < values.size() && i < int(fields_.size()); ++i)
        if (fields_[size_t(i)]->kind_ != FieldKind::Lookup)
            fields_[size_t(i)]->SetValue(values.at(i));
    Post();
}

// Packs the edit buffer into the record, enters the change in the log and moves the row where
// index and filter want it. Calculated fields are worked out first, so they are stored and sorted
// with the rest. Outside an edit or insert it does nothing.
void ClientDataSet::Post()
{
    requireActive();
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    if (!ControlsDisabled())
        emit updateRecordRequested();
    fire(BeforePost);
    // A handler that cancelled the row leaves nothing to post.
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert)
        return;
    Record *rec = nullptr;
    if (state_ == DataSetState::Insert) {
        rec = insertRec_;
        calcRecord(editBuffer_);
        rec->values = PackedRow::pack(editBuffer_, store_->layout);
        editBuffer_.clear();
        // Without logging the row counts as already stored, so no later apply will see it.
        store_->setStatus(*rec, logChanges_ ? UpdateStatus::Inserted : UpdateStatus::Unmodified);
        // The store takes the record over here. The position is held within the present size, as
        // rows may have gone since the insert began; rec keeps pointing at the record.
        store_->insert(size_t(std::clamp(insertStorePos_, 0, int(store_->records.size()))), std::move(insertOwner_));
        insertRec_ = nullptr;
    } else {
        rec = view()[size_t(cur_)];
        if (rec->calcPending)
            calcNow(*rec);
        calcRecord(editBuffer_);
        // An edit that changed nothing leaves status and original alone, so the row isn't written
        // for nothing.
        if (!(editBuffer_ == rec->values.unpack(store_->layout))) {
            PackedRow packed = PackedRow::pack(editBuffer_, store_->layout);
            // Only the first change keeps the original: a second edit of a modified row still goes
            // back to the values as read, and an inserted row has none to keep.
            if (logChanges_ && rec->status == UpdateStatus::Unmodified) {
                rec->original = std::move(rec->values);
                store_->setStatus(*rec, UpdateStatus::Modified);
            }
            rec->values = std::move(packed);
        }
        editBuffer_.clear();
    }
    modified_ = false;
    // Set without the signal, which waits until the row stands in its final place.
    state_ = DataSetState::Browse;
    placeAfterPost(rec);
    bumpVersion();
    notifyChanged();
    if (!ControlsDisabled())
        emit stateChanged();
    else
        pendingChange_ = true;
    fire(AfterPost);
}

// Moves one posted row instead of sorting the view anew. With keys 1, 3, 5, 7 and the 3 changed to
// 6, the row is taken out of 1, 5, 7 and put back at position 2.
void ClientDataSet::placeAfterPost(Record *rec)
{
    // view_ holds rec at cur_; move it where the index puts it, or drop it
    // from sight when the filter or the range no longer takes it.
    const int at = cur_;
    if (at < 0 || at >= int(view_.size()) || view_[size_t(at)] != rec) {
        viewDirty_ = true;
        // The record isn't where the cursor says, so the whole view is rebuilt, with the id set to
        // make this row the current one.
        curId_ = rec->id;
        ensureView();
        return;
    }
    // A row that stays in sight where its keys still fit keeps its place
    // without shifting the whole view: a walk that posts every row of a
    // long list stays linear.
    if ((!filtered_ || acceptRecord(*rec)) && (!rangeActive_ || inRange(*rec))) {
        const int n = int(activeIndex_.size());
        // The row fits when its left neighbour isn't greater and its right one isn't less; at
        // either end the missing neighbour counts as fitting.
        const bool fits = activeIndex_.isEmpty()
            || ((at == 0 || compareByIndex(*view_[at - 1], *rec, n) <= 0)
                && (at + 1 >= int(view_.size()) || compareByIndex(*rec, *view_[at + 1], n) <= 0));
        if (fits) {
            ++viewStamp_;
            setCur(at);
            return;
        }
    }
    ++viewStamp_;
    view_.erase(view_.begin() + at);
    const bool visible = (!filtered_ || acceptRecord(*rec)) && (!rangeActive_ || inRange(*rec));
    if (!visible) {
        // The row left the view, and the one that followed it, or the last one, becomes current.
        setCur(view_.empty() ? -1 : std::min(at, int(view_.size()) - 1));
        return;
    }
    int pos = at;
    if (!activeIndex_.isEmpty()) {
        const int n = int(activeIndex_.size());
        // A row whose keys still fit between its old neighbours keeps its
        // place among equal keys, so a walk over them goes on from it.
        const bool fits = (at == 0 || compareByIndex(*view_[at - 1], *rec, n) <= 0)
            && (at >= int(view_.size()) || compareByIndex(*rec, *view_[at], n) <= 0);
        if (!fits) {
            // Finds the place after the rows of equal keys. The row itself was taken out before,
            // because bisection needs a view that is in order.
            auto it = std::upper_bound(view_.begin(), view_.end(), rec, [this, n](const Record *a, const Record *b) {
                return compareByIndex(*a, *b, n) < 0;
            });
            pos = int(it - view_.begin());
        }
    }
    ++viewStamp_;
    view_.insert(view_.begin() + pos, rec);
    setCur(pos);
}

// Throws the buffer away. An edited record was not touched and needs no repair; an inserted one
// exists only in the view and is removed there. In any other state nothing happens.
void ClientDataSet::Cancel()
{
    requireActive();
    if (state_ == DataSetState::Edit) {
        fire(BeforeCancel);
        editBuffer_.clear();
        modified_ = false;
        setState(DataSetState::Browse);
        notifyRecord(nullptr);
        fire(AfterCancel);
    } else if (state_ == DataSetState::Insert) {
        fire(BeforeCancel);
        fire(BeforeScroll);
        const int at = cur_;
        ++viewStamp_;
        // Usually the new row is at the cursor; otherwise it is searched for, since a pointer left
        // in view_ would outlive the record freed below.
        if (at >= 0 && at < int(view_.size()) && view_[size_t(at)] == insertRec_)
            view_.erase(view_.begin() + at);
        else
            view_.erase(std::remove(view_.begin(), view_.end(), insertRec_), view_.end());
        insertRec_ = nullptr;
        insertOwner_.reset();
        editBuffer_.clear();
        modified_ = false;
        state_ = DataSetState::Browse;
        setCur(view_.empty() ? -1 : std::min(at, int(view_.size()) - 1));
        if (view_.empty())
            bof_ = eof_ = true;
        notifyChanged();
        if (!ControlsDisabled())
            emit stateChanged();
        fire(AfterCancel);
        fire(AfterScroll);
    }
}

void ClientDataSet::removeFromStore(Record *rec)
{
    store_->remove({rec});
}

// Removes the current row from sight and keeps it in the log when the database has to hear of it.
// While a row is being inserted this is the same as Cancel.
void ClientDataSet::Delete()
{
    requireActive();
    if (state_ == DataSetState::Insert) {
        Cancel();
        return;
    }
    if (view().empty())
        fail(QStringLiteral("Операция невозможна для пустого набора данных"));
    if (ReadOnly)
        fail(QStringLiteral("Набор данных только для чтения"));
    fire(BeforeDelete);
    fire(BeforeScroll);
    // A pending edit is dropped rather than posted, and without the cancel events.
    if (state_ == DataSetState::Edit) {
        editBuffer_.clear();
        modified_ = false;
        state_ = DataSetState::Browse;
    }
    const int at = cur_;
    Record *rec = view_[size_t(at)];
    if (rec->calcPending)
        calcNow(*rec);  // the change log keeps the row whole
    ++viewStamp_;
    // Taken out of the view before the store may free the record, so view_ doesn't point at it
    // afterwards.
    view_.erase(view_.begin() + at);
    // A row the database has never seen can simply go. Others stay in the store marked as deleted
    // until the log is merged or cancelled; without logging they go as well.
    if (logChanges_ && rec->status != UpdateStatus::Inserted)
        store_->setStatus(*rec, UpdateStatus::Deleted);
    else
        removeFromStore(rec);
    setCur(view_.empty() ? -1 : std::min(at, int(view_.size()) - 1));
    bof_ = view_.empty();
    eof_ = view_.empty();
    bumpVersion();
    notifyChanged();
    if (!ControlsDisabled())
        emit stateChanged();
    fire(AfterDelete);
    fire(AfterScroll);
}

UpdateStatus ClientDataSet::RecordUpdateStatus() const
{
    if (state_ == DataSetState::Insert)
        return UpdateStatus::Inserted;
    if (!Active() || view().empty() || cur_ < 0)
        return UpdateStatus::Unmodified;
    return view_[size_t(cur_)]->status;
}

// ---------------------------------------------------------------- change log

int ClientDataSet::ChangeCount() const
{
    return store_ ? int(store_->log.size()) : 0;
}

// Takes the logged changes as done: deleted records leave the store for good, the others become
// unmodified and forget their original values. After this CancelUpdates can't bring them back.
void ClientDataSet::MergeChangeLog()
{
    requireActive();
    std::vector<Record *> gone;
    // Walks a copy, because setting a status may change the log itself.
    for (Record *r : std::vector<Record *>(store_->log)) {
        if (r->status == UpdateStatus::Deleted) {
            gone.push_back(r);
            continue;
        }
        store_->setStatus(*r, UpdateStatus::Unmodified);
        r->original.clear();
    }
    store_->remove(std::move(gone));
    bumpVersion();
}

// Undoes the logged changes: inserted rows go, modified ones get their original values, deleted
// ones come back into sight.
void ClientDataSet::CancelUpdates()
{
    requireActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        Cancel();
    std::vector<Record *> gone;
    for (Record *r : std::vector<Record *>(store_->log)) {
        if (r->status == UpdateStatus::Inserted) {
            gone.push_back(r);
            continue;
        }
        // A row that was deleted without being edited has no original, and its values still stand.
        // One edited and then deleted returns to the values as read.
        if (!r->original.isEmpty())
            r->values = std::move(r->original);
        r->original.clear();
        store_->setStatus(*r, UpdateStatus::Unmodified);
    }
    store_->remove(std::move(gone));
    bumpVersion();
    rebuildView();
    notifyChanged();
}

// Undoes the change of the current row alone. Deleted rows aren't in view and so can't be current,
// which leaves inserted and modified ones to deal with; an unmodified row stays as it is.
void ClientDataSet::RevertRecord()
{
    requireActive();
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        Cancel();
    if (view().empty() || cur_ < 0)
        return;
    Record *r = view_[size_t(cur_)];
    if (r->status == UpdateStatus::Inserted) {
        removeFromStore(r);
    } else if (r->status == UpdateStatus::Modified) {
        r->values = std::move(r->original);
        r->original.clear();
        store_->setStatus(*r, UpdateStatus::Unmodified);
    }
    bumpVersion();
    rebuildView();
    notifyChanged();
}

// ---------------------------------------------------------------- indexes, ranges, filters

void ClientDataSet::AddIndex(const QString &name, const QString &fields, unsigned options,
                             const QString &descFields, const QString &caseInsFields)
{
    if (IndexExists(name))
        fail(QStringLiteral("Индекс '%1' уже существует").arg(name));
    IndexDef d;
    d.Name = name;
    d.Fields = fields;
    d.Options = options;
    d.DescFields = descFields;
    d.CaseInsFields = caseInsFields;
    // On a closed dataset the names can't be checked yet; a wrong one then shows when the index is
    // activated.
    if (Active())  // its fields must exist
        fieldPositions(fields);
    indexes_.append(d);
}

void ClientDataSet::DeleteIndex(const QString &name)
{
    for (int i = 0; i < indexes_.size(); ++i)
        if (indexes_.at(i).Name.compare(name, Qt::CaseInsensitive) == 0) {
            // The current index is given up first, while its definition still exists, so the rows
            // go back to their order of arrival.
            if (indexName_.compare(name, Qt::CaseInsensitive) == 0)
                SetIndexName(QString());
            indexes_.removeAt(i);
            return;
        }
    fail(QStringLiteral("Индекс '%1' не найден").arg(name));
}

bool ClientDataSet::IndexExists(const QString &name) const
{
    for (const IndexDef &d : indexes_)
        if (d.Name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList ClientDataSet::IndexNames() const
{
    QStringList out;
    for (const IndexDef &d : indexes_)
        out << d.Name;
    return out;
}

// Chooses a named index, or none for an empty name. Index name and field names exclude each other,
// so the other is cleared; a range goes too, as its values belong to the old index's parts.
void ClientDataSet::SetIndexName(const QString &name)
{
    if (!name.isEmpty() && !IndexExists(name))
        fail(QStringLiteral("Индекс '%1' не найден").arg(name));
    if (Active())
        CheckBrowseMode();
    indexName_ = name;
    indexFieldNames_.clear();
    rangeActive_ = false;
    if (!Active())
        return;
    activateIndex();
    rebuildView();
    notifyChanged();
}

void ClientDataSet::SetIndexFieldNames(const QString &fields)
{
    if (Active()) {
        CheckBrowseMode();
        // Called for its check alone: an unknown name throws before the present index is given up.
        fieldPositions(fields);
    }
    indexFieldNames_ = fields;
    indexName_.clear();
    rangeActive_ = false;
    if (!Active())
        return;
    activateIndex();
    rebuildView();
    notifyChanged();
}

// Shows only the rows between two keys of the current index, ends included, and goes to the first.
// Each end may be one value or a list for the leading index parts.
void ClientDataSet::SetRange(const QVariant &startValues, const QVariant &endValues)
{
    requireBrowseable();
    if (activeIndex_.isEmpty())
        fail(QStringLiteral("Для диапазона нужен текущий индекс"));
    rangeStart_ = toList(startValues);
    rangeEnd_ = toList(endValues);
    rangeActive_ = true;
    rebuildView();
    notifyChanged();
    First();
}

void ClientDataSet::CancelRange()
{
    if (!rangeActive_)
        return;
    if (Active())
        CheckBrowseMode();
    rangeActive_ = false;
    if (!Active())
        return;
    rebuildView();
    notifyChanged();
    First();
}

// With the filter on, the new text takes effect at once; otherwise it is just kept, and an error
// in it shows when the filter is turned on or the dataset opened.
void ClientDataSet::SetFilter(const QString &text)
{
    if (Active() && filtered_) {
        CheckBrowseMode();
        const QString old = filterText_;
        filterText_ = text;
        try {
            bindFilter();
        } catch (...) {
            // The old text comes back, so that text and bound filter still belong together after
            // an error.
            filterText_ = old;
            throw;
        }
        rebuildView();
        notifyChanged();
        First();
        return;
    }
    filterText_ = text;
    filterBound_ = false;
}

void ClientDataSet::SetFiltered(bool on)
{
    if (on == filtered_)
        return;
    if (!Active()) {
        filtered_ = on;
        return;
    }
    CheckBrowseMode();
    // Bound before filtered_ is set, so an expression that fails leaves the filter off and the
    // view as it was.
    if (on)
        bindFilter();
    filtered_ = on;
    rebuildView();
    notifyChanged();
    First();
}

void ClientDataSet::SetFilterOptions(unsigned options)
{
    filterOptions_ = options;
    if (Active() && filtered_) {
        CheckBrowseMode();
        rebuildView();
        notifyChanged();
        First();
    }
}

// ---------------------------------------------------------------- clones

void ClientDataSet::CloneCursor(ClientDataSet &source, bool reset, bool keepSettings)
{
    source.requireActive();
    Close();
    // Same fields as the source: its columns, then its calculated and lookup fields.
    QVector<ColumnInfo> columns;
    for (Field *f : source.fields_)
        if (f->kind_ == FieldKind::Data)
            columns.append(f->origin_);
    // This dataset's own calculated and lookup fields give way to the source's, since the shared
    // rows have places for the source's calculated columns. Data fields stay and are matched by
    // name in setupFields.
    allFields_.erase(std::remove_if(allFields_.begin(), allFields_.end(),
                                    [](const std::unique_ptr<Field> &f) { return f->kind_ != FieldKind::Data; }),
                     allFields_.end());
    ++fieldsVersion_;
    for (Field *f : source.fields_) {
        if (f->kind_ == FieldKind::Data)
            continue;
        auto *copy = new Field(this, f->name_, f->kind_, f->type_, f->size_, f->scale_);
        copy->ProviderFlags = f->ProviderFlags;
        copy->KeyFields = f->KeyFields;
        copy->LookupDataSet = f->LookupDataSet;
        copy->LookupKeyFields = f->LookupKeyFields;
        copy->LookupResultField = f->LookupResultField;
        allFields_.push_back(std::unique_ptr<Field>(copy));
    }
    setupFields(columns);
    store_ = source.store_;
    // From now on a change made through one cursor marks the others' views stale.
    store_->cursors.append(this);
    connection_ = source.connection_;
    UpdateTableName = source.UpdateTableName;
    KeyFields = source.KeyFields;
    // Three cases: reset starts without index and filter, neither flag copies the source's
    // settings, and keepSettings alone leaves this dataset's own in place.
    if (reset) {
        indexName_.clear();
        indexFieldNames_.clear();
        filterText_.clear();
        filtered_ = false;
    } else if (!keepSettings) {
        indexes_ = source.indexes_;
        indexName_ = source.indexName_;
        indexFieldNames_ = source.indexFieldNames_;
        filterText_ = source.filterText_;
        filtered_ = source.filtered_;
        filterOptions_ = source.filterOptions_;
    }
    // Set before activateIndex, which works out no parts for an inactive dataset.
    state_ = DataSetState::Browse;
    activateIndex();
    if (filtered_)
        bindFilter();
    // Set directly rather than by SetRange, which would rebuild the view once more and move the
    // cursor. The range's values fit because the index was copied with them.
    if (!reset && !keepSettings && source.rangeActive_) {
        rangeActive_ = true;
        rangeStart_ = source.rangeStart_;
        rangeEnd_ = source.rangeEnd_;
    }
    curId_ = 0;
    rebuildView();
    setCur(view_.empty() ? -1 : 0);
    bof_ = true;
    eof_ = view_.empty();
    notifyChanged();
    if (!ControlsDisabled())
        emit stateChanged();
}

} // namespace platform::db
