// The four monitoring files against files written by hand (code page 1251,
// CR LF), byte for byte, for the report day 15.03.2024 and the own code
// 0123; the empty files, the reporting code, the missing responsible person,
// the report day's preset and the merge.
#include "periodreports/tests/MonitorFixture.h"
#include "platform/db/testing/ByHand.h"

#include <QStringDecoder>

namespace {

using periodreports::MonitorOutcome;
using platform::db::testing::RowBuilder;

// Fills the test database with plans, visits and stays, calls the MonitorFiles writers for the
// report day and checks what they leave: the outcome, the file, its name, the end message and the
// rows for printing. Files are compared as bytes, and decoded into lines only to show a difference
// or to check a part. The last tests put two finished files through MergeMonitorFiles, which
// writes the result into the first. Messages pile up within a test, so one that compares the whole
// list after a second call clears it in between.
class MonitorFilesTest : public periodreports::testing::MonitorTest
{
protected:
    // The name is checked in both places where the writer leaves it, the object's FileName and the
    // shared RegistryFileName; then the bytes decide, and the decoded lines serve only the failure
    // text.
    void expectFile(const QString &name)
    {
        EXPECT_EQ(files->FileName, name);
        EXPECT_EQ(RegistryFileName, name);
        const QByteArray written = read(output(name));
        const QByteArray wanted = read(expectedPath(name));
        // With an empty expected file an empty output would pass as equal.
        ASSERT_FALSE(wanted.isEmpty());
        if (written == wanted)
            return;
        const QStringList a = decoded(written), b = decoded(wanted);
        QString diff;
        // Runs to the end of the longer list: value(i) gives an empty string past the end, so
        // surplus lines show up against nothing. Lines are counted from 0, and the text stops
        // growing once it has 2000 characters. A difference only in the final line break leaves
        // this list empty, but the failure is still reported.
        for (int i = 0; i < qMax(a.size(), b.size()) && diff.size() < 2000; ++i)
            if (a.value(i) != b.value(i))
                diff += QStringLiteral("line %1: written «%2» expected «%3»\n").arg(i).arg(a.value(i), b.value(i));
        ADD_FAILURE() << "file " << name.toStdString() << " differs:\n" << diff.toStdString();
    }
    // A file that ends in CR LF yields an empty last entry, which is why the expected lists below
    // end in QString().
    static QStringList decoded(const QByteArray &bytes)
    {
        QStringDecoder cp1251("windows-1251");
        // The decoder returns a proxy that decodes on conversion, so the type is spelled out here
        // and not left to auto.
        QString text = cp1251(bytes);
        return text.split(QStringLiteral("\r\n"));
    }
    QStringList written(const QString &name) { return decoded(read(output(name))); }
    // The end message names the file written, with its whole path.
    QString saved(const char *text, const char *name) const
    {
        return QString::fromUtf8(text) + QStringLiteral("\rФайл: ") + output(QString::fromLatin1(name));
    }
    // A referral of the report day to clinic 45; `more` changes it.
    void visit(int idv, int idp, const std::function<void(periodreports::testing::Columns &)> &more)
    {
        // The values are collected first and written to the row builder only after `more` has run,
        // so a test can replace a default, as visit 2 does with clinic 1234 for 45. Left alone,
        // the defaults describe a visit that counts as a referral of the day.
        periodreports::testing::Columns c;
        c.set(QStringLiteral("IDV"), idv).set(QStringLiteral("PATIENT_ID"), idp)
            .set(QStringLiteral("DATE_VISIT"), day()).set(QStringLiteral("RESULT"), 10)
            .set(QStringLiteral("ANOTHER"), 45);
        more(c);
        RowBuilder r(rows(), QStringLiteral("VISITS"));
        c.writeTo(r);
        r.insert();
    }
};

// Three referrals of the day (insurers 5, 12 and 123; a planned date on the
// first; the second doctor without SNILS, the third unknown) and four
// visits that are no referrals of the day.
TEST_F(MonitorFilesTest, Referrals)
{
    visit(1, 1, [](auto &v) {
        v.set(QStringLiteral("COMP"), 5).set(QStringLiteral("POLSERIA"), QStringLiteral("000000"))
            .set(QStringLiteral("POLNUM"), QStringLiteral("1111")).set(QStringLiteral("OTDEL"), 3)
            .set(QStringLiteral("EXTR_HELP"), 1).set(QStringLiteral("NAPR_NUM"), QStringLiteral("N-1"))
            .set(QStringLiteral("DATE_PLAN"), QDate(2024, 3, 20)).set(QStringLiteral("NAPRDIR"), 1).set(QStringLiteral("DOCTOR"), 1);
    });
    visit(2, 2, [](auto &v) {
        v.set(QStringLiteral("COMP"), 12).set(QStringLiteral("POLSERIA"), QStringLiteral("АБ"))
            .set(QStringLiteral("POLNUM"), QStringLiteral("2222")).set(QStringLiteral("ANOTHER"), 1234).set(QStringLiteral("DOCTOR"), 2);
    });
    visit(3, 3, [](auto &v) {
        v.set(QStringLiteral("COMP"), 123).set(QStringLiteral("POLNUM"), QStringLiteral("3333"))
            .set(QStringLiteral("ANOTHER"), 7).set(QStringLiteral("EXTR_HELP"), 2).set(QStringLiteral("DOCTOR"), 99);
    });
    // Each of these four departs from the defaults in one column, so that column alone keeps the
    // visit out: the direction 2, the result 5, the day before, and no clinic.
    visit(4, 1, [](auto &v) { v.set(QStringLiteral("NAPRDIR"), 2); });
    visit(5, 1, [](auto &v) { v.set(QStringLiteral("RESULT"), 5); });
    visit(6, 1, [](auto &v) { v.set(QStringLiteral("DATE_VISIT"), QDate(2024, 3, 14)); });
    visit(7, 1, [](auto &v) { v.set(QStringLiteral("ANOTHER"), 0); });
    // The ampersand may not stand bare in XML text, and patient 1 belongs to the first referral.
    platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT set TEL = '555 & 777' where IDP = 1"));
    // Two diagnoses share the keys 1 and 1, and the one not marked as main goes in first, so
    // taking the first row and taking the main one give different codes.
    core::testing::DiagnosisRow(rows(), 1, 1, 1, QStringLiteral("I10")).mainInVisit(0).insert();
    core::testing::DiagnosisRow(rows(), 2, 1, 1, QStringLiteral("J18.9")).mainInVisit(1).insert();
    core::testing::DiagnosisRow(rows(), 3, 2, 2, QStringLiteral("I10")).mainInVisit(1).insert();

    ASSERT_EQ(files->WriteReferrals(day()), MonitorOutcome::Written);
    expectFile(QStringLiteral("MG01_0123_240315.xml"));
    EXPECT_EQ(messages.texts(), QStringList{saved("Реестр направлений создан.", "MG01_0123_240315.xml")});
    EXPECT_EQ(files->MonitorReportKind, 1);
    const periodreports::PrintTable &p = files->ReferralPrintRows;
    // The fields of rows 0 to 2 are read below, so the test stops here if there are fewer.
    ASSERT_EQ(p.RowCount(), 3);
    EXPECT_EQ(p.Field(0, QStringLiteral("FIO")), QStringLiteral("Иванов И.П."));
    EXPECT_EQ(p.Field(0, QStringLiteral("DAT_SGOSP")), QStringLiteral("20.03.2024"));
    // Insurer 12 becomes 70000 + 12. Insurer 123 on the next row has no such code and its field
    // stays empty.
    EXPECT_EQ(p.Field(1, QStringLiteral("SMO")), QStringLiteral("70012"));
    EXPECT_EQ(p.Field(2, QStringLiteral("SMO")), QString());
    // The third referral has no planned date; 14.04.2024 is 30 days after the report day
    // 15.03.2024.
    EXPECT_EQ(p.Field(2, QStringLiteral("DAT_GOSP")), QStringLiteral("14.04.2024"));
}

// A day without referrals still counts as written: the file has its head and IS_EMPTY 1 but no
// ZAP, unlike the empty hospitalisations file, which has one empty ZAP.
TEST_F(MonitorFilesTest, NoReferralsGiveAnEmptyFile)
{
    ASSERT_EQ(files->WriteReferrals(day()), MonitorOutcome::Written);
    const QStringList l = written(QStringLiteral("MG01_0123_240315.xml"));
    // The ten lines before index 10 are the head. The clinic code is 70 followed by the four-digit
    // own code, so 0123 gives 700123.
    EXPECT_EQ(l.mid(10), (QStringList{QStringLiteral("<CODE_MO>700123</CODE_MO>"),
                                      QStringLiteral("<IS_EMPTY>1</IS_EMPTY>"), QStringLiteral("</RNAPR>"),
                                      QStringLiteral("</ZL_LIST>"), QString()}));
    EXPECT_EQ(messages.texts(), QStringList{saved("Направлений нет. Создан \"пустой\" файл", "MG01_0123_240315.xml")});
    EXPECT_EQ(files->ReferralPrintRows.RowCount(), 0);
}

// Department 5 (federal code 7) on profile 3, and department 9 that the
// departments book lacks on a profile the book lacks.
TEST_F(MonitorFilesTest, PlannedVolumes)
{
    // Without plan rows the writer stops before it sets a file name.
    ASSERT_EQ(files->WritePlannedVolumes(day(), 5), MonitorOutcome::NoRows);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral(
                                    "Данные по плановым объемам госпитализаций не введены!\r      Реестр не сформирован!")});
    EXPECT_TRUE(files->FileName.isEmpty());
    messages.clear();

    addPlan(1, 5, 3, [](RowBuilder &r) { r.set(QStringLiteral("VOL_P"), 10).set(QStringLiteral("VOL_E"), 2); });
    addPlan(2, 9, 4);
    ASSERT_EQ(files->WritePlannedVolumes(day(), 5), MonitorOutcome::Written);
    // The name carries the planned month and not the report day: the year of 15.03.2024, the month
    // 5 passed in and day 01 give 240501.
    expectFile(QStringLiteral("MG02_0123_240501.xml"));
    EXPECT_EQ(messages.texts(), QStringList{saved("Готово!", "MG02_0123_240501.xml")});
    EXPECT_EQ(files->MonitorReportKind, 2);
}

