/*
 * Compares a reference schema with a live one and works out the changes that bring the live one up
 * to it. planChanges hands both models and a DataProbe to a Planner, whose run() gathers a
 * ChangePlan of DDL statements, null fills and refusals. Planning changes nothing in the database.
 * script() turns the statements into text, while the fills are left to runFills, which has to run
 * before the NOT NULL statements. Objects found only in the live database stay, apart from foreign
 * keys dropped along with the key they point at.
 */
#include "updater/SchemaDiff.h"

#include "platform/db/Connection.h"
#include "platform/db/RowWrite.h"

#include <QRegularExpression>
#include <QSet>

namespace updater {

// FIRST 1 lets the server stop at the first row, so the question stays cheap on a large table.
bool ConnectionProbe::hasRows(const QString &table)
{
    return connection_.query(QStringLiteral("SELECT FIRST 1 1 FROM %1").arg(quoteIdent(table))).rows.size() > 0;
}

bool ConnectionProbe::hasNulls(const QString &table, const QString &column)
{
    return connection_
               .query(QStringLiteral("SELECT FIRST 1 1 FROM %1 WHERE %2 IS NULL").arg(quoteIdent(table), quoteIdent(column)))
               .rows.size()
           > 0;
}

void runFills(platform::db::Connection &connection, const QVector<NullFill> &fills)
{
    // `value` goes into the statement as SQL text and not as a parameter, because a default may be
    // an expression such as CURRENT_DATE. The IS NULL condition keeps existing values, and a
    // second run finds nothing left to fill.
    for (const NullFill &f : fills) {
        const QString column = quoteIdent(f.column);
        // A data correction of the update: a column that is to forbid
        // nulls takes its default where it holds none.
        platform::db::writeDerived(connection, quoteIdent(f.table), column + QStringLiteral(" = ") + f.value,
                                   column + QStringLiteral(" IS NULL"), {}, "nulls filled before NOT NULL");
    }
}

QString ChangePlan::script() const
{
    // An empty plan still gives the two SET lines. Fills and refusals are not part of the text, so
    // a caller has to deal with them apart from the script.
    QString s = QStringLiteral("SET SQL DIALECT 3;\nSET NAMES UTF8;\n");
    if (statements.isEmpty())
        return s;
    // Trigger and procedure bodies contain semicolons, so ^ ends a statement while they are
    // listed, and the semicolon is put back at the end.
    s += QStringLiteral("\nSET TERM ^ ;\n\n");
    for (const QString &st : statements)
        s += st + QStringLiteral("^\n\n");
    s += QStringLiteral("SET TERM ; ^\n");
    return s;
}

QString triggerTypeText(int type)
{
    // After adding 1, bit 0 tells BEFORE from AFTER and the three pairs of bits above it hold one
    // action each, 0 meaning none. Type 1 becomes 2, BEFORE INSERT; type 17 becomes 18, binary
    // 10010, whose pairs are 1 and 2: BEFORE INSERT OR UPDATE.
    const int v = type + 1;
    static const char *actions[] = {"", "INSERT", "UPDATE", "DELETE"};
    QStringList parts;
    for (int shift : {1, 3, 5}) {
        const int slot = (v >> shift) & 3;
        if (slot)
            parts << QString::fromLatin1(actions[slot]);
    }
    return QString::fromLatin1((v & 1) ? "AFTER " : "BEFORE ") + parts.join(QStringLiteral(" OR "));
}

namespace {

const QString kCommit = QStringLiteral("COMMIT WORK");

// "DEFAULT 0" -> "0"
QString defaultExpression(const QString &defaultSource)
{
    // The stored source carries the word DEFAULT, which suits a column definition but not a fill,
    // where the bare value follows an equals sign. Just a leading DEFAULT is cut off, in whatever
    // case it is written.
    static const QRegularExpression re(QStringLiteral("^\\s*DEFAULT\\s+"), QRegularExpression::CaseInsensitiveOption);
    return QString(defaultSource).remove(re).trimmed();
}

QString columnDefinition(const Column &c)
{
    QString d = quoteIdent(c.name) + QLatin1Char(' ');
    // A computed column takes its type from the expression and stores nothing, so type, default
    // and NOT NULL are left out.
    if (!c.computedSource.isEmpty())
        return d + QStringLiteral("COMPUTED BY ") + c.computedSource;
    // A column based on a domain names the domain and not its type, so that it follows later
    // changes to the domain. The default has to stand before NOT NULL in Firebird's syntax.
    d += c.domain.isEmpty() ? c.type.text() : quoteIdent(c.domain);
    if (!c.defaultSource.isEmpty())
        d += QLatin1Char(' ') + c.defaultSource;
    if (c.notNull)
        d += QStringLiteral(" NOT NULL");
    return d;
}

QString idents(const QStringList &names)
{
    QStringList q;
    for (const QString &n : names)
        q << quoteIdent(n);
    return q.join(QStringLiteral(", "));
}

QString addConstraint(const Constraint &c)
{
    QString s = QStringLiteral("ALTER TABLE %1 ADD ").arg(quoteIdent(c.relation));
    // A name given by the server is not repeated; the statement leaves it out and the live server
    // picks its own.
    if (!c.systemNamed())
        s += QStringLiteral("CONSTRAINT %1 ").arg(quoteIdent(c.name));
    if (c.type == QLatin1String("CHECK"))
        return s + c.checkSource;
    if (c.type == QLatin1String("FOREIGN KEY")) {
        s += QStringLiteral("FOREIGN KEY (%1) REFERENCES %2 (%3)")
                 .arg(idents(c.columns), quoteIdent(c.refRelation), idents(c.refColumns));
        // RESTRICT is what the system tables show for a key declared without a rule, so it is left
        // unwritten, here and for deletes.
        if (!c.updateRule.isEmpty() && c.updateRule != QLatin1String("RESTRICT"))
            s += QStringLiteral(" ON UPDATE ") + c.updateRule;
        if (!c.deleteRule.isEmpty() && c.deleteRule != QLatin1String("RESTRICT"))
            s += QStringLiteral(" ON DELETE ") + c.deleteRule;
    } else {
        s += QStringLiteral("%1 (%2)").arg(c.type, idents(c.columns));
    }
    // The index behind a key normally bears the constraint's name, so a USING clause is called for
    // when the name differs and is not one of the server's RDB$ names.
    const bool ownIndexName = !c.indexName.isEmpty() && !c.indexName.startsWith(QLatin1String("RDB$"))
                              && c.indexName != c.name;
    // A descending index can be stated just through USING, which requires an index name; without
    // one of its own it takes the constraint's. PK_A with a descending index of the same name
    // gives USING DESC INDEX PK_A.
    if (ownIndexName || c.indexDescending)
        s += QStringLiteral(" USING %1INDEX %2")
                 .arg(c.indexDescending ? QStringLiteral("DESC ") : QString(),
                      quoteIdent(c.indexName.isEmpty() || c.indexName.startsWith(QLatin1String("RDB$")) ? c.name : c.indexName));
    return s;
}

QString createIndex(const Index &ix)
{
    QString s = QStringLiteral("CREATE %1%2INDEX %3 ON %4 ")
                    .arg(ix.unique ? QStringLiteral("UNIQUE ") : QString(),
                         ix.descending ? QStringLiteral("DESC ") : QString(), quoteIdent(ix.name), quoteIdent(ix.relation));
    // An index is built either on an expression or on a list of columns; when there is an
    // expression the segments are not looked at.
    if (!ix.expressionSource.isEmpty()) {
        const QString e = ix.expressionSource.trimmed();
        return s + QStringLiteral("COMPUTED BY ") + (e.startsWith(QLatin1Char('(')) ? e : QLatin1Char('(') + e + QLatin1Char(')'));
    }
    return s + QLatin1Char('(') + idents(ix.segments) + QLatin1Char(')');
}

QString procedureStatement(const char *verb, const Procedure &p, const QString &body)
{
    return QStringLiteral("%1 PROCEDURE %2%3\nAS\n%4").arg(QLatin1String(verb), quoteIdent(p.name), p.header(), body);
}

bool callsSuspend(const QString &source)
{
    // Decides the stub of a missing procedure: Firebird lets a view or statement select from a
    // procedure only when its body has a SUSPEND. The word boundaries keep longer identifiers that
    // contain the word from matching.
    static const QRegularExpression re(QStringLiteral("\\bSUSPEND\\b"), QRegularExpression::CaseInsensitiveOption);
    return re.match(source).hasMatch();
}

// Columns of the live table that keys are built on.
QSet<QString> keyColumns(const SchemaModel &live, const QString &table)
{
    // Collects the columns of the table's primary, unique and foreign keys, then those that
    // foreign keys of other tables point at. CHECK constraints and plain indices do not count.
    // Planner refuses type changes on these columns.
    QSet<QString> keys;
    for (const Constraint &c : live.constraints)
        if (c.relation == table && c.type != QLatin1String("CHECK"))
            for (const QString &col : c.columns)
                keys.insert(col);
    for (const Constraint &c : live.constraints)
        if (c.refRelation == table)
            for (const QString &col : c.refColumns)
                keys.insert(col);
    return keys;
}

// Holds references to both models and to the probe, so they have to outlive it. The live model is
// not updated while planning; what has been dropped on the way is remembered in `dropped_` and
// `recreatedIndices_`. Results pile up in `plan_`, so one object serves one run().
class Planner {
public:
    Planner(const SchemaModel &ref, const SchemaModel &live, DataProbe &probe) : ref_(ref), live_(live), probe_(probe) {}

