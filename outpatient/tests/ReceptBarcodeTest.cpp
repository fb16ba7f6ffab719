/*
 * Checks how the cells of a prescription form are packed into a 168-byte bit record and how that
 * record becomes barcode text. Each test starts from workedCells(), a set that builds without
 * error, and alters cells to reach an edge. BuildReceptRecord() yields either bytes or an error
 * message. Since many fields start in the middle of a byte, bits() and bytesAt() read them back by
 * bit offset.
 */
#include "outpatient/ReceptBarcode.h"

#include <gtest/gtest.h>

namespace {

// Several cells are deliberately untidy: spaces in c44, a final dot in c41, leading zeros in c30
// and separators in c32. The field test shows what becomes of them.
ReceptCells workedCells()
{
    ReceptCells c;
    c.c34 = QStringLiteral("1027000000001");
    c.c36 = QStringLiteral("123");
    c.c47 = QStringLiteral("45");
    c.c44 = QStringLiteral(" 60 05 ");
    c.c45 = QStringLiteral("1234567");
    c.c41 = QStringLiteral("E11.");
    c.c30 = QStringLiteral("007");
    c.c37 = QStringLiteral("12345");
    c.c32 = QStringLiteral("045-000-012 34");
    c.c39 = QStringLiteral("Tab. 500 mg");
    c.c42 = QStringLiteral("3");
    c.c22 = QStringLiteral("05.03.2024");
    return c;
}

// Bits [from, from + width) of the record, most significant first.
quint64 bits(const QByteArray &r, int from, int width)
{
    // Bit 0 is the top bit of byte 0. Offset 724 is therefore bit 4 of byte 90, and a 7-bit read
    // there runs on into byte 91. A width above 64 would push the first bits out of the result.
    quint64 v = 0;
    for (int i = from; i < from + width; ++i)
        v = (v << 1) | ((quint8(r[i / 8]) >> (7 - i % 8)) & 1u);
    return v;
}

QByteArray bytesAt(const QByteArray &r, int fromBit, int count)
{
    QByteArray out;
    // Gathers whole characters from fields that are not byte-aligned, such as the one at bit 50,
    // which starts two bits into byte 6.
    for (int k = 0; k < count; ++k)
        out.append(char(bits(r, fromBit + 8 * k, 8)));
    return out;
}

} // namespace

TEST(ReceptBarcode, WholeRecordOfTheWorkedValues)
{
    const ReceptRecord r = BuildReceptRecord(workedCells(), 0, 1);
    ASSERT_TRUE(r.error.isEmpty()) << r.error.toStdString();
    ASSERT_EQ(r.bytes.size(), 168);
    const QString text = ReceptBarcodeText(r.bytes);
    // 168 bytes make 56 groups of three, so 224 Base64 characters without padding, plus the
    // leading "p".
    EXPECT_EQ(text.size(), 225);
    EXPECT_EQ(text, QStringLiteral(
        "pADvHfheATAwMTIzICAAO8d+F4BMDAwMDA0NTYwADA1AAAAAAAAAAAAAAAAAAAS1odFMTEAAAAAYAAAADA5CGHEjpKjCxFwAamBg"
        "ANrOAAAAAAAAAAAAABdwA4wZQVkVGFiLgA1MDAAbWcAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"
        "AAAAAAAgAAAAAAABkAAAAAAAA"));
}

