// The collecting database: clearing it for a register, then importing a
// clinic's archive into it (the clinic's own export of the same database).
#include "ExchangeFixture.h"
#include "platform/db/testing/ByHand.h"

#include "exchange/ExchangeCommands.h"
#include "exchange/TListFM.h"
#include "core/InsuredRefreshHost.h"
#include "patients/api/MainWindowLinks.h"
#include "reports/api/ReportLinks.h"
#include "core/Registry.h"
#include "platform/db/Transaction.h"
#include "platform/zip/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>

using namespace exchange;
using namespace exchange::testing;

// Clears the database for a register, then imports a clinic's package into it, with one Firebird
// database playing both the clinic and the collecting side. The import fixtures store clinic 3 and
// its rows, call start(), export, clear, and leave the archive's path in zipPath. Clearing removes
// the source rows, so what the tests find afterwards came from the archive or was added later. The
// message list is emptied before the import, so that an empty list proves a silent run. The long
// import tests also act from inside the import through its progress bar.
TEST_F(ExchangeTest, ClearingForStrokeEmptiesTheDatabaseAndSwitchesTheClinic)
{
    ownClinic(2);
    agPatient(7, 2);
    // Rows that hang on patient 7, so that the clearing has to empty dependent tables as well as
    // PATIENT.
    row(QStringLiteral("PAT_RREGNANCY")).set(QStringLiteral("IDP"), 7).insert();
    row(QStringLiteral("ANALSELF")).set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 7).insert();
    start();
    messages.queueAnswer(platform::ui::MessageButton::Yes);
    ASSERT_TRUE(registry().Run(QStringLiteral("acClearMITablesData"), nullptr));

    EXPECT_EQ(messages.records().front().text, QStringLiteral("Вы действительно хотите удалить ВСЕ данные пациентов ?"));
    EXPECT_EQ(messages.records().front().defaultButton, platform::ui::MessageButton::No);
    EXPECT_EQ(messages.texts().at(1), QStringLiteral("Успешное завершение удаления данных"));
    // The code depends on the register: stroke gives 99990299, hypertension 99990099 further down.
    // The stored setting and the value in memory have to change together.
    EXPECT_EQ(stat().ReadString(QStringLiteral("MY_HOSPITAL"), QStringLiteral("KOD_HOSPITAL"), {}),
              QStringLiteral("99990299"));
    EXPECT_EQ(CurrentLpuCode, 99990299);
    EXPECT_TRUE(dm->IsConnected());
    for (const char *table : {"PATIENT", "PAT_RREGNANCY", "ANALSELF"})
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QString::fromLatin1(table))), 0) << table;
    // The database held patient 7 before, so a 1 here shows that the key source was reset and did
    // not go on from the old keys.
    EXPECT_EQ(scalar(QStringLiteral("SELECT F_ID FROM PATIENT_GEN_ID")).toInt(), 1) << "a new patient gets key 1";
}

TEST_F(ExchangeTest, FailingClearingRollsBackAndKeepsTheSettings)
{
    ownClinic(2);
    agPatient(7, 2);
    // The row is needed for the failure: a row trigger fires once for each deleted row, so an
    // empty DOCTORS table would be cleared without an error.
    core::testing::DoctorRow(rows(), 1).name(QStringLiteral("Сидоров")).insert();
    rows().execute(QStringLiteral("CREATE EXCEPTION E_KEEP 'врачи остаются'"));
    rows().execute(QStringLiteral("CREATE TRIGGER KEEP_DOCTORS FOR DOCTORS BEFORE DELETE AS BEGIN EXCEPTION E_KEEP; END"));
    start();
    // Calls the routine directly, past the command and its question, so no answer is queued and
    // the error is the only message.
    ClearRegisterDB(*dm, PackageKind::Hypertension);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Ошибка при удалении АГ-данных :\n\nEDatabaseError\n")))
        << messages.texts().first().toStdString();
    EXPECT_EQ(stat().ReadString(QStringLiteral("MY_HOSPITAL"), QStringLiteral("KOD_HOSPITAL"), {}), QStringLiteral("2"));
    EXPECT_EQ(CurrentLpuCode, 2);
    // The patient is still there, so a failure in one table undoes the deletions in the others
    // too.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT")), 1);
}

