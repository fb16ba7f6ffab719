// The XML registry: three fixture registries against files written by hand,
// the header's and the case's rules one record at a time, and the runs that
// stop without a file.
#include "XmlRegistryFixture.h"

#include "core/qelCommon.h"
#include "registries/TfmViewDBF.h"

namespace {

// The macro is joined to "/xml/" by adjacent literals, so the build must define
// REGISTRIES_TEST_DATA as a quoted string. The name is read as Latin-1, which holds for the ASCII
// file names used here.
QString data(const char *name) { return QStringLiteral(REGISTRIES_TEST_DATA "/xml/") + QString::fromLatin1(name); }

// Adds two things to the fixture: the reference rows that the database tests share, and a short
// path from a few changed fields to the finished XML lines. Tests of more than one record, or of
// another record shape, call registryFile, record and convert themselves.
class XmlRegistryTest : public XmlRegistryFixture
{
protected:
    // One outpatient-layout record of patient 1 with `changes`, converted
    // under `tag` into a file named `name`; the lines, empty when stopped.
    QStringList one(const QVariantMap &changes, const QString &tag = QStringLiteral("амб"),
                    const QString &name = QStringLiteral("a012_003415_240301.DBF"))
    {
        // Opens a fresh table for each call, so a test that calls this again closes `table` first.
        // The layout stays the outpatient one even when `name` and `tag` belong to another kind of
        // registry.
        registryFile(name, registries::MainRegistryLayout(3), tag);
        QVariantMap values = visitRecord(1);
        // A key that visitRecord already filled is replaced and a new key is added, so a test
        // names just the fields its rule depends on.
        for (auto it = changes.begin(); it != changes.end(); ++it)
            values[it.key()] = it.value();
        record(values);
        const std::optional<QString> path = convert();
        // A stopped run and an empty file look the same to the caller. Tests that index into the
        // result therefore check its size or search position first.
        return path ? lines(*path) : QStringList();
    }
    void SetUp() override
    {
        XmlRegistryFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone. Without this check
        // the reference rows would be inserted into a fixture that was not fully set up.
        if (HasFatalFailure())
            return;
        usualReferences();
    }
};

// ---- The three fixture registries -----------------------------------------

TEST_F(XmlRegistryTest, OutpatientRegistryMatchesTheFileWrittenByHand)
{
    insurer(1, 150, 45, QStringLiteral("45000"));
    patient(1, {{"REGION_KOD", 45}, {"INVALID_KOD", 2}, {"DATE_DOK", QDate(2015, 5, 6)}, {"VORGAN", QStringLiteral("ОВД")}});
    patient(2, {{"ENP", QStringLiteral("7000000000000002")}, {"SOCIAL_STATUS_KOD", 120}, {"IDPF", 120},
                {"MY_HOSPITAL_KOD", 80}});
    profession(39, 45, 39);
    doctor(102, 39);
    nomenclature(QStringLiteral("B01.039.001"));
    // The dates are out of order on purpose: ids 501 to 504 get 18, 4, 25 and 11 March. Output
    // that followed the ids instead of the dates would differ from the expected file.
    const QDate visits[] = {QDate(2024, 3, 18), QDate(2024, 3, 4), QDate(2024, 3, 25), QDate(2024, 3, 11)};
    int idv = 500;
    for (const QDate &date : visits)
        core::testing::VisitRow(rows(), ++idv, 2).handle(77).date(date).doctor(102).insert();
    // Another doctor's visit of the same case is not counted.
    profession(28, 1, 1);
    // Same handle 77, but a doctor of profession 28 instead of 39. The visit is dated 1 March,
    // before the other four, so counting it would change both the number of visits and the
    // earliest date.
    doctor(103, 28);
    core::testing::VisitRow(rows(), 600, 2).handle(77).date(QDate(2024, 3, 1)).doctor(103).insert();

    outpatientFile();
    // Starts from the usual record and replaces the fields under test. The ampersand in the name
    // must come out escaped, and the 16-character policy is the length that also fills ENP.
    QVariantMap first = visitRecord(1);
    first["NAME_1"] = QStringLiteral("Петров&Сын");
    first["PASP_SER"] = QStringLiteral("2801");
    first["PASP_NUM"] = QStringLiteral("123456");
    first["C_DOC"] = 14;
    first["COMPANY"] = 150;
    first["POLIS_NUM"] = QStringLiteral("1234567890123456");
    first["DATE_N"] = QDate(2023, 1, 1);
    record(first);
    // Inserting a whole map overwrites keys that are already present, so these values win over the
    // defaults of visitRecord(2). Several are edge values: "б/н" with 2010-01-01 for a referral
    // without number and date, and "S06.0." with a trailing dot that the output drops.
    QVariantMap second = visitRecord(2);
    second.insert({{"NAME_1", QStringLiteral("Сидорова")}, {"NAME_2", QStringLiteral("Анна")},
                   {"NAME_3", QStringLiteral("нет")}, {"POL", QStringLiteral("Ж")}, {"DAT_BORN", QDate(1990, 7, 15)},
                   {"SNILS", QString()}, {"POLIS_NUM", QStringLiteral("700000000")}, {"IDENT_M", QStringLiteral("B2-")},
                   {"HIST_NOM", QStringLiteral("16")}, {"DAT_POST", QDate(2024, 3, 25)},
                   {"DAT_WYPIS", QDate(2024, 3, 25)}, {"OTDEL", 171}, {"SUM1", 300}, {"FULL_SUM", 1400},
                   {"COD_USL", QStringLiteral("B01.039.001 ОБР")}, {"VIDTAR", QStringLiteral("prskcena")},
                   {"NAPR_DIR", 2}, {"LPU_NAPR", QStringLiteral("35")}, {"NAPR_NUM", QStringLiteral("б/н")},
                   {"NAPR_DAT", QDate(2010, 1, 1)}, {"SPEC_NAPR", 27}, {"NAPR_TYPE", 1}, {"NAPR_V", 0},
                   {"MKB1", QStringLiteral("I10")}, {"MKB2", QStringLiteral("E11.9")},
                   {"MKB5", QStringLiteral("S06.0.")}, {"OTKAZ", 5}, {"HARZAB", 3}, {"CEL", 9}, {"KODVR", 102},
                   {"SPEC", 39}, {"PRVS", 45}, {"PRVS21", 39}, {"BOMG", 2}, {"IS_WORKING", true},
                   {"HANDLE_ID", 77}});
    record(second);
    // The account total reaches the header through this global, so it has to be set before
    // convert() runs. 1500.5 is written with two decimals, as 1500.50.
    SharedAmount = 1500.5;

    const std::optional<QString> path = convert();
    ASSERT_TRUE(path);
    EXPECT_EQ(*path, out.filePath(QStringLiteral("a012_003415_240301.xml")));
    // Comparing bytes instead of parsed XML also pins the encoding, the line ends, the blank lines
    // and the order of elements. A deliberate change of output needs the same change in the file
    // under the test data.
    EXPECT_EQ(bytes(*path), bytes(data("a012_003415_240301.xml")));
    wellFormed(*path);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр XML создан!")});
    // A successful run leaves the XML name in this global in place of the DBF name. The test of
    // stopped runs checks the opposite, that the DBF name stays.
    EXPECT_EQ(RegistryFileName, QStringLiteral("a012_003415_240301.xml"));
    const QStringList l = lines(*path);
    // Guards the fixed positions below, which count from 0: at(9) is the tenth line. Adding or
    // dropping a header line shifts all of them.
    ASSERT_GT(l.size(), 20);
    EXPECT_EQ(l.at(9), QStringLiteral("<CODE_MO>0034</CODE_MO>"));
    EXPECT_EQ(l.at(10), QStringLiteral("<MO_PODR>0000</MO_PODR>"));
    EXPECT_EQ(l.at(17), QStringLiteral("<SCH_SUMMA>1500.50</SCH_SUMMA>"));
    EXPECT_EQ(l.at(19), QStringLiteral("<SCH_SUMMAV>1500.50</SCH_SUMMAV>"));
}

TEST_F(XmlRegistryTest, HospitalRegistryMatchesTheFileWrittenByHand)
{
    patient(3, {{"ENP", QStringLiteral("6900000000000099")}, {"SOCIAL_STATUS_KOD", 3}, {"INVALID_KOD", 4}});
    // The three stays form one chain, 1 to 4, 4 to 8 and 8 to 12 March, through departments 3, 4
    // and 5. They are inserted with the middle one first, so neither the row order nor the order
    // of this array matches the dates.
    const struct
    {
        int idh, otdel, result, bed;
        QDate enter, leave;
    } stays[] = {{302, 4, 19, 2, QDate(2024, 3, 4), QDate(2024, 3, 8)},
                 {301, 3, 19, 1, QDate(2024, 3, 1), QDate(2024, 3, 4)},
                 {303, 5, 1, 1, QDate(2024, 3, 8), QDate(2024, 3, 12)}};
    for (const auto &s : stays)
        row(QStringLiteral("STACIONAR"))
            .set("IDH", s.idh)
            .set("IDP", 3)
            .set("HISTORY_NUM", QStringLiteral("777"))
            .set("OTDEL", s.otdel)
            .set("RESULT", s.result)
            .set("BED_TYPE", s.bed)
            .set("DATE_ENTER", s.enter)
            .set("TIME_ENTER", QTime(10, 0))
            .set("DATE_LEAVE_OUT", s.leave)
            .insert();
    // Another stay of the patient under another history number stays out.
    row(QStringLiteral("STACIONAR")).set("IDH", 310).set("IDP", 3).set("HISTORY_NUM", QStringLiteral("778")).set("OTDEL", 9).insert();
    // ID and KOD differ on purpose, 1 against 3 and 2 against 4, so a lookup by the wrong column
    // would show. Department 3 has an external code, department 4 has 0, and this test adds no row
    // for department 5.
    row(QStringLiteral("OTDEL")).set("ID", 1).set("KOD", 3).set("NAME", QStringLiteral("Хирургия")).set("EXTKOD", 103).insert();
    row(QStringLiteral("OTDEL")).set("ID", 2).set("KOD", 4).set("NAME", QStringLiteral("Реанимация")).set("EXTKOD", 0).insert();
    row(QStringLiteral("PROFILK")).set("ID", 1).set("KOD", 1).set("NAME", QStringLiteral("Хирургический")).set("TFOMS", 29).insert();
    // Matches the record's first operation by service code and by date, 2 March. Its IDH is 33,
    // the value the record carries in OTKAZ_FF, and not the IDH of one of the stays above.
    row(QStringLiteral("STAC_MEDDEV"))
        .set("IDP", 3)
        .set("IDH", 33)
        .set("USL", QStringLiteral("A16.18.009"))
        .set("DATA", QDate(2024, 3, 2))
        .set("CODE", 12345)
        .set("SERNO", QStringLiteral("SN-1"))
        .insert();

    registryFile(QStringLiteral("c021_003407_240301.DBF"), registries::MainRegistryLayout(7), QStringLiteral("ста"));
    // Written out in full instead of starting from visitRecord, as a hospital record differs in
    // most fields. OTKAZ_NAME holds the patient key, here 3, and HIST_NOM "777" picks the stays.
    // OPER_USL lists three operations as comma-separated pairs, while OPER_DATES holds two
    // numbers. The dates agree with the stays: admitted 1 March, discharged 12 March, DLIT 11.
    record({{"NAME_1", QStringLiteral("Кузнецов")}, {"NAME_2", QStringLiteral("Олег")},
            {"NAME_3", QStringLiteral("Иванович")}, {"POL", QStringLiteral("М")}, {"DAT_BORN", QDate(1970, 2, 3)},
            {"SNILS", QStringLiteral("98765432100")}, {"IS_WORKING", false}, {"COMPANY", 7}, {"VPOLIS", 3},
            {"POLIS_NUM", QStringLiteral("6900000000000003")}, {"IDENT_M", QStringLiteral("H3-")},
            {"LPU", QStringLiteral("0034")}, {"HIST_NOM", QStringLiteral("777")}, {"DAT_POST", QDate(2024, 3, 1)},
            {"DAT_WYPIS", QDate(2024, 3, 12)}, {"DLIT", 11}, {"OTDEL", 3}, {"OTD_PEREW", QStringLiteral("3,4,5")},
            {"RSLT", 101}, {"ISHOD", 101}, {"REZULT", 1}, {"SUM1", 20000}, {"SUM_DOP", 0}, {"SUM_DOPF", 0},
            {"SUM_RAZN", 0}, {"FULL_SUM", 20000}, {"FOND", 0}, {"NAPR_DIR", 2}, {"LPU_NAPR", QStringLiteral("0012")},
            {"NAPR_DAT", QDate(2024, 2, 28)}, {"NAPR_NUM", QStringLiteral("45")}, {"SPEC_NAPR", 0}, {"NAPR_TYPE", 1},
            {"NAPR_V", 0}, {"PROFILK", 29}, {"OTKAZ", 0}, {"OTKAZ_NAME", QStringLiteral("3")},
            {"OTKAZ_FF", QStringLiteral("33")}, {"MKB1", QStringLiteral("K35.8")}, {"HARZAB", 1},
            {"IS_FIRST", true}, {"SOST", 1}, {"USL_OK", 1}, {"FORM_MP", 2}, {"KODVR", 101}, {"SPEC", 27},
            {"PRVS", 76}, {"PRVS21", 49}, {"ID_VMP", 0}, {"REANIM", 0}, {"KSG", QStringLiteral("st18.001")},
            {"OPER_OSN", QStringLiteral("A16.18.009")}, {"DAT_OPEROS", QDate(2024, 3, 2)},
            {"OPER_USL", QStringLiteral("A16.18.009-A16.18.009,A16.18.010-A16.18.010.001,"
                                        "B01.003.004-B01.003.004.001")},
            {"OPER_DATES", QStringLiteral("  2  5")}, {"KSGDUB", 0}, {"HANDLE_ID", 0}, {"INDPOST", 1},
            {"BOMG", 0}, {"CEL", 0}});
    SharedAmount = 20000;

    const std::optional<QString> path = convert();
    ASSERT_TRUE(path);
    EXPECT_EQ(bytes(*path), bytes(data("c021_003407_240301.xml")));
    wellFormed(*path);
}

TEST_F(XmlRegistryTest, CallRegistryMatchesTheFileWrittenByHand)
{
    patient(4, {{"SOCIAL_STATUS_KOD", 2}});
    registryFile(QStringLiteral("s012_003405_240401.DBF"), registries::CallsRegistryLayout(), QStringLiteral("смп"));
    // The sums must agree with the globals set below: SUM1 1000 plus SUM_DOP 200 gives FULL_SUM
    // 1200, the same as SharedAmount. OTKAZ_NAME "4" points to the patient inserted above.
    record({{"NAME_1", QStringLiteral("Орлов")}, {"NAME_2", QStringLiteral("Петр")},
            {"NAME_3", QStringLiteral("Сергеевич")}, {"POL", QStringLiteral("М")}, {"DAT_BORN", QDate(1960, 5, 5)},
            {"IS_WORKING", false}, {"COMPANY", 5}, {"VPOLIS", 3}, {"POLIS_NUM", QStringLiteral("6955555555555555")},
            {"IDENT_M", QStringLiteral("S4-")}, {"LPU", QStringLiteral("0034")}, {"HIST_NOM", QStringLiteral("501")},
            {"DAT_POST", QDate(2024, 3, 10)}, {"DAT_WYPIS", QDate(2024, 3, 10)}, {"DLIT", 1}, {"OTDEL", 92},
            {"RSLT", 401}, {"ISHOD", 402}, {"REZULT", 21}, {"SUM1", 1000}, {"SUM_DOP", 200}, {"SUM_DOPF", 0},
            {"SUM_RAZN", 0}, {"FULL_SUM", 1200}, {"FOND", 7}, {"OTKAZ", 0}, {"OTKAZ_NAME", QStringLiteral("4")},
            {"MKB1", QStringLiteral("I21.0")}, {"SOST", 0}, {"USL_OK", 4}, {"FORM_MP", 1}, {"VIDP_AMB", 0},
            {"KODVR", 103}, {"SPEC", 57}, {"PRVS", 27}, {"PRVS21", 76}, {"IDSP", 24}, {"BOMG", 0},
            {"SSMP_NOM", QStringLiteral("1")}, {"BSMP_NOM", QStringLiteral("2")}, {"V_PRI_V", QStringLiteral("10:00")},
            {"V_PER_V", QStringLiteral("10:01")}, {"V_VIEZD", QStringLiteral("10:02")},
            {"V_PRIB_V", QStringLiteral("10:15")}, {"V_END_V", QStringLiteral("10:40")},
            {"V_VOZVR", QStringLiteral("11:00")}, {"V_ALL_V", QStringLiteral("000:40")}, {"P_VIZ", 1},
            {"MESTO_V", 1}, {"PR_NS", 2}, {"IS_ALC", false}, {"OSL_EF", 1}, {"OSL_TYPE", 0}});
    SharedAmount = 1200;
    // Equals the record's SUM_DOP. Like SharedAmount it is a global the conversion reads, so it is
    // set before convert().
    SecondAccountSum = 200;

    const std::optional<QString> path = convert();
    ASSERT_TRUE(path);
    EXPECT_EQ(bytes(*path), bytes(data("s012_003405_240401.xml")));
    wellFormed(*path);
}

// ---- Rules without the database ---------------------------------------------

TEST(XmlRegistryRules, PaymentMethod)
{
    // The rows come in pairs that change one input. For a011 the "ОБР" suffix turns 29 into 30;
    // for c021 hospital 61 turns 33 into 44; for a061 hospital 115 turns 31 into 44. a171 gives 30
    // without the suffix, and an unknown kind gives "0" instead of an empty string.
    const struct
    {
        const char *kind, *tag, *service;
        int hospital;
        const char *idsp;
    } cases[] = {
        {"a011", "амб", "B01.001.001 ОБР", 0, "30"},
        {"a011", "амб", "B01.001.001", 0, "29"},
        {"a012", "амб", "A04.16.001", 0, "28"},
        {"c041", "ста", "", 0, "32"},
        {"c021", "ста", "", 0, "33"},
        {"c021", "ста", "", 61, "44"},
        {"a061", "амб", "", 0, "31"},
        {"a061", "амб", "", 115, "44"},
        {"s012", "смп", "", 0, "24"},
        {"a171", "амб", "B01.001.001", 0, "30"},
        {"x000", "амб", "", 0, "0"},
    };
    // The tag and the service go through fromUtf8 because they contain Cyrillic, so this source
    // file has to stay in UTF-8. The kind is plain ASCII.
    for (const auto &c : cases)
        EXPECT_EQ(registries::XmlRegistry::PaymentMethod(QString::fromLatin1(c.kind), QString::fromUtf8(c.tag),
                                                         QString::fromUtf8(c.service), c.hospital),
                  QString::fromLatin1(c.idsp))
            << c.kind << " " << c.service;
}

TEST(XmlRegistryRules, CodesOfDiseaseOncologyAndMobileTeam)
{
    // The two answers are independent: J06.9 counts as a disease but not as oncology. The D codes
    // mark the edges of the oncology range, with D47.9 inside and D48.0 and D44.9 outside. Z00.0
    // and Z10.1 are the codes here that count as neither.
    const struct
    {
        const char *mkb;
        bool disease, oncology;
    } codes[] = {// a code that occurs anywhere in the list counts, as the list is searched as text
                 {"J06.9", true, false}, {"Z00.0", false, false}, {"Z03.1", true, false}, {"Z12.9", true, false},
                 {"Z13", true, false},  {"Z10.1", false, false},  {"U07.1", true, false},  {"C50.1", true, true},  {"D05.1", true, true},
                 {"D47.9", true, true},  {"D48.0", true, false},  {"D44.9", true, false}};
    for (const auto &c : codes) {
        EXPECT_EQ(registries::XmlRegistry::DiseaseCode(QString::fromLatin1(c.mkb)), c.disease) << c.mkb;
        EXPECT_EQ(registries::XmlRegistry::OncologyCode(QString::fromLatin1(c.mkb)), c.oncology) << c.mkb;
    }
    // Two codes are replaced by another one, and 0081 shows that a neighbouring code passes
    // through unchanged. The replacement of 0229 by 0231 is seen again in TER_OBSL in
    // CaseElementCases.
    EXPECT_EQ(registries::XmlRegistry::MobileTeamCode(QStringLiteral("0080")), QStringLiteral("0079"));
    EXPECT_EQ(registries::XmlRegistry::MobileTeamCode(QStringLiteral("0229")), QStringLiteral("0231"));
    EXPECT_EQ(registries::XmlRegistry::MobileTeamCode(QStringLiteral("0081")), QStringLiteral("0081"));
}

// ---- The header and the patient ---------------------------------------------

TEST_F(XmlRegistryTest, HeaderSumsAndCodes)
{
    patient(1);
    // A hospital code of its own is padded to four digits and takes CODE_MO, and 0034 moves down
    // to MO_PODR. In the outpatient registry above the same two lines read 0034 and 0000.
    HospitalLpuCode = 61;
    SharedAmount = 1500.5;
    // A sum still waiting to join the account: 1500.5 + 500 = 2000.5. The run adds it to
    // SharedAmount and sets it to 0, so a second conversion would not add the 500 again.
    ViewerRunningSum = 500;
    // With neither an account number nor a valid date, the header must still be complete: the
    // number becomes 1 and DSCHET gets a date of its own.
    input.account.clear();
    input.accountDate = QDate();
    // Company 7 appears in the header as SMO_PLAT 12, so the code is looked up in the reference
    // rows and not copied from the record.
    const QStringList l = one({{"COMPANY", 7}});
    ASSERT_GT(l.size(), 20);
    EXPECT_EQ(l.at(9), QStringLiteral("<CODE_MO>0061</CODE_MO>"));
    EXPECT_EQ(l.at(10), QStringLiteral("<MO_PODR>0034</MO_PODR>"));
    EXPECT_EQ(l.at(11), QStringLiteral("<SMO_PLAT>12</SMO_PLAT>"));
    EXPECT_EQ(l.at(15), QStringLiteral("<NSCHET>1</NSCHET>"));
    EXPECT_EQ(l.at(16), QStringLiteral("<DSCHET>2024-04-03</DSCHET>"));
    // The append's total joins the account once.
    EXPECT_EQ(l.at(17), QStringLiteral("<SCH_SUMMA>2000.50</SCH_SUMMA>"));
    EXPECT_EQ(ViewerRunningSum, 0);
    EXPECT_DOUBLE_EQ(SharedAmount, 2000.5);
}

TEST_F(XmlRegistryTest, PatientBlockCases)
{
    patient(1);
    // Escaped, the record as long as before.
    const QStringList plain = one({});
    table.close();
    // All three characters that need escaping in element text are in one name. The equal line
    // counts below show that escaping changes the text within its line and adds or drops none.
    const QStringList escaped = one({{"NAME_1", QStringLiteral("Смит & <Вессон>")}});
    EXPECT_EQ(plain.size(), escaped.size());
    EXPECT_TRUE(escaped.contains(QStringLiteral("<FAM>Смит &amp; &lt;Вессон&gt;</FAM>")));
    table.close();
    // ENP from a 16-character policy only; a 9-character one leaves it empty.
    EXPECT_TRUE(one({{"POLIS_NUM", QStringLiteral("1234567890123456")}})
                    .contains(QStringLiteral("<ENP>1234567890123456</ENP>")));
    table.close();
    const QStringList shortPolicy = one({});
    // The line after NPOLIS is the place of ENP. A policy of nine characters leaves that line
    // blank instead of removing it, so the lines below keep their positions.
    const int npolis = shortPolicy.indexOf(QStringLiteral("<NPOLIS>123456789</NPOLIS>"));
    ASSERT_GT(npolis, 0);
    EXPECT_EQ(shortPolicy.at(npolis + 1), QString());
    // No representative: three empty lines and no W_P, DR_P or DOST.
    const int dr = shortPolicy.indexOf(QStringLiteral("<DR>1980-01-02</DR>"));
    ASSERT_GT(dr, 0);
    // Takes four lines from just after the birth date. Three blanks followed directly by SNILS
    // prove that no element of a representative was written in between.
    EXPECT_EQ(shortPolicy.mid(dr + 1, 4),
              (QStringList{QString(), QString(), QString(), QStringLiteral("<SNILS>12345678901</SNILS>")}));
}

TEST_F(XmlRegistryTest, PatientWithoutSocialStatusIsReportedAndTheRunGoesOn)
{
    // Inserted directly instead of through patient(), so that SOCIAL_STATUS_KOD stays unset. The
    // row holds the last name alone, so the first name and patronymic in the message cannot come
    // from it.
    row(QStringLiteral("PATIENT")).set("IDP", 1).set("LAST_NAME", QStringLiteral("Петров")).insert();
    const QStringList l = one({});
    ASSERT_FALSE(l.isEmpty());
    const int soc = l.indexOf(QStringLiteral("<CLS_PAC>"));
    // The missing status leaves a blank line as the first line of the patient block, and the rest
    // of the record is still written.
    EXPECT_EQ(l.at(soc + 1), QString());
    // The order matters: the warning comes while the patient is handled, the success message at
    // the end of the run.
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("У пациента Петров Иван Петрович не задан соц.статус!"),
                                             QStringLiteral("Реестр XML создан!")}));
}

