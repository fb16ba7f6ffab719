// The ICD-10 classifier: the rubric tree, its edits through the tree
// procedures, the hypertension-only pick and the editor use.
#include "references/RegisterReferences.h"
#include "platform/db/testing/ByHand.h"
#include "references/TDispDateBeginFM.h"
#include "references/api/ReferenceLinks.h"
#include "references/TIndicesFM.h"
#include "references/tests/ReferencesFixture.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>

using platform::ui::MessageButton;
using platform::ui::testkit::triggerAction;
using platform::ui::testkit::typeText;

namespace {

// Exercises the classifier window over a small rubric tree stored as a nested set, where a child's
// N_LEFT and N_RIGHT lie between those of its parent. The rubric selected in the tree decides
// which diagnoses cdsIndices shows, so tests first select a rubric, then act, then compare the
// tree, the dataset and the stored rows. The window also depends on global state:
// ReferenceEditMode, the DB_UPDATE right and, in the last test, the registry. Mode and registry
// are put back afterwards so that they do not reach other tests.
class IndicesTest : public ReferencesDbTest
{
protected:
    void SetUp() override
    {
        ReferencesDbTest::SetUp();
        CurrentUser.DB_UPDATE = true;
        ReferenceEditMode = 0;
        // Root 1..10: [130 2..7: 131 3..4, 132 5..6], 140 8..9.
        platform::db::testing::byHand(db(), QStringLiteral("UPDATE REFERENCE SET N_RIGHT = 10 WHERE N_LEFT = 1"));
        // A leaf has right = left + 1, as 131 has with 3 and 4; 130 spans 2 to 7 and so holds (7 -
        // 2 - 1) / 2 = 2 rubrics. The root was widened to 10 above so that it still encloses 140,
        // which ends at 9.
        const struct { int id, left, right; const char *name; } rubrics[] = {
            {130, 2, 7, "Болезни системы кровообращения"}, {131, 3, 4, "Гипертензия"},
            {132, 5, 6, "Другие"}, {140, 8, 9, "Прочие"}};
        for (const auto &r : rubrics)
            platform::db::testing::RowBuilder(db(), QStringLiteral("REFERENCE"))
                .set(QStringLiteral("ID_REF"), r.id)
                .set(QStringLiteral("N_LEFT"), r.left)
                .set(QStringLiteral("N_RIGHT"), r.right)
                .set(QStringLiteral("DISPLAY_NAME"), QString::fromUtf8(r.name))
                .insert();
        // Both generators are moved past the ids written by hand (up to 140 and 4), so rows added
        // by the window cannot collide with them.
        db().setGenerator(QStringLiteral("GEN_REFERENCE_ID"), 200);
        db().setGenerator(QStringLiteral("GEN_INDICES_ID"), 100);
        int id = 1;
        // The codes lie inside and on both sides of I10 to I15, and all belong to rubric 130,
        // which leaves 140 empty.
        for (const char *code : {"I10", "I15.0", "I16.0", "I09.9"})
            platform::db::testing::RowBuilder(db(), QStringLiteral("INDICES"))
                .set(QStringLiteral("ID_INDICES"), id++)
                .set(QStringLiteral("REF_ID"), 130)
                .set(QStringLiteral("DISPLAY_NAME"), QStringLiteral("Диагноз ") + QString::fromLatin1(code))
                .set(QStringLiteral("KOD_ALT"), QString::fromLatin1(code))
                .insert();
    }
    void TearDown() override
    {
        // The mode is global, so it is reset here, where it also happens after a test that stopped
        // halfway.
        ReferenceEditMode = 0;
        ReferencesDbTest::TearDown();
    }
    platform::db::ClientDataSet &indices() { return *dm->dataSet(QStringLiteral("cdsIndices")); }
    QStringList rubricNames()
    {
        QStringList out;
        // The level comes first, as in "1:Прочие", and the root is included at level 0. Rows stay
        // in the order the procedure returns them, which the checks on last() rely on.
        const auto rows = db().query(QStringLiteral("SELECT F_DISPLAY_NAME, F_N_LEVEL FROM REFERENCE_GET"));
        for (int i = 0; i < rows.rows.size(); ++i)
            out << rows.value(i, QStringLiteral("F_N_LEVEL")).toString() + QLatin1Char(':') +
                       rows.value(i, QStringLiteral("F_DISPLAY_NAME")).toString();
        return out;
    }
    QAction *action(QObject *fm, const char *name) { return fm->findChild<QAction *>(QString::fromLatin1(name)); }
    void select(TIndicesFM &fm, int id)
    {
        // Looks through nested items as well as top-level ones. An id that is not in the tree
        // leaves the selection unchanged.
        QTreeWidgetItemIterator it(fm.tvRubrics);
        for (; *it; ++it)
            if ((*it)->data(0, TIndicesFM::IdRole).toInt() == id)
                fm.tvRubrics->setCurrentItem(*it);
    }
    // Needs a current item, so call it only after the window has been shown with rubrics in the
    // tree.
    int selected(TIndicesFM &fm) { return fm.tvRubrics->currentItem()->data(0, TIndicesFM::IdRole).toInt(); }
};

TEST_F(IndicesTest, TreeFollowsTheNestedSetAndShowsTheRubricsDiagnoses)
{
    TIndicesFM fm;
    fm.show();
    // The root itself is not displayed: its children 130 and 140 are the top-level items, and the
    // first of them is selected on opening.
    ASSERT_EQ(fm.tvRubrics->topLevelItemCount(), 2);
    EXPECT_EQ(fm.tvRubrics->topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(selected(fm), 130);
    EXPECT_EQ(indices().RecordCount(), 4);
    // I09.9 was inserted last but stands first, so the diagnoses are ordered by code and not by
    // id.
    EXPECT_EQ(indices().FieldByName(QStringLiteral("KOD_ALT")).AsString(), QStringLiteral("I09.9"));
    select(fm, 140);
    EXPECT_TRUE(indices().IsEmpty());
    fm.reject();
    // The dataset outlives the window, so closing must lift the range; otherwise its next user
    // would see the empty rubric 140 instead of four rows.
    EXPECT_FALSE(indices().HasRange());
    EXPECT_EQ(indices().RecordCount(), 4);
}

TEST_F(IndicesTest, RubricWithChildrenCannotBeDeletedAndADeletedChildSelectsItsNeighbour)
{
    TIndicesFM fm;
    fm.show();
    EXPECT_FALSE(action(&fm, "acDelRubric")->isEnabled());
    // Goes round the disabled action to show that the command itself also refuses a rubric with
    // children, without a question.
    fm.RubricCommand(3); // nothing is asked
    EXPECT_TRUE(messages.texts().isEmpty());

    select(fm, 132);
    messages.queueAnswer(MessageButton::Yes);
    triggerAction(&fm, QStringLiteral("acDelRubric"));
    ASSERT_EQ(messages.texts(), QStringList{QStringLiteral("Вы действительно хотите удалить раздел ?")});
    // With No as the default button, a stray Enter at the question deletes nothing.
    EXPECT_EQ(messages.records()[0].defaultButton, MessageButton::No);
    // The selection moves to the remaining sibling 131. Once that is deleted too, 130 has no
    // children left and is selected itself.
    EXPECT_EQ(selected(fm), 131);

    messages.queueAnswer(MessageButton::Yes);
    triggerAction(&fm, QStringLiteral("acDelRubric"));
    EXPECT_EQ(selected(fm), 130);
    EXPECT_EQ(rubricNames(), (QStringList{QStringLiteral("0:Рубрикатор"),
                                          QStringLiteral("1:Болезни системы кровообращения"),
                                          QStringLiteral("1:Прочие")}));
}

TEST_F(IndicesTest, NewSectionOnATopLevelRubricGoesUnderTheRoot)
{
    TIndicesFM fm;
    fm.show();
    select(fm, 140);
    // A section is added beside the selected rubric. Beside 140 that means under the root, which
    // the tree does not show: the new item has no parent item, yet its stored level is 1.
    triggerAction(&fm, QStringLiteral("acNewSection"));
    EXPECT_FALSE(fm.btRubricSave->isEnabled());
    typeText(fm.edRubric, QStringLiteral("Новообразования"));
    QTest::keyClick(fm.edRubric, Qt::Key_Return); // Enter saves the panel
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_FALSE(fm.pnRubric->isVisible());
    EXPECT_EQ(fm.tvRubrics->topLevelItemCount(), 3);
    EXPECT_EQ(fm.tvRubrics->currentItem()->text(0), QStringLiteral("Новообразования"));
    EXPECT_EQ(fm.tvRubrics->currentItem()->parent(), nullptr);
    EXPECT_EQ(rubricNames().last(), QStringLiteral("1:Новообразования"));
}

// An empty name leaves Cancel the default: Enter closes the panel unsaved.
TEST_F(IndicesTest, EnterInAnEmptyRubricPanelCancels)
{
    TIndicesFM fm;
    fm.show();
    triggerAction(&fm, QStringLiteral("acNewLevel"));
    ASSERT_TRUE(fm.pnRubric->isVisible());
    QTest::keyClick(fm.edRubric, Qt::Key_Return);
    EXPECT_FALSE(fm.pnRubric->isVisible());
    // Five names are the root and the four seeded rubrics, so nothing was added.
    EXPECT_EQ(rubricNames().size(), 5);
}

// When the tree cannot even be read again after a rubric operation, the
// user is told so; an error of any kind is shown, none ends the program.
TEST_F(IndicesTest, FailedReloadAfterARubricOperationIsShown)
{
    TIndicesFM fm;
    fm.show();
    select(fm, 140);
    triggerAction(&fm, QStringLiteral("acEditRubric"));
    fm.edRubric->setText(QStringLiteral("Иные"));
    auto &ref = *dm->dataSet(QStringLiteral("cdsRef"));
    // A plain standard exception is thrown, not a database one, so the window has to handle errors
    // of other kinds too. The hook fires whenever the dataset is about to open.
    ref.BeforeOpen = [](platform::db::ClientDataSet &) { throw std::runtime_error("reading refused"); };
    fm.SaveRubric();
    // The dataset belongs to dm, so the hook is removed before anything else opens it. The message
    // appears twice because the repeated attempt to read the tree fails like the first.
    ref.BeforeOpen = nullptr;
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("RefOperation Error:Exception  reading refused"),
                                             QStringLiteral("RefOperation Error:Exception  reading refused")}));
    ASSERT_EQ(messages.records().size(), 2u);
    EXPECT_EQ(messages.records()[1].caption, QStringLiteral("Показатели"));
    EXPECT_FALSE(fm.pnRubric->isVisible());
    EXPECT_EQ(rubricNames().last(), QStringLiteral("1:Иные")); // the rename itself was committed
}

