// The doctors' list: its filters on cdsDoctor, adding through the card and
// the delete check against visits.
#include "references/TReferencesFM.h"
#include "core/Registry.h"
#include "references/api/ReferenceLinks.h"
#include "references/TfmDolg.h"
#include "references/TfmEditDoctor.h"
#include "references/TfmSPDoctor.h"
#include "references/tests/ReferencesFixture.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/DataGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

using platform::ui::MessageButton;
using platform::ui::testkit::typeText;

namespace {

// Drives the doctors' list, its card and its pickers the way a user would, and compares the
// messages, the list and the DOCTORS table afterwards. The fixture seeds specialities, departments
// and a post; doctors are added by the tests that need them, before the window is shown. Pickers
// and cards run modally inside the call that opens them, so their answers are prepared beforehand
// with whenModal or queueAnswer. The cdsDoctor dataset belongs to dm and outlives the window,
// which is why a filter left on it would matter to whoever uses it next.
class DoctorsTest : public ReferencesDbTest
{
protected:
    void SetUp() override
    {
        ReferencesDbTest::SetUp();
        CurrentUser.REF_DOCT_SPEC_EDIT = true;
        // Ids and codes differ here (id 1 has code 4), so a lookup by the wrong one of the two
        // finds nothing. Doctors are linked by code.
        for (const auto &[id, code, name] : {std::tuple{1, 4, "Терапевт"}, std::tuple{2, 5, "Хирург"}})
            platform::db::testing::RowBuilder(db(), QStringLiteral("PROFESSION"))
                .set(QStringLiteral("ID"), id)
                .set(QStringLiteral("KOD"), code)
                .set(QStringLiteral("NAME"), QString::fromUtf8(name))
                .set(QStringLiteral("IS_PAYED_BY_OMS"), 1)
                .insert();
        addElement(QStringLiteral("DEPARTMENT"), 1, 3, QStringLiteral("Кабинет 3"));
        addElement(QStringLiteral("DEPARTMENT"), 2, 7, QStringLiteral("Кабинет 7"));
        addElement(QStringLiteral("DOLG"), 1, 9, QStringLiteral("Врач"));
    }
    void addDoctor(int id, int code, const QString &surname, int speciality, int department)
    {
        // speciality and department are codes and are not checked against the reference tables; a
        // test below passes department 99, which does not exist.
        core::testing::DoctorRow(db(), id)
            .code(code)
            .name(surname, QStringLiteral("Иван"))
            .speciality(speciality)
            .department(department)
            .set(QStringLiteral("KOD_DOLG"), 9)
            .insert();
    }
    platform::db::ClientDataSet &doctors() { return *dm->dataSet(QStringLiteral("cdsDoctor")); }
    QStringList listed()
    {
        QStringList out;
        // Walks the rows the current filter lets through and leaves the cursor past the last one,
        // so a test that needs a current doctor has to position the dataset again.
        for (doctors().First(); !doctors().Eof(); doctors().Next())
            out << doctors().FieldByName(QStringLiteral("F_LAST_NAME")).AsString();
        return out;
    }
    // Answers the next filter picker with the row of `code`, or cancels it.
    void answerPicker(int code)
    {
        // Zero means cancel. A code that is not in the picker is rejected as well, so a wrong code
        // ends as a cancelled choice instead of a dialog that stays open. Locate comes before
        // accept because the picker's current row is what gets chosen.
        whenModal<TReferencesFM>([code](TReferencesFM *fm) {
            if (code && fm->DataSet()->Locate(QStringLiteral("F_KOD"), code))
                fm->accept();
            else
                fm->reject();
        });
    }
};

// An empty string stands for an unticked box and drops its condition; two empty ones give no
// filter at all. The department condition comes first although the speciality is the first
// argument, and the next test compares the dataset's filter with this exact text.
TEST_F(DoctorsTest, FilterTextOfTheTickedBoxes)
{
    EXPECT_EQ(TfmSPDoctor::FilterText(QStringLiteral("4"), QStringLiteral("3")),
              QStringLiteral("F_KOD_DEPARTMENT = 3 and F_KOD_PROFESSION = 4"));
    EXPECT_EQ(TfmSPDoctor::FilterText(QStringLiteral("4"), QString()), QStringLiteral("F_KOD_PROFESSION = 4"));
    EXPECT_EQ(TfmSPDoctor::FilterText(QString(), QStringLiteral("3")), QStringLiteral("F_KOD_DEPARTMENT = 3"));
    EXPECT_TRUE(TfmSPDoctor::FilterText(QString(), QString()).isEmpty());
}

TEST_F(DoctorsTest, BothFiltersTogetherThenOneAndACancelledPickerUnticks)
{
    addDoctor(1, 1, QStringLiteral("Акулов"), 4, 3);
    addDoctor(2, 2, QStringLiteral("Борисов"), 4, 7);
    addDoctor(3, 3, QStringLiteral("Волков"), 5, 3);
    addDoctor(4, 4, QStringLiteral("Гусев"), 5, 99); // department gone: never listed
    {
        // The window lives in its own block so that the checks after it see the dataset as the
        // closed window leaves it.
        TfmSPDoctor fm;
        fm.EditMode = 1;
        fm.show();
        EXPECT_EQ(listed(), (QStringList{QStringLiteral("Акулов"), QStringLiteral("Борисов"), QStringLiteral("Волков")}));

        // The picker opens inside click(), so its answer must be ready first. Speciality 4 keeps
        // Акулов and Борисов; department 3 on top of it leaves Акулов alone.
        answerPicker(4);
        fm.cbSpeciality->click();
        answerPicker(3);
        fm.cbDepartment->click();
        EXPECT_EQ(doctors().Filter(), QStringLiteral("F_KOD_DEPARTMENT = 3 and F_KOD_PROFESSION = 4"));
        EXPECT_EQ(listed(), QStringList{QStringLiteral("Акулов")});

        // No picker answer is prepared here, since unticking asks nothing.
        fm.cbSpeciality->click(); // unticked: the department alone
        EXPECT_TRUE(fm.SpecialityCode.isEmpty());
        EXPECT_EQ(listed(), (QStringList{QStringLiteral("Акулов"), QStringLiteral("Волков")}));

        // Cancelling the picker unticks the box again and leaves the department filter as it was,
        // hence still two doctors.
        answerPicker(0);
        fm.cbSpeciality->click();
        EXPECT_FALSE(fm.cbSpeciality->isChecked());
        EXPECT_EQ(listed().size(), 2);
    }
    // The filter went with the window, yet three doctors are listed and not four: Гусев is absent
    // for his missing department, not because of a filter.
    EXPECT_FALSE(doctors().Filtered());
    EXPECT_EQ(listed().size(), 3);
}

TEST_F(DoctorsTest, DoctorWithAVisitIsNotDeleted)
{
    addDoctor(1, 1, QStringLiteral("Акулов"), 4, 3);
    core::testing::PatientRow(db(), 1).name(QStringLiteral("Сидоров")).insert();
    core::testing::VisitRow(db(), 1, 1).handle(1).date(QDate(2026, 3, 2)).doctor(1).insert();
    TfmSPDoctor fm;
    fm.EditMode = 1;
    fm.show();
    // The question is asked before the visits are looked at, so a Yes is needed even though the
    // delete is then refused. The messages appear in that order: question, refusal.
    messages.queueAnswer(MessageButton::Yes);
    fm.acDelExecute();
    EXPECT_EQ(messages.texts(),
              (QStringList{QStringLiteral("Вы действительно хотите удалить доктора\r\"Акулов Иван \" ?"),
                           QStringLiteral("Выбранный врач найден в посещениях.\r\rУдаление невозможно.")}));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOCTORS")).toInt(), 1);
    EXPECT_EQ(doctors().RecordCount(), 1);
}

// The delete the database refuses is said by the window in the error box,
// and the doctor stays in the list.
TEST_F(DoctorsTest, ARefusedDeleteShowsTheErrorAndKeepsTheDoctor)
{
    addDoctor(1, 1, QStringLiteral("Акулов"), 4, 3);
    // The trigger makes the database itself refuse the delete. This doctor has no visits, so the
    // window's own check lets him through and the error comes from the server. The exception has
    // to exist before the trigger that names it.
    db().execute(QStringLiteral("CREATE EXCEPTION TEST_KEPT 'врач нужен'"));
    db().execute(QStringLiteral("CREATE TRIGGER TEST_DOCTORS_BD FOR DOCTORS ACTIVE BEFORE DELETE AS "
                                "BEGIN EXCEPTION TEST_KEPT; END"));
    TfmSPDoctor fm;
    fm.EditMode = 1;
    fm.show();
    messages.queueAnswer(MessageButton::Yes);
    fm.acDelExecute();
    const auto &records = messages.records();
    // Fatal on purpose of the indexing below: record 0 is the question and record 1 the error, and
    // with fewer records the access would run past the end.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].caption, QStringLiteral("Ошибка"));
    EXPECT_EQ(records[1].icon, platform::ui::MessageIcon::Error);
    // Only the heading and the trigger's own words are compared, because the rest of the text is
    // produced by the database.
    EXPECT_TRUE(records[1].text.startsWith(QStringLiteral("Ошибка при удалении доктора в БД\nEDatabaseError\n")))
        << records[1].text.toStdString();
    EXPECT_TRUE(records[1].text.contains(QStringLiteral("врач нужен"))) << records[1].text.toStdString();
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM DOCTORS")).toInt(), 1);
    EXPECT_EQ(doctors().RecordCount(), 1);
}

TEST_F(DoctorsTest, NewDoctorGetsTheNextCodeAndIsWrittenFromTheCard)
{
    TfmSPDoctor fm;
    fm.EditMode = 1;
    fm.show();
    whenModal<TfmEditDoctor>([](TfmEditDoctor *card) {
        // No doctor has been added, yet the proposed code is 2 and not 1; the same 2 is expected
        // in the stored row below.
        EXPECT_EQ(card->edKod->text(), QStringLiteral("2"));
        EXPECT_FALSE(card->btSave->isEnabled());
        typeText(card->edLastName, QStringLiteral("петров"));
        EXPECT_EQ(card->edLastName->text(), QStringLiteral("Петров"));
        card->edProfession->setText(QStringLiteral("4"));
        card->lbProfession->setText(QStringLiteral("Терапевт"));
        card->edDolg->setText(QStringLiteral("9"));
        // 8 is a department that was not seeded (only 3 and 7 are). Save is enabled all the same,
        // so the button reflects that the fields are filled, not that the codes exist.
        card->edDepartment->setText(QStringLiteral("8"));
        EXPECT_TRUE(card->btSave->isEnabled());
        // The check reports the unknown code itself, and SaveClick runs it once more. That
        // accounts for the same message appearing twice in the log below.
        EXPECT_FALSE(card->CheckDepartment());
        card->btSave->setEnabled(true);
        card->SaveClick(); // refused again on Save
        // A card that is still visible is the sign that the save was refused.
        EXPECT_TRUE(card->isVisible());
        card->edDepartment->setText(QStringLiteral("7"));
        EXPECT_TRUE(card->CheckDepartment());
        EXPECT_EQ(card->lbDepartment->text(), QStringLiteral("Кабинет 7"));
        // Emptying the surname alone takes Save away again, though the other fields are valid by
        // now.
        card->edLastName->clear();
        EXPECT_FALSE(card->btSave->isEnabled());
        card->edLastName->setText(QStringLiteral("Петров"));
        card->SaveClick();
    });
    fm.acAddExecute();
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Код отделения отсутствует в справочнике отделений"),
                                             QStringLiteral("Код отделения отсутствует в справочнике отделений")}));
    const auto row = db().query(QStringLiteral("SELECT KOD, LAST_NAME, KOD_DEPARTMENT, KOD_DOLG FROM DOCTORS"));
    ASSERT_EQ(row.rows.size(), 1);
    EXPECT_EQ(row.value(0, QStringLiteral("KOD")).toInt(), 2);
    EXPECT_EQ(row.value(0, QStringLiteral("LAST_NAME")).toString(), QStringLiteral("Петров"));
    EXPECT_EQ(row.value(0, QStringLiteral("KOD_DEPARTMENT")).toInt(), 7);
    // After the add the list stands on the new doctor, and his department is already shown by name
    // although only code 7 was entered.
    EXPECT_EQ(doctors().FieldByName(QStringLiteral("F_NAME_DEPARTMENT")).AsString(), QStringLiteral("Кабинет 7"));
}