    ChangePlan run()
    {
        // The order follows what refers to what. Domains come before the columns based on them,
        // changed keys and indices go before columns are altered, and keys return once new columns
        // exist. Views need the tables, and procedure bodies come last because they may use
        // everything created before them.
        domains();
        generators();
        exceptions();
        procedureStubs();
        constraintsAndIndexDrops();
        tables();
        views();
        constraintAdds();
        indices();
        triggers();
        procedureBodies();
        return plan_;
    }

private:
    void add(const QString &s) { plan_.statements << s; }
    // A refusal does not stop the planning, so one run gathers the reasons from the remaining
    // objects too. Whoever runs the plan has to look at the refusals first.
    void refuse(const QString &s) { plan_.refusals << s; }

    // Fills a column's nulls with the reference default before NOT NULL
    // applies; false when there are nulls and nothing to fill them with.
    bool fillNulls(const QString &table, const QString &column, const QString &defaultSource)
    {
        // Nulls matter just where rows exist, so an empty table needs neither a fill nor a
        // default. The probe reads the live database, so the table and column must already be
        // there.
        if (!probe_.hasRows(table) || !probe_.hasNulls(table, column))
            return true;
        if (defaultSource.isEmpty()) {
            refuse(QStringLiteral("Поле %1.%2 нельзя сделать обязательным: в нём есть пустые значения, "
                                  "а значения по умолчанию нет")
                       .arg(table, column));
            return false;
        }
        // The domain pass and the table pass can both reach one column. The fill recorded first is
        // kept, so a live column's own default wins over the one the table pass would bring.
        for (const NullFill &f : std::as_const(plan_.fills))
            if (f.table == table && f.column == column)
                return true;
        plan_.fills.append({table, column, defaultExpression(defaultSource)});
        return true;
    }

