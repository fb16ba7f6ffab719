// The tariff tables reloaded from the fund's DBF files: which records each
// load takes, how it maps them, its keys and generator, and a failing
// record that leaves the old rows and the old generator.
#include "references/TariffRoutines.h"
#include "references/tests/DbfFixture.h"
#include "references/tests/ReferencesFixture.h"

#include "platform/db/Value.h"
#include "platform/dbf/DbfTable.h"

#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Entries read name;type;width;decimals, the form writeDbf takes. LPU is five characters wide, so
// both the zero-padded "0026" and the full "12345" fit. MKB1 holds 254 characters, which lets a
// test write a text the file accepts and the load fails on.
const QStringList kTarifsLayout = {
    QStringLiteral("LPU;C;5;0"),      QStringLiteral("OTDEL;N;4;0"),    QStringLiteral("SPEC;N;4;0"),
    QStringLiteral("WID;N;4;0"),      QStringLiteral("DAT;D;8;0"),      QStringLiteral("DAY_PRICE;N;12;2"),
    QStringLiteral("MTR_PRICE;N;12;2"), QStringLiteral("COD_VMP;C;12;0"), QStringLiteral("MO_PRIK;C;12;0"),
    QStringLiteral("VIDPA;C;3;0"),    QStringLiteral("TARIF_TYPE;N;2;0"), QStringLiteral("VMP_GR;N;3;0"),
    QStringLiteral("MKB1;C;254;0")};

// Used for PRSKONK.DBF and PRSKCENA.DBF alike. COD_USL is 30 characters wide on purpose: the
// 29-character code of the refused-insert test has to pass through the file whole and be turned
// down only by the database.
const QStringList kServicesLayout = {
    QStringLiteral("COD_USL;C;30;0"), QStringLiteral("DAT;D;8;0"),    QStringLiteral("PRICE;N;12;2"),
    QStringLiteral("MTR_PRICE;N;12;2"), QStringLiteral("LPUREF;C;5;0"), QStringLiteral("OKATO_MP;C;10;0"),
    QStringLiteral("KOD_TAR;N;5;0"),  QStringLiteral("BASE_PRICE;N;12;2")};

// COD_USL is again wider than a code the load can store, so a 30-character one can be written to
// the file and make the load fail. DD_TYPE serves the tests as the mark by which a stored row is
// recognised.
const QStringList kDispanserisationLayout = {
    QStringLiteral("LPU;C;5;0"),     QStringLiteral("DD_TYPE;N;3;0"), QStringLiteral("DD_STAGE;N;2;0"),
    QStringLiteral("DAT;D;8;0"),     QStringLiteral("DAY_PRICE;N;12;2"), QStringLiteral("DD_POL;C;1;0"),
    QStringLiteral("DD_VOZR;N;4;0"), QStringLiteral("COD_USL;C;30;0"), QStringLiteral("OB_TYPE;C;4;0"),
    QStringLiteral("GR_OBSL;N;3;0"), QStringLiteral("OTDEL;N;4;0"),   QStringLiteral("IS_VIH;N;1;0")};