TEST_F(IndicesTest, DiagnosisCodeIsStoredAsTyped)
{
    TIndicesFM fm;
    fm.show();
    select(fm, 140);
    triggerAction(&fm, QStringLiteral("acNewDiagnosis"));
    // The small letter and the inner blank are there to show that the code is neither capitalised
    // nor stripped on its way to the table.
    typeText(fm.edKod, QStringLiteral("x 1"));
    typeText(fm.edDiagnosis, QStringLiteral("Прочее"));
    QTest::keyClick(fm.edKod, Qt::Key_Return);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT KOD_ALT FROM INDICES WHERE REF_ID = 140")).toString(),
              QStringLiteral("x 1"));
    EXPECT_EQ(indices().RecordCount(), 1);
}

TEST_F(IndicesTest, HypertensionModePicksOnlyI10ToI15)
{
    struct Case
    {
        QString code;
        bool picked;
    };
    // I15.0 still belongs to the range, I16.0 and I09.9 lie just outside either end. Each case
    // opens its own window, as a successful pick closes it.
    for (const Case &c : {Case{QStringLiteral("I15.0"), true}, Case{QStringLiteral("I16.0"), false},
                          Case{QStringLiteral("I09.9"), false}}) {
        SCOPED_TRACE((c.code).toStdString());
        TIndicesFM fm;
        fm.HypertensionOnly = true;
        fm.show();
        EXPECT_EQ(selected(fm), 130);
        ASSERT_TRUE(indices().Locate(QStringLiteral("KOD_ALT"), c.code));
        // Locate moves the dataset directly, so the buttons are refreshed by hand before their
        // state is read.
        fm.UpdateButtons();
        EXPECT_EQ(action(&fm, "acPick")->isEnabled(), c.picked);
        // Pick is also called where its action is disabled: it has to check the code itself and
        // leave the dialog unaccepted.
        fm.Pick();
        EXPECT_EQ(fm.result() == QDialog::Accepted, c.picked);
    }
}