class ImportTest : public ExchangeTest
{
protected:
    // Clinic 3's register exported, then the database cleared as the
    // hypertension collecting database; the archive stays.
    void exportAndClear()
    {
        ownClinic(3);
        agPatient(7, 3);
        // A key of seven digits, one more than the six that shorter keys are padded to when the
        // clinic's code is put in front.
        agPatient(1234567, 3, QStringLiteral("Семизначный"));
        // All visits share an input date within the exported March, so only the handle and the
        // visit date decide which are taken.
        const QDate input(2024, 3, 10);
        visit(1234567, 7, 2, QDate(1995, 6, 1), input);  // any date with a handle above 1
        visit(20, 7, 0, QDate(2024, 3, 1), input);       // no handle: never read
        visit(21, 7, 1, QDate(1999, 12, 31), input);     // handle 1 before 2000
        visit(22, 7, 1, QDate(2000, 1, 1), input);       // handle 1 from 2000
        visit(23, 1234567, 1, QDate(2024, 3, 1), input);
        row(QStringLiteral("VISITS_AG")).set(QStringLiteral("IDV"), 1234567).set(QStringLiteral("PATIENT_ID"), 7).insert();
        // Two diagnoses on one visit and one on another: the first visit's key must appear twice
        // in DISEASES after the import.
        core::testing::DiagnosisRow(rows(), 100, 1234567, 7, QStringLiteral("I10")).insert();
        core::testing::DiagnosisRow(rows(), 101, 1234567, 7, QStringLiteral("I11")).insert();
        core::testing::DiagnosisRow(rows(), 102, 23, 1234567, QStringLiteral("I12")).insert();
        row(QStringLiteral("DISPENSARY")).set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 7).insert();
        start();
        runExport(QStringLiteral("acAGToXML"), QDate(2024, 3, 1), QDate(2024, 3, 31));
        zipPath = archive(QStringLiteral("AG"), 3);
        ASSERT_TRUE(QFile::exists(zipPath));
        ClearRegisterDB(*dm, PackageKind::Hypertension);
        ASSERT_EQ(CurrentLpuCode, 99990099);
        // Drops the messages of the export and the clearing, so that a test can demand that the
        // import itself says nothing.
        messages.clear();
    }
    // Returns the first column as text, in the order the query gives. ORDER BY therefore sorts as
    // numbers, which puts 4000001 before 31234567 although text order would not.
    QStringList keys(const QString &sql)
    {
        QStringList out;
        for (const auto &r : rows().query(sql).rows)
            out << r.at(0).toString();
        return out;
    }
    QString zipPath;
};

