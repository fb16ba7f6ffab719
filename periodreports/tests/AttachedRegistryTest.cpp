// The attached-population file run from the period dialog: the whole file
// against one made by hand, the selection rules, the clinics that leave out
// social statuses, and the run that finds nobody.
#include "periodreports/AttachedRegistry.h"
#include "platform/db/testing/ByHand.h"

#include "periodreports/tests/PeriodFixture.h"

#include <QDateEdit>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include "platform/ui/data/NullableDateEdit.h"

using namespace periodreports;
using core::testing::PatientRow;

namespace {

// Two ways lead to the file: march() goes through the dialog and its button, while selected()
// calls WriteAttachedRegistry directly, which allows selections that the dialog's proposed dates
// would not give.
class AttachedRegistryTest : public periodreports::testing::PeriodTest
{
protected:
    // A patient of insurer 5 attached on `datePrik` (confirmed on `confirmed`).
    PatientRow patient(int idp, const QDate &datePrik, const QVariant &confirmed = {})
    {
        // The row is returned without being inserted, so the caller can chain more columns and
        // must finish with insert().
        PatientRow p(rows(), idp);
        p.set(QStringLiteral("COMPANY_KOD"), 5).set(QStringLiteral("DATE_PRIK"), datePrik);
        // DATE_PRIK and DATEPRIK are two different columns. Without `confirmed` the second one is
        // not set at all, as for patients 3 and 6.
        if (confirmed.isValid())
            p.set(QStringLiteral("DATEPRIK"), confirmed);
        return p;
    }
    // Patients 1 to 4 belong in a March file for insurer 5, and 5 and 6 are there to be left out.
    // The later tests depend on the details: patient 1 is the one with GIN_HOSP_KOD, patient 2 the
    // one in district 7, and patient 3 has district 0.
    void addFourPatients()
    {
        patient(1, QDate(2024, 3, 1), QDate(2024, 3, 1))
            .name(QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"))
            .set(QStringLiteral("GENDER"), QStringLiteral("Мужской"))
            .birthday(QDate(1980, 1, 2))
            .policy(QStringLiteral("000000"), QStringLiteral("1234567890"))
            .set(QStringLiteral("ENP"), QStringLiteral("   "))
            .set(QStringLiteral("MY_HOSPITAL_KOD"), 123)
            .set(QStringLiteral("GIN_HOSP_KOD"), 123)
            .set(QStringLiteral("DISTRICT_KOD"), 1)
            .insert();
        patient(2, QDate(2024, 3, 10), QDate(2024, 2, 1))
            .name(QStringLiteral("Петрова"), QStringLiteral("Анна"))
            .set(QStringLiteral("GENDER"), QStringLiteral("Женский"))
            .birthday(QDate(1990, 5, 6))
            .policy(QStringLiteral("АБ"), QStringLiteral("111"))
            .set(QStringLiteral("ENP"), QStringLiteral("7777777777777777"))
            .set(QStringLiteral("MY_HOSPITAL_KOD"), 999)
            .set(QStringLiteral("DISTRICT_KOD"), 7)
            .insert();
        // The ampersand in the name has to be escaped in XML, so this record also exercises the
        // escaping. Gender, birthday and policy stay unset.
        patient(3, QDate(2024, 3, 15))
            .name(QStringLiteral("Сидоров & сын"))
            .set(QStringLiteral("MY_HOSPITAL_KOD"), 123)
            .set(QStringLiteral("DISTRICT_KOD"), 0)
            .insert();
        patient(4, QDate(2024, 3, 20), QDate(2024, 3, 20))
            .name(QStringLiteral("Лебедева"), QStringLiteral("Ольга"))
            .set(QStringLiteral("GENDER"), QStringLiteral("Женский"))
            .birthday(QDate(1975, 11, 30))
            .policy(QString(), QStringLiteral("2222"))
            .set(QStringLiteral("MY_HOSPITAL_KOD"), 123)
            .set(QStringLiteral("DISTRICT_KOD"), 3)
            .insert();
        // Another insurer, and an attachment outside the period.
        PatientRow(rows(), 5).name(QStringLiteral("Чужой")).set(QStringLiteral("COMPANY_KOD"), 6)
            .set(QStringLiteral("DATE_PRIK"), QDate(2024, 3, 5)).insert();
        // Two days before the period starts, 2024 being a leap year.
        patient(6, QDate(2024, 2, 28)).name(QStringLiteral("Ранний")).insert();
    }
    // The dialog of kind 12 on 03.04.2024 (proposing March) for insurer 5.
    TfmPeriod &march()
    {
        TfmPeriod &d = open(12, QDate(2024, 4, 3));
        d.EditSMO->setText(QStringLiteral("5"));
        return d;
    }
    // The IDP of every record of a file, in order.
    static QStringList ids(const QByteArray &file)
    {
        QStringList out;
        // The opening tag is 15 characters long, so in "<MO_PATIENT_ID>12</MO_PATIENT_ID>" the
        // closing tag is found at 17 and mid(15, 2) gives "12". The element has to start its line
        // to be found.
        for (const QByteArray &line : file.split('\n'))
            if (line.startsWith("<MO_PATIENT_ID>"))
                out << QString::fromLatin1(line.mid(15, line.indexOf("</") - 15));
        return out;
    }
    // Runs the selection of `selection` straight and lists the records' IDPs.
    QStringList selected(const AttachedSelection &selection)
    {
        PeriodRunState run;
        run.ShowBox = platform::ui::showBox;
        run.OwnMoCode = QStringLiteral("0123");
        QString name = QStringLiteral("r_test");
        messages.clear();
        // A run that wrote nothing returns an empty list, which no caller expects, so it fails the
        // comparison there. It also keeps a file left by an earlier call in the same test from
        // being read as this one's result.
        if (WriteAttachedRegistry(*dm, run, selection, out.path() + QLatin1Char('/'), name) != AttachedOutcome::Written)
            return {};
        return ids(read(output(name)));
    }
};

TEST_F(AttachedRegistryTest, TheFileOfFourPatients)
{
    addFourPatients();
    TfmPeriod &d = march();
    EXPECT_EQ(d.DateEhStart->date(), QDate(2024, 3, 1));
    d.bnExecute->click();
    // Patient 2 causes the first message, through district 7, and patient 3 the count of one,
    // through district 0.
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Нет врача для участка 7"),
                                             QStringLiteral("Завершение процедуры!Пациентов без участка =1")}));
    // The name and folder are globals that the run leaves behind for later steps; the folder ends
    // in a slash.
    EXPECT_EQ(RegistryFileName, QStringLiteral("r012305_240301.xml"));
    EXPECT_EQ(RegistryFolder, out.path() + QLatin1Char('/'));
    EXPECT_EQ(read(output(QStringLiteral("r012305_240301.xml"))),
              read(QStringLiteral(PERIODREPORTS_TEST_DATA "/oplist-expected.xml")));
    EXPECT_EQ(acc4().toInt(), 90401);
    // Packing and the print stay out of reach for this kind.
    EXPECT_TRUE(d.pnReady->isHidden());
}

