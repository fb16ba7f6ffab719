// The work-kinds book over a fresh database.
#include "references/TWorkKindFM.h"
#include "references/tests/ReferencesFixture.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

using platform::ui::MessageButton;
using platform::ui::testkit::findWidget;
using platform::ui::testkit::triggerAction;
using platform::ui::testkit::typeText;

namespace {

// Opens the work-kinds form over the fixture's database. Rows are put into and read from the table
// directly, so the checks do not depend on the form's own data set.
class WorkKindsBookTest : public ReferencesDbTest
{
protected:
    // EditMode is given before the form is shown. The caller owns the form, so it is destroyed
    // when the test ends.
    std::unique_ptr<TWorkKindFM> open(int editMode = 1)
    {
        auto fm = std::make_unique<TWorkKindFM>();
        fm->EditMode = editMode;
        fm->show();
        return fm;
    }
    void addKind(int id, int code, const QString &name)
    {
        platform::db::testing::RowBuilder(db(), QStringLiteral("WORK_KIND"))
            .set(QStringLiteral("ID"), id)
            .set(QStringLiteral("F_KOD"), code)
            .set(QStringLiteral("F_NAME"), name)
            .insert();
        // The row was inserted past the client data set, which sees it only after being closed and
        // opened again.
        dm->dataSet(QStringLiteral("cdsWorkKind"))->Close();
        dm->dataSet(QStringLiteral("cdsWorkKind"))->Open();
    }
    // Reads the stored rows as "code:name" in code order, for example "5:Студент". A change still
    // pending in the form's data set would not appear here.
    QStringList kinds()
    {
        QStringList out;
        const auto rows = db().query(QStringLiteral("SELECT F_KOD, F_NAME FROM WORK_KIND ORDER BY F_KOD"));
        for (int i = 0; i < rows.rows.size(); ++i)
            out << rows.value(i, QStringLiteral("F_KOD")).toString() + QLatin1Char(':') +
                       rows.value(i, QStringLiteral("F_NAME")).toString();
        return out;
    }
    static QLineEdit *edit(TWorkKindFM *fm, const char *name)
    {
        return findWidget<QLineEdit>(fm, QString::fromLatin1(name));
    }
    static bool enabled(TWorkKindFM *fm, const char *name)
    {
        return fm->findChild<QAction *>(QString::fromLatin1(name))->isEnabled();
    }
};

TEST_F(WorkKindsBookTest, CodeExitMakesNegativeCodesPositiveAndRefusesLetters)
{
    // A null message means that the exit must stay silent. "-7" loses its sign and "0" is
    // accepted, while "1a" is reported but left in the editor as typed.
    const struct { const char *typed; const char *after; const char *message; } cases[] = {
        {"-7", "7", nullptr}, {"0", "0", nullptr}, {"12", "12", nullptr}, {"1a", "1a", "Код должен быть числом"},
    };
    auto fm = open();
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    for (const auto &c : cases) {
        // Messages pile up over the test, so each case starts with an empty list.
        messages.clear();
        edit(fm.get(), "edKod")->setText(QString::fromUtf8(c.typed));
        // The exit handler is called directly, so the check does not depend on the focus moving
        // between widgets.
        fm->edKodExit();
        EXPECT_EQ(edit(fm.get(), "edKod")->text(), QString::fromUtf8(c.after)) << c.typed;
        EXPECT_EQ(messages.texts(), c.message ? QStringList{QString::fromUtf8(c.message)} : QStringList()) << c.typed;
    }
}

TEST_F(WorkKindsBookTest, AddsAKindWithANewKeyAndTheNameAsTyped)
{
    auto fm = open();
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    typeText(edit(fm.get(), "edKod"), QStringLiteral("3"));
    typeText(edit(fm.get(), "edName"), QStringLiteral("Учёба"));
    findWidget<QPushButton>(fm.get(), QStringLiteral("btnSave"))->click();
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_EQ(kinds(), QStringList{QStringLiteral("3:Учёба")});
    EXPECT_FALSE(fm->PanelShown());
    // No change may remain pending: the save has to reach the database, not just the client data
    // set.
    EXPECT_EQ(fm->DataSet()->ChangeCount(), 0);
    EXPECT_GT(fm->DataSet()->FieldByName(QStringLiteral("ID")).AsInteger(), 0);
}

// Only the name is typed. The empty code fails its conversion during the save, and the new row
// must then vanish from both the table and the data set.
TEST_F(WorkKindsBookTest, BlankCodeFailsTheSaveAndLeavesNoRow)
{
    auto fm = open();
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    typeText(edit(fm.get(), "edName"), QStringLiteral("Служба"));
    findWidget<QPushButton>(fm.get(), QStringLiteral("btnSave"))->click();
    // An assertion, because first() on an empty list is not allowed.
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Ошибка при сохранении вида работы:")));
    EXPECT_TRUE(messages.texts().first().contains(QStringLiteral("EConvertError  ")));
    EXPECT_TRUE(kinds().isEmpty());
    EXPECT_EQ(fm->DataSet()->RecordCount(), 0);
}

// The second kind has a free code, 6 against 5, and the same name in other letter case. The
// refusal therefore comes from the name alone, compared without regard to case, and the panel
// stays open for correction.
TEST_F(WorkKindsBookTest, DuplicateNameOrCodeIsRefusedAndChangingKeepsItsOwnRow)
{
    addKind(1, 5, QStringLiteral("ПЕНСИОНЕР"));
    auto fm = open();
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    typeText(edit(fm.get(), "edKod"), QStringLiteral("6"));
    typeText(edit(fm.get(), "edName"), QStringLiteral("пенсионер"));
    fm->acSaveExecute();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Элемент справочника с таким названием найден в БД")});
    EXPECT_TRUE(fm->PanelShown());
    // Leaves the refused addition first, so that the change below starts from the stored row.
    triggerAction(fm.get(), QStringLiteral("acCancel"));

    // Changing the only row to its own name and a new code is no duplicate.
    messages.clear();
    triggerAction(fm.get(), QStringLiteral("acEdit"));
    EXPECT_EQ(edit(fm.get(), "edName")->text(), QStringLiteral("ПЕНСИОНЕР"));
    edit(fm.get(), "edKod")->setText(QStringLiteral("8"));
    fm->acSaveExecute();
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_EQ(kinds(), QStringList{QStringLiteral("8:ПЕНСИОНЕР")});
}

// The first reject only closes the panel and discards the typed name; the second, with no panel
// shown, closes the form. By then the form's section exists in the settings.
TEST_F(WorkKindsBookTest, EscapeWithThePanelShownHidesItWithoutWriting)
{
    addKind(1, 5, QStringLiteral("Пенсионер"));
    auto fm = open();
    triggerAction(fm.get(), QStringLiteral("acEdit"));
    edit(fm.get(), "edName")->setText(QStringLiteral("Другое"));
    fm->reject();
    EXPECT_TRUE(fm->isVisible());
    EXPECT_FALSE(fm->PanelShown());
    EXPECT_EQ(kinds(), QStringList{QStringLiteral("5:Пенсионер")});
    fm->reject();
    EXPECT_FALSE(fm->isVisible());
    EXPECT_TRUE(dm->StatIni().SectionExists(QStringLiteral("WorkKind")));
}

TEST_F(WorkKindsBookTest, DeletionAsksAndIsRefusedWhileAPatientHasTheKind)
{
    addKind(1, 5, QStringLiteral("Пенсионер"));
    addKind(2, 6, QStringLiteral("Студент"));
    // The patient refers to the kind by its code 5, not by its key 1, so the check for use has to
    // look up F_KOD.
    platform::db::testing::RowBuilder(db(), QStringLiteral("PATIENT")).set(QStringLiteral("IDP"), 1).set(QStringLiteral("WORK_KIND"), 5).insert();
    auto fm = open();
    fm->DataSet()->Locate(QStringLiteral("F_KOD"), 5);
    fm->acDelExecute();
    // The refusal is the only message: use is checked before the user is asked to confirm, so no
    // answer is queued for this deletion.
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Этот вид работы используется в таблице пациентов.\r\rУдаление невозможно.")});
    messages.clear();
    fm->DataSet()->Locate(QStringLiteral("F_KOD"), 6);
    // The answer must be waiting before the deletion starts, as the question is asked inside that
    // call.
    messages.queueAnswer(MessageButton::Yes);
    fm->acDelExecute();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Вы действительно хотите удалить \"Студент\" ?")});
    EXPECT_EQ(kinds(), QStringList{QStringLiteral("5:Пенсионер")});
}

// The right to edit patients is on and the right to edit the registry books is off, which shows
// that the first does not open up the book. Searching changes nothing and stays allowed.
TEST_F(WorkKindsBookTest, RightsGateEditingImportAndPicking)
{
    addKind(1, 5, QStringLiteral("Пенсионер"));
    CurrentUser.REF_REGISTER_EDIT = false;
    CurrentUser.PAT_EDIT = true;
    // The form takes its title from this variable, so an empty one gives an empty title.
    WorkKindCaption = QString();
    auto fm = open(0);
    EXPECT_EQ(fm->windowTitle(), QString());
    for (const char *name : {"acAdd", "acEdit", "acDel", "acExcel", "acSelect"})
        EXPECT_FALSE(enabled(fm.get(), name)) << name;
    EXPECT_TRUE(enabled(fm.get(), "acFind"));
    CurrentUser.REF_REGISTER_EDIT = true;
    // The right changed while the form was open; the explicit call works out the actions' states
    // again at once.
    fm->UpdateActions();
    for (const char *name : {"acAdd", "acEdit", "acDel", "acExcel", "acSelect"})
        EXPECT_TRUE(enabled(fm.get(), name)) << name;
}

} // namespace
