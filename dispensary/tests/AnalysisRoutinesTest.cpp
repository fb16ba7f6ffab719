// The analyses list's rules and its writes beyond one row.
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "dispensary/AnalysisRoutines.h"

#include <gtest/gtest.h>

namespace {

using namespace analyses;

// Checks the analysis rules first as plain functions, then AnalysisRoutines against a data module
// started without a login. The routines change several tables in one call, and ANALYSPAR and
// ANALSELF hang on ANALYSIS by its code in KOD_AN, so the tests count rows under the old and the
// new code. Failures and remarks come back in the returned value for the caller to show, and that
// is where the tests look for them.
TEST(AnalysisRules, ParameterColumnsAreTheLowestFreeOfTheirKind)
{
    EXPECT_EQ(FreeParameterColumn(true, {}), QStringLiteral("N1"));
    EXPECT_EQ(FreeParameterColumn(true, {QStringLiteral("N1")}), QStringLiteral("N2"));
    EXPECT_EQ(FreeParameterColumn(false, {QStringLiteral("N1"), QStringLiteral("C1"), QStringLiteral("C3")}),
              QStringLiteral("C2"));
    QStringList numeric;
    for (int i = 1; i <= 60; ++i)
        numeric << QStringLiteral("N%1").arg(i);
    EXPECT_FALSE(FreeParameterColumn(true, numeric));
    EXPECT_EQ(FreeParameterColumn(false, numeric), QStringLiteral("C1"));
    EXPECT_EQ(NoFreeColumnMessage(true), QStringLiteral("Количество числовых параметров не может быть больше 60-ти!"));
}

TEST(AnalysisRules, StatusNormsAndChoices)
{
    // Null and 0 both mean that no laboratory is set. A code such as 4 without a name is another
    // case: it is set but not found in the book.
    EXPECT_EQ(LaboratoryStatus(QVariant(), std::nullopt), QStringLiteral("Не определена"));
    EXPECT_EQ(LaboratoryStatus(0, std::nullopt), QStringLiteral("Не определена"));
    EXPECT_EQ(LaboratoryStatus(3, QStringLiteral("Лаборатория")), QStringLiteral("Лаборатория"));
    EXPECT_EQ(LaboratoryStatus(4, std::nullopt), QStringLiteral("Код не найден в справочнике территорий"));

    // l1 and u1 are the male limits, l2 and u2 the female ones. The female pair gives way to the
    // male one only when both its limits are empty: "4" alone still gives "> 4". There is no such
    // fallback for a man, so the last row stays empty.
    const struct {
        bool male;
        const char *l1, *u1, *l2, *u2, *text;
    } norms[] = {
        {true, "3,5", "5", "4", "6", "3,5 - 5"},
        {false, "3,5", "5", "4", "6", "4 - 6"},
        {false, "3,5", "5", "", "", "3,5 - 5"}, // no female norm: the male one
        {false, "", "", "4", "", "> 4"},
        {true, "", "9", "", "", "< 9"},
        {true, "", "", "4", "6", ""},
    };
    for (const auto &n : norms)
        EXPECT_EQ(NormText(n.male, QString::fromUtf8(n.l1), QString::fromUtf8(n.u1), QString::fromUtf8(n.l2),
                           QString::fromUtf8(n.u2)),
                  QString::fromUtf8(n.text));

    EXPECT_EQ(SplitChoices(QStringLiteral(" a ; b ;c")), (QStringList{"a", "b", "c"}));
    // An empty text gives no choices at all, not a single empty one.
    EXPECT_TRUE(SplitChoices(QString()).isEmpty());
}

// Here the rows are written after the start, and each test builds its routines over the running
// data module.
class AnalysisRoutinesTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        checkMessages = false;
        DatamodTest::SetUp();
        if (HasFatalFailure())
            return;
        startWithoutLogin();
        ASSERT_TRUE(dm->IsConnected());
        // Every column that the copy is compared on is filled, so a value lost in copying shows
        // up.
        row(QStringLiteral("ANALYSIS")).set("ID", 101).set("KOD", 10).set("NAME", QStringLiteral("ОАК"))
            .set("LAB", 3).set("GR", 2).set("FL", 1).set("TARIF", 120.5).set("OUTFORM", QStringLiteral("АН1"))
            .insert();
        // Only key, code and name are set; the other columns stay null, as the refused change
        // below describes them.
        row(QStringLiteral("ANALYSIS")).set("ID", 102).set("KOD", 15).set("NAME", QStringLiteral("ОАМ")).insert();
        parameter(201, 10, 100, 10, QStringLiteral("Гемоглобин"), QStringLiteral("N1"), 1);
        parameter(202, 10, 101, 20, QStringLiteral("Цвет"), QStringLiteral("C1"), QVariant());
        // The one result under code 10, there to show that results follow a changed code.
        row(QStringLiteral("ANALSELF")).set("ID", 1).set("KOD_AN", 10).set("IDP", 7).set("N1", 130).insert();
    }
    // The row's key and the parameter's code are separate here (201 and 100), so a copy can take a
    // new key and keep the code. The lower norm is given as text so that its three decimals arrive
    // exactly.
    void parameter(int id, int analysis, int code, int npp, const QString &name, const QString &column,
                   const QVariant &dz)
    {
        row(QStringLiteral("ANALYSPAR")).set("IDPAN", id).set("KOD_AN", analysis).set("KOD_PAN", code)
            .set("NPP", npp).set("NAME", name).set("NAMEFIELD", column).set("DZ", dz)
            .set("NORM1N", QStringLiteral("120.125")).set("NORM1V", 160).insert();
    }
};

