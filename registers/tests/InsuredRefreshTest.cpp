// Insured-population refresh from the insurer's DBF against the main and
// report-tables databases.
#include "registers/tests/InsurerFile.h"
#include "platform/db/testing/ByHand.h"
#include "registers/InsuredRefresh.h"

#include "core/TDatamod.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <map>
#include <memory>

using platform::db::testing::RowBuilder;
using platform::dbf::DbfCreator;
using platform::dbf::DbfTable;
using platform::ui::MessageButton;

namespace {

// Writes down each call the refresh makes to its host, so a test can check how many there were and
// in what order, with no window.
struct RecordingHost : InsuredRefreshHost
{
    // One line per call, with the number passed where there is one. Only a test reads it, after
    // the refresh has returned.
    QStringList log;
    void ShowFilterOff() override { log << QStringLiteral("filter off"); }
    void ShowPatientCount(int count) override { log << QStringLiteral("count %1").arg(count); }
    void ShowProgress(int maximum) override { log << QStringLiteral("progress %1").arg(maximum); }
    void StepProgress() override { log << QStringLiteral("step"); }
    void FinishProgress() override { log << QStringLiteral("finish"); }
    void HideProgress() override { log << QStringLiteral("hide"); }
    void ShowRecordNumber(int n) override { log << QStringLiteral("record %1").arg(n); }
};

// One insurer record: field name -> value (text, or QDate for dates).
using InsurerRecord = insurer_file::Record;

// Each test puts patients into the database, opens the register's dataset, writes an insurer's
// file and runs the refresh on it. It then compares the tables, the outcome, the messages and the
// host's log.
class InsuredRefreshTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // The base SetUp may have stopped halfway, and the lines below need its data module and
        // connections.
        if (HasFatalFailure())
            return;
        startOnConnections(true);
        // The refresh looks for this report template by its code "Temp" before anything else and
        // does not run without it; the last test deletes the row to show that.
        RowBuilder(dm->SQLConnectF1Tables, QStringLiteral("CAT"))
            .set(QStringLiteral("NPP"), 1)
            .set(QStringLiteral("KODFOLDER"), 0)
            .set(QStringLiteral("KODELMT"), 501)
            .set(QStringLiteral("KODALT"), QStringLiteral("Temp"))
            .insert();
        // An old, known date, so a test can tell a run that recorded today from one that left the
        // date alone.
        platform::db::testing::byHand(dm->SQLConnection1, QStringLiteral("update SYSTEM_OPTIONS set LAST_UPDATE_DATE = '01.01.2020'"));
        // Patients added by the refresh take their IDP from here, clear of the 1 to 3 the tests
        // give by hand.
        dm->SQLConnection1.setGenerator(QStringLiteral("GEN_IDP"), 100);
        previousClinic = CurrentLpuCode;
        // The patients below are attached to this same clinic. That makes them the ones a run may
        // detach when the file lacks them.
        CurrentLpuCode = 12;
    }
    // The clinic code is a global, so the value found by SetUp goes back for the tests that
    // follow.
    void TearDown() override
    {
        CurrentLpuCode = previousClinic;
        DatamodTest::TearDown();
    }

    // Adds a patient of clinic 12 whose last update is long past. The patronymic is the same for
    // everyone, so a test tells people apart by surname, first name, birth date and policy.
    // Without a status the field stays null.
    void patient(int idp, const QString &last, const QString &first, const QDate &birthday, const QString &series,
                 const QString &number, const QVariant &status = {})
    {
        core::testing::PatientRow(db(), idp)
            .code(QString::number(idp))
            .name(last, first, QStringLiteral("Иванович"))
            .birthday(birthday)
            .policy(series, number)
            .set(QStringLiteral("SOCIAL_STATUS_KOD"), status)
            .clinic(12)
            .set(QStringLiteral("UPDATE_DATE"), QDate(2019, 6, 1))
            .insert();
    }
    // Call it after the patients are added and after any change of the command text, since the
    // dataset loads its rows when it opens. The index is chosen as the main window's user would
    // have it, and a run must leave it chosen.
    void openPatients()
    {
        dm->cdsPatient->Open();
        dm->cdsPatient->AddIndex(QStringLiteral("PATIENT_IND"), QStringLiteral("LAST_NAME;FIRST_NAME;MIDDLE_NAME"),
                                 platform::db::IxCaseInsensitive);
        dm->cdsPatient->SetIndexName(QStringLiteral("PATIENT_IND"));
    }

    // Every record gets the birth date 3 February 1980. A patient can be found by name and birth
    // date only if stored with that same date; one born on another day has to be found by the
    // policy.
    static InsurerRecord record(const QString &last, const QString &first, const InsurerRecord &values = {})
    {
        return insurer_file::record(last, first, QDate(1980, 2, 3), values);
    }
    QString writeInsurerFile(const QVector<InsurerRecord> &records) { return insurer_file::write(home.path(), records); }
    // Reads the database directly instead of the open dataset, so it sees what was really written.
    // The column goes into the SQL text as it is, so pass only literals.
    QVariant value(int idp, const char *column)
    {
        return dm->SQLConnection1.scalar(
            QStringLiteral("select %1 from PATIENT where IDP = %2").arg(QString::fromLatin1(column)).arg(idp));
    }
    QVariant lastUpdate()
    {
        return dm->SQLConnection1.scalar(QStringLiteral("select LAST_UPDATE_DATE from SYSTEM_OPTIONS"));
    }

    RecordingHost host;
    // Filled in by the refresh. A test that runs it several times passes the same object, so each
    // run has to reset what the one before it left.
    InsuredRefreshOutcome outcome;
    int previousClinic = 0;
};