    void domains()
    {
        for (const Domain &d : ref_.domains) {
            auto it = live_.domains.find(d.name);
            if (it == live_.domains.end()) {
                QString s = QStringLiteral("CREATE DOMAIN %1 AS %2").arg(quoteIdent(d.name), d.type.text());
                if (!d.defaultSource.isEmpty())
                    s += QLatin1Char(' ') + d.defaultSource;
                if (d.notNull)
                    s += QStringLiteral(" NOT NULL");
                if (!d.checkSource.isEmpty())
                    s += QLatin1Char(' ') + d.checkSource;
                add(s);
                continue;
            }
            const Domain &l = *it;
            const QString name = quoteIdent(d.name);
            // NOT NULL on a domain applies to the columns based on it, so their nulls are dealt
            // with before the statement is added. A column's own default goes before the domain's;
            // views and computed columns have no stored values to fill.
            if (d.notNull && !l.notNull) {
                // Every live column of the domain that does not forbid nulls itself.
                for (const Relation &r : live_.relations)
                    if (!r.isView)
                        for (const Column &c : r.columns)
                            if (c.domain == d.name && !c.notNull && c.computedSource.isEmpty())
                                fillNulls(r.name, c.name, c.defaultSource.isEmpty() ? d.defaultSource : c.defaultSource);
            }
            // A type change has to pass two tests: the live type can widen to the new one, and no
            // key column uses the domain. Otherwise the type is refused, while default, NOT NULL
            // and check are still compared below.
            if (!d.type.sameAs(l.type)) {
                if (!l.type.canWidenTo(d.type))
                    refuse(QStringLiteral("Нельзя изменить тип домена %1 с %2 на %3: тип можно только расширить")
                               .arg(d.name, l.type.text(), d.type.text()));
                else if (usedInKey(d.name))
                    refuse(QStringLiteral("Нельзя изменить тип домена %1 (%2 на %3): он задаёт ключевое поле")
                               .arg(d.name, l.type.text(), d.type.text()));
                else
                    add(QStringLiteral("ALTER DOMAIN %1 TYPE %2").arg(name, d.type.text()));
            }
            if (normalizedSource(d.defaultSource) != normalizedSource(l.defaultSource))
                add(d.defaultSource.isEmpty()
                         ? QStringLiteral("ALTER DOMAIN %1 DROP DEFAULT").arg(name)
                         : QStringLiteral("ALTER DOMAIN %1 SET DEFAULT %2").arg(name, defaultExpression(d.defaultSource)));
            if (d.notNull != l.notNull)
                add(QStringLiteral("ALTER DOMAIN %1 %2 NOT NULL").arg(name, d.notNull ? QStringLiteral("SET") : QStringLiteral("DROP")));
            // A domain has at most one check constraint, so DROP CONSTRAINT needs no name and a
            // changed check has to be dropped before the new one is added.
            if (normalizedSource(d.checkSource) != normalizedSource(l.checkSource)) {
                if (!l.checkSource.isEmpty())
                    add(QStringLiteral("ALTER DOMAIN %1 DROP CONSTRAINT").arg(name));
                if (!d.checkSource.isEmpty())
                    add(QStringLiteral("ALTER DOMAIN %1 ADD %2").arg(name, d.checkSource));
            }
        }
    }