// ---- Runs that stop ---------------------------------------------------------

TEST_F(XmlRegistryTest, BadPatientKeysStopWithoutAFile)
{
    patient(1);
    const QString xml = out.filePath(QStringLiteral("a012_003415_240301.xml"));
    {
        // Stands for the result of an earlier run. A stopped run must leave it untouched, so it
        // may not be truncated before the keys of the records are known to be good. The inner
        // scope closes the file, which flushes it before the first conversion.
        QFile old(xml);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old file");
    }
    // An empty key and a key that is not a number stop the run with different messages. "1 or 1=1"
    // begins with a digit, which shows that the whole text must be a number and not just its
    // start.
    const struct
    {
        const char *key;
        const char *message;
    } cases[] = {
        {"", "DBF уже помещен в архив. Формирование XML невозможно!"},
        {"1 or 1=1", "В записи 2 файла DBF поле OTKAZ_NAME содержит «1 or 1=1» вместо числа. "
                     "Формирование XML невозможно!"},
    };
    for (const auto &c : cases) {
        messages.clear();
        outpatientFile();
        // A good record goes first, so the run stops after a record it could have written. That
        // also explains the number in the message: the bad record is 2, counted from 1.
        record(visitRecord(1));
        QVariantMap bad = visitRecord(1);
        bad["OTKAZ_NAME"] = QString::fromUtf8(c.key);
        record(bad);
        EXPECT_FALSE(convert()) << c.key;
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(bytes(xml), QByteArray("old file"));
        EXPECT_EQ(RegistryFileName, QStringLiteral("a012_003415_240301.DBF"));
        // The two files are the DBF and the old XML, so a stopped run leaves no temporary or
        // partly written file behind.
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(), 2);
        table.close();
        // Lets the next case create its DBF anew. The table is closed first, because some
        // platforms refuse to delete an open file. The old XML stays, as the next case checks it
        // again.
        QFile::remove(out.filePath(QStringLiteral("a012_003415_240301.DBF")));
    }
}

