// The insurers book: the card's proposals and code check, the status bar,
// the territory filter and the OKATO fill on closing.
#include "references/TFindBoxFM.h"
#include "platform/db/testing/ByHand.h"
#include "references/TImportRefFM.h"
#include "references/TInputInsurFM.h"
#include "references/TInsurCompFM.h"
#include "references/tests/ReferencesFixture.h"

#include "platform/excel/testing/TestWorkbooks.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace platform::ui::testkit;

namespace {

// The tests put rows straight into INSURANCE, then open the window, which shows them through the
// shared dataset dm->cdsInsur. Checks on that dataset see what the window shows; queries through
// db() see what was stored.
class InsurersTest : public ReferencesDbTest
{
protected:
    // The territory is a QVariant so that a test can pass a null one, which differs from a code
    // that is merely unknown.
    void addInsurer(int id, int code, const QString &name, const QVariant &region)
    {
        platform::db::testing::RowBuilder(db(), QStringLiteral("INSURANCE"))
            .set(QStringLiteral("ID"), id)
            .set(QStringLiteral("KOD"), code)
            .set(QStringLiteral("NAME"), name)
            .set(QStringLiteral("KOD_REGION"), region)
            .insert();
    }
    // Rows must be added before this call if the window is to show them at once. It comes up with
    // the default territory filter on, so only insurers of territory 68 are visible. The caller
    // owns the window.
    std::unique_ptr<TInsurCompFM> open()
    {
        auto fm = std::make_unique<TInsurCompFM>();
        fm->PrepareGrid();
        fm->EditMode = 1;
        fm->show();
        return fm;
    }
    // Reads the table and not the dataset, so it proves that the value was really written.
    QVariant okato(int id)
    {
        return db().query(QStringLiteral("SELECT OKATO FROM INSURANCE WHERE ID = ?"), {id}).rows.value(0).value(0);
    }
};

// Adds the first insurer through the card without entering a territory, then checks both the
// stored row and the state of the window's filter.
TEST_F(InsurersTest, EmptyBookProposesCodeTwoAndNoTerritory)
{
    auto fm = open();
    // Registered before acAddExecute, which does not return until the card has closed.
    whenModal<TInputInsurFM>([](TInputInsurFM *card) {
        EXPECT_EQ(card->windowTitle(), QStringLiteral("Новая страховая компания"));
        EXPECT_EQ(card->CodeEdit()->text(), QStringLiteral("2"));
        EXPECT_TRUE(card->RegionEdit()->text().isEmpty());
        // The proposed code alone is not enough to save; the action becomes enabled once a name is
        // typed.
        EXPECT_FALSE(card->SaveAction()->isEnabled());
        typeText(card->NameEdit(), QStringLiteral("Росно-МС"));
        ASSERT_TRUE(card->SaveAction()->isEnabled());
        card->SaveAction()->trigger();
    });
    fm->acAddExecute();
    const auto rows = db().query(QStringLiteral("SELECT KOD, NAME, KOD_REGION FROM INSURANCE"));
    ASSERT_EQ(rows.rows.size(), 1);
    EXPECT_EQ(rows.value(0, QStringLiteral("KOD")).toInt(), 2);
    EXPECT_EQ(rows.value(0, QStringLiteral("NAME")).toString(), QStringLiteral("Росно-МС"));
    // Written with territory 0, which the default filter hides: the filter
    // goes off so that the row just added is shown and current.
    EXPECT_FALSE(dm->cdsInsur->Filtered());
    EXPECT_FALSE(fm->findChild<QCheckBox *>(QStringLiteral("cbFilter"))->isChecked());
    EXPECT_EQ(dm->cdsInsur->RecordCount(), 1);
    // The new row must also be the current one, since field values are read from the dataset's
    // current record.
    EXPECT_EQ(dm->cdsInsur->FieldByName(QStringLiteral("F_NAME")).AsString(), QStringLiteral("Росно-МС"));
    // The filter is only switched off; its text is kept.
    EXPECT_FALSE(dm->cdsInsur->Filter().isEmpty());
    EXPECT_TRUE(messages.texts().isEmpty());
}

// The check covers every insurer, also those the territory filter hides.
TEST_F(InsurersTest, DuplicateCodeIsRefusedEvenWhenFilteredOut)
{
    // Territory 68 passes the default filter and 10 does not, so Альфа is visible and Бета hidden.
    // The record count of 1 confirms this before the codes are tried.
    addInsurer(1, 5, QStringLiteral("Альфа"), 68);
    addInsurer(2, 7, QStringLiteral("Бета"), 10);
    auto fm = open();
    ASSERT_EQ(dm->cdsInsur->RecordCount(), 1);
    // Code 5 belongs to the visible insurer and 7 to the hidden one; both must be refused with the
    // same message.
    for (const char *code : {"5", "7"}) {
        messages.clear();
        whenModal<TInputInsurFM>([code](TInputInsurFM *card) {
            typeText(card->NameEdit(), QStringLiteral("Гамма"));
            card->CodeEdit()->setText(QString::fromLatin1(code));
            // Brings the state of the Save action up to date with the fields, because triggering a
            // disabled action does nothing and the code check would never run.
            card->UpdateActions();
            card->SaveAction()->trigger();
            // A refused card stays open with its input, so the test has to reject it for
            // acAddExecute to return.
            EXPECT_TRUE(card->isVisible());
            card->reject();
        });
        fm->acAddExecute();
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Найдена страховая компания с таким же кодом")}) << code;
    }
    EXPECT_EQ(db().query(QStringLiteral("SELECT ID FROM INSURANCE")).rows.size(), 2);

    // Changing an insurer and keeping its own code is accepted.
    messages.clear();
    // Альфа is the only visible insurer and so the current one. Its own code 5 is in the table
    // already, which means the check has to leave out the row being edited.
    whenModal<TInputInsurFM>([](TInputInsurFM *card) {
        EXPECT_EQ(card->NameEdit()->text(), QStringLiteral("Альфа"));
        EXPECT_FALSE(card->SaveAction()->isEnabled()); // nothing changed yet
        typeText(card->NameEdit(), QStringLiteral("Альфа-Плюс"));
        card->SaveAction()->trigger();
    });
    fm->acEditExecute();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(db().query(QStringLiteral("SELECT NAME FROM INSURANCE WHERE ID = 1")).rows.value(0).value(0).toString(),
              QStringLiteral("Альфа-Плюс"));
    // The dataset must show the new name too, without the window being opened again.
    EXPECT_EQ(dm->cdsInsur->FieldByName(QStringLiteral("F_NAME")).AsString(), QStringLiteral("Альфа-Плюс"));
}

// The four insurers cover a null territory, a listed one, a code missing from the territory book
// and territory 1. The first three are used for the status text, and all four for the OKATO
// written on closing.
TEST_F(InsurersTest, StatusBarShowsTheTerritoryAndClosingFillsOkato)
{
    addElement(QStringLiteral("REGIONS"), 1, 68, QStringLiteral("Тверская обл."));
    addInsurer(1, 5, QStringLiteral("Без территории"), QVariant());
    addInsurer(2, 6, QStringLiteral("Тверская"), 68);
    addInsurer(3, 7, QStringLiteral("Неизвестная"), 999);
    addInsurer(4, 8, QStringLiteral("Адыгея"), 1);
    auto fm = open();
    // Under the default filter only insurer 2 is visible, so its territory is the one shown at the
    // start.
    EXPECT_EQ(fm->StatusText(), QStringLiteral("Тверская обл."));
    // Switches the filter off; otherwise Locate would not find insurers 1 and 3, whose territories
    // are not 68.
    findWidget<QCheckBox>(fm.get(), QStringLiteral("cbFilter"))->click();
    EXPECT_FALSE(dm->cdsInsur->Filtered());
    const struct { int id; const char *status; } cases[] = {
        {1, "Не определена"}, {2, "Тверская обл."}, {3, "Код не найден в справочнике территорий"}};
    for (const auto &c : cases) {
        ASSERT_TRUE(dm->cdsInsur->Locate(QStringLiteral("F_ID"), c.id));
        EXPECT_EQ(fm->StatusText(), QString::fromUtf8(c.status)) << c.id;
    }
    // The OKATO column is filled when the window closes, so it can only be checked after this
    // call.
    fm->reject();
    // Null and the unknown 999 get the same value as territory 68; only territory 1 leads to
    // another one.
    EXPECT_EQ(okato(1).toString(), QStringLiteral("69000"));
    EXPECT_EQ(okato(2).toString(), QStringLiteral("69000"));
    EXPECT_EQ(okato(3).toString(), QStringLiteral("69000"));
    EXPECT_EQ(okato(4).toString(), QStringLiteral("79000"));
}

// A patient refers to an insurer by its code, not its ID: COMPANY_KOD 5 matches the insurer with
// ID 1 and KOD 5. The other insurer has no patient and can be deleted after a question.
TEST_F(InsurersTest, DeleteRefusesAnInsurerThatAPatientCarries)
{
    addInsurer(1, 5, QStringLiteral("Занятая"), 68);
    addInsurer(2, 6, QStringLiteral("Свободная"), 68);
    platform::db::testing::RowBuilder(db(), QStringLiteral("PATIENT"))
        .set(QStringLiteral("IDP"), 1)
        .set(QStringLiteral("COMPANY_KOD"), 5)
        .insert();
    auto fm = open();
    ASSERT_TRUE(dm->cdsInsur->Locate(QStringLiteral("F_ID"), 1));
    fm->acDelExecute();
    EXPECT_TRUE(messages.texts().value(0).startsWith(QStringLiteral("Данный элемент списка используется")));
    ASSERT_TRUE(dm->cdsInsur->Locate(QStringLiteral("F_ID"), 2));
    // The answer is queued first, because the question is asked and answered inside acDelExecute.
    messages.queueAnswer(platform::ui::MessageButton::Yes);
    fm->acDelExecute();
    // The log was not cleared, so the refusal is still at index 0 and the question follows at 1.
    EXPECT_EQ(messages.texts().value(1), QStringLiteral("Вы действительно хотите удалить \"Свободная\" ?"));
    EXPECT_EQ(db().query(QStringLiteral("SELECT ID FROM INSURANCE")).rows.size(), 1);
    EXPECT_EQ(dm->cdsInsur->RecordCount(), 1);
}

// Opens the book as a picker twice: Escape has to give false and Enter true. The picker shares its
// dataset with other users, so its filter must not outlast it.
TEST_F(InsurersTest, PickerLeavesNoFilterBehind)
{
    addInsurer(1, 5, QStringLiteral("Альфа"), 68);
    whenModal<TInsurCompFM>([](TInsurCompFM *fm) {
        EXPECT_TRUE(fm->findChild<QAction *>(QStringLiteral("acSelect"))->isVisible());
        QTest::keyClick(fm, Qt::Key_Escape);
    });
    EXPECT_FALSE(OpenInsurCompFM(0));
    EXPECT_FALSE(dm->cdsInsur->Filtered());
    // Here the text of the filter is cleared as well, not just switched off.
    EXPECT_TRUE(dm->cdsInsur->Filter().isEmpty());

    whenModal<TInsurCompFM>([](TInsurCompFM *fm) { QTest::keyClick(fm->Grid(), Qt::Key_Return); });
    ASSERT_TRUE(OpenInsurCompFM(0));
    // The choice is handed over as the current record of the shared dataset; the caller reads the
    // fields from there after a true result.
    EXPECT_EQ(dm->cdsInsur->FieldByName(QStringLiteral("F_KOD")).AsInteger(), 5);
}

// The workbook replaces the book in one transaction; rows of every
// territory are written, also while the window's filter hides them: some
// of them, then all of them (a book of another territory only).
TEST_F(InsurersTest, WorkbookImportReplacesTheBook)
{
    addInsurer(1, 3, QStringLiteral("Старая"), 68);
    QTemporaryDir dir;
    // Writes a workbook of one caption row and two data rows, opens a fresh window, and so with
    // the default filter, and imports it. More rows than two would fall outside the range, which
    // ends at row 3.
    const auto import = [&](const QString &file, const QList<excel_test::Cell> &rows) {
        const QString path = dir.filePath(file);
        QList<excel_test::Cell> cells = {
            {0, 0, QStringLiteral("Название")}, {0, 1, QStringLiteral("Код")}, {0, 2, QStringLiteral("Территория")}};
        cells += rows;
        ASSERT_TRUE(
            excel_test::writeXlsx(path, cells, {{QStringLiteral("СМО"), QStringLiteral("='Лист1'!$A$1:$C$3")}}));
        auto fm = open();
        whenModal<TImportRefFM>([path](TImportRefFM *imp) {
            imp->LoadSource(path);
            // Each link removes its pair, so taking the top of both lists three times joins
            // Название, Код and Территория in turn.
            for (int i = 0; i < 3; ++i) {
                imp->SelectSource(0);
                imp->SelectDest(0);
                imp->acLinkExecute();
            }
            imp->acImportExecute();
            imp->reject();
        });
        fm->acImportExecute();
    };
    import(QStringLiteral("insurers.xlsx"), {{1, 0, QStringLiteral("Новая")}, {1, 1, 5.0}, {1, 2, 68.0},
                                             {2, 0, QStringLiteral("Дальняя")}, {2, 1, 6.0}, {2, 2, 45.0}});
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Данные импортированы успешно!")});
    messages.clear();
    EXPECT_EQ(names(QStringLiteral("INSURANCE")), (QStringList{QStringLiteral("5:Новая"), QStringLiteral("6:Дальняя")}));
    // Дальняя has territory 45 and is hidden by the filter on 68, so it is checked in the table,
    // together with its territory.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT KOD_REGION FROM INSURANCE WHERE KOD = 6")).toInt(), 45);

    import(QStringLiteral("territory.xlsx"), {{1, 0, QStringLiteral("Надежда")}, {1, 1, 7.0}, {1, 2, 22.0},
                                              {2, 0, QStringLiteral("Росмед")}, {2, 1, 8.0}, {2, 2, 22.0}});
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Данные импортированы успешно!")});
    messages.clear();
    EXPECT_EQ(names(QStringLiteral("INSURANCE")), (QStringList{QStringLiteral("7:Надежда"), QStringLiteral("8:Росмед")}));

    // A book the database will not empty stays, and the import says why,
    // not that it succeeded.
    db().execute(QStringLiteral("CREATE TRIGGER INSURANCE_KEPT FOR INSURANCE BEFORE DELETE AS "
                                "DECLARE X INTEGER; BEGIN X = 1 / 0; END"));
    // No workbook carries this name, so finding it at the end shows that the row was left as it
    // stood and not written again from an earlier import.
    platform::db::testing::byHand(db(), QStringLiteral("UPDATE INSURANCE SET NAME = 'Прежняя' WHERE KOD = 7"));
    import(QStringLiteral("kept.xlsx"), {{1, 0, QStringLiteral("Новая")}, {1, 1, 5.0}, {1, 2, 68.0},
                                         {2, 0, QStringLiteral("Дальняя")}, {2, 1, 6.0}, {2, 2, 45.0}});
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Ошибка при удалении данных из справочника")))
        << messages.texts().first().toStdString();
    messages.clear();
    EXPECT_EQ(names(QStringLiteral("INSURANCE")), (QStringList{QStringLiteral("7:Прежняя"), QStringLiteral("8:Росмед")}));
}

// Coming back to the window sets the default territory filter again;
// coming back from its own dialog leaves the user's choice.
TEST_F(InsurersTest, ActivationReappliesTheDefaultFilter)
{
    addInsurer(1, 5, QStringLiteral("Тверская"), 68);
    addInsurer(2, 6, QStringLiteral("Дальняя"), 45);
    auto fm = open();
    // The first activation must be over before the box is clicked; one arriving later would set
    // the default filter again and undo the click.
    ASSERT_TRUE(QTest::qWaitForWindowActive(fm.get()));
    auto *box = findWidget<QCheckBox>(fm.get(), QStringLiteral("cbFilter"));
    box->click();
    ASSERT_FALSE(dm->cdsInsur->Filtered());

    whenModal<TFindBoxFM>([](TFindBoxFM *find) {
        // The dialog has to become active for real, so that closing it does give the activation
        // back to the book's window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(find));
        find->reject();
    });
    fm->acFindExecute();
    fm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fm.get()));
    EXPECT_FALSE(dm->cdsInsur->Filtered());
    // Both insurers remain visible, which shows that the user's choice survived the dialog.
    EXPECT_EQ(dm->cdsInsur->RecordCount(), 2);

    // A separate top-level window that the book did not open; when it takes the activation, the
    // return counts as coming back from elsewhere.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    fm->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(fm.get()));
    EXPECT_TRUE(dm->cdsInsur->Filtered());
    EXPECT_EQ(dm->cdsInsur->Filter(), QStringLiteral("F_REGION_KOD = 68"));
    EXPECT_TRUE(box->isChecked());
    // Of territories 68 and 45 only the first passes the restored filter, so the count falls from
    // 2 to 1, in step with the box being checked again.
    EXPECT_EQ(dm->cdsInsur->RecordCount(), 1);
}

} // namespace
