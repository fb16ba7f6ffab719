// Own-clinic settings: changing a clinic's code, deleting clinics, choosing
// the current one, and the prescription number generator.
#include "core/testing/DatamodTest.h"
#include "core/PasswordHash.h"

#include <QLineEdit>
#include <QPushButton>

#include "admin/TOptionsFM.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QtTest/QTest>

#include "platform/ui/data/DataGrid.h"
#include "core/routines/ClinicRoutines.h"

using platform::db::testing::RowBuilder;
using platform::ui::MessageButton;
using platform::ui::testkit::triggerAction;

namespace {

// Sets up two clinics: the main one with key 0 and code 100, and a branch with key 1 and code 12.
// One patient and one visit carry the code 12, and the stored setting names the same code, so the
// branch is current after the start.
class OptionsTest : public ConnectedDatamodTest
{
protected:
    void SetUp() override
    {
        // The base must be set up first, because main() and stat() are used right after it.
        ConnectedDatamodTest::SetUp();
        addClinic(0, 100, QStringLiteral("Главная"));
        addClinic(1, 12, QStringLiteral("Филиал"));
        core::testing::PatientRow(main(), 1).clinic(12).insert();
        core::testing::VisitRow(main(), 1, 1).set(QStringLiteral("HOSPITAL_KOD"), 12).insert();
        // Settings refer to a clinic by its code and not by its key. This one must be written
        // before open() runs start(), which takes the current clinic from it.
        stat().WriteInteger(QStringLiteral("MY_HOSPITAL"), QStringLiteral("KOD_HOSPITAL"), 12);
    }
    void TearDown() override
    {
        // The window works on the data sets of Datamod, so it goes before the base tears down.
        // Left to the unique_ptr, it would be destroyed only with the fixture, after the base
        // TearDown.
        window.reset();
        ConnectedDatamodTest::TearDown();
    }
    // The name fills both the short and the full name. CURRENT_SELECTED starts at 0 for every
    // clinic, so a mark found later was set by the program.
    void addClinic(int key, int code, const QString &name)
    {
        RowBuilder(main(), QStringLiteral("OUR_HOSPITALS"))
            .set(QStringLiteral("ID_OUR_HOSPITALS"), key)
            .set(QStringLiteral("KOD_HOSPITAL"), code)
            .set(QStringLiteral("SHORT_NAME"), name)
            .set(QStringLiteral("FULL_NAME"), name)
            .set(QStringLiteral("CURRENT_SELECTED"), 0)
            .insert();
    }
    // Mode 2 makes the chosen clinic current, while mode 1 only picks one for an opener. The mode
    // is set before the window is shown. Rows and settings must be in place before this call,
    // because start() runs here.
    void open(int useMode = 2)
    {
        start();
        window = std::make_unique<TOptionsFM>();
        window->UseMode = useMode;
        window->show();
    }
    // A failed ASSERT in a helper returns only from the helper. The test then goes on with the
    // data set on whatever row it had.
    void select(int key) { ASSERT_TRUE(Datamod->cdsOurHospitals->Locate(QStringLiteral("F_ID_OUR_HOSPITALS"), key)); }
    // toInt() turns a null value into 0, so an expected 0 does not tell a stored zero from NULL.
    int scalar(const char *sql) { return main().scalar(QString::fromUtf8(sql)).toInt(); }

