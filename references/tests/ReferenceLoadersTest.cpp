// The reloads of the reference tables from the fund's DBF files: each
// loader over a small file (filters, cuts, fixed dates, clinic codes, the
// corrections of the grouper's ages), failing rows reported or ending the
// load with the old rows kept.
#include "references/ReferenceLoaders.h"
#include "platform/db/testing/ByHand.h"
#include "references/tests/DbfFixture.h"
#include "references/tests/ReferencesFixture.h"

#include "platform/dbf/DbfTable.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

// Writes a small DBF file for each case, runs the matching loader over it and compares the
// database table, the shown messages and the returned error with the expected ones. The path is
// the same in the load tests: writeDbf creates the file under home.path(), load() finds the loader
// by key and mode and runs it, and rowsOf() reads the table back as text. The fixture's database
// and message log are shared by the cases of a loop, so the log is cleared before each one.
// Successful loads are checked first, then the ways a load can be turned away while the stored
// rows stay.
QDate d(int y, int m, int day) { return QDate(y, m, day); }

// One successful load: what goes into the file, whose clinic it is loaded for, and what the table
// and the user see afterwards.
struct LoadCase
{
    const char *name;
    QString key;
    // Mode 3 leads to the TAR_OML loader even with the key V019, so the materials case can leave
    // its key empty.
    int mode;
    // The name is part of the input: a loader turns away a file that is not called as it expects.
    QString file;
    // Each text is the field name, its type and its length, with decimals as a fourth part where
    // needed, as in PRICE;N;13;2.
    QStringList layout;
    QVector<QVariantMap> rows;
    int hospital, current;       // HospitalLpuCode, CurrentLpuCode
    // Needs an "order by" as soon as more than one row is expected, because the rows are compared
    // in sequence.
    QString select;              // what the table holds afterwards, one text per row
    QStringList expected;
    QStringList messages;        // failing rows' texts and the completion message
};

