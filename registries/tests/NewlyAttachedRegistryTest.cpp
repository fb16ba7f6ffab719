// The list of newly attached patients for the insurers: its rules, runs over
// a database of patients — which patients the insurer takes, the policy,
// address-book and SNILS fields, the address text — and the file of a small
// run byte for byte against the one written by hand
// (data/make_newly_attached_expected.py).
#include "RegistryRunTest.h"

#include "core/testing/DomainRows.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/text/CodePage.h"
#include "platform/ui/testkit/ScriptedMessages.h"
#include "registries/NewlyAttachedRegistry.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <algorithm>

namespace {

using registries::RunOutcome;

// Checks the list of newly attached patients from its text rules up to the finished DBF file. The
// rule tests call plain functions for the file name, insurer range, policy number and address. The
// others insert patients, run the registry for May 2024 through runBody() and read the file named
// in context. written() keys the records by surname, so the patients of one test need different
// surnames. Dates are fixed throughout, because the last test compares a whole file byte by byte.
TEST(NewlyAttachedRules, FileNameInsurerAndPolicy)
{
    // Clinic 173 and insurer 5 are padded to four digits and the month is written year first:
    // 0173, 0005, 202405. A blank insurer counts as 0.
    EXPECT_EQ(registries::NewlyAttachedFileName(173, QStringLiteral("5"), QDate(2024, 5, 31)),
              QStringLiteral("prik0173_0005_202405.DBF"));
    EXPECT_EQ(registries::NewlyAttachedFileName(173, QStringLiteral(" "), QDate(2024, 5, 31)),
              QStringLiteral("prik0173_0000_202405.DBF"));
    // A December list made in January is named for the December it lists.
    EXPECT_EQ(registries::NewlyAttachedFileName(173, QStringLiteral("12"), QDate(2024, 12, 31)),
              QStringLiteral("prik0173_0012_202412.DBF"));
    using P = std::pair<int, int>;
    // The pair is the lowest and highest insurer code to select. No insurer means 0 to 99, and a
    // given one is both ends, 5 to 5; text that is not a number throws.
    EXPECT_EQ(registries::NewlyAttachedInsurerParams(QString()), P(0, 99));
    EXPECT_EQ(registries::NewlyAttachedInsurerParams(QStringLiteral("5")), P(5, 5));
    EXPECT_THROW(registries::NewlyAttachedInsurerParams(QStringLiteral("x")), std::exception);
    // Six digits get two zeros in front, while seven digits stay as they are, so this is not a
    // general padding to eight.
    EXPECT_EQ(registries::NewlyAttachedPolicyNumber(QStringLiteral("123456")), QStringLiteral("00123456"));
    EXPECT_EQ(registries::NewlyAttachedPolicyNumber(QStringLiteral("1234567")), QStringLiteral("1234567"));
}

TEST(NewlyAttachedRules, AddressText)
{
    const QString street = QStringLiteral("ул. Ленина");
    EXPECT_EQ(registries::NewlyAttachedAddress(QStringLiteral("Томск"), &street, 12, QStringLiteral("А"), 5),
              QStringLiteral("Томск, ул. Ленина, 12, корпус \"А\", кв.5"));
    // The street goes by pointer, so a null can say there is none; a zero house or flat and an
    // empty building are left out as well.
    EXPECT_EQ(registries::NewlyAttachedAddress(QStringLiteral("Томск"), nullptr, 0, QString(), 0),
              QStringLiteral("Томск"));
    // An empty settlement still leaves its comma, so the text starts with one.
    EXPECT_EQ(registries::NewlyAttachedAddress(QString(), &street, 3, QString(), 0), QStringLiteral(", ул. Ленина, 3"));
}

class NewlyAttachedTest : public RegistryRunTest
{
protected:
    // 173 is the clinic number, which comes back as 0173 in the file names.
    NewlyAttachedTest() : RegistryRunTest(0, 173) {}
    void SetUp() override
    {
        RegistryRunTest::SetUp();
        if (HasFatalFailure())
            return;
        // A DBF header holds the date of the last update, so it is pinned here; with the current
        // date the byte comparison would fail on other days.
        table.setUpdateDate(QDate(2024, 6, 3));
        creator.setUpdateDate(QDate(2024, 6, 3));
        // Tests compare the whole list of messages, so whatever the base SetUp may have left is
        // dropped.
        messages.clear();
    }