// Profile 3 of department 5: ten beds, two folded, one reserved, three open
// stays (financing 1, none and 2) and three stays that do not count; a
// stale emergency counter is cleared. Department 8 has no counts.
TEST_F(MonitorFilesTest, BedStockIsRecomputedAndWritten)
{
    // KZ_EV and KF_PV start with wrong values on purpose: the query below finds 0 and 6 only if
    // the writer replaced the 4 and the 99.
    addPlan(1, 5, 3, [](RowBuilder &r) {
        r.set(QStringLiteral("KR_PV"), 10).set(QStringLiteral("KSV_PV"), 2).set(QStringLiteral("KFR_PV"), 1)
            .set(QStringLiteral("KZ_EV"), 4).set(QStringLiteral("KF_PV"), 99);
    });
    addPlan(2, 8, QVariant());
    addStay(1, 1, [](auto &r) { r.set(QStringLiteral("VIDFIN"), 1); });
    addStay(2, 2, [](auto &) {});
    addStay(3, 3, [](auto &r) { r.set(QStringLiteral("VIDFIN"), 2); });
    // This stay and the next two each differ from a counted one in a single column: left on 10.03,
    // help kind 2, bed type 4. If one were counted, the occupied beds would no longer come to 2
    // and 1.
    addStay(4, 1, [](auto &r) { r.set(QStringLiteral("DATE_LEAVE_OUT"), QDate(2024, 3, 10)); });
    addStay(5, 1, [](auto &r) { r.set(QStringLiteral("HELPKIND"), 2); });
    addStay(6, 1, [](auto &r) { r.set(QStringLiteral("BED_TYPE"), 4); });

    ASSERT_EQ(files->WriteBedStock(day()), MonitorOutcome::Written);
    expectFile(QStringLiteral("MG03_0123_240315.xml"));
    EXPECT_EQ(messages.texts(), QStringList{saved("Готово!", "MG03_0123_240315.xml")});
    // The expected numbers stand in the condition, so the count is 1 only when the five columns
    // hold them together. The three open stays split into 2 in KZ_PV and 1 in KZ1_PV.
    EXPECT_EQ(count(QStringLiteral("select count(*) from OTDSVD where ID = 1 and KZ_PV = 2 and KZ1_PV = 1 "
                                   "and KF_PV = 6 and KZ_EV = 0 and KF_ND = 0")),
              1);
}

