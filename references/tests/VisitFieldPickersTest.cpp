// The visit editor's pickers of its coded fields: each opens the generic
// browser set up as the editor's own (caption, add and rename captions,
// usage column, rights) and gives back the chosen element.
#include "references/ReferenceBooks.h"
#include "references/TReferencesFM.h"
#include "references/VisitFieldPickers.h"
#include "references/tests/ReferencesFixture.h"

#include "platform/ui/data/DataGrid.h"

#include <QTest>

namespace {

// Pickers registered by a test stay in the shared registry until it is cleared, so the fixture
// empties it after each test and the next one starts without them.
class VisitFieldPickersTest : public ReferencesDbTest
{
protected:
    void TearDown() override
    {
        // Runs before the base teardown, so no picker is left registered while the fixture takes
        // its own things down.
        registry().Clear();
        ReferencesDbTest::TearDown();
    }
};

TEST_F(VisitFieldPickersTest, EachFieldPicksFromItsBookAsTheVisitEditorSetsItUp)
{
    RegisterVisitFieldPickers(registry());
    // One row per picker: the book's table that gets the test element, then what the opened
    // browser must show. Picker, table and usage names are plain Latin and the captions are UTF-8,
    // hence the two kinds of decoding below.
    struct Case
    {
        const char *picker, *table, *caption, *add, *rename, *usage;
        int rights;
    };
    const Case cases[] = {
        {"VISIT_PURPOSE", "VISIT_PURPOSES", "Цели посещения", "Новая цель посещения",
         "Изменение названия цели посещения", "PURPOSE", 1},
        {"VISIT_WHERE_SERV_KOD", "VISIT_PLACE_SERVICE", "Места обслуживания", "Новое место обслуживания",
         "Изменение названия места обслуживания", "WHERE_SERV_KOD", 1},
        {"VISIT_PAYMENT", "PAYMENT_KIND", "Виды оплаты", "Новый вид оплаты", "Изменение названия вида оплаты",
         "PAYMENT", 1},
        {"VISIT_RESULT", "RESULTS", "Результаты визита", "Новый вид рез-та визита",
         "Изменение названия вида рез-та визита", "RESULT", 1},
        {"VISIT_ANOTHER", "HOSPITAL", "ЛПУ", "Новое ЛПУ", "Изменение названия ЛПУ", "ANOTHER", 0},
        {"VISIT_TRAUMA", "TRAUMA", "Виды травм", "Новый вид травм", "Изменение названия вида травмы", "TRAUMA", 1},
        {"VISIT_OTDEL", "PROFILK", "Профиль койки", "Новая запись", "Изменение названия", "OTDEL", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.picker);
        // The element goes only into this row's table, so a picker that opened another book would
        // not give back code 3 with this name.
        addElement(QString::fromLatin1(c.table), 1, 3, QStringLiteral("Третий"));
        QString caption, add, rename, usageTable, usageField;
        // No case expects -1, so the rights check fails if the browser never came up.
        int rights = -1;
        // Set before Pick, which returns only after the browser has closed. The form's fields are
        // copied out here, while it still exists, and compared afterwards.
        whenModal<TReferencesFM>([&](TReferencesFM *fm) {
            caption = fm->windowTitle();
            add = fm->AddCaption;
            rename = fm->RenameCaption;
            usageTable = fm->UsageTableName;
            usageField = fm->UsageFieldName;
            rights = fm->RightsKind;
            fm->DataSet()->Locate(QStringLiteral("F_KOD"), 3);
            QTest::keyClick(fm->Grid(), Qt::Key_Return);
        });
        const std::optional<PickedRow> picked = registry().Pick(QString::fromLatin1(c.picker), nullptr);
        // Stops the test before an empty result is dereferenced below.
        ASSERT_TRUE(picked);
        EXPECT_EQ(picked->code, QStringLiteral("3"));
        EXPECT_EQ(picked->name, QStringLiteral("Третий"));
        EXPECT_EQ(caption, QString::fromUtf8(c.caption));
        EXPECT_EQ(add, QString::fromUtf8(c.add));
        EXPECT_EQ(rename, QString::fromUtf8(c.rename));
        EXPECT_EQ(usageTable, QStringLiteral("VISITS"));
        EXPECT_EQ(usageField, QString::fromLatin1(c.usage));
        EXPECT_EQ(rights, c.rights);
    }
}

} // namespace
