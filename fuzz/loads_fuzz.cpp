// The loads of outside files into a database, whole: each input is taken
// both as F003.DBF into the medical organisations' book and as
// FILIAL/raspis.txt into the schedule. Whatever the file: a refusal says
// why, the book is never emptied by it, and the schedule's triggers stay on.
#include "fuzz/FuzzSupport.h"
#include "core/ProgramFolder.h"
#include "core/routines/ScheduleScriptRoutines.h"
#include "platform/db/Connection.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/Messages.h"
#include "visits/MofRoutines.h"

#include <QDir>

#include <exception>
#include <memory>

namespace {

// The boxes the loads show, kept instead of shown.
class KeptMessages : public platform::ui::MessageService
{
public:
    platform::ui::MessageButton show(const platform::ui::Message &m) override
    {
        texts << m.text;
        return platform::ui::MessageButton::Ok;
    }
    std::optional<QString> inputText(const platform::ui::InputRequest &) override { return std::nullopt; }
    std::optional<QString> chooseFile(const platform::ui::FileRequest &) override { return std::nullopt; }
    QStringList texts;
};

// One database for the run, built from the schema script, with a book that
// must never be emptied by a file.
struct Loads
{
    Loads()
    {
        database = std::make_unique<platform::db::testing::TestDatabase>(QStringLiteral(VELLOR_SCRIPTM_PATH));
        connection.connect(database->params());
        connection.execute(QStringLiteral("INSERT INTO MOFED (KOD, NAMEP, NAMEK, TF_OKATO) "
                                          "VALUES ('OLD', 'Старая', 'Старая', '69000')"));
        SetProgramFolder(fuzz::scratchFolder());
        QDir(fuzz::scratchFolder()).mkpath(QStringLiteral("FILIAL"));
        platform::ui::setMessageService(&messages);
    }
    std::unique_ptr<platform::db::testing::TestDatabase> database;
    platform::db::Connection connection{QStringLiteral("FUZZ")};
    KeptMessages messages;
};

Loads &loads()
{
    static Loads l;
    return l;
}

void loadF003(Loads &l, const uint8_t *data, size_t size)
{
    const QString path = fuzz::scratchFile(QStringLiteral("F003.DBF"), data, size);
    platform::dbf::DbfTable table;
    try {
        table.open(path, platform::dbf::DbfTable::Access::ReadOnly);
    } catch (const std::exception &e) {
        fuzz::requireMessage(true, QString::fromUtf8(e.what()));
        return;
    }
    try {
        visits::MofRoutines(l.connection).LoadF003(table);
    } catch (const std::exception &e) {
        fuzz::requireMessage(true, QString::fromUtf8(e.what()));
    }
    if (l.connection.inTransaction())
        qFatal("the load left its transaction open");
    if (l.connection.scalar(QStringLiteral("SELECT COUNT(*) FROM MOFED")).toInt() == 0)
        qFatal("a file emptied the book");
}

void restoreSchedule(Loads &l, const uint8_t *data, size_t size)
{
    QFile f(ScheduleScriptRoutines::ScriptPath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || f.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        qFatal("cannot write the schedule file");
    f.close();
    l.messages.texts.clear();
    const bool restored = ScheduleScriptRoutines(l.connection).ImportScheduleScript();
    fuzz::requireMessage(!restored, l.messages.texts.join(QLatin1Char('\n')));
    if (l.connection.inTransaction())
        qFatal("the restore left its transaction open");
    if (l.connection.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_INACTIVE = 1 AND "
                                           "RDB$TRIGGER_NAME STARTING WITH 'SCHEDULE_'"))
            .toInt()
        != 0)
        qFatal("the schedule's triggers left off");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Loads &l = loads();
    loadF003(l, data, size);
    restoreSchedule(l, data, size);
    return 0;
}
