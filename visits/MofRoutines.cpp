#include "visits/MofRoutines.h"

#include "core/TDatamod.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/DbfTable.h"

namespace visits {

bool MofRoutines::IsF003(const QString &fileName)
{
    return fileName.toUpper() == QLatin1String("F003.DBF");
}

QStringList MofRoutines::LoadF003(platform::dbf::DbfTable &table, const std::function<void()> &step)
{
    platform::db::Connection &c = m_dm.SQLConnection1;
    const platform::db::LongWrite longWrite;
    platform::db::OwnTransaction own(c);
    c.execute(QStringLiteral("DELETE FROM MOFED"));
    QStringList refused;
    const auto text = [&table](const char *field) { return table.asString(QString::fromLatin1(field)).trimmed(); };
    for (table.first(); !table.eof(); table.next()) {
        // Read first: a failing read is the file's, and ends the load.
        const QString kod = text("MCOD");
        const platform::db::Params values{{QStringLiteral("P_KOD"), kod},
                                          {QStringLiteral("PNAMEP"), text("NAM_MOP")},
                                          {QStringLiteral("PNAMEK"), text("NAM_MOK")},
                                          {QStringLiteral("POKATO"), text("TF_OKATO")}};
        try {
            c.execute(QStringLiteral("insert into MOFED (KOD,NAMEP,NAMEK,TF_OKATO) values "
                                     "(:P_KOD,:PNAMEP,:PNAMEK,:POKATO)"),
                      values);
        } catch (const platform::db::Error &) {
            refused << kod;
        }
        if (step)
            step();
    }
    own.commit();
    return refused;
}

} // namespace visits
