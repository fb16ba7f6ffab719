// The registry of preferential prescriptions: its rules, runs over a
// database of prescriptions — the export marks written back only when the
// whole file is written, the federal and regional boxes — and the file of a
// small run byte for byte against the one written by hand
// (data/make_prescriptions_expected.py).
#include "RegistryRunTest.h"
#include "platform/db/testing/ByHand.h"

#include "core/testing/DomainRows.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"
#include "platform/text/CodePage.h"
#include "platform/ui/testkit/ScriptedMessages.h"
#include "registries/PrescriptionsRegistry.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <algorithm>
#include <functional>

namespace {

using registries::RunOutcome;

TEST(PrescriptionsRules, FinancingSourceAndCategory)
{
    // The diagnosis can outweigh the privilege code: 50 gives source 1 with J45 but 3 with C82,
    // and 999 gives 5 with J45 but 3 with E84. It does not always do so, as 999 with C82.1 still
    // gives 5. The codes 997 and 996 stand on either side of a boundary, 5 against 2 for the same
    // J45.
    const struct
    {
        int kodlg;
        const char *mkb;
        int source;
    } cases[] = {
        {999, "E84", 3}, {999, "J45", 5}, {997, "J45", 5}, {996, "J45", 2}, {900, "J45", 2},
        {50, "J45", 1},  {50, "C82", 3},  {999, "C82.1", 5}, {899, "G35.0", 3},
    };
    for (const auto &c : cases)
        EXPECT_EQ(registries::FinancingSource(c.kodlg, QString::fromUtf8(c.mkb)), c.source) << c.kodlg << c.mkb;
    EXPECT_EQ(registries::PrivilegeCategory(50), QStringLiteral("050"));
    // A two-digit code gets a leading zero, but a one-digit code is left as it is, so the result
    // is not always three characters long.
    EXPECT_EQ(registries::PrivilegeCategory(5), QStringLiteral("5"));
    EXPECT_EQ(registries::PrivilegeCategory(999), QStringLiteral("999"));
}

TEST(PrescriptionsRules, PatientFieldsAndFileName)
{
    // A number that starts with a dash counts as not filled in and gives an empty string; blanks
    // around a good one are cut off.
    EXPECT_EQ(registries::PrescriptionSnils(QStringLiteral("-123-456-789 64")), QString());
    EXPECT_EQ(registries::PrescriptionSnils(QStringLiteral(" 123-456-789 64 ")), QStringLiteral("123-456-789 64"));
    EXPECT_EQ(registries::PrescriptionDocCode(QStringLiteral("паспорт")), 2);
    EXPECT_EQ(registries::PrescriptionDocCode(QStringLiteral("св-во о рожд.")), 4);
    EXPECT_EQ(registries::PrescriptionDocCode(QStringLiteral("военный билет")), 5);
    // The name is compared as a whole, not by its beginning: one more word turns 2 into 98. An
    // empty name gives no code at all, which differs from the 98 of an unknown one.
    EXPECT_EQ(registries::PrescriptionDocCode(QStringLiteral("паспорт РФ")), 98);
    EXPECT_FALSE(registries::PrescriptionDocCode(QString()));
    EXPECT_EQ(registries::PrescriptionsFileName(173, QDate(2024, 3, 15)), QStringLiteral("RVR0173_20240315.DBF"));
}

TEST(PrescriptionsRules, ExportMarks)
{
    const registries::ExportMarks first = registries::NextExportMarks({});
    ASSERT_TRUE(first.guid);
    // 36 characters of the GUID and its two braces.
    EXPECT_EQ(first.guid->size(), 38);
    EXPECT_EQ(first.numout, 0);
    EXPECT_EQ(first.status, 1);
    // The marks of one export are the input of the next: the GUID stays, the count goes from 0 to
    // 1, the status stays 1.
    const registries::ExportMarks second = registries::NextExportMarks(first);
    EXPECT_EQ(second.guid, first.guid);
    EXPECT_EQ(second.numout, 1);
    EXPECT_EQ(second.status, 1);
    // A status of its own is kept; none stays none once exported.
    EXPECT_EQ(registries::NextExportMarks({QStringLiteral("{G}"), 3, 4}).status, 4);
    EXPECT_FALSE(registries::NextExportMarks({QStringLiteral("{G}"), 0, std::nullopt}).status);
}

// Runs of the registry for clinic 173 over March 2024. Tests insert rows with patient() and
// prescription(), call run(), then read the file with written() and the stored marks with marks().
class PrescriptionsTest : public RegistryRunTest
{
protected:
    PrescriptionsTest() : RegistryRunTest(173, 173) {}
    void SetUp() override
    {
        RegistryRunTest::SetUp();
        if (HasFatalFailure())
            return;
        // A DBF header holds the date of the last update, so both writers get a fixed day; with
        // the real one the comparison byte for byte would fail on another date.
        table.setUpdateDate(QDate(2024, 3, 15));
        creator.setUpdateDate(QDate(2024, 3, 15));
        messages.clear();
    }