    // A patient attached on `attached` to insurer `company`.
    core::testing::PatientRow patient(int idp, const QString &last, int company = 5,
                                      const QDate &attached = QDate(2024, 5, 15))
    {
        // The row is prepared but not stored: a test can chain more set() calls and must finish
        // with insert(). The defaults, insurer 5 and 15 May 2024, match what run() selects by
        // default.
        core::testing::PatientRow r(rows(), idp);
        r.name(last, QStringLiteral("Иван"), QStringLiteral("Петрович"))
            .birthday(QDate(1980, 5, 15))
            .set(QStringLiteral("GENDER"), QStringLiteral("Мужской"))
            .set(QStringLiteral("DATE_PRIK"), attached)
            .set(QStringLiteral("COMPANY_KOD"), company);
        return r;
    }
    void addressBook()
    {
        row(QStringLiteral("NPUNKT")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 7)
            .set(QStringLiteral("NAME"), QStringLiteral("г. Северск")).insert();
        row(QStringLiteral("STREETS")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 31)
            .set(QStringLiteral("NAME"), QStringLiteral("ул. Коммунистическая")).insert();
        // Closing the two datasets makes the next use open them again and see the rows just
        // inserted.
        for (const char *name : {"cdsNPunkt", "cdsStreets"})
            dm->dataSet(QString::fromLatin1(name))->Close();
    }

