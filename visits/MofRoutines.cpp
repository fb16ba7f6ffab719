/*
 * Loads the register of medical organisations from a DBF table into MOFED through the common load
 * routine. LoadF003 packs the caller's open table and step into the load context and hands it to
 * runLoad with the load registered here. The F003File made for that load goes through the table
 * twice: its constructor checks the records, and store replaces the rows. Both collect what they
 * reject in refusals.
 */
#include "visits/MofRoutines.h"
#include "platform/db/RowWrite.h"

#include "core/ExceptionText.h"
#include "core/routines/LoadRefusals.h"
#include "core/routines/LoadRoutine.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/DbfTable.h"

namespace visits {

// Compares the whole text, so a name with a folder in front does not match.
bool MofRoutines::IsF003(const QString &fileName)
{
    return fileName.toUpper() == QLatin1String("F003.DBF");
}

namespace {

const QString kMofLead = QStringLiteral("Справочник МО не загружен");

// The window's opened table and its step, or, with nothing given, the file
// opened here.
struct F003Source
{
    platform::dbf::DbfTable *table = nullptr;
    // May be empty; calling an empty function would throw, hence the test before each use.
    std::function<void()> step;
};

QString text(const platform::dbf::DbfTable &table, const char *field)
{
    // DBF text fields are padded with blanks; once trimmed, a blank field is empty and the checks
    // for a missing value work.
    return table.asString(QString::fromLatin1(field)).trimmed();
}

// The whole file is read first: a record without its code names no
// organisation (a blank record among others), and a code read before names
// one twice; either keeps the old book.
class F003File : public LoadFile
{
public:
    F003File(const QString &path, const LoadContext &context)
    {
        // The cast gives nullptr when the context holds nothing or another type; the file is then
        // opened from the path.
        if (const auto *given = std::any_cast<F003Source>(&context.extra))
            m_source = *given;
        if (!m_source.table) {
            m_own.open(path, platform::dbf::DbfTable::Access::ReadOnly);
            m_source.table = &m_own;
        }
        platform::dbf::DbfTable &table = *m_source.table;
        try {
            for (table.first(); !table.eof(); table.next()) {
                refusals.tried();
                const QString name = text(table, "NAM_MOK");
                // The record number lets a record be found even when it has neither code nor name.
                const QString shown = QStringLiteral("запись %1").arg(table.recNo());
                refusals.keyed(text(table, "MCOD"), QStringLiteral("MCOD"),
                               name.isEmpty() ? shown : shown + QStringLiteral(", ") + name);
            }
        } catch (const std::exception &e) {
            // Covers reading only; a failure to open the file above leaves the constructor.
            refusals.unreadable(ExceptionMessage(e));
        }
    }

    void store(platform::db::Connection &c) override
    {
        platform::dbf::DbfTable &table = *m_source.table;
        // Has to come before the inserts, or it would take the new rows with the old.
        platform::db::deleteDerived(c, QStringLiteral("MOFED"), QString(), {}, "the book the checked file replaces");
        for (table.first(); !table.eof(); table.next()) {
            // Read first: a failing read is the file's, and ends the load.
            const QString kod = text(table, "MCOD");
            const QString namek = text(table, "NAM_MOK");
            const platform::db::Params values{{QStringLiteral("P_KOD"), kod},
                                              {QStringLiteral("PNAMEP"), text(table, "NAM_MOP")},
                                              {QStringLiteral("PNAMEK"), namek},
                                              {QStringLiteral("POKATO"), text(table, "TF_OKATO")}};
            try {
                c.execute(QStringLiteral("insert into MOFED (KOD,NAMEP,NAMEK,TF_OKATO) values "
                                         "(:P_KOD,:PNAMEP,:PNAMEK,:POKATO)"),
                          values);
            } catch (const platform::db::Error &e) {
                // The loop goes on after a refusal, so one pass gathers all the records the
                // database rejects.
                refusals.refuse(kod + QLatin1Char(' ') + namek, e.message());
            }
            // Called for a refused record as well, once per record of this pass; the checking pass
            // does not call it.
            if (m_source.step)
                m_source.step();
        }
    }

private:
    F003Source m_source;
    // m_source.table may point here, so the object must not be copied or moved.
    platform::dbf::DbfTable m_own;
};

// Uses kMofLead while being initialised, so it must stay below it in this file.
const Load &f003Load = registerLoad({QStringLiteral("MOFED"), QStringLiteral("F003.DBF"), kMofLead,
                                     {QStringLiteral("MOFED")}, false, QStringLiteral("KOD"),
                                     [](const QString &path, const LoadContext &context) -> std::unique_ptr<LoadFile> {
                                         return std::make_unique<F003File>(path, context);
                                     }});

} // namespace

QString MofRoutines::LoadF003(platform::dbf::DbfTable &table, const std::function<void()> &step)
{
    LoadContext context;
    context.extra = F003Source{&table, step};
    // The table's name is passed where a path is expected, but it is not opened, because the
    // context already holds the table. The table must stay open until this returns, and its
    // current record is moved.
    const LoadOutcome outcome = runLoad(f003Load, m_c, table.tableName(), context);
    // A failed load is thrown; other outcomes go back as the message.
    if (outcome.result == LoadOutcome::Result::Failed)
        throw platform::db::Error(platform::db::ErrorKind::Database, outcome.message);
    return outcome.message;
}

} // namespace visits
