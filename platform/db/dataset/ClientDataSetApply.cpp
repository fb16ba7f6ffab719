// Applying a ClientDataSet's change log to its base table.
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/db/dataset/ClientDataSetRecord.h"

#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Params.h"
#include "platform/db/QueryResult.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/dataset/ValueOrder.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <QTime>

namespace platform::db {


struct ClientDataSet::ApplyPlan {
    struct Column {
        int storage = -1;
        QString name;     // column of the base table
        bool blob = false;
        bool inUpdate = true;
        bool inWhere = true;
    };
    QString table;
    QVector<Column> columns;
    QVector<int> key;  // indexes into columns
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

} // namespace

void ClientDataSet::prepareApply(ApplyPlan &plan)
{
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
        const QueryResult columns = connection_->query(QStringLiteral(
            "SELECT TRIM(rf.RDB$FIELD_NAME), "
            "CASE WHEN f.RDB$COMPUTED_BLR IS NULL THEN 0 ELSE 1 END, "
            "CASE WHEN f.RDB$FIELD_TYPE = 261 OR f.RDB$DIMENSIONS IS NOT NULL THEN 1 ELSE 0 END "
            "FROM RDB$RELATION_FIELDS rf "
            "JOIN RDB$FIELDS f ON f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
            "WHERE rf.RDB$RELATION_NAME = ?"), db::Params{QVariant(plan.table)});
        for (const Row &r : columns.rows) {
            const QString name = r.value(0).toString().trimmed();
            if (r.value(1).toInt() == 1)
                metaComputed_ << name;
            else if (r.value(2).toInt() == 0)
                metaComparable_ << name;
        }
        metaTable_ = plan.table;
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
        // Only what the table stores as a plain value can be compared: a
        // dataset over a procedure may carry columns the table lacks.
        c.blob = Field::isBlobType(f->type_) || !metaComparable_.contains(c.name, Qt::CaseInsensitive);
        c.inUpdate = f->ProviderFlags & InUpdate;
        c.inWhere = f->ProviderFlags & InWhere;
        const QString &keyName = keyByColumn ? c.name : f->name_;
        if (keyNames.contains(keyName, Qt::CaseInsensitive))
            plan.key.append(int(plan.columns.size()));
        plan.columns.append(c);
    }
}

void ClientDataSet::applyOne(Record &rec, const ApplyPlan &plan, QVector<QPair<int, QVariant>> &returned)
{
    const Row values = rec.values.unpack(store_->layout);
    const Row old = rec.original.isEmpty() ? values : rec.original.unpack(store_->layout);
    const bool keyed = !plan.key.isEmpty();
    const bool compareAll = !keyed || Mode == UpdateMode::WhereAll;
    db::Params params;

    // "C = ?" or "C IS NULL" as the value read says. Times are read to the
    // millisecond while the database keeps tenths of one, so they match
    // the millisecond they were read as.
    auto compare = [&](const ApplyPlan::Column &c, const QVariant &v) {
        const QString name = quoteIdent(c.name);
        if (isNull(v))
            return name + QStringLiteral(" IS NULL");
        const bool timestamp = v.metaType().id() == QMetaType::QDateTime;
        const bool time = v.metaType().id() == QMetaType::QTime;
        if (timestamp || (time && v.toTime() < QTime(23, 59, 59, 999))) {
            params.append(v);
            params.append(timestamp ? QVariant(v.toDateTime().addMSecs(1)) : QVariant(v.toTime().addMSecs(1)));
            return QStringLiteral("(%1 >= ? AND %1 < ?)").arg(name);
        }
        params.append(v);
        return name + (time ? QStringLiteral(" >= ?") : QStringLiteral(" = ?"));
    };

    auto whereClause = [&]() {
        QStringList parts;
        for (int k : plan.key) {
            const auto &c = plan.columns.at(k);
            parts << compare(c, old.value(c.storage));
        }
        if (compareAll) {
            // Every other stored value as read: a row another user changed
            // meanwhile no longer matches, and the apply refuses it.
            for (int i = 0; i < plan.columns.size(); ++i) {
                const auto &c = plan.columns.at(i);
                if (c.blob || !c.inWhere || plan.key.contains(i))
                    continue;
                parts << compare(c, old.value(c.storage));
            }
        }
        if (parts.isEmpty())
            throw Error(ErrorKind::Database, QStringLiteral("Нет полей, по которым можно найти запись"));
        return parts.join(QStringLiteral(" AND "));
    };

    QStringList returning;
    QVector<int> returningStorage;
    auto wantReturning = [&]() {
        if (!PropagateChanges && Mode != UpdateMode::WhereAll)
            return;
        for (const auto &c : plan.columns) {
            returning << quoteIdent(c.name);
            returningStorage << c.storage;
        }
    };

    QString sql;
    const QString table = quoteIdent(plan.table);
    switch (rec.status) {
    case UpdateStatus::Inserted: {
        QStringList names, marks;
        for (const auto &c : plan.columns) {
            const QVariant v = values.value(c.storage);
            if (!c.inUpdate || isNull(v))
                continue;
            names << quoteIdent(c.name);
            marks << QStringLiteral("?");
            params.append(v);
        }
        sql = names.isEmpty()
            ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
            : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        wantReturning();
        break;
    }
    case UpdateStatus::Modified: {
        QStringList sets;
        for (const auto &c : plan.columns) {
            if (!c.inUpdate || sameValue(old.value(c.storage), values.value(c.storage)))
                continue;
            sets << quoteIdent(c.name) + QStringLiteral(" = ?");
            params.append(values.value(c.storage));
        }
        if (sets.isEmpty())
            return;
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE ").arg(table, sets.join(QStringLiteral(", ")));
        sql += whereClause();
        if (keyed)  // RETURNING needs a single row
            wantReturning();
        else  // equal rows of a keyless table: the one changed, not all
            sql += QStringLiteral(" ROWS 1");
        break;
    }
    case UpdateStatus::Deleted:
        sql = QStringLiteral("DELETE FROM %1 WHERE ").arg(table) + whereClause();
        if (!keyed)
            sql += QStringLiteral(" ROWS 1");
        break;
    case UpdateStatus::Unmodified:
        return;
    }
    if (!returning.isEmpty())
        sql += QStringLiteral(" RETURNING ") + returning.join(QStringLiteral(", "));

    Statement st(*connection_, sql);
    st.execute(params);
    Row out;
    const bool gotRow = !returning.isEmpty() && st.fetch(out);
    // An insert stores its row or fails; an update or delete that found no
    // row as read is refused.
    if (rec.status != UpdateStatus::Inserted && st.rowsAffected() == 0)
        throw Error(ErrorKind::UpdateConflict, QString::fromUtf8(kUpdateConflictText));
    if (gotRow)
        for (int i = 0; i < returningStorage.size() && i < out.size(); ++i)
            returned.append({returningStorage.at(i), out.at(i)});
}