class ReferenceLoadTest : public ReferencesDbTest
{
protected:
    // Turns each row into one text with its cells joined by a bar. Null is written out as "null",
    // so it differs from an empty text: "1|01.10.2020|" ends in an empty name, "st1|0|150|0|null"
    // in a missing date. The null test comes first, because a null value can still carry the date
    // type and would otherwise be formatted as an empty date.
    QStringList rowsOf(const QString &select)
    {
        QStringList out;
        const auto r = db().query(select);
        for (const auto &row : r.rows) {
            QStringList cells;
            for (const QVariant &v : row)
                cells << (v.isNull() ? QStringLiteral("null")
                          : v.metaType().id() == QMetaType::QDate ? v.toDate().toString(QStringLiteral("dd.MM.yyyy"))
                                                                  : v.toString());
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    // Runs one load the way the tests need it: finds the loader, opens the file read-only and
    // passes the loader's result and error text on. An exception from opening the file is not
    // caught here.
    ReferenceLoadResult load(const QString &key, int mode, const QString &path, int hospital, int current,
                             QString *error = nullptr)
    {
        const ReferenceLoader *loader = FindReferenceLoader(key, mode);
        EXPECT_NE(loader, nullptr) << key.toStdString();
        // EXPECT_NE only records the failure and goes on, so the null pointer needs its own way
        // out before it is dereferenced below.
        if (!loader)
            return ReferenceLoadResult::Stopped;
        platform::dbf::DbfTable t;
        t.open(path, platform::dbf::DbfTable::Access::ReadOnly);
        // The loader gets two codes. The four-digit text prefers the hospital and falls back to
        // the current clinic, so 0 and 26 give "0026". The plain hospital number has no fallback,
        // and with 0 the materials tariffs find no row of their own.
        const ReferenceLoadContext ctx{FourDigitClinicCode(hospital, current), hospital, QDate::currentDate()};
        ReferenceLoadHooks hooks;
        // What a load shows goes through this hook, and the tests read it back from the fixture's
        // messages.
        hooks.showBox = platform::ui::showBox;
        return RunReferenceLoad(db(), *loader, t, path, ctx, hooks, error);
    }
};

// 254 letters, longer than the cuts under test (200, 70, 100 and 250). The letters are Cyrillic
// and the cases measure with char_length, so a cut counted in UTF-8 bytes would show: 200 bytes
// hold only 100 of them.
const QString kLong = QString(254, QChar(0x0416)); // "ЖЖЖ…"

// A hospital code of 0 counts as not set and gives way to the current clinic. Padding only adds
// zeros on the left: 26 becomes 0026, while 12345 is already longer than four digits and stays
// whole.
TEST(ReferenceLoaders, ClinicCodeHasFourDigitsAndHospitalComesFirst)
{
    EXPECT_EQ(FourDigitClinicCode(0, 26), QStringLiteral("0026"));
    EXPECT_EQ(FourDigitClinicCode(0, 12345), QStringLiteral("12345"));
    EXPECT_EQ(FourDigitClinicCode(7, 26), QStringLiteral("0007"));
}

// The lookup minds the case of the key: "Prskdiag" has a loader, "prskdiag" has none. With mode 3
// the key no longer decides, and V019 leads to TAR_OML.
TEST(ReferenceLoaders, EveryKeyOfTheViewerHasItsLoaderAndTheMaterialsGoByMode)
{
    for (const char *key : {"V001", "V018", "V019", "V022", "V024", "V032", "V034", "N002", "N003", "N004", "N005",
                            "N007", "N008", "N010", "N011", "N020", "LEK_PATH", "IMPL_DEV", "KSGDZP", "KSGSCHM",
                            "KSG2COMB", "KSGUK", "KSGKSK", "Prskdiag"})
        EXPECT_NE(FindReferenceLoader(QString::fromLatin1(key), 0), nullptr) << key;
    EXPECT_EQ(FindReferenceLoader(QStringLiteral("STOMUSL"), 0), nullptr);
    EXPECT_EQ(FindReferenceLoader(QStringLiteral("prskdiag"), 0), nullptr);
    EXPECT_EQ(FindReferenceLoader(QStringLiteral("V019"), 3)->table, QStringLiteral("TAR_OML"));
}

TEST_F(ReferenceLoadTest, LoadersKeepTheRowsTheirRulesAccept)
{
    // The diagnostic tariffs are limited relative to today, so their dates must move with the
    // year: 1 January of last year is kept and the day before is dropped. Row A2 is inside the
    // dates but falls out because its clinic is written "26" and not "0026".
    const int year = QDate::currentDate().year();
    // Base record for the grouper, with both ages at 0. The loader turns 0 and 0 into 0 to 150, as
    // the expected row st1 shows. Row m, with M08.3 and V006 at 1, becomes 18 to 150, while n with
    // M08.91 stays at 0 to 150. Row y already has a lower age of 18 and keeps its 18 and 0.
    const QVariantMap ages{{QStringLiteral("COD_KSG"), QStringLiteral("st1")}, {QStringLiteral("DAT"), d(2023, 1, 1)},
                           {QStringLiteral("VZR_Y1"), 0}, {QStringLiteral("VZR_Y2"), 0},
                           {QStringLiteral("VZR_D1"), 0}, {QStringLiteral("VZR_D2"), 0}};
    // Takes the map by value, so the shared base record stays as it is. insert replaces a value
    // already there, which is how a row gets its own COD_KSG or DAT.
    auto with = [](QVariantMap m, std::initializer_list<std::pair<QString, QVariant>> more) {
        for (const auto &[k, v] : more)
            m.insert(k, v);
        return m;
    };
    // Holds fields that the rows below leave blank. They still have to be in the file, because a
    // layout without the fields a loader reads gets its rows refused.
    const QStringList combLayout{"COD_KSG;C;20", "COD_MKB1;C;10", "COD_MKB2;C;10", "COD_USL;C;16", "TYPE_KSG;C;4",
                                 "VZR_Y1;N;3", "VZR_Y2;N;3", "VZR_D1;N;3", "VZR_D2;N;3", "POL;N;1", "DAT;D;8",
                                 "DAT_END;D;8", "V006;N;2", "T2_MKB1;C;10", "T2_MKB2;C;10", "T3_MKB1;C;10",
                                 "DOP_CLS;C;10", "DLIT;C;5", "VZR_GRP;C;1", "FR;C;10", "DLIT1;N;3", "DLIT2;N;3"};
    // Cases put records on both sides of a limit. V019 keeps end dates from 01.10.2020 to
    // 31.12.2021, drops the day before and the day after, and drops a record without an end date.
    // V018 goes the other way: it keeps the record without an end date, writes 31.12.2021 into it,
    // and drops the one already ended. In KSGUK a blank LPU suits clinic 26 and so does the list
    // "0025,0026"; a blank end date becomes 31.12.2029, a given one stays.
    const QVector<LoadCase> cases{
        {"V019 keeps the end dates of its window", "V019", 0, "V019.DBF",
         {"IDHM;N;5", "HVID;C;15", "DATEBEG;D;8", "DATEEND;D;8", "HMNAME;C;50", "DIAG;C;50", "HGR;N;3", "HMODP;C;50",
          "ID;N;5", "IDMODP;C;5"},
         {{{"IDHM", 1}, {"DATEEND", d(2020, 10, 1)}},
          {{"IDHM", 2}, {"DATEEND", d(2021, 12, 31)}, {"HMNAME", "метод"}},
          {{"IDHM", 3}, {"DATEEND", d(2020, 9, 30)}},
          {{"IDHM", 4}, {"DATEEND", d(2022, 1, 1)}},
          {{"IDHM", 5}}},
         0, 26, "select IDHM, DATEEND, HMNAME1 from V019 order by IDHM",
         {"1|01.10.2020|", "2|31.12.2021|метод"}, {"Справочник методов ВМП загружен!"}},
        {"V022 from the last day of 2019", "V022", 0, "V022.DBF",
         {"IDMPAC;N;5", "MPACNAME;C;50", "DATEBEG;D;8", "DATEEND;D;8"},
         {{{"IDMPAC", 1}, {"DATEEND", d(2019, 12, 31)}}, {{"IDMPAC", 2}, {"DATEEND", d(2019, 12, 30)}}, {{"IDMPAC", 3}}},
         0, 26, "select IDMPAC from V022", {"1"}, {"Справочник моделей ВМП загружен!"}},
        {"V018 ends every current row on 31.12.2021", "V018", 0, "V018.DBF",
         {"IDHVID;C;15", "HVIDNAME;C;100", "DATEBEG;D;8", "DATEEND;D;8"},
         {{{"IDHVID", "01.00"}, {"DATEBEG", d(2019, 1, 1)}}, {{"IDHVID", "02.00"}, {"DATEEND", d(2020, 1, 1)}}},
         0, 26, "select IDHVID, DATEBEG, DATEEND from V018", {"01.00|01.01.2019|31.12.2021"},
         {"Справочник видов ВМП загружен!"}},
        {"V024 cuts its names to 200", "V024", 0, "V024.DBF", {"IDDKK;C;10", "DKKNAME;C;254", "DATEBEG;D;8", "DATEEND;D;8"},
         {{{"IDDKK", "sh001"}, {"DKKNAME", kLong}}}, 0, 26, "select IDDKK, char_length(DKKNAME) from V024",
         {"sh001|200"}, {"Схемы лекарственной терапии загружены!"}},
        {"N008 cuts its names to 70", "N008", 0, "N008.DBF", {"ID_R_M;C;5", "ID_MRF;C;5", "R_M_NAME;C;100"},
         {{{"ID_R_M", "2"}, {"ID_MRF", "1"}, {"R_M_NAME", kLong}}},
         0, 26, "select ID_R_M, char_length(R_M_NAME) from N008", {"2|70"}, {"Справочник загружен!"}},
        {"N003 takes its own suffixed fields", "N003", 0, "N003.DBF",
         {"ID_T;N;5", "DS_T;C;5", "KOD_T;C;5", "T_NAME;C;254", "DATEBEG;D;8", "DATEEND;D;8"},
         {{{"ID_T", 7}, {"DS_T", "C50"}, {"KOD_T", "T1"}, {"T_NAME", "опухоль"}, {"DATEEND", d(2030, 1, 1)}}},
         0, 26, "select ID, DS, KOD, NAME, DATEEND from N003", {"7|C50|T1|опухоль|01.01.2030"},
         {"Справочник загружен!"}},
        {"Diagnostic tariffs: the clinic's own, from January of last year", "Prskdiag", 0, "PRSKDIAG.DBF",
         {"COD_USL;C;20", "DAT;D;8", "PRICE;N;13;2", "MTR_PRICE;N;13;2", "OKATO_MP;C;10", "LPUREF;C;10"},
         {{{"COD_USL", "A1"}, {"LPUREF", "0026"}, {"DAT", d(year - 1, 1, 1)}, {"PRICE", "1234.56"}},
          {{"COD_USL", "A2"}, {"LPUREF", "26"}, {"DAT", d(year - 1, 1, 1)}},
          {{"COD_USL", "A3"}, {"LPUREF", "0026"}, {"DAT", d(year - 2, 12, 31)}}},
         0, 26, "select COD_USL, cast(PRICE as varchar(20)) from TARDIAG", {"A1|1234.56"},
         {"Таблица тарифов на диагностические исследования загружена!"}},
        {"Managing coefficients of clinic 26", "KSGUK", 0, "ksguk.dbf",
         {"COD_KSG;C;20", "DAT;D;8", "UK;N;13;2", "MKB;C;150", "USL;C;150", "WID;N;2", "POL;N;1", "COD_VMP;C;10",
          "DAT_END;D;8", "LPU;C;50"},
         {{{"COD_KSG", "k1"}, {"DAT", d(2022, 1, 1)}, {"UK", "1.15"}},
          {{"COD_KSG", "k2"}, {"DAT", d(2022, 1, 1)}, {"LPU", "0025,0026"}, {"DAT_END", d(2022, 6, 30)}},
          {{"COD_KSG", "k3"}, {"DAT", d(2021, 12, 31)}}},
         0, 26, "select KOD_KSG, cast(UK as varchar(20)), DAT_END from KSGUK order by KOD_KSG",
         {"k1|1.15|31.12.2029", "k2|0.00|30.06.2022"}, {"Таблица управляющих коэффициентов загружена!"}},
        {"Complexity coefficients from 2024, open ends on 31.12.2024", "KSGKSK", 0, "ksk.dbf",
         {"DAT;D;8", "KSKP;N;13;3", "DAT_END;D;8", "VZR1;N;3", "VZR2;N;3", "DLIT1;N;3", "DLIT2;N;3", "MKB1;C;150",
          "MKB2;C;150", "COD_KSG;C;20", "KSG_ISKL;C;150", "WID;N;2", "USL;C;100", "IDPK;C;20", "IDPK_ISKL;C;20",
          "EKO_ID;N;2", "USL2;C;100", "METOD_REK;N;2", "CRIT;C;10", "LPU;C;50"},
         {{{"DAT", d(2024, 1, 1)}, {"KSKP", "0.105"}, {"COD_KSG", "a"}}, {{"DAT", d(2023, 12, 31)}, {"COD_KSG", "b"}}},
         0, 26, "select KSG, cast(KSK as varchar(20)), DAT_END from KSGKSK", {"a|0.105|31.12.2024"},
         {"Таблица коэффициентов сложности курации загружена!"}},
        {"Grouper ages corrected, T3 rows skipped", "KSG2COMB", 0, "KSG2COMB.DBF", combLayout,
         {ages, with(ages, {{"COD_KSG", "m"}, {"COD_MKB1", "M08.3"}, {"V006", 1}}),
          with(ages, {{"COD_KSG", "n"}, {"COD_MKB1", "M08.91"}, {"V006", 1}}),
          with(ages, {{"COD_KSG", "t"}, {"T3_MKB1", "C50"}}),
          with(ages, {{"COD_KSG", "old"}, {"DAT", d(2022, 12, 31)}}),
          with(ages, {{"COD_KSG", "y"}, {"VZR_Y1", 18}, {"DLIT", "3"}, {"DAT_END", d(2023, 12, 31)}})},
         0, 26, "select KSG, Y1, Y2, TIPR, DAT_END from KSG2COMB order by KSG",
         {"m|18|150|0|null", "n|0|150|0|null", "st1|0|150|0|null", "y|18|0|3|31.12.2023"},
         {"Таблица группировщика КСГ загружена!"}},
        {"Drug schemes from 2024 with long texts cut", "KSGSCHM", 0, "SCHM_LEK.DBF",
         {"KOD;C;10", "LEK;C;254", "NAME_P1;C;254", "NAME_P2;C;250", "DAYS;C;20", "KSG;C;20", "USL_OK;N;1", "DAT;D;8",
          "DAT_END;D;8", "CYCLE;N;3", "COMMENT;C;250"},
         {{{"KOD", "sh1"}, {"LEK", kLong}, {"NAME_P1", kLong}, {"DAT", d(2024, 1, 1)}},
          {{"KOD", "sh2"}, {"DAT", d(2023, 12, 31)}}},
         0, 26, "select KOD, char_length(LEK), char_length(NAME), DAT_END from KSGSCHM", {"sh1|100|250|null"},
         {"Схемы лекарственной терапии загружены!"}},
        {"Materials tariffs of the hospital", "", 3, "TAR_OML.DBF",
         {"ID_ZAP;N;7", "LPU;N;5", "DAT;D;8", "PRICE;N;13;2", "MTR_PRICE;N;13;2"},
         {{{"ID_ZAP", 1}, {"LPU", 26}, {"DAT", d(2024, 1, 1)}, {"MTR_PRICE", "10.05"}}, {{"ID_ZAP", 2}, {"LPU", 27}}},
         26, 1, "select ID_ZAP, LPU, cast(MTR as varchar(20)) from TAR_OML", {"1|26|10.05"}, {"Таблица тарифов на материалы загружена!"}},
    };
    // The checks are EXPECTs and the trace names the case, so one failing book does not hide the
    // results of those after it.
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The log outlives a case; without this the next comparison would also find the completion
        // message of the one before.
        messages.clear();
        const QString path = writeDbf(home.path(), c.file, c.layout, c.rows);
        QString error;
        EXPECT_EQ(load(c.key, c.mode, path, c.hospital, c.current, &error), ReferenceLoadResult::Loaded)
            << error.toStdString();
        EXPECT_EQ(rowsOf(c.select), c.expected);
        // Compares the whole list, so a message about a skipped row would fail the case: rows left
        // out by a rule are dropped silently.
        EXPECT_EQ(messages.texts(), c.messages);
    }
}

// A load that stops keeps the old table whole; so does a file of another
// name, which loads nothing and says nothing.
TEST_F(ReferenceLoadTest, AStoppedLoadAndAnotherFileKeepTheOldRows)
{
    // The stored row differs from both records in the file, so reading back just OLD proves that
    // nothing was deleted and nothing added.
    row(QStringLiteral("V001")).set(QStringLiteral("SCODE"), QStringLiteral("OLD")).insert();
    // The first record is good and the second has a REL that is no number. The load therefore
    // fails after a row it could take, and A1 must not remain in the table.
    const QString v001 = writeDbf(home.path(), QStringLiteral("V001.DBF"), {"S_CODE;C;20", "NAME;C;254", "REL;C;5"},
                                  {{{"S_CODE", "A1"}, {"REL", "1"}}, {{"S_CODE", "A2"}, {"REL", "x"}}});
    QString error;
    EXPECT_EQ(load(QStringLiteral("V001"), 0, v001, 0, 26, &error), ReferenceLoadResult::Stopped);
    // The reason comes back through the error text and not as a message, so the log stays empty.
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(rowsOf(QStringLiteral("select SCODE from V001")), QStringList{QStringLiteral("OLD")});
    EXPECT_TRUE(messages.texts().isEmpty());

    row(QStringLiteral("V024")).set(QStringLiteral("IDDKK"), QStringLiteral("OLD")).insert();
    // The layout has the same four fields as the V024 file that loads in the test above, so the
    // name alone turns this one away.
    const QString copy = writeDbf(home.path(), QStringLiteral("v024_new.dbf"), {"IDDKK;C;10", "DKKNAME;C;50",
                                  "DATEBEG;D;8", "DATEEND;D;8"}, {{{"IDDKK", "new"}}});
    EXPECT_EQ(load(QStringLiteral("V024"), 0, copy, 0, 26), ReferenceLoadResult::OtherFile);
    EXPECT_EQ(rowsOf(QStringLiteral("select IDDKK from V024")), QStringList{QStringLiteral("OLD")});
    EXPECT_TRUE(messages.texts().isEmpty());
}

// Refused rows stop the load with the old book kept and one message: the
// count, the reason and the first rows (a file of the wrong layout refuses
// every row; a single bad row refuses the load as well).
TEST_F(ReferenceLoadTest, RefusedRowsKeepTheOldBookWithOneMessage)
{
    const QVariantMap ages{{QStringLiteral("COD_KSG"), QStringLiteral("st1")}, {QStringLiteral("DAT"), d(2023, 1, 1)},
                           {QStringLiteral("VZR_Y1"), 0}, {QStringLiteral("VZR_Y2"), 0},
                           {QStringLiteral("VZR_D1"), 0}, {QStringLiteral("VZR_D2"), 0}};
    QVariantMap bad = ages;
    bad.insert(QStringLiteral("COD_KSG"), QStringLiteral("bad"));
    // DLIT is a text field in the file, so "x" can be written there, but the loader stores it in
    // TIPR, where the other rows have 0 or 3, and that value refuses the record.
    bad.insert(QStringLiteral("DLIT"), QStringLiteral("x"));
    // Twenty records without the name fields: enough to show that the count covers all the refused
    // rows while only the first five are listed.
    QVector<QVariantMap> onlyKeys;
    for (int i = 1; i <= 20; ++i)
        onlyKeys << QVariantMap{{QStringLiteral("ID_R_M"), QString::number(i)}};
    const int year = QDate::currentDate().year();
    // Each case reaches refusal by another way. A record without any value is named by its place
    // in the file, "запись 2", as it has no key to show. The 25-letter code fits the file's field
    // of 30 but not the table's column. 99999999999 fits the 12 digits of the file but is far
    // above the 2147483647 of a 32-bit integer.
    struct Case
    {
        const char *name;
        // table and keyColumn name the database side, which can differ from the file: the book
        // STANDART has KOD in its file and ID in its table.
        QString key, file, table, keyColumn;
        QStringList layout;
        QVector<QVariantMap> rows;
        // Refused records out of all those read, as it must appear in the first line of the error.
        QString counts;
        // The exact lines that must follow the first three of the error, one for each refused row
        // that is listed.
        QStringList shown;
        // Defaults for the books found by key; only the materials tariffs need mode 3 and a
        // hospital code.
        int mode = 0, hospital = 0;
    } cases[] = {
        {"only a key field", "N008", "N008.DBF", "N008", "ID_R_M", {"ID_R_M;C;5"}, onlyKeys,
         "отклонено записей 20 из 20", {"1", "2", "3", "4", "5"}},
        {"a blank record, which would go in as an empty row", "V024", "V024.DBF", "V024", "IDDKK",
         {"IDDKK;C;10", "DKKNAME;C;254", "DATEBEG;D;8", "DATEEND;D;8"}, {{}}, "отклонено записей 1 из 1",
         {"запись 1"}},
        {"a blank record after a good one, in a load that stops at a failing row", "STANDART", "STANDART.DBF",
         "STANDART", "ID", {"KOD;C;10", "NAME;C;100", "MKB_FROM;C;10", "MKB_TO;C;10"},
         {{{"KOD", "s1"}, {"NAME", "Стандарт"}}, {}}, "отклонено записей 1 из 2", {"запись 2"}},
        {"one bad row among good ones", "KSG2COMB", "KSG2COMB.DBF", "KSG2COMB", "KSG",
         {"COD_KSG;C;20", "COD_MKB1;C;10", "COD_MKB2;C;10", "COD_USL;C;16", "TYPE_KSG;C;4", "VZR_Y1;N;3",
          "VZR_Y2;N;3", "VZR_D1;N;3", "VZR_D2;N;3", "POL;N;1", "DAT;D;8", "DAT_END;D;8", "V006;N;2",
          "T2_MKB1;C;10", "T2_MKB2;C;10", "T3_MKB1;C;10", "DOP_CLS;C;10", "DLIT;C;5", "VZR_GRP;C;1", "FR;C;10",
          "DLIT1;N;3", "DLIT2;N;3"},
         {ages, bad}, "отклонено записей 1 из 2", {"01.01.2023  bad  строка= 2"}},
        {"a diagnostics tariff with a code too long", "Prskdiag", "PRSKDIAG.DBF", "TARDIAG", "COD_USL",
         {"COD_USL;C;30", "DAT;D;8", "PRICE;N;13;2", "MTR_PRICE;N;13;2", "OKATO_MP;C;10", "LPUREF;C;10"},
         {{{"COD_USL", "A1"}, {"LPUREF", "0026"}, {"DAT", d(year, 1, 1)}},
          {{"COD_USL", QString(25, QLatin1Char('B'))}, {"LPUREF", "0026"}, {"DAT", d(year, 1, 1)}},
          {{"COD_USL", "A3"}, {"LPUREF", "0026"}, {"DAT", d(year, 1, 1)}}},
         "отклонено записей 1 из 3", {QString(25, QLatin1Char('B'))}},
        {"a materials tariff whose number is out of range", "", "TAR_OML.DBF", "TAR_OML", "ID_ZAP",
         {"ID_ZAP;N;12", "LPU;N;5", "DAT;D;8", "PRICE;N;13;2", "MTR_PRICE;N;13;2"},
         {{{"ID_ZAP", 1}, {"LPU", 26}, {"DAT", d(2024, 1, 1)}},
          {{"ID_ZAP", QStringLiteral("99999999999")}, {"LPU", 26}, {"DAT", d(2024, 1, 1)}}},
         "отклонено записей 1 из 2", {"99999999999"}, 3, 26},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // Emptied first so that 91 and 92 are the whole content, and any other row read back must
        // have come from the file.
        platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM ") + c.table);
        for (const char *old : {"91", "92"})
            row(c.table).set(c.keyColumn, QString::fromLatin1(old)).insert();
        const QString path = writeDbf(home.path(), c.file, c.layout, c.rows);
        QString error;
        EXPECT_EQ(load(c.key, c.mode, path, c.hospital, 26, &error), ReferenceLoadResult::Stopped);
        // Sorts by the one selected column, so the comparison does not depend on the order in
        // which the database returns the rows.
        EXPECT_EQ(rowsOf(QStringLiteral("select %1 from %2 order by 1").arg(c.keyColumn, c.table)),
                  (QStringList{QStringLiteral("91"), QStringLiteral("92")}));
        EXPECT_TRUE(messages.texts().isEmpty()) << "no box per row, no completion";
        const QStringList lines = error.split(QLatin1Char('\n'));
        // An ASSERT, because the lines are read by index below and a shorter error text would be
        // read past its end.
        ASSERT_GE(lines.size(), 3) << error.toStdString();
        EXPECT_TRUE(lines.at(0).contains(c.counts)) << error.toStdString();
        EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Причина: "))) << error.toStdString();
        // The listed rows begin at the fourth line, after the count, the reason and one more line
        // that is not checked here. The comparison is exact, so a sixth row for the file with 20
        // refusals would fail it.
        EXPECT_EQ(lines.mid(3), c.shown);
    }
}

// A file that yields no row (none in it, or none of the clinic's) keeps the
// old book and says so, instead of emptying it.
TEST_F(ReferenceLoadTest, AFileThatYieldsNoRowKeepsTheOldBook)
{
    const QStringList ukLayout{"COD_KSG;C;20", "DAT;D;8", "UK;N;13;2", "MKB;C;150", "USL;C;150", "WID;N;2",
                               "POL;N;1", "COD_VMP;C;10", "DAT_END;D;8", "LPU;C;50"};
    // The two tariff cases hold records that load in the test of successful loads; only the codes
    // differ. The coefficient for "0025,0026" suits clinic 26 but not 27. The tariff of LPU 26
    // needs the hospital code 26, and a hospital of 0 is not replaced by the current clinic,
    // though that is 26.
    struct Case
    {
        const char *name;
        QString key;
        int mode;
        QString file, table, keyColumn;
        QStringList layout;
        QVector<QVariantMap> rows;
        int hospital, current;
    } cases[] = {
        {"no record at all", "V024", 0, "V024.DBF", "V024", "IDDKK",
         {"IDDKK;C;10", "DKKNAME;C;254", "DATEBEG;D;8", "DATEEND;D;8"}, {}, 0, 26},
        {"managing coefficients of another clinic only", "KSGUK", 0, "ksguk.dbf", "KSGUK", "KOD_KSG", ukLayout,
         {{{"COD_KSG", "k2"}, {"DAT", d(2022, 1, 1)}, {"LPU", "0025,0026"}}}, 0, 27},
        {"materials tariffs without the hospital's code", "", 3, "TAR_OML.DBF", "TAR_OML", "ID_ZAP",
         {"ID_ZAP;N;7", "LPU;N;5", "DAT;D;8", "PRICE;N;13;2", "MTR_PRICE;N;13;2"},
         {{{"ID_ZAP", 1}, {"LPU", 26}, {"DAT", d(2024, 1, 1)}}}, 0, 26},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM ") + c.table);
        row(c.table).set(c.keyColumn, QStringLiteral("91")).insert();
        const QString path = writeDbf(home.path(), c.file, c.layout, c.rows);
        QString error;
        EXPECT_EQ(load(c.key, c.mode, path, c.hospital, c.current, &error), ReferenceLoadResult::Stopped);
        EXPECT_EQ(rowsOf(QStringLiteral("select %1 from %2").arg(c.keyColumn, c.table)),
                  QStringList{QStringLiteral("91")});
        // Compared as a whole: nothing was refused here, so the text has neither a count nor
        // listed rows.
        EXPECT_EQ(error, QStringLiteral("Справочник не загружен: в файле нет ни одной записи для загрузки, "
                                        "прежние данные сохранены."));
        EXPECT_TRUE(messages.texts().isEmpty()) << "no completion";
    }
}

// Every book a file replaces keeps its rows, and the message says why, when
// the file is cut short, holds a record without its key or a key twice, or
// holds no record to load.
TEST_F(ReferenceLoadTest, AFileCutShortOrWithABadKeyKeepsTheBook)
{
    // The diagnostics tariffs and the VMP book get dates in the current year, so that the date
    // limit of the tariffs does not drop the records before their keys are checked.
    const int year = QDate::currentDate().year();
    struct Book
    {
        // keyField is the key's name in the file and the one the error speaks of; keyColumn is
        // where it lands in the table. They differ for STANDART, with KOD in the file and ID in
        // the table.
        QString key, file, table, keyColumn, keyField;
        QStringList layout;
        QVariantMap record; // a valid record but for its key
        int mode = 0, hospital = 0;
        QString idColumn = {}; // a key column of its own the stored rows fill
    } books[] = {
        {"LEK_PATH", "LEK_PATH.DBF", "LEK_PATH", "ID", "ID", {"ID;N;5", "NAME_RUS;C;100"}, {{"NAME_RUS", "внутрь"}}},
        {"V024", "V024.DBF", "V024", "IDDKK", "IDDKK", {"IDDKK;C;10", "DKKNAME;C;254", "DATEBEG;D;8", "DATEEND;D;8"},
         {{"DKKNAME", "критерий"}}},
        {"N007", "N007.DBF", "N007", "ID_MRF", "ID_MRF", {"ID_MRF;C;5", "MRF_NAME;C;100"}, {{"MRF_NAME", "маркер"}}},
        {"IMPL_DEV", "IMPL_DEV.DBF", "IMPL_DEV", "ID", "ID", {"ID;N;7", "RZN;N;7", "PARENT;N;7", "NAME;C;100"},
         {{"NAME", "имплант"}}},
        {"V032", "V032.DBF", "V032", "SCHEDRUGGR", "SCHEDRUGGR",
         {"SCHEDRUGGR;C;10", "NAME;C;100", "SCHEMCODE;C;10", "DATEEND;D;8"}, {{"NAME", "схема"}}},
        {"KSGSCHM", "SCHM_LEK.DBF", "KSGSCHM", "KOD", "KOD",
         {"KOD;C;10", "LEK;C;254", "NAME_P1;C;254", "NAME_P2;C;250", "DAYS;C;20", "KSG;C;20", "USL_OK;N;1",
          "DAT;D;8", "DAT_END;D;8", "CYCLE;N;3", "COMMENT;C;250"},
         {{"LEK", "препарат"}, {"DAT", d(2024, 1, 1)}}},
        {"Prskdiag", "PRSKDIAG.DBF", "TARDIAG", "COD_USL", "COD_USL",
         {"COD_USL;C;20", "DAT;D;8", "PRICE;N;13;2", "MTR_PRICE;N;13;2", "OKATO_MP;C;10", "LPUREF;C;10"},
         {{"LPUREF", "0026"}, {"DAT", d(year, 1, 1)}}},
        {"", "TAR_OML.DBF", "TAR_OML", "ID_ZAP", "ID_ZAP",
         {"ID_ZAP;N;7", "LPU;N;5", "DAT;D;8", "PRICE;N;13;2", "MTR_PRICE;N;13;2"}, {{"LPU", 26}}, 3, 26},
        {"STANDART", "STANDART.DBF", "STANDART", "ID", "KOD", {"KOD;C;10", "NAME;C;100", "MKB_FROM;C;10", "MKB_TO;C;10"},
         {{"NAME", "стандарт"}}},
        {"VMP", "VMP.DBF", "VMP", "ID_VMP", "ID_VMP",
         {"ID_VMP;N;7", "COD_VMP;C;10", "NAME_K;C;100", "DAT;D;8"}, {{"NAME_K", "вмп"}, {"DAT", d(year, 1, 1)}}},
        {"PROFILK", "PROFILK.DBF", "PROFILK", "KOD", "KOD", {"KOD;N;4", "NAME;C;60", "IDPK;C;10"},
         {{"NAME", "профиль"}, {"IDPK", "70"}}, 0, 0, "ID"},
    };
    for (const Book &b : books) {
        // Completes the book's record with a key. An invalid QVariant leaves the key field out
        // altogether, which makes the record without a key; its other fields stay filled, so it is
        // not a blank record.
        const auto with = [&](const QVariant &key) {
            QVariantMap r = b.record;
            if (key.isValid())
                r.insert(b.keyField, key);
            return r;
        };
        // The faulty record comes after a good one, so the load has already met a row it could
        // take. The repeated 11 has a 12 in between, so comparing a record with its neighbour
        // alone would not find it. The keys are digits because the same values go into both number
        // and text fields.
        const struct
        {
            const char *what;
            QVector<QVariantMap> rows;
            // The part of the error that tells the cases apart. The first two texts stop at the
            // field name, so what follows it is left open.
            QString told;
        } cases[] = {
            {"a record without its key", {with(QStringLiteral("11")), with(QVariant())},
             QStringLiteral("Причина: в записи нет ключа (%1").arg(b.keyField)},
            {"a key twice", {with(QStringLiteral("11")), with(QStringLiteral("12")), with(QStringLiteral("11"))},
             QStringLiteral("Причина: ключ %1").arg(b.keyField)},
            {"no record", {}, QStringLiteral("в файле нет ни одной записи для загрузки")},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(b.table.toStdString() + ": " + c.what);
            messages.clear();
            // Each book runs through three cases on one table, so the rows of the previous case
            // must go before 91 and 92 are stored again.
            platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM ") + b.table);
            // Values other than the 11, 12 and 13 of the files, so a loaded row cannot be taken
            // for a stored one.
            for (const char *old : {"91", "92"}) {
                auto stored = row(b.table);
                stored.set(b.keyColumn, QString::fromLatin1(old));
                // PROFILK is compared by KOD but has an ID to fill as well; both get the same
                // value, which keeps the two stored rows distinct.
                if (!b.idColumn.isEmpty())
                    stored.set(b.idColumn, QString::fromLatin1(old));
                stored.insert();
            }
            const QString path = writeDbf(home.path(), b.file, b.layout, c.rows);
            QString error;
            EXPECT_EQ(load(b.key, b.mode, path, b.hospital, 26, &error), ReferenceLoadResult::Stopped);
            EXPECT_EQ(rowsOf(QStringLiteral("select %1 from %2 order by 1").arg(b.keyColumn, b.table)),
                      (QStringList{QStringLiteral("91"), QStringLiteral("92")}));
            // The opening and the promise that the old data is kept are the same for all books and
            // cases; only the reason in between changes.
            EXPECT_TRUE(error.startsWith(QStringLiteral("Справочник не загружен: "))) << error.toStdString();
            EXPECT_TRUE(error.contains(QStringLiteral("прежние данные сохранены"))) << error.toStdString();
            EXPECT_TRUE(error.contains(c.told)) << error.toStdString();
            EXPECT_TRUE(messages.texts().isEmpty()) << "no completion";
        }
        // Cut short: the file is refused before a record is read.
        SCOPED_TRACE(b.table.toStdString() + ": cut short");
        const QString path = writeDbf(home.path(), b.file, b.layout, {with(QStringLiteral("11")), with(QStringLiteral("12")), with(QStringLiteral("13"))});
        // Takes 10 bytes off the end while the header at the start still announces three records,
        // so the data is shorter than the file claims.
        ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() - 10));
        platform::dbf::DbfTable t;
        // Opened directly and not through load(), which would let the exception pass into the
        // test.
        EXPECT_ANY_THROW(t.open(path, platform::dbf::DbfTable::Access::ReadOnly));
        // No load has run since the last case, so the table must still hold the 91 and 92 stored
        // for it.
        EXPECT_EQ(rowsOf(QStringLiteral("select %1 from %2 order by 1").arg(b.keyColumn, b.table)),
                  (QStringList{QStringLiteral("91"), QStringLiteral("92")}));
    }
}

} // namespace