// The first day's doctor: the speciality typed by its code is named in the
// card, and the list shows that name as soon as the card is saved.
TEST_F(DoctorsTest, ATypedSpecialityIsNamedInTheCardAndInTheListAfterSave)
{
    TfmSPDoctor fm;
    fm.EditMode = 1;
    fm.show();
    whenModal<TfmEditDoctor>([](TfmEditDoctor *card) {
        typeText(card->edLastName, QStringLiteral("Петров"));
        typeText(card->edProfession, QStringLiteral("5"));
        EXPECT_EQ(card->lbProfession->text(), QStringLiteral("Хирург"));
        card->edProfession->clear();
        typeText(card->edProfession, QStringLiteral("9"));
        // An unknown code has to blank the label; keeping "Хирург" from the previous code would
        // name a speciality the doctor does not have.
        EXPECT_TRUE(card->lbProfession->text().isEmpty()) << "no speciality 9";
        card->edProfession->clear();
        typeText(card->edProfession, QStringLiteral("4"));
        EXPECT_EQ(card->lbProfession->text(), QStringLiteral("Терапевт"));
        typeText(card->edDepartment, QStringLiteral("3"));
        typeText(card->edDolg, QStringLiteral("9"));
        ASSERT_TRUE(card->btSave->isEnabled());
        // A real mouse click goes through the button, so a disabled or hidden Save would fail here
        // where a direct SaveClick would not.
        QTest::mouseClick(card->btSave, Qt::LeftButton);
    });
    fm.acAddExecute();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    ASSERT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DOCTORS WHERE KOD_PROFESSION = 4")), 1);
    const QAbstractItemModel *grid = fm.Grid()->model();
    // The column is found by its title, so the test does not depend on the column order; -1
    // remains if the title is missing and stops the test before the cell is read.
    int column = -1;
    for (int c = 0; c < grid->columnCount(); ++c)
        if (grid->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Специальность"))
            column = c;
    ASSERT_GE(column, 0);
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->index(0, column).data().toString(), QStringLiteral("Терапевт"));
}