// Tests here run in three steps: dbf() writes a file into the temporary directory, load() opens it
// and runs one routine over it, and column() or generator() reads back what the database holds.
// The load's result, the stored rows and the generator are checked together, because a failed load
// must leave both of the latter as they were.
class TariffLoadTest : public ReferencesDbTest
{
protected:
    // Returns the full path, which the load needs besides the open table because it judges the
    // file by its name. Writing the same name again in one test reuses the path, so two files of
    // one name that must both exist need separate directories.
    QString dbf(const QString &name, const QStringList &layout, const QVector<QVariantMap> &rows)
    {
        return writeDbf(dir.path(), name, layout, rows);
    }
    // Runs one routine over a freshly opened file. The table and the TariffRoutines object live
    // only for this call, so a test can load twice without the first run's objects reaching the
    // second; the database and the reported list do carry over.
    template <class Load>
    TariffLoadResult load(const QString &path, Load run)
    {
        platform::dbf::DbfTable t;
        // Opening a damaged file throws, so run is not reached for it. The truncation test
        // therefore opens its table directly instead of coming through here.
        t.open(path, platform::dbf::DbfTable::Access::ReadOnly);
        TariffRoutines routines(*dm);
        // Hooked up before run, so that rows announced during the load are caught. The lambda
        // writes into the fixture, which outlives the routines object.
        routines.ReportRow = [this](const QString &text) { reported << text; };
        return run(routines, t);
    }
    // Turns each row into one string with its cells joined by "|", so a whole table compares
    // against a string list and a mismatch prints readably. A select of one column gives the bare
    // values. Row order is the query's, hence the ORDER BY where several rows are expected.
    QStringList column(const QString &select)
    {
        QStringList out;
        for (const auto &row : db().query(select).rows) {
            QStringList cells;
            // Null is tested first and printed as "null", which keeps it apart from an empty text:
            // the KSG test expects "0|null|0" for an unset date and "||" for an empty type.
            // Numeric goes through its own toString so that its scale shows, as in 150.50, and
            // dates get a fixed format independent of locale.
            for (const QVariant &v : row)
                cells << (v.isNull() ? QStringLiteral("null")
                          : v.metaType() == QMetaType::fromType<platform::db::Numeric>()
                              ? v.value<platform::db::Numeric>().toString()
                          : v.metaType().id() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("dd.MM.yyyy"))
                                                                  : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // GEN_ID with a step of 0 returns the current value without advancing it, so looking does not
    // disturb the keys under test. RDB$DATABASE is Firebird's one-row table, which makes the
    // select return a single value. The name is put into the SQL text because an identifier cannot
    // be bound as a parameter.
    int generator(const char *name)
    {
        return db().scalar(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(QLatin1String(name))).toInt();
    }

    // Removed with the fixture object. GoogleTest builds a new fixture for each test, so files of
    // one test are not seen by another.
    QTemporaryDir dir;
    // Texts passed to ReportRow, in order. It is not cleared between two load() calls of one test,
    // so a check after the second call also covers the first.
    QStringList reported;
};

// Builds a record that the care load accepts when clinic and day match. The tag goes into MKB1,
// which the load copies unchanged, so a stored row can be traced to its record. COD_VMP and
// MO_PRIK get different values to show which of the two the load picked.
QVariantMap tarif(const QString &lpu, int otdel, const QDate &dat, const QString &tag, const QVariantMap &more = {})
{
    QVariantMap r{{QStringLiteral("LPU"), lpu},         {QStringLiteral("OTDEL"), otdel},
                  {QStringLiteral("SPEC"), 27},          {QStringLiteral("WID"), 1},
                  {QStringLiteral("DAT"), dat},          {QStringLiteral("DAY_PRICE"), QStringLiteral("150.50")},
                  {QStringLiteral("COD_VMP"), QStringLiteral("VMP1")}, {QStringLiteral("MO_PRIK"), QStringLiteral("MO7")},
                  {QStringLiteral("VIDPA"), QStringLiteral("2")},      {QStringLiteral("MKB1"), tag}};
    // QVariantMap::insert replaces the value of a key already there, so more can override a
    // default, as the record with an empty VIDPA does, as well as add a field.
    for (auto it = more.begin(); it != more.end(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// Seven records go in and five are stored. The one for "026" is dropped because the clinic is
// compared in its four-digit form, and the one dated 31.12.2023 because it precedes the start; the
// start day itself counts. A record with a blank clinic belongs to all clinics and is taken.
TEST_F(TariffLoadTest, CareTariffsTakeTheClinicsRecordsFromTheStartDayAndMapTheMergedDepartments)
{
    const QDate start(2024, 1, 1);
    const QString path = dbf(QStringLiteral("tarifs.dbf"), kTarifsLayout,
                             {tarif(QString(), 10, start, QStringLiteral("any clinic")),
                              tarif(QStringLiteral("0026"), 10, start, QStringLiteral("padded")),
                              tarif(QStringLiteral("026"), 10, start, QStringLiteral("three digits")),
                              tarif(QStringLiteral("0026"), 10, start.addDays(-1), QStringLiteral("day before")),
                              tarif(QStringLiteral("0026"), 97, start, QStringLiteral("merged")),
                              tarif(QStringLiteral("0026"), 171, start, QStringLiteral("vmp")),
                              tarif(QStringLiteral("0026"), 10, start, QStringLiteral("no vidpa"),
                                    {{QStringLiteral("VIDPA"), QString()}})});
    // The old row and the generator at 40 are there to be overruled: the loaded rows are expected
    // under keys 1 to 5 and the row with OTD 5 is expected gone, so this load replaces the table
    // and numbers it from 1.
    row(QStringLiteral("TARIF")).set(QStringLiteral("ID"), 1).set(QStringLiteral("OTD"), 5).insert();
    db().setGenerator(QStringLiteral("GEN_TARIF_ID"), 40);

    // The clinic is passed with spaces round it, as it might be typed; it must still be trimmed
    // and padded to "0026" to match the records.
    const auto result = load(path, [&](TariffRoutines &r, platform::dbf::DbfTable &t) {
        return r.LoadCareTariffs(t, path, start, QStringLiteral(" 26 "));
    });

    ASSERT_EQ(result.outcome, TariffLoadResult::Loaded) << result.error.toStdString();
    // Department 97 becomes OTD 99 with 97 moved into SPEC. Department 171 keeps its number but
    // takes COD_VMP from MO_PRIK, giving MO7 in place of VMP1. An empty VIDPA is stored as 0. The
    // other rows keep SPEC 27 and VMP1 as in the file.
    EXPECT_EQ(column(QStringLiteral("SELECT ID, MKB1, OTD, SPEC, COD_VMP, VIDPA, PRICE, DATEP FROM TARIF ORDER BY ID")),
              (QStringList{QStringLiteral("1|any clinic|10|27|VMP1|2|150.50|01.01.2024"),
                           QStringLiteral("2|padded|10|27|VMP1|2|150.50|01.01.2024"),
                           QStringLiteral("3|merged|99|97|VMP1|2|150.50|01.01.2024"),
                           QStringLiteral("4|vmp|171|27|MO7|2|150.50|01.01.2024"),
                           QStringLiteral("5|no vidpa|10|27|VMP1|0|150.50|01.01.2024")}));
    // The next Add takes the key after the loaded ones.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT F_ID FROM TARIF_GEN_ID")).toInt(), 6);
}

// A five-digit clinic is matched as it is, and "0012" is not taken for it. The null start date
// switches the lower bound off, so a record from 2001 loads. The file name is in capitals here and
// in small letters in the test above: its case does not matter.
TEST_F(TariffLoadTest, CareTariffsOfAFiveDigitClinicAndAnEmptyStartDate)
{
    const QString path = dbf(QStringLiteral("TARIFS.DBF"), kTarifsLayout,
                             {tarif(QStringLiteral("12345"), 10, QDate(2001, 5, 5), QStringLiteral("old")),
                              tarif(QStringLiteral("0012"), 10, QDate(2024, 5, 5), QStringLiteral("other"))});
    const auto result = load(path, [&](TariffRoutines &r, platform::dbf::DbfTable &t) {
        return r.LoadCareTariffs(t, path, QDate(), QStringLiteral("12345"));
    });
    ASSERT_EQ(result.outcome, TariffLoadResult::Loaded);
    EXPECT_EQ(column(QStringLiteral("SELECT MKB1 FROM TARIF")), QStringList{QStringLiteral("old")});
}

// The failure comes late, at record 50 of 60, so 49 records were already acceptable when it
// struck. None of them may remain: the whole replacement, the deletion of the old rows included,
// has to be undone as one.
TEST_F(TariffLoadTest, AFailingRecordKeepsTheOldRowsAndTheOldGenerator)
{
    QVector<QVariantMap> records;
    // Record 50 gets 254 letters in MKB1, which exactly fills the file's field, so the file itself
    // is valid and the failure arises in storing. The other records carry their number as a short
    // tag.
    for (int i = 1; i <= 60; ++i)
        records << tarif(QString(), 10, QDate(2024, 2, 1), i == 50 ? QString(254, QLatin1Char('X')) : QString::number(i));
    const QString path = dbf(QStringLiteral("TARIFS.DBF"), kTarifsLayout, records);
    row(QStringLiteral("TARIF")).set(QStringLiteral("ID"), 7).set(QStringLiteral("MKB1"), QStringLiteral("kept")).insert();
    // Set to the old row's key. A load that had restarted or advanced the generator before failing
    // would show up as a value other than 7.
    db().setGenerator(QStringLiteral("GEN_TARIF_ID"), 7);

    const auto result = load(path, [&](TariffRoutines &r, platform::dbf::DbfTable &t) {
        return r.LoadCareTariffs(t, path, QDate(2024, 1, 1), QStringLiteral("26"));
    });

    EXPECT_EQ(result.outcome, TariffLoadResult::Failed);
    EXPECT_FALSE(result.error.isEmpty());
    // Comparing the key along with the tag shows that the original row itself survived, not a copy
    // inserted again under a new number.
    EXPECT_EQ(column(QStringLiteral("SELECT ID, MKB1 FROM TARIF")), QStringList{QStringLiteral("7|kept")});
    EXPECT_EQ(generator("GEN_TARIF_ID"), 7);
}

// Two different refusals are told apart. TARIFS2.DBF has a fitting layout and a good record but
// the wrong name, which gives OtherFile; TARIFS.DBF has the right name but only the LPU field,
// which gives Failed. The stored row must outlive both.
TEST_F(TariffLoadTest, FilesOfAnotherNameOrWithoutTheFieldsChangeNothing)
{
    row(QStringLiteral("TARIF")).set(QStringLiteral("ID"), 1).insert();
    const QString other = dbf(QStringLiteral("TARIFS2.DBF"), kTarifsLayout, {tarif(QString(), 1, QDate(2024, 1, 1), {})});
    const QString bare = dbf(QStringLiteral("TARIFS.DBF"), {QStringLiteral("LPU;C;5;0")}, {{}});
    const auto byName = load(other, [&](TariffRoutines &r, platform::dbf::DbfTable &t) {
        return r.LoadCareTariffs(t, other, {}, QStringLiteral("26"));
    });
    const auto byFields = load(bare, [&](TariffRoutines &r, platform::dbf::DbfTable &t) {
        return r.LoadCareTariffs(t, bare, {}, QStringLiteral("26"));
    });
    EXPECT_EQ(byName.outcome, TariffLoadResult::OtherFile);
    EXPECT_EQ(byFields.outcome, TariffLoadResult::Failed);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TARIF")), 1);
}

// A service record dated 1 March 2024. The base price defaults to zero, the value that makes a
// record of another clinic be left out, so a test has to ask for a price explicitly to get such a
// record loaded.
QVariantMap service(const QString &code, const QString &lpu, const QString &base = QStringLiteral("0"))
{
    return {{QStringLiteral("COD_USL"), code},       {QStringLiteral("DAT"), QDate(2024, 3, 1)},
            {QStringLiteral("PRICE"), QStringLiteral("10.00")}, {QStringLiteral("LPUREF"), lpu},
            {QStringLiteral("OKATO_MP"), QStringLiteral("45000")}, {QStringLiteral("KOD_TAR"), 3},
            {QStringLiteral("BASE_PRICE"), base}};
}

TEST_F(TariffLoadTest, ServiceTariffsOfOtherClinicsNeedABasePriceAndReplacingRestartsTheKeys)
{
    row(QStringLiteral("TARIFUSL")).set(QStringLiteral("ID"), 90).set(QStringLiteral("LPU"), 26).insert();
    // Either file loads into either table.
    const QString path = dbf(QStringLiteral("PRSKONK.DBF"), kServicesLayout,
                             {service(QStringLiteral("A01"), QStringLiteral("0026")),
                              service(QStringLiteral("B02"), QStringLiteral("0031")),
                              service(QStringLiteral("B03"), QStringLiteral("0031"), QStringLiteral("5.50"))});
    // The final true asks for replacement. The old row with key 90 must vanish and the numbering
    // start again at 1, instead of going on from the old key.
    const auto result = load(path, [&](TariffRoutines &r, platform::dbf::DbfTable &t) {
        return r.LoadServiceTariffs(t, path, ServiceTariffTable::Services, QDate(2024, 1, 1), QStringLiteral("26"),
                                    true);
    });
    ASSERT_EQ(result.outcome, TariffLoadResult::Loaded) << result.error.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT ID, COD_USL, LPU, OKATO_MP, KOD_TAR, BASE_PRICE FROM TARIFUSL ORDER BY ID")),
              (QStringList{QStringLiteral("1|A01|26|45000|3|0.00"), QStringLiteral("2|B03|31|45000|3|5.50")}));
    // Two rows were stored, so the generator stands at 2 and the next key drawn from it is 3.
    EXPECT_EQ(generator("GEN_TARIFUSL_ID"), 2);
}

// Appending must not double a clinic's tariffs, so a single stored row of the clinic is enough to
// refuse the load. The same file then loads for clinic 31, which has none yet.
TEST_F(TariffLoadTest, AppendingIsRefusedWhileTheClinicHasRowsAndOtherwiseTakesGeneratedKeys)
{
    row(QStringLiteral("TARIFONK")).set(QStringLiteral("ID"), 1).set(QStringLiteral("LPU"), 26).insert();
    const QString path = dbf(QStringLiteral("PRSKCENA.DBF"), kServicesLayout,
                             {service(QStringLiteral("A01"), QStringLiteral("0031")),
                              service(QStringLiteral("A02"), QStringLiteral("0026"))});
    const auto refused = load(path, [&](TariffRoutines &r, platform::dbf::DbfTable &t) {
        return r.LoadServiceTariffs(t, path, ServiceTariffTable::Mrt, {}, QStringLiteral("26"), false);
    });
    // The refusal comes before anything is written: the count stays at the one row inserted above.
    EXPECT_EQ(refused.outcome, TariffLoadResult::ClinicExists);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM TARIFONK")), 1);

    // The highest stored key is 1 but the generator is put to 20. The new row is expected under
    // 21, which proves that appended keys come from the generator and not from the table's highest
    // ID.
    db().setGenerator(QStringLiteral("GEN_TARIFONK_ID"), 20);
    const auto added = load(path, [&](TariffRoutines &r, platform::dbf::DbfTable &t) {
        return r.LoadServiceTariffs(t, path, ServiceTariffTable::Mrt, {}, QStringLiteral("31"), false);
    });
    ASSERT_EQ(added.outcome, TariffLoadResult::Loaded) << added.error.toStdString();
    // The old row prints null because it was inserted without a code. Of the file only A01 is
    // added: it belongs to clinic 31 itself, whereas A02 is another clinic's record with a zero
    // base price.
    EXPECT_EQ(column(QStringLiteral("SELECT ID, COD_USL, LPU FROM TARIFONK ORDER BY ID")),
              (QStringList{QStringLiteral("1|null|26"), QStringLiteral("21|A01|31")}));
}

// Appending, a record the database refuses is shown with its key and the
// load goes on; replacing, the load tries every record, then keeps the old
// rows and names the refused ones in its one message.
TEST_F(TariffLoadTest, AFailingServiceInsertIsShownWhenAppendingAndKeepsTheTableWhenReplacing)
{
    // "A" and 28 nines make 29 characters, which fit the file's 30 but not the database column, so
    // the insert is what fails. It sits between two good records to show what becomes of those
    // before and after it.
    const QString tooLong = QStringLiteral("A%1").arg(QString(28, QLatin1Char('9')));
    const QString path = dbf(QStringLiteral("PRSKCENA.DBF"), kServicesLayout,
                             {service(QStringLiteral("A01"), QStringLiteral("0026")),
                              service(tooLong, QStringLiteral("0026")),
                              service(QStringLiteral("A03"), QStringLiteral("0026"))});
    // The old row belongs to clinic 31 on purpose. With a row of clinic 26 the appending run
    // further down would be refused with ClinicExists before it reached the bad record.
    row(QStringLiteral("TARIFUSL")).set(QStringLiteral("ID"), 90).set(QStringLiteral("COD_USL"), QStringLiteral("OLD"))
        .set(QStringLiteral("LPU"), 31).insert();
    db().setGenerator(QStringLiteral("GEN_TARIFUSL_ID"), 90);
    // In the replacing run the outcome is all or nothing: one refused record of three costs the
    // other two as well.
    const auto replaced = load(path, [&](TariffRoutines &r, platform::dbf::DbfTable &t) {
        return r.LoadServiceTariffs(t, path, ServiceTariffTable::Services, {}, QStringLiteral("26"), true);
    });
    EXPECT_EQ(replaced.outcome, TariffLoadResult::Failed);
    // When replacing, refused records are gathered into the result's error text and do not go
    // through ReportRow, so the user gets one message instead of one for each row.
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_TRUE(replaced.error.startsWith(QStringLiteral("Справочник не загружен: отклонено записей 1 из 3, прежние "
                                                         "данные сохранены.")))
        << replaced.error.toStdString();
    // The refused record is named by its new key and code. Keys restart at 1 when replacing and it
    // is the second record, hence "2 " before the code.
    EXPECT_TRUE(replaced.error.contains(QStringLiteral("2 ") + tooLong)) << replaced.error.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT ID, COD_USL FROM TARIFUSL ORDER BY ID")), QStringList{QStringLiteral("90|OLD")});
    // The failed run has to leave the generator at 90, and the appending run below depends on it:
    // its keys are expected from 91 on.
    EXPECT_EQ(generator("GEN_TARIFUSL_ID"), 90);

    const auto appended = load(path, [&](TariffRoutines &r, platform::dbf::DbfTable &t) {
        return r.LoadServiceTariffs(t, path, ServiceTariffTable::Services, {}, QStringLiteral("26"), false);
    });
    ASSERT_EQ(appended.outcome, TariffLoadResult::Loaded) << appended.error.toStdString();
    // The three records draw 91, 92 and 93. The refused one had already taken 92, and that is the
    // key shown. The list holds just this entry, so the replacing run before added nothing to it.
    EXPECT_EQ(reported, QStringList{QStringLiteral("92 ") + tooLong});
    // The refused record leaves a gap at 92, as a generator value once drawn is not given back.
    // The old row stays, since appending deletes nothing.
    EXPECT_EQ(column(QStringLiteral("SELECT ID, COD_USL FROM TARIFUSL ORDER BY ID")),
              (QStringList{QStringLiteral("90|OLD"), QStringLiteral("91|A01"), QStringLiteral("93|A03")}));
}

// The code ends in a Cyrillic letter, so it is not a whole number. The file holds no records,
// which alone would make the load fail; BadClinic as the outcome shows that the clinic is checked
// before the contents.
TEST_F(TariffLoadTest, ServiceAndDispanserisationLoadsNeedAWholeClinicCode)
{
    const QString path = dbf(QStringLiteral("TAR_DD.DBF"), kDispanserisationLayout, {});
    const auto result = load(path, [&](TariffRoutines &r, platform::dbf::DbfTable &t) {
        return r.LoadDispanserisationTariffs(t, path, {}, QStringLiteral("26а"), true);
    });
    EXPECT_EQ(result.outcome, TariffLoadResult::BadClinic);
}

// A complete record in which the type marks the row and the code can be replaced by one too long
// to store. The remaining values differ from column to column where possible, so that a mix-up in
// the mapping would show in the test below.
QVariantMap dd(const QString &lpu, int type, const QString &code = QStringLiteral("B04"))
{
    return {{QStringLiteral("LPU"), lpu},           {QStringLiteral("DD_TYPE"), type},
            {QStringLiteral("DD_STAGE"), 1},        {QStringLiteral("DAT"), QDate(2024, 1, 1)},
            {QStringLiteral("DAY_PRICE"), QStringLiteral("700")}, {QStringLiteral("DD_POL"), QStringLiteral("М")},
            {QStringLiteral("DD_VOZR"), 40},        {QStringLiteral("COD_USL"), code},
            {QStringLiteral("OB_TYPE"), QStringLiteral("1")}, {QStringLiteral("GR_OBSL"), 2},
            {QStringLiteral("OTDEL"), 5},           {QStringLiteral("IS_VIH"), 1}};
}

// Unlike the care tariffs, a record with a blank clinic is not taken here: of the two records only
// type 1 arrives. The second half loads a failing file over that result, so what is preserved is
// the outcome of a real load and not a row put in by hand.
TEST_F(TariffLoadTest, DispanserisationTariffsSkipAnEmptyClinicAndAFailureKeepsTheOldRows)
{
    const QString good = dbf(QStringLiteral("TAR_DD.DBF"), kDispanserisationLayout,
                             {dd(QStringLiteral("0026"), 1), dd(QString(), 2)});
    const auto loaded = load(good, [&](TariffRoutines &r, platform::dbf::DbfTable &t) {
        return r.LoadDispanserisationTariffs(t, good, {}, QStringLiteral("26"), true);
    });
    ASSERT_EQ(loaded.outcome, TariffLoadResult::Loaded) << loaded.error.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT ID, DD_TYPE, DATEP, PRICE, POL, VOZR, COD_USL, LPU, OU, GROB, OTDEL, ISVIH "
                                    "FROM TARIFDD")),
              QStringList{QStringLiteral("1|1|01.01.2024|700.00|М|40|B04|26|1|2|5|1")});

    // The load accepts only the name TAR_DD.DBF, so the failing file cannot simply be called
    // something else. A subdirectory lets it bear the same name beside the good one.
    QDir(dir.path()).mkdir(QStringLiteral("bad"));
    // Type 3 is a good record and comes first; type 4 carries a 30-character code that cannot be
    // stored. Type 3 must disappear again along with the failure.
    const QString bad = writeDbf(dir.filePath(QStringLiteral("bad")), QStringLiteral("TAR_DD.DBF"), kDispanserisationLayout,
                                 {dd(QStringLiteral("0026"), 3), dd(QStringLiteral("0026"), 4, QString(30, QLatin1Char('X')))});
    const auto failed = load(bad, [&](TariffRoutines &r, platform::dbf::DbfTable &t) {
        return r.LoadDispanserisationTariffs(t, bad, {}, QStringLiteral("26"), true);
    });
    EXPECT_EQ(failed.outcome, TariffLoadResult::Failed);
    EXPECT_TRUE(reported.isEmpty());
    EXPECT_EQ(column(QStringLiteral("SELECT ID, DD_TYPE FROM TARIFDD")), QStringList{QStringLiteral("1|1")});
    // The value 1 was left by the successful load. The failed one would have needed keys 1 and 2,
    // so an unrestored generator would read differently.
    EXPECT_EQ(generator("GEN_TARIFDD_ID"), 1);
}

// Only S1 and S5 are stored. "026" is not equal to the padded "0026", S3 is a day too early, and
// the blank clinic of S4 is no match either, where the care load would have taken it.
TEST_F(TariffLoadTest, StandardTariffsCompareTheFourDigitCodeExactly)
{
    const QStringList layout = {QStringLiteral("LPU;C;5;0"), QStringLiteral("KOD;C;16;0"), QStringLiteral("DAT;D;8;0"),
                                QStringLiteral("DAY_PRICE;N;12;2"), QStringLiteral("FF1_PRICE;N;12;2")};
    // Goes through fromLatin1, so it suits only the plain ASCII clinics and codes used here. The
    // two prices are written as "1.25" and "2" and come back as 1.25 and 2.00, at the column's
    // scale.
    const auto rec = [](const char *lpu, const char *kod, const QDate &dat) {
        return QVariantMap{{QStringLiteral("LPU"), QString::fromLatin1(lpu)}, {QStringLiteral("KOD"), QString::fromLatin1(kod)},
                           {QStringLiteral("DAT"), dat},   {QStringLiteral("DAY_PRICE"), QStringLiteral("1.25")},
                           {QStringLiteral("FF1_PRICE"), QStringLiteral("2")}};
    };
    const QDate start(2024, 1, 1);
    const QString path = dbf(QStringLiteral("tar_stnd.dbf"), layout,
                             {rec("0026", "S1", start), rec("026", "S2", start), rec("0026", "S3", start.addDays(-1)),
                              rec("", "S4", start), rec("0026", "S5", start.addDays(5))});
    const auto result = load(path, [&](TariffRoutines &r, platform::dbf::DbfTable &t) {
        return r.LoadStandardTariffs(t, path, start, QStringLiteral("26"));
    });
    ASSERT_EQ(result.outcome, TariffLoadResult::Loaded) << result.error.toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT ID, KOD, DATEN, DAY_PRICE, FF1_PRICE FROM TARIFST ORDER BY ID")),
              (QStringList{QStringLiteral("1|S1|01.01.2024|1.25|2.00"), QStringLiteral("2|S5|06.01.2024|1.25|2.00")}));
    // The procedure hands out the next free key. Two rows were loaded, so it has to return 3; a
    // generator left behind would make the next added row collide with a loaded one.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT F_ID FROM TARIFST_GEN_ID")).toInt(), 3);
}

