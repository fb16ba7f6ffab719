/*
 * Checks the data corrections at two levels: the pure lookups for territory codes, speciality
 * codes and version order, and a whole RunDataCorrections pass over a database. The database tests
 * put in a few rows, call run() and read the tables back through value() or snapshot(). A second
 * run over the same database shows that the corrections can be repeated. The tests also pin down
 * when seeding holds back, so that rows already there keep their ids, codes and names.
 */
#include "platform/db/testing/RowBuilder.h"
#include "platform/db/testing/ByHand.h"
#include "platform/db/testing/TestDatabase.h"
#include "updater/DataCorrections.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace updater;
using namespace platform::db;
using platform::db::testing::RowBuilder;

TEST(DataCorrectionTables, TerritoryCodes)
{
    // An answer of 00000 stands for no territory found: it comes back for an empty text, for abc,
    // for 0 and also for 30, a number without an entry. The spaces around 78 must be ignored, and
    // a single digit such as 1 or 9 works without a leading zero.
    struct Case { const char *region, *okato; };
    const Case cases[] = {{"1", "79000"}, {"45", "11100"}, {"9", "22000"}, {"30", "00000"}, {"95", "67000"},
                          {"", "00000"},  {"abc", "00000"}, {" 78 ", "71100"}, {"0", "00000"}};
    for (const Case &c : cases)
        EXPECT_EQ(TerritoryOkato(QString::fromLatin1(c.region)), QLatin1String(c.okato)) << c.region;
}

