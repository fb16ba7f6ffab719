// The new visit's policy check: the candidate among the person's records of
// full.dbf, the comparison with the patient, and the whole check over a
// file beside the report-tables backup path.
#include "visits/PolicyCheck.h"
#include "platform/db/testing/ByHand.h"
#include "visits/tests/VisitEditorFixture.h"

#include "core/CurrentPatient.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/ui/Messages.h"

#include <QDir>
#include <QFile>

#include <map>

using namespace visits;
using namespace visits::testing;

namespace {

// Company is fixed at "5", which no candidate test looks at. An empty `out` stands for a person
// still in the register. Callers give the number with two leading blanks.
FullListRecord rec(const QString &series, const QString &number, const QDate &end, const QString &out = {},
                   const QString &attachment = QStringLiteral("0012"))
{
    return {series, number, QStringLiteral("5"), end, out, attachment};
}

TEST(PolicyCandidateTest, TheRecordStillInTheRegisterWithTheLatestEndWins)
{
    const QDate early(2023, 1, 1), late(2025, 1, 1);
    const struct
    {
        // Printed with each failed check, since the cases share one loop and the line number alone
        // would not tell them apart.
        const char *name;
        QVector<FullListRecord> records;
        QString number;
    } cases[] = {
        {"one left, a later one not: the later", {rec("1", "  AA111111", late, "7"), rec("1", "  AA222222", early)}, "222222"},
        {"two not left: the later end", {rec("1", "  AA111111", early), rec("1", "  AA222222", late)}, "222222"},
        {"two not left, the first later: the first", {rec("1", "  AA111111", late), rec("1", "  AA222222", early)}, "111111"},
        {"a later left one is skipped", {rec("1", "  AA111111", early), rec("1", "  AA222222", late, "3")}, "111111"},
        {"only left ones: the first", {rec("1", "  AA111111", early, "3"), rec("1", "  AA222222", late, "3")}, "111111"},
    };
    for (const auto &c : cases) {
        const auto candidate = ChoosePolicyCandidate(c.records);
        // Stops the test before the dereference on the next line when no candidate came back.
        ASSERT_TRUE(candidate) << c.name;
        EXPECT_EQ(candidate->number, c.number) << c.name;
    }
    // An empty list gives no candidate, unlike a list of records that have all left the register,
    // where the first is still taken.
    EXPECT_FALSE(ChoosePolicyCandidate({}));
}

TEST(PolicyCandidateTest, NumberIsSixCharactersFromTheThirdOfTheTrimmedText)
{
    // Trimming leaves "AB123456"; skipping two characters and taking six gives "123456".
    const auto candidate = ChoosePolicyCandidate({rec("77", "  AB123456", QDate(2025, 1, 1))});
    ASSERT_TRUE(candidate);
    EXPECT_EQ(candidate->number, QStringLiteral("123456"));
}

TEST(PolicyCandidateTest, ComparisonWithThePatient)
{
    // Series and attachment carry leading zeros here, while the patient's side is given as "77"
    // and 12, so the comparison has to go by numeric value.
    const PolicyCandidate candidate{QStringLiteral("0077"), QStringLiteral("123456"), QStringLiteral("5"),
                                    QDate(2025, 1, 1), QString(), QStringLiteral("0012")};
    EXPECT_EQ(ComparePolicy(QStringLiteral("77"), QStringLiteral("123456"), 12, candidate), PolicyVerdict::Same);
    // Attachment 3 against "0012": policy series and number agree, so the attachment alone is
    // reported.
    EXPECT_EQ(ComparePolicy(QStringLiteral("77"), QStringLiteral("123456"), 3, candidate),
              PolicyVerdict::AttachmentOnly);
    // One differing part is enough: first the series 78 against 0077, then the number's last
    // digit. The attachment agrees in both, so it cannot be the cause.
    EXPECT_EQ(ComparePolicy(QStringLiteral("78"), QStringLiteral("123456"), 12, candidate), PolicyVerdict::Differs);
    EXPECT_EQ(ComparePolicy(QStringLiteral("77"), QStringLiteral("123457"), 12, candidate), PolicyVerdict::Differs);
    // A series that is no number ends the check.
    EXPECT_EQ(ComparePolicy(QStringLiteral("АБ"), QStringLiteral("123456"), 12, candidate), PolicyVerdict::Unreadable);
    // The question quotes the series as the candidate holds it, with its zeros, though the
    // comparison ignored them.
    EXPECT_EQ(PolicyQuestion(candidate),
              QStringLiteral("Серия и номер полиса не совпадают!\rЗаменить на: серия 0077 номер 123456 ?"));
}

// ---- The whole check -------------------------------------------------------------

using Record = std::map<QString, QVariant>;

// Stores a patient that matches writeFull's default record, so each test overrides just the
// columns it is about, calls run() and reads the PATIENT row back through stored().
class PolicyCheckTest : public VisitEditorTest
{
protected:
    void SetUp() override
    {
        VisitEditorTest::SetUp();
        addBooks();
        // Series 77, number 123456, company 5 and attachment 12 are what writeFull's defaults
        // amount to after the number is cut and the zeros are dropped.
        platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET POLICY_SERIA = '77', POLICY_NUM = '123456', COMPANY_KOD = 5, "
                                      "MY_HOSPITAL_KOD = 12 WHERE IDP = 1"));
        // Comes after the update, so that the opened patient carries the new policy columns.
        openPatient();
        // Just the folder of this path matters here: tab.fdb itself is not created, and the check
        // looks for full.dbf next to it.
        dm->BackupPathTab = home.filePath(QStringLiteral("backup/tab.fdb"));
        QDir(home.path()).mkpath(QStringLiteral("backup"));
        // The user asks for the check.
        ClientDataSet *initial = dm->dataSet(QStringLiteral("cdsInitialValues"));
        // The data set may be closed or empty at this point. A field can be set only in a row
        // being added or edited, hence Append or Edit before CHFULL is written.
        if (!initial->Active())
            initial->Open();
        if (initial->IsEmpty())
            initial->Append();
        else
            initial->Edit();
        initial->FieldByName(QStringLiteral("CHFULL")).SetAsInteger(1);
        initial->Post();
    }
    // The missing-file test expects a message naming "full.dbf", so the tests also need the lookup
    // to find the file whatever the case of its name.
    QString fullPath() const { return home.filePath(QStringLiteral("backup/FULL.DBF")); }
    // full.dbf (named in capitals) with Петров Иван Иванович's records.
    void writeFull(const QVector<Record> &records)
    {
        platform::dbf::DbfCreator creator;
        creator.addFields({"FIRSTNAME;C;30", "NAME;C;30", "SECNAME;C;30", "DATEBDAY;D;8", "SPOLICY;C;10",
                           "NPOLICY;C;16", "CMOCOD;N;5", "ENDPOLICY;D;8", "CODOUT;C;3", "SPOLREF;C;4"});
        // A failed ASSERT leaves this helper but not the calling test, which would go on to run()
        // without the table.
        ASSERT_TRUE(creator.create(fullPath()));
        platform::dbf::DbfTable table;
        table.open(fullPath(), platform::dbf::DbfTable::Access::ReadWrite, platform::dbf::DbfTable::Share::Exclusive);
        for (const Record &given : records) {
            // CODOUT has no default, so a record counts as still in the register unless the test
            // gives it a code.
            Record r{{"FIRSTNAME", QStringLiteral("ПЕТРОВ")}, {"NAME", QStringLiteral("ИВАН")},
                     {"SECNAME", QStringLiteral("ИВАНОВИЧ")},  {"DATEBDAY", QDate(1970, 5, 1)},
                     {"SPOLICY", QStringLiteral("77")},       {"NPOLICY", QStringLiteral("  AB123456")},
                     {"CMOCOD", QStringLiteral("5")},         {"ENDPOLICY", QDate(2030, 1, 1)},
                     {"SPOLREF", QStringLiteral("0012")}};
            // Assignment replaces a default of the same name, where insert would keep it.
            for (const auto &[k, v] : given)
                r[k] = v;
            table.append();
            for (const auto &[name, value] : r) {
                // The date columns go through setDate; the rest, the numeric CMOCOD included, are
                // written as text.
                if (value.typeId() == QMetaType::QDate)
                    table.setDate(name, value.toDate());
                else
                    table.setString(name, value.toString());
            }
            table.post();
        }
        // The table was opened exclusively, so it has to be closed before run() opens the same
        // file.
        table.close();
    }
    // As the new-visit opener runs it: the replacement asked, its box shown.
    PolicyCheckOutcome run()
    {
        // The yes/no question is asked inside the check through the function passed in, while a
        // closing message comes back in result.box and is left to the caller to show. Both end up
        // in `messages`.
        const PolicyCheckResult result = RunPolicyCheck(*dm, platform::ui::showBox);
        if (result.box)
            platform::ui::showBox(*result.box);
        return result.outcome;
    }
    QVariant stored(const char *column)
    {
        // A column name cannot be a bound parameter, so it is put into the text of the statement.
        return scalar(QStringLiteral("SELECT %1 FROM PATIENT WHERE IDP = 1").arg(QString::fromLatin1(column)));
    }
};

