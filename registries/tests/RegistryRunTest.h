// What the registry tests share: a run of one registry body on the test's own
// DBF table and creator (a fresh context each run, a progress that only calls
// back), the records of a written file by a key column, and the registries'
// window on that table and creator.
#pragma once

#include "RegistryDbTest.h"

#include "core/Registry.h"
#include "patients/api/MainWindowLinks.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/text/CodePage.h"
#include "registries/RegisterRegistries.h"
#include "registries/RegistryRun.h"
#include "registries/TfmReestr.h"

#include <QApplication>
#include <QMap>

#include <functional>
#include <memory>

namespace registry_testing {

struct QuietProgress : registries::RunProgress
{
    std::function<void()> onStep;  // after each record
    void Start(int) override {}
    void Step() override
    {
        if (onStep)
            onStep();
    }
    void Finish() override {}
    void Reset() override {}
};

using Records = QMap<QString, QMap<QString, QString>>;

// Field -> text as stored, trimmed, of each record of the file, by `key`.
inline Records DbfRecords(const QString &path, const QString &key)
{
    Records records;
    platform::dbf::DbfTable file;
    file.open(path, platform::dbf::DbfTable::Access::ReadOnly);
    for (file.first(); !file.eof(); file.next()) {
        QMap<QString, QString> r;
        for (int i = 0; i < file.fieldCount(); ++i)
            r.insert(file.header().fields[i].name, platform::text::fromCp866(file.rawValue(i)).trimmed());
        records.insert(r.value(key), r);
    }
    return records;
}

// The registries' window as the main window gives it: on `table` and
// `creator`, its commands registered, "today" fixed.
inline std::unique_ptr<TfmReestr> MakeRegistryWindow(platform::dbf::DbfTable &table,
                                                     platform::dbf::DbfCreator &creator, const QDate &today)
{
    registry().SetLink(links::MainDbfTable, [&table] { return &table; });
    registry().SetLink(links::MainDbfCreator, [&creator] { return &creator; });
    RegisterRegistries(registry());
    auto w = std::make_unique<TfmReestr>();
    w->Today = [today] { return today; };
    fmReestr = w.get();
    return w;
}

inline void DropRegistryWindow(std::unique_ptr<TfmReestr> &w)
{
    if (w && w->isVisible())
        w->reject();
    w.reset();
    fmReestr = nullptr;
    registry().SetLink(links::MainDbfTable, nullptr);
    registry().SetLink(links::MainDbfCreator, nullptr);
    RegistryMode = 0;
}

// The window shown afresh in `mode`.
inline void ShowRegistryMode(TfmReestr &w, int mode)
{
    if (w.isVisible())
        w.reject();
    RegistryMode = mode;
    w.show();
    QApplication::processEvents();
}

} // namespace registry_testing

// A registry database test that runs registry bodies into its output folder.
class RegistryRunTest : public RegistryDbTest
{
protected:
    using RegistryDbTest::RegistryDbTest;

    registries::RunOutcome runBody(const registries::RegistrySettings &s, const registries::RegistryBody &body)
    {
        context = registries::RunContext();
        return registries::RunRegistry(*dm, table, creator, s, body, progress, &context);
    }

    platform::dbf::DbfTable table;
    platform::dbf::DbfCreator creator;
    registry_testing::QuietProgress progress;
    registries::RunContext context;
};
