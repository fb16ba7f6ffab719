// The loads of outside files into a database, whole: each input is taken
// as the file of every load on the loads' list (core/routines/
// LoadRoutine.h: the KLADR files, the operation codes, the posts, the
// departments, F003.DBF, the register's sheet of work places, the report
// table's sheets of books, the insurer's file, the full list, every
// reference book the viewer and the care windows reload, every tariff
// table and the KSG groups, the schedule's FILIAL/raspis.txt and whatever
// registers next), as FILIAL/raspis.txt through the schedule's own
// restore, and as an ambulance package replacing
// the calls of its interval (both imports). Whatever the file: a refusal
// says why and changes nothing, a file that yields no valid row (a record
// with its key, an element or a slot) or holds a key twice never empties or
// replaces the book or the schedule, a schedule file without its end is
// never restored, the schedule's triggers stay on, a package stores only
// calls it brought, and no load leaves its transaction open.
#include "fuzz/FuzzSupport.h"
#include "core/ProgramFolder.h"
#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/routines/LoadRoutine.h"
#include "core/routines/ScheduleScriptRoutines.h"
#include "exchange/SmpCallExchange.h"
#include "platform/db/Connection.h"
#include "platform/db/DataPacket.h"
#include "platform/db/testing/TestDatabase.h"
#include "platform/text/IniFile.h"
#include "platform/ui/Messages.h"
#include "platform/zip/ZipReader.h"
#include "references/ReferenceLoaders.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>

#include <functional>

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

const char *const kSeedSchedule =
    "INSERT INTO SCHEDULE_MASTER (ID_ELEMENT, ID_SUBJECT, SUBJ_KIND, INTERNET) VALUES (1,1,0,1)\r\n"
    "A\r\n"
    "INSERT INTO SCHEDULE_DETAIL (ID_ELEMENT,WORK_DATE, START_TIME, END_TIME, RESERVED, FORE, ID_PATIENT, "
    "ID_USER, BLOCKED, INTERNET) VALUES (1,'2030-01-07','09:00:00.0000','09:30:00.0000',0,0,null,null,0,1)\r\n"
    "E\r\n"
    "SET GENERATOR GEN_SCHEDULE_MASTER_ID TO 1\r\n";

void writeSchedule(const QByteArray &bytes)
{
    QFile f(ScheduleScriptRoutines::ScriptPath());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write the schedule file");
}