// Admissions by entry over the 24 hours up to 09:00 of the report day
// (09:00:00 of the report day in, of the day before out), discharges by
// leaving over the same hours; the admission department and stays
// without a policy left out.
TEST_F(MonitorFilesTest, Hospitalisations)
{
    // Returns a function that sets the entry time. It serves alone as the whole change of a stay,
    // or is called first inside a longer one. Date and time are captured by copy because the
    // returned function outlives the parameters.
    const auto entered = [](const QDate &date, const QTime &time) {
        return [date, time](periodreports::testing::Columns &r) {
            r.set(QStringLiteral("DATE_ENTER"), date).set(QStringLiteral("TIME_ENTER"), time);
        };
    };
    const QDate before(2024, 3, 14);
    // Stays 1 and 2 sit on the two ends of the window: 09:00 on 15.03 still belongs to it, 09:00
    // on 14.03 belongs to the day before. Stay 3, at 15:30 on 14.03, lies well inside.
    addStay(1, 1, [&](auto &r) {
        entered(day(), QTime(9, 0))(r);
        r.set(QStringLiteral("POLSER"), QStringLiteral("000000")).set(QStringLiteral("SMO"), 5)
            .set(QStringLiteral("EXTR"), 1).set(QStringLiteral("MKB_ENTER"), QStringLiteral("I21.0"));
    });
    addStay(2, 1, entered(before, QTime(9, 0)));
    addStay(3, 2, [&](auto &r) {
        entered(before, QTime(15, 30))(r);
        r.set(QStringLiteral("SMO"), 12).set(QStringLiteral("NEOTL"), 1)
            .set(QStringLiteral("DIRECT_NUMBER"), QStringLiteral("Н-5")).set(QStringLiteral("LPU_DIRECT"), 45)
            .set(QStringLiteral("IDPAC"), QStringLiteral("77")).set(QStringLiteral("MKB_DIRECT"), QStringLiteral("K35"))
            .set(QStringLiteral("DATE_DIRECT"), before).set(QStringLiteral("LPU_STAC"), 12)
            .set(QStringLiteral("MKB_ENTER"), QStringLiteral("K35.8"));
    });
    // Stays 4 and 5 enter at 20:00 on 14.03, inside the window, so only the department of the one
    // and the empty policy number of the other leave them out.
    addStay(4, 1, [&](auto &r) {
        entered(before, QTime(20, 0))(r);
        r.set(QStringLiteral("OTDEL"), 1);
    });
    addStay(5, 1, [&](auto &r) {
        entered(before, QTime(20, 0))(r);
        r.set(QStringLiteral("POLNUM"), QString());
    });
    // Entered on 1 March, so it is no admission of these hours; leaving at 08:30 on the report day
    // makes it a discharge.
    addStay(6, 3, [&](auto &r) {
        entered(QDate(2024, 3, 1), QTime(8, 0))(r);
        r.set(QStringLiteral("DATE_LEAVE_OUT"), day()).set(QStringLiteral("TIME_LEAVE_OUT"), QTime(8, 30))
            .set(QStringLiteral("RESULT"), 3).set(QStringLiteral("POLSER"), QStringLiteral("АА"))
            .set(QStringLiteral("SMO"), 123).set(QStringLiteral("DOCTOR"), 1)
            .set(QStringLiteral("MKB_MAIN"), QStringLiteral("J18.9")).set(QStringLiteral("LPU_STAC"), 45)
            .set(QStringLiteral("TRANSP"), 1);
    });
    // Leaves exactly at the lower end of the window, which does not belong to it.
    addStay(7, 3, [&](auto &r) {
        entered(QDate(2024, 3, 1), QTime(8, 0))(r);
        r.set(QStringLiteral("DATE_LEAVE_OUT"), before).set(QStringLiteral("TIME_LEAVE_OUT"), QTime(9, 0));
    });

    ASSERT_EQ(files->WriteHospitalisations(day()), MonitorOutcome::Written);
    expectFile(QStringLiteral("MG04_0123_240315.xml"));
    EXPECT_EQ(messages.texts(), QStringList{saved("Реестр Госпитализаций создан.", "MG04_0123_240315.xml")});
    EXPECT_EQ(files->MonitorReportKind, 4);
    // The table for printing is the one the referrals use; a hospitalisations run gives it six
    // columns.
    EXPECT_EQ(files->ReferralPrintRows.Columns().size(), 6);
}