    RunOutcome run(const QString &insurer = QStringLiteral("5"))
    {
        // The insurer goes both into the settings and into the registry's constructor, and the two
        // must agree. Today is 3 June while the period is May, so a file name ending in 202405
        // proves that it follows the period.
        registries::RegistrySettings s;
        s.showBox = platform::ui::showBox;
        s.mode = 6;
        s.periodStart = QDate(2024, 5, 1);
        s.periodFinish = QDate(2024, 5, 31);
        s.insurer = insurer;
        s.today = QDate(2024, 6, 3);
        registries::NewlyAttachedRegistry registry(*dm, insurer);
        return runBody(s, registry.Body());
    }
    // The name in context belongs to the latest run, so this path changes from one run to the
    // next.
    QString filePath() const { return QDir(out.path()).filePath(context.fileName); }
    // Field -> text as stored of each record of the last file, by surname.
    registry_testing::Records written() { return registry_testing::DbfRecords(filePath(), QStringLiteral("FIRSTNAME")); }

};

TEST_F(NewlyAttachedTest, TheInsurerSelectsItsPatients)
{
    patient(1, QStringLiteral("Петров")).insert();
    patient(2, QStringLiteral("Сидоров"), 0).insert();
    patient(3, QStringLiteral("Орлов"), 150).insert();
    // Attached on 30 April, one day before the period, so the right insurer alone is not enough.
    patient(4, QStringLiteral("Белов"), 5, QDate(2024, 4, 30)).insert();

    ASSERT_EQ(run(), RunOutcome::Finished);
    EXPECT_EQ(context.fileName, QStringLiteral("prik0173_0005_202405.DBF"));
    EXPECT_EQ(RegistryFileName, context.fileName);
    EXPECT_EQ(written().keys(), QStringList{QStringLiteral("Петров")});

    // With no insurer the range is 0 to 99: the patients of 5 and 0 come in, the one of 150 stays
    // out.
    ASSERT_EQ(run(QString()), RunOutcome::Finished);
    EXPECT_EQ(context.fileName, QStringLiteral("prik0173_0000_202405.DBF"));
    EXPECT_EQ(written().keys(), (QStringList{QStringLiteral("Петров"), QStringLiteral("Сидоров")}));

    messages.clear();
    // Insurer 7 has no patients here, and an empty selection must leave no file and must tell the
    // user.
    ASSERT_EQ(run(QStringLiteral("7")), RunOutcome::EmptySelection);
    EXPECT_FALSE(QFile::exists(filePath()));
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Пациентов с заданными условиями отбора нет!\r    Реестр не сформирован!")});
}

TEST_F(NewlyAttachedTest, PolicyAddressAndSnilsFields)
{
    addressBook();
    patient(1, QStringLiteral("Петров"))
        .policy(QStringLiteral("000000"), QStringLiteral("123456"))
        .set(QStringLiteral("NAS_PUNKT_KOD"), 7)
        .set(QStringLiteral("STREET_KOD"), 31)
        .set(QStringLiteral("HOUSE_NUMBER"), 12)
        .set(QStringLiteral("KORPUS_NAME"), QStringLiteral("А"))
        .set(QStringLiteral("FLAT_NUMBER"), 5)
        .set(QStringLiteral("SNILS_KOD"), QStringLiteral("112-233-445 96"))
        .set(QStringLiteral("POLICE_DATE_END"), QDate(2030, 1, 1))
        .insert();
    patient(2, QStringLiteral("Сидоров"))
        .policy(QStringLiteral("ТМ"), QStringLiteral("7000000000000002"))
        .set(QStringLiteral("NAS_PUNKT_KOD"), 0)
        .set(QStringLiteral("SNILS_KOD"), QStringLiteral("112-233-445 95"))
        .insert();

    ASSERT_EQ(run(), RunOutcome::Finished);
    const auto records = written();
    const auto a = records.value(QStringLiteral("Петров"));
    // A series made up of zeros is written as empty, while the letters of the second patient's
    // series are kept.
    EXPECT_EQ(a.value("SPOLICY"), QString());
    EXPECT_EQ(a.value("NPOLICY"), QStringLiteral("00123456"));
    // Codes are padded to four digits, 7 to 0007 and 31 to 0031. A settlement code of 0 counts as
    // none, which leaves NPREF and NPNAME empty for the second patient.
    EXPECT_EQ(a.value("NPREF"), QStringLiteral("0007"));
    EXPECT_EQ(a.value("STRETREF"), QStringLiteral("0031"));
    // 54 characters cut to the field's 45 (the last one a blank).
    EXPECT_EQ(a.value("NPNAME"), QStringLiteral("г. Северск, ул. Коммунистическая, 12, корпус"));
    EXPECT_EQ(a.value("SNILS"), QString());  // a wrong check number
    EXPECT_EQ(a.value("DPOLICY"), QString());
    EXPECT_EQ(a.value("ENDPOLICY"), QStringLiteral("20300101"));
    const auto b = records.value(QStringLiteral("Сидоров"));
    EXPECT_EQ(b.value("SPOLICY"), QStringLiteral("ТМ"));
    EXPECT_EQ(b.value("NPOLICY"), QStringLiteral("7000000000000002"));
    EXPECT_EQ(b.value("NPREF"), QString());
    EXPECT_EQ(b.value("NPNAME"), QString());
    // The check number is the sum of the nine digits weighted from 9 down to 1: 9 + 8 + 14 + 12 +
    // 15 + 12 + 12 + 8 + 5 = 95. So 95 is accepted and written without separators, while the first
    // patient's 96 leaves the field empty.
    EXPECT_EQ(b.value("SNILS"), QStringLiteral("11223344595"));
    EXPECT_EQ(b.value("DPOLICY"), QString());
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened gives an empty array, so the size checks in the caller report
    // it.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(NewlyAttachedTest, SmallRunGivesTheInsurersFile)
{
    addressBook();
    // Built without patient(), so the values behind the expected bytes stand here and a changed
    // default there cannot alter them.
    core::testing::PatientRow(rows(), 1)
        .name(QStringLiteral("Орлова"), QStringLiteral("Анна"), QStringLiteral("Сергеевна"))
        .birthday(QDate(1990, 2, 1))
        .policy(QStringLiteral("ТМ"), QStringLiteral("123456"))
        .clinic(173)
        .set(QStringLiteral("GENDER"), QStringLiteral("Женский"))
        .set(QStringLiteral("DATE_PRIK"), QDate(2024, 5, 15))
        .set(QStringLiteral("COMPANY_KOD"), 5)
        .set(QStringLiteral("REGION_KOD"), 1169000000)
        .set(QStringLiteral("NAS_PUNKT_KOD"), 7)
        .set(QStringLiteral("STREET_KOD"), 31)
        .set(QStringLiteral("HOUSE_NUMBER"), 3)
        .set(QStringLiteral("FLAT_NUMBER"), 14)
        .set(QStringLiteral("SOCIAL_STATUS_KOD"), 4)
        .set(QStringLiteral("GIN_HOSP_KOD"), 12)
        .set(QStringLiteral("POLICE_DATE_END"), QDate(2030, 1, 1))
        .set(QStringLiteral("SNILS_KOD"), QStringLiteral("112-233-445 95"))
        .insert();
    // This patient has no patronymic, gender, policy or address, so the bytes of unset fields are
    // compared too.
    core::testing::PatientRow(rows(), 2)
        .name(QStringLiteral("Кузнецов"), QStringLiteral("Пётр"))
        .birthday(QDate(2001, 12, 31))
        .set(QStringLiteral("DATE_PRIK"), QDate(2024, 5, 20))
        .set(QStringLiteral("COMPANY_KOD"), 5)
        .insert();

    ASSERT_EQ(run(), RunOutcome::Finished);
    const QByteArray made = readAll(filePath());
    const QByteArray expected = readAll(QStringLiteral(REGISTRIES_TEST_DATA "/newly-attached-small.dbf"));
    // The size is the header, two records of 212 bytes and the closing byte: 769 + 424 + 1 = 1194.
    // The header matches 23 fields, 32 + 23 * 32 + 1. Being fatal, the check also stops the test
    // when the expected file cannot be read, as two empty arrays would compare equal.
    ASSERT_EQ(expected.size(), 769 + 2 * 212 + 1);
    EXPECT_EQ(made.size(), expected.size());
    // Given both ends, std::mismatch stops at the end of the shorter file, so a position can be
    // reported even when the sizes differ.
    EXPECT_TRUE(made == expected) << "first difference at byte "
                                  << std::mismatch(made.begin(), made.end(), expected.begin(), expected.end()).first
                                         - made.begin();
}

} // namespace
