// The parameters editor, shown offscreen over an analysis: the result
// column of a new parameter by its kind, the limit of sixty numeric
// columns, a saved parameter keeping its column, the positions the key
// procedure renumbers, and the save's checks.
#include "dispensary/tests/AnalysesFixture.h"

#include "dispensary/TfmAnalPar.h"
#include "platform/ui/data/DataGrid.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

// Tests the parameters editor on an analysis that starts without parameters, so each test decides
// which columns and positions are taken. Rows added with parameter() must be in the table before
// open(), which reads them into cdsAPar and builds the editor over it. The helpers then act as the
// user would: typing in the DZ box picks the column again, and save() presses the button. Outcomes
// are checked in the boxes and in ANALYSPAR, because an unsaved edit shows only in the boxes.
constexpr int kEmpty = 30; // an analysis without parameters

class AnalysisParametersTest : public AnalysesFixture
{
protected:
    void SetUp() override
    {
        AnalysesFixture::SetUp();
        if (HasFatalFailure())
            return;
        analysis(150, kEmpty, QStringLiteral("Ферритин"), 3, 2);
    }
    void TearDown() override
    {
        // The editor works over cdsAPar, so it is destroyed before the dataset is closed.
        editor.reset();
        ds("cdsAPar").Close();
        AnalysesFixture::TearDown();
    }
    // As the list opens it: cdsAPar on the code, then the editor.
    TfmAnalPar &open(int code)
    {
        // The dataset may still be open on another analysis. The new code takes effect with the
        // next Open, so it is closed before the parameter is set.
        platform::db::ClientDataSet &params = ds("cdsAPar");
        params.Close();
        params.Params().ParamByName(QStringLiteral("P_KODAN")).SetAsInteger(code);
        params.Open();
        editor = std::make_unique<TfmAnalPar>(code);
        editor->show();
        return *editor;
    }
    // Real key presses are used because QLineEdit::setText does not emit textEdited. An empty text
    // needs Backspace on the selection: keyClicks with no characters would leave the old value
    // standing.
    void typeDz(TfmAnalPar &w, const QString &text)
    {
        w.edDZ->setFocus();
        w.edDZ->selectAll();
        if (text.isEmpty())
            QTest::keyClick(w.edDZ, Qt::Key_Backspace);
        else
            QTest::keyClicks(w.edDZ, text);
    }
    void save(TfmAnalPar &w, const QString &name)
    {
        w.edName->setText(name);
        // setText alone does not count as the user's edit, so the signal is raised by hand before
        // saving.
        w.edName->textEdited(name);
        w.bSave->click();
    }
    // Reads the table and not the dataset, so only a saved column is seen.
    QString column(const QString &name)
    {
        return scalar(QStringLiteral("SELECT NAMEFIELD FROM ANALYSPAR WHERE NAME = ?"), {name}).toString();
    }

    std::unique_ptr<TfmAnalPar> editor;
};

