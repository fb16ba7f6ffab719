// Applying a ClientDataSet's change log to its base table.
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/ClientDataSetRecord.h"
#include "platform/db/dataset/TriggerTargets.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/LockWait.h"
#include "platform/db/Params.h"
#include "platform/db/QueryResult.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/WritePermit.h"
#include "platform/db/dataset/ValueOrder.h"

#include <QDateTime>
#include <QMutex>
#include <QSet>
#include <QVarLengthArray>

#include <algorithm>

namespace platform::db {


struct ClientDataSet::ApplyPlan {
    struct Column {
        int storage = -1;
        QString name;     // column of the base table
        QString quoted;   // as the statements name it
        bool blob = false;
        bool comparable = true;  // the table stores it as a value its WHERE can match
        bool inUpdate = true;
        bool inWhere = true;
        bool exact = false;      // stored just as sent
        bool defaulted = false;  // an insert that leaves it out may store a value
        bool setOnInsert = false;  // a BEFORE trigger may set it on an insert
        bool setOnUpdate = false;  // … on an update
    };
    QString table;
    QVector<Column> columns;
    QVector<int> key;  // indexes into columns
    bool view = false;  // written by the view's triggers, which find the row again by key

    // What the plan was made of: it holds while these stand.
    int fieldsVersion = -1;
    QVector<ColumnInfo> setupColumns;
    std::vector<Field *> fields;
    std::vector<unsigned> flags;
    QString updateTableName, keyFields;