// ---- The case ----------------------------------------------------------------

TEST_F(XmlRegistryTest, CaseElementCases)
{
    // Hospital 229 serves the TER_OBSL case: with department 171 the code 0229 is written as 0231,
    // the replacement that MobileTeamCode makes.
    patient(1, {{"MY_HOSPITAL_KOD", 229}});
    nomenclature(QStringLiteral("A26.08.008.002"));
    // Each row changes a few fields of the usual record, and several rows differ in one value to
    // show where a rule turns. Service B03.001.001 gets no SL_AMB with doctor 1234 but gets it
    // with doctor 5850; D35.1 gets VAR_ID 1 and D35.2 does not; "б/н" with 2010-01-01 is left out,
    // while "12" with 2010-01-02 is written.
    const struct
    {
        QVariantMap changes;
        // The file name is an input too: it begins with the kind of registry, such as a011 or
        // c012, by which the rules differ. In the admission room row the operation is dated 7
        // March, but its USL_DAT is the admission day, 5 March.
        const char *tag, *file;
        // Compared with whole lines of the output, so an entry needs both its tags and exact text.
        // A partial match does not count, either as present or as absent.
        QStringList present, absent;
    } cases[] = {
        {{{"NAPR_DIR", 1}, {"LPU_NAPR", QStringLiteral("0050")}, {"NAPR_NUM", QStringLiteral("б/н")},
          {"NAPR_DAT", QDate(2010, 1, 1)}},
         "амб", "a012_003415_240301.DBF",
         {"<NAPR_FROM>0034</NAPR_FROM>", "<NAPR_TO>0050</NAPR_TO>"},
         {"<NAPR_NUM>б/н</NAPR_NUM>", "<NAPR_DAT>2010-01-01</NAPR_DAT>"}},
        {{{"NAPR_DIR", 1}, {"LPU_NAPR", QStringLiteral("0050")}, {"NAPR_NUM", QStringLiteral("12")},
          {"NAPR_DAT", QDate(2010, 1, 2)}},
         "амб", "a012_003415_240301.DBF",
         {"<NAPR_NUM>12</NAPR_NUM>", "<NAPR_DAT>2010-01-02</NAPR_DAT>"},
         {}},
        {{{"MKB5", QStringLiteral("S06.0.")}, {"OTKAZ", 7}},
         "амб", "a012_003415_240301.DBF",
         {"<MKB>S06.0</MKB>", "<MKB_TYPE>6</MKB_TYPE>", "<MKB_VTR>7</MKB_VTR>"},
         {}},
        {{{"OTDEL", 171}}, "амб", "a012_003415_240301.DBF", {"<TER_OBSL>0231</TER_OBSL>"}, {}},
        {{{"COD_USL", QStringLiteral("A26.08.008.003")}},
         "амб", "a012_003415_240301.DBF",
         {"<USL>A26.08.008.003</USL>", "<USL_F>A26.08.008.001</USL_F>"},
         {}},
        {{{"COD_USL", QStringLiteral("B03.001.001")}, {"KODVR", 1234}}, "амб", "a012_003415_240301.DBF", {},
         {"<SL_AMB>"}},
        {{{"COD_USL", QStringLiteral("B03.001.001")}, {"KODVR", 5850}}, "амб", "a012_003415_240301.DBF",
         {"<SL_AMB>"}, {}},
        {{{"MKB1", QStringLiteral("D35.1")}}, "амб", "a012_003415_240301.DBF", {"<VAR_ID>1</VAR_ID>"}, {}},
        {{{"MKB1", QStringLiteral("D35.2")}}, "амб", "a012_003415_240301.DBF", {}, {"<VAR_ID>1</VAR_ID>"}},
        {{{"COD_USL", QStringLiteral("B01.001.001 ОБР")}}, "амб", "a011_003415_240301.DBF",
         {"<IDSP>30</IDSP>", "<P_CEL>3.0</P_CEL>"}, {}},
        {{{"COD_USL", QStringLiteral("B01.001.001")}}, "амб", "a011_003415_240301.DBF", {"<IDSP>29</IDSP>"}, {}},
        {{{"USL_OK", 5}}, "амб", "a012_003415_240301.DBF", {"<VID_MP>0</VID_MP>"}, {}},
        // A case of result 21 is never counted as one of several visits.
        {{{"REZULT", 21}, {"SPEC", 39}}, "амб", "a012_003415_240301.DBF",
         {"<DATE_1>2024-03-05</DATE_1>", "<DLIT>1</DLIT>"}, {}},
        // An admission room writes its first operation only, on the day of admission.
        {{{"OPER_USL", QStringLiteral("A16.01.001-A16.01.001,A16.01.002-A16.01.002")},
          {"DAT_OPEROS", QDate(2024, 3, 7)}, {"USL_OK", 1}},
         "при", "c012_003415_240301.DBF",
         {"<USL>A16.01.001</USL>", "<USL_DAT>2024-03-05</USL_DAT>", "<C_ZAB>1</C_ZAB>"},
         {"<USL>A16.01.002</USL>"}},
    };
    for (const auto &c : cases) {
        messages.clear();
        const QStringList l = one(c.changes, QString::fromUtf8(c.tag), QString::fromLatin1(c.file));
        // A stopped run gives an empty list, and its messages then name the reason in the test
        // log.
        ASSERT_FALSE(l.isEmpty()) << messages.texts().join(QLatin1Char(' ')).toStdString();
        for (const QString &line : c.present)
            EXPECT_TRUE(l.contains(line)) << line.toStdString() << " in " << c.file;
        for (const QString &line : c.absent)
            EXPECT_FALSE(l.contains(line)) << line.toStdString() << " in " << c.file;
        table.close();
        QFile::remove(out.filePath(QString::fromLatin1(c.file)));
        // Clears the name the finished run left in the global, so the next case does not start
        // from it.
        RegistryFileName.clear();
    }
}

