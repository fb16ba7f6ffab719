// The run state without a database: the registry number and the file names
// as a table of cases, the element writers, the GUID text, the document
// codes and the line writer's bytes.
#include "periodreports/ExamRegistryText.h"
#include "periodreports/PeriodRun.h"

#include "core/RegistryRules.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace periodreports;

namespace {

TEST(RunState, RegistryNumberFollowsTodaysMonth)
{
    const struct
    {
        std::optional<qint64> acc4;
        int todayMonth;
        int number;
        int stored;
    } cases[] = {
        {91207, 12, 8, 91208},
        {91207, 1, 1, 90101},   // a new month starts again
        {91299, 12, 1, 91201},  // after 99 comes 1
        {std::nullopt, 12, 1, 91201},
        {90412, 4, 13, 90413},  // a March period numbered in April goes on from April's number
    };
    for (const auto &c : cases) {
        const RegistryNumber r = NextRegistryNumber(c.acc4, c.todayMonth);
        EXPECT_EQ(r.number, c.number) << c.acc4.value_or(-1) << " in month " << c.todayMonth;
        EXPECT_EQ(r.acc4, c.stored) << c.acc4.value_or(-1) << " in month " << c.todayMonth;
    }
}

TEST(RunState, FileNames)
{
    const QDate may(2024, 5, 31);
    const struct
    {
        int kind;
        bool otherTerritory;
        int orphanItem;
        bool weekly;
        const char *insurer;
        const char *name;
    } cases[] = {
        {3, false, 1, false, "5", "d031_012305_240503"},
        {12, false, 1, false, "5", "r012305_240503"},
        {3, false, 1, false, "7", "d031_012307_240503"},
        {3, true, 1, false, "", "d032_012300_240503"},
        {3, false, 1, false, "123", "d031_0123123_240503"},
        {4, true, 1, false, "5", "d022_012305_240503"},
        {4, false, 0, false, "5", "d011_012305_240503"},
        {5, false, 1, false, "5", "d051_012305_240503"},
        {6, false, 1, false, "5", "d081_012305_240503"},
        {6, false, 1, true, "5", "d181_012305_240503"},
        {6, true, 1, true, "5", "d182_012305_240503"},
        {7, true, 1, false, "5", "d092_012305_240503"},
        {8, false, 1, false, "5", "d041_012305_240503"},
    };
    for (const auto &c : cases) {
        const QString prefix = RegistryPrefix(c.kind, c.otherTerritory, c.orphanItem, c.weekly);
        const QString stem = RegistryStem(ClinicCode4(0, 123), QString::fromLatin1(c.insurer), may, 3);
        EXPECT_EQ(MakeRegistryName(c.kind, prefix, stem), QString::fromLatin1(c.name)) << c.kind << c.insurer;
    }
    // The reporting code replaces the clinic's.
    EXPECT_EQ(ClinicCode4(77, 123), QStringLiteral("0077"));
    // A code that would steer the path is refused before it names a file.
    for (const char *refused : {"5/..", "..", "5 5", "a"})
        EXPECT_FALSE(InsurerCodeUsable(QString::fromLatin1(refused))) << refused;
}

TEST(RunState, ElementWriters)
{
    PeriodRunState run;
    run.AddXmlElement(QStringLiteral("FAM"), QString());
    EXPECT_TRUE(run.FileLines.isEmpty());
    run.AddXmlElement(QStringLiteral("FAM"), QStringLiteral("A&B <C>"));
    EXPECT_EQ(run.FileLines, QStringList{QStringLiteral("<FAM>A&amp;B &lt;C&gt;</FAM>")});
    run.AddXmlElement(QStringLiteral("IM"), QStringLiteral("Иван \"О'Нил\""));
    EXPECT_EQ(run.FileLines.last(), QStringLiteral("<IM>Иван \"О'Нил\"</IM>"));  // nothing else changes

    run.AddXmlElementAlways(QStringLiteral("OT"), QString());
    run.AddXmlElementAlways(QStringLiteral("OT"), QStringLiteral("Петрович"));
    EXPECT_EQ(run.CaseLines, (QStringList{QString(), QStringLiteral("<OT>Петрович</OT>")}));
    EXPECT_EQ(run.FileLines.size(), 2);

    // The examination records' own writer escapes as the dialog's does and
    // encodes as the line file does, a character the code page lacks as a
    // reference; from a text, from text kept one byte a character and from
    // ASCII alike.
    for (const char *value : {"", "A&B <C>", "&&", "<>", "Иванов & сын", "план", "Ёлкин №5 «ok»", "x\u03A9y",
                              "\U0001F600", "a\tb"}) {
        const QString text = QString::fromUtf8(value);
        const QByteArray expected =
            text.isEmpty() ? QByteArray("\r\n")
                           : platform::xml::EncodeXmlLine1251(XmlElementLine(QStringLiteral("DOCORG"), text)) + "\r\n";
        examtext::RecordBytes record;
        record.element("DOCORG", text);
        EXPECT_EQ(record.bytes(), expected) << value;
        if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; })) {
            record.clear();
            record.element("DOCORG", std::string_view(value));
            EXPECT_EQ(record.bytes(), expected) << value;
        }
        // The one-byte form holds ASCII and Russian letters.
        QByteArray narrow;
        bool fits = true;
        for (const QChar c : text) {
            int code = -1;
            for (int b = 0; b < 256 && code < 0; ++b)
                if (platform::db::PackedRow::narrowChar(uchar(b)) == c)
                    code = b;
            fits = fits && code >= 0;
            narrow += char(code);
        }
        if (fits) {
            record.clear();
            record.narrowElement("DOCORG", reinterpret_cast<const uchar *>(narrow.constData()), narrow.size());
            EXPECT_EQ(record.bytes(), expected) << value;
        }
    }
}

TEST(RunState, GuidTextAndDocumentCodes)
{
    PeriodRunState run;
    const QString guid = run.NewGuidText();
    ASSERT_EQ(guid.size(), 36);
    EXPECT_EQ(guid, guid.toUpper());
    for (int hyphen : {8, 13, 18, 23})
        EXPECT_EQ(guid.at(hyphen), QLatin1Char('-')) << hyphen;
    EXPECT_NE(guid, run.NewGuidText());
    run.GuidSource = [] { return QStringLiteral("{0a1b2c3d-0000-1111-2222-333344445555}"); };
    EXPECT_EQ(run.NewGuidText(), QStringLiteral("0A1B2C3D-0000-1111-2222-333344445555"));
    run.GuidSource = [] { return QString(); };
    EXPECT_TRUE(run.NewGuidText().isEmpty());

    EXPECT_EQ(PeriodRunState::DocumentTypeCode(QStringLiteral("паспорт РФ")), 14);
    EXPECT_EQ(PeriodRunState::DocumentTypeCode(QStringLiteral("св-во о рожд.не РФ")), 24);
    EXPECT_EQ(PeriodRunState::DocumentTypeCode(QStringLiteral("Паспорт РФ")), 0);
    EXPECT_EQ(PeriodRunState::DocumentTypeCode(QString()), 0);
}

} // namespace