TEST_F(MonitorFilesTest, NoHospitalisationsGiveOneEmptyRecord)
{
    ASSERT_EQ(files->WriteHospitalisations(day()), MonitorOutcome::Written);
    const QStringList l = written(QStringLiteral("MG04_0123_240315.xml"));
    EXPECT_EQ(l.mid(11), (QStringList{QStringLiteral("<IS_EMPTY>1</IS_EMPTY>"), QStringLiteral("<ZAP>"),
                                      QStringLiteral("</ZAP>"), QStringLiteral("</RGOSP>"),
                                      QStringLiteral("</ZL_LIST>"), QString()}));
    // Admissions and discharges are reported missing one by one, before the end message about the
    // empty file.
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Поступлений не было!"), QStringLiteral("Выписки не было!"),
                                             saved("Госпитализаций нет. Создан \"пустой\" файл", "MG04_0123_240315.xml")}));
}

TEST_F(MonitorFilesTest, DischargeReasons)
{
    // Results 5, 6 and 15 have reasons of their own, 10, 12, 13 and 16 share 109, and the others
    // listed, 0 among them, fall to 101.
    const std::pair<int, const char *> cases[] = {{0, "101"},  {3, "101"},  {4, "101"},  {5, "105"},  {6, "102"},
                                                  {7, "101"},  {9, "101"},  {10, "109"}, {12, "109"}, {13, "109"},
                                                  {14, "101"}, {15, "103"}, {16, "109"}};
    for (const auto &[result, reason] : cases)
        EXPECT_EQ(periodreports::MonitorDischargeReason(result), QString::fromLatin1(reason)) << result;
}