TEST_F(PolicyCheckTest, SamePolicyAnotherAttachmentIsCorrectedWithoutAQuestion)
{
    // Series and number match the patient and 0031 differs from 12, which gives the
    // attachment-only verdict: 31 is written with no box.
    writeFull({{{"SPOLREF", QStringLiteral("0031")}}});
    EXPECT_EQ(run(), PolicyCheckOutcome::Compared);
    EXPECT_TRUE(messages.records().empty());
    EXPECT_EQ(stored("MY_HOSPITAL_KOD").toInt(), 31);
    EXPECT_EQ(stored("POLICY_NUM").toString(), QStringLiteral("123456"));
}

TEST_F(PolicyCheckTest, AnotherPolicyIsReplacedOnYes)
{
    // The first record has left the register; the later one is compared.
    writeFull({{{"NPOLICY", QStringLiteral("  AB123456")}, {"CODOUT", QStringLiteral("1")}},
               {{"SPOLICY", QStringLiteral("78")}, {"NPOLICY", QStringLiteral("  CD654321")},
                {"CMOCOD", QStringLiteral("7")}, {"ENDPOLICY", QDate(2031, 6, 30)}, {"SPOLREF", QStringLiteral("0040")}}});
    // Queued beforehand, because the box is answered while run() is still working.
    messages.queueAnswer(platform::ui::MessageButton::Yes);
    // Clears what the current patient held, so the policy end read afterwards can come only from
    // this run.
    currentPatient().Reset();
    EXPECT_EQ(run(), PolicyCheckOutcome::Compared);
    // The card is told the new policy's end.
    EXPECT_EQ(currentPatient().PolicyEnd().toDate(), QDate(2031, 6, 30));
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text,
              QStringLiteral("Серия и номер полиса не совпадают!\rЗаменить на: серия 78 номер 654321 ?"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Подтверждение"));
    EXPECT_EQ(stored("POLICY_SERIA").toString(), QStringLiteral("78"));
    // "  CD654321" goes through the same trimming and cutting as in the candidate tests, and the
    // cut number is what gets stored.
    EXPECT_EQ(stored("POLICY_NUM").toString(), QStringLiteral("654321"));
    EXPECT_EQ(stored("COMPANY_KOD").toInt(), 7);
    EXPECT_EQ(stored("POLICE_DATE_END").toDate(), QDate(2031, 6, 30));
    EXPECT_EQ(stored("MY_HOSPITAL_KOD").toInt(), 40);
}

TEST_F(PolicyCheckTest, AnotherPolicyStaysOnNo)
{
    // The series alone differs from the patient's 77, which is enough for the question.
    writeFull({{{"SPOLICY", QStringLiteral("78")}}});
    messages.queueAnswer(platform::ui::MessageButton::No);
    EXPECT_EQ(run(), PolicyCheckOutcome::Compared);
    EXPECT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(stored("POLICY_SERIA").toString(), QStringLiteral("77"));
}

// Three states of one file in turn: a good table without the person, a file that is no table, and
// no file. Messages are cleared between the steps so that each count starts from zero.
TEST_F(PolicyCheckTest, MissingPersonMissingFileAndDamagedFile)
{
    // The first name differs from the patient's while surname, patronymic and birth date stay, so
    // one differing name part is enough to miss the person.
    writeFull({{{"NAME", QStringLiteral("ПЁТР")}}});
    EXPECT_EQ(run(), PolicyCheckOutcome::PatientMissing);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Пациент в полной базе ТФОМС отсутствует!"));
    // A person missing from the register does not keep the visit editor from opening; an
    // unreadable or missing file does.
    EXPECT_TRUE(OpensEditor(PolicyCheckOutcome::PatientMissing));
    messages.clear();

    QFile damaged(fullPath());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not a table");
    // Closing flushes the text to disk before the check opens the file.
    damaged.close();
    EXPECT_EQ(run(), PolicyCheckOutcome::FileUnreadable);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Ошибка открытия файла DBF"));
    EXPECT_FALSE(OpensEditor(PolicyCheckOutcome::FileUnreadable));
    messages.clear();

    QFile::remove(fullPath());
    EXPECT_EQ(run(), PolicyCheckOutcome::FileMissing);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text,
              QStringLiteral("Файл \"") + home.filePath(QStringLiteral("backup/full.dbf")) + QStringLiteral("\" отсутствует!"));
    EXPECT_FALSE(OpensEditor(PolicyCheckOutcome::FileMissing));
}

TEST_F(PolicyCheckTest, InsurerOver99OrARefreshedPatientIsNotChecked)
{
    // No file at all: a check would say so.
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET COMPANY_KOD = 100 WHERE IDP = 1"));
    // The patient is opened again so that the check sees company 100 and not the 5 read in SetUp.
    openPatient();
    EXPECT_EQ(run(), PolicyCheckOutcome::Skipped);

    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE SYSTEM_OPTIONS SET LAST_UPDATE_DATE = '2024-02-01'"));
    // The company goes back to 5, so the equal dates are the one reason left to skip the check.
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET COMPANY_KOD = 5, UPDATE_DATE = '2024-02-01' WHERE IDP = 1"));
    // The options were read with the old date; closing the data set makes the next use read the
    // new one.
    dm->dataSet(QStringLiteral("cdsSystemOptions"))->Close();
    openPatient();
    EXPECT_EQ(run(), PolicyCheckOutcome::Skipped);
    // Covers both runs, since nothing cleared the messages between them.
    EXPECT_TRUE(messages.records().empty());
}

} // namespace