TEST_F(InsuredRefreshTest, MatchesUpdatesAddsAndDetachesTheMissing)
{
    // Born in 1970, unlike the file's record, so this patient can only be found by the policy ЯБ
    // 123456.
    patient(1, QStringLiteral("Орлов"), QStringLiteral("Пётр"), QDate(1970, 1, 1), QStringLiteral("ЯБ"),
            QStringLiteral("123456"), 4);
    // The opposite case: the policy differs from the file's, but the birth date is the one the
    // records carry.
    patient(2, QStringLiteral("Соколова"), QStringLiteral("Анна"), QDate(1980, 2, 3), QStringLiteral("X"),
            QStringLiteral("1"));
    // In no record of the file, so the end of the run must detach this patient from the clinic.
    patient(3, QStringLiteral("Ушедший"), QStringLiteral("Иван"), QDate(1960, 5, 5), QStringLiteral("Z"),
            QStringLiteral("9"));
    openPatients();
    // Four records for the four paths: found by policy, new, another clinic's, and found by name.
    // The first two differ by one day in DPOLICY, 30 April and 1 May 2011, which decides whether
    // 77123456 is cut to 123456 or 77654321 stays whole.
    const QString file = writeInsurerFile({
        // Old 8-character number: the stored one is its characters 3-8.
        record(QStringLiteral("Орлов"), QStringLiteral("Пётр"),
               {{"SPOLICY", "ЯБ"}, {"NPOLICY", "77123456"}, {"DPOLICY", QDate(2011, 4, 30)}, {"STATUS", "A"}}),
        // Issued on the day of the change: the number stays whole; new.
        record(QStringLiteral("Новиков"), QStringLiteral("Олег"),
               {{"SPOLICY", "АА"}, {"NPOLICY", "77654321"}, {"DPOLICY", QDate(2011, 5, 1)}, {"STATUS", "5"},
                {"NPNAME", "г. Тамбов, ул. Мира, 1"}, {"COATODIST", "99990680000"}}),
        // Another clinic's record.
        record(QStringLiteral("Чужой"), QStringLiteral("Пётр"), {{"SPOLREF", "0099"}}),
        // Not found by policy, found by name and birth date in another case.
        record(QStringLiteral("СОКОЛОВА"), QStringLiteral("анна"),
               {{"SPOLICY", "НОВ"}, {"NPOLICY", "555"}, {"SECNAME", "ИВАНОВИЧ"}, {"STATUS", "5"}}),
    });
    // Answers the question about the addresses. It has to be queued before the call, because the
    // refresh asks in the middle of its run.
    messages.queueAnswer(MessageButton::No);

    EXPECT_TRUE(RefreshInsuredFromFile(*dm, file, &host, platform::ui::showBox, &outcome));

    // The short number is still stored, so the file's 77123456 was cut before it was compared and
    // written.
    EXPECT_EQ(value(1, "POLICY_NUM"), QVariant(QStringLiteral("123456")));
    EXPECT_EQ(value(1, "SOCIAL_STATUS_KOD"), QVariant(4)); // its policy is older than 30 days
    EXPECT_EQ(value(1, "GENDER"), QVariant(QStringLiteral("Мужской")));
    EXPECT_EQ(value(1, "MY_HOSPITAL_KOD"), QVariant(12));
    // Found by name, the patient takes the new policy and also the file's spelling of the surname,
    // in capitals.
    EXPECT_EQ(value(2, "POLICY_SERIA"), QVariant(QStringLiteral("НОВ")));
    EXPECT_EQ(value(2, "LAST_NAME"), QVariant(QStringLiteral("СОКОЛОВА")));
    // Three patients and the one new. A fifth would mean that the other clinic's record was added
    // or that someone was not recognised.
    EXPECT_EQ(dm->SQLConnection1.scalar(QStringLiteral("select count(*) from PATIENT")).toInt(), 4);
    const auto added = dm->SQLConnection1.query(QStringLiteral(
        "select POLICY_NUM, SOCIAL_STATUS_KOD, REGION_KOD, FULL_ADDRESS, FAKT_ADRES, IS_UPDATE, KOD_PATIENT, IDP "
        "from PATIENT where LAST_NAME = 'Новиков'"));
    ASSERT_EQ(added.rows.size(), 1);
    EXPECT_EQ(added.rows[0][0], QVariant(QStringLiteral("77654321")));
    EXPECT_EQ(added.rows[0][1], QVariant(2)); // status 5 maps to 2
    // The file's eleven digits 99990680000 end up as nine, one 9 fewer in front and one 0 fewer at
    // the end.
    EXPECT_EQ(added.rows[0][2], QVariant(999068000));
    EXPECT_EQ(added.rows[0][3], QVariant(QStringLiteral("г. Тамбов, ул. Мира, 1")));
    // The file gives one address, and a new patient gets it in both address fields.
    EXPECT_EQ(added.rows[0][4], added.rows[0][3]);
    EXPECT_EQ(added.rows[0][5], QVariant(1));
    // The patient's code repeats the generated IDP.
    EXPECT_EQ(added.rows[0][6].toString(), added.rows[0][7].toString());

    // The clinic's patient missing from the file lost the attachment.
    EXPECT_EQ(value(3, "MY_HOSPITAL_KOD"), QVariant(0));
    EXPECT_EQ(lastUpdate(), QVariant(QDate::currentDate()));

    // The two patients found count as changes and the one inserted as added. The detached patient
    // is in neither number.
    EXPECT_EQ(outcome.changes, 2);
    EXPECT_EQ(outcome.added, 1);
    // Each new patient is listed as surname, first name, patronymic, birth date as text, series
    // and number.
    EXPECT_EQ(outcome.newPatients,
              (QVector<QStringList>{{QStringLiteral("Новиков"), QStringLiteral("Олег"), QStringLiteral("Иванович"),
                                     QStringLiteral("03.02.1980"), QStringLiteral("АА"), QStringLiteral("77654321")}}));
    EXPECT_EQ(outcome.protocolEvents, 1);
    EXPECT_TRUE(outcome.protocolText.endsWith(QStringLiteral("\nИтого дубликатов записей: 1\n")));
    EXPECT_TRUE(outcome.completed);
    EXPECT_EQ(messages.texts().last(),
              QStringLiteral("Успешное завершение актуализации данных:\nИзменений - 2\nНовых     - 1"));
    // One step per record of the file, the other clinic's included, so the progress reaches its
    // end.
    EXPECT_EQ(host.log.count(QStringLiteral("step")), 4);
    EXPECT_EQ(host.log.first(), QStringLiteral("filter off"));
    EXPECT_EQ(host.log.last(), QStringLiteral("hide"));
    // The user's sort order and the flag for a running refresh must be back as they were, or the
    // main window would go on in the state of the run.
    EXPECT_EQ(dm->cdsPatient->IndexName(), QStringLiteral("PATIENT_IND"));
    EXPECT_FALSE(dm->BulkRefreshActive);
}

