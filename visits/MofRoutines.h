// The federal register of medical organisations (MOFED, the data module's
// cdsMOF): its load from the federal file F003.DBF, without a window, over
// the main connection.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace platform::db { class Connection; }
namespace platform::dbf { class DbfTable; }

namespace visits {

class MofRoutines
{
public:
    explicit MofRoutines(platform::db::Connection &connection) : m_c(connection) {}

    // Only a file named F003.DBF (any letter case) is loaded.
    static bool IsF003(const QString &fileName);

    // Replaces MOFED by the records of the open table (MCOD -> KOD, NAM_MOP
    // -> NAMEP, NAM_MOK -> NAMEK, TF_OKATO) in one transaction of its own.
    // A file with no record, a record without its MCOD or repeating one,
    // or a record the database refuses, keeps
    // the old rows: the result is then the one message that says so (how
    // many were refused, why, the first few); empty when loaded. The whole
    // file is read before the book is touched: a read that fails (a file
    // broken off) keeps the old rows and says so. `step` runs after every
    // record stored.
    QString LoadF003(platform::dbf::DbfTable &table, const std::function<void()> &step = {});

private:
    platform::db::Connection &m_c;
};

} // namespace visits