// One database for the run, built from the schema script, with a book and
// a schedule that no file may empty or replace unless it yields rows.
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
        // One stored row in each book a file replaces, where its key alone
        // makes one.
        for (const ReferenceLoader &loader : ReferenceLoaders()) {
            if (loader.keyFields.isEmpty())
                continue;
            try {
                connection.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (91)").arg(loader.table, keyColumn(loader)));
            } catch (const std::exception &) {
            }
        }
        writeSchedule(kSeedSchedule);
        ScheduleScriptRoutines seed(connection);
        if (!seed.ImportScheduleScript())
            qFatal("the seed schedule was not restored: %s", qPrintable(seed.Failure()));
        // The sheet loads' books, and ambulance calls inside and outside
        // the seeds' interval, of a patient the plain import finds.
        for (const char *row : {"INSERT INTO DOLG (ID, KOD, NAME) VALUES (91, 91, 'Старая')",
                                "INSERT INTO OTDEL (ID, KOD, NAME) VALUES (91, 91, 'Старое')",
                                "INSERT INTO TARIF (ID, OTD) VALUES (91, 91)",
                                "INSERT INTO TARIFUSL (ID, COD_USL) VALUES (91, '91')",
                                "INSERT INTO TARIFDD (ID, DD_TYPE) VALUES (91, 91)",
                                "INSERT INTO TARIFST (ID, KOD) VALUES (91, '91')",
                                "INSERT INTO KSG (ID, COD_KSG) VALUES (91, '91')",
                                "INSERT INTO STOMUSL (KODMVP) VALUES (91)",
                                "INSERT INTO INDICES (ID_INDICES, REF_ID, KOD_ALT) VALUES (91, 1, '91')",
                                "INSERT INTO DRUGS (ID_DRUGS, KOD_MINISTRY, DISPLAY_NAME, FLAG_BK) VALUES (91, 91, 'Старый', 0)",
                                "INSERT INTO PROFESSION (ID, KOD, IS_PAYED_BY_OMS) VALUES (91, 91, 0)",
                                "INSERT INTO WORK_CONDITION (ID_REF, N_LEFT, N_RIGHT) VALUES (91, 91, 92)",
                                "INSERT INTO WC_DATA (ID_DATA, REF_ID) VALUES (91, 1)",
                                "INSERT INTO KLADR (DISPLAY_NAME, CODE) VALUES ('Старый', '9900000000000')",
                                "INSERT INTO KLADRS (DISPLAY_NAME, CODE) VALUES ('Старая', '99000000000000000')",
                                "INSERT INTO STAC_OPER_USL (USL, KOD) VALUES ('OLD', 91)",
                                "INSERT INTO WORKING_PLACES (ID, KOD, NAME) VALUES (91, 91, 'Старое')",
                                "INSERT INTO PATIENT (IDP, LAST_NAME, FIRST_NAME, MIDDLE_NAME, BIRTHDAY) "
                                "VALUES (7, 'Петров', 'Иван', 'Иванович', '1950-02-01')",
                                "INSERT INTO SMP_CALLS (ID_SMP_CALLS, PATIENT_ID, CALL_NUMBER, DATE_INPUT) "
                                "VALUES (2, 7, 2, '2024-03-01')",
                                "INSERT INTO SMP_CALLS (ID_SMP_CALLS, PATIENT_ID, CALL_NUMBER, DATE_INPUT) "
                                "VALUES (50, 7, 50, '2025-01-01')"})
            connection.execute(QString::fromUtf8(row));
        // The data module the sheet loads and the imports write through,
        // connected to the same database (and a report-tables one) by its
        // settings file as at a desk; nobody logs in.
        reportTables = std::make_unique<platform::db::testing::TestDatabase>(QStringLiteral(VELLOR_SCRIPTT_PATH));
        const QString desk = QDir(fuzz::scratchFolder()).filePath(QStringLiteral("desk"));
        QDir().mkpath(desk);
        platform::text::IniFile vexa(QDir(desk).filePath(QStringLiteral("Vexa.INI")));
        vexa.WriteString(QStringLiteral("DB_PCName"), QStringLiteral("DB_PCName"), QString());
        vexa.WriteString(QStringLiteral("STAT_MAIN"), QStringLiteral("Database"), database->path());
        vexa.WriteString(QStringLiteral("STAT_TAB"), QStringLiteral("Database"), reportTables->path());
        datamod = std::make_unique<TDatamod>(desk, platform::ui::showBox);
        if (!datamod->SQLConnection1.isConnected())
            qFatal("the data module did not connect: %s", qPrintable(messages.texts.join(QLatin1Char(' '))));
        CurrentUser.DB_UPDATE = true;
    }
    // What a table holds, as text.
    QString rows(const QString &select)
    {
        QString out;
        for (const platform::db::Row &r : connection.query(select).rows) {
            for (const QVariant &v : r)
                out += (v.isNull() ? QStringLiteral("<null>") : v.toString()) + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
        return out;
    }
    // The column the loader's key goes to: the first its insert names.
    static QString keyColumn(const ReferenceLoader &loader)
    {
        const int open = int(loader.insertSql.indexOf(QLatin1Char('(')));
        return loader.insertSql.mid(open + 1).section(QLatin1Char(','), 0, 0).trimmed();
    }
    QString table(const QString &name) { return rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(name)); }
    QString schedule()
    {
        return rows(QStringLiteral("SELECT ID_ELEMENT, ID_SUBJECT, SUBJ_KIND, INTERNET FROM SCHEDULE_MASTER "
                                   "ORDER BY ID_ELEMENT"))
               + rows(QStringLiteral("SELECT ID_ELEMENT, WORK_DATE, START_TIME, END_TIME, RESERVED, FORE, ID_PATIENT, "
                                     "ID_USER, BLOCKED, INTERNET FROM SCHEDULE_DETAIL ORDER BY 1, 2, 3"))
               + rows(QStringLiteral("SELECT GEN_ID(GEN_SCHEDULE_MASTER_ID, 0) FROM RDB$DATABASE"));
    }

    QString calls()
    {
        return rows(QStringLiteral("SELECT ID_SMP_CALLS, PATIENT_ID, CALL_NUMBER, DATE_INPUT FROM SMP_CALLS ORDER BY 1"));
    }

    std::unique_ptr<platform::db::testing::TestDatabase> database, reportTables;
    platform::db::Connection connection{QStringLiteral("FUZZ")};
    KeptMessages messages;
    std::unique_ptr<TDatamod> datamod;
};

