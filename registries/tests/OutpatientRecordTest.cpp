// One outpatient record filled from a visit, its patient, diagnosis, doctor
// and constant parameters: territory, purpose, result, policy kind and
// dates, the newborn registered under the representative, SNILS, doctor and
// speciality with the tariff of care.
#include "registries/OutpatientRecord.h"

#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "registries/RegistryLayout.h"
#include "registries/tests/OutpatientFixture.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace registries;
using platform::dbf::DbfTable;

namespace {

TEST(OutpatientRecordRules, HomeRegionCodes)
{
    // Codes beginning with 70 are recoded from their later digits: 7000000100000 turns 170 into
    // 18, while 7000000900000 matches no special case and keeps 170. Another region's 154 passes
    // unchanged, and an empty code leaves the region empty.
    struct Case
    {
        const char *kladr;
        std::optional<int> before, region;
    } cases[] = {
        {"7000000100000", 170, 18}, {"7000000200000", 170, 21}, {"7000000300000", 170, 27},
        {"7000000400000", 170, 19}, {"7000000900000", 170, 170}, {"7000300000000", 170, 2},
        {"7001400000000", 170, 13}, {"7001700000000", 170, 14}, {"7001500000000", 170, 15},
        {"5400000100000", 154, 154}, {"", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HomeRegionCode(QString::fromLatin1(c.kladr), c.before), c.region) << c.kladr;
    // Unlike the empty code, one that is present but too short is an error, not a missing region.
    EXPECT_THROW(HomeRegionCode(QStringLiteral("70"), 170), std::runtime_error);
}

TEST(OutpatientRecordRules, PurposesAndAges)
{
    // Some purposes share a target, as 40 and 12 both give 9; 3, 1 and 33 come back as they are.
    const std::pair<int, int> purposes[] = {{17, 5}, {3, 3}, {40, 9}, {2, 16}, {12, 9}, {1, 1}, {33, 33}};
    for (const auto &[purpose, cel] : purposes)
        EXPECT_EQ(PurposeCode(purpose), cel) << purpose;
    // Whole years of 365.25 days: the day before the 18th birthday is 17.
    EXPECT_EQ(AgeAtVisit(QDate(2006, 12, 11), QDate(2024, 12, 10)).years, 17);
    // From 9.12.2006 there are 6576 days, and 6576 / 365.25 is 18.004, so 18. From 11.12.2006
    // there are 6574, which gives 17.999 and so 17.
    EXPECT_EQ(AgeAtVisit(QDate(2006, 12, 9), QDate(2024, 12, 10)).years, 18);
    EXPECT_EQ(AgeAtVisit(QDate(2024, 11, 20), QDate(2024, 12, 10)).days, 20);
    // Without a birthday the age is empty, not 0, so such a patient is not taken for an infant.
    EXPECT_FALSE(AgeAtVisit(QDate(), QDate(2024, 12, 10)).years);
}

// Each test writes its rows, calls fill() to turn one visit into a table record, and then reads
// that record back through text(), number(), empty() and stored().
class OutpatientRecordTest : public registries::testing::OutpatientFixture
{
protected:
    void SetUp() override
    {
        OutpatientFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The numbers return in the record: 27 as PRVS, 76 as PRVS21 and 97 as PROFIL.
        profession(30, QString(), 27, 76, 97);
        profession(31, QString(), 129, 45, 68);
        doctor(2, 30, 11);
        // Speciality 31 gets no tariff below, so the visits of doctor 3 fall back to the general
        // 300.
        doctor(3, 31);
        // PRICE and MTR differ, so the sum in the record shows which of them was taken.
        tariff(30, QDate(2024, 1, 1), 510.25, 480);
        tariff(0, QDate(2024, 1, 1), 300, 290);
        row(QStringLiteral("INSURANCE")).set("ID", 1).set("KOD", 12).set("KOD_REGION", 70).set("NAME", "СМО").insert();
        flags.kind = QStringLiteral("a061");
        flags.options.currentLpuCode = 172;
    }

    // Fills the record of visit `idv` of patient `idp` by a doctor of `professionCode`.
    DbfTable &fill(int idv, int idp, int professionCode = 30)
    {
        // Reference books left open by an earlier fill would not show the rows a test has added
        // since.
        reloadReferences();
        // The file is created on the first call only. Later calls append to it, and the field
        // readers then see the record added last.
        if (!table.isOpen()) {
            table.setDatabaseName(out.path());
            table.setTableName(QStringLiteral("R.DBF"));
            // ASSERT_TRUE cannot be used here, because it returns without a value and this method
            // returns a reference.
            EXPECT_TRUE(CreateRegistryDbf(table, creator, 3));
        }
        auto visitRow = query(QStringLiteral("select * from VISITS where IDV=%1").arg(idv));
        auto patientRow = query(QStringLiteral("select * from PATIENT where IDP=%1").arg(idp));
        // The main diagnosis has to come first, because the data set is handed over standing on
        // its first row.
        auto diseases = query(
            QStringLiteral("select * from DISEASES where VISIT_ID=%1 ORDER BY IS_MAIN_IN_VISIT DESC").arg(idv));
        auto constParams = query(QStringLiteral("select * from PATIENT_CONST_PARAMS where IDP=%1").arg(idp));
        // These are built anew on each call, so a test may change flags up to the moment it calls
        // fill(). The record uses the pricing and the pricing uses the queries, hence the order.
        OutpatientQueries queries(*dm);
        OutpatientPricing pricing(*dm, queries, flags);
        OutpatientRecord record(*dm, pricing, flags, QDate(2024, 12, 31));
        table.append();
        // A patient without diagnoses or constant parameters is passed as a null pointer, not as
        // an empty data set. The fields must be written between append() and post().
        record.Fill(table, *visitRow, *patientRow, diseases->IsEmpty() ? nullptr : diseases.get(),
                    constParams->IsEmpty() ? nullptr : constParams.get(), professionCode, QString());
        table.post();
        return table;
    }
    // Character fields of a DBF file are padded with spaces to their width, so they are trimmed
    // before comparing.
    QString text(const char *field) { return table.asString(QString::fromLatin1(field)).trimmed(); }
    qint64 number(const char *field) { return table.asInteger(QString::fromLatin1(field)); }
    // Tells a field left blank from one that holds 0.
    bool empty(const char *field) { return table.isNull(QString::fromLatin1(field)); }
    // A number as the file holds it.
    QString stored(const char *field)
    {
        return QString::fromLatin1(table.rawValue(table.fieldIndex(QString::fromLatin1(field))).trimmed());
    }

    OutpatientRunFlags flags;
    // Declared before the table, so it is destroyed after it: the table is gone before the
    // directory with its file is removed.
    QTemporaryDir out;
    DbfTable table;
    platform::dbf::DbfCreator creator;
};

TEST_F(OutpatientRecordTest, ADoctorsVisitOfAnAdult)
{
    patient(1).set("MEDCARD_KOD", "К-15").set("KLADR", "7000000100000").set("KLADRS", "700000010000123")
        .set("SNILS_KOD", "112-233-445 95").set("DOCUMENT_NAME", QStringLiteral("паспорт РФ"))
        .set("DOCUMENT_SERIA_NAME", "6904").set("DOCUMENT_NUMBER", 1234).set("FULL_ADDRESS", "г. Томск")
        .set("SOCIAL_STATUS_KOD", 25).insert();
    // PURPOSE and RESULT replace the 3 and 1 that visit() has already set.
    visit(10, 1, 2).set("POLNUM", "7000123").set("POLSERIA", "000000").set("CARE_GENDER", "Старый")
        .set("PURPOSE", 17).set("RESULT", 0).set("OTDEL", 4).insert();
    diagnosis(1, 10, QStringLiteral("j03.2"));
    diagnosis(2, 10, QStringLiteral("I10"), 0);
    fill(10, 1);

    EXPECT_EQ(text("NAME_1"), QStringLiteral("Иванов"));
    EXPECT_EQ(text("POL"), QStringLiteral("М"));
    EXPECT_EQ(text("HIST_NOM"), QStringLiteral("К-15"));
    // Patient 1 and visit 10, whose case key is 10 too; IDENT_M is the two numbers written
    // together.
    EXPECT_EQ(text("OTKAZ_NAME"), QStringLiteral("1"));
    EXPECT_EQ(text("OTKAZ_FF"), QStringLiteral("10"));
    EXPECT_EQ(text("IDENT_M"), QStringLiteral("110"));
    EXPECT_EQ(number("REGION"), 18);
    // The 15 digits of the street code are filled up with zeros on the right to 17.
    EXPECT_EQ(text("KLADRS"), QStringLiteral("70000001000012300"));
    EXPECT_EQ(number("ADRTYPE"), 2);
    // The address stands between runs of semicolons, which trimming does not remove, so their
    // number is checked as well.
    EXPECT_EQ(text("TPADDRES"), QStringLiteral(";;;;;;;;;;г. Томск;;;;;;;;;;"));
    EXPECT_EQ(text("SNILS"), QStringLiteral("11223344595"));
    // The document number 1234 is padded with zeros on the left to six digits.
    EXPECT_EQ(text("PASP_NUM"), QStringLiteral("001234"));
    EXPECT_EQ(number("C_DOC"), 14);
    EXPECT_EQ(number("KATEGORY"), 2);
    EXPECT_EQ(number("SUBJECT"), 70);
    // The policy: an empty series, old-style kind, but insurer 12 is below 100.
    EXPECT_TRUE(text("POLIS_SER").isEmpty());
    EXPECT_EQ(text("POLIS_NUM"), QStringLiteral("7000123"));
    EXPECT_EQ(number("VPOLIS"), 0);
    // The main diagnosis, its tonsillitis code written as the fund's.
    EXPECT_EQ(text("MKB1"), QStringLiteral("J03.8"));
    EXPECT_EQ(number("HARZAB"), 2);
    // Purpose 17, no result.
    EXPECT_EQ(number("CEL"), 5);
    EXPECT_EQ(number("VIDP_AMB"), 1);
    // RESULT 0 becomes 21 here and 304 in RSLT and ISHOD; the referral test below shows RESULT 10
    // giving 305.
    EXPECT_EQ(number("REZULT"), 21);
    EXPECT_EQ(number("RSLT"), 304);
    EXPECT_EQ(number("ISHOD"), 304);
    // Doctor, speciality and the tariff of care.
    EXPECT_EQ(number("SPEC"), 30);
    EXPECT_EQ(number("KODVR"), 5002);
    EXPECT_EQ(number("PRVD"), 11);
    EXPECT_EQ(number("IDDOCTOR"), 2);
    EXPECT_EQ(text("WID_PROF"), QStringLiteral("3"));
    EXPECT_EQ(number("PRVS"), 27);
    EXPECT_EQ(number("PRVS21"), 76);
    EXPECT_EQ(number("PROFIL"), 97);
    // Read as stored, so that the two decimals are checked too. It is the PRICE of speciality 30,
    // not its MTR of 480 or the general 300.
    EXPECT_EQ(stored("SUM1"), QStringLiteral("510.25"));
    EXPECT_EQ(stored("FULL_SUM"), QStringLiteral("510.25"));
    EXPECT_EQ(text("VIDTAR"), QStringLiteral("tarifs"));
    EXPECT_EQ(text("LPU"), QStringLiteral("0172"));
    // The visit's own OTDEL 4 does not reach the record.
    EXPECT_EQ(number("OTDEL"), 99);
    EXPECT_EQ(stored("DAT_REESTR"), QStringLiteral("12.24"));
    EXPECT_EQ(number("USL_OK"), 3);
    EXPECT_EQ(number("WID_OBSL"), 4);
    EXPECT_EQ(text("NOVOR"), QStringLiteral("0"));
    EXPECT_EQ(number("NAPR_TYPE"), 0);
}

TEST_F(OutpatientRecordTest, TerritoryOfResidence)
{
    // ID and KOD differ, so the case with REGION_KOD 3 shows that the record gets the ID, 7.
    row(QStringLiteral("REGIONS")).set("ID", 7).set("KOD", 3).set("NAME", "Район").insert();
    struct Case
    {
        // An address code decides the region by itself; REGION_KOD is given only in a case where
        // the code is empty. With neither, the field stays blank.
        const char *kladr;
        int regionKod;
        std::optional<int> region;
    } cases[] = {
        {"7000000100000", 0, 18}, {"7000300000000", 0, 2},  {"7001700000000", 0, 14},
        {"7001500000000", 0, 15}, {"5400000100000", 0, 154}, {"", 3, 7}, {"", 0, std::nullopt},
    };
    int idp = 0;
    for (const Case &c : cases) {
        ++idp;
        // The variable is a copy, since auto drops the reference that set() returns; a reference
        // would outlive the temporary row from patient().
        auto p = patient(idp).set("REGION_KOD", c.regionKod);
        // For an empty code the column is left out of the row altogether.
        if (*c.kladr)
            p.set("KLADR", QString::fromLatin1(c.kladr));
        p.insert();
        visit(idp, idp, 2).insert();
        fill(idp, idp);
        if (c.region)
            EXPECT_EQ(number("REGION"), *c.region) << c.kladr;
        else
            EXPECT_TRUE(empty("REGION"));
    }
}

TEST_F(OutpatientRecordTest, PolicyKindsAndDates)
{
    // Insurer 101 lies above the limit of 100 that insurer 12 is below, so the same electronic
    // policy gives kind 3 here and 0 there.
    row(QStringLiteral("INSURANCE")).set("ID", 2).set("KOD", 101).set("KOD_REGION", 54).set("NAME", "Другая").insert();
    struct Case
    {
        const char *name;
        int comp;
        const char *kind;
        // Insurer 99 gets kind 0 and loses series and number, while insurer 12 gets kind 0 and
        // keeps both. Only the temporary certificate, kind 2, has its end date left out.
        std::optional<int> vpolis;
        bool policy, endDate;
    } cases[] = {
        {"electronic policy, insurer 12", 12, "Электронн", 0, true, true},
        {"electronic policy, insurer 101", 101, "Электронн", 3, true, true},
        {"insurer 99", 99, "Электронн", 0, false, true},
        {"temporary certificate", 101, "Временный", 2, true, false},
        {"no kind, series and number", 101, "", 1, true, true},
    };
    int idp = 0;
    for (const Case &c : cases) {
        ++idp;
        // Every patient has both dates, so a blank DATE_E comes from the kind of policy and not
        // from missing data.
        patient(idp).set("POLICE_DATE_BEGIN", QDate(2020, 1, 1)).set("POLICE_DATE_END", QDate(2030, 1, 1)).insert();
        auto v = visit(idp, idp, 2).set("COMP", c.comp).set("POLNUM", "5432").set("POLSERIA", "ВС");
        if (*c.kind)
            v.set("CARE_GENDER", QString::fromUtf8(c.kind));
        v.insert();
        fill(idp, idp);
        EXPECT_EQ(number("COMPANY"), c.comp) << c.name;
        // Every case must give a kind, because the optional is read without a check.
        EXPECT_EQ(number("VPOLIS"), *c.vpolis) << c.name;
        EXPECT_EQ(text("POLIS_NUM"), c.policy ? QStringLiteral("5432") : QString()) << c.name;
        EXPECT_EQ(text("POLIS_SER"), c.policy ? QStringLiteral("ВС") : QString()) << c.name;
        EXPECT_EQ(table.asDate(QStringLiteral("DATE_N")), QDate(2020, 1, 1)) << c.name;
        // A blank date field is expected to read as a null QDate.
        EXPECT_EQ(table.asDate(QStringLiteral("DATE_E")), c.endDate ? QDate(2030, 1, 1) : QDate()) << c.name;
    }
}

TEST_F(OutpatientRecordTest, NewbornUnderTheRepresentativesPolicy)
{
    // Born on 20.11.2024 and seen on 10.12.2024, the child is 20 days old. The visit's policy
    // number equals KIN_NUMP, so the policy is the representative's.
    patient(1).birthday(QDate(2024, 11, 20)).set("POLICE_DATE_BEGIN", QDate(2024, 11, 25)).insert();
    visit(10, 1, 2).set("POLNUM", "7000999").set("DATE_POL", QDate(2024, 11, 25)).insert();
    row(QStringLiteral("PATIENT_CONST_PARAMS")).set("IDP", 1).set("KIN_NUMP", "7000999")
        .set("KIN_LAST_NAME", QStringLiteral("Иванова")).set("KIN_FIRST_NAME", QStringLiteral("Мария"))
        .set("KIN_MIDDLE_NAME", QStringLiteral("Петровна")).set("KIN_BIRTHDAY", QDate(1995, 2, 3))
        .set("KIN_POLP", QStringLiteral("Ж")).set("KIN_MR", QStringLiteral("г. Томск")).set("WEIGHT", 3450)
        .insert();
    fill(10, 1);
    // The child's own names give way to this word, and the representative's go to the separate
    // fields checked next.
    for (const char *name : {"NAME_1", "NAME_2", "NAME_3"})
        EXPECT_EQ(text(name), QStringLiteral("НЕТ")) << name;
    EXPECT_EQ(text("FAMP"), QStringLiteral("Иванова"));
    EXPECT_EQ(text("IMP"), QStringLiteral("Мария"));
    EXPECT_EQ(text("OTP"), QStringLiteral("Петровна"));
    EXPECT_EQ(table.asDate(QStringLiteral("DAT_BORNP")), QDate(1995, 2, 3));
    EXPECT_EQ(text("POLP"), QStringLiteral("Ж"));
    EXPECT_EQ(text("MR"), QStringLiteral("г. Томск"));
    EXPECT_EQ(number("WEIGHT"), 3450);
    // The patient row does have a start date, 25.11.2024, but it is not written for this child.
    EXPECT_TRUE(empty("DATE_N"));
    EXPECT_TRUE(empty("DATE_E"));
    EXPECT_EQ(text("NOVOR"), QStringLiteral("0"));

    // A child of 40 days under his own policy keeps his names and weight field.
    patient(2, QStringLiteral("Петров")).birthday(QDate(2024, 10, 31)).insert();
    // This child differs from the first in both age and policy number: 7000888 is not the
    // representative's 7000999.
    visit(20, 2, 2).set("POLNUM", "7000888").insert();
    row(QStringLiteral("PATIENT_CONST_PARAMS")).set("IDP", 2).set("KIN_NUMP", "7000999").set("WEIGHT", 4100).insert();
    fill(20, 2);
    EXPECT_EQ(text("NAME_1"), QStringLiteral("Петров"));
    // The weight of 4100 is on file but is written only for a child recorded under the
    // representative.
    EXPECT_TRUE(empty("WEIGHT"));
    EXPECT_TRUE(text("FAMP").isEmpty());
}

TEST_F(OutpatientRecordTest, SnilsAndPaediatricSpecialities)
{
    struct Case
    {
        // The last two digits are a checksum: 1*9+1*8+2*7+2*6+3*5+3*4+4*3+4*2+5*1 is 95. So the
        // number ending in 95 is written without its punctuation, and the one ending in 96 is left
        // blank like a dash.
        const char *snils;
        const char *written;
    } cases[] = {{"112-233-445 95", "11223344595"}, {"112-233-445 96", ""}, {"-", ""}, {"", ""}};
    int idp = 0;
    for (const Case &c : cases) {
        ++idp;
        // A child seen by speciality 129 is written under the paediatric one.
        patient(idp).birthday(QDate(2010, 1, 1)).set("SNILS_KOD", QString::fromLatin1(c.snils)).insert();
        visit(idp, idp, 3).insert();
        // The speciality is passed apart from the visit and defaults to 30, so it must be given to
        // match doctor 3.
        fill(idp, idp, 31);
        EXPECT_EQ(text("SNILS"), QString::fromLatin1(c.written)) << c.snils;
        // For a child 129 becomes 93, and the V021 code 45 of the profession becomes 81.
        EXPECT_EQ(number("PRVS"), 93);
        EXPECT_EQ(number("PRVS21"), 81);
        // No own tariff: the general one.
        EXPECT_EQ(stored("SUM1"), QStringLiteral("300.00"));
    }
}

TEST_F(OutpatientRecordTest, ReferralFromAnotherClinic)
{
    // Must be set before fill(), which hands flags to the record; the clinic appears as the
    // receiving side in MO_TO, 700172.
    flags.options.hospitalLpuCode = 172;
    patient(1).insert();
    visit(10, 1, 2).set("ANOTHER", 61).set("NAPRDIR", 2).set("LPUFED", "700061").set("RESULT", 10).insert();
    fill(10, 1);
    EXPECT_EQ(number("NAPR_DIR"), 2);
    // The visit without a referral in the first record test has 0 here.
    EXPECT_EQ(number("NAPR_TYPE"), 6);
    // The clinic number 61 from ANOTHER is padded to four digits, while MO_FROM takes LPUFED as it
    // stands.
    EXPECT_EQ(text("LPU_NAPR"), QStringLiteral("0061"));
    EXPECT_EQ(text("MO_TO"), QStringLiteral("700172"));
    EXPECT_EQ(text("MO_FROM"), QStringLiteral("700061"));
    // The visit has no referral number or date, so the number gets this mark and the date is that
    // of the visit.
    EXPECT_EQ(text("NAPR_NUM"), QStringLiteral("б/н"));
    EXPECT_EQ(table.asDate(QStringLiteral("NAPR_DAT")), QDate(2024, 12, 10));
    EXPECT_EQ(number("RSLT"), 305);
}

} // namespace