    std::unique_ptr<TOptionsFM> window;
};

TEST_F(OptionsTest, ChangingTheCodeMovesPatientsAndVisitsAndTheCurrentClinicFollows)
{
    open();
    ASSERT_EQ(CurrentLpuCode, 12);
    ASSERT_EQ(CurrentLpuId, 1);
    select(1);
    // The new code is typed with key events instead of being set with setText(), so that the
    // window sees a user's edit and enters EditMode 1.
    window->edKod->clear();
    platform::ui::testkit::typeText(window->edKod, QStringLiteral("15"));
    EXPECT_EQ(window->EditMode, 1);
    // Exit is locked while a row is being edited; the edit has to end by saving or cancelling
    // first.
    EXPECT_FALSE(window->acExit->isEnabled());
    window->edNumR->clear();
    platform::ui::testkit::typeText(window->edNumR, QStringLiteral("501"));
    // The answer must be queued before the save is triggered, because the question comes up in the
    // middle of it.
    messages.queueAnswer(MessageButton::No); // keep the generator
    triggerAction(window.get(), QStringLiteral("acSaveHosp"));

    EXPECT_EQ(window->EditMode, 2);
    // Patients, visits and the current clinic refer to the clinic by code, so all of them must
    // move from 12 to 15 together with the clinic's row. One left at 12 would point at no clinic.
    EXPECT_EQ(CurrentLpuCode, 15);
    EXPECT_EQ(scalar("SELECT KOD_HOSPITAL FROM OUR_HOSPITALS WHERE ID_OUR_HOSPITALS = 1"), 15);
    EXPECT_EQ(scalar("SELECT MY_HOSPITAL_KOD FROM PATIENT WHERE IDP = 1"), 15);
    EXPECT_EQ(scalar("SELECT HOSPITAL_KOD FROM VISITS WHERE IDV = 1"), 15);
    // Declined: the generator stays, the number is still stored.
    EXPECT_EQ(scalar("SELECT NUM_R FROM OUR_HOSPITALS WHERE ID_OUR_HOSPITALS = 1"), 501);
    // GEN_ID with a step of 0 reads the generator without advancing it.
    EXPECT_EQ(scalar("SELECT GEN_ID(GEN_NUM_RECEPT, 0) FROM RDB$DATABASE"), 0);
}

TEST_F(OptionsTest, ConfirmedNumberRestartsThePrescriptionNumbers)
{
    open();
    select(0);
    window->edNumR->clear();
    platform::ui::testkit::typeText(window->edNumR, QStringLiteral("501"));
    messages.queueAnswer(MessageButton::Yes);
    triggerAction(window.get(), QStringLiteral("acSaveHosp"));
    // A step of 1 advances the generator and returns the new value, the number the next
    // prescription would get. To give 501 here, the save must have left it at 500.
    EXPECT_EQ(scalar("SELECT GEN_ID(GEN_NUM_RECEPT, 1) FROM RDB$DATABASE"), 501);
}

TEST_F(OptionsTest, ACodeInUseOrAMissingNumberIsRefused)
{
    open();
    select(1);
    window->edKod->clear();
    // 100 is the code of the main clinic. The number is made invalid as well, to show which check
    // comes first.
    platform::ui::testkit::typeText(window->edKod, QStringLiteral("100"));
    window->edNumR->setText(QStringLiteral("0"));
    triggerAction(window.get(), QStringLiteral("acSaveHosp"));
    // Only the number is reported. The save stops there, before the question about the generator
    // and before the clash of codes.
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Номер должен быть больше нуля\r(Льготный рецепт: Начальный номер)")});
    window->edNumR->setText(QStringLiteral("1"));
    // With a valid number the save gets as far as the generator question, which needs an answer
    // before the duplicate code is refused.
    messages.queueAnswer(MessageButton::No);
    triggerAction(window.get(), QStringLiteral("acSaveHosp"));
    EXPECT_EQ(messages.texts().last(), QStringLiteral("ЛПУ с таким кодом уже есть в справочнике"));
    // A refused save keeps the row in editing, so that the user can correct it. The stored code is
    // still 12, and cancelling returns the window to EditMode 2.
    EXPECT_EQ(window->EditMode, 1);
    EXPECT_EQ(scalar("SELECT KOD_HOSPITAL FROM OUR_HOSPITALS WHERE ID_OUR_HOSPITALS = 1"), 12);
    triggerAction(window.get(), QStringLiteral("acCancelHosp"));
    EXPECT_EQ(window->EditMode, 2);
}

TEST_F(OptionsTest, TheMainClinicCannotBeDeleted)
{
    open();
    select(0);
    EXPECT_FALSE(window->acDelHospital->isEnabled());
    // Calls the routine directly, because a disabled action does not show that the deletion itself
    // refuses the main clinic.
    EXPECT_FALSE(ClinicRoutines(*Datamod).DeleteOurHospital());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OUR_HOSPITALS WHERE ID_OUR_HOSPITALS = 0"), 1);
    // Moving to the branch enables the action again: its state follows the row and not the window.
    select(1);
    EXPECT_TRUE(window->acDelHospital->isEnabled());
}

TEST_F(OptionsTest, DeletingTheCurrentBranchMakesTheMainClinicCurrent)
{
    open();
    select(1);
    messages.queueAnswer(MessageButton::Yes);
    triggerAction(window.get(), QStringLiteral("acDelHospital"));
    EXPECT_EQ(messages.records().front().text, QStringLiteral("Вы действительно хотите удалить ЛПУ\n\"Филиал\" ?"));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM OUR_HOSPITALS WHERE ID_OUR_HOSPITALS = 1"), 0);
    // The patient belonged to the deleted branch with code 12 and is moved to the main clinic's
    // code, 100.
    EXPECT_EQ(scalar("SELECT MY_HOSPITAL_KOD FROM PATIENT WHERE IDP = 1"), 100);
    EXPECT_EQ(CurrentLpuId, 0);
    EXPECT_EQ(CurrentLpuCode, 100);
    EXPECT_EQ(Datamod->cdsOurHospitals->RecordCount(), 1);
    // One row is left, so the data set can only be on the main clinic, which was inserted with 0
    // in this column.
    EXPECT_EQ(Datamod->cdsOurHospitals->FieldByName(QStringLiteral("F_CURRENT_SELECTED")).AsInteger(), 1);
}

TEST_F(OptionsTest, PickingForAnOpenerLeavesTheCurrentClinicAlone)
{
    open(1);
    select(0);
    triggerAction(window.get(), QStringLiteral("acSelectHospital"));
    // In mode 1 choosing closes the window as accepted, and the opener can tell a pick from a
    // cancel by the result.
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(CurrentLpuId, 1);
    EXPECT_EQ(stat().ReadInteger(QStringLiteral("MY_HOSPITAL"), QStringLiteral("KOD_HOSPITAL"), 0), 12);
    // The data set stays on the picked row, and that is where an opener finds the choice, since
    // neither the globals nor the settings change.
    EXPECT_EQ(Datamod->cdsOurHospitals->FieldByName(QStringLiteral("F_ID_OUR_HOSPITALS")).AsInteger(), 0);
}

TEST_F(OptionsTest, ChoosingMakesTheRowCurrentAndRemembersIt)
{
    open(2);
    select(0);
    triggerAction(window.get(), QStringLiteral("acSelectHospital"));
    EXPECT_EQ(CurrentLpuId, 0);
    EXPECT_EQ(CurrentLpuCode, 100);
    // The code is what the next start looks up; the clinic's name is stored beside it.
    EXPECT_EQ(stat().ReadInteger(QStringLiteral("MY_HOSPITAL"), QStringLiteral("KOD_HOSPITAL"), 0), 100);
    EXPECT_EQ(stat().ReadString(QStringLiteral("MY_HOSPITAL"), QStringLiteral("NAME_HOSPITAL"), {}),
              QStringLiteral("Главная"));
}


TEST_F(OptionsTest, GridShowsTitlesAndMarksTheCurrentAndTheMainClinic)
{
    open();
    const auto *model = window->grHospitals->gridModel();
    QStringList titles;
    for (int c = 0; c < model->columnCount(); ++c)
        titles << model->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(titles.mid(0, 4), (QStringList{"Код ЛПУ", "ОГРН", "Название учреждения", "Тип ЛПУ"}));
    // A title starting with F_ would be a raw field name, that is, a column that was given no
    // title of its own.
    for (const QString &title : titles)
        EXPECT_FALSE(title.startsWith(QLatin1String("F_"))) << title.toStdString();

    const platform::db::ClientDataSet &rows = *Datamod->cdsOurHospitals;
    for (int row = 0; row < rows.RecordCount(); ++row) {
        const int key = rows.ValueAt(row, rows.FieldByName(QStringLiteral("F_ID_OUR_HOSPITALS")).Index()).toInt();
        const TOptionsFM::RowLook look = TOptionsFM::HospitalRowLook(rows, row);
        EXPECT_EQ(look.current, key == 1) << key; // the branch (code 12) is current
        // The main clinic has its own background on selection, even though here it is not the
        // current one. The two marks are independent.
        EXPECT_EQ(look.selectedBackground == QColor(128, 128, 0), key == 0) << key;
    }
}

TEST_F(OptionsTest, EnterWalksTheFieldsAndTheFirstLetterIsACapital)
{
    open();
    // Without an active window Qt gives no widget the keyboard focus, and the hasFocus() checks
    // below would fail.
    QApplication::setActiveWindow(window.get());
    select(1);
    const auto field = [this](const char *name) {
        return window->findChild<QLineEdit *>(QStringLiteral("db") + QString::fromLatin1(name));
    };
    QLineEdit *fullName = field("F_FULL_NAME");
    fullName->clear();
    platform::ui::testkit::typeText(fullName, QStringLiteral("поликлиника"));
    EXPECT_EQ(fullName->text(), QStringLiteral("Поликлиника"));
    // The e-mail box is the counterexample: its first letter must stay as typed.
    QLineEdit *email = field("F_EMAILOTV");
    email->clear();
    platform::ui::testkit::typeText(email, QStringLiteral("otv@clinic.ru"));
    EXPECT_EQ(email->text(), QStringLiteral("otv@clinic.ru"));
    ASSERT_EQ(window->EditMode, 1);
    window->edNumR->setText(QStringLiteral("5")); // a number the leave check takes

    // The first six moves form one chain from F_KOD to F_ECONOMIC_CHIEF_FIO. The last three start
    // from fields beside that chain and join it near its end.
    const struct
    {
        const char *from, *to;
    } moves[] = {
        {"F_KOD", "F_NAME"},
        {"F_NAME", "F_FULL_NAME"},
        {"F_FULL_NAME", "F_ADDRESS_ON_LAWL"},
        {"F_ADDRESS_ON_LAWL", "F_DIRECTOR_NAME"},
        {"F_DIRECTOR_NAME", "F_DIRECTOR_FIO"},
        {"F_DIRECTOR_FIO", "F_ECONOMIC_CHIEF_FIO"},
        {"F_TELOTV", "F_DIRECTOR_FIO"},
        {"F_NUM_R", "F_DIRECTOR_FIO"},
        {"F_FIOOTV", "F_ECONOMIC_CHIEF_FIO"},
    };
    for (const auto &m : moves) {
        SCOPED_TRACE(m.from);
        QLineEdit *from = field(m.from);
        ASSERT_NE(from, nullptr);
        from->setFocus();
        QTest::keyClick(from, Qt::Key_Return);
        EXPECT_TRUE(field(m.to)->hasFocus());
    }
    // After the last field, the save button.
    field("F_ECONOMIC_CHIEF_FIO")->setFocus();
    QTest::keyClick(field("F_ECONOMIC_CHIEF_FIO"), Qt::Key_Return);
    // A disabled button cannot take the focus, so this separates a wrong Enter target from a
    // window that is not in editing.
    ASSERT_TRUE(window->acSaveHosp->isEnabled());
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("bSaveHosp"));
    triggerAction(window.get(), QStringLiteral("acCancelHosp"));
}