Loads &loads()
{
    static Loads l;
    return l;
}

// Every load of the loads' list, the input its file: a refused load says
// why and leaves its tables as they were, a stored one leaves the rows of
// its first table each with its key and none twice, and no load leaves its
// transaction open.
void loadRegistered(Loads &l, const uint8_t *data, size_t size)
{
    const LoadContext context{QStringLiteral("0026"), 26, QDate(2024, 6, 1), {}};
    for (const Load *load : registeredLoads()) {
        const QString path = fuzz::scratchFile(load->fileName, data, size);
        QString before;
        for (const QString &table : load->tables)
            before += l.table(table);
        LoadOutcome outcome;
        try {
            outcome = runLoad(*load, l.connection, path, context);
        } catch (const std::exception &e) {
            qFatal("the %s load let an error out: %s", qPrintable(load->name), e.what());
        }
        fuzz::requireMessage(!outcome.loaded(), outcome.message);
        if (l.connection.inTransaction())
            qFatal("the %s load left its transaction open", qPrintable(load->name));
        if (!outcome.loaded()) {
            QString after;
            for (const QString &table : load->tables)
                after += l.table(table);
            if (after != before)
                qFatal("a refused %s load changed its tables", qPrintable(load->name));
            continue;
        }
        const QString table = load->tables.first();
        if (l.connection.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong() == 0)
            qFatal("the %s load emptied %s", qPrintable(load->name), qPrintable(table));
        if (load->keys.isEmpty())
            continue;
        const QString first = load->keys.section(QLatin1Char(','), 0, 0).trimmed();
        const auto keyed = l.connection.query(
            QStringLiteral("SELECT COUNT(*), (SELECT COUNT(*) FROM (SELECT DISTINCT %1 FROM %2)), "
                           "COUNT(NULLIF(TRIM(CAST(%3 AS VARCHAR(200))), '')) FROM %2")
                .arg(load->keys, table, first));
        const qint64 all = keyed.rows.at(0).at(0).toLongLong();
        if (keyed.rows.at(0).at(1).toLongLong() != all || keyed.rows.at(0).at(2).toLongLong() != all)
            qFatal("the %s load stored a row without its key, or a key twice", qPrintable(load->name));
    }
}

// The elements and slots the file holds in the export's forms.
int elementsAndSlots(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    int count = 0;
    while (!buffer.atEnd()) {
        bool tooLong = false;
        const QString line = ScheduleScriptRoutines::ReadScriptLine(buffer, tooLong);
        const auto kind = tooLong ? ScheduleScriptLine::Kind::Skipped : ScheduleScriptRoutines::ParseScriptLine(line).kind;
        if (kind == ScheduleScriptLine::Kind::Element || kind == ScheduleScriptLine::Kind::Slot)
            ++count;
    }
    return count;
}

// The file's last lines that are not blank are "E" and the generator line.
bool endsWhole(const QByteArray &bytes)
{
    QStringList lines;
    for (const QByteArray &raw : bytes.split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (!line.isEmpty())
            lines << line;
    }
    return lines.size() >= 2 && lines.at(lines.size() - 2) == QLatin1String("E")
           && lines.last().startsWith(QLatin1String("SET GENERATOR GEN_SCHEDULE_MASTER_ID TO "));
}