// This load takes neither a start date nor a clinic: its lower bound is fixed at 1 January 2023.
// The record dated a day earlier is dropped and does not use up a number, so st02 gets key 1 and
// st03 key 2.
TEST_F(TariffLoadTest, KsgGroupsFrom2023NumberedInFileOrderWithTheirDefaults)
{
    const QStringList layout = {QStringLiteral("COD_KSG;C;15;0"), QStringLiteral("NAME;C;200;0"),
                                QStringLiteral("PK;N;8;3"),       QStringLiteral("DAT;D;8;0"),
                                QStringLiteral("TYPE_KSG;C;4;0"), QStringLiteral("COD_KSG2;C;15;0"),
                                QStringLiteral("DAT_END;D;8;0"),  QStringLiteral("IS_DET;N;1;0"),
                                QStringLiteral("V006;N;1;0"),     QStringLiteral("NOT_KUS;L;1;0")};
    // Two hundred Cyrillic letters fill the file's NAME field. The stored column takes 150, so the
    // load has to shorten the name instead of failing on it, and must count in characters, not
    // bytes.
    const QString longName(200, QChar(0x0416));
    const QString path = dbf(QStringLiteral("KSG.DBF"), layout,
                             {{{QStringLiteral("COD_KSG"), QStringLiteral("st01")},
                               {QStringLiteral("DAT"), QDate(2022, 12, 31)}},
                              {{QStringLiteral("COD_KSG"), QStringLiteral("st02")},
                               {QStringLiteral("NAME"), longName},
                               {QStringLiteral("PK"), QStringLiteral("1.5")},
                               {QStringLiteral("DAT"), QDate(2023, 1, 1)},
                               {QStringLiteral("TYPE_KSG"), QStringLiteral("S")},
                               {QStringLiteral("V006"), 2},
                               {QStringLiteral("NOT_KUS"), QStringLiteral("T")}},
                              {{QStringLiteral("COD_KSG"), QStringLiteral("st03")},
                               {QStringLiteral("DAT"), QDate(2023, 6, 1)},
                               {QStringLiteral("COD_KSG2"), QStringLiteral("st9")},
                               {QStringLiteral("DAT_END"), QDate(2023, 12, 31)},
                               {QStringLiteral("IS_DET"), 1}}});
    const auto result = load(path, [&](TariffRoutines &r, platform::dbf::DbfTable &t) { return r.LoadKsgGroups(t, path); });
    ASSERT_EQ(result.outcome, TariffLoadResult::Loaded) << result.error.toStdString();
    // The two records leave different fields empty to show the defaults. Without COD_KSG2 the old
    // code becomes 0, without DAT_END the date is null, without PK the factor is 0.00, and without
    // TYPE_KSG the type is empty text. The logical "T" is stored as 1 and an unset one as 0.
    EXPECT_EQ(column(QStringLiteral("SELECT ID, COD_KSG, KP, DATEV, TIPK, KSG_OLD, DAT_END, DET, V006, NOT_KUS "
                                    "FROM KSG ORDER BY ID")),
              (QStringList{QStringLiteral("1|st02|1.50|01.01.2023|S|0|null|0|2|1"),
                           QStringLiteral("2|st03|0.00|01.06.2023||st9|31.12.2023|1|0|0")}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT NAME FROM KSG WHERE ID = 1")).toString(), longName.left(150));
}

// Every tariff load keeps the stored rows and says why in one message when
// the file holds a record without its key, a key twice, or no record to
// load; a file cut short is refused when it is opened.
TEST_F(TariffLoadTest, AFileCutShortOrWithABadKeyKeepsTheTable)
{
    using platform::dbf::DbfTable;
    // Lies after 1 January 2023, so the KSG load's fixed lower bound lets the records through. The
    // other loads are run with an empty start date.
    const QDate day(2024, 3, 1);
    const QStringList standards = {QStringLiteral("LPU;C;5;0"), QStringLiteral("KOD;C;16;0"), QStringLiteral("DAT;D;8;0"),
                                   QStringLiteral("DAY_PRICE;N;12;2"), QStringLiteral("FF1_PRICE;N;12;2")};
    // Leaves out fields such as TYPE_KSG and DAT_END that the test above fills. The load must
    // still get as far as judging the keys, since the messages checked below are about them.
    const QStringList ksg = {QStringLiteral("COD_KSG;C;15;0"), QStringLiteral("NAME;C;200;0"), QStringLiteral("PK;N;8;3"),
                             QStringLiteral("DAT;D;8;0")};
    using Run = std::function<TariffLoadResult(TariffRoutines &, DbfTable &, const QString &)>;
    // One entry for each load: the file name it insists on, the table it fills, the field that is
    // removed to spoil a record's key, and how to build and run it. A new tariff load is covered
    // by adding an entry.
    struct Load
    {
        QString file, table, keyField;
        QStringList layout;
        std::function<QVariantMap(int key)> record; // one the load takes
        // Takes the path as an argument because the file is written anew for each case, after this
        // table has been built.
        Run run;
    } loads[] = {
        {"TARIFS.DBF", "TARIF", "OTDEL", kTarifsLayout,
         [&](int key) { return tarif(QStringLiteral("0026"), key, day, QStringLiteral("I10")); },
         [](TariffRoutines &r, DbfTable &t, const QString &path) {
             return r.LoadCareTariffs(t, path, {}, QStringLiteral("26"));
         }},
        {"PRSKCENA.DBF", "TARIFUSL", "COD_USL", kServicesLayout,
         [](int key) { return service(QStringLiteral("A%1").arg(key), QStringLiteral("0026")); },
         [](TariffRoutines &r, DbfTable &t, const QString &path) {
             return r.LoadServiceTariffs(t, path, ServiceTariffTable::Services, {}, QStringLiteral("26"), true);
         }},
        {"TAR_DD.DBF", "TARIFDD", "DD_TYPE", kDispanserisationLayout,
         [](int key) { return dd(QStringLiteral("0026"), key); },
         [](TariffRoutines &r, DbfTable &t, const QString &path) {
             return r.LoadDispanserisationTariffs(t, path, {}, QStringLiteral("26"), true);
         }},
        {"TAR_STND.DBF", "TARIFST", "KOD", standards,
         [&](int key) {
             return QVariantMap{{QStringLiteral("LPU"), QStringLiteral("0026")},
                                {QStringLiteral("KOD"), QStringLiteral("S%1").arg(key)},
                                {QStringLiteral("DAT"), day},
                                {QStringLiteral("DAY_PRICE"), QStringLiteral("1.25")}};
         },
         [](TariffRoutines &r, DbfTable &t, const QString &path) {
             return r.LoadStandardTariffs(t, path, {}, QStringLiteral("26"));
         }},
        {"KSG.DBF", "KSG", "COD_KSG", ksg,
         [&](int key) {
             return QVariantMap{{QStringLiteral("COD_KSG"), QStringLiteral("st%1").arg(key)},
                                {QStringLiteral("NAME"), QStringLiteral("Группа")},
                                {QStringLiteral("DAT"), day}};
         },
         [](TariffRoutines &r, DbfTable &t, const QString &path) { return r.LoadKsgGroups(t, path); }},
    };
    // The keys describe the file: {11, 12, 11} writes three records of which the first and last
    // are identical, and an empty list writes a file with a header only. The told text is the part
    // of the message that names the reason.
    struct Case
    {
        const char *name;
        QVector<int> keys; // 0: the record without its key
        QString told;
    } cases[] = {
        {"without its key", {11, 0, 12}, QStringLiteral("в записи нет ключа")},
        {"a key twice", {11, 12, 11}, QStringLiteral("повторяется в файле")},
        {"nothing to load", {}, QStringLiteral("в файле нет ни одной записи для загрузки")},
    };
    for (const Load &l : loads) {
        // Stands for the old contents. No file below would give a row the key 91, so finding just
        // this key afterwards means the load changed nothing.
        row(l.table).set(QStringLiteral("ID"), 91).insert();
        const auto stored = [&] { return column(QStringLiteral("SELECT ID FROM %1").arg(l.table)); };
        const auto records = [&](const QVector<int> &keys) {
            QVector<QVariantMap> out;
            for (const int key : keys) {
                // The record is built in full first and only then loses its key field. Its clinic
                // and date still fit, so the load cannot pass over it quietly as not meant for
                // this clinic.
                QVariantMap r = l.record(key);
                if (key == 0)
                    r.remove(l.keyField);
                out << r;
            }
            return out;
        };
        for (const Case &c : cases) {
            // Names the file and the case in any failure, since the same checks run for all
            // combinations of the two tables.
            SCOPED_TRACE(l.file.toStdString() + ": " + c.name);
            const QString path = dbf(l.file, l.layout, records(c.keys));
            const auto result = load(path, [&](TariffRoutines &r, DbfTable &t) { return l.run(r, t, path); });
            EXPECT_EQ(result.outcome, TariffLoadResult::Failed);
            EXPECT_TRUE(result.error.startsWith(QStringLiteral("Справочник не загружен: "))) << result.error.toStdString();
            EXPECT_TRUE(result.error.contains(QStringLiteral("прежние данные сохранены"))) << result.error.toStdString();
            EXPECT_TRUE(result.error.contains(c.told)) << result.error.toStdString();
            EXPECT_EQ(stored(), QStringList{QStringLiteral("91")});
        }
        SCOPED_TRACE(l.file.toStdString() + ": cut short");
        // These three records are good and have different keys, so the cut is the only thing wrong
        // with the file.
        const QString path = dbf(l.file, l.layout, records({11, 12, 13}));
        // Ten bytes off the end leave a header that promises more record data than the file holds.
        ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() - 10));
        DbfTable t;
        EXPECT_ANY_THROW(t.open(path, DbfTable::Access::ReadOnly));
        EXPECT_EQ(stored(), QStringList{QStringLiteral("91")});
    }
    // None of the refusals may go through ReportRow: the reason belongs in the result's single
    // message, also for the loads that insert row by row.
    EXPECT_TRUE(reported.isEmpty());
}

} // namespace