TEST_F(OptionsTest, LeavingABlankCodeNameOrNumberIsRefusedInPlace)
{
    open();
    QApplication::setActiveWindow(window.get());
    select(1);
    const struct
    {
        QLineEdit *box;
        QString text;
        QString message;
        QString caption;
    } cases[] = {
        {window->edKod, QString(), QStringLiteral("Код не может быть равен нулю"), QStringLiteral("Ошибка")},
        {window->edName, QString(), QStringLiteral("поле ОГРН не может быть пустым"), QStringLiteral("Информация")},
        {window->edNumR, QStringLiteral("0"), QStringLiteral("Номер должен быть больше нуля"), QStringLiteral("Ошибка")},
    };
    // A box without a check among the cases; moving the focus here is what makes the tested box
    // lose it.
    QLineEdit *elsewhere = window->findChild<QLineEdit *>(QStringLiteral("dbF_DIRECTOR_FIO"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        // Cleared for every case, so that the count of one below refers to this box alone.
        messages.clear();
        // Typed, so the row is being edited; then emptied and left.
        platform::ui::testkit::typeText(c.box, QStringLiteral("1"));
        c.box->selectAll();
        QTest::keyClick(c.box, Qt::Key_Backspace);
        // Types nothing for the first two boxes, which stay empty, and a zero for the number.
        platform::ui::testkit::typeText(c.box, c.text);
        elsewhere->setFocus();
        // Events still in the queue are handled before the message and the returned focus are
        // checked.
        QApplication::processEvents();
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_EQ(messages.records().front().text, c.message);
        EXPECT_EQ(messages.records().front().caption, c.caption);
        EXPECT_TRUE(c.box->hasFocus());
        // Gives the box a valid value. Otherwise its check would refuse again when the focus moves
        // on, and its message would be counted in the next case.
        c.box->setText(QStringLiteral("7"));
    }
    triggerAction(window.get(), QStringLiteral("acCancelHosp"));
}

} // namespace
