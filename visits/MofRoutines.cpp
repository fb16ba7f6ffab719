#include "visits/MofRoutines.h"
#include "platform/db/RowWrite.h"

#include "core/ExceptionText.h"
#include "core/routines/LoadRefusals.h"
#include "platform/db/Connection.h"
#include "platform/db/Errors.h"
#include "platform/db/Transaction.h"
#include "platform/dbf/DbfTable.h"

namespace visits {

bool MofRoutines::IsF003(const QString &fileName)
{
    return fileName.toUpper() == QLatin1String("F003.DBF");
}

QString MofRoutines::LoadF003(platform::dbf::DbfTable &table, const std::function<void()> &step)
{
    platform::db::Connection &c = m_c;
    const platform::db::LongWrite longWrite;
    LoadRefusals refusals;
    const auto text = [&table](const char *field) { return table.asString(QString::fromLatin1(field)).trimmed(); };
    // The whole file is read first: a record without its code names no
    // organisation (a blank record among others), and a code read before
    // names one twice; either keeps the old book.
    try {
        for (table.first(); !table.eof(); table.next()) {
            refusals.tried();
            const QString name = text("NAM_MOK");
            const QString shown = QStringLiteral("запись %1").arg(table.recNo());
            refusals.keyed(text("MCOD"), QStringLiteral("MCOD"), name.isEmpty() ? shown : shown + QStringLiteral(", ") + name);
        }
    } catch (const std::exception &e) {
        refusals.unreadable(ExceptionMessage(e));
    }
    if (refusals.keepOld())
        return refusals.message(QStringLiteral("Справочник МО не загружен"));

    platform::db::OwnTransaction own(c);
    platform::db::deleteDerived(c, QStringLiteral("MOFED"), QString(), {}, "the book the checked file replaces");
    for (table.first(); !table.eof(); table.next()) {
        // Read first: a failing read is the file's, and ends the load.
        const QString kod = text("MCOD");
        const QString namek = text("NAM_MOK");
        const platform::db::Params values{{QStringLiteral("P_KOD"), kod},
                                          {QStringLiteral("PNAMEP"), text("NAM_MOP")},
                                          {QStringLiteral("PNAMEK"), namek},
                                          {QStringLiteral("POKATO"), text("TF_OKATO")}};
        try {
            c.execute(QStringLiteral("insert into MOFED (KOD,NAMEP,NAMEK,TF_OKATO) values "
                                     "(:P_KOD,:PNAMEP,:PNAMEK,:POKATO)"),
                      values);
        } catch (const platform::db::Error &e) {
            refusals.refuse(kod + QLatin1Char(' ') + namek, e.message());
        }
        if (step)
            step();
    }
    if (refusals.keepOld()) {
        own.rollback();
        return refusals.message(QStringLiteral("Справочник МО не загружен"));
    }
    own.commit();
    return {};
}

} // namespace visits