TEST_F(XmlRegistryTest, OncologyRowWritesItsDrugsAndService)
{
    patient(1);
    // IDV 11 and IDP 1 tie the row to the usual record of patient 1, as they do for the COVID and
    // service rows in the tests below.
    row(QStringLiteral("ZNO"))
        .set("IDV", 11)
        .set("IDP", 1)
        .set("DS1_T", 0)
        .set("STAD", 5)
        .set("ONK_T", 0)
        .set("SOD", 12.5)
        .set("USL_TIP", 2)
        .set("LEK_RN", 123)
        .set("DATE_INJ", QDate(2024, 3, 5))
        .set("CODE_SH", QStringLiteral("sh0001"))
        .set("USLF", QStringLiteral("A25.30.033"))
        .insert();
    // The diagnosis has to be one that OncologyCode accepts; C50.1 is.
    const QStringList l = one({{"MKB1", QStringLiteral("C50.1")}});
    const int onk = l.indexOf(QStringLiteral("<CLS_ONK>"));
    ASSERT_GT(onk, 0);
    // Zero is not treated alike everywhere: DS1_T 0 is a value and is written, while ONK_T 0 is
    // left out. The blank line between STAD and SOD is part of the format and is checked with the
    // rest.
    EXPECT_EQ(l.mid(onk, 5), (QStringList{"<CLS_ONK>", "<DS1_T>0</DS1_T>", "<STAD>5</STAD>", QString(),
                                          "<SOD>12.5</SOD>"}));
    // The drug number 123 is padded with zeros to six digits.
    EXPECT_TRUE(l.contains(QStringLiteral("<LEK_RN>000123</LEK_RN>")));
    EXPECT_TRUE(l.contains(QStringLiteral("<USL>A25.30.033</USL>")));
    EXPECT_FALSE(l.contains(QStringLiteral("<ONK_T>0</ONK_T>")));
}

