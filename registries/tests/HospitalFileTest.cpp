// The hospital registry file as the fund reads it: a 24-hour registry of two
// stays gives, byte for byte, the file written by hand from the fund's table
// of the main layout (data/make_hospital_expected.py).
#include "HospitalFixture.h"

#include <QFile>

#include <algorithm>

using namespace hospital_testing;

namespace {

// A file that cannot be opened reads as an empty array, so in the test it shows up as a wrong size
// and not as a crash.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class HospitalFileTest : public HospitalFixture
{
};

TEST_F(HospitalFileTest, TwoStaysGiveTheFundsFile)
{
    department(10, QStringLiteral("Терапия"));
    pricingBooks();
    patient(1, QStringLiteral("Петров")).insert();
    stay(1, 1);
    // The first patient keeps the usual values; this one also has an address, a document and a
    // policy start, so the comparison covers both filled and blank columns.
    patient(2, QStringLiteral("Орлова"), QStringLiteral("Женский"), QDate(1990, 5, 15), QStringLiteral("Анна"),
            QStringLiteral("Сергеевна"))
        .set(QStringLiteral("FULL_ADDRESS"), QStringLiteral("г. Томск"))
        .set(QStringLiteral("KLADR"), QStringLiteral("7000000100000"))
        .set(QStringLiteral("KLADRS"), QStringLiteral("700000010000001"))
        .set(QStringLiteral("SNILS_KOD"), QStringLiteral("112-233-445 95"))
        .set(QStringLiteral("DOCUMENT_NAME"), QStringLiteral("паспорт РФ"))
        .set(QStringLiteral("DOCUMENT_SERIA_NAME"), QStringLiteral("6904"))
        .set(QStringLiteral("DOCUMENT_NUMBER"), 1234)
        .set(QStringLiteral("POLICE_DATE_BEGIN"), QDate(2020, 1, 1))
        .insert();
    stay(2, 2,
         {{"DATE_ENTER", QDate(2024, 3, 4)},
          {"DATE_LEAVE_OUT", QDate(2024, 3, 8)},
          {"BED_DAYS", 4},
          {"SMO", 150},
          {"CARESEX", QStringLiteral("Цифровой")},
          {"POLNUM", QStringLiteral("7000000000000002")},
          {"EXTR", 1},
          {"LPU_DIRECT", 26},
          {"DIRECT_NUMBER", QStringLiteral("15")},
          {"DATE_DIRECT", QDate(2024, 3, 1)}});
    operation(1, 2, QStringLiteral("A16.01.001"), QDate(2024, 3, 5), {{"OSN", 1}});

    registries::HospitalOptions o = options();
    // Stay 1 belongs to insurer 5 and stay 2 to 150. The usual options name insurer "5", so the
    // name is cleared for both stays to reach the file.
    o.insurer.clear();
    ASSERT_EQ(run(o), registries::RunOutcome::Finished);
    EXPECT_EQ(context.fileName, QStringLiteral("c021_017200_240301.DBF"));
    const QByteArray made = readAll(filePath());
    const QByteArray expected = readAll(QStringLiteral(REGISTRIES_TEST_DATA "/hospital-small.dbf"));
    // A DBF file is a header, records of one fixed length and an end byte: 4289 + 2 × 2517 + 1 =
    // 9324. The hand-made file is checked first, and fatally, so that a missing one is not blamed
    // on the registry.
    ASSERT_EQ(expected.size(), 4289 + 2 * 2517 + 1);
    EXPECT_EQ(made.size(), expected.size());
    // The four-iterator mismatch stops at the shorter end, so files of different length can be
    // compared too.
    EXPECT_TRUE(made == expected) << "first difference at byte "
                                  << std::mismatch(made.begin(), made.end(), expected.begin(), expected.end()).first
                                         - made.begin();
    EXPECT_EQ(RecordCounter, 2);
    // Stay 1 costs 25000 × 1.2 × 0.5 × 0.8 = 12000. Stay 2 has the service A16.01.001 of weight
    // 1.5, which gives 36000.
    EXPECT_DOUBLE_EQ(SharedAmount, 48000);
}

} // namespace