TEST(ReceptBarcode, FieldsOfWorkedValuesAndEdges)
{
    const QByteArray r = BuildReceptRecord(workedCells(), 0, 1).bytes;
    ASSERT_EQ(r.size(), 168);
    EXPECT_EQ(bits(r, 724, 7), 0b0011000u); // year 24
    EXPECT_EQ(bits(r, 731, 4), 0b0011u);
    EXPECT_EQ(bits(r, 735, 5), 0b00101u);
    EXPECT_EQ(bits(r, 741, 8), 10u);
    EXPECT_EQ(bits(r, 749, 7), 100u);
    // "123" is padded with zeros to five digits and then with two spaces: "00123  ".
    EXPECT_EQ(bytesAt(r, 50, 7), QByteArray::fromHex("30303132332020"));
    // Here "45" is filled with zeros on the left to seven digits.
    EXPECT_EQ(bytesAt(r, 156, 7), QByteArray::fromHex("30303030303435"));
    EXPECT_EQ(bytesAt(r, 388, 7), QByteArray::fromHex("45313100000000"));
    // The outer spaces of " 60 05 " are gone, the inner one has become a zero byte, and zeros fill
    // the field to 14 bytes.
    EXPECT_EQ(bytesAt(r, 212, 14), QByteArray::fromHex("3630003035") + QByteArray(9, '\0'));
    // The number from c34 is written twice, at bits 0 and 106.
    EXPECT_EQ(bits(r, 0, 50), bits(r, 106, 50));
    EXPECT_EQ(bits(r, 444, 2), 0b01u); // privilege 7 is below 900
    EXPECT_EQ(bits(r, 713, 10), 7u);
    // "045-000-012 34" loses its separators and is stored as a number, so the leading zero goes
    // too.
    EXPECT_EQ(bits(r, 492, 37), 4500001234ull);
    // The quantity is held in thousandths: 3 becomes 3000.
    EXPECT_EQ(bits(r, 689, 24), 3000u);
    EXPECT_EQ(bits(r, 1236, 2), 0b10u);

    struct Case
    {
        const char *what;
        QString privilege, mkb, number;
        QVariant srok;
        int groupBits, validity;
    };
    // Group bits: privilege 7 gives 01, 901 gives 10, and 901 with the listed code E84 gives 11;
    // the match is exact, so E84.1 does not count. Validity bits: 1 and 6 give 10, 2 and 30 give
    // 01, while 31, -1 and an empty value give 00.
    const Case cases[] = {
        {"901, high-cost E84", QStringLiteral("901"), QStringLiteral("E84"), QStringLiteral("1"), 2, 0b11, 0b01},
        {"901, E84.1 not in the list", QStringLiteral("901"), QStringLiteral("E84.1"), QStringLiteral("1"), 31, 0b10,
         0b00},
        {"8-digit number, empty SROK", QStringLiteral("7"), QStringLiteral("E11"), QStringLiteral("12345678"), QVariant(),
         0b01, 0b00},
        {"day counts", QStringLiteral("7"), QStringLiteral("E11"), QStringLiteral("1"), 30, 0b01, 0b01},
        {"day counts 6", QStringLiteral("7"), QStringLiteral("E11"), QStringLiteral("1"), 6, 0b01, 0b10},
        {"negative", QStringLiteral("7"), QStringLiteral("E11"), QStringLiteral("1"), -1, 0b01, 0b00},
    };
    for (const Case &c : cases) {
        ReceptCells cells = workedCells();
        cells.c30 = c.privilege;
        cells.c41 = c.mkb;
        cells.c45 = c.number;
        // The second argument is 1 here and is read back below as bit 740.
        const QByteArray b = BuildReceptRecord(cells, 1, c.srok).bytes;
        ASSERT_EQ(b.size(), 168) << c.what;
        EXPECT_EQ(bits(b, 444, 2), quint64(c.groupBits)) << c.what;
        EXPECT_EQ(bits(b, 1236, 2), quint64(c.validity)) << c.what;
        EXPECT_EQ(bits(b, 324, 64), c.number.toULongLong()) << c.what;
        EXPECT_EQ(bits(b, 740, 1), 1u) << c.what;
    }

    // A long dose: 20 characters in field 12, 60 in field 22.
    ReceptCells cells = workedCells();
    cells.c39 = QString(70, QLatin1Char('x'));
    // The markers sit on the last characters that fit, index 19 for the 20-character field and 59
    // for the 60-character one, so a cut one place off would show.
    cells.c39[19] = QLatin1Char('A');
    cells.c39[59] = QLatin1Char('B');
    const QByteArray b = BuildReceptRecord(cells, 0, 0).bytes;
    EXPECT_EQ(bytesAt(b, 529, 20), QByteArray(19, 'x') + 'A');
    EXPECT_EQ(bytesAt(b, 756, 60), QByteArray(19, 'x') + 'A' + QByteArray(39, 'x') + 'B');
    EXPECT_EQ(bits(b, 1238, 14), 0u);
    EXPECT_EQ(bits(b, 1252, 44), 100u);
    // This field ends at bit 1344, which is 168 times 8, the end of the record.
    EXPECT_EQ(bits(b, 1296, 48), 0u);
}

TEST(ReceptBarcode, FirstUnreadableFieldNamesItself)
{
    struct Case
    {
        // A pointer to member lets each row name the cell it spoils; the other cells keep their
        // valid values.
        QString ReceptCells::*cell;
        QString value;
        const char *message;
    };
    const Case cases[] = {
        {&ReceptCells::c34, QStringLiteral("1O27"), "Нецифровой код ОГРН, формирование штрих-кода невозможно!"},
        {&ReceptCells::c45, QString(), "Нецифровой номер рецепта, формирование штрих-кода невозможно!"},
        {&ReceptCells::c37, QStringLiteral("12a"), "Нецифровой код лекарства, формирование штрих-кода невозможно!"},
        {&ReceptCells::c32, QString(), "Неверный код СНИЛС, формирование штрих-кода невозможно!"},
        {&ReceptCells::c42, QStringLiteral("99999999999999999"),
         "Неверно задано количество, формирование штрих-кода невозможно!"},
        {&ReceptCells::c30, QStringLiteral("x"), "Нечисловой код льготы, формирование штрих-кода невозможно!"},
    };
    for (const Case &c : cases) {
        ReceptCells cells = workedCells();
        cells.*c.cell = c.value;
        const ReceptRecord r = BuildReceptRecord(cells, 0, 0);
        // A failed build hands back no partial record, so empty bytes and a message go together.
        EXPECT_TRUE(r.bytes.isEmpty());
        EXPECT_EQ(r.error, QString::fromUtf8(c.message));
    }
    // Two bad fields: only the first is named.
    ReceptCells cells = workedCells();
    // c34 is checked before c37, so its message is the one returned.
    cells.c34 = QStringLiteral("x");
    cells.c37 = QStringLiteral("y");
    EXPECT_EQ(BuildReceptRecord(cells, 0, 0).error,
              QStringLiteral("Нецифровой код ОГРН, формирование штрих-кода невозможно!"));
}