TEST_F(ImportTest, PackageReadTwiceGivesTheSameRowsUnderClinicKeys)
{
    exportAndClear();
    ImportArchive(*dm, PackageKind::Hypertension, zipPath);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
    const QStringList patients = keys(QStringLiteral("SELECT IDP FROM PATIENT ORDER BY IDP"));
    // The new key is the clinic's code followed by the old key padded to six digits: 7 becomes 3
    // and 000007, 1234567 becomes 31234567. Adding 3000000 to the long key would give 4234567,
    // which is what clinic 4's key 234567 becomes.
    EXPECT_EQ(patients, (QStringList{"3000007", "31234567"}));
    const QStringList visits = keys(QStringLiteral("SELECT IDV FROM VISITS ORDER BY IDV"));
    // Of the five visits, 20 is missing for having no handle and 21 for having handle 1 before
    // 2000. The 1995 visit stays because its handle is 2.
    EXPECT_EQ(visits, (QStringList{"3000022", "3000023", "31234567"}));
    EXPECT_EQ(keys(QStringLiteral("SELECT VISIT_ID FROM DISEASES ORDER BY VISIT_ID")),
              (QStringList{"3000023", "31234567", "31234567"}));
    EXPECT_EQ(keys(QStringLiteral("SELECT IDV FROM VISITS_AG")), QStringList{"31234567"});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY")), 1);
    // The generator has to stand at the highest stored key, or the next diagnosis entered by hand
    // would collide with an imported one.
    EXPECT_EQ(scalar(QStringLiteral("SELECT GEN_ID(GEN_DIS_ID, 0) FROM RDB$DATABASE")).toLongLong(),
              scalar(QStringLiteral("SELECT MAX(IDD) FROM DISEASES")).toLongLong());
    // The unpacked members must be gone after the import. The filter also matches the upper-case
    // .XML names, since QDir ignores case unless told otherwise.
    EXPECT_TRUE(QDir(file(QStringLiteral("AG"))).entryList({QStringLiteral("*.xml")}, QDir::Files).isEmpty());

    // A patient of the clinic missing from the package goes; another clinic's stays.
    agPatient(3000099, 3, QStringLiteral("Выбывший"));
    // Both added patients already have keys in the collecting form; only their clinic, 3 or 4,
    // decides whether the second import removes them.
    agPatient(4000001, 4, QStringLiteral("Чужой"));
    ImportArchive(*dm, PackageKind::Hypertension, zipPath);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
    EXPECT_EQ(keys(QStringLiteral("SELECT IDP FROM PATIENT ORDER BY IDP")),
              (QStringList{"3000007", "4000001", "31234567"}));
    EXPECT_EQ(keys(QStringLiteral("SELECT IDV FROM VISITS ORDER BY IDV")), visits);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES")), 3) << "diagnoses are not doubled";
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISPENSARY")), 1);
}

TEST_F(ImportTest, IncompleteOrHostileArchiveChangesNothing)
{
    exportAndClear();
    platform::zip::ZipReader source(zipPath);
    ASSERT_TRUE(source.open());
    // Copies the exported archive member by member to a new path, leaving out `skip` and giving
    // `rename` a name that climbs one folder up. An empty argument matches no member, so either
    // change can be made alone.
    const auto rebuilt = [&](const QString &path, const QString &skip, const QString &rename) {
        platform::zip::ZipWriter w(path);
        for (const auto &m : source.members()) {
            if (m.name == skip)
                continue;
            QByteArray data;
            ASSERT_TRUE(source.read(m.name, &data));
            w.addData(m.name == rename ? QStringLiteral("ZZZ") + m.name : m.name, data);
        }
        ASSERT_TRUE(w.write());
        if (rename.isEmpty())
            return;
        // The writer refuses a climbing name: it is put into the bytes.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        QByteArray bytes = f.readAll();
        // Replaces the name both in the member's own header and in the central directory, as the
        // two have to agree. The checksum covers the data and not the name, so it still holds.
        bytes.replace(("ZZZ" + rename).toLatin1(), ("../" + rename).toLatin1());
        // Goes back to the start to overwrite in place; the length has not changed, so nothing of
        // the old content is left at the end.
        f.seek(0);
        f.write(bytes);
    };
    // The archives lie one folder deeper than `in`, so a member that climbed out of `work` would
    // land in `in`, where the test can see it.
    QDir().mkpath(file(QStringLiteral("in/work")));
    const QString nine = file(QStringLiteral("in/work/nine.zip"));
    rebuilt(nine, QStringLiteral("AG_HOSP.XML"), {});
    ImportArchive(*dm, PackageKind::Hypertension, nine);
    // PATIENT.XML is in this archive, so no patients means that one absent member stops the whole
    // package and not just its own table.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT")), 0);

    const QString climbing = file(QStringLiteral("in/work/climbing.zip"));
    rebuilt(climbing, {}, QStringLiteral("PATIENT.XML"));
    ImportArchive(*dm, PackageKind::Hypertension, climbing);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT")), 0);
    // Lists files only, so the `work` folder does not count.
    EXPECT_TRUE(QDir(file(QStringLiteral("in"))).entryList(QDir::Files).isEmpty()) << "nothing written outside";
    // Neither refusal shows a message; the unchanged tables are the only sign of it.
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ImportTest, RefusedDiagnosisIsReportedAndTheRestIsRead)
{
    exportAndClear();
    rows().execute(QStringLiteral("CREATE EXCEPTION E_REFUSED 'диагноз отклонен'"));
    rows().execute(QStringLiteral(
        "CREATE TRIGGER REFUSE_I11 FOR DISEASES BEFORE INSERT AS BEGIN IF (NEW.MKB_KOD = 'I11') THEN EXCEPTION "
        "E_REFUSED; END"));
    // The trigger refuses one diagnosis code, so the failure comes in the middle of the package,
    // with rows both before and after it to be kept.
    ImportArchive(*dm, PackageKind::Hypertension, zipPath);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records().front().caption, QStringLiteral("Ошибка"));
    EXPECT_TRUE(messages.records().front().text.startsWith(QStringLiteral("Ошибка при сохранении данных пациента в БД\n")));
    EXPECT_TRUE(messages.records().front().text.contains(QStringLiteral("диагноз отклонен")));
    // Of I10, I11 and I12 only I11 is lost, and both patients stay: a refused diagnosis does not
    // undo the rest of the import.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT")), 2);
}