    void patient(int idp, const QString &last)
    {
        core::testing::PatientRow(rows(), idp)
            .name(last, QStringLiteral("Иван"), QStringLiteral("Петрович"))
            .birthday(QDate(1950, 1, 2))
            .set(QStringLiteral("GENDER"), QStringLiteral("Мужской"))
            .insert();
    }
    // A prescription of patient `idp` entered on 10.03.2024; `values` replace columns.
    void prescription(int id, int idp, int kodlg, const QMap<QString, QVariant> &values = {})
    {
        // The series is in small letters on purpose: the file is expected to hold it in capitals,
        // so prescription 1 is found there as "70AB 1001". The number 1000 + id keeps the keys
        // apart.
        QMap<QString, QVariant> v{
            {"ID_RECEPTS", id},      {"PATIENT_ID", idp},        {"KODLG", kodlg},
            {"INPUTDATE", QDate(2024, 3, 10)}, {"RECEPT_DATE", QDate(2024, 3, 9)},
            {"RECEPT_SERIA", QStringLiteral("70ab")}, {"RECEPT_NUMBER", 1000 + id}, {"MKB_KOD", QStringLiteral("J45")},
        };
        // Replacement works by column name, so a test can change a default or add a further
        // column. An invalid QVariant takes a default away, because the loop below skips it and
        // the column stays NULL.
        for (auto it = values.begin(); it != values.end(); ++it)
            v[it.key()] = it.value();
        auto r = row(QStringLiteral("RECEPTS"));
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.value().isValid())
                r.set(it.key(), it.value());
        r.insert();
    }

    // Both boxes are on unless a test says otherwise. The settings and the options take the same
    // day, and an exception from the run passes through to the test after runBody has had its
    // chance to show a message.
    RunOutcome run(bool federal = true, bool regional = true)
    {
        registries::RegistrySettings s;
        s.showBox = platform::ui::showBox;
        s.mode = 4;
        s.periodStart = QDate(2024, 3, 1);
        s.periodFinish = QDate(2024, 3, 31);
        s.today = QDate(2024, 3, 15);
        registries::PrescriptionsOptions o;
        o.federal = federal;
        o.regional = regional;
        o.currentLpuCode = 173;
        o.hospitalLpuCode = 173;
        o.clinicShortName = QStringLiteral("Поликлиника 1");
        o.today = s.today;
        registries::PrescriptionsRegistry registry(*dm, o);
        return runBody(s, registry.Body());
    }
    QString filePath() const { return QDir(out.path()).filePath(QStringLiteral("RVR0173_20240315.DBF")); }
    // Field -> text as stored of each record of the file, by SN_LR.
    registry_testing::Records written() { return registry_testing::DbfRecords(filePath(), QStringLiteral("SN_LR")); }
    // The values come in the order GUID, count, status, date, and the tests index them 0 to 3. The
    // prescription must exist, as the first row is taken without a check.
    QVariantList marks(int id)
    {
        platform::db::Params p;
        p.append(id);
        const auto result = rows().query(
            QStringLiteral("select ID_GUID, NUMOUT, STATUS, DATEOUT from RECEPTS where ID_RECEPTS = ?"), p);
        QVariantList values;
        for (int c = 0; c < 4; ++c)
            values << result.rows.at(0).at(c);
        return values;
    }

};