void restoreSchedule(Loads &l, const uint8_t *data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    writeSchedule(bytes);
    const QString before = l.schedule();
    ScheduleScriptRoutines restore(l.connection);
    const bool restored = restore.ImportScheduleScript();
    // The restore hands its refusal back for its window to show.
    fuzz::requireMessage(!restored, restore.Failure());
    if (l.connection.inTransaction())
        qFatal("the restore left its transaction open");
    if (!restored && l.schedule() != before)
        qFatal("a refused restore changed the schedule");
    if (restored && elementsAndSlots(bytes) == 0)
        qFatal("a file that yields no element and no slot replaced the schedule");
    if (restored && !endsWhole(bytes))
        qFatal("a schedule file without its end replaced the schedule");
    if (restored
        && l.connection.scalar(QStringLiteral("SELECT GEN_ID(GEN_SCHEDULE_MASTER_ID, 0) - COALESCE(MAX(ID_ELEMENT), 0) "
                                              "FROM SCHEDULE_MASTER"))
                   .toLongLong()
               < 0)
        qFatal("the schedule's generator was left below its keys");
    if (l.connection.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_INACTIVE = 1 AND "
                                           "RDB$TRIGGER_NAME STARTING WITH 'SCHEDULE_'"))
            .toInt()
        != 0)
        qFatal("the schedule's triggers left off");
}

// The calls the package's own packet brings, by their numbers; none when
// the archive or the packet cannot be read.
int packageCalls(const QString &archive)
{
    try {
        platform::zip::ZipReader zip(archive);
        if (!zip.open())
            return 0;
        for (const platform::zip::ZipMember &member : zip.members()) {
            if (member.name.compare(QLatin1String("SMP_CALLS.bin"), Qt::CaseInsensitive) != 0)
                continue;
            QByteArray bytes;
            if (!zip.read(member.name, &bytes))
                return 0;
            return int(platform::db::ReadDataPacket(bytes).Rows.size());
        }
    } catch (const std::exception &) {
    }
    return 0;
}

void importCalls(Loads &l, const uint8_t *data, size_t size)
{
    QDir(fuzz::scratchFolder()).mkpath(QStringLiteral("SMP"));
    const QString archive = fuzz::scratchFile(QStringLiteral("SMP/SMP_01_03_2024.ZIP"), data, size);
    const int brought = packageCalls(archive);
    for (const exchange::SmpImportKind kind : {exchange::SmpImportKind::ByKey, exchange::SmpImportKind::ByPerson}) {
        const QString before = l.calls();
        l.messages.texts.clear();
        const bool ran = exchange::ImportSmpArchive(*l.datamod, kind, archive);
        if (l.datamod->SQLConnection1.inTransaction())
            qFatal("the ambulance import left its transaction open");
        const QString said = l.messages.texts.isEmpty() ? QString() : l.messages.texts.last();
        // An archive of another shape is passed over without a word.
        if (ran)
            fuzz::requireMessage(true, said);
        const bool accepted = said.startsWith(QStringLiteral("Успешное завершение импорта СМП-данных"))
                              || said.startsWith(QStringLiteral("Импорт СМП-данных завершён с пропусками"));
        const QString after = l.calls();
        if (!accepted) {
            if (after != before)
                qFatal("a refused package changed the stored calls");
            continue;
        }
        // Only calls the package brought are new (a package imported
        // again stores its calls as they were).
        const QStringList old = before.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        int added = 0;
        for (const QString &call : after.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (!old.contains(call))
                ++added;
        if (added > brought || after.isEmpty())
            qFatal("an accepted package stored %d calls of the %d it brought", added, brought);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Loads &l = loads();
    loadRegistered(l, data, size);
    restoreSchedule(l, data, size);
    importCalls(l, data, size);
    return 0;
}
