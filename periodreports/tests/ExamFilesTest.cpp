// Whole registries of kinds 3, 4, 5 and 8 against files written by hand
// from the formats (code page 1251, CR LF), byte for byte.
#include "periodreports/tests/ExamFixture.h"

#include <QTextStream>

namespace {

using periodreports::ExamRegistryOutcome;

// A byte-for-byte comparison works because ExamTest fixes the clock at 20.05.2024 and numbers the
// GUIDs from 1, so the order in which records ask for GUIDs matters too. The registry's kind is
// not the card's DD_TYPE: in these tests kind 3 goes with DD_TYPE 3, kind 4 with 1, kind 5 with 5
// and kind 8 with 4.
class ExamFilesTest : public periodreports::testing::ExamTest
{
protected:
    // Runs the registry and compares its file; the differing lines are
    // shown decoded.
    void expectFile(const periodreports::ExamRegistryOptions &o, const QString &expected)
    {
        QString name;
        // A failed ASSERT leaves this helper but not the test that called it, so the checks after
        // expectFile still run.
        ASSERT_EQ(runRegistry(o, &name), ExamRegistryOutcome::Written);
        ASSERT_EQ(RegistryFolder, out.path() + QLatin1Char('/'));
        const QByteArray written = read(output(name));
        const QByteArray wanted = read(QStringLiteral(PERIODREPORTS_TEST_DATA "/") + expected);
        // Without this, an empty expected file would match an empty written one and the test would
        // pass.
        ASSERT_FALSE(wanted.isEmpty());
        if (written == wanted)
            return;
        // Decoding serves the failure text alone; the verdict has already been reached on the raw
        // bytes.
        const auto lines = [](const QByteArray &bytes) {
            QStringList l;
            for (const QByteArray &line : bytes.split('\n'))
                l << QString::fromLocal8Bit(line);
            return l;
        };
        const QStringList a = lines(written), b = lines(wanted);
        QString diff;
        // QStringList::value gives an empty string past the end, so files of different length can
        // be walked together. Lines are counted from 0, and the listing stops once it has reached
        // 2000 characters, since one shifted line makes all that follow differ. Both texts go into
        // a single arg() call, so a percent sign in the first is not taken for a placeholder.
        for (int i = 0; i < qMax(a.size(), b.size()) && diff.size() < 2000; ++i)
            if (a.value(i) != b.value(i))
                diff += QStringLiteral("line %1: written «%2» expected «%3»\n").arg(i).arg(a.value(i), b.value(i));
        ADD_FAILURE() << "file " << name.toStdString() << " differs (byte lines of 1251):\n" << diff.toStdString();
    }
};

// Adults, insurer 99, January to March 2024: a card completed at stage 2
// in one period (two records split at the therapist's day, the second at
// 0, a ZNO block for D46.9), a first-stage card without a tariff (dropped,
// its record number used), a woman's card with D48.1 (no ZNO block) and
// both obstetric visits (two smears).
TEST_F(ExamFilesTest, AdultDispanserisation)
{
    doctor(3, QStringLiteral("11122233344"), QStringLiteral("45000"));
    // Born on 10.05.1970, he is still 53 during the examination in March 2024, yet tariff 1 below
    // is for VOZR 54: the age is that of the calendar year, 2024 - 1970.
    patient(1, QStringLiteral("Андреев"), QStringLiteral("Борис"), QStringLiteral("Викторович"), QDate(1970, 5, 10),
            QStringLiteral("Мужской"),
            {{"SNILS_KOD", QStringLiteral("123-456-789 01")}, {"DOCUMENT_NAME", QStringLiteral("паспорт")},
             {"DOCUMENT_SERIA_NAME", "6901"}, {"DOCUMENT_NUMBER", 1234}, {"DATE_DOK", QDate(2015, 6, 1)},
             {"VORGAN", QStringLiteral("УФМС")}, {"MR", QStringLiteral("г. Томск")}, {"ENP", "7000000000000001"},
             {"COMPANY_KOD", 99}});
    patient(2, QStringLiteral("Белова"), QStringLiteral("Вера"), QStringLiteral("Петровна"), QDate(1980, 1, 15),
            QStringLiteral("Женский"), {{"SNILS_KOD", "-"}, {"MR", QStringLiteral("с. Кожевниково")}});
    // In 2024 he counts as 39, and neither tariff below is for a man of that age, so his card
    // finds no price.
    patient(3, QStringLiteral("Волков"), QStringLiteral("Глеб"), QStringLiteral("Ильич"), QDate(1985, 2, 2),
            QStringLiteral("Мужской"));
    // The dates lie on both sides of the therapist's day, 10.03.2024: EKG on the 5th, TER2 on the
    // 20th. PERIOD_R and RPERIOD are equal, which puts both stages in one period.
    cardDD(1, 1, {{"IDV", 501}, {"DD_TYPE", 3}, {"DD_STAGE", 3}, {"SMO", 99}, {"POLSER", "000000"},
                  {"POLNUM", "1234567890"}, {"PERIOD_R", "0324"}, {"RPERIOD", "0324"},
                  {"DAT_B_DD", QDate(2024, 3, 1)}, {"DAT_E_DD", QDate(2024, 3, 25)}, {"TER", QDate(2024, 3, 10)},
                  {"GR_ZDR", 2}, {"DOCTOR", 3}, {"MKB1", "D46.9"}, {"DU1", 0}, {"EKG", QDate(2024, 3, 5)},
                  {"EKGK", 1}, {"TER2", QDate(2024, 3, 20)}, {"TER2K", 2}, {"REZ_DISP", 1}, {"PRIVIT", 1}});
    // The second argument is the patient: card 2 belongs to patient 3 and card 3 to patient 2.
    cardDD(2, 3, {{"IDV", 502}, {"DD_TYPE", 3}, {"DD_STAGE", 1}, {"SMO", 99}, {"PERIOD_R", "0224"},
                  {"DAT_B_DD", QDate(2024, 2, 5)}, {"DAT_E_DD", QDate(2024, 2, 6)}, {"GR_ZDR", 1}, {"DOCTOR", 1}});
    cardDD(3, 2, {{"IDV", 503}, {"DD_TYPE", 3}, {"DD_STAGE", 1}, {"SMO", 99}, {"POLSER", QStringLiteral("АБ")},
                  {"POLNUM", "1234567890123456"}, {"PERIOD_R", "0124"}, {"DAT_B_DD", QDate(2024, 1, 15)},
                  {"DAT_E_DD", QDate(2024, 1, 20)}, {"GR_ZDR", 1}, {"DOCTOR", 1}, {"MKB1", "D48.1"},
                  {"AKUSHER", QDate(2024, 1, 16)}, {"AKUSHERK", 2}, {"AKUSHER2", QDate(2024, 1, 17)},
                  {"AKUSHER2K", 2}, {"AKUSHER2L", 45}, {"UZM", QDate(2024, 1, 16)}, {"UZMK", 1}, {"REZ_DISP", 3}});
    // Both visits get a ZNO row, so the block missing for 503 is due to its diagnosis D48.1 and
    // not to a lack of data.
    for (const int idv : {501, 503})
        row(QStringLiteral("ZNO")).set(QStringLiteral("IDV"), idv).set(QStringLiteral("DS1_T"), 0)
            .set(QStringLiteral("STAD"), 1).set(QStringLiteral("ONK_T"), 2).set(QStringLiteral("MTSTZ"), 0).insert();
    // ISVIH 2 is the day kind of these examinations, which last several days; AdultPreventive
    // below has a one-day Sunday examination with kind 1.
    tariff(1, {{"DD_TYPE", 3}, {"DD_STAGE", 1}, {"POL", QStringLiteral("М")}, {"VOZR", 54}, {"OTDEL", 99},
               {"ISVIH", 2}, {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 1234.5}});
    tariff(2, {{"DD_TYPE", 3}, {"DD_STAGE", 1}, {"POL", QStringLiteral("Ж")}, {"VOZR", 44}, {"OTDEL", 99},
               {"ISVIH", 2}, {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 1000}});
    expectFile(options(3, QDate(2024, 1, 1), QDate(2024, 3, 31), QStringLiteral("99")),
               QStringLiteral("exam-kind3.xml"));
    // The count includes the card that was dropped for want of a tariff; the protocol names that
    // patient alone.
    EXPECT_EQ(lastCardCount, 3);
    EXPECT_EQ(lastProtocol, QStringLiteral("Волков Глеб Ильич \r\n"));
    messages.clear();
}

// Orphans ("сироты и ДБПР"), March to April 2024: a girl born 05.03.2024
// examined on 20.03.2024 (a newborn, with her weight) and on 10.04.2024; her
// child psychiatrist's organisation from L_KOLONS.
TEST_F(ExamFilesTest, Orphans)
{
    patient(5, QStringLiteral("Дроздова"), QStringLiteral("Ева"), QStringLiteral("НЕТ"), QDate(2024, 3, 5),
            QStringLiteral("Женский"), {{"MR", QStringLiteral("г. Томск")}});
    // The weight lives in a table of its own, keyed by the patient and not by the card, so both
    // cards could reach it.
    row(QStringLiteral("PATIENT_CONST_PARAMS")).set(QStringLiteral("IDP"), 5).set(QStringLiteral("WEIGHT"), 3.5)
        .insert();
    const QVariantMap common{{"DD_TYPE", 1}, {"SMO", 5}, {"POLNUM", "7044444444444444"}, {"DOCTOR", 1},
                             {"MKB1", "Z00.1"}, {"SUM_SSR", 1}, {"REZ_DISP", 1}, {"L_SPIRO", 44}};
    // insert() replaces the value of a key already present, so a card's own columns win over the
    // common ones.
    const auto with = [&common](const QVariantMap &own) {
        QVariantMap all = common;
        for (auto it = own.cbegin(); it != own.cend(); ++it)
            all.insert(it.key(), it.value());
        return all;
    };
    // The girl is 15 days old at this examination and 36 days old at the next, which is why one
    // counts as a newborn's and the other does not. L_SPIRO 44 stands on both cards, so taking the
    // psychiatrist's organisation from there instead of L_KOLONS would show as 44 in place of 55.
    cardDD(1, 5, with({{"PERIOD_R", "0324"}, {"DAT_B_DD", QDate(2024, 3, 20)}, {"DAT_E_DD", QDate(2024, 3, 22)},
                       {"GR_ZDR", 1}, {"TER", QDate(2024, 3, 20)}, {"TERK", 1}, {"ANTROP", QDate(2024, 3, 21)},
                       {"ANTROPK", 2}, {"L_KOLONS", 55}}));
    cardDD(2, 5, with({{"PERIOD_R", "0424"}, {"DAT_B_DD", QDate(2024, 4, 10)}, {"DAT_E_DD", QDate(2024, 4, 11)},
                       {"GR_ZDR", 2}}));
    // Orphans' tariffs go by whole years, the weekday kind 0.
    tariff(1, {{"DD_TYPE", 1}, {"DD_STAGE", 1}, {"POL", QStringLiteral("Ж")}, {"VOZR", 0}, {"OTDEL", 99},
               {"ISVIH", 0}, {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 5000}});
    // The period has to span both months, as the cards carry PERIOD_R 0324 and 0424. options()
    // already sets orphanChoiceShown for kind 4, but the chosen item must be set here.
    auto o = options(4, QDate(2024, 3, 1), QDate(2024, 4, 30), QStringLiteral("5"));
    o.orphanItem = 0;
    expectFile(o, QStringLiteral("exam-kind4.xml"));
    messages.clear();
}

// Minors' preventive examinations, March 2024: a boy of two with "Z00.0"
// written as "Z00.1", paid by the tariff of his age group and his services.
TEST_F(ExamFilesTest, MinorsPreventive)
{
    patient(6, QStringLiteral("Ежов"), QStringLiteral("Федор"), QStringLiteral("Павлович"), QDate(2022, 1, 10),
            QStringLiteral("Мужской"), {{"MR", QStringLiteral("г. Томск")}});
    // Minors' cards are kept in MEDOSM, not in PAT_KARTA_DD, so cardDD cannot be used. IDV 601
    // ties the card to the visit and the diagnosis inserted below.
    card(QStringLiteral("MEDOSM"), 1, 6,
         {{"IDV", 601}, {"DD_TYPE", 5}, {"SMO", 5}, {"POLNUM", "7033333333333333"}, {"PERIOD_R", "0324"},
          {"DAT_B_DD", QDate(2024, 3, 5)}, {"DAT_E_DD", QDate(2024, 3, 6)}, {"GR_ZDR", 1},
          {"PEDIATR", QDate(2024, 3, 5)}, {"PEDIATRK", 1}, {"GR_FIZ", 1}, {"OBR", 1}, {"REZ_DISP", 1}});
    core::testing::VisitRow(rows(), 601, 6).date(QDate(2024, 3, 5)).insert();
    core::testing::DiagnosisRow(rows(), 1, 601, 6, QStringLiteral("Z00.0")).set(QStringLiteral("DISP_TYPE"), 0)
        .insert();
    // The tariff with an empty COD_USL prices the whole case by age group, 17 for a boy of two
    // years and one month; the next one, with a service code and the LPU, prices a single service.
    tariff(1, {{"DD_TYPE", 5}, {"COD_USL", QString()}, {"POL", QString()}, {"GROB", 17},
               {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 900}});
    tariff(2, {{"DD_TYPE", 5}, {"DD_STAGE", 1}, {"COD_USL", QStringLiteral("B01.031.001")}, {"LPU", 123},
               {"OTDEL", 99}, {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 100}});
    expectFile(options(5, QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("5")),
               QStringLiteral("exam-kind5.xml"));
    // The rewritten code has to reach the rows for printing as well as the XML.
    EXPECT_EQ(state.PrintRows.Field(0, QStringLiteral("MKB")), QStringLiteral("Z00.1"));
    messages.clear();
}

// Adults' preventive examinations for insurer 100 (another territory): the
// MTR block and OKATOG, a birth certificate's number as stored, a one-day
// examination on a Sunday, two diagnoses under observation.
TEST_F(ExamFilesTest, AdultPreventive)
{
    // The insurer's own OKATO is needed for the other-territory part of the file, and code 100 is
    // the one the patient, the card and the options below refer to.
    row(QStringLiteral("INSURANCE")).set(QStringLiteral("ID"), 2).set(QStringLiteral("KOD"), 100)
        .set(QStringLiteral("NAME"), QStringLiteral("Иногородняя")).set(QStringLiteral("OKATO"), "45000").insert();
    patient(4, QStringLiteral("Гусев"), QStringLiteral("Дмитрий"), QStringLiteral("Олегович"), QDate(1960, 7, 7),
            QStringLiteral("Мужской"),
            {{"SNILS_KOD", QStringLiteral("987-654-321 00")}, {"DOCUMENT_NAME", QStringLiteral("св-во о рожд.")},
             {"DOCUMENT_SERIA_NAME", QStringLiteral("I-ОМ")}, {"DOCUMENT_NUMBER", 1234},
             {"MR", QStringLiteral("г. Северск")}, {"ENP", "7022222222222222"}, {"COMPANY_KOD", 100},
             {"REGION_KOD", 68}, {"POLICE_DATE_BEGIN", QDate(2020, 2, 2)}});
    // 03.03.2024 is a Sunday and the card starts and ends on it, hence ISVIH 1 in the tariff
    // below. OTDEL 98 also has to agree between card and tariff, while the other tests use 99.
    cardDD(1, 4, {{"IDV", 401}, {"DD_TYPE", 4}, {"SMO", 100}, {"VPOLIS", QStringLiteral("Новый ОМС")},
                  {"POLNUM", "7011111111111111"}, {"PERIOD_R", "0324"}, {"DAT_B_DD", QDate(2024, 3, 3)},
                  {"DAT_E_DD", QDate(2024, 3, 3)}, {"TER", QDate(2024, 3, 3)}, {"GR_ZDR", 31}, {"DOCTOR", 2},
                  {"MKB1", "I11.9"}, {"DU1", 1}, {"MKB2", "E11.9"}, {"DU2", 1}, {"KAK", QDate(2024, 3, 3)},
                  {"KAKK", 1}, {"EKG", QDate(2024, 3, 3)}, {"EKGK", 1}, {"OTDEL", 98}, {"PRICH_NEP", 2},
                  {"REZ_DISP", 2}});
    core::testing::VisitRow(rows(), 401, 4).date(QDate(2024, 3, 3)).insert();
    core::testing::DiagnosisRow(rows(), 1, 401, 4, QStringLiteral("I11.9")).set(QStringLiteral("CASE_KOD"), 3)
        .set(QStringLiteral("IS_REVEAL_PMO"), 1).insert();
    // I11.9 has a dispensary row that begins on the day of the examination, whereas E11.9, also
    // marked as under observation with DU2, has none; the file thus covers both situations.
    row(QStringLiteral("DISPENSARY")).set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 4)
        .set(QStringLiteral("MKB"), "I11.9").set(QStringLiteral("DATE_BEGIN"), QDate(2024, 3, 3)).insert();
    // VOZR 64 is again 2024 - 1960, although the patient turns 64 in July, after the examination.
    tariff(1, {{"DD_TYPE", 4}, {"POL", QStringLiteral("М")}, {"VOZR", 64}, {"OTDEL", 98}, {"ISVIH", 1},
               {"DATEP", QDate(2024, 1, 1)}, {"PRICE", 2100.75}});
    expectFile(options(8, QDate(2024, 3, 1), QDate(2024, 3, 31), QStringLiteral("100")),
               QStringLiteral("exam-kind8.xml"));
    messages.clear();
}

} // namespace
