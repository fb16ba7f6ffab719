// The call card "СМПлист" printed from the calls window through the
// report-table window's print protocol, over a small template.
#include "ambulance/tests/CallsFixture.h"
#include "platform/db/testing/ByHand.h"

#include "platform/db/testing/RowBuilder.h"
#include "platform/sheet/Workbook.h"
#include "platform/sheet/view/SheetView.h"
#include "reports/RegisterReports.h"
#include "reports/ReportTable.h"
#include "reports/TTableF1FM.h"

#include <QHash>

using namespace ambulance::testing;

namespace {

// Prints the call card from the calls window and checks the filled cells. SetUp() stores two
// patients with one call each and a template under the code "СМПлист", then sets a print hook that
// copies the sheet into `cells` in place of real output. A test opens the window, triggers acPrint
// and reads the copy through cell(). The hook is static and points back to the fixture, so
// TearDown() has to clear it.
class CallCardPrintTest : public CallsTest
{
protected:
    void SetUp() override
    {
        CallsTest::SetUp();
        // A fatal failure in the base SetUp() only returns from that function. Without this check
        // the code below would go on with a fixture that is not ready.
        if (HasFatalFailure())
            return;
        RowBuilder(main(), QStringLiteral("SOCIAL")).set(QStringLiteral("ID"), 1).set(QStringLiteral("KOD"), 2)
            .set(QStringLiteral("NAME"), QStringLiteral("Пенсионер")).insert();
        // Social status 2 refers to the KOD of the row above, not to its ID 1, and is printed as
        // "Пенсионер". The second patient gets no card number, which the test of another patient's
        // call relies on.
        addPatient(1, QStringLiteral("Петров"), [](RowBuilder &r) {
            r.set(QStringLiteral("MEDCARD_KOD"), QStringLiteral("МК-7")).set(QStringLiteral("SOCIAL_STATUS_KOD"), 2);
        });
        addPatient(2, QStringLiteral("Сидоров"));
        addCall(1, 1, QDate(2024, 3, 2), 17, [](RowBuilder &r) {
            r.set(QStringLiteral("DRINKED"), 1).set(QStringLiteral("POLSER"), QStringLiteral("СЕР"))
                .set(QStringLiteral("POLNUM"), QStringLiteral("111")).set(QStringLiteral("SMO"), 3)
                .set(QStringLiteral("CALL_STAFF_SPEC"), QStringLiteral("Фельдшерская"))
                .set(QStringLiteral("CALL_RESULT"), QStringLiteral("Ложный вызов"));
        });
        addCall(2, 2, QDate(2024, 3, 1), 16);
        connectOnce();
        RegisterReports(registry());
        ShowPrintSetup = false;
        // The copy is emptied at each print, so a cell left from the previous card cannot satisfy
        // a check. Only cells with text are kept, and cell() gives an empty string for the rest.
        TTableF1FM::PrintHook = [this](platform::sheet::SheetView &view, bool) {
            const platform::sheet::Workbook &b = *view.book();
            cells.clear();
            for (int r = 21; r <= 64; ++r)
                for (int c = 2; c <= 23; ++c)
                    if (const QString t = b.FormattedTextRC(r, c); !t.isEmpty())
                        cells.insert(qMakePair(r, c), t);
            ++printed;
            return true;
        };
        platform::sheet::Workbook t;
        reports::InitNewTable(t);
        // This text stands where the card prints DRINKED, so "Да" or "Нет" there shows that the
        // template's content was overwritten.
        t.SetTextRC(54, 10, QStringLiteral("из шаблона"));
        platform::db::testing::RowBuilder(dm->SQLConnectF1Tables, QStringLiteral("CAT"))
            .set(QStringLiteral("NPP"), 1).set(QStringLiteral("KODFOLDER"), 0).set(QStringLiteral("KODELMT"), 1)
            .set(QStringLiteral("KODALT"), QStringLiteral("СМПлист"))
            .set(QStringLiteral("NAMEFOLDER"), QStringLiteral("Карта вызова"))
            .set(QStringLiteral("TABF1"), t.WriteToBlob()).insert();
    }
    void TearDown() override
    {
        TTableF1FM::PrintHook = nullptr;
        CallsTest::TearDown();
    }
    QString cell(int row, int col) const { return cells.value(qMakePair(row, col)); }

