// A found person's registration without widgets: the conversions of the
// privileged list's fields, and the card's new patient row filled from
// either list.
#include "registers/FullListRegistration.h"

#include "core/TDatamod.h"
#include "core/testing/DatamodTest.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <gtest/gtest.h>

using namespace registers;
using platform::db::ClientDataSet;

namespace {

// Calls the conversions directly on literal values, so this test needs neither a database nor the
// fixture below.
TEST(FullListConversions, PolicyKindSnilsPrivilegeAndDocument)
{
    EXPECT_EQ(PolicyKindText(3), QStringLiteral("Новый ОМС"));
    EXPECT_EQ(PolicyKindText(6), QStringLiteral("Цифровой"));
    // An unlisted kind and a null value both give an empty text, not an error.
    EXPECT_TRUE(PolicyKindText(7).isEmpty());
    EXPECT_TRUE(PolicyKindText(QVariant()).isEmpty());

    // The space before the last two digits becomes a hyphen, and a blank value stays empty instead
    // of turning into hyphens.
    EXPECT_EQ(SnilsFromNpsu(QStringLiteral("123-456-789 01")), QStringLiteral("123-456-789-01"));
    EXPECT_TRUE(SnilsFromNpsu(QStringLiteral("   ")).isEmpty());

    struct Lgota
    {
        const char *text;
        QVariant code;
    };
    // A leading number is read without its zeros, so "081 инвалид" gives 81. A null variant means
    // no code: letters first, a minus sign, or "1 2", which shows that the text is not simply cut
    // at its first space.
    for (const Lgota &c : {Lgota{"081 инвалид", 81}, Lgota{"ab1", QVariant()}, Lgota{"12", 12},
                           Lgota{"-12", QVariant()}, Lgota{"1 2", QVariant()}})
        EXPECT_EQ(PrivilegeFromLgota(QString::fromUtf8(c.text)), c.code) << c.text;

    struct Document
    {
        const char *type;
        const char *name;
    };
    // Passport is recognised in either case and with text after it. A type that matches nothing,
    // the empty one included, falls to "другой" and never to an empty name.
    for (const Document &c : {Document{"Паспорт РФ", "паспорт"}, Document{"ПАСПОРТ", "паспорт"},
                              Document{"свид о рожд", "св-во о рожд."}, Document{"СВИД О РОЖД ИН", "другой"},
                              Document{"", "другой"}})
        EXPECT_EQ(DocumentNameFromType(QString::fromUtf8(c.type)), QString::fromUtf8(c.name)) << c.type;
}

// The two lists differ in what they require. For the insured the number decides: a series with a
// blank number is refused, while a number without a series passes. The privileged list also
// refuses an empty series, and its number comes back trimmed.
TEST(FullListConversions, APolicyIsRegistrableWithTheWindowsOwnParts)
{
    EXPECT_FALSE(RegistrationPolicy(FullListKind::Insured, {{"SPOLICY", "АБ"}, {"NPOLICY", "  "}}));
    const auto insured = RegistrationPolicy(FullListKind::Insured, {{"SPOLICY", ""}, {"NPOLICY", "123"}});
    // A fatal check, since the next line dereferences the result.
    ASSERT_TRUE(insured);
    EXPECT_EQ(insured->number, QStringLiteral("123"));
    EXPECT_FALSE(RegistrationPolicy(FullListKind::Privileged, {{"SER_SP", ""}, {"NUM_SP", "123"}}));
    const auto privileged = RegistrationPolicy(FullListKind::Privileged, {{"SER_SP", "ЯА"}, {"NUM_SP", " 123 "}});
    ASSERT_TRUE(privileged);
    EXPECT_EQ(privileged->number, QStringLiteral("123"));
}

// Gives each test a freshly appended patient row that is still being edited. fill() writes into
// that row and field() reads it back without a post, while `shown` collects the dates handed to
// the editors.
class NewPatientFillTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it is tested here before
        // the data module is used.
        if (HasFatalFailure())
            return;
        start();
        dm->cdsPatient->Open();
        dm->cdsPatient->Append();
    }
    QVariant field(const char *name) const { return dm->cdsPatient->FieldByName(QString::fromLatin1(name)).Value(); }
    void fill(FullListKind kind, const FoundRow &row)
    {
        // The callback stands in for the window's date editors, keyed by editor name; an invalid
        // date is stored too, which lets a test tell "shown as empty" from "not shown".
        FillNewPatient(kind, row, *dm->cdsPatient,
                       [this](const QString &editor, const QDate &date) { shown[editor] = date; });
    }
    QMap<QString, QDate> shown;
};

