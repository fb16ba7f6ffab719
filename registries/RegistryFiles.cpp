/*
 * Deletes from a registry DBF the records that a rejection file marks as refused, then numbers the
 * remaining ones afresh from 1. Both tables belong to the caller but are opened here and closed
 * again before control returns. Once both are open, a scope guard does the packing, closing and
 * reporting on every way out, exceptions included. The global RecordCounter carries the number of
 * deletions from the loop to that guard.
 */
#include "registries/RegistryFiles.h"

#include "core/qelCommon.h"
#include "platform/dbf/DbfTable.h"
#include "registries/RegistryRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

using platform::dbf::DbfTable;

namespace registries {

namespace {

platform::ui::Message errorBox(const QString &text)
{
    platform::ui::Message m;
    m.caption = platform::ui::kErrorCaption;
    m.text = text;
    m.icon = platform::ui::MessageIcon::Error;
    return m;
}

// Opens `table` on `path`; false (the table closed) when it cannot be read
// or lacks one of the fields.
bool openWith(DbfTable &table, const QString &path, DbfTable::Share share, std::initializer_list<const char *> fields)
{
    if (path.trimmed().isEmpty())
        return false;
    try {
        // The caller's table may still be open on another file.
        if (table.isOpen())
            table.close();
        table.open(path, DbfTable::Access::ReadWrite, share);
        for (const char *f : fields)
            if (table.fieldIndex(QString::fromLatin1(f)) < 0) {
                table.close();
                return false;
            }
        return true;
    } catch (const platform::dbf::DbfError &) {
        if (table.isOpen())
            table.close();
        return false;
    }
}

} // namespace

bool RemoveRejectedRecords(DbfTable &registry, DbfTable &rejections, const QString &registryPath,
                           const QString &rejectionsPath, RunProgress &progress,
                           const platform::ui::ShowBox &showBox)
{
    if (!openWith(rejections, rejectionsPath, DbfTable::Share::Shared, {"N_ZAP", "OTKAZ"})) {
        showBox(errorBox(QStringLiteral("Не удалось открыть файл отказов")));
        return false;
    }
    // Exclusive because pack rewrites the whole file; the rejections are only read, so they are
    // opened shared.
    if (!openWith(registry, registryPath, DbfTable::Share::Exclusive, {"N_ZAP"})) {
        // The guard does not exist yet, so the first table is closed by hand.
        rejections.close();
        showBox(errorBox(QStringLiteral("Не удалось открыть файл реестра")));
        return false;
    }

    bool finished = false;
    auto cleanUp = qScopeGuard([&] {
        // Packing and closing also after an error; the count only when
        // the work ended as it should.
        try {
            if (registry.isOpen()) {
                // An error between edit and post leaves a record in editing; it is posted before
                // the pack.
                if (registry.state() != DbfTable::State::Browse)
                    registry.post();
                registry.pack();
            }
        } catch (const platform::dbf::DbfError &e) {
            // When an exception is already on its way to the caller, finished is still false and
            // no second box appears. Catching here also keeps a DbfError from leaving the guard's
            // destructor, which would end the program.
            if (finished)
                showBox(errorBox(e.message()));
            finished = false;
        }
        if (registry.isOpen())
            registry.close();
        if (rejections.isOpen())
            rejections.close();
        progress.Reset();
        if (finished)
            showBox(platform::ui::informationBox(QStringLiteral("Удалено записей - %1").arg(RecordCounter)));
    });

    progress.Start(rejections.recordCount());
    RecordCounter = 0;
    for (rejections.first(); !rejections.eof(); rejections.next()) {
        if (rejections.asInteger(QStringLiteral("OTKAZ")) > 0) {
            // Going through an integer gives locate plain digits, without padding.
            const QString number = QString::number(rejections.asInteger(QStringLiteral("N_ZAP")));
            if (registry.locate(QStringLiteral("N_ZAP"), {number})) {
                registry.deleteRecord();
                ++RecordCounter;
            }
        }
        progress.Step();
    }

    // Renumbering must wait until all deletions are done, since the rejections refer to the old
    // numbers. Deleted records are still in the file until the pack, hence the subtraction: with
    // 10 records and 2 deleted, the bar runs to 8 and the rest become 1 to 8.
    progress.Start(registry.recordCount() - RecordCounter);
    int n = 0;
    for (registry.first(); !registry.eof(); registry.next()) {
        registry.edit();
        registry.setInteger(QStringLiteral("N_ZAP"), ++n);
        registry.post();
        progress.Step();
    }
    // Reached only when both loops ended without an exception; this lets the guard show the count.
    finished = true;
    return true;
}

} // namespace registries
