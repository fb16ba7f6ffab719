// The one way a file's records replace, update or sweep stored rows. A
// load reads the whole file and checks it first (LoadRefusals: every record
// with its key, none twice, the file complete, something to load); only a
// whole, valid file goes on to the store, which runs in one transaction the
// routine starts and commits after the last row, its deletes and sweeps
// through the data layer's derived writes. Anything refused keeps the stored
// rows with one message "<lead>: …, прежние данные сохранены."
//
// Every load registers itself where it is defined (registerLoad at
// namespace scope), so the list below is every load the program links: the
// loads' table test and the `loads` fuzz target walk it.
#pragma once

#include "core/routines/LoadRefusals.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <any>
#include <functional>
#include <memory>
#include <vector>

namespace platform::db { class Connection; }

// Whose records and which day a load takes a file for, and what its caller
// adds (a progress bar, a choice the window asked): `extra`, which the load
// casts to its own type; empty, the load runs as nobody asked anything.
struct LoadContext
{
    QString clinicCode; // four digits: "0026"
    int clinicNumber = 0;
    QDate today;
    std::any extra;
};

// What one file's read kept for its store.
class LoadFile
{
public:
    virtual ~LoadFile() = default;
    // What the read refused; the store adds the rows the database refused.
    LoadRefusals refusals;
    // Runs inside the routine's transaction; throws to undo it.
    virtual void store(platform::db::Connection &connection) = 0;
    // After the commit (a read that lets the engine collect old versions).
    virtual void afterCommit(platform::db::Connection &) {}
    // After the store was undone: puts right what a rollback does not (a
    // generator the store set); says its own failure.
    virtual void afterRollback(platform::db::Connection &) {}
};

struct Load
{
    QString name;       // unique: the file the load takes, and what of it
    QString fileName;   // as the user's window expects it: "KLADR.dbf"
    QString lead;       // "Таблица … не загружена"
    QStringList tables; // every table its store changes
    bool clinics = false; // takes only the clinic's records of a file
    // The columns that name a stored row of the first table, each filled
    // and none twice after a load (the fuzz target's oracle holds it).
    QString keys;
    // Reads and checks the whole file; throws when it cannot be read.
    std::function<std::unique_ptr<LoadFile>(const QString &path, const LoadContext &context)> read;
};

// Adds a load to the list (at start-up: from a namespace-scope constant of
// the file that defines it); a name registered twice is a programming error.
const Load &registerLoad(Load load);
// Every load registered, in the order they were.
const std::vector<const Load *> &registeredLoads();

struct LoadOutcome
{
    enum class Result { Loaded, Refused, Failed };
    Result result = Result::Failed;
    // Refused: the one message why the stored rows stay; Failed: the
    // database's error (`kind`: its kind's name), for the caller's own
    // wording.
    QString message;
    QString kind;
    bool loaded() const { return result == Result::Loaded; }
};

// Reads `path` with the load, and stores it only when the whole file is
// valid, in a transaction of its own (refused, without touching anything,
// while another routine's is open on the connection).
LoadOutcome runLoad(const Load &load, platform::db::Connection &connection, const QString &path,
                    const LoadContext &context);
