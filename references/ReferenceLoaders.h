// The reloads of the federal and regional reference tables from the fund's
// DBF files, as one table of loader descriptions, and the procedure that
// runs a description over an opened file. Windowless: the viewer
// (TfmKSGview), and the standards and high-tech care windows for theirs,
// choose the file, show the progress and refresh their grids.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>

namespace platform::db { class Connection; }
namespace platform::dbf { class DbfTable; }

// What the row filters compare with: the four-digit clinic code, the
// hospital's code as a number and today.
struct ReferenceLoadContext
{
    QString clinicCode;   // FourDigitClinicCode(...)
    int hospitalCode = 0; // HospitalLpuCode
    QDate today;
};

// HospitalLpuCode when it is not 0, else CurrentLpuCode, padded on the left
// with "0" to at least four characters (26 -> "0026", 12345 stays).
QString FourDigitClinicCode(int hospitalLpuCode, int currentLpuCode);
// The context of the current clinic and today.
ReferenceLoadContext CurrentReferenceLoadContext();

enum class FailingRow {
    Report, // count it and keep its text for the message, go on with the next record
    Stop,   // end the load; the table keeps its old rows
};

struct ReferenceLoader
{
    using Value = std::function<QVariant(const platform::dbf::DbfTable &, const ReferenceLoadContext &)>;
    struct Param
    {
        QString name;  // the insert's parameter, without the colon
        Value value;
    };

    QString key;           // ViewerTableName ("Prskdiag" for TARDIAG); "" for the materials tariffs
    int dialogUseMode = 0; // 3: the materials tariffs
    QString table;
    QString dialogFilter;  // "description|pattern"
    QString expectedFile;  // upper case; empty: any name
    std::function<bool(const platform::dbf::DbfTable &, const ReferenceLoadContext &)> accepts; // empty: all
    QString insertSql;
    QVector<Param> params;
    FailingRow failing = FailingRow::Report;
    std::function<QString(const platform::dbf::DbfTable &)> failureText; // Report's message
    // The DBF fields that name a record: the first must be filled, and no
    // two accepted records may name the same. Empty: a book without a key of
    // its own, where a record is named by all its fields.
    QStringList keyFields;
    // The stored columns those fields go to, when not the insert's first.
    QString keyColumns;
    // Takes only the clinic's records of a file.
    bool clinics = false;
    QString completion;    // empty: the load ends without a box
    // Restarted keys: this parameter is bound to 1..n over the inserted
    // rows in the file's order, and `generator` (when named) is set to n
    // only after the commit, since a rollback does not undo a generator.
    QString keyParam;
    QString generator;
    // Tables whose DAT_END is made NULL after the last record where it holds
    // the day an empty date of the old DBF layer was read as (30.12.1899).
    QStringList emptyEndDateIn;
    // The viewer closes its grid before the first record and opens it again
    // after the last step, before the completion message.
    bool regridBeforeMessage = false;
};

// Every loader of the viewer, and those of the care standards ("STANDART"),
// the high-tech care kinds ("VMP") and the bed profiles ("PROFILK"), which
// their own windows run.
const QVector<ReferenceLoader> &ReferenceLoaders();
// The loader the viewer uses for its key and mode (mode 3 takes precedence);
// nullptr when the key has none.
const ReferenceLoader *FindReferenceLoader(const QString &key, int dialogUseMode);
// The dialog filter when the loader names none.
inline const QString kDbfFilesFilter = QStringLiteral("Файлы *.DBF|*.dbf");

struct ReferenceLoadHooks
{
    std::function<void()> recordDone;     // one progress step, window repaint
    std::function<void()> beforeFirstRow; // after the table was emptied
    std::function<void()> afterLastStep;  // before the completion message
    platform::ui::ShowBox showBox;        // shows the completion message
};

enum class ReferenceLoadResult { Loaded, OtherFile, Stopped };

// Replaces the loader's table by the accepted records of `table` (opened,
// chosen as `fileName`), through the loads' routine, where every loader is
// a load of its own (core/routines/LoadRoutine.h). The whole file is read
// first: an accepted record that lacks its key or repeats one read before,
// a blank record, a value its column cannot take, or a file with no
// accepted record, keeps the old rows with one text in `error`
// (LoadRefusals: how many were refused of how many, the first reason and
// the first few rows). Only then do the emptying, the inserts and the
// steps after the last row run, in one transaction committed after them,
// so a load that stops (a row the database refuses among them) keeps the
// old rows. The completion message comes after the commit. Stopped:
// `error` holds the error's text.
ReferenceLoadResult RunReferenceLoad(platform::db::Connection &connection, const ReferenceLoader &loader,
                                     platform::dbf::DbfTable &table, const QString &fileName,
                                     const ReferenceLoadContext &context, const ReferenceLoadHooks &hooks,
                                     QString *error);