int ClientDataSet::ApplyUpdates(int maxErrors)
{
    requireActive();
    CheckBrowseMode();
    std::vector<Record *> changed;
    for (const auto &r : store_->records)
        if (r->status != UpdateStatus::Unmodified)
            changed.push_back(r.get());
    if (changed.empty())
        return 0;
    if (!connection_)
        throw Error(ErrorKind::Database, QStringLiteral("Нет соединения с базой данных"));

    ApplyPlan plan;
    prepareApply(plan);

    struct Done { Record *rec; QVector<QPair<int, QVariant>> returned; };
    struct Failed { Record *rec; Error error; };
    QVector<Done> done;
    QVector<Failed> failed;
    {
        TransactionGuard guard(*connection_);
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

    // What the database took leaves the change log.
    for (const Done &d : done) {
        if (d.rec->status == UpdateStatus::Deleted) {
            removeFromStore(d.rec);
            continue;
        }
        if (!d.returned.isEmpty()) {
            Row values = d.rec->values.unpack(store_->layout);
            for (const auto &[storage, value] : d.returned)
                if (storage >= 0 && storage < values.size())
                    values[storage] = value;
            d.rec->values = PackedRow::pack(values, store_->layout);
        }
        d.rec->status = UpdateStatus::Unmodified;
        d.rec->original.clear();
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
                removeFromStore(rec);
                continue;
            }
            if (!rec->original.isEmpty())
                rec->values = std::move(rec->original);
            rec->original.clear();
            rec->status = UpdateStatus::Unmodified;
        } else if (action == ReconcileAction::Merge) {
            if (rec->status == UpdateStatus::Deleted) {
                removeFromStore(rec);
                continue;
            }
            rec->original.clear();
            rec->status = UpdateStatus::Unmodified;
        }
    }

    bumpVersion();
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
    int position = 0;
    cp.ids.reserve(store_->records.size());
    for (const auto &r : store_->records) {
        cp.ids.push_back(r->id);
        if (r->status != UpdateStatus::Unmodified) {
            ChangeLogCheckpoint::Saved s;
            s.id = r->id;
            s.position = position;
            s.values = r->values.unpack(store_->layout);
            s.hasOriginal = !r->original.isEmpty();
            if (s.hasOriginal)
                s.original = r->original.unpack(store_->layout);
            s.status = r->status;
            cp.rows.push_back(std::move(s));
        }
        ++position;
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
    for (const auto &r : store_->records) {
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
    auto &recs = store_->records;
    const QSet<quint64> before(checkpoint.ids.begin(), checkpoint.ids.end());
    recs.erase(std::remove_if(recs.begin(), recs.end(),
                              [&before](const RecordPtr &r) { return !before.contains(r->id); }),
               recs.end());
    // A row unchanged at the checkpoint and changed or deleted since is
    // unchanged again, as rows added since are gone.
    QSet<quint64> logged;
    for (const auto &s : checkpoint.rows)
        logged.insert(s.id);
    for (const auto &r : recs)
        if (!logged.contains(r->id) && r->status != UpdateStatus::Unmodified) {
            if (!r->original.isEmpty())
                r->values = std::move(r->original);
            r->original.clear();
            r->status = UpdateStatus::Unmodified;
        }
    for (const auto &s : checkpoint.rows) {
        auto it = std::find_if(recs.begin(), recs.end(),
                               [&s](const RecordPtr &r) { return r->id == s.id; });
        Record *rec = nullptr;
        if (it != recs.end()) {
            rec = it->get();
        } else {
            // An applied delete took the row out of the store.
            auto fresh = RecordPtr(new Record);
            fresh->id = s.id;
            rec = fresh.get();
            const auto at = std::min<std::size_t>(std::size_t(std::max(0, s.position)), recs.size());
            recs.insert(recs.begin() + std::ptrdiff_t(at), std::move(fresh));
        }
        rec->values = PackedRow::pack(s.values, store_->layout);
        rec->original.clear();
        if (s.hasOriginal)
            rec->original = PackedRow::pack(s.original, store_->layout);
        rec->status = s.status;
    }
    bumpVersion();
    rebuildView();
    notifyChanged();
}

} // namespace platform::db