TEST_F(ImportTest, PregnancyPackageKeepsTheFirstPregnancyRecord)
{
    // Builds its own data instead of calling exportAndClear, which prepares the hypertension
    // register.
    ownClinic(3);
    core::testing::PatientRow(rows(), 7).name(QStringLiteral("Иванова")).clinic(3).set(QStringLiteral("IS_PREG"), 1).insert();
    visit(30, 7, 2, QDate(2024, 3, 2), QDate(2024, 3, 2));
    row(QStringLiteral("VISITS_PREG")).set(QStringLiteral("ID_VISITS_PREG"), 30).set(QStringLiteral("PATIENT_ID"), 7).insert();
    row(QStringLiteral("SERVICES")).set(QStringLiteral("IDS"), 5).set(QStringLiteral("PATIENT_ID"), 7).insert();
    // Two records for one patient, in this order; only the one with 21 may come out of the import.
    for (int age : {21, 35})
        row(QStringLiteral("PAT_RREGNANCY")).set(QStringLiteral("IDP"), 7).set(QStringLiteral("B_AGE"), age).insert();
    start();
    {
        // The pregnancy export also opens a summary window, and it would wait there forever if
        // nobody closed it. This watcher and the one in runExport live at the same time, each
        // acting only on its own window type.
        ModalWatch<TListFM> summary([](TListFM *w) { w->btCancel->click(); });
        runExport(QStringLiteral("acPREGToXML"), QDate(2024, 3, 1), QDate(2024, 3, 31));
    }
    const QString zipPath = archive(QStringLiteral("PREG"), 3);
    ClearRegisterDB(*dm, PackageKind::Pregnancy);
    // A record of the patient already there is overwritten by the package's first.
    row(QStringLiteral("PAT_RREGNANCY")).set(QStringLiteral("IDP"), 3000007).set(QStringLiteral("B_AGE"), 50).insert();
    messages.clear();

    ImportArchive(*dm, PackageKind::Pregnancy, zipPath);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
    // A single row: the 50 already stored was overwritten with 21, and the package's second
    // record, 35, was not added beside it.
    EXPECT_EQ(keys(QStringLiteral("SELECT B_AGE FROM PAT_RREGNANCY")), QStringList{QStringLiteral("21")});
    EXPECT_EQ(keys(QStringLiteral("SELECT ID_VISITS_PREG FROM VISITS_PREG")), QStringList{QStringLiteral("3000030")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SERVICES WHERE PATIENT_ID = 3000007")), 1);
}

namespace {

// The main window's progress bar, standing in for the one the import drives.
struct SteppingHost : InsuredRefreshHost
{
    // Called from inside the import, so whatever a test puts here happens while the import is
    // still under way.
    std::function<void()> onStep;
    void ShowFilterOff() override {}
    void ShowPatientCount(int) override {}
    void ShowProgress(int) override {}
    void StepProgress() override
    {
        // An import may run with no action set, and calling an empty std::function throws.
        if (onStep)
            onStep();
    }
    void FinishProgress() override {}
    void HideProgress() override {}
    void ShowRecordNumber(int) override {}
};

} // namespace

// Lets a test interfere halfway through an import. The main window link hands the import this
// fixture's progress bar, and the bar's step calls the test's action.
class LongImportTest : public ImportTest
{
protected:
    // Clinic 3's package of 150 patients (the import repaints after the
    // hundredth), the last with a visit and two diagnoses, read into the
    // cleared collecting database through the main window's progress bar.
    void exportHundredFifty()
    {
        ownClinic(3);
        // With a step after the hundredth patient, 150 give exactly one step and leave 50 patients
        // to be read after it.
        for (int idp = 1; idp <= 150; ++idp)
            agPatient(idp, 3, QStringLiteral("Пациент%1").arg(idp));
        visit(500, 150, 1, QDate(2024, 3, 1), QDate(2024, 3, 10));
        core::testing::DiagnosisRow(rows(), 100, 500, 150, QStringLiteral("I10")).insert();
        core::testing::DiagnosisRow(rows(), 101, 500, 150, QStringLiteral("I11")).insert();
        start();
        runExport(QStringLiteral("acAGToXML"), QDate(2024, 3, 1), QDate(2024, 3, 31));
        zipPath = archive(QStringLiteral("AG"), 3);
        ClearRegisterDB(*dm, PackageKind::Hypertension);
        messages.clear();
        registry().SetLink(links::ExchangeMainWindowParts, [this]() -> std::optional<links::ExchangeMainWindow> {
            links::ExchangeMainWindow w;
            // Hands out a plain pointer to a member of this fixture, which is why TearDown has to
            // take the link back.
            w.progress = &host;
            return w;
        });
    }
    void TearDown() override
    {
        // Done before the base TearDown and before the fixture is destroyed, so that nothing can
        // reach `host` once it is gone.
        registry().SetLink(links::ExchangeMainWindowParts, nullptr);
        ImportTest::TearDown();
    }
    SteppingHost host;
};

// While the import runs (the window repaints every hundred patients) a
// clearing is refused, another workstation's diagnosis takes a key outside
// the import's blocks, and the import completes whole.
TEST_F(LongImportTest, AnImportRunsWholeWhileOthersWrite)
{
    exportHundredFifty();
    // Another workstation's patient, to which it adds a diagnosis meanwhile.
    agPatient(9000001, 4, QStringLiteral("Чужой"));
    // The other clinic's rows are added after the clearing, which would have removed them.
    visit(9000001, 9000001, 1, QDate(2024, 3, 5), QDate(2024, 3, 5));
    int steps = 0;
    QVariant otherKey;
    host.onStep = [&] {
        ++steps;
        // The clearing command, and the routine itself, are refused.
        EXPECT_FALSE(registry().Run(QStringLiteral("acClearAGTablesData"), nullptr));
        // Called past the command, so the routine has to refuse by itself. Each of the two
        // attempts leaves one message.
        ClearRegisterDB(*dm, PackageKind::Hypertension);
        // A second connection with the same parameters has transactions of its own, as another
        // workstation would. It lasts until the end of the step.
        platform::db::Connection other(QStringLiteral("OTHER"));
        other.connect(mainDb->params());
        otherKey = other.scalar(QStringLiteral("SELECT F_ID FROM DISEASES_GEN_ID"));
        core::testing::DiagnosisRow(other, otherKey.toInt(), 9000001, 9000001, QStringLiteral("J06")).insert();
    };
    ImportArchive(*dm, PackageKind::Hypertension, zipPath);

    // Also proves that the action ran at all; without it the checks below would say nothing about
    // writing during an import.
    EXPECT_EQ(steps, 1);
    const QStringList texts = messages.texts();
    ASSERT_EQ(texts.size(), 2) << texts.join(u'|').toStdString();
    // The command gives the busy text alone, while the routine puts it inside its own deletion
    // error.
    EXPECT_EQ(texts.at(0), platform::db::OwnTransaction::busyText());
    EXPECT_TRUE(texts.at(1).startsWith(QStringLiteral("Ошибка при удалении АГ-данных :")));
    EXPECT_TRUE(texts.at(1).contains(platform::db::OwnTransaction::busyText()));
    // Counted by clinic, so the other workstation's patient is not included.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE MY_HOSPITAL_KOD = 3")), 150);
    // I10 and I11 come from the package; J06 was written meanwhile and must have survived.
    EXPECT_EQ(keys(QStringLiteral("SELECT MKB_KOD FROM DISEASES ORDER BY MKB_KOD")),
              (QStringList{QStringLiteral("I10"), QStringLiteral("I11"), QStringLiteral("J06")}));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DISEASES WHERE IDD = ?"), {otherKey}), 1);
    // The next key handed out is past every stored one.
    EXPECT_GT(scalar(QStringLiteral("SELECT F_ID FROM DISEASES_GEN_ID")).toLongLong(),
              scalar(QStringLiteral("SELECT MAX(IDD) FROM DISEASES")).toLongLong());
}

// The package wins over a patient another workstation changed while the
// import ran; the import names him, and only him, in its protocol.
TEST_F(LongImportTest, APatientChangedElsewhereDuringTheImportIsNamed)
{
    exportHundredFifty();
    // The first import stores the patients. Only then can the second find one that was changed
    // elsewhere.
    ImportArchive(*dm, PackageKind::Hypertension, zipPath);
    ASSERT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
    // The package's last patient: the import reaches him after it repaints.
    const platform::db::DataPacket patients = member(zipPath, QStringLiteral("PATIENT.XML"));
    // Takes the key from the last row of the package itself, so the test does not assume the order
    // in which patients were exported.
    const qint64 idp = cell(patients, int(patients.Rows.size()) - 1, "IDP").toLongLong();  // under clinic keys
    // Gives back the clinic's own number, which is also in the surname: 3000150 less 3000000 is
    // 150, as in Пациент150. This works because all 150 keys are padded to six digits.
    const qint64 source = idp - 3000000;
    host.onStep = [&] {
        platform::db::Connection other(QStringLiteral("OTHER"));
        other.connect(mainDb->params());
        platform::db::testing::byHand(other, QStringLiteral("UPDATE PATIENT SET FIRST_NAME = 'Пётр' WHERE IDP = ?"), {idp});
    };
    QStringList protocol;
    registry().SetLink(links::ShowProtocol,
                       [&](const QString &, const QString &text) { protocol << text; });
    // Declared after `protocol`, so it runs first and the link is gone before the list it refers
    // to. It also runs when an ASSERT leaves the test early.
    auto unset = qScopeGuard([] { registry().SetLink(links::ShowProtocol, nullptr); });
    ImportArchive(*dm, PackageKind::Hypertension, zipPath);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(u'|').toStdString();
    ASSERT_EQ(protocol.size(), 1);
    const QString told = protocol.first();
    EXPECT_TRUE(told.startsWith(QStringLiteral("Пациенты, изменённые на другом рабочем месте во время импорта")));
    // The protocol shows the patient as the other workstation left him, with the name Пётр,
    // although the package then puts Иван back.
    EXPECT_TRUE(told.contains(QStringLiteral("Пациент%1 Пётр Иванович 01.02.1950 (%2)").arg(source).arg(idp)))
        << told.toStdString();
    // One line break for a heading and one patient line; a second patient would add another.
    EXPECT_EQ(told.count(QLatin1Char('\n')), 1) << "only the one patient";
    EXPECT_EQ(scalar(QStringLiteral("SELECT FIRST_NAME FROM PATIENT WHERE IDP = ?"), {idp}).toString(),
              QStringLiteral("Иван"));
}
