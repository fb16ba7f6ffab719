// The main window's planning panel: shown and hidden by "План ДД", its
// part of the card's Esc, the previous examination and the age label, the
// military code and group boxes' keys, and the procedures run from it.
#include "app/tests/assembled/CardFieldsFixture.h"

#include "core/qelCommon.h"
#include "patients/PlanningRoutines.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QProgressBar>

namespace {

using platform::ui::MessageButton;

// Adds to the card fixture the pieces that depend on the exit question and on the plan year.
class PlanningPanelTest : public CardFieldsTest
{
protected:
    const QString exitQuestion = QStringLiteral("Вы действительно хотите завершить работу программы ?");
    // Taken from the same routine as the program uses and from today's date, so the expectations
    // hold in whatever year the tests run.
    int planYear() const { return PlanningRoutines::PlanYear(QDate::currentDate()); }
    // Whether Esc in `box` asked the exit question (answered No).
    bool escAsks(QWidget *box)
    {
        messages.clear();
        // The No is queued before the key is pressed: if the question comes, it is answered at
        // once and the window stays open for the next check.
        messages.queueAnswer(MessageButton::No);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Escape);
        // True only if the exit question is the one message shown. A different text, or a second
        // message, counts as not asked.
        const bool asked = messages.texts() == QStringList{exitQuestion};
        if (!asked)
            messages.clear();
        return asked;
    }
};

TEST_F(PlanningPanelTest, PlanDDTogglesThePanelThatKeepsEscInTheCard)
{
    addPatient(1, QStringLiteral("Планов"));
    TfmMain &w = showCard();
    QAction *plan = w.actionNamed(QStringLiteral("acVisitMI"));
    ASSERT_TRUE(plan && plan->isEnabled());
    // isHidden looks at the panel's own state, so the answer does not depend on whether its
    // parents are on the screen.
    EXPECT_TRUE(w.pnlWorkConditions->isHidden());
    // The starting point: with the panel hidden, Esc in the surname leads to the exit question.
    // The same key in the same box is tried again below with the panel shown.
    EXPECT_TRUE(escAsks(w.edDBLastName));

    plan->trigger();
    EXPECT_FALSE(w.pnlWorkConditions->isHidden());
    EXPECT_FALSE(escAsks(w.edDBLastName)) << "the panel shown keeps Esc in the card";
    EXPECT_TRUE(escAsks(w.edDBMilitaryKod)) << "the military code's own keys";
    EXPECT_TRUE(escAsks(w.DBEdit1));
    for (QWidget *hidden : std::initializer_list<QWidget *>{w.btDOGVNv, w.bt2kal, w.bt2mam, static_cast<QWidget *>(w.cbPrichina), w.edKal})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    // One button of this group stays while its near namesake btDOGVNv is hidden, so the names are
    // easily mixed up.
    EXPECT_FALSE(w.btDOGVN->isHidden());

    // The same action hides the panel again, so its effect depends on the state it finds.
    plan->trigger();
    EXPECT_TRUE(w.pnlWorkConditions->isHidden());
}

TEST_F(PlanningPanelTest, PreviousExaminationWhileViewedAndTheAgeInThePlanYear)
{
    addPatient(1, QStringLiteral("Осмотров"), {}, {}, [](auto &row) { row.set(QStringLiteral("BIRTHDAY"), QDate(2004, 6, 1)); });
    // YEAR_D puts the row one year before the plan year. Its dates are from 2020 and need not fall
    // in that year, which keeps the two apart in the checks.
    platform::db::testing::RowBuilder(main(), QStringLiteral("PAT_KARTA_DD"))
        .set(QStringLiteral("ID"), 1).set(QStringLiteral("IDP"), 1).set(QStringLiteral("YEAR_D"), planYear() - 1)
        .set(QStringLiteral("DD_TYPE"), 3).set(QStringLiteral("DAT_B_DD"), QDate(2020, 2, 3))
        .set(QStringLiteral("DAT_E_DD"), QDate(2020, 2, 20)).insert();
    TfmMain &w = showCard();
    EXPECT_EQ(w.dtePDDn->value(), QVariant(QDate(2020, 2, 3)));
    EXPECT_EQ(w.dtePDDk->value(), QVariant(QDate(2020, 2, 20)));
    // Type 3 of the stored row is shown by its name, not by its number.
    EXPECT_EQ(w.edTypeDD->text(), QStringLiteral("ДОГВН"));
    EXPECT_TRUE(w.lbVozr->text().isEmpty()) << "no plan year";

    // The age is the plan year less the birth year 2004: 2025 gives 21 and 2106 gives 102. 21 and
    // 99 are green and 22 is red. 102 is a multiple of three as they are, yet red, so that alone
    // does not earn the green.
    const struct
    {
        int year;
        const char *age;
        bool green;
    } ages[] = {{2025, "21", true}, {2026, "22", false}, {2103, "99", true}, {2106, "102", false}};
    for (const auto &a : ages) {
        w.edYearP->setText(QString::number(a.year));
        // Called directly after each change of the year, as this is what works out the label's
        // text and colour.
        w.ShowPatientRefNames();
        EXPECT_EQ(w.lbVozr->text().toStdString(), a.age);
        EXPECT_EQ(w.lbVozr->palette().color(QPalette::WindowText), a.green ? QColor(Qt::darkGreen) : QColor(Qt::red))
            << a.age;
    }
    w.edYearP->setText(QStringLiteral("год"));
    w.ShowPatientRefNames();
    // The 102 is what the last round of the loop left behind.
    EXPECT_EQ(w.lbVozr->text().toStdString(), "102") << "a year that is no number leaves the label";

    // Edited, the card shows no previous examination, so the save takes none.
    w.PatientCardState = TfmMain::CardEditing;
    // The state is set by hand and the dataset is not in edit, so the card's own state decides
    // whether the examination is shown.
    w.ShowPatientRefNames();
    EXPECT_TRUE(w.dtePDDn->isNull());
    EXPECT_TRUE(w.edTypeDD->text().isEmpty());
}