TEST_F(InsuredRefreshTest, APartialListIsWalkedAsTheWholeRegisterAndComesBack)
{
    // A hospital workstation lists only the patients in a stay: the others
    // must still be found, not added a second time.
    patient(1, QStringLiteral("Орлов"), QStringLiteral("Пётр"), QDate(1970, 1, 1), QStringLiteral("ЯБ"),
            QStringLiteral("123456"));
    patient(2, QStringLiteral("Соколова"), QStringLiteral("Анна"), QDate(1980, 2, 3), QStringLiteral("X"),
            QStringLiteral("1"));
    // Only patient 2 is in a stay, so Орлов, the one the file holds, is missing from the list
    // below.
    platform::db::testing::byHand(dm->SQLConnection1, QStringLiteral("update PATIENT set IS_STAC = 1 where IDP = 2"));
    const QString partial = QStringLiteral("select * from PATIENT where IS_STAC > 0");
    // Set before the dataset is opened, so that it loads the short list.
    dm->sdsPatient->SetCommandText(partial);
    openPatients();
    // Makes sure the list really is partial; with both patients loaded the test would prove
    // nothing.
    ASSERT_EQ(dm->cdsPatient->RecordCount(), 1);
    const QString file = writeInsurerFile(
        {record(QStringLiteral("Орлов"), QStringLiteral("Пётр"), {{"SPOLICY", "ЯБ"}, {"NPOLICY", "123456"}})});
    messages.queueAnswer(MessageButton::No);

    EXPECT_TRUE(RefreshInsuredFromFile(*dm, file, &host, platform::ui::showBox, &outcome));

    // Орлов was found although not listed: one change, nobody added, still two patients in the
    // table.
    EXPECT_EQ(outcome.added, 0);
    EXPECT_EQ(outcome.changes, 1);
    EXPECT_EQ(dm->SQLConnection1.scalar(QStringLiteral("select count(*) from PATIENT")).toInt(), 2);
    // The run widened the query to walk the whole register and has to put the user's own back,
    // text and rows alike.
    EXPECT_EQ(dm->sdsPatient->CommandText(), partial);
    EXPECT_EQ(dm->cdsPatient->RecordCount(), 1);
    EXPECT_TRUE(outcome.completed);
    EXPECT_FALSE(messages.texts().isEmpty());
}