TEST_F(AnalysisRoutinesTest, CodeCheckSkipsTheAnalysisItself)
{
    AnalysisRoutines routines(*dm);
    // The first argument is a code, the optional second one the ID of the analysis being edited.
    // Code 15 belongs to ID 102, so it is taken for 101 but free for 102 itself.
    EXPECT_TRUE(routines.CodeTaken(15));
    EXPECT_TRUE(routines.CodeTaken(15, 101));
    EXPECT_FALSE(routines.CodeTaken(15, 102));
    EXPECT_FALSE(routines.CodeTaken(16));
}

TEST_F(AnalysisRoutinesTest, ChangedCodeCarriesParametersResultsAndTheFixedAnalysis)
{
    // The fixed analysis is set to the code about to change; left at 10 it would point at an
    // analysis that no longer exists.
    CallerModeCode = 10;
    // The row's values before the change are handed over beside the new ones; here they differ
    // only in the code.
    const ReferenceRoutines::RowAsRead oak{{QStringLiteral("KOD"), 10},       {QStringLiteral("NAME"), QStringLiteral("ОАК")},
                                           {QStringLiteral("LAB"), 3},        {QStringLiteral("GR"), 2},
                                           {QStringLiteral("TARIF"), 120.5},  {QStringLiteral("OUTFORM"), QStringLiteral("АН1")}};
    ASSERT_TRUE(AnalysisRoutines(*dm).ChangeAnalysis(101, 10, 11, QStringLiteral("ОАК"), 3, 2, 120.5,
                                                     QStringLiteral("АН1"), oak));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ANALYSPAR WHERE KOD_AN = 11")), 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ANALSELF WHERE KOD_AN = 11")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ANALYSPAR WHERE KOD_AN = 10")), 0);
    EXPECT_EQ(CallerModeCode, 11);
    // The variable is global and this class has no TearDown to reset it.
    CallerModeCode = 0;

    // A refused change moves nothing.
    row(QStringLiteral("ANALYSPAR")).set("IDPAN", 209).set("KOD_AN", 15).set("KOD_PAN", 900).insert();
    // The name of 200 characters makes the write fail. Parameter 209 must then still be under code
    // 15 and not under 12.
    const platform::db::ApplyResult refused =
        AnalysisRoutines(*dm).ChangeAnalysis(102, 15, 12, QString(200, QLatin1Char('x')), 0, 0, 0, QString(),
                                             {{QStringLiteral("KOD"), 15},     {QStringLiteral("NAME"), QStringLiteral("ОАМ")},
                                              {QStringLiteral("LAB"), {}},     {QStringLiteral("GR"), {}},
                                              {QStringLiteral("TARIF"), {}},   {QStringLiteral("OUTFORM"), {}}});
    EXPECT_FALSE(refused);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ANALYSPAR WHERE KOD_AN = 15")), 1);
    // No box from the routine: the text goes to the window.
    EXPECT_TRUE(messages.records().empty());
    EXPECT_TRUE(refused.error.startsWith(QStringLiteral("Ошибка при изменении названия анализа")))
        << refused.error.toStdString();
}