TEST_F(MonitorFilesTest, InsurerCodes)
{
    // Numbers of one or two digits are added to 70000, so 9 gives 70009. A three-digit number or a
    // null gives an empty code, not a longer one.
    const std::pair<QVariant, const char *> cases[] = {
        {5, "70005"}, {9, "70009"}, {12, "70012"}, {99, "70099"}, {123, ""}, {QVariant(), ""}};
    for (const auto &[number, code] : cases)
        EXPECT_EQ(periodreports::MonitorFiles::InsurerCode(number), QString::fromLatin1(code)) << number.toString().toStdString();
}

TEST_F(MonitorFilesTest, AReportingCodeNamesTheCurrentClinicAsSubdivision)
{
    addPlan(1, 5, 3);
    // The reporting code replaces the own code in the file name and in CODE_MO, padded to four
    // digits: 77 gives 0077 and 700077. The own code 123 moves into each record as SCODE_MO, right
    // after CODE_STR.
    HospitalLpuCode = 77;
    ASSERT_EQ(files->WriteBedStock(day()), MonitorOutcome::Written);
    QStringList l = written(QStringLiteral("MG03_0077_240315.xml"));
    EXPECT_EQ(l.value(5), QStringLiteral("<FILENAME>MG03_0077_240315</FILENAME>"));
    EXPECT_EQ(l.value(10), QStringLiteral("<CODE_MO>700077</CODE_MO>"));
    EXPECT_EQ(l.mid(11, 3), (QStringList{QStringLiteral("<ZAP>"), QStringLiteral("<CODE_STR>1</CODE_STR>"),
                                         QStringLiteral("<SCODE_MO>123</SCODE_MO>")}));

    // The same code as the current clinic's: no subdivision.
    HospitalLpuCode = 123;
    // With the own code back, the output goes to another file name, so this run does not read the
    // lines of the first.
    ASSERT_EQ(files->WriteBedStock(day()), MonitorOutcome::Written);
    l = written(QStringLiteral("MG03_0123_240315.xml"));
    EXPECT_FALSE(l.join(QLatin1Char('\n')).contains(QStringLiteral("SCODE_MO")));
}