TEST_F(InsuredRefreshTest, ASecondPatientWithTheFilesPolicyIsListedAsADuplicate)
{
    patient(1, QStringLiteral("Орлов"), QStringLiteral("Пётр"), QDate(1970, 1, 1), QStringLiteral("ЯБ"),
            QStringLiteral("123456"));
    // Another person with the same series and number, which makes the file's policy fit two
    // patients.
    patient(2, QStringLiteral("Орлов"), QStringLiteral("Павел"), QDate(1971, 1, 1), QStringLiteral("ЯБ"),
            QStringLiteral("123456"));
    openPatients();
    const QString file = writeInsurerFile(
        {record(QStringLiteral("Орлов"), QStringLiteral("Пётр"), {{"SPOLICY", "ЯБ"}, {"NPOLICY", "123456"}})});
    messages.queueAnswer(MessageButton::No);

    EXPECT_TRUE(RefreshInsuredFromFile(*dm, file, &host, platform::ui::showBox, &outcome));

    // The run still counts as done: a duplicate in the register is reported in the protocol for
    // someone to sort out and does not refuse the file.
    EXPECT_EQ(outcome.protocolEvents, 1);
    EXPECT_TRUE(outcome.protocolText.contains(QStringLiteral("Орлов Пётр Иванович 2  ЯБ  123456\n")))
        << outcome.protocolText.toStdString();
    EXPECT_TRUE(outcome.protocolText.startsWith(QStringLiteral("Обнаруженные дубликаты записей\"     ")));
}