TEST_F(AnalysisRoutinesTest, CopyKeepsParametersColumnsPositionsAndNorms)
{
    QString error;
    const auto copy = AnalysisRoutines(*dm).CopyAnalysis(10, &error);
    ASSERT_TRUE(copy) << error.toStdString();
    // The codes in use are 10 and 15, so the copy takes the next after the highest.
    EXPECT_EQ(copy->code, 16);
    EXPECT_EQ(copy->name, QStringLiteral("ОАК - Копия"));
    EXPECT_TRUE(copy->message.isEmpty());
    // One null among the joined columns would make the whole text null, so a single comparison
    // covers them all. The tariff 120.5 reads back with two decimals.
    EXPECT_EQ(scalar(QStringLiteral("SELECT NAME || '|' || OUTFORM || '|' || LAB || '|' || GR || '|' || FL || '|' "
                                    "|| TARIF FROM ANALYSIS WHERE KOD = 16"))
                  .toString(),
              QStringLiteral("ОАК - Копия|АН1|3|2|1|120.50"));
    const auto params = db().query(QStringLiteral("SELECT NAME, NAMEFIELD, NPP, KOD_PAN, NORM1N FROM ANALYSPAR "
                                                  "WHERE KOD_AN = 16 ORDER BY NPP"));
    // Stops the test before the rows are indexed. Ordering by NPP puts "Гемоглобин" at 0 and
    // "Цвет" at 1.
    ASSERT_EQ(params.rows.size(), 2);
    EXPECT_EQ(params.rows[0].at(1).toString(), QStringLiteral("N1"));
    EXPECT_EQ(params.rows[0].at(2).toInt(), 10);
    // The parameter keeps its code 100 under the new analysis, so KOD_PAN alone does not identify
    // a row.
    EXPECT_EQ(params.rows[0].at(3).toInt(), 100);
    // Compared as an exact decimal, so no rounding through a floating-point value can hide a lost
    // digit.
    EXPECT_EQ(params.rows[0].at(4).value<platform::db::Numeric>().toString(), QStringLiteral("120.125"));
    EXPECT_EQ(params.rows[1].at(1).toString(), QStringLiteral("C1"));
    EXPECT_EQ(params.rows[1].at(2).toInt(), 20);

    // Parameters left under the next code: the analysis is written, they are not copied.
    row(QStringLiteral("ANALYSPAR")).set("IDPAN", 250).set("KOD_AN", 17).set("KOD_PAN", 500).insert();
    const auto second = AnalysisRoutines(*dm).CopyAnalysis(10);
    // A result is returned even though the parameters were skipped, because the analysis itself
    // was written; the message carries the rest.
    ASSERT_TRUE(second);
    EXPECT_EQ(second->code, 17);
    EXPECT_EQ(second->message, QStringLiteral("Параметры для анализа с кодом = 17 уже есть!"));
    // The one row is the leftover 250; neither of the two source parameters was added to it.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ANALYSPAR WHERE KOD_AN = 17")), 1);
}

} // namespace
