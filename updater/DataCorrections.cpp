/*
 * Brings the data of the main database up to date: fills empty code columns, adds missing built-in
 * rows and clears one old flag. RunDataCorrections goes through the steps in a fixed order on one
 * connection, under one TransactionGuard that is committed at the end. The values come from the
 * program's own tables, partly through TerritoryOkato, V021ForSpeciality and SeedTerritories, and
 * a step tests the database before it writes. The IS_RKV step is decided by the stored
 * FILE_VERSION, which StoreProgram overwrites, so the corrections have to run before the new
 * program is stored.
 */
#include "updater/DataCorrections.h"

#include "core/TerritoryOkato.h"
#include "platform/db/Connection.h"
#include "platform/db/RowWrite.h"
#include "platform/db/Transaction.h"
#include "updater/CorrectionTables.h"
#include "updater/Countries.h"
#include "updater/TerritorySeed.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringList>

namespace updater {

using namespace platform::db;

// An unlisted code gives "00000" and not an empty value, so what fillByCode stores is no longer
// null and the row is not picked up again.
QString TerritoryOkato(const QString &regionCode)
{
    return TerritoryOkatoCode(regionCode, QStringLiteral("00000"));
}

int V021ForSpeciality(int kod)
{
    // Built on the first call and kept for the life of the process; C++ runs the initialisation of
    // a local static once even when threads race for it.
    static const QHash<int, int> byKod = [] {
        QHash<int, int> m;
        for (const V021Codes &entry : kV021Codes)
            for (const QString &part : QString::fromLatin1(entry.codes).split(QLatin1Char(','))) {
                // A part is a single code or a range: "7" splits into one element, so `from` and
                // `to` are both 7 and the loop runs once, while "10-12" inserts 10, 11 and 12. A
                // code listed twice keeps the entry inserted last.
                const QStringList range = part.trimmed().split(QLatin1Char('-'));
                const int from = range.first().toInt();
                const int to = range.last().toInt();
                for (int k = from; k <= to; ++k)
                    m.insert(k, entry.v021);
            }
        return m;
    }();
    return byKod.value(kod, 0);
}

bool VersionLess(const QString &version, const QString &than)
{
    const QString a = version.trimmed();
    // Decided before `than` is looked at, so a database with no stored version counts as an old
    // one.
    if (a.isEmpty())
        return true;
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = than.trimmed().split(QLatin1Char('.'));
    for (int i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        const qint64 x = i < pa.size() ? pa[i].trimmed().toLongLong() : 0;
        const qint64 y = i < pb.size() ? pb[i].trimmed().toLongLong() : 0;
        if (x != y)
            return x < y;
    }
    return false;
}

namespace {

bool any(Connection &db, const QString &sql, const Params &params = {})
{
    return !db.query(sql, params).rows.isEmpty();
}

// Sets `column` of the rows where it is null from a code column, one
// statement per distinct code.
template <typename Value>
void fillByCode(Connection &db, const QString &table, const QString &column, const QString &codeColumn,
                const std::function<Value(const QVariant &code)> &valueOf)
{
    // Work goes by distinct code, so a thousand empty rows sharing three codes take three updates,
    // and a column without nulls takes none. `Value` cannot be deduced from a lambda, which is why
    // callers name it.
    const QueryResult codes = db.query(
        QStringLiteral("SELECT DISTINCT %1 FROM %2 WHERE %3 IS NULL").arg(codeColumn, table, column));
    for (const Row &row : codes.rows) {
        // DISTINCT returns the null code as one row of its own. It needs the IS NULL form below
        // because `= NULL` matches no row in SQL; valueOf is still asked, and a null variant reads
        // as an empty text or 0.
        const QVariant code = row.value(0);
        // A data correction of the update: only empty values are filled.
        if (code.isNull())
            writeDerived(db, table, column + QStringLiteral(" = ?"),
                         QStringLiteral("%1 IS NULL AND %2 IS NULL").arg(column, codeColumn),
                         Params{QVariant::fromValue(valueOf(code))}, "empty value filled by the update");
        else
            writeDerived(db, table, column + QStringLiteral(" = ?"),
                         QStringLiteral("%1 IS NULL AND %2 = ?").arg(column, codeColumn),
                         Params{QVariant::fromValue(valueOf(code)), code}, "empty value filled by the update");
    }
}

} // namespace

QVector<SeedTerritory> SeedTerritories()
{
    QVector<SeedTerritory> out;
    // A seed line has to keep this exact layout to be read; other lines are passed over. The name
    // may hold doubled quotes, turned back into single ones below ('A''B' becomes A'B), and the
    // OKATO may be empty.
    static const QRegularExpression row(QStringLiteral(
        R"(^INSERT INTO REGIONS \(ID, KOD, NAME, TF_OKATO\) VALUES \((\d+), (\d+), '((?:[^']|'')*)', '(\d*)'\);$)"));
    for (const QString &line : QString::fromUtf8(kTerritorySeedSql).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = row.match(line.trimmed());
        if (m.hasMatch())
            out.append({m.captured(1).toInt(), m.captured(2).toInt(),
                        m.captured(3).replace(QStringLiteral("''"), QStringLiteral("'")), m.captured(4)});
    }
    return out;
}

void RunDataCorrections(Connection &db, const std::function<void(const QString &)> &step)
{
    auto show = [&](const char *name) {
        if (step)
            step(QString::fromUtf8(name));
    };
    // Opened ahead of the first step: an exception in a later one leaves before commit() and takes
    // the earlier steps back with it.
    TransactionGuard guard(db);

    show("Услуги специальностей");
    // One speciality with a service is enough to skip the step, so services already in the table
    // are not overwritten. Null and empty text both count as no service.
    if (!any(db, QStringLiteral("SELECT FIRST 1 1 FROM PROFESSION WHERE USL IS NOT NULL AND USL <> ''")))
        for (const auto &[kod, usl] : kSpecialityServices)
            // A data correction of the update, while no speciality has a service.
            writeDerived(db, QStringLiteral("PROFESSION"), QStringLiteral("USL = ?"), QStringLiteral("KOD = ?"),
                         Params{QString::fromLatin1(usl), kod}, "specialities' services given by the update");

    show("Тарифы услуг");
    if (any(db, QStringLiteral("SELECT FIRST 1 1 FROM TARIFUSL WHERE OKATO_MP IS NULL")))
        // A data correction of the update: empty values made empty texts.
        writeDerived(db, QStringLiteral("TARIFUSL"), QStringLiteral("OKATO_MP = ''"), QStringLiteral("OKATO_MP IS NULL"),
                     Params{}, "empty tariff OKATO made an empty text");

    show("Пользователь Интернет");
    // The account is looked up by its fixed id, so one that has been renamed or given another
    // password is left as it is.
    if (!any(db, QStringLiteral("SELECT 1 FROM USERS WHERE ID_USERS = 9999")))
        db.execute(QStringLiteral("INSERT INTO USERS (ID_USERS, LOGIN_NAME, PASSWORD_NAME, USER_TYPE_ID, FIO) "
                                  "VALUES (9999, 'Inet', ?, 2, ?)"),
                   Params{kLockedPassword, QStringLiteral("Интернет")});

    show("Фильтры пациентов");
    if (!any(db, QStringLiteral("SELECT FIRST 1 1 FROM MYFILTERS"))) {
        struct Filter { int id; const char *name; const char *text; };
        const Filter list[] = {
            {4, "Прикрепленные", "(UPDATE_DATE>='01.07.2007')"},
            {5, "Отказ от ДЛО", "(SNILS_BAD IS NOT NULL)"},
            {6, "Федеральные льготники", "(PRIVILEGE_KOD<900)"},
            {7, "Чернобыльцы", "(PRIVILEGE_KOD>=91 and PRIVILEGE_KOD<=113)"},
            {8, "Инвалиды", "(INVALID_KOD IS NOT NULL)"},
        };
        for (const Filter &f : list)
            db.execute(QStringLiteral("INSERT INTO MYFILTERS (ID, NAME, TEXT_F, USERID, ONOFF) VALUES (?, ?, ?, 0, 0)"),
                       Params{f.id, QString::fromUtf8(f.name), QString::fromUtf8(f.text)});
        // The rows above take ids 4 to 8 without asking the generator. From 10, the next GEN_ID
        // with a step of 1 gives 11, clear of them.
        db.execute(QStringLiteral("SET GENERATOR GEN_FILTER_ID TO 10"));
    }

    show("Справочник места обслуж.");
    if (!any(db, QStringLiteral("SELECT 1 FROM VISIT_PLACE_SERVICE WHERE KOD = 9")))
        db.execute(QStringLiteral("INSERT INTO VISIT_PLACE_SERVICE (ID, KOD, NAME) VALUES (9, 9, ?)"),
                   Params{QStringLiteral("Мобильная медицинская бригада")});

    show("Наименования стран");
    // The position in kCountries fixes the code: entry 0 is stored as 1 and entry 245 as 246. The
    // array needs at least 246 entries, and reordering it would change the codes.
    if (!any(db, QStringLiteral("SELECT FIRST 1 1 FROM STATES WHERE KOD > 0")))
        for (int i = 0; i < 246; ++i)
            db.execute(QStringLiteral("INSERT INTO STATES (KOD, NAMEST) VALUES (?, ?)"),
                       Params{i + 1, QString::fromUtf8(kCountries[i])});

    show("Поле IS_RKV для УДД");
    {
        const QueryResult r = db.query(QStringLiteral("SELECT FIRST 1 FILE_VERSION FROM SYSTEM_OPTIONS"));
        const QString version = r.rows.isEmpty() ? QString() : r.rows.first().value(0).toString();
        if (VersionLess(version, QStringLiteral("9.4.6.2")))
            // A data correction of the update from an older version: the
            // flag's old meaning is cleared on every card.
            writeDerived(db, QStringLiteral("PATIENT"), QStringLiteral("IS_RKV = 0"), QString(), Params{},
                         "flag of an older version cleared");
    }

    show("ОКАТО в СМО");
    fillByCode<QString>(db, QStringLiteral("INSURANCE"), QStringLiteral("OKATO"), QStringLiteral("KOD_REGION"),
                        [](const QVariant &code) { return TerritoryOkato(code.toString()); });

    show("ОКАТО в субъектах");
    fillByCode<QString>(db, QStringLiteral("REGIONS"), QStringLiteral("TF_OKATO"), QStringLiteral("KOD"),
                        [](const QVariant &code) { return TerritoryOkato(code.toString()); });

    // A speciality that is not listed gets 0, which is not null: later runs pass it over, even
    // once kV021Codes has gained its code.
    show("V021 в специальности");
    fillByCode<int>(db, QStringLiteral("PROFESSION"), QStringLiteral("V021"), QStringLiteral("KOD"),
                    [](const QVariant &code) { return V021ForSpeciality(code.toInt()); });

    // The diagnosis editor stores a reason's position in its list, and every
    // reader takes that position as the id.
    show("Причины снятия с учета");
    {
        // The index here is the id, so the order must stay. A new reason goes at the end, with the
        // loop bound and the generator's floor of 4 raised to match.
        const char *reasons[] = {"выздоровление", "переезд", "смерть", "иное", "Отсутствует"};
        for (int id = 0; id < 5; ++id)
            if (!any(db, QStringLiteral("SELECT 1 FROM DISP_END_REASONS WHERE ID = ?"), Params{id}))
                db.execute(QStringLiteral("INSERT INTO DISP_END_REASONS (ID, NAME) VALUES (?, ?)"),
                           Params{id, QString::fromUtf8(reasons[id])});
        // GEN_ID with a step of 0 reads the generator without moving it. One already at 12 stays
        // there, since setting it back to 4 would hand out used ids again.
        if (db.scalar(QStringLiteral("SELECT GEN_ID(GEN_DISP_END_REASONS_ID, 0) FROM RDB$DATABASE")).toLongLong() < 4)
            db.execute(QStringLiteral("SET GENERATOR GEN_DISP_END_REASONS_ID TO 4"));
    }

    // Databases not made by the program's own first start have an empty
    // book; a territory is added under the new database's id when neither
    // its id nor its code is taken.
    show("Территории");
    {
        int top = 0;
        for (const SeedTerritory &t : SeedTerritories()) {
            // Counted before the test, so the generator is lifted to the highest seed id even when
            // the territories were there already.
            top = qMax(top, t.id);
            if (!any(db, QStringLiteral("SELECT 1 FROM REGIONS WHERE ID = ? OR KOD = ?"), Params{t.id, t.kod}))
                db.execute(QStringLiteral("INSERT INTO REGIONS (ID, KOD, NAME, TF_OKATO) VALUES (?, ?, ?, ?)"),
                           Params{t.id, t.kod, t.name, t.okato});
        }
        if (db.scalar(QStringLiteral("SELECT GEN_ID(GEN_REGIONS_ID, 0) FROM RDB$DATABASE")).toLongLong() < top)
            db.execute(QStringLiteral("SET GENERATOR GEN_REGIONS_ID TO %1").arg(top));
    }

    // The empty name says that the steps are over, but the commit is still to come and can fail.
    if (step)
        step(QString());
    guard.commit();
}

} // namespace updater