    // Filled by the hook with the sheet's own row and column as key, for rows 21 to 64 and columns
    // 2 to 23.
    QHash<QPair<int, int>, QString> cells;
    int printed = 0;
};

// The card draws on three sources: the patient's record (card number, name, social status), the
// call's row (policy, number) and the window's panel (the times). The second print, made during an
// unsaved change, tells the panel and the row apart.
TEST_F(CallCardPrintTest, TheCardJoinsThePatientAndThePanel)
{
    TSMPCallsFM &fm = open(1);
    fm.acPrint->trigger();
    ASSERT_EQ(printed, 1);
    EXPECT_EQ(cell(21, 7), QStringLiteral("МК-7"));
    EXPECT_EQ(cell(24, 7), QStringLiteral("Петров Иван Ильич"));
    EXPECT_EQ(cell(35, 7), QStringLiteral("Пенсионер"));
    EXPECT_EQ(cell(31, 7), QStringLiteral("СЕР"));
    EXPECT_EQ(cell(50, 7), QStringLiteral("02.03.2024"));
    EXPECT_EQ(cell(50, 10), QStringLiteral("17"));
    EXPECT_EQ(cell(51, 7), QStringLiteral("10:00"));
    EXPECT_EQ(cell(54, 10), QStringLiteral("Да"));
    EXPECT_EQ(cell(62, 7), QStringLiteral("Ложный вызов"));

    // In the middle of a change: the panel's times, the row's saved policy
    // and number.
    fm.acEditCall->trigger();
    fm.dteCallTime->setText(QStringLiteral("11:11"));
    fm.edSeria->setText(QStringLiteral("НОВ"));
    fm.edCallNumber->setText(QStringLiteral("99"));
    // The new series is put into the record being edited as well as into its editor, yet "СЕР" is
    // expected, so the card has to take the saved value and not the pending one.
    calls().FieldByName(QStringLiteral("POLSER")).SetAsString(QStringLiteral("НОВ"));
    fm.acPrint->trigger();
    ASSERT_EQ(printed, 2);
    EXPECT_EQ(cell(51, 7), QStringLiteral("11:11"));
    EXPECT_EQ(cell(31, 7), QStringLiteral("СЕР"));
    EXPECT_EQ(cell(50, 10), QStringLiteral("17"));
    // The change is dropped, so the window is not left in the middle of an edit when the test
    // ends.
    fm.acCancelExecute();
}

// The window is opened for patient 1 but lists other patients' calls too. Printing call 2 has to
// move cdsPatient to patient 2 first, or the card would join one person's call with another's
// name.
TEST_F(CallCardPrintTest, AnotherPatientsCallPrintsThatPatient)
{
    TSMPCallsFM &fm = open(1, true);
    ASSERT_TRUE(calls().Locate(QStringLiteral("ID_SMP_CALLS"), 2));
    fm.acPrint->trigger();
    ASSERT_EQ(printed, 1);
    // No card number: the patient's key.
    EXPECT_EQ(cell(21, 7), QStringLiteral("2"));
    EXPECT_EQ(cell(24, 7), QStringLiteral("Сидоров Иван Ильич"));
    // Call 2 was stored without DRINKED, and an unset value prints as "Нет".
    EXPECT_EQ(cell(54, 10), QStringLiteral("Нет"));
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("IDP")).AsInteger(), 2);
}

// With the CAT row gone, the hook is not reached and the user gets one message that names the
// missing code.
TEST_F(CallCardPrintTest, WithoutTheTemplateItSaysSo)
{
    platform::db::testing::byHand(dm->SQLConnectF1Tables, QStringLiteral("DELETE FROM CAT"));
    TSMPCallsFM &fm = open(1);
    fm.acPrint->trigger();
    EXPECT_EQ(printed, 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Отсутствует отчет с кодом 'СМПлист'")});
}

} // namespace