// In this list FIRSTNAME holds the surname, so "ИВАН" is expected in LAST_NAME. Codes kept as text
// arrive as numbers: CMOCOD "05" becomes 5.
TEST_F(NewPatientFillTest, AnInsuredPersonFillsNamesPolicyAndTheThreeDates)
{
    fill(FullListKind::Insured, {{"FIRSTNAME", "ИВАН"}, {"NAME", "ПЕТР"}, {"SECNAME", "СЕРГ"},
                                 {"DATEBDAY", QVariant()}, {"SPOLICY", "АБ"}, {"NPOLICY", "1111"},
                                 {"VPOLIC", 3}, {"CMOCOD", "05"}, {"SPOLREF", "26"},
                                 {"DPOLICY", QDate(2020, 1, 2)}, {"ENDPOLICY", QDate(2030, 1, 2)}});
    EXPECT_EQ(field("LAST_NAME").toString(), QStringLiteral("ИВАН"));
    EXPECT_EQ(field("MIDDLE_NAME").toString(), QStringLiteral("СЕРГ"));
    EXPECT_TRUE(field("BIRTHDAY").isNull());
    // contains() comes first because operator[] on this map inserts an invalid date for a missing
    // key, and the next check would then pass even if the editor had never been called.
    EXPECT_TRUE(shown.contains("dteBirthDay"));
    EXPECT_FALSE(shown["dteBirthDay"].isValid());
    EXPECT_EQ(field("POLICY_NUM").toString(), QStringLiteral("1111"));
    EXPECT_EQ(field("COMPANY_KOD").toInt(), 5);
    EXPECT_EQ(field("MY_HOSPITAL_KOD").toInt(), 26);
    EXPECT_EQ(field("VPOLICY").toString(), QStringLiteral("Новый ОМС"));
    EXPECT_EQ(field("POLICE_DATE_END").toDate(), QDate(2030, 1, 2));
    EXPECT_EQ(shown["dtePoliceBegin"], QDate(2020, 1, 2));
}

// CMOCOD "X" is not a number, so the hospital code and policy kind stay null although SPOLREF and
// VPOLIC are given. The policy number and the end date are still filled.
TEST_F(NewPatientFillTest, AnUnreadableInsurerSkipsOnlyTheRestOfThePolicyBlock)
{
    fill(FullListKind::Insured, {{"FIRSTNAME", "ИВАН"}, {"SPOLICY", "АБ"}, {"NPOLICY", "1111"}, {"VPOLIC", 3},
                                 {"CMOCOD", "X"}, {"SPOLREF", "26"}, {"ENDPOLICY", QDate(2030, 1, 2)}});
    EXPECT_EQ(field("POLICY_NUM").toString(), QStringLiteral("1111"));
    EXPECT_TRUE(field("MY_HOSPITAL_KOD").isNull());
    EXPECT_TRUE(field("VPOLICY").isNull());
    EXPECT_EQ(field("POLICE_DATE_END").toDate(), QDate(2030, 1, 2));
}

TEST_F(NewPatientFillTest, APrivilegedPersonFillsTheCardsOtherFields)
{
    // The values are chosen to need converting: a padded policy number, a privilege text without a
    // leading code, and a document series that is too long.
    fill(FullListKind::Privileged, {{"FM", "Петрова"}, {"IM", "Анна"}, {"OT", "Ивановна"}, {"SER_SP", "ЯА"},
                                    {"NUM_SP", " 123 "}, {"NPSU", "123-456-789 01"}, {"SEX", "Ж"},
                                    {"DTR", QDate(1950, 1, 2)}, {"LGOTA", "ab льгота"}, {"TYPE_DOC", "паспорт гр"},
                                    {"SER_DOC", "12 34 567890"}, {"NUM_DOC", "123456"}});
    EXPECT_EQ(field("LAST_NAME").toString(), QStringLiteral("Петрова"));
    EXPECT_EQ(field("BIRTHDAY").toDate(), QDate(1950, 1, 2));
    EXPECT_EQ(shown["dteBirthDay"], QDate(1950, 1, 2));
    EXPECT_EQ(field("POLICY_NUM").toString(), QStringLiteral("123"));
    EXPECT_EQ(field("GENDER").toString(), QStringLiteral("Женский"));
    EXPECT_EQ(field("SNILS_KOD").toString(), QStringLiteral("123-456-789-01"));
    EXPECT_TRUE(field("PRIVILEGE_KOD").isNull());
    EXPECT_EQ(field("DOCUMENT_NAME").toString(), QStringLiteral("паспорт"));
    // The series is cut to its first ten characters, spaces counted: "12 34 567890" loses the
    // final "90".
    EXPECT_EQ(field("DOCUMENT_SERIA_NAME").toString(), QStringLiteral("12 34 5678"));
    EXPECT_EQ(field("DOCUMENT_NUMBER").toInt(), 123456);
    // The privileged record carries no policy dates, so the begin date's editor must not be called
    // at all, not even with an invalid date.
    EXPECT_FALSE(shown.contains("dtePoliceBegin"));
}

} // namespace