TEST_F(PrescriptionsTest, ExportsAreMarkedAndCounted)
{
    patient(1, QStringLiteral("Петров"));
    prescription(1, 1, 50);
    prescription(2, 1, 999, {{"MKB_KOD", QStringLiteral("E84")}});
    prescription(3, 1, 1000);                                  // not a privilege code of the registry
    prescription(4, 1, 50, {{"INPUTDATE", QDate(2024, 4, 1)}}); // outside the period

    // Of the four prescriptions two are written: 1 and 2. Number 3 falls out by its code 1000 and
    // number 4 by its date, one day after the period ends.
    ASSERT_EQ(run(), RunOutcome::Finished);
    EXPECT_EQ(context.fileName, QStringLiteral("RVR0173_20240315.DBF"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр сформирован!")});
    auto records = written();
    ASSERT_EQ(records.keys(), (QStringList{QStringLiteral("70AB 1001"), QStringLiteral("70AB 1002")}));
    const QVariantList first = marks(1);
    EXPECT_EQ(first[0].toString().size(), 38);
    EXPECT_EQ(first[1].toInt(), 0);
    EXPECT_EQ(first[2].toInt(), 1);
    EXPECT_EQ(first[3].toDate(), QDate(2024, 3, 15));
    auto r = records.value(QStringLiteral("70AB 1001"));
    // The file carries the same marks that are stored in the row, so the two must agree after each
    // run.
    EXPECT_EQ(r.value("RECIPEGUID"), first[0].toString());
    EXPECT_EQ(r.value("NUMEXPORT"), QStringLiteral("0"));
    EXPECT_EQ(r.value("STATRECIPE"), QStringLiteral("1"));
    EXPECT_EQ(r.value("C_FINL"), QStringLiteral("1"));
    EXPECT_EQ(r.value("C_KAT"), QStringLiteral("050"));
    EXPECT_EQ(records.value(QStringLiteral("70AB 1002")).value("C_FINL"), QStringLiteral("3"));
    // A prescription that was not written to the file must not be marked as exported.
    EXPECT_TRUE(marks(3)[0].isNull());
    EXPECT_TRUE(marks(4)[0].isNull());

    // Exported again: the same GUID and status, the count grows.
    ASSERT_EQ(run(), RunOutcome::Finished);
    const QVariantList again = marks(1);
    EXPECT_EQ(again[0], first[0]);
    EXPECT_EQ(again[1].toInt(), 1);
    EXPECT_EQ(again[2].toInt(), 1);
    // The second run has the same day and so the same file name; it replaces the file, which now
    // shows the new count.
    EXPECT_EQ(written().value(QStringLiteral("70AB 1001")).value("NUMEXPORT"), QStringLiteral("1"));
}

TEST_F(PrescriptionsTest, TheBoxesChooseFederalAndRegional)
{
    patient(1, QStringLiteral("Петров"));
    prescription(1, 1, 50);
    prescription(2, 1, 900);

    // Regional only: code 900 is written and marked, code 50 is neither.
    ASSERT_EQ(run(false, true), RunOutcome::Finished);
    EXPECT_EQ(written().keys(), QStringList{QStringLiteral("70AB 1002")});
    EXPECT_TRUE(marks(1)[0].isNull());
    EXPECT_FALSE(marks(2)[0].isNull());

    // Neither: an empty file, the end message, nothing marked.
    platform::db::testing::byHand(rows(), QStringLiteral("update RECEPTS set ID_GUID = null, NUMOUT = null, STATUS = null, DATEOUT = null"));
    messages.clear();
    // With both boxes off the run still counts as finished and keeps its file. This differs from a
    // period without prescriptions, which ends as EmptySelection and leaves no file.
    ASSERT_EQ(run(false, false), RunOutcome::Finished);
    EXPECT_TRUE(QFile::exists(filePath()));
    EXPECT_TRUE(written().isEmpty());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Реестр сформирован!")});
    EXPECT_EQ(count(QStringLiteral("select count(*) from RECEPTS where ID_GUID is not null or DATEOUT is not null")), 0);
}

TEST_F(PrescriptionsTest, AFailingPrescriptionMarksNothing)
{
    patient(1, QStringLiteral("Петров"));
    prescription(1, 1, 50);
    // A percentage that does not fit its three digits stops the run.
    prescription(2, 1, 50, {{"PROC_LG", 1000}});
    // The first prescription is sound in itself, so a mark on it would show that marks were stored
    // before the whole file was written. The exception still reaches the caller although the
    // message has been shown.
    EXPECT_ANY_THROW(run());
    const QStringList texts = messages.texts();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Реестр не сформирован: файл"))) << texts[0].toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from RECEPTS where ID_GUID is not null or NUMOUT is not null "
                                   "or STATUS is not null or DATEOUT is not null")),
              0);
}

TEST_F(PrescriptionsTest, AnExportByAnotherWorkstationMeanwhileMarksNothing)
{
    patient(1, QStringLiteral("Петров"));
    prescription(1, 1, 50);
    prescription(2, 1, 50);
    // Another workstation exports the first prescription while this run
    // writes the second.
    progress.onStep = [this] {
        progress.onStep = nullptr;
        // Prescription 1 had no marks when the run began, so its row no longer is what the run
        // read.
        platform::db::testing::byHand(rows(), QStringLiteral("update RECEPTS set ID_GUID = '{X}', NUMOUT = 0, STATUS = 1 where ID_RECEPTS = 1"));
    };
    EXPECT_ANY_THROW(run());
    const QStringList texts = messages.texts();
    ASSERT_EQ(texts.size(), 1);
    // Both exports would have stored the count 0, so it is the GUID {X} that tells whose marks
    // remain. Prescription 2, untouched by the other workstation, stays unmarked too: one conflict
    // holds back the marks of the whole run.
    EXPECT_EQ(marks(1)[0].toString(), QStringLiteral("{X}"));
    EXPECT_EQ(marks(1)[1].toInt(), 0);
    EXPECT_TRUE(marks(2)[0].isNull());
}