TEST_F(AttachedRegistryTest, SelectionRules)
{
    addFourPatients();
    platform::db::testing::byHand(main(), QStringLiteral("update SYSTEM_OPTIONS set LAST_UPDATE_DATE = '2024-04-01'"));
    platform::db::testing::byHand(main(), QStringLiteral("update PATIENT set UPDATE_DATE = '2024-04-02' where IDP in (2, 4)"));
    // Patient 1 gets an update date before the refresh of 01.04.2024, patients 2 and 4 one after
    // it, which is what the start = end case below tells apart.
    platform::db::testing::byHand(main(), QStringLiteral("update PATIENT set UPDATE_DATE = '2024-03-01' where IDP = 1"));
    platform::db::testing::byHand(main(), QStringLiteral("update PATIENT set DATE_INPUT = '2024-01-15' where IDP in (1, 3)"));

    AttachedSelection s;
    s.insurer = QStringLiteral("5");
    s.start = QDate(2024, 3, 1);
    s.finish = QDate(2024, 3, 31);
    // Patient 1 takes up two records. Patient 5 is missing because of the insurer, patient 6
    // because of the attachment date.
    EXPECT_EQ(selected(s), (QStringList{"1", "1", "2", "3", "4"}));
    // Start = end: updated since the last refresh of the register.
    s.finish = s.start;
    // Read as an ordinary one-day period, 01.03.2024 would give patient 1, who was attached on
    // that day; the result shows that the update date decides instead.
    EXPECT_EQ(selected(s), (QStringList{"2", "4"}));
    // A district with a period: the period is ignored.
    s.finish = QDate(2024, 3, 31);
    // `s` is carried on from case to case, so the period set above still stands beside the
    // district.
    s.district = QStringLiteral("7");
    EXPECT_EQ(selected(s), QStringList{"2"});
    // A card date with a district: the card date only.
    s.cardDate = QDate(2024, 1, 15);
    // The district is still 7 here. Patient 2 disappears and patients 1 and 3, entered on
    // 15.01.2024, come in, so the district no longer takes part.
    EXPECT_EQ(selected(s), (QStringList{"1", "1", "3"}));
}

TEST_F(AttachedRegistryTest, ClinicsThatLeaveOutSocialStatuses)
{
    CurrentLpuCode = 151;
    // For clinic 151, statuses 6 and 130 are left out and 5 stays. The three patients are
    // otherwise alike, so nothing but the status can explain a difference.
    for (const auto &[idp, status] : {std::pair{1, 6}, std::pair{2, 130}, std::pair{3, 5}})
        patient(idp, QDate(2024, 3, 2))
            .name(QStringLiteral("Пациент"))
            .set(QStringLiteral("SOCIAL_STATUS_KOD"), status)
            .set(QStringLiteral("MY_HOSPITAL_KOD"), 151)
            .set(QStringLiteral("DISTRICT_KOD"), 1)
            .insert();
    // District and card date stay empty, which leaves the period to select, and all three patients
    // were attached on 02.03.2024.
    AttachedSelection s{QStringLiteral("5"), QDate(2024, 3, 1), QDate(2024, 3, 31), {}, {}};
    EXPECT_EQ(selected(s), QStringList{"3"});
    // The count in the file covers the records written, not the three patients whose dates fit the
    // period.
    EXPECT_TRUE(read(output(QStringLiteral("r_test.xml"))).contains("<NRECORDS>1</NRECORDS>"));
}

TEST_F(AttachedRegistryTest, NobodyAttachedWritesNoFile)
{
    // No patient has been inserted, so the dialog's selection for March comes back empty.
    TfmPeriod &d = march();
    d.bnExecute->click();
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Прикрепленного населения нет!\r      Реестр не сформирован!")});
    EXPECT_FALSE(QFileInfo::exists(output(QStringLiteral("r012305_240301.xml"))));
    // Looking at the whole folder also catches a file left under some other name.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

} // namespace