TEST_F(XmlRegistryTest, TransferredStayWithoutItsFirstDepartment)
{
    patient(1);
    // Makes stays 40, 41 and 42 in departments 7, 8 and 9, entered on 1, 2 and 3 March. The first
    // two end with result 19 and the last with 2, the same pattern as in the hospital registry
    // above.
    for (int n = 0; n < 3; ++n)
        row(QStringLiteral("STACIONAR"))
            .set("IDH", 40 + n)
            .set("IDP", 1)
            .set("HISTORY_NUM", QStringLiteral("15"))
            .set("OTDEL", 7 + n)
            .set("RESULT", n == 2 ? 2 : 19)
            .set("DATE_ENTER", QDate(2024, 3, 1 + n))
            .insert();
    const QStringList l =
        one({{"USL_OK", 1}, {"OTD_PEREW", QStringLiteral("7,8,9")}, {"KSGDUB", 2}}, QStringLiteral("ста"),
            QStringLiteral("c021_003415_240301.DBF"));
    QStringList types;
    QStringList departments;
    // Collects the values in file order. Reading line n + 1 stays in range because an opening tag
    // is not the last line of a complete document.
    for (int n = 0; n < l.size(); ++n) {
        if (l.at(n).startsWith(QStringLiteral("<OTDEL_TYPE>")))
            types << l.at(n);
        if (l.at(n) == QStringLiteral("<OTDELS>"))
            departments << l.at(n + 1);
    }
    // Department 7 is left out, and the types follow what is written, not the stays in the
    // database: department 8 is the second stay but gets type 1 as the first one written, and
    // department 9 gets 3 as the last.
    EXPECT_EQ(types, (QStringList{"<OTDEL_TYPE>1</OTDEL_TYPE>", "<OTDEL_TYPE>3</OTDEL_TYPE>"}));
    EXPECT_EQ(departments, (QStringList{"<OTDEL>8</OTDEL>", "<OTDEL>9</OTDEL>"}));
    EXPECT_TRUE(l.contains(QStringLiteral("<KSG_DUB>2</KSG_DUB>")));
}

