#pragma once
// Internal: statements prepared once per attachment and kept by their SQL
// text, with their output description and the input messages already built
// for them. Not for use outside platform/db.

#include "platform/db/Params.h"
#include "platform/db/Statement.h"
#include "platform/db/Value.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

#include <algorithm>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Firebird {
class IStatement;
class IMessageMetadata;
}

namespace platform::db {

using OutColumn = RawColumn;

// An input message for one combination of value kinds: built once, reused
// by every execute whose values have those kinds.
struct InputMessage {
    Firebird::IMessageMetadata *meta = nullptr;
    unsigned length = 0;
    struct Slot {
        unsigned type = 0;
        int subType = 0;
        unsigned length = 0;
        unsigned offset = 0;
        unsigned nullOffset = 0;
    };
    std::vector<Slot> parts;
};

struct PreparedStatement {
    PreparedStatement() = default;
    ~PreparedStatement();  // frees the statement and every metadata
    PreparedStatement(const PreparedStatement &) = delete;
    PreparedStatement &operator=(const PreparedStatement &) = delete;

    QString key;                   // the SQL text as the caller gave it
    quint64 generation = 0;        // the connection's when prepared
    Firebird::IStatement *stmt = nullptr;
    Firebird::IMessageMetadata *inMeta = nullptr;
    Firebird::IMessageMetadata *outMeta = nullptr;
    unsigned statementType = 0;
    bool cursor = false;
    bool cacheable = false;        // DML, procedure calls and savepoints, never DDL
    int readsOnly = -1;            // 1 a select that can write nothing, 0 else, -1 not yet known
    // What the engine says it changes: 2 an UPDATE or DELETE, 1 an insert or
    // a call with a plan (UPDATE OR INSERT, MERGE, INSERT ... SELECT, a block,
    // a write with RETURNING: its counts are asked after a run), 0 nothing
    // stored (a select, a plain INSERT, a procedure call).
    int changesRows = 0;

    TranslatedSql translated;
    QVector<int> distinctIndex;    // placeholder -> index among distinct names
    QVector<QString> distinctNames;
    unsigned inCount = 0;
    std::vector<unsigned> describedIn;  // input types as the statement describes them
    std::vector<unsigned> describedInLength;
    QVector<ColumnInfo> columns;
    QVector<OutColumn> outCols;
    unsigned outLength = 0;

    std::map<QByteArray, std::unique_ptr<InputMessage>> inputs;  // by value-kind signature
    // The one the last run took: runs after it mostly bring the same kinds.
    const std::pair<const QByteArray, std::unique_ptr<InputMessage>> *lastInput = nullptr;
};

// A statement its owner keeps prepared from one run to the next: it lets
// go of its prepared statement when the cache is cleared (a structure
// change made through the connection would find it still in use).
class HeldStatement {
public:
    virtual void dropPrepared() = 0;

protected:
    ~HeldStatement() = default;
};

// Idle prepared statements of one attachment, most recently used last.
class StatementCache {
public:
    static constexpr int kCapacity = 256;
    static constexpr int kPerText = 4;

    ~StatementCache() { clear(); }
    // An idle statement for the text, or null.
    std::unique_ptr<PreparedStatement> take(const QString &key);
    // Keeps an idle statement; frees the oldest beyond the capacity.
    void put(std::unique_ptr<PreparedStatement> p);
    // Frees every idle statement of the text.
    void drop(const QString &key);
    void clear();  // the held statements let go of theirs too
    int size() const { return int(lru_.size()); }
    void hold(HeldStatement *s) { held_.insert(s); }
    void letGo(HeldStatement *s) { held_.remove(s); }

    // The names of the database's procedures, functions and packages, read
    // by `load` once per generation of statements.
    const QSet<QString> &routineNames(const std::function<QSet<QString>()> &load);
    void forgetRoutineNames() { routines_.reset(); }

private:
    std::optional<QSet<QString>> routines_;
    QSet<HeldStatement *> held_;
    std::list<std::unique_ptr<PreparedStatement>> lru_;
    QHash<QString, std::vector<std::list<std::unique_ptr<PreparedStatement>>::iterator>> byKey_;
};

} // namespace platform::db