    bool usedInKey(const QString &domain) const
    {
        // Goes through the live tables, because it is their existing keys that a change of the
        // domain's type would touch.
        for (const Relation &r : live_.relations) {
            const QSet<QString> keys = keyColumns(live_, r.name);
            for (const Column &c : r.columns)
                if (c.domain == domain && keys.contains(c.name))
                    return true;
        }
        return false;
    }

    void generators()
    {
        // Just the existence is compared. A sequence that is already there keeps its current
        // value.
        for (const QString &g : ref_.generators)
            if (!live_.generators.contains(g))
                add(QStringLiteral("CREATE SEQUENCE %1").arg(quoteIdent(g)));
    }

    void exceptions()
    {
        // Exceptions are held as name and message text, so a differing message is the one change
        // an existing exception can need.
        for (auto it = ref_.exceptions.begin(); it != ref_.exceptions.end(); ++it) {
            auto l = live_.exceptions.find(it.key());
            if (l == live_.exceptions.end())
                add(QStringLiteral("CREATE EXCEPTION %1 %2").arg(quoteIdent(it.key()), quoteText(it.value())));
            else if (*l != it.value())
                add(QStringLiteral("CREATE OR ALTER EXCEPTION %1 %2").arg(quoteIdent(it.key()), quoteText(it.value())));
        }
    }