TEST_F(XmlRegistryTest, CovidDrugsOfAnAdult)
{
    patient(1);
    row(QStringLiteral("STAC_COVID"))
        .set("IDV", 11)
        .set("IDP", 1)
        .set("WEI", 70.5)
        .set("DATA_INJ", QDate(2024, 3, 5))
        .set("CODE_SH", QStringLiteral("cv01"))
        .set("REGNUM", QStringLiteral("123"))
        .set("ED_IZM", QStringLiteral("мг"))
        .set("DOSE_INJ", 2.5)
        .set("METHOD_INJ", QStringLiteral("1"))
        .set("COL_INJ", 2)
        .insert();
    // Two conditions meet here: the diagnosis U07.1 and the usual birth date in 1980. The second
    // run below keeps the diagnosis and the database row and changes just the birth date, to a
    // patient aged 14 in March 2024.
    const QStringList l = one({{"MKB1", QStringLiteral("U07.1")}});
    const int covid = l.indexOf(QStringLiteral("<SL_COVID>"));
    ASSERT_GT(covid, 0);
    // Comparing thirteen lines in a row checks the nesting and order of the drug elements as well
    // as their values. REGNUM "123" is padded to six digits, like LEK_RN in the oncology block.
    EXPECT_EQ(l.mid(covid, 13),
              (QStringList{"<SL_COVID>", "<WEI>70.5</WEI>", "<LEK_PR_COVID>", "<DATA_INJ>2024-03-05</DATA_INJ>",
                           "<CODE_SH>cv01</CODE_SH>", "<REGNUM>000123</REGNUM>", "<LEK_DOSE>", "<ED_IZM>мг</ED_IZM>",
                           "<DOSE_INJ>2.5</DOSE_INJ>", "<METHOD_INJ>1</METHOD_INJ>", "<COL_INJ>2</COL_INJ>",
                           "</LEK_DOSE>", "</LEK_PR_COVID>"}));
    table.close();
    // A child gets none.
    EXPECT_FALSE(one({{"MKB1", QStringLiteral("U07.1")}, {"DAT_BORN", QDate(2010, 1, 1)}})
                     .contains(QStringLiteral("<SL_COVID>")));
}

