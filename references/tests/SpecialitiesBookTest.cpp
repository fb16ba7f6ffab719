// The doctors' specialities: the card's checks, add/delete through the
// window and the V015 load.
#include "references/TInputProfFM.h"
#include "references/TProfessionFM.h"
#include "references/tests/ReferencesFixture.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/dbf/DbfCreator.h"
#include "platform/dbf/DbfTable.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/ui/data/DataGrid.h"

using platform::db::ClientDataSet;
using platform::ui::testkit::triggerAction;
using platform::ui::testkit::typeText;

namespace {

// Works the specialities window and its card as a user would and compares the PROFESSION table,
// the open dataset and the messages. window() gives a shown list; a test arms whenModal for the
// card, triggers a list action that opens it, and the callback fills in the fields and calls
// SaveClick(). Rows must be stored before window() is called, since the list reads them when it
// opens. The base user is given the speciality edit right on top of the register one.
class ProfessionTest : public ReferencesDbTest
{
protected:
    void SetUp() override
    {
        ReferencesDbTest::SetUp();
        CurrentUser.REF_DOCT_SPEC_EDIT = true;
    }
    // `oldNumber` goes to VISIT_PAYMENT, the column the V015 load matches on; left out, it is
    // stored as null.
    void addSpeciality(int id, int code, const QString &name, const QVariant &oldNumber = {})
    {
        platform::db::testing::RowBuilder(db(), QStringLiteral("PROFESSION"))
            .set(QStringLiteral("ID"), id)
            .set(QStringLiteral("KOD"), code)
            .set(QStringLiteral("NAME"), name)
            .set(QStringLiteral("VISIT_PAYMENT"), oldNumber)
            .set(QStringLiteral("IS_PAYED_BY_OMS"), 1)
            .insert();
        // Ids given by the generator start well above those set by hand here, so an added
        // speciality cannot collide with them.
        db().setGenerator(QStringLiteral("GEN_PROF_ID"), 100);
    }
    std::unique_ptr<TProfessionFM> window()
    {
        auto fm = std::make_unique<TProfessionFM>();
        fm->ApplyStandardSettings(1);
        fm->show();
        return fm;
    }
};

TEST_F(ProfessionTest, CardChecksNumbersAsTheyAreTyped)
{
    struct Case
    {
        const char *field;
        QString text;
        bool saveEnabled;
        QString message;
    };
    // Text that is not a number disables Save and gives a message, while a negative tariff or a
    // zero code disables it silently. "2,5" shows that a decimal comma is accepted.
    const Case cases[] = {
        {"edTarifin", QStringLiteral("1а"), false, QStringLiteral("Тариф должен быть числом")},
        {"edTarifin", QStringLiteral("-1"), false, {}},
        {"edTarifin", QStringLiteral("2,5"), true, {}},
        {"edCode", QStringLiteral("0"), false, {}},
        {"edCode", QStringLiteral("x"), false, QStringLiteral("Код должен быть числом")},
        {"edV015", QStringLiteral("12"), true, {}},
        {"edV021", QStringLiteral("7"), true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((QString::fromLatin1(c.field) + QLatin1Char('=') + c.text).toStdString());
        messages.clear();
        TInputProfFM card;
        // The name is filled in first so that Save depends on the field under test alone.
        card.edName->setText(QStringLiteral("Хирург"));
        auto *edit = card.findChild<QLineEdit *>(QString::fromLatin1(c.field));
        // All but the last character is set at once and the last is a real key press, because the
        // check belongs to typing. "1а" becomes "1" followed by a typed "а"; a one-character text
        // starts from an empty field.
        edit->setText(c.text.left(c.text.size() - 1));
        typeText(edit, c.text.right(1));
        EXPECT_EQ(card.btSave->isEnabled(), c.saveEnabled);
        EXPECT_EQ(messages.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
}

TEST_F(ProfessionTest, NameDifferingOnlyInCaseAndBlanksIsRefused)
{
    addSpeciality(1, 4, QStringLiteral("Терапевт"));
    auto fm = window();
    bool refused = false;
    whenModal<TInputProfFM>([&](TInputProfFM *card) {
        // The card proposes the code after the highest stored one: 4 gives 5.
        EXPECT_EQ(card->edCode->text(), QStringLiteral("5"));
        EXPECT_TRUE(card->cbOms->isChecked());
        EXPECT_FALSE(card->pnOldName->isVisible());
        typeText(card->edName, QStringLiteral(" тЕрапевт "));
        card->SaveClick();
        // A refused save leaves the card open, and this has to be read before the second
        // SaveClick() closes it.
        refused = card->isVisible();
        card->edName->setText(QStringLiteral("Хирург"));
        card->SaveClick();
    });
    triggerAction(fm.get(), QStringLiteral("acAdd"));
    EXPECT_TRUE(refused);
    // A single message shows that the second save, with a new name, went through without one.
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Найден элемент списка с таким же названием")});
    EXPECT_EQ(names(QStringLiteral("PROFESSION")), (QStringList{QStringLiteral("4:Терапевт"), QStringLiteral("5:Хирург")}));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT IS_PAYED_BY_OMS FROM PROFESSION WHERE KOD = 5")).toInt(), 1);
    EXPECT_EQ(fm->DataSet()->RecordCount(), 2);
}

TEST_F(ProfessionTest, ChangingKeepsItsOwnNameAllowed)
{
    addSpeciality(1, 4, QStringLiteral("Терапевт"));
    auto fm = window();
    whenModal<TInputProfFM>([&](TInputProfFM *card) {
        EXPECT_EQ(card->lbOldName->text(), QStringLiteral("Терапевт"));
        // The new name equals the row's own old one when case is ignored, so the duplicate check
        // has to skip the row being edited.
        card->edName->setText(QStringLiteral("ТЕРАПЕВТ"));
        typeText(card->edV015, QStringLiteral("27"));
        card->SaveClick();
    });
    triggerAction(fm.get(), QStringLiteral("acEdit"));
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT KODD FROM PROFESSION WHERE ID = 1")).toInt(), 27);
    // The open dataset must show the new number too, without the window being reopened.
    EXPECT_EQ(fm->DataSet()->FieldByName(QStringLiteral("F_KODD")).AsInteger(), 27);
}

TEST_F(ProfessionTest, SpecialityOfADoctorIsNotDeleted)
{
    addSpeciality(1, 4, QStringLiteral("Терапевт"));
    platform::db::testing::RowBuilder(db(), QStringLiteral("DOCTORS"))
        .set(QStringLiteral("ID"), 1)
        .set(QStringLiteral("KOD"), 1)
        .set(QStringLiteral("KOD_PROFESSION"), 4)
        .insert();
    auto fm = window();
    // The question is asked before the doctors are looked at, so a Yes is needed to reach the
    // refusal, and two messages are expected.
    messages.queueAnswer(platform::ui::MessageButton::Yes);
    triggerAction(fm.get(), QStringLiteral("acDel"));
    ASSERT_EQ(messages.texts().size(), 2);
    EXPECT_EQ(messages.texts()[0], QStringLiteral("Вы действительно хотите удалить \"Терапевт\" ?"));
    EXPECT_EQ(messages.texts()[1],
              QStringLiteral("Выбранная специальность используется в списке врачей.\r\rУдаление невозможно."));
    EXPECT_EQ(names(QStringLiteral("PROFESSION")).size(), 1);
}

TEST_F(ProfessionTest, V015LoadChangesOnlyMatchedSpecialities)
{
    // Only the old number 17 is in the file, so the first speciality gets KODD 76 while the
    // second, with 18, keeps a null.
    addSpeciality(1, 4, QStringLiteral("Терапевт"), 17);
    addSpeciality(2, 5, QStringLiteral("Хирург"), 18);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("v015.dbf"));
    platform::dbf::DbfCreator creator;
    creator.addFields({QStringLiteral("XPRVS;N;4;0"), QStringLiteral("KODSPEC;N;6;0")});
    ASSERT_TRUE(creator.create(path));
    platform::dbf::DbfTable t;
    t.open(path);
    t.append();
    t.setInteger(QStringLiteral("XPRVS"), 17);
    t.setInteger(QStringLiteral("KODSPEC"), 76);
    t.post();
    // The table is closed so that its record is written out before the window opens the same file.
    t.close();
    auto fm = window();
    messages.queueFile(path);
    triggerAction(fm.get(), QStringLiteral("acLoadV015"));
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT KODD FROM PROFESSION WHERE ID = 1")).toInt(), 76);
    EXPECT_TRUE(db().scalar(QStringLiteral("SELECT KODD FROM PROFESSION WHERE ID = 2")).isNull());
    // The rewrite keeps the stored "paid by the fund".
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT IS_PAYED_BY_OMS FROM PROFESSION WHERE ID = 1")).toInt(), 1);
}

// The database shows the flag as "ОМС"/"Не ОМС": the card reads it from the
// row, and the row's text may be typed over in the grid.
TEST_F(ProfessionTest, PaidByTheFundSurvivesTheCardAndTheGridCellChangesIt)
{
    addSpeciality(1, 4, QStringLiteral("Терапевт"));
    auto fm = window();
    ClientDataSet *ds = fm->DataSet();
    EXPECT_EQ(ds->FieldByName(QStringLiteral("F_IS_PAYED_BY_OMS")).AsString(), QStringLiteral("ОМС"));
    // Returns the tick as the card showed it on opening, before anything was saved, so it tells
    // what the card read from the row.
    const auto saveThroughCard = [&] {
        bool ticked = false;
        whenModal<TInputProfFM>([&](TInputProfFM *card) {
            ticked = card->cbOms->isChecked();
            typeText(card->edV015, QStringLiteral("1"));
            card->SaveClick();
        });
        triggerAction(fm.get(), QStringLiteral("acEdit"));
        return ticked;
    };
    EXPECT_TRUE(saveThroughCard());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT IS_PAYED_BY_OMS FROM PROFESSION WHERE ID = 1")).toInt(), 1);
    EXPECT_EQ(ds->FieldByName(QStringLiteral("F_IS_PAYED_BY_OMS")).AsString(), QStringLiteral("ОМС"));

    auto *grid = fm->Grid();
    // The field's column is looked up by name, as its position in the grid is not fixed by the
    // test.
    const QModelIndex cell = grid->model()->index(0, grid->gridModel()->modelColumn(QStringLiteral("F_IS_PAYED_BY_OMS")));
    ASSERT_TRUE(grid->model()->flags(cell) & Qt::ItemIsEditable);
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    // The cell editor may not hold the application's focus in a test run; it is then found among
    // the children of the grid's viewport.
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    if (!editor)
        editor = grid->viewport()->findChild<QLineEdit *>();
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("Не ОМС"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the delegate commits after the editor had the key
    EXPECT_EQ(ds->FieldByName(QStringLiteral("F_IS_PAYED_BY_OMS")).AsString(), QStringLiteral("Не ОМС"));
    // Typing in the grid changes only the dataset's row: it now reads "Не ОМС" while the table
    // still holds 1.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT IS_PAYED_BY_OMS FROM PROFESSION WHERE ID = 1")).toInt(), 1);

    // The card takes its tick from the changed text, so it opens unticked, and saving it is what
    // finally writes 0.
    EXPECT_FALSE(saveThroughCard());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT IS_PAYED_BY_OMS FROM PROFESSION WHERE ID = 1")).toInt(), 0);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
}

} // namespace