    // Missing procedures first get their parameters and an empty body, so
    // that views, triggers and other procedures can refer to them.
    void procedureStubs()
    {
        for (const Procedure &p : ref_.procedures)
            if (!live_.procedures.contains(p.name))
                add(procedureStatement("CREATE", p,
                                        callsSuspend(p.source) ? QStringLiteral("BEGIN\n  SUSPEND;\nEND")
                                                               : QStringLiteral("BEGIN\nEND")));
    }

    void constraintsAndIndexDrops()
    {
        // Live constraints are looked up by key() and not by name, and the drop below uses the
        // live name, which can differ from the reference's. The pointers lead into `live_`, which
        // stays unchanged during the run.
        QHash<QString, const Constraint *> liveByKey;
        for (const Constraint &c : live_.constraints)
            liveByKey.insert(c.key(), &c);

        QVector<const Constraint *> drops;
        for (const Constraint &c : ref_.constraints) {
            const Constraint *l = liveByKey.value(c.key());
            if (!l)
                continue;
            if (l->type != c.type || l->signature() != c.signature())
                drops << l;
        }
        // A key that is dropped takes the foreign keys pointing at it along.
        for (int i = 0; i < drops.size(); ++i) {
            // The list grows while it is walked, hence the index loop. If a changed primary key
            // PK_A is referenced by FK_B, FK_B is appended although its own definition is the
            // same; contains() keeps a key from being listed twice.
            const Constraint *d = drops[i];
            if (d->type == QLatin1String("PRIMARY KEY") || d->type == QLatin1String("UNIQUE"))
                for (const Constraint &fk : live_.constraints)
                    if (fk.referencedConstraint == d->name && !drops.contains(&fk))
                        drops << &fk;
        }
        for (const Constraint *d : drops)
            dropped_.insert(d->key());
        auto dropAll = [&](bool foreign) {
            for (const Constraint *d : drops)
                if ((d->type == QLatin1String("FOREIGN KEY")) == foreign)
                    add(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT %2").arg(quoteIdent(d->relation), quoteIdent(d->name)));
        };
        // Foreign keys go first, since Firebird refuses to drop a primary or unique key that a
        // foreign key still refers to.
        dropAll(true);
        dropAll(false);

        // A changed index is dropped ahead of the table changes and created again by indices(),
        // when the columns it needs exist. The name is noted because `live_` still lists the
        // index.
        for (const Index &ix : ref_.indices) {
            auto l = live_.indices.find(ix.name);
            if (l != live_.indices.end() && !l->sameDefinition(ix)) {
                add(QStringLiteral("DROP INDEX %1").arg(quoteIdent(ix.name)));
                recreatedIndices_.insert(ix.name);
            }
        }
    }

    void tables()
    {
        for (const Relation *r : ref_.relationsInOrder()) {
            if (r->isView)
                continue;
            auto it = live_.relations.find(r->name);
            if (it == live_.relations.end()) {
                QStringList defs;
                for (const Column &c : r->columns)
                    defs << QStringLiteral("    ") + columnDefinition(c);
                // The table is made with its columns alone; its keys and checks follow in
                // constraintAdds(), when the tables they refer to exist as well.
                add(QStringLiteral("CREATE TABLE %1 (\n%2\n)").arg(quoteIdent(r->name), defs.join(QStringLiteral(",\n"))));
                continue;
            }
            if (it->isView) {
                refuse(QStringLiteral("%1 в базе — представление, а в эталоне — таблица").arg(r->name));
                continue;
            }
            const QSet<QString> keys = keyColumns(live_, r->name);
            bool rowsKnown = false, rows = false;
            for (const Column &c : r->columns) {
                const Column *l = it->column(c.name);
                if (!l) {
                    // Existing rows would have no value for a new mandatory column without a
                    // default, so it is refused when the table has rows. In an empty table it is
                    // added. The answer is kept in `rows`, so several such columns cost one query.
                    if (c.effectiveNotNull() && c.effectiveDefault().isEmpty() && c.computedSource.isEmpty()) {
                        if (!rowsKnown) {
                            rows = probe_.hasRows(r->name);
                            rowsKnown = true;
                        }
                        if (rows) {
                            refuse(QStringLiteral("Нельзя добавить обязательное поле %1.%2 без значения по умолчанию: "
                                                  "в таблице есть строки")
                                       .arg(r->name, c.name));
                            continue;
                        }
                    }
                    add(QStringLiteral("ALTER TABLE %1 ADD %2").arg(quoteIdent(r->name), columnDefinition(c)));
                    continue;
                }
                alterColumn(*r, c, *l, keys.contains(c.name));
            }
        }
    }

    void alterColumn(const Relation &r, const Column &c, const Column &l, bool isKey)
    {
        const QString table = quoteIdent(r.name);
        const QString col = quoteIdent(c.name);
        // Computed columns are settled here and return early: a changed expression is altered in
        // place, while a switch between computed and stored is refused.
        if (!c.computedSource.isEmpty() || !l.computedSource.isEmpty()) {
            if (c.computedSource.isEmpty() != l.computedSource.isEmpty())
                refuse(QStringLiteral("Поле %1.%2 нельзя превратить из вычисляемого в хранимое или обратно").arg(r.name, c.name));
            else if (normalizedSource(c.computedSource) != normalizedSource(l.computedSource))
                add(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 COMPUTED BY %3").arg(table, col, c.computedSource));
            return;
        }
        const bool typeChanges = !c.type.sameAs(l.type);
        if (typeChanges) {
            if (!l.type.canWidenTo(c.type)) {
                refuse(QStringLiteral("Нельзя изменить тип поля %1.%2 с %3 на %4: тип можно только расширить")
                           .arg(r.name, c.name, l.type.text(), c.type.text()));
                return;
            }
            // Even a widening is refused on a key column, since the columns of other tables' keys
            // are tied to its type.
            if (isKey) {
                refuse(QStringLiteral("Нельзя изменить тип ключевого поля %1.%2 с %3 на %4")
                           .arg(r.name, c.name, l.type.text(), c.type.text()));
                return;
            }
        }
        // Runs before a statement is added for this column, so a failed fill leaves the column
        // untouched in the plan. The fill goes by the effective flag, while the SET or DROP NOT
        // NULL below compares the column's own flag.
        if (c.effectiveNotNull() && !l.effectiveNotNull()) {
            if (!fillNulls(r.name, c.name, c.effectiveDefault()))
                return;
        }
        // A change of domain needs the TYPE statement even when both types are the same, because
        // the column has to be tied to the other domain.
        if (typeChanges || c.domain != l.domain)
            add(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE %3").arg(table, col, c.typeSpec()));
        if (normalizedSource(c.defaultSource) != normalizedSource(l.defaultSource))
            add(c.defaultSource.isEmpty()
                     ? QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 DROP DEFAULT").arg(table, col)
                     : QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 SET DEFAULT %3").arg(table, col, defaultExpression(c.defaultSource)));
        if (c.notNull != l.notNull)
            add(QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 %3 NOT NULL")
                     .arg(table, col, c.notNull ? QStringLiteral("SET") : QStringLiteral("DROP")));
    }

    void views()
    {
        for (const Relation *r : ref_.relationsInOrder()) {
            if (!r->isView)
                continue;
            auto it = live_.relations.find(r->name);
            if (it != live_.relations.end()) {
                if (!it->isView) {
                    refuse(QStringLiteral("%1 в базе — таблица, а в эталоне — представление").arg(r->name));
                    continue;
                }
                QStringList refCols, liveCols;
                for (const Column &c : r->columns)
                    refCols << c.name;
                for (const Column &c : it->columns)
                    liveCols << c.name;
                // A view is left alone when its column names, in order, and its normalized source
                // agree. The names are compared separately because they are not part of the source
                // that is written after AS.
                if (refCols == liveCols && normalizedSource(r->viewSource) == normalizedSource(it->viewSource))
                    continue;
            }
            QStringList cols;
            for (const Column &c : r->columns)
                cols << quoteIdent(c.name);
            add(QStringLiteral("CREATE OR ALTER VIEW %1 (%2)\nAS\n%3")
                     .arg(quoteIdent(r->name), cols.join(QStringLiteral(", ")), r->viewSource));
        }
    }

    void constraintAdds()
    {
        QSet<QString> liveKeys;
        for (const Constraint &c : live_.constraints)
            liveKeys.insert(c.key());
        // Primary and unique keys come before foreign keys, which need a key to refer to. A
        // constraint is added when the live database lacks it or when constraintsAndIndexDrops()
        // has dropped it; `dropped_` is needed because the live model still lists the latter.
        static const char *order[] = {"PRIMARY KEY", "UNIQUE", "CHECK", "FOREIGN KEY"};
        for (const char *type : order)
            for (const Constraint &c : ref_.constraints)
                if (c.type == QLatin1String(type) && (!liveKeys.contains(c.key()) || dropped_.contains(c.key())))
                    add(addConstraint(c));
    }

    void indices()
    {
        for (const Index &ix : ref_.indices) {
            auto l = live_.indices.find(ix.name);
            const bool create = l == live_.indices.end() || recreatedIndices_.contains(ix.name);
            if (create)
                add(createIndex(ix));
            // A newly created index is active, so `create` counts as not inactive, and the live
            // entry is not read, since it may not exist. A new index that the reference keeps
            // inactive is thus created and then switched off.
            const bool liveInactive = create ? false : l->inactive;
            if (ix.inactive != liveInactive)
                add(QStringLiteral("ALTER INDEX %1 %2").arg(quoteIdent(ix.name), ix.inactive ? QStringLiteral("INACTIVE") : QStringLiteral("ACTIVE")));
        }
    }

    void triggers()
    {
        for (const Trigger &t : ref_.triggers) {
            auto l = live_.triggers.find(t.name);
            if (l != live_.triggers.end()) {
                // Table, event, position, state and body all have to agree for a trigger to be
                // left alone; one difference writes the whole trigger again.
                if (l->relation == t.relation && l->type == t.type && l->sequence == t.sequence
                    && l->inactive == t.inactive && normalizedSource(l->source) == normalizedSource(t.source))
                    continue;
                // Altering a trigger cannot move it to another table, so one that changes tables
                // is dropped and created anew.
                if (l->relation != t.relation)
                    add(QStringLiteral("DROP TRIGGER %1").arg(quoteIdent(t.name)));
            }
            // The source is put in by the last arg() call, so that a percent sign followed by a
            // digit in the body is not taken for a placeholder.
            add(QStringLiteral("CREATE OR ALTER TRIGGER %1 FOR %2 %3 %4 POSITION %5\n%6")
                     .arg(quoteIdent(t.name), quoteIdent(t.relation),
                          t.inactive ? QStringLiteral("INACTIVE") : QStringLiteral("ACTIVE"), triggerTypeText(t.type))
                     .arg(t.sequence)
                     .arg(t.source));
        }
    }

    void procedureBodies()
    {
        for (const Procedure &p : ref_.procedures) {
            auto l = live_.procedures.find(p.name);
            // A procedure made by procedureStubs() is not in `live_`, so it falls through to ALTER
            // and gets its real body. An existing one is altered when its parameters or its
            // normalized source differ.
            if (l != live_.procedures.end() && l->header() == p.header()
                && normalizedSource(l->source) == normalizedSource(p.source))
                continue;
            add(procedureStatement("ALTER", p, p.source));
        }
    }

    const SchemaModel &ref_;
    const SchemaModel &live_;
    DataProbe &probe_;
    ChangePlan plan_;
    QSet<QString> dropped_;
    QSet<QString> recreatedIndices_;
};

} // namespace

// The Planner lives for this one call and the plan is returned by value, so the result does not
// depend on the models or the probe afterwards.
ChangePlan planChanges(const SchemaModel &reference, const SchemaModel &live, DataProbe &probe)
{
    return Planner(reference, live, probe).run();
}

} // namespace updater