TEST_F(InsuredRefreshTest, AnUnreadableFileChangesNothing)
{
    patient(1, QStringLiteral("Орлов"), QStringLiteral("Пётр"), QDate(1970, 1, 1), QStringLiteral("ЯБ"),
            QStringLiteral("123456"));
    openPatients();
    bool scrolled = false;
    // Set before the run, because the refresh works on this same dataset and must leave its
    // handler in place afterwards.
    dm->cdsPatient->AfterScroll = [&](platform::db::ClientDataSet &) { scrolled = true; };

    // True does not mean that data was loaded; it is returned for a file that could not be opened
    // too. Whether the refresh went through is told by outcome.completed.
    EXPECT_TRUE(RefreshInsuredFromFile(*dm, QDir(home.path()).filePath(QStringLiteral("none.dbf")), &host, platform::ui::showBox, &outcome));

    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не удалось открыть файл DBF")});
    // The date must stay old, or the register would look refreshed when it was not.
    EXPECT_EQ(lastUpdate(), QVariant(QDate(2020, 1, 1)));
    EXPECT_EQ(value(1, "MY_HOSPITAL_KOD"), QVariant(12)); // no PRIKEND
    EXPECT_FALSE(outcome.completed);
    EXPECT_FALSE(dm->BulkRefreshActive);
    // Controls left disabled would freeze the patient grid on the screen, so the early way out has
    // to enable them as well.
    EXPECT_FALSE(dm->cdsPatient->ControlsDisabled());
    dm->cdsPatient->Last();
    EXPECT_TRUE(scrolled); // its handlers are back
}