TEST_F(IndicesTest, EditorUseReturnsNoPickAndWithoutTheRightNothingIsEditable)
{
    ReferenceEditMode = 1;
    CurrentUser.DB_UPDATE = false;
    TIndicesFM fm;
    fm.show();
    // In this mode neither Pick nor Enter in the grid may close the window, as there is no caller
    // waiting for a diagnosis.
    fm.Pick();
    QTest::keyClick(fm.grIndices, Qt::Key_Return);
    EXPECT_TRUE(fm.isVisible());
    for (const char *name : {"acNewSection", "acNewLevel", "acEditRubric", "acDelRubric", "acNewDiagnosis",
                             "acEditDiagnosis", "acDelDiagnosis"})
        EXPECT_FALSE(action(&fm, name)->isEnabled()) << name;
    // The window says which right is missing; with it, nothing is said.
    EXPECT_TRUE(fm.lbRight->isVisible());
    EXPECT_TRUE(fm.lbRight->text().contains(QStringLiteral("«Актуализация БД, импорт данных, ЛПУ»")));
    // The right is looked up again at each refresh, so the notice disappears without reopening the
    // window.
    CurrentUser.DB_UPDATE = true;
    fm.UpdateButtons();
    EXPECT_FALSE(fm.lbRight->isVisible());
}