TEST(DataCorrectionTables, V021AndVersions)
{
    EXPECT_EQ(V021ForSpeciality(28), 9);
    EXPECT_EQ(V021ForSpeciality(10), 49);
    EXPECT_EQ(V021ForSpeciality(74), 10);  // inside the range 74-75
    EXPECT_EQ(V021ForSpeciality(75), 10);
    EXPECT_EQ(V021ForSpeciality(120), 81); // inside 116-126
    // A speciality without a counterpart gives 0, not an error.
    EXPECT_EQ(V021ForSpeciality(30), 0);
    EXPECT_EQ(V021ForSpeciality(148), 208);

    struct Case { const char *a, *b; bool less; };
    const Case cases[] = {{"9.4.6.1", "9.4.6.2", true}, {"9.4.6.2", "9.4.6.2", false}, {"10.0.0.1", "9.4.6.2", false},
                          {"9.10", "9.4.6.2", false},   {"9.4", "9.4.6.2", true},       {"", "9.4.6.2", true}};
    for (const Case &c : cases)
        EXPECT_EQ(VersionLess(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.less) << c.a;
}

class DataCorrectionsTest : public platform::db::testing::DatabaseTest {
protected:
    DataCorrectionsTest() : DatabaseTest(QStringLiteral(VELLOR_SCRIPTM_PATH)) {}

    QStringList run()
    {
        // Collects the step names in the order the corrections report them, so that a test can
        // check a step by its index.
        QStringList steps;
        RunDataCorrections(db, [&](const QString &s) { steps << s; });
        return steps;
    }
    QVariant value(const QString &sql) { return db.scalar(sql); }
    // Everything the corrections may write, as text.
    QString snapshot()
    {
        // Values are strung together with bars, which makes comparing two states one string
        // comparison. The ORDER BY clauses keep the row order fixed, and GEN_ID with a step of 0
        // reads the generator without moving it, so taking a snapshot changes nothing.
        QString s;
        for (const char *sql :
             {"SELECT KOD, USL, V021 FROM PROFESSION ORDER BY KOD", "SELECT KOD, TF_OKATO FROM REGIONS ORDER BY KOD",
              "SELECT ID, OKATO FROM INSURANCE ORDER BY ID", "SELECT ID, NAME, TEXT_F FROM MYFILTERS ORDER BY ID",
              "SELECT ID_USERS, LOGIN_NAME FROM USERS ORDER BY 1", "SELECT COUNT(*) FROM STATES",
              "SELECT ID, KOD FROM VISIT_PLACE_SERVICE ORDER BY ID", "SELECT IDP, IS_RKV FROM PATIENT ORDER BY IDP",
              "SELECT GEN_ID(GEN_FILTER_ID, 0) FROM RDB$DATABASE", "SELECT ID, NAME FROM DISP_END_REASONS ORDER BY ID"})
            for (const Row &r : db.query(QString::fromLatin1(sql)).rows)
                for (const QVariant &v : r)
                    s += v.toString() + QLatin1Char('|');
        return s;
    }
};

TEST_F(DataCorrectionsTest, FillAnEmptyDatabaseOnceAndChangeNothingTheSecondTime)
{
    // The codes are picked for their outcome: 39 and 1 get a service, 28 and 10 get a V021 code,
    // 500 gets neither.
    for (int kod : {39, 1, 28, 10, 500})
        RowBuilder(db, "PROFESSION").set("ID", kod).set("KOD", kod).set("NAME", QStringLiteral("Спец %1").arg(kod)).set("IS_PAYED_BY_OMS", 1).insert();
    for (int kod : {45, 9, 30})
        RowBuilder(db, "REGIONS").set("ID", kod).set("KOD", kod).set("NAME", QStringLiteral("Регион")).insert();
    // This insurer takes its code through region 45; the next one has no region and must fall back
    // to 00000.
    RowBuilder(db, "INSURANCE").set("ID", 1).set("KOD", 1).set("KOD_REGION", 45).set("NAME", QStringLiteral("СМО")).insert();
    RowBuilder(db, "INSURANCE").set("ID", 2).set("KOD", 2).set("NAME", QStringLiteral("Без региона")).insert();
    // The flag starts at 1 so that its reset to 0 by the first run can be seen.
    RowBuilder(db, "PATIENT").set("IDP", 1).set("IS_RKV", 1).insert();

    const QStringList steps = run();
    // The count includes a last report with an empty name, which ends the list. Indexes start at
    // 0, so value(4) is the fifth step.
    EXPECT_EQ(steps.size(), 13);
    EXPECT_EQ(steps.value(4), QStringLiteral("Справочник места обслуж."));
    EXPECT_EQ(steps.value(9), QStringLiteral("V021 в специальности"));
    EXPECT_TRUE(steps.last().isEmpty());

    EXPECT_EQ(value("SELECT USL FROM PROFESSION WHERE KOD = 39").toString(), "B01.001.001");
    EXPECT_EQ(value("SELECT USL FROM PROFESSION WHERE KOD = 1").toString(), "B01.046.001");
    EXPECT_TRUE(value("SELECT USL FROM PROFESSION WHERE KOD = 500").isNull());
    EXPECT_EQ(value("SELECT V021 FROM PROFESSION WHERE KOD = 28").toInt(), 9);
    EXPECT_EQ(value("SELECT V021 FROM PROFESSION WHERE KOD = 10").toInt(), 49);
    EXPECT_EQ(value("SELECT V021 FROM PROFESSION WHERE KOD = 500").toInt(), 0);
    EXPECT_EQ(value("SELECT TF_OKATO FROM REGIONS WHERE KOD = 45").toString(), "11100");
    EXPECT_EQ(value("SELECT TF_OKATO FROM REGIONS WHERE KOD = 9").toString(), "22000");
    EXPECT_EQ(value("SELECT TF_OKATO FROM REGIONS WHERE KOD = 30").toString(), "00000");
    EXPECT_EQ(value("SELECT OKATO FROM INSURANCE WHERE ID = 1").toString(), "11100");
    EXPECT_EQ(value("SELECT OKATO FROM INSURANCE WHERE ID = 2").toString(), "00000");
    EXPECT_EQ(value("SELECT COUNT(*) FROM MYFILTERS").toInt(), 5);
    EXPECT_EQ(value("SELECT TEXT_F FROM MYFILTERS WHERE ID = 4").toString(), "(UPDATE_DATE>='01.07.2007')");
    // The generator ends at 10 although five filters are seeded, so the next id drawn from it is
    // 11.
    EXPECT_EQ(value("SELECT GEN_ID(GEN_FILTER_ID, 0) FROM RDB$DATABASE").toInt(), 10);
    EXPECT_EQ(value("SELECT COUNT(*) FROM STATES").toInt(), 246);
    EXPECT_EQ(value("SELECT NAMEST FROM STATES WHERE KOD = 246").toString(), QStringLiteral("Япония"));
    EXPECT_EQ(value("SELECT NAME FROM VISIT_PLACE_SERVICE WHERE KOD = 9").toString(),
              QStringLiteral("Мобильная медицинская бригада"));
    EXPECT_EQ(value("SELECT IS_RKV FROM PATIENT WHERE IDP = 1").toInt(), 0) << "a null version is below 9.4.6.2";

    // The web account exists but no typed password matches it.
    const QueryResult inet = db.query(QStringLiteral("SELECT LOGIN_NAME, PASSWORD_NAME, USER_TYPE_ID, FIO FROM USERS WHERE ID_USERS = 9999"));
    ASSERT_EQ(inet.rows.size(), 1);
    EXPECT_EQ(inet.rows[0][0].toString(), "Inet");
    EXPECT_EQ(inet.rows[0][2].toInt(), 2);
    EXPECT_EQ(inet.rows[0][3].toString(), QStringLiteral("Интернет"));
    const QString stored = inet.rows[0][1].toString();
    EXPECT_FALSE(stored.isEmpty());
    for (QChar c : stored)
        EXPECT_FALSE(c.isPrint()) << "nobody can type the stored password";

    const QString before = snapshot();
    platform::db::testing::byHand(db, QStringLiteral("UPDATE PATIENT SET IS_RKV = 1"));
    platform::db::testing::byHand(db, QStringLiteral("UPDATE SYSTEM_OPTIONS SET FILE_VERSION = '10.0.0.1'"));
    const QString beforeSecond = snapshot();
    run();
    EXPECT_EQ(snapshot(), beforeSecond) << "a numeric 10.0.0.1 is not below 9.4.6.2";
    // Proves that the snapshot does notice a change of IS_RKV, without which the equality above
    // would say little.
    EXPECT_NE(before, beforeSecond);
}

TEST_F(DataCorrectionsTest, ExistingFiltersAndServicesAreKept)
{
    // One filter already in the table is enough to hold back the five seeded ones, and the
    // generator then stays at 3 as well.
    RowBuilder(db, "MYFILTERS").set("ID", 1).set("NAME", QStringLiteral("Свой")).set("TEXT_F", "(1=1)").set("USERID", 3).set("ONOFF", 1).insert();
    db.setGenerator(QStringLiteral("GEN_FILTER_ID"), 3);
    // A single filled USL holds back the whole service fill: code 1 gets B01.046.001 in a table
    // without services, but stays null here next to X.1.
    RowBuilder(db, "PROFESSION").set("ID", 39).set("KOD", 39).set("USL", "X.1").set("IS_PAYED_BY_OMS", 1).insert();
    RowBuilder(db, "PROFESSION").set("ID", 1).set("KOD", 1).set("IS_PAYED_BY_OMS", 1).insert();
    run();
    EXPECT_EQ(value("SELECT COUNT(*) FROM MYFILTERS").toInt(), 1);
    EXPECT_EQ(value("SELECT GEN_ID(GEN_FILTER_ID, 0) FROM RDB$DATABASE").toInt(), 3);
    EXPECT_EQ(value("SELECT USL FROM PROFESSION WHERE KOD = 39").toString(), "X.1");
    EXPECT_TRUE(value("SELECT USL FROM PROFESSION WHERE KOD = 1").isNull());
}

TEST_F(DataCorrectionsTest, ReasonsForEndingObservationAreAddedUnderTheirPositions)
{
    // A database made before the reasons were seeded: none, or one of its own.
    platform::db::testing::byHand(db, QStringLiteral("DELETE FROM DISP_END_REASONS"));
    // Deleting rows does not turn a generator back, so it is reset by hand.
    db.setGenerator(QStringLiteral("GEN_DISP_END_REASONS_ID"), 0);
    // The row sits on id 2, so the run must fill 0, 1, 3 and 4 around it without adding a second
    // row for 2.
    RowBuilder(db, "DISP_END_REASONS").set("ID", 2).set("NAME", QStringLiteral("умер")).insert();
    run();
    QStringList rows;
    for (const Row &r : db.query(QStringLiteral("SELECT ID, NAME FROM DISP_END_REASONS ORDER BY ID")).rows)
        rows << r.value(0).toString() + QLatin1Char(' ') + r.value(1).toString();
    EXPECT_EQ(rows, QStringList({QStringLiteral("0 выздоровление"), QStringLiteral("1 переезд"), QStringLiteral("2 умер"),
                                 QStringLiteral("3 иное"), QStringLiteral("4 Отсутствует")}));
    // A reason added later takes the next free id.
    db.execute(QStringLiteral("INSERT INTO DISP_END_REASONS (NAME) VALUES ('новая')"));
    // The insert gives no id. Getting 5 shows that the run moved the generator from 0 to the
    // highest id in use, 4.
    EXPECT_EQ(value("SELECT ID FROM DISP_END_REASONS WHERE NAME = 'новая'").toInt(), 5);
}

TEST_F(DataCorrectionsTest, TerritoriesOfANewDatabaseAreAddedOnceBesideTheOwnRows)
{
    // Rows of its own: one on a new database's code, one on its id.
    RowBuilder(db, "REGIONS").set("ID", 5).set("KOD", 42).set("NAME", QStringLiteral("Москва своя")).insert();
    // Either match is enough to skip a seed row: code 42 keeps out the row 177 42 although the ids
    // differ, and id 152 keeps out the row with that id whatever its code.
    RowBuilder(db, "REGIONS").set("ID", 152).set("KOD", 300).set("NAME", QStringLiteral("Своя")).insert();
    // Takes the connection as a parameter because the same text is needed from the test database
    // and from the new one.
    const auto rows = [this](Connection &c) {
        QStringList out;
        for (const Row &r : c.query(QStringLiteral("SELECT ID, KOD, NAME, TF_OKATO FROM REGIONS ORDER BY ID")).rows)
            out << QStringLiteral("%1 %2 %3 %4").arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString());
        return out;
    };
    run();
    const QStringList first = rows(db);
    run();
    EXPECT_EQ(rows(db), first) << "a second run adds nothing";

    // What the database made by the program's first start holds, less the
    // two rows whose id or code is taken here.
    platform::db::testing::TestDatabase made(QStringLiteral(VELLOR_SCRIPTM_NEWDB_PATH));
    Connection c(QStringLiteral("NEWDB"));
    c.connect(made.params());
    QStringList expected = rows(c);
    // Guards against comparing with a new database that is empty or only partly filled.
    ASSERT_GT(expected.size(), 80);
    ASSERT_EQ(SeedTerritories().size(), expected.size()) << "every row of the script is read";
    // The space after the number ends it: without it, 152 would also match an id such as 1520.
    expected.removeIf([](const QString &r) { return r.startsWith(QLatin1String("177 42 ")) || r.startsWith(QLatin1String("152 ")); });
    // The own rows keep id, code and name, but the run fills their TF_OKATO: from the lookup for
    // code 42, and with 00000 for code 300.
    expected << QStringLiteral("5 42 Москва своя ") + TerritoryOkato(QStringLiteral("42"))
             << QStringLiteral("152 300 Своя 00000");
    QStringList got = first;
    // The own rows were appended at the end while got is in id order, so both sides are sorted as
    // text before they are compared.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, expected);
    EXPECT_EQ(value("SELECT GEN_ID(GEN_REGIONS_ID, 0) FROM RDB$DATABASE").toInt(), 199);
    c.disconnect();
}