TEST_F(MonitorFilesTest, WithoutTheResponsiblePersonNoFileIsWrittenButTheBedStockStays)
{
    // Four beds and no stays: the recount must give four free beds.
    addPlan(1, 5, 3, [](RowBuilder &r) { r.set(QStringLiteral("KR_PV"), 4); });
    // The blank DOTV beside the nulls shows that a value of spaces counts as not filled in.
    platform::db::testing::byHand(rows(), QStringLiteral("update OUR_HOSPITALS set FIOOTV = null, DOTV = ' ', TELOTV = null, EMAILOTV = null"));
    // The row was changed by a direct update, past the open dataset; it is reopened so that the
    // writer sees the empty contact.
    dm->cdsOurHospitals->Close();
    dm->cdsOurHospitals->Open();
    ASSERT_EQ(files->WriteBedStock(day()), MonitorOutcome::NoContact);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не заданы параметры ответственного лица в реквизитах ЛПУ")});
    EXPECT_FALSE(QFile::exists(output(QStringLiteral("MG03_0123_240315.xml"))));
    EXPECT_TRUE(files->FileName.isEmpty());
    // The recount is stored before the missing contact stops the file, so the table has the new
    // number although nothing was written.
    EXPECT_EQ(scalar(QStringLiteral("select KF_PV from OTDSVD where ID = 1")).toInt(), 4);

    // These two writers have the same signature, so one loop can hold both as member pointers.
    // WritePlannedVolumes takes a month as well and does not fit in.
    for (auto write : {&periodreports::MonitorFiles::WriteReferrals, &periodreports::MonitorFiles::WriteHospitalisations}) {
        messages.clear();
        EXPECT_EQ(((*files).*write)(day()), MonitorOutcome::NoContact);
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Не заданы параметры ответственного лица в реквизитах ЛПУ")});
    }
    // Looks at the whole folder, so a half-written file under another name would also be noticed.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(MonitorFilesTest, ReportDayPreset)
{
    // The change comes at 20:00 sharp: from then on the day itself is proposed, and at 19:59 on
    // 15.03 it is still 14.03.
    const std::pair<QTime, QDate> cases[] = {{QTime(21, 0), day()},
                                             {QTime(20, 30), day()},
                                             {QTime(20, 0), day()},
                                             {QTime(19, 59), day().addDays(-1)},
                                             {QTime(0, 5), day().addDays(-1)}};
    for (const auto &[time, expected] : cases)
        EXPECT_EQ(periodreports::MonitorReportDay(QDateTime(day(), time)), expected) << time.toString().toStdString();
}

TEST_F(MonitorFilesTest, MergeNumbersTheSecondFilesRecordsOn)
{
    const QString first = output(QStringLiteral("first.xml")), second = output(QStringLiteral("second.xml"));
    ASSERT_TRUE(QFile::copy(expectedPath(QStringLiteral("merge1.xml")), first));
    ASSERT_TRUE(QFile::copy(expectedPath(QStringLiteral("merge2.xml")), second));
    // Only the first copy is made writable, since the merge writes there and just reads the
    // second.
    QFile::setPermissions(first, QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_EQ(periodreports::MergeMonitorFiles(first, second, platform::ui::showBox), periodreports::MergeOutcome::Merged);
    EXPECT_EQ(read(first), read(expectedPath(QStringLiteral("merged.xml"))));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Объединение реестров выполнено.")});
}

// A merge with any real record is no empty file: IS_EMPTY 0 and no empty
// record of MG04 beside the real ones; two empty files stay one empty file.
TEST_F(MonitorFilesTest, MergeWithARealRecordIsNotEmpty)
{
    // A file of `list` with `records` records (none: IS_EMPTY 1, MG04 with
    // its empty record).
    const auto file = [&](const QString &name, const char *list, int records) {
        // As a QByteArray the name is compared by content and can be joined to the text; two char
        // pointers would be compared by address.
        const QByteArray root(list);
        // Builds the same order of lines as the writers, with CODE_MO at index 10 and IS_EMPTY at
        // 11.
        QByteArray text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ZL_LIST>\r\n<ZGLV>\r\n"
                          "<VERSION>1.2</VERSION>\r\n<DATA>2024-03-15</DATA>\r\n<FILENAME>F</FILENAME>\r\n"
                          "<CONTACT>x</CONTACT>\r\n</ZGLV>\r\n<"
                          + root + ">\r\n<DAT_OTCH>2024-03-15</DAT_OTCH>\r\n<CODE_MO>700123</CODE_MO>\r\n<IS_EMPTY>"
                          + (records ? "0" : "1") + "</IS_EMPTY>\r\n";
        // Each file numbers its records from 1, so for 1 + 1 the expected numbers 1 and 2 prove
        // that the second file's record was renumbered.
        for (int n = 1; n <= records; ++n)
            text += "<ZAP>\r\n<PR_NOV>0</PR_NOV>\r\n<CODE_STR>" + QByteArray::number(n) + "</CODE_STR>\r\n</ZAP>\r\n";
        if (!records && root == "RGOSP")
            text += "<ZAP>\r\n</ZAP>\r\n";
        text += "</" + root + ">\r\n</ZL_LIST>\r\n";
        QFile f(output(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        return output(name);
    };
    struct Case
    {
        const char *list;
        int first, second;
        const char *isEmpty;
        QStringList numbers;
        int emptyRecords;
    };
    // Both orders are tried because they ask for different work: with 0 + 2 the flag of the first
    // file must turn to 0 and its empty record must go, with 2 + 0 the empty record of the second
    // must not be taken over. For 0 + 0 of RGOSP one empty record stays, not two.
    const Case cases[] = {
        {"RNAPR", 0, 2, "0", {"1", "2"}, 0},
        {"RNAPR", 2, 0, "0", {"1", "2"}, 0},
        {"RGOSP", 0, 2, "0", {"1", "2"}, 0},
        {"RGOSP", 2, 0, "0", {"1", "2"}, 0},
        {"RGOSP", 1, 1, "0", {"1", "2"}, 0},
        {"RGOSP", 0, 0, "1", {}, 1},
        {"RNAPR", 0, 0, "1", {}, 0},
    };
    for (const Case &c : cases) {
        // Names the case in a failure, for example "RGOSP 0+2", as the checks below are the same
        // for each.
        SCOPED_TRACE(QStringLiteral("%1 %2+%3").arg(QLatin1String(c.list)).arg(c.first).arg(c.second).toStdString());
        messages.clear();
        // The same two names serve each turn; the files are truncated on opening, so nothing of
        // the previous case remains.
        const QString first = file(QStringLiteral("first.xml"), c.list, c.first);
        const QString second = file(QStringLiteral("second.xml"), c.list, c.second);
        ASSERT_EQ(periodreports::MergeMonitorFiles(first, second, platform::ui::showBox), periodreports::MergeOutcome::Merged);
        const QStringList l = written(QStringLiteral("first.xml"));
        EXPECT_EQ(l.count(QStringLiteral("<IS_EMPTY>%1</IS_EMPTY>").arg(QLatin1String(c.isEmpty))), 1);
        // The line before finds the right flag once; this one also rules out a second IS_EMPTY
        // line with the other value.
        EXPECT_EQ(l.filter(QStringLiteral("IS_EMPTY")).size(), 1);
        QStringList numbers;
        int empty = 0;
        for (int i = 0; i < l.size(); ++i) {
            // "<CODE_STR>" has ten characters; what follows up to the next "<" is the number, so
            // "<CODE_STR>2</CODE_STR>" gives 2.
            if (l[i].startsWith(QStringLiteral("<CODE_STR>")))
                numbers << l[i].mid(10).section(QLatin1Char('<'), 0, 0);
            // An empty record is an opening line directly followed by its closing line. value()
            // gives an empty string past the end, so the last line needs no check of its own.
            if (l[i] == QStringLiteral("<ZAP>") && l.value(i + 1) == QStringLiteral("</ZAP>"))
                ++empty;
        }
        EXPECT_EQ(numbers, c.numbers);
        EXPECT_EQ(empty, c.emptyRecords);
        // The closing tags must end the file, with nothing of the second file after them; the
        // empty entry comes from the last CR LF.
        EXPECT_EQ(l.mid(l.size() - 3), (QStringList{QStringLiteral("</%1>").arg(QLatin1String(c.list)),
                                                    QStringLiteral("</ZL_LIST>"), QString()}));
    }
}

TEST_F(MonitorFilesTest, MergeRefusesWhatItCannotRead)
{
    const QString first = output(QStringLiteral("first.xml")), other = output(QStringLiteral("other.xml"));
    ASSERT_TRUE(QFile::copy(expectedPath(QStringLiteral("merge1.xml")), first));
    QFile::setPermissions(first, QFile::ReadOwner | QFile::WriteOwner);
    // Compared once after the four calls, in which this file stands three times first and once
    // second.
    const QByteArray before = read(first);
    {
        QFile f(other);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Proper XML, but with OPLIST as its root where a monitoring file has ZL_LIST; it is
        // refused on either side of the merge.
        f.write("<?xml version=\"1.0\"?>\r\n<OPLIST>\r\n<N_REC>1</N_REC>\r\n</OPLIST>\r\n");
    }
    EXPECT_EQ(periodreports::MergeMonitorFiles(first, QString(), platform::ui::showBox), periodreports::MergeOutcome::NoFile);
    EXPECT_EQ(periodreports::MergeMonitorFiles(first, other, platform::ui::showBox), periodreports::MergeOutcome::Malformed);
    EXPECT_EQ(periodreports::MergeMonitorFiles(other, first, platform::ui::showBox), periodreports::MergeOutcome::Malformed);
    EXPECT_EQ(periodreports::MergeMonitorFiles(first, output(QStringLiteral("missing.xml")), platform::ui::showBox),
              periodreports::MergeOutcome::Unreadable);
    EXPECT_EQ(read(first), before);
    // One box for each refusal, in the order of the calls, so index 1 below is the message about
    // other.xml as the second file.
    ASSERT_EQ(messages.records().size(), 4u);
    EXPECT_EQ(messages.texts().first(), QStringLiteral("Не задан файл"));
    EXPECT_TRUE(messages.texts()[1].contains(QStringLiteral("other.xml")));
}

} // namespace