TEST_F(PrescriptionsTest, EmptySelectionLeavesNoFile)
{
    ASSERT_EQ(run(), RunOutcome::EmptySelection);
    // No rows means that not even a file with a bare header may remain, since its name would look
    // like a finished registry.
    EXPECT_FALSE(QFile::exists(filePath()));
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Рецептов с заданными условиями отбора нет!\r      Реестр не сформирован!")});
}

// A file that cannot be opened gives an empty array, so a missing file shows up as a wrong size in
// the checks that follow.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(PrescriptionsTest, SmallRunGivesTheFundsFile)
{
    core::testing::PatientRow(rows(), 1)
        .name(QStringLiteral("Орлова"), QStringLiteral("Анна"), QStringLiteral("Сергеевна"))
        .birthday(QDate(1950, 1, 2))
        .set(QStringLiteral("GENDER"), QStringLiteral("Женский"))
        .set(QStringLiteral("SNILS_KOD"), QStringLiteral("112-233-445 95"))
        .set(QStringLiteral("DOCUMENT_NAME"), QStringLiteral("паспорт"))
        .set(QStringLiteral("DOCUMENT_SERIA_NAME"), QStringLiteral("6904"))
        .set(QStringLiteral("DOCUMENT_NUMBER"), 123456)
        .set(QStringLiteral("REGION_KOD"), 68)
        .policy(QStringLiteral("ТМ"), QStringLiteral("7000000000000002"))
        .insert();
    // KOD_MINISTRY is what the first prescription's DRUG_KOD of 123456 refers to; the second one's
    // 999 finds no drug here.
    row(QStringLiteral("DRUGS"))
        .set(QStringLiteral("ID_DRUGS"), 1)
        .set(QStringLiteral("KOD_MINISTRY"), 123456)
        .set(QStringLiteral("C_MNN"), 7001)
        .set(QStringLiteral("C_TRN"), 7002)
        .set(QStringLiteral("C_LF"), 12)
        .set(QStringLiteral("DOSE_NAME_RUSSIAN"), QStringLiteral("таблетки 10 мг"))
        .set(QStringLiteral("FLAG_BK"), 0)
        .insert();
    // Exported before: the GUID is the prescription's own.
    prescription(1, 1, 50,
                 {{"DRUG_KOD", 123456}, {"KODVR", QStringLiteral("3301")}, {"QUANTITY", 2}, {"SROK", 15},
                  {"HAVE_PR", 1}, {"KOMISS", 1}, {"PROC_LG", 50},
                  {"ID_GUID", QStringLiteral("{11111111-2222-3333-4444-555555555555}")}, {"NUMOUT", 0}, {"STATUS", 1}});
    // A drug the book does not hold, the defaults of the empty columns.
    prescription(2, 1, 999,
                 {{"DRUG_KOD", 999}, {"MKB_KOD", QStringLiteral("E84")},
                  {"ID_GUID", QStringLiteral("{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}")}, {"NUMOUT", 4}});

    // Both prescriptions bring a GUID of their own, because a newly made one would differ from run
    // to run and the file could not be compared. By the rule of NextExportMarks the counts go from
    // 0 to 1 and from 4 to 5, and the second, which has no STATUS, stays without one.
    ASSERT_EQ(run(), RunOutcome::Finished);
    const QByteArray made = readAll(filePath());
    const QByteArray expected = readAll(QStringLiteral(REGISTRIES_TEST_DATA "/prescriptions-small.dbf"));
    // A header of 32 bytes, 33 field descriptors of 32 bytes and a terminator make 1089; then two
    // records of 417 bytes and the end-of-file byte, 1924 in all. The check also stops the test if
    // the expected file was not found.
    ASSERT_EQ(expected.size(), 1089 + 2 * 417 + 1);
    EXPECT_EQ(made.size(), expected.size());
    // A plain true or false keeps the binary content out of the output; the offset of the first
    // differing byte is given instead. The four-iterator form of std::mismatch stops at the end of
    // the shorter array.
    EXPECT_TRUE(made == expected) << "first difference at byte "
                                  << std::mismatch(made.begin(), made.end(), expected.begin(), expected.end()).first
                                         - made.begin();
}

} // namespace
