// The federal register of medical organisations (MOFED, the data module's
// cdsMOF): its load from the federal file F003.DBF, without a window.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class TDatamod;
namespace platform::dbf { class DbfTable; }

namespace visits {

class MofRoutines
{
public:
    explicit MofRoutines(TDatamod &dm) : m_dm(dm) {}

    // Only a file named F003.DBF (any letter case) is loaded.
    static bool IsF003(const QString &fileName);

    // Replaces MOFED by the records of the open table (MCOD -> KOD, NAM_MOP
    // -> NAMEP, NAM_MOK -> NAMEK, TF_OKATO) in one transaction of its own,
    // committed at the end. A record the database refuses is skipped, its
    // MCOD listed in the result; a read that fails (a file broken off)
    // throws with everything rolled back, the old rows kept. `step` runs
    // after every record.
    QStringList LoadF003(platform::dbf::DbfTable &table, const std::function<void()> &step = {});

private:
    TDatamod &m_dm;
};

} // namespace visits