    // The statement texts made so far, by what decides them: the kind of
    // change, the columns written and how each compared column matches.
    // An apply of the same shape binds its values to the same text, and
    // the connection keeps that statement prepared.
    struct Text {
        QString sql;
        QVector<int> returned;  // the columns its RETURNING gives, in order
    };
    std::shared_ptr<QHash<QByteArray, Text>> texts = std::make_shared<QHash<QByteArray, Text>>();
};

namespace {

bool isNull(const QVariant &v) { return !v.isValid() || v.isNull(); }

QString quoteIdent(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

bool sameValue(const QVariant &a, const QVariant &b)
{
    if (isNull(a) || isNull(b))
        return isNull(a) == isNull(b);
    return a.metaType() == b.metaType() && ValueOrder::compare(a, b) == 0;
}

const char *const kSavepoint = "SAVEPOINT DATASET_APPLY";
const char *const kRollbackSavepoint = "ROLLBACK TO SAVEPOINT DATASET_APPLY";
const char *const kReleaseSavepoint = "RELEASE SAVEPOINT DATASET_APPLY";

// Each dataset's last apply plan, kept while the fields and settings it was
// made of stand, and dropped with the dataset.
struct KeptPlans
{
    QMutex lock;
    QHash<const QObject *, std::shared_ptr<const void>> plans;
};

KeptPlans &keptPlans()
{
    static KeptPlans *kept = new KeptPlans;
    return *kept;
}

} // namespace

void ClientDataSet::prepareApply(ApplyPlan &plan)
{
    KeptPlans &kept = keptPlans();
    {
        QMutexLocker hold(&kept.lock);
        if (const auto *p = static_cast<const ApplyPlan *>(kept.plans.value(this).get())) {
            bool holds = p->fieldsVersion == fieldsVersion_ && p->setupColumns.isSharedWith(setupColumns_)
                         && p->updateTableName == UpdateTableName && p->keyFields == KeyFields
                         && p->fields == fields_;
            for (size_t i = 0; holds && i < fields_.size(); ++i)
                holds = p->flags[i] == fields_[i]->ProviderFlags;
            if (holds) {
                plan = *p;
                return;
            }
        }
    }
    bool relationInfo = false;
    for (Field *f : fields_)
        relationInfo = relationInfo || (f->kind_ == FieldKind::Data && !f->origin_.relation.isEmpty());
    plan.table = UpdateTableName.trimmed().toUpper();
    if (plan.table.isEmpty())
        for (Field *f : fields_)
            if (f->kind_ == FieldKind::Data && !f->origin_.relation.isEmpty()) {
                plan.table = f->origin_.relation;
                break;
            }
    if (plan.table.isEmpty())
        throw Error(ErrorKind::Database, QStringLiteral("Не задана таблица для сохранения изменений"));

    if (metaTable_ != plan.table) {
        metaKey_.clear();
        metaComputed_.clear();
        const QueryResult pk = connection_->query(QStringLiteral(
            "SELECT TRIM(s.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS c "
            "JOIN RDB$INDEX_SEGMENTS s ON s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
            "WHERE c.RDB$RELATION_NAME = ? AND c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' "
            "ORDER BY s.RDB$FIELD_POSITION"), db::Params{QVariant(plan.table)});
        for (const Row &r : pk.rows)
            metaKey_ << r.value(0).toString().trimmed();
        metaComparable_.clear();
        metaExact_.clear();
        metaDefaulted_.clear();
        // Exact: whole numbers (types 7, 8, 16 without a scale), dates (12),
        // booleans (23) and texts of a real character set (37, not NONE or
        // OCTETS) come back as they went in; CHAR pads, NUMERIC rounds.
        const QueryResult columns = connection_->query(QStringLiteral(
            "SELECT TRIM(rf.RDB$FIELD_NAME), "
            "CASE WHEN f.RDB$COMPUTED_BLR IS NULL THEN 0 ELSE 1 END, "
            "CASE WHEN f.RDB$DIMENSIONS IS NOT NULL THEN 1 ELSE 0 END, "
            "CASE WHEN f.RDB$DIMENSIONS IS NULL AND ((f.RDB$FIELD_TYPE IN (7, 8, 16) "
            "AND COALESCE(f.RDB$FIELD_SCALE, 0) = 0) OR f.RDB$FIELD_TYPE IN (12, 23) "
            "OR (f.RDB$FIELD_TYPE = 37 AND COALESCE(f.RDB$CHARACTER_SET_ID, 0) > 1)) THEN 1 ELSE 0 END, "
            "CASE WHEN rf.RDB$DEFAULT_SOURCE IS NOT NULL OR f.RDB$DEFAULT_SOURCE IS NOT NULL "
            "OR rf.RDB$IDENTITY_TYPE IS NOT NULL THEN 1 ELSE 0 END "
            "FROM RDB$RELATION_FIELDS rf "
            "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
            "WHERE rf.RDB$RELATION_NAME = ?"), db::Params{QVariant(plan.table)});
        for (const Row &r : columns.rows) {
            const QString name = r.value(0).toString().trimmed();
            if (r.value(1).toInt() == 1)
                metaComputed_ << name;
            else if (r.value(2).toInt() == 0)
                metaComparable_ << name;
            if (r.value(3).toInt() == 1)
                metaExact_ << name;
            if (r.value(4).toInt() == 1)
                metaDefaulted_ << name;
        }
        // A trigger run before the row is stored (odd types) may change the
        // columns it assigns (below).
        metaChangedOnWrite_ = !connection_->query(QStringLiteral(
            "SELECT 1 FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME = ? "
            "AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0 AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
            "AND MOD(RDB$TRIGGER_TYPE, 2) = 1"), db::Params{QVariant(plan.table)}).rows.isEmpty();
        metaTable_ = plan.table;
    }

    // The columns the BEFORE triggers assign, those and only those come back
    // from a write: by the action, "*" for a trigger whose source is not kept.
    QStringList setOnInsert, setOnUpdate;
    if (metaChangedOnWrite_) {
        const QueryResult triggers = connection_->query(QStringLiteral(
            "SELECT RDB$TRIGGER_TYPE, RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$RELATION_NAME = ? "
            "AND COALESCE(RDB$TRIGGER_INACTIVE, 0) = 0 AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
            "AND MOD(RDB$TRIGGER_TYPE, 2) = 1"), db::Params{QVariant(plan.table)});
        for (const Row &r : triggers.rows) {
            // A type holds up to three actions, two bits each above the
            // first: 1 insert, 2 update, 3 delete.
            const qint64 type = r.value(0).toLongLong() + 1;
            const TriggerTargets set = columnsSetBy(r.value(1).toString());
            QStringList names(set.columns.begin(), set.columns.end());
            if (set.any)
                names = {QStringLiteral("*")};
            for (int slot = 1; slot <= 3; ++slot) {
                const qint64 action = (type >> (slot * 2 - 1)) & 3;
                if (action == 1)
                    setOnInsert << names;
                else if (action == 2)
                    setOnUpdate << names;
            }
        }
    }

    QStringList keyNames;
    for (const QString &k : KeyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        keyNames << k.trimmed();
    if (keyNames.isEmpty())
        for (Field *f : fields_)
            if (f->kind_ == FieldKind::Data && (f->ProviderFlags & InKey))
                keyNames << f->name_;
    const bool keyByColumn = keyNames.isEmpty();
    if (keyByColumn)
        keyNames = metaKey_;

    for (Field *f : fields_) {
        if (f->kind_ != FieldKind::Data)
            continue;
        if (relationInfo && f->origin_.relation.compare(plan.table, Qt::CaseInsensitive) != 0)
            continue;
        ApplyPlan::Column c;
        c.storage = f->storage_;
        c.name = f->origin_.field.isEmpty() ? f->name_ : f->origin_.field;
        if (metaComputed_.contains(c.name, Qt::CaseInsensitive))
            continue;
        // Only what the table stores as a value can be compared (long texts
        // and blobs by content, arrays not): a dataset over a procedure may
        // carry columns the table lacks.
        c.comparable = metaComparable_.contains(c.name, Qt::CaseInsensitive);
        c.blob = Field::isBlobType(f->type_) || !c.comparable;
        c.inUpdate = f->ProviderFlags & InUpdate;
        c.inWhere = f->ProviderFlags & InWhere;
        c.exact = !c.blob && metaExact_.contains(c.name, Qt::CaseInsensitive);
        c.defaulted = metaDefaulted_.contains(c.name, Qt::CaseInsensitive);
        c.quoted = quoteIdent(c.name);
        c.setOnInsert = setOnInsert.contains(c.name) || setOnInsert.contains(QStringLiteral("*"));
        c.setOnUpdate = setOnUpdate.contains(c.name) || setOnUpdate.contains(QStringLiteral("*"));
        const QString &keyName = keyByColumn ? c.name : f->name_;
        if (keyNames.contains(keyName, Qt::CaseInsensitive))
            plan.key.append(int(plan.columns.size()));
        plan.columns.append(c);
    }
    plan.view = !connection_->query(QStringLiteral(
        "SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = ? AND RDB$VIEW_BLR IS NOT NULL"),
        db::Params{QVariant(plan.table)}).rows.isEmpty();

    plan.fieldsVersion = fieldsVersion_;
    plan.setupColumns = setupColumns_;
    plan.fields = fields_;
    for (Field *f : fields_)
        plan.flags.push_back(f->ProviderFlags);
    plan.updateTableName = UpdateTableName;
    plan.keyFields = KeyFields;
    QMutexLocker hold(&kept.lock);
    if (!kept.plans.contains(this))
        connect(this, &QObject::destroyed, [](QObject *gone) {
            KeptPlans &k = keptPlans();
            QMutexLocker h(&k.lock);
            k.plans.remove(gone);
        });
    kept.plans.insert(this, std::make_shared<const ApplyPlan>(plan));
}

void ClientDataSet::applyOne(Record &rec, const ApplyPlan &plan, QVector<QPair<int, QVariant>> &returned)
{
    const Row values = rec.values.unpack(store_->layout);
    const Row old = rec.original.isEmpty() ? values : rec.original.unpack(store_->layout);
    const bool keyed = !plan.key.isEmpty();
    db::Params params;

    // What the text depends on: the kind of change, the columns written
    // (1 or 0 each), then how each compared column matches.
    QByteArray shape;
    shape.reserve(plan.columns.size() * 2 + 4);
    QVarLengthArray<int, 64> written;
    QVarLengthArray<bool, 64> writes(plan.columns.size(), false);
    QVarLengthArray<QPair<int, ReadMatch>, 64> matched;

    auto compare = [&](int column, const QVariant &v) {
        const ReadMatch how = matchRead(v, params);
        matched.append({column, how});
        shape += char(how);
    };

    auto where = [&]() {
        shape += '|';
        for (int k : plan.key)
            compare(k, old.value(plan.columns.at(k).storage));
        // An update compares what it writes, long texts and blobs too: a
        // column another user changed meanwhile no longer matches, and the
        // apply refuses the row. A column it does not write it cannot put
        // back, so another user's change there stays, uncompared. A delete
        // takes the whole row as read, and so does any write to a table
        // without a key: its values are all that tells the row.
        const bool wholeRow = rec.status == UpdateStatus::Deleted || !keyed;
        for (int i = 0; i < plan.columns.size(); ++i) {
            const auto &c = plan.columns.at(i);
            if (!c.comparable || !(writes[i] || (wholeRow && c.inWhere)) || plan.key.contains(i))
                continue;
            compare(i, old.value(c.storage));
        }
        if (matched.isEmpty())
            throw Error(ErrorKind::Database, QStringLiteral("Нет полей, по которым можно найти запись"));
    };

    bool returning = false;
    switch (rec.status) {
    case UpdateStatus::Inserted:
        shape += 'I';
        for (int i = 0; i < plan.columns.size(); ++i) {
            const auto &c = plan.columns.at(i);
            const QVariant &v = values.value(c.storage);
            const bool write = c.inUpdate && !isNull(v);
            // A value kept here but not written: the row gets what is stored.
            shape += write ? '1' : isNull(v) ? '0' : '2';
            if (write) {
                written.append(i);
                params.append(v);
            }
        }
        // The next save compares with what this one stored: what the
        // database set comes back.
        returning = true;
        break;
    case UpdateStatus::Modified:
        shape += 'U';
        for (int i = 0; i < plan.columns.size(); ++i) {
            const auto &c = plan.columns.at(i);
            const bool write = c.inUpdate && !sameValue(old.value(c.storage), values.value(c.storage));
            shape += write ? '1' : '0';
            if (write) {
                written.append(i);
                writes[i] = true;
                params.append(values.value(c.storage));
            }
        }
        if (written.isEmpty())
            return;
        where();
        returning = keyed;  // RETURNING needs a single row
        break;
    case UpdateStatus::Deleted:
        shape += 'D';
        where();
        break;
    case UpdateStatus::Unmodified:
        return;
    }
    shape += returning ? 'R' : '-';

    QHash<QByteArray, ApplyPlan::Text> &texts = *plan.texts;
    ApplyPlan::Text text = texts.value(shape);
    QString &sql = text.sql;
    if (sql.isEmpty()) {
        const QString table = quoteIdent(plan.table);
        QVector<ComparedColumn> compared;
        compared.reserve(matched.size());
        for (const auto &[column, how] : matched)
            compared.append({plan.columns.at(column).quoted, how});
        QStringList names;
        for (int i : written)
            names << plan.columns.at(i).quoted;
        switch (rec.status) {
        case UpdateStatus::Inserted:
            sql = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                  : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                        .arg(table, names.join(QStringLiteral(", ")),
                                             QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
            break;
        case UpdateStatus::Modified:
            sql = comparedUpdateText(table, names, compared);
            if (!keyed)  // equal rows of a keyless table: the one changed, not all
                sql += QStringLiteral(" ROWS 1");
            break;
        default:
            // Every column read is compared (where() above), the key among them.
            sql = comparedDeleteText(table, compared, 0);
            if (!keyed)
                sql += QStringLiteral(" ROWS 1");
            break;
        }
        if (returning) {
            // The stored values differ from the ones sent only where the
            // server gives them: a default for a column an insert left out
            // (a view's tables have their own), a rounding or padding for
            // one sent (a long text or blob is stored as sent), a value a
            // BEFORE trigger sets. The rest stay as they are.
            const bool inserting = rec.status == UpdateStatus::Inserted;
            QStringList back;
            for (int i = 0; i < plan.columns.size(); ++i) {
                const auto &c = plan.columns.at(i);
                const char how = shape.at(1 + i);
                const bool sent = how == '1';
                const bool changes = (sent && !c.exact && !c.blob)
                                     || (inserting ? c.setOnInsert || plan.view || (!sent && (c.defaulted || how == '2'))
                                                   : c.setOnUpdate);
                if (changes) {
                    back << c.quoted;
                    text.returned.append(i);
                }
            }
            if (!back.isEmpty())
                sql += QStringLiteral(" RETURNING ") + back.join(QStringLiteral(", "));
        }
        // A dataset written in ever new shapes keeps the latest ones.
        if (texts.size() >= 64)
            texts.clear();
        texts.insert(shape, text);
    }

    Statement st(*connection_, sql);
    const WritePermit permit("the dataset's compared apply");
    // A row another desk held and then stored or let go: run again, the
    // write finds it as read or not. Found taken once more, it has changed
    // again meanwhile; either way said without the server's text. A wait
    // that ran out comes as the statement tells it.
    bool conflict = false;
    try {
        againAfterConflictFound([&] { st.execute(params); });
    } catch (const Error &e) {
        if (!isConflictFound(e))
            throw;
        conflict = true;
    }
    Row out;
    const bool gotRow = !conflict && !text.returned.isEmpty() && st.fetch(out);
    // An insert stores its row or fails; an update or delete that found no
    // row as read is refused.
    if (conflict || (rec.status != UpdateStatus::Inserted && st.rowsAffected() == 0)) {
        // The person is told whether to read the row again or that it is
        // gone; a table without a key cannot tell the two apart.
        if (!keyed)
            throw Error(ErrorKind::UpdateConflict, QString::fromUtf8(kUpdateConflictText)
                                                       + QStringLiteral(". Перечитайте данные и повторите изменения."));
        db::Params keyParams;
        QVector<ComparedColumn> key;
        for (int k : plan.key)
            key.append({plan.columns.at(k).quoted, matchRead(old.value(plan.columns.at(k).storage), keyParams)});
        const bool there = connection_
                               ->scalar(QStringLiteral("SELECT FIRST 1 1 FROM %1 WHERE ").arg(quoteIdent(plan.table))
                                            + comparedWhereText(key),
                                        keyParams)
                               .isValid();
        throw Error(ErrorKind::UpdateConflict, QString::fromUtf8(there ? kRowChangedText : kRowGoneText));
    }
    if (gotRow)
        for (int i = 0; i < text.returned.size() && i < out.size(); ++i)
            returned.append({plan.columns.at(text.returned.at(i)).storage, out.at(i)});
}

int ClientDataSet::ApplyUpdates(int maxErrors)
{
    requireActive();
    CheckBrowseMode();
    if (store_->log.empty())
        return 0;
    if (!connection_)
        throw Error(ErrorKind::Database, QStringLiteral("Нет соединения с базой данных"));
    const std::vector<Record *> changed = store_->logged();
    ensureView();  // the rows that change below move in it

    ApplyPlan plan;
    prepareApply(plan);

    struct Done { Record *rec; QVector<QPair<int, QVariant>> returned; };
    struct Failed { Record *rec; Error error; };
    QVector<Done> done;
    QVector<Failed> failed;
    {
        // A view's trigger reads the row again by its key after the compared
        // WHERE found it as read. The triggers compare the base row with the
        // view row they are handed and refuse a change committed in between;
        // a snapshot refuses it as a conflict too, for a view whose trigger
        // an older database still holds.
        TransactionGuard guard(*connection_, plan.view ? Transaction::Isolation::Snapshot
                                                       : Transaction::Isolation::ReadCommitted);
        const bool own = guard.ownsTransaction();
        // Inside a caller's transaction a savepoint lets too many errors undo
        // this apply alone. One row needs none: its failed statement has
        // undone itself.
        const bool savepoint = !own && changed.size() > 1;
        if (savepoint)
            connection_->execute(QString::fromLatin1(kSavepoint));
        for (Record *rec : changed) {
            try {
                Done d{rec, {}};
                applyOne(*rec, plan, d.returned);
                done.append(d);
            } catch (const Error &e) {
                failed.append({rec, e});
                if (maxErrors >= 0 && failed.size() > maxErrors)
                    break;
            }
        }
        const bool tooMany = maxErrors >= 0 && failed.size() > maxErrors;
        if (tooMany) {
            done.clear();
            if (own)
                guard.rollback();
            else if (savepoint)
                connection_->execute(QString::fromLatin1(kRollbackSavepoint));
        } else {
            if (own)
                guard.commit();
            else if (savepoint)
                connection_->execute(QString::fromLatin1(kReleaseSavepoint));
        }
    }

    // A few rows whose values or status change each keep their place in
    // the view or move where they now belong; the rest of the view stays
    // as it is, so that one row written costs the same in a long list as in
    // a short. Many rows: the view is made afresh once.
    const bool fewRows = changed.size() <= 64;
    Record *current = cur_ >= 0 && cur_ < int(view_.size()) ? view_[size_t(cur_)] : nullptr;
    const int currentAt = cur_;
    // Where a row stands before it changes, -1 out of sight.
    const auto placeOf = [&](const Record *rec) { return fewRows ? viewIndexOf(*rec) : -1; };
    // Once it changed, and the current row kept, else the row now in its
    // place, as a rebuild of the view would.
    const auto settle = [&](Record *rec, int at) {
        if (!fewRows)
            return;
        const int n = int(view_.size());
        const bool shown = rec && visible(*rec);
        const bool stays = shown && at >= 0 && (at == 0 || viewBefore(*view_[size_t(at - 1)], *rec))
                           && (at + 1 >= n || viewBefore(*rec, *view_[size_t(at + 1)]));
        if (!stays) {
            if (at >= 0)
                view_.erase(view_.begin() + at);
            if (shown)
                viewInsert(rec);
        }
        ++viewStamp_;
        int pos = current ? viewIndexOf(*current) : -1;
        if (pos < 0 && !view_.empty())
            pos = std::clamp(currentAt, 0, int(view_.size()) - 1);
        setCur(view_.empty() ? -1 : pos);
        if (view_.empty())
            bof_ = eof_ = true;
    };
    const auto drop = [&](Record *rec) {
        const int at = placeOf(rec);
        if (at >= 0)
            view_.erase(view_.begin() + at);
        if (rec == current)
            current = nullptr;
        removeFromStore(rec);
        settle(nullptr, -1);
    };

    // What the database took leaves the change log.
    for (const Done &d : done) {
        if (d.rec->status == UpdateStatus::Deleted) {
            drop(d.rec);
            continue;
        }
        const int at = d.returned.isEmpty() ? -1 : placeOf(d.rec);
        if (!d.returned.isEmpty()) {
            Row values = d.rec->values.unpack(store_->layout);
            for (const auto &[storage, value] : d.returned)
                if (storage >= 0 && storage < values.size())
                    values[storage] = value;
            d.rec->values = PackedRow::pack(values, store_->layout);
        }
        store_->setStatus(*d.rec, UpdateStatus::Unmodified);
        d.rec->original.clear();
        if (!d.returned.isEmpty())
            settle(d.rec, at);
    }

    QStringList names(storedColumns_);
    for (Field *f : fields_)
        if (f->storage_ >= 0)
            names[f->storage_] = f->name_;
    for (const Failed &f : failed) {
        Record *rec = f.rec;
        ReconcileError re;
        re.kind = rec->status == UpdateStatus::Inserted ? UpdateKind::Insert
                : rec->status == UpdateStatus::Deleted ? UpdateKind::Delete : UpdateKind::Modify;
        re.className = f.error.kindName();
        re.message = f.error.message();
        re.sqlCode = f.error.sqlCode();
        re.fieldNames = names;
        re.newValues = rec->values.unpack(store_->layout);
        re.oldValues = rec->original.isEmpty() ? re.newValues : rec->original.unpack(store_->layout);
        ReconcileAction action = ReconcileAction::Skip;
        if (OnReconcileError) {
            const auto handler = OnReconcileError;
            handler(*this, re, action);
        }
        if (action == ReconcileAction::Abort)
            break;
        if (action == ReconcileAction::Cancel) {
            if (rec->status == UpdateStatus::Inserted) {
                drop(rec);
                continue;
            }
            const int at = placeOf(rec);
            if (!rec->original.isEmpty())
                rec->values = std::move(rec->original);
            rec->original.clear();
            store_->setStatus(*rec, UpdateStatus::Unmodified);
            settle(rec, at);
        } else if (action == ReconcileAction::Merge) {
            if (rec->status == UpdateStatus::Deleted) {
                drop(rec);
                continue;
            }
            rec->original.clear();
            store_->setStatus(*rec, UpdateStatus::Unmodified);
        }
    }

    bumpVersion();
    if (!fewRows)
        rebuildView();
    notifyChanged();
    return int(failed.size());
}


ClientDataSet::ChangeLogCheckpoint ClientDataSet::SaveChangeLog() const
{
    ChangeLogCheckpoint cp;
    if (!store_)
        return cp;
    cp.store = store_.get();
    store_->checkpointed = true;
    // Every row then has an id below the next, but those being inserted.
    cp.nextId = store_->nextId;
    for (const ClientDataSet *c : store_->cursors)
        if (c->state_ == DataSetState::Insert && c->insertRec_)
            cp.pending.push_back(c->insertRec_->id);
    for (const Record *r : store_->logged()) {
        ChangeLogCheckpoint::Saved s;
        s.id = r->id;
        s.arrival = r->arrival;
        s.values = r->values.unpack(store_->layout);
        s.hasOriginal = !r->original.isEmpty();
        if (s.hasOriginal)
            s.original = r->original.unpack(store_->layout);
        s.status = r->status;
        cp.rows.push_back(std::move(s));
    }
    return cp;
}

std::vector<ClientDataSet::ChangeRecord> ClientDataSet::ChangeLogRecords() const
{
    std::vector<ChangeRecord> out;
    if (!store_)
        return out;
    const auto all = [this](const Row &row) {
        QHash<QString, QVariant> values;
        for (const auto &f : fields_)
            if (f->storage_ >= 0 && f->storage_ < row.size())
                values.insert(f->FieldName(), row.at(f->storage_));
        return values;
    };
    for (const Record *r : store_->logged()) {
        switch (r->status) {
        case UpdateStatus::Unmodified:
            break;
        case UpdateStatus::Inserted:
            out.push_back({UpdateStatus::Inserted, all(r->values.unpack(store_->layout))});
            break;
        case UpdateStatus::Deleted:
            out.push_back({UpdateStatus::Deleted,
                           all((r->original.isEmpty() ? r->values : r->original).unpack(store_->layout))});
            break;
        case UpdateStatus::Modified: {
            const Row now = r->values.unpack(store_->layout);
            const Row before = r->original.isEmpty() ? now : r->original.unpack(store_->layout);
            out.push_back({UpdateStatus::Unmodified, all(before)});
            ChangeRecord changes{UpdateStatus::Modified, {}};
            for (const auto &f : fields_) {
                const int at = f->storage_;
                if (at < 0 || at >= now.size())
                    continue;
                const QVariant &was = at < before.size() ? before.at(at) : QVariant();
                if (!(was.isNull() && now.at(at).isNull()) && (was.isNull() != now.at(at).isNull() || was != now.at(at)))
                    changes.values.insert(f->FieldName(), now.at(at));
            }
            out.push_back(std::move(changes));
            break;
        }
        }
    }
    return out;
}

void ClientDataSet::RestoreChangeLog(const ChangeLogCheckpoint &checkpoint)
{
    // A dataset closed or reopened since has other rows: nothing to put back.
    // Its new store may sit where the old one was, but no checkpoint has
    // been taken of it yet.
    if (!store_ || checkpoint.store != store_.get() || !store_->checkpointed)
        return;
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert)
        Cancel();
    Store &store = *store_;
    auto &recs = store.records;
    const QSet<quint64> pending(checkpoint.pending.begin(), checkpoint.pending.end());
    recs.erase(std::remove_if(recs.begin(), recs.end(),
                              [&](const RecordPtr &r) {
                                  const bool added = r->id >= checkpoint.nextId || pending.contains(r->id);
                                  if (added)
                                      store.unlog(*r);
                                  return added;
                              }),
               recs.end());
    // A row unchanged at the checkpoint and changed or deleted since is
    // unchanged again, as rows added since are gone.
    QSet<quint64> logged;
    for (const auto &s : checkpoint.rows)
        logged.insert(s.id);
    for (Record *r : store.logged())
        if (!logged.contains(r->id)) {
            if (!r->original.isEmpty())
                r->values = std::move(r->original);
            r->original.clear();
            store.setStatus(*r, UpdateStatus::Unmodified);
        }
    QHash<quint64, Record *> byId;
    if (!checkpoint.rows.empty())
        for (const auto &r : recs)
            byId.insert(r->id, r.get());
    for (const auto &s : checkpoint.rows) {
        Record *rec = byId.value(s.id);
        if (!rec) {
            // An applied delete took the row out of the store: back where
            // it arrived.
            auto fresh = RecordPtr(new Record);
            fresh->id = s.id;
            rec = fresh.get();
            const auto at = std::lower_bound(recs.begin(), recs.end(), s.arrival,
                                             [](const RecordPtr &r, quint64 mark) { return r->arrival < mark; });
            store.insert(size_t(at - recs.begin()), std::move(fresh), s.arrival);
        }
        rec->values = PackedRow::pack(s.values, store.layout);
        rec->original.clear();
        if (s.hasOriginal)
            rec->original = PackedRow::pack(s.original, store.layout);
        store.setStatus(*rec, s.status);
    }
    bumpVersion();
    rebuildView();
    notifyChanged();
}

} // namespace platform::db