TEST_F(AnalysisParametersTest, NewParametersTakeTheLowestFreeColumnOfTheirKind)
{
    TfmAnalPar &w = open(kEmpty);
    // No parameters yet: a numeric one is started at once.
    ASSERT_TRUE(w.Editing());
    EXPECT_EQ(w.edNameField->text(), QStringLiteral("N1"));
    save(w, QStringLiteral("Железо"));
    EXPECT_EQ(column(QStringLiteral("Железо")), QStringLiteral("N1"));

    w.acAddExecute();
    EXPECT_EQ(w.edNameField->text(), QStringLiteral("N2"));
    typeDz(w, QString());
    // The two kinds are numbered apart: N1 being taken does not matter to a text parameter, which
    // starts at C1.
    EXPECT_EQ(w.edNameField->text(), QStringLiteral("C1"));
    save(w, QStringLiteral("Цвет"));
    EXPECT_EQ(column(QStringLiteral("Цвет")), QStringLiteral("C1"));

    // A saved numeric parameter keeps N1 when only its decimals change;
    // becoming a text one moves it to the next free C column.
    ASSERT_TRUE(ds("cdsAPar").Locate(QStringLiteral("NAME"), QStringLiteral("Железо")));
    w.acEditExecute();
    typeDz(w, QStringLiteral("1"));
    EXPECT_EQ(w.edNameField->text(), QStringLiteral("N1"));
    typeDz(w, QString());
    // C1 already belongs to "Цвет", so the next free one is C2.
    EXPECT_EQ(w.edNameField->text(), QStringLiteral("C2"));
    // The column moved only in the editor; cancelling leaves the stored N1 as it was.
    w.bCancelClick();
    EXPECT_EQ(column(QStringLiteral("Железо")), QStringLiteral("N1"));
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(AnalysisParametersTest, TheSixtyFirstNumericParameterGetsNoColumn)
{
    // Fills N1 to N60, the whole numeric range, before the editor reads the parameters.
    for (int i = 1; i <= 60; ++i)
        parameter(1000 + i, kEmpty, i, QStringLiteral("П%1").arg(i), QStringLiteral("N%1").arg(i), 2, "", "", "", "");
    TfmAnalPar &w = open(kEmpty);
    w.acAddExecute();
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Количество числовых параметров не может быть больше 60-ти!"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
    // The new parameter stays in the editor without a column, so turning it into a text one can
    // still give it a place.
    EXPECT_TRUE(w.edNameField->text().isEmpty());
    // A text parameter still has room.
    typeDz(w, QString());
    EXPECT_EQ(w.edNameField->text(), QStringLiteral("C1"));
}

TEST_F(AnalysisParametersTest, ANewParameterRenumbersThePositions)
{
    parameter(301, kEmpty, 5, QStringLiteral("А"), QStringLiteral("N1"), 2, "", "", "", "");
    parameter(302, kEmpty, 7, QStringLiteral("Б"), QStringLiteral("N2"), 2, "", "", "", "");
    parameter(303, kEmpty, 30, QStringLiteral("В"), QStringLiteral("N3"), 2, "", "", "", "");
    TfmAnalPar &w = open(kEmpty);
    ASSERT_FALSE(w.Editing());
    w.acAddExecute();
    // The highest position is 30, and a new parameter is proposed ten further on.
    EXPECT_EQ(w.edNpp->text(), QStringLiteral("40"));
    EXPECT_EQ(w.edNameField->text(), QStringLiteral("N4"));
    save(w, QStringLiteral("Г"));
    const auto rows = db().query(QStringLiteral("SELECT NAME, NPP FROM ANALYSPAR WHERE KOD_AN = ? ORDER BY NPP"),
                                 {kEmpty});
    QStringList order;
    for (const auto &r : rows.rows)
        order << r.at(0).toString() + r.at(1).toString();
    // Saving spaces the positions evenly in their old order: 5, 7, 30 and 40 become 10, 20, 30 and
    // 40.
    EXPECT_EQ(order, (QStringList{"А10", "Б20", "В30", "Г40"}));
}

TEST_F(AnalysisParametersTest, SaveChecksTheChoicesAndTheName)
{
    TfmAnalPar &w = open(kEmpty);
    ASSERT_TRUE(w.Editing());
    // Choosing from a list is switched on while the list is still empty, so the first save fails
    // on the choices although it has a name.
    w.cbSelectY->click();
    save(w, QStringLiteral("Цвет"));
    EXPECT_EQ(messages.texts().value(0), QStringLiteral("Не заданы значения для выбора"));
    w.edSelectV->setText(QStringLiteral("желтый; красный"));
    w.edSelectV->textEdited(w.edSelectV->text());
    save(w, QString());
    EXPECT_EQ(messages.texts().value(1), QStringLiteral("Не задано наименование параметра"));
    // Neither refused save wrote a row, and the edit is still open for the third.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ANALYSPAR WHERE KOD_AN = ?"), {kEmpty}), 0);
    save(w, QStringLiteral("Цвет"));
    // The choices are stored as typed, blank included; they are not split or trimmed on saving.
    EXPECT_EQ(scalar(QStringLiteral("SELECT SELECTY || '|' || SELECTV FROM ANALYSPAR WHERE KOD_AN = ?"), {kEmpty})
                  .toString(),
              QStringLiteral("1|желтый; красный"));
    EXPECT_FALSE(w.Editing());
}

// Esc while a parameter is edited drops the edit and keeps the window; then
// it closes the window.
TEST_F(AnalysisParametersTest, EscCancelsTheEditFirstAndThenCloses)
{
    // One parameter has to exist, because the editor starts adding at once when there are none.
    parameter(301, kEmpty, 10, QStringLiteral("А"), QStringLiteral("N1"), 2, "", "", "", "");
    TfmAnalPar &w = open(kEmpty);
    w.acEditExecute();
    ASSERT_TRUE(w.Editing());
    w.edName->setText(QStringLiteral("Б"));
    w.edName->textEdited(w.edName->text());
    QTest::keyClick(w.edName, Qt::Key_Escape);
    EXPECT_FALSE(w.Editing());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.edName->text(), QStringLiteral("А"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT NAME FROM ANALYSPAR WHERE KOD_AN = ?"), {kEmpty}).toString(),
              QStringLiteral("А"));
    QTest::keyClick(w.dbgAPar, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
}

} // namespace