TEST_F(XmlRegistryTest, ConsultationServicesNameTheirWorkerWhenKnown)
{
    patient(1);
    row(QStringLiteral("SERVICES"))
        .set("IDS", 1)
        .set("IDV", 11)
        .set("PATIENT_ID", 1)
        .set("KOD", QStringLiteral("B01.026.001"))
        .set("KODVR", 101)
        .set("DATEN", QDate(2024, 3, 5))
        .set("DATEK", QDate(2024, 3, 6))
        .insert();
    // Differs from the first service in three ways: doctor 999 has no row, no dates are set, and
    // MOISP 35 names a performing organisation, which turns IS_EXT_USL from 0 to 1.
    row(QStringLiteral("SERVICES"))
        .set("IDS", 2)
        .set("IDV", 11)
        .set("PATIENT_ID", 1)
        .set("KOD", QStringLiteral("A05.10.006"))
        .set("KODVR", 999)
        .set("MOISP", 35)
        .set("SPEC_ISP", 27)
        .insert();
    const QStringList l = one({{"SPEC_NAPR", 27}}, QStringLiteral("амб"), QStringLiteral("a171_003415_240301.DBF"));
    // Searches from the end, as the same service code can stand earlier in the file than the block
    // built from the SERVICES row.
    const int known = l.lastIndexOf(QStringLiteral("<USL>B01.026.001</USL>"));
    ASSERT_GT(known, 0);
    EXPECT_EQ(l.mid(known, 17),
              (QStringList{"<USL>B01.026.001</USL>", "<USL_F>B01.026.001</USL_F>", "<USL_DAT>2024-03-05</USL_DAT>",
                           "<USL_DAT_OUT>2024-03-06</USL_DAT_OUT>", "<SUMV_USL>0</SUMV_USL>", "<USL_KRAT>1</USL_KRAT>",
                           "<USL_OSN>0</USL_OSN>", "<IS_EXT_USL>0</IS_EXT_USL>", "<USL_PRVS>76</USL_PRVS>",
                           "<USL_PRVS_V021>49</USL_PRVS_V021>", "<MR_USL_N>", "<MR_N>1</MR_N>", "<PRVS>76</PRVS>",
                           "<PRVS_V021>49</PRVS_V021>", "<CODE_MD>11122233344</CODE_MD>", "</MR_USL_N>",
                           "<USL_PR_NEP>0</USL_PR_NEP>"}));
    // An unknown doctor: no specialty elements and no worker.
    const int unknown = l.indexOf(QStringLiteral("<USL>A05.10.006</USL>"));
    ASSERT_GT(unknown, 0);
    // USL_OSN is at offset 5 here and at offset 6 for the known doctor, as the service without
    // dates has one line fewer before it. USL_PR_NEP right after IS_EXT_USL shows that the
    // specialties and the MR_USL_N block are both gone.
    EXPECT_EQ(l.mid(unknown + 5, 4), (QStringList{"<USL_OSN>0</USL_OSN>", "<IS_EXT_USL>1</IS_EXT_USL>",
                                                  "<USL_PR_NEP>0</USL_PR_NEP>", "</CLS_MUSL>"}));
    EXPECT_TRUE(l.contains(QStringLiteral("<P_CEL>1.3</P_CEL>")));
}

TEST(XmlRegistryRules, ViewerInformationLine)
{
    // The text depends on the mode and the count. Mode 4 gives the count without a sum, a count of
    // 0 gives an empty line even with a sum of 10, and so does mode 9. Sums are rounded to two
    // decimals: 1500.456 becomes 1500.46.
    const struct
    {
        int mode, count;
        double sum;
        const char *text;
    } cases[] = {
        {3, 12, 1500.456, "Посещений - 12 на сумму = 1500.46 руб."},
        {4, 5, 0, "Всего выписано рецептов - 5"},
        {7, 2, 20000, "Госпитализаций - 2 на сумму = 20000.00 руб."},
        {3, 0, 10, ""},
        {9, 3, 10, ""},
    };
    for (const auto &c : cases) {
        RegistryMode = c.mode;
        RecordCounter = c.count;
        SharedAmount = c.sum;
        EXPECT_EQ(registries::ViewerInformation(), QString::fromUtf8(c.text)) << c.mode;
    }
    // A plain TEST has no fixture to restore these globals. Left alone, the last case's mode 9,
    // count 3 and sum 10 would carry over into tests that run later in the same process.
    RegistryMode = RecordCounter = 0;
    SharedAmount = 0;
}

} // namespace