// "Выделить все" selects every doctor and tells the report window's doctor
// field that a list was chosen.
TEST_F(DoctorsTest, SelectAllMarksEveryRowAndTheReportField)
{
    addDoctor(1, 1, QStringLiteral("Иванов"), 4, 3);
    addDoctor(2, 2, QStringLiteral("Петров"), 5, 7);
    QLineEdit reportField;
    TfmSPDoctor fm;
    // The link hands out a pointer to a local edit captured by reference, so it is removed right
    // after the click, before reportField can go out of scope.
    registry().SetLink(links::ReportDoctorsField, [&reportField] { return &reportField; });
    fm.show();
    fm.btSelectAll->click();
    registry().SetLink(links::ReportDoctorsField, nullptr);
    EXPECT_EQ(fm.Grid()->selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(reportField.text(), QStringLiteral("Список"));
    // The selection is read as bookmarks without moving the list's cursor.
    EXPECT_TRUE(fm.AllRowsSelected());
    // Bookmarks are collected between two AllRowsSelected checks: had reading them moved the
    // cursor, the selection would have shrunk to one row.
    const auto marks = fm.SelectedBookmarks();
    ASSERT_EQ(marks.size(), 2);
    EXPECT_TRUE(fm.AllRowsSelected());
    // The bookmarks follow the order of the rows, so index 1 is Петров.
    doctors().GotoBookmark(marks[1]);
    EXPECT_EQ(doctors().FieldByName(QStringLiteral("F_LAST_NAME")).AsString(), QStringLiteral("Петров"));
    EXPECT_FALSE(fm.AllRowsSelected());  // the cursor's move selects its row alone
    EXPECT_EQ(fm.SelectedBookmarks(), QVector<platform::db::Bookmark>{marks[1]});
}

// F3 on an empty post opens the picker; the focus going to the picker is
// no exit from the field, so no "Не задан код должности" comes first.
TEST_F(DoctorsTest, F3OnAnEmptyPostOpensThePickerWithoutTheExitCheck)
{
    TfmEditDoctor card;
    card.EditMode = 0;
    card.show();
    // Focus is only given inside an active window; without the wait hasFocus could fail for
    // reasons that have nothing to do with the card.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&card));
    card.edDolg->setFocus();
    ASSERT_TRUE(card.edDolg->hasFocus());
    // The fixture has a single post, code 9, so Enter picks it without moving the cursor.
    whenModal<TfmDolg>([](TfmDolg *posts) { QTest::keyClick(posts->Grid(), Qt::Key_Return); });
    QTest::keyClick(card.edDolg, Qt::Key_F3);
    // Runs whatever events are still queued, so that a late exit check would have left its message
    // before the log is examined.
    QApplication::processEvents();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(card.edDolg->text(), QStringLiteral("9"));
    EXPECT_EQ(card.lbDolg->text(), QStringLiteral("Врач"));

    // The picker's "Выбрать" button picks as Enter does.
    card.edDolg->clear();
    // Both the code and the name are cleared, so the values checked at the end can only come from
    // the second pick.
    card.lbDolg->clear();
    card.edDolg->setFocus();
    bool clicked = false;
    whenModal<TfmDolg>([&clicked](TfmDolg *posts) {
        auto *select = posts->findChild<QAction *>(QStringLiteral("acSelect"));
        auto *bar = posts->findChild<QToolBar *>(QStringLiteral("tbMain"));
        // The toolbar makes the button for an action itself, so it is reached through the action.
        // A missing action or toolbar gives null here and leads to the reject branch.
        QWidget *button = select && bar ? bar->widgetForAction(select) : nullptr;
        if (button && button->isVisible() && button->isEnabled()
            && qobject_cast<QToolButton *>(button)->text() == QStringLiteral("Выбрать")) {
            clicked = true;
            QTest::mouseClick(button, Qt::LeftButton);
        } else {
            // Without a usable button the picker is closed anyway; otherwise the F3 key press
            // would never return. The clicked flag then reports the failure.
            posts->reject();
        }
    });
    QTest::keyClick(card.edDolg, Qt::Key_F3);
    QApplication::processEvents();
    EXPECT_TRUE(clicked) << "the posts picker shows no \"Выбрать\"";
    EXPECT_EQ(card.edDolg->text(), QStringLiteral("9"));
    EXPECT_EQ(card.lbDolg->text(), QStringLiteral("Врач"));
}

} // namespace