// PRIKEND detaches every patient the run did not touch: a file that holds
// nobody of this clinic, a record of it without its policy, unreadable or
// repeating a policy, or one the database refuses, detaches nobody and
// changes nothing, even what the records before it would have changed.
TEST_F(InsuredRefreshTest, ARefusedFileDetachesNobodyAndChangesNothing)
{
    // All three belong to the clinic. Any detaching by a refused file would therefore show in the
    // clinic column of the snapshot.
    patient(1, QStringLiteral("Орлов"), QStringLiteral("Пётр"), QDate(1970, 1, 1), QStringLiteral("ЯБ"),
            QStringLiteral("123456"));
    patient(2, QStringLiteral("Соколова"), QStringLiteral("Анна"), QDate(1980, 2, 3), QStringLiteral("X"),
            QStringLiteral("1"));
    patient(3, QStringLiteral("Ушедший"), QStringLiteral("Иван"), QDate(1960, 5, 5), QStringLiteral("Z"),
            QStringLiteral("9"));
    openPatients();
    // A picture of the table as text, one line per patient. The clinic and the update date are in
    // it, so a patient merely touched by a run shows as a difference.
    const auto patients = [this] {
        QStringList out;
        for (const auto &r : dm->SQLConnection1.query(QStringLiteral(
                 "select IDP, LAST_NAME, POLICY_NUM, MY_HOSPITAL_KOD, UPDATE_DATE from PATIENT order by IDP")).rows) {
            QStringList cells;
            for (const QVariant &v : r)
                cells << v.toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    };
    const QStringList before = patients();
    // The file's birth date of the clinic's record, made unreadable.
    const auto unreadableBirthDate = [](const QString &file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        EXPECT_TRUE(bytes.contains("19800203"));
        bytes.replace("19800203", "19801399");
        // Reading left the position at the end; without going back the bytes would be appended and
        // the old date would stay.
        f.seek(0);
        f.write(bytes);
        return file;
    };
    // Said when no record of the clinic is left to load, whether the file is empty or holds only
    // others' patients.
    const QString nothing = QStringLiteral("Данные не актуализированы: в файле нет ни одной записи для загрузки, "
                                           "прежние данные сохранены.");
    const QString oneOfTwo = QStringLiteral("Данные не актуализированы: отклонено записей 1 из 2, прежние данные сохранены.");
    // A good record for patient 1. Placed first in several cases, it would change that patient if
    // a refused file were applied in part.
    const InsurerRecord orlov
        = record(QStringLiteral("Орлов"), QStringLiteral("Пётр"), {{"SPOLICY", "ЯБ"}, {"NPOLICY", "123456"}});
    // Both records of the unreadable case have a broken date, yet its message says 1 of 1, since
    // another clinic's record is not counted. The last case has a surname of 35 letters: a file
    // field of 40 holds it, but the register does not, so only the database can refuse it.
    const struct
    {
        const char *what;
        QVector<InsurerRecord> records;
        bool unreadable;
        QString said; // the one message, or how it begins
        // Cases that do not give a width get the usual 30.
        int surnameWidth = 30; // wider: the register refuses the surname
    } cases[] = {
        {"no record", {}, false, nothing},
        {"another clinic's records only",
         {record(QStringLiteral("Чужой"), QStringLiteral("Пётр"), {{"SPOLREF", "0099"}}),
          record(QStringLiteral("Чужая"), QStringLiteral("Анна"), {{"SPOLREF", "0099"}, {"SWCONREF", "0098"}})},
         false,
         nothing},
        {"the clinic's record unreadable",
         {record(QStringLiteral("Соколова"), QStringLiteral("Анна"), {{"SPOLICY", "X"}, {"NPOLICY", "1"}}),
          record(QStringLiteral("Чужой"), QStringLiteral("Пётр"), {{"SPOLREF", "0099"}})},
         true,
         QStringLiteral("Данные не актуализированы: отклонено записей 1 из 1, прежние данные сохранены.")},
        {"a record without its policy number",
         {orlov, record(QStringLiteral("Соколова"), QStringLiteral("Анна"), {{"SPOLICY", "X"}})},
         false,
         oneOfTwo},
        {"a policy twice",
         {orlov, record(QStringLiteral("Орлова"), QStringLiteral("Анна"), {{"SPOLICY", "ЯБ"}, {"NPOLICY", "123456"}})},
         false,
         oneOfTwo},
        {"a record the database refuses after one it took",
         {orlov, record(QString(35, QChar(0x0416)), QStringLiteral("Анна"), {{"SPOLICY", "Q"}, {"NPOLICY", "7"}})},
         false,
         oneOfTwo,
         40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Only this case's messages may be left, since the last one is compared below.
        messages.clear();
        // The file has the same name in every case, so the previous one is removed before the next
        // is written, perhaps with another field width.
        QFile::remove(QDir(home.path()).filePath(QStringLiteral("insur.dbf")));
        // The writer is called directly because the fixture's shortcut takes no surname width.
        QString file = insurer_file::write(home.path(), c.records, c.surnameWidth);
        if (c.unreadable)
            file = unreadableBirthDate(file);
        // Only a file found valid asks about the addresses.
        if (c.surnameWidth > 30)
            messages.queueAnswer(MessageButton::No);

        EXPECT_TRUE(RefreshInsuredFromFile(*dm, file, &host, platform::ui::showBox, &outcome));

        // The last message is the one to compare: in the database's case the question about the
        // addresses comes before it.
        const QStringList said = messages.texts();
        ASSERT_FALSE(said.isEmpty());
        EXPECT_TRUE(said.last().startsWith(c.said)) << said.last().toStdString();
        // Compared after every case with the same first snapshot, so a change made by one case
        // would also show in those after it.
        EXPECT_EQ(patients(), before);
        EXPECT_EQ(lastUpdate(), QVariant(QDate(2020, 1, 1)));
        EXPECT_FALSE(outcome.completed);
        // Nothing may be counted either: in the last case Орлов had been taken before the refusal,
        // and that change was undone.
        EXPECT_EQ(outcome.added + outcome.changes, 0);
        EXPECT_FALSE(dm->BulkRefreshActive);
        // An open transaction would hold the undone changes and carry over into the next case.
        EXPECT_FALSE(dm->SQLConnection1.inTransaction());
    }
}

TEST_F(InsuredRefreshTest, WithoutTheTemplateNothingRuns)
{
    // Takes away the only template row, the one SetUp added.
    platform::db::testing::byHand(dm->SQLConnectF1Tables, QStringLiteral("delete from CAT"));
    openPatients();

    // False marks a run that never began, unlike the refused files above, which return true. The
    // file here is empty, but its content does not come into play.
    EXPECT_FALSE(RefreshInsuredFromFile(*dm, writeInsurerFile({}), &host, platform::ui::showBox, &outcome));

    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не найден бланк для отчета (таблица с кодом \"Temp\")")});
    // The template is checked before the host hears anything, so the main window keeps its filter
    // and shows no progress bar.
    EXPECT_TRUE(host.log.isEmpty());
    EXPECT_EQ(lastUpdate(), QVariant(QDate(2020, 1, 1)));
}

} // namespace