TEST_F(IndicesTest, ClassHeadingIsAThreeCharacterCode)
{
    // Surrounding blanks do not count, so " I10 " still has three characters, while "I10.0" has
    // five and is an ordinary diagnosis.
    EXPECT_TRUE(TIndicesFM::IsClassHeading(QStringLiteral(" I10 ")));
    EXPECT_FALSE(TIndicesFM::IsClassHeading(QStringLiteral("I10.0")));
}

TEST_F(IndicesTest, DispensaryDatePromptMayStayEmpty)
{
    TDispDateBeginFM prompt;
    // Save is pressed with no date entered: the prompt is accepted and the date stays null, which
    // tells "no date given" apart from a cancelled prompt.
    whenModal<TDispDateBeginFM>([](TDispDateBeginFM *p) { p->btSave->click(); });
    EXPECT_EQ(prompt.exec(), QDialog::Accepted);
    EXPECT_TRUE(prompt.deDate->isNull());
}

TEST_F(IndicesTest, RegistryOffersTheHypertensionClassifierAndTheBeginDatePrompt)
{
    registry().Clear();
    RegisterReferences(registry());
    // The guard empties the registry on every way out, including an early return from a failed
    // assertion, so the registrations do not stay behind for later tests.
    const auto cleanup = qScopeGuard([] { registry().Clear(); });

    // Pick opens the window modally, so the handler must be waiting before it is called.
    whenModal<TIndicesFM>([this](TIndicesFM *fm) {
        EXPECT_TRUE(fm->HypertensionOnly);
        EXPECT_EQ(fm->windowTitle(), QStringLiteral("Выбор гипертонического заболевания"));
        ASSERT_TRUE(indices().Locate(QStringLiteral("KOD_ALT"), QStringLiteral("I15.0")));
        fm->UpdateButtons();
        fm->Pick();
    });
    const std::optional<PickedRow> picked = registry().Pick(QStringLiteral("MKB_KOD_AG"), nullptr);
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->code, QStringLiteral("I15.0"));

    const auto prompt = registry().Link(links::DispensaryBeginDate);
    ASSERT_TRUE(prompt);
    whenModal<TDispDateBeginFM>([](TDispDateBeginFM *p) {
        p->deDate->setValue(QDate(2024, 5, 6));
        p->btSave->click();
    });
    EXPECT_EQ(prompt(nullptr), QDate(2024, 5, 6));
    // The second call saves without a date and gets a null one, so the date entered in the first
    // call is not carried over.
    whenModal<TDispDateBeginFM>([](TDispDateBeginFM *p) { p->btSave->click(); });
    EXPECT_TRUE(prompt(nullptr).isNull());
}

} // namespace