TEST_F(PlanningPanelTest, EnterReachesTheMilitaryCodeAndFromTheGroupTheSaveButton)
{
    addPatient(1, QStringLiteral("Клавишин"), {}, {}, savable);
    TfmMain &w = showCard();
    typeInto(w.DBEdit1, QStringLiteral("2"));
    // Brings the enabled state of the save button up to date with the typed change before it is
    // checked.
    w.aclPatientsUpdate();
    // A disabled button cannot take the focus, so without this the Enter steps below could not end
    // on it.
    ASSERT_TRUE(w.bSavePatient->isEnabled());
    w.edDBPatientGIN->setFocus();
    QTest::keyClick(w.edDBPatientGIN, Qt::Key_Return);
    EXPECT_EQ(focused(), w.edDBMilitaryKod);
    QTest::keyClick(w.edDBMilitaryKod, Qt::Key_Return);
    EXPECT_EQ(focused(), w.bSavePatient);
    w.DBEdit1->setFocus();
    QTest::keyClick(w.DBEdit1, Qt::Key_Return);
    EXPECT_EQ(focused(), w.bSavePatient);
    w.SavePatient();
    // The 2 typed into the group box at the start arrives in IS_RKV, which ties that box to its
    // column.
    EXPECT_EQ(scalar(QStringLiteral("select IS_RKV from PATIENT where IDP = 1")).toInt(), 2);
}

TEST_F(PlanningPanelTest, ProceduresRunFromThePanelAndTheMenu)
{
    // This patient has the clinic code that is made current below, and is the one counted. The
    // second was born today and comes into neither list, hence 1 and 0 in the message.
    addPatient(1, QStringLiteral("Контингентов"), {}, {}, [](auto &row) {
        row.set(QStringLiteral("BIRTHDAY"), QDate(1970, 3, 1))
            .set(QStringLiteral("MY_HOSPITAL_KOD"), 151)
            .set(QStringLiteral("UPDATE_DATE"), QDate(2024, 5, 1));
    });
    addPatient(2, QStringLiteral("Юнов"), {}, {}, [](auto &row) { row.set(QStringLiteral("BIRTHDAY"), QDate::currentDate()); });
    TfmMain &w = showCard();
    CurrentLpuCode = 151;
    w.actionNamed(QStringLiteral("acVisitMI"))->trigger();
    // The procedure works on the other patient, so standing on this one shows whether it returns
    // to where the user was.
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 2));

    w.btDOGVN->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("В списке ДОГВН 1 пациентов, в списке ПМО 0 пациентов")});
    EXPECT_EQ(dm->cdsPatient->FieldByName(QStringLiteral("IDP")).AsInteger(), 2) << "the current row kept";
    EXPECT_TRUE(w.FollowsPatientDataSet()) << "the handlers are back";
    EXPECT_TRUE(w.prbForUpdate->isHidden());
    // The plan year is checked twice: first in the stored row, then in the card after moving to
    // that patient, so a change that reached only one of them is noticed.
    EXPECT_EQ(scalar(QStringLiteral("select WORK_CONDITION6 from PATIENT where IDP = 1")).toString(),
              QString::number(planYear()));
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 1));
    EXPECT_EQ(w.edYearP->text(), QString::number(planYear()));
    EXPECT_EQ(w.cbTipDD->currentText(), QStringLiteral("ДОГВН"));

    messages.clear();
    w.btTekDD->click();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Выполнено!")});

    messages.clear();
    QAction *groups = w.actionNamed(QStringLiteral("miGrUdd"));
    // The action's enabled state is refreshed first, because a disabled action ignores trigger and
    // no message would come.
    w.aclPatientsUpdate();
    ASSERT_TRUE(groups && groups->isEnabled());
    groups->trigger();
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Установка групп УДОГВН завершена")});
    EXPECT_TRUE(w.SharedQuery);
}

} // namespace
