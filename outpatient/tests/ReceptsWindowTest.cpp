/*
 * Drives the prescriptions window by calling its handlers and by sending keys and focus, then
 * compares the stored rows, the window's fields and the boxes shown. The usual path puts rows in
 * the tables, opens the window on a patient with `open`, which leaves it in `w`, fills the panel
 * with `fillNew` and runs a command such as `acSaveExecute`. An answer has to be queued before the
 * command that asks for it. `messages` gathers texts until cleared, so a test comparing the whole
 * list clears it between steps. Links and pickers set in the registry are shared state as well and
 * are removed with `Clear`.
 */
#include "outpatient/ReceptRules.h"
#include "platform/db/testing/ByHand.h"
#include "outpatient/RegisterOutpatient.h"
#include "outpatient/tests/ReceptsFixture.h"

#include "core/routines/RightCheck.h"
#include "core/routines/WriteLocks.h"
#include "core/testing/OtherDesk.h"

#include "platform/text/KeyboardLayout.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/DataGrid.h"
#include "references/api/ReferenceLinks.h"
#include "visits/api/VisitEditorLinks.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>

using namespace outpatient::testing;
using platform::ui::MessageButton;

TEST(ReceptRules, ThreeMonthViewAndShownValidity)
{
    // The limit is the last day of the month three months back, not the same day of that month:
    // 15.05.2024 gives 29.02.2024 (a leap year), and 10.01.2025 crosses the year to 31.10.2024.
    EXPECT_EQ(outpatient::ThreeMonthFilter(QDate(2024, 5, 15)), QStringLiteral("INPUTDATE >='29.02.2024'"));
    EXPECT_EQ(outpatient::ThreeMonthFilter(QDate(2025, 1, 10)), QStringLiteral("INPUTDATE >='31.10.2024'"));
    // A stored validity is either a position in the box already (0 and 2 stay as they are) or a
    // number of days: 5, 10 and 30 or 31 become positions 0, 1 and 2. Whatever fits neither, such
    // as 3, 60 or null, gives -1, which selects nothing.
    const std::pair<QVariant, int> srok[] = {{0, 0}, {2, 2}, {3, -1}, {-1, -1}, {5, 0},
                                             {10, 1}, {30, 2}, {31, 2}, {60, -1}, {QVariant(), -1}};
    for (const auto &[stored, shown] : srok)
        EXPECT_EQ(outpatient::SrokChoice(stored), shown) << stored.toString().toStdString();
    // Blanks around the code and a dot with nothing after it are dropped, while a dot followed by
    // a digit belongs to the code. The diagnosis field itself leaves such a bare dot, as "T99."
    // shows in the typing test below.
    EXPECT_EQ(outpatient::StoredMkbCode(QStringLiteral(" E11. ")), QStringLiteral("E11"));
    EXPECT_EQ(outpatient::StoredMkbCode(QStringLiteral("E11.5")), QStringLiteral("E11.5"));
}

TEST_F(ReceptsTest, OpensAddingWithDefaultsOrViewingWithoutTheRight)
{
    // A prescription inside the three-month view, so the first opening proves that the window
    // starts on a new one even when there is an older one to show.
    addRecept(1, 1, kToday.addDays(-3), 5);
    TReceptsFM &fm = open(1);
    EXPECT_EQ(fm.Mode, TReceptsFM::Adding);
    EXPECT_EQ(fm.ledNumber->text(), QStringLiteral("Автоматически"));
    EXPECT_EQ(fm.ledQuant->text(), QStringLiteral("1"));
    EXPECT_EQ(fm.ledProc->text(), QStringLiteral("100"));
    EXPECT_EQ(fm.ledSeria->text(), QStringLiteral("6005"));
    EXPECT_EQ(fm.ledKodlg->text(), QStringLiteral("7"));
    EXPECT_EQ(fm.dteReceptDate->value().toDate(), kToday);
    EXPECT_EQ(recepts().Filter(), QStringLiteral("INPUTDATE >='29.02.2024'"));
    EXPECT_TRUE(fm.acSetView->isChecked());
    // The list stays disabled while a new prescription is being typed; `bCancelClick` is how the
    // other tests leave that state before they move to a row.
    EXPECT_FALSE(fm.dbgRecepts->isEnabled());

    // Without the right there is nothing to add, so the window shows the stored prescription,
    // number 5. Its fields are read-only and adding is off, but printing stays available.
    open(1, false);
    EXPECT_EQ(w->Mode, TReceptsFM::Viewing);
    EXPECT_EQ(w->ledNumber->text(), QStringLiteral("5"));
    EXPECT_EQ(w->cbSrok->currentText(), QStringLiteral("30 дней"));
    EXPECT_TRUE(w->ledSeria->isReadOnly());
    EXPECT_FALSE(w->acAdd->isEnabled());
    EXPECT_TRUE(w->acPrint->isEnabled());
}

TEST_F(ReceptsTest, ADisabledSaveNamesTheFieldsItWaitsFor)
{
    TReceptsFM &fm = open(1);
    fm.ledKodvr->clear();
    // Blanks alone count as an empty field, so this one is named beside the cleared doctor's code,
    // and the button's hint repeats the same text.
    fm.ledKodlg->setText(QStringLiteral("  "));
    EXPECT_FALSE(fm.bSave->isEnabled());
    EXPECT_EQ(fm.lbMissing->text(), QStringLiteral("Для сохранения заполните: Код врача по льготам, Код льготы"));
    EXPECT_EQ(fm.bSave->toolTip(), fm.lbMissing->text());
    fm.ledKodvr->setText(QStringLiteral("123"));
    fm.ledKodlg->setText(QStringLiteral("7"));
    EXPECT_TRUE(fm.bSave->isEnabled());
    EXPECT_TRUE(fm.lbMissing->text().isEmpty());
}

TEST_F(ReceptsTest, SaveStoresTheRowAndStartsAnother)
{
    open(1);
    // The number is typed with leading zeros and stored as an integer, which is why the row is
    // looked up as 12 below.
    fillNew(kToday, QStringLiteral("0012"));
    w->medKodMKB->setText(QStringLiteral("E11."));
    // On failure the boxes' texts are printed, as the reason for a refused save is told only
    // there.
    ASSERT_TRUE(w->acSaveExecute()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(stored(12, "MKB_KOD").toString(), QStringLiteral("E11"));
    // A new row gets status 1; an edited one gets 2, as the test of editing shows.
    EXPECT_EQ(stored(12, "STATUS").toInt(), 1);
    EXPECT_EQ(stored(12, "SROK").toInt(), -1);
    // A GUID in braces: 32 hexadecimal digits, 4 hyphens and 2 braces make 38 characters.
    EXPECT_EQ(stored(12, "ID_GUID").toString().size(), 38);
    EXPECT_EQ(stored(12, "PATIENT_ID").toInt(), 1);
    // A fresh prescription is started at once.
    EXPECT_EQ(w->Mode, TReceptsFM::Adding);
    EXPECT_EQ(w->ledNumber->text(), QStringLiteral("Автоматически"));

    // "Автоматически" takes the generator's next number.
    rows().execute(QStringLiteral("SET GENERATOR GEN_NUM_RECEPT TO 500"));
    // The generator was set to 500 and is raised before its value is handed out, so the row must
    // carry 501.
    fillNew(kToday, QStringLiteral("Автоматически"));
    ASSERT_TRUE(w->acSaveExecute());
    EXPECT_EQ(count(QStringLiteral("select count(*) from RECEPTS where RECEPT_NUMBER = 501")), 1);
}

TEST_F(ReceptsTest, DayAndMonthLimits)
{
    // Four prescriptions for today fill the day, so the next one is refused outright, with no
    // question, and the panel stays in adding.
    for (int i = 0; i < 4; ++i)
        addRecept(10 + i, 1, kToday, 100 + i);
    open(1);
    fillNew();
    EXPECT_FALSE(w->acSaveExecute());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Более 4-х рецептов в день выписывать нельзя!")});
    EXPECT_EQ(w->Mode, TReceptsFM::Adding);
    messages.clear();

    // One with a commission protocol does not count.
    platform::db::testing::byHand(rows(), QStringLiteral("update RECEPTS set HAVE_PR = 1 where ID_RECEPTS = 10"));
    // With row 10 left out of the count only three remain for the day, so the new one passes as
    // the fourth. The table then holds five rows for the patient, the uncounted one included.
    open(1);
    fillNew();
    EXPECT_TRUE(w->acSaveExecute());
    EXPECT_EQ(count(QStringLiteral("select count(*) from RECEPTS where PATIENT_ID = 1")), 5);
}

TEST_F(ReceptsTest, TenInThirtyDaysAsksAndYesSaves)
{
    // The dates run from 30 days ago to 3 days ago in steps of three, none of them today. The
    // daily limit is therefore not touched, and the oldest row, exactly 30 days back, has to count
    // for the total to reach ten.
    for (int i = 0; i < 10; ++i)
        addRecept(10 + i, 1, kToday.addDays(-30 + 3 * i), 100 + i);
    open(1);
    fillNew();
    // No ends the save without clearing the panel, so the second attempt below runs on the same
    // data with no new `fillNew`.
    messages.queueAnswer(MessageButton::No);
    EXPECT_FALSE(w->acSaveExecute());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts().first(),
              QStringLiteral("Достигнут лимит - 10 рецептов в месяц.\rБудете выписывать еще один?"));
    messages.clear();
    messages.queueAnswer(MessageButton::Yes);
    EXPECT_TRUE(w->acSaveExecute());
    // 77 is the number `fillNew` types when none is given.
    EXPECT_EQ(stored(77, "PATIENT_ID").toInt(), 1);
}

TEST_F(ReceptsTest, DuplicateSeriesAndNumber)
{
    // Each row differs from the tested pair in one respect, so that the series, the number and the
    // year of issue are all shown to matter.
    addRecept(10, 2, QDate(2024, 1, 10), 77);              // another patient, this year
    addRecept(11, 2, QDate(2023, 12, 20), 78);             // last year
    addRecept(12, 1, kToday, 77, QStringLiteral("1111")); // the patient's own, another series
    open(1);
    fillNew(kToday, QStringLiteral("77"));
    EXPECT_FALSE(w->acSaveExecute());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Рецепт с такими серией и номером уже есть!")));
    // The refusal names the patient who holds the prescription, with the birth date, not the one
    // now being served.
    EXPECT_TRUE(messages.texts().first().contains(QStringLiteral("Сидоров Иван Петрович   03.02.1950")));
    messages.clear();

    // Number 78 exists only in last year's row, and a pair may be used again in a new year, so
    // this save goes through.
    fillNew(kToday, QStringLiteral("78"));
    EXPECT_TRUE(w->acSaveExecute());

    // An edit that changes only the series to a pair issued this year.
    w->bCancelClick();
    ASSERT_TRUE(recepts().Locate(QStringLiteral("ID_RECEPTS"), 12));
    w->acRenameExecute();
    // The edited row keeps its number 77; with the series changed to 6005 it meets row 10 of this
    // year. A test that looked only for a changed number would let this pair through.
    EXPECT_EQ(w->EditedNumber, 77);
    w->ledSeria->setText(QStringLiteral("6005"));
    EXPECT_FALSE(w->acSaveExecute());
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Рецепт с такими серией и номером уже есть!")));
    // Read by the row's own ID, since two rows carry the number 77 by now.
    EXPECT_EQ(scalar(QStringLiteral("select RECEPT_SERIA from RECEPTS where ID_RECEPTS = 12")).toString(),
              QStringLiteral("1111"));
}

TEST_F(ReceptsTest, FieldTestsOnLeaving)
{
    open(1);
    w->ledKodlg->setText(QStringLiteral("901"));
    // Leaving the privilege field sets the validity from the code: 901 brings 90 days, while 900
    // brings none and clears the choice left by 901.
    EXPECT_TRUE(w->ledKodlgExit());
    EXPECT_EQ(w->cbSrok->currentText(), QStringLiteral("90 дней"));
    w->ledKodlg->setText(QStringLiteral("900"));
    EXPECT_TRUE(w->ledKodlgExit());
    EXPECT_EQ(w->cbSrok->currentIndex(), -1);
    // The same as focus leaves the field for another.
    w->ledKodlg->setFocus();
    w->ledKodlg->setText(QStringLiteral("901"));
    // Real focus movement must reach the same check as the direct calls above. The validity was
    // cleared by 900, so "90 дней" can only come from this move.
    w->ledQuant->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(w->cbSrok->currentText(), QStringLiteral("90 дней"));

    // The date has two borders. Tomorrow is refused without a question, 60 days back passes
    // silently, and 61 days back asks first, where No keeps the user at the field.
    w->dteReceptDate->setValue(kToday.addDays(1));
    EXPECT_FALSE(w->dteReceptDateExit());
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Будущее недоступно")});
    messages.clear();
    w->dteReceptDate->setValue(kToday.addDays(-60));
    EXPECT_TRUE(w->dteReceptDateExit());
    EXPECT_TRUE(messages.texts().isEmpty());
    w->dteReceptDate->setValue(kToday.addDays(-61));
    messages.queueAnswer(MessageButton::No);
    EXPECT_FALSE(w->dteReceptDateExit());
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Дата выдачи рецепта более двухмесячной давности.\rЭто правильно?")});
}

TEST_F(ReceptsTest, RefusedWriteShowsTheErrorAndKeepsThePanel)
{
    open(1);
    // The exception has to exist before the trigger that raises it can be created. The trigger
    // lets the save pass the window's own checks and fail only in the database.
    rows().execute(QStringLiteral("CREATE EXCEPTION TEST_NO_RECEPT 'Запись запрещена'"));
    rows().execute(QStringLiteral("CREATE TRIGGER TEST_REFUSE FOR RECEPTS ACTIVE BEFORE INSERT POSITION 99 AS "
                                  "BEGIN EXCEPTION TEST_NO_RECEPT; END"));
    fillNew(kToday, QStringLiteral("88"));
    w->ledSigna->setText(QStringLiteral("по 1 таб."));
    EXPECT_FALSE(w->acSaveExecute());
    ASSERT_FALSE(messages.records().empty());
    EXPECT_EQ(messages.records().back().icon, platform::ui::MessageIcon::Error);
    EXPECT_EQ(w->Mode, TReceptsFM::Adding);
    EXPECT_EQ(w->ledNumber->text(), QStringLiteral("88"));
    EXPECT_EQ(w->ledSigna->text(), QStringLiteral("по 1 таб."));
    // The refused insert must leave no pending change in the dataset, or the next save would send
    // it again, while the typed texts stay in the panel for another try.
    EXPECT_EQ(recepts().ChangeCount(), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from RECEPTS")), 0);
}

TEST_F(ReceptsTest, EditKeepsItsOwnRowOutOfTheLimitsAndMarksAnExportedRow)
{
    for (int i = 0; i < 4; ++i)
        addRecept(10 + i, 1, kToday, 100 + i);
    // Row 12, with the number 102, also loses its GUID here, so the save is seen to supply a new
    // one.
    platform::db::testing::byHand(rows(), QStringLiteral("update RECEPTS set NUMOUT = 0, ID_GUID = NULL where ID_RECEPTS = 12"));
    open(1);
    w->bCancelClick();
    ASSERT_TRUE(recepts().Locate(QStringLiteral("ID_RECEPTS"), 12));
    w->acRenameExecute();
    EXPECT_EQ(w->dteDateSave->value().toDate(), kToday);
    w->ledSigna->setText(QStringLiteral("утром"));
    // The day already holds four prescriptions, this one among them. The save passes only because
    // the edited row is left out of the count, which leaves three.
    ASSERT_TRUE(w->acSaveExecute()) << messages.texts().join(QLatin1Char('|')).toStdString();
    // After an edit the window returns to viewing, whereas after a new prescription it starts the
    // next one.
    EXPECT_EQ(w->Mode, TReceptsFM::Viewing);
    EXPECT_EQ(stored(102, "SIGNATURE").toString(), QStringLiteral("утром"));
    EXPECT_EQ(stored(102, "STATUS").toInt(), 2);
    EXPECT_TRUE(stored(102, "ID_GUID").toString().startsWith(QLatin1Char('{')));
    // The neighbour keeps status 0, so only the edited row was marked.
    EXPECT_EQ(stored(101, "STATUS").toInt(), 0);

    // Moving a fifth prescription onto that day is refused.
    addRecept(20, 1, kToday.addDays(-2), 200);
    open(1);
    w->bCancelClick();
    ASSERT_TRUE(recepts().Locate(QStringLiteral("ID_RECEPTS"), 20));
    w->acRenameExecute();
    // Here the moved row is not one of the day's four, so leaving it out of the count does not
    // help and the limit holds.
    w->dteReceptDate->setValue(kToday);
    EXPECT_FALSE(w->acSaveExecute());
    EXPECT_EQ(messages.texts().last(), QStringLiteral("Более 4-х рецептов в день выписывать нельзя!"));
}

TEST_F(ReceptsTest, OpenerRefusesAnEmptyListWithoutTheRight)
{
    connectOnce();
    CurrentUser.RECEPTS_LG_EDIT = false;
    // Patient 2 has no prescriptions, and without the right none can be added, so the window is
    // not opened and the dataset stays closed.
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 2));
    EXPECT_FALSE(OpenRecepts(nullptr, 1));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Льготных рецептов нет")});
    EXPECT_FALSE(recepts().Active());

    // The main window's questions: a Yes refuses.
    platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT set SNILS_BAD = 'ОТКАЗ от ДЛО' where IDP = 2"));
    // The patient's row is read again after the direct update, and located again, because
    // reopening loses the position.
    dm->cdsPatient->Close();
    dm->cdsPatient->Open();
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 2));
    messages.clear();
    messages.queueAnswer(MessageButton::Yes);
    EXPECT_FALSE(OpenRecepts(nullptr, 1));
    // The question stands alone in the list: after a Yes the opener stops before it looks at the
    // prescriptions.
    EXPECT_EQ(messages.texts(),
              QStringList{QStringLiteral("Пациент отказался от ДЛО. Выписывать льготный рецепт нельзя \r Отказываем?")});

    // Privilege 923 past the age of three: No goes on as usual, Yes refuses.
    platform::db::testing::byHand(rows(), QStringLiteral("update PATIENT set SNILS_BAD = null, PRIVILEGE_KOD = 923, BIRTHDAY = '2015-01-01' "
                                  "where IDP = 2"));
    dm->cdsPatient->Close();
    dm->cdsPatient->Open();
    ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), 2));
    const QString older = QStringLiteral("Пациенту уже более 3-х лет! \r Отказать?");
    messages.clear();
    messages.queueAnswer(MessageButton::No);
    EXPECT_FALSE(OpenRecepts(nullptr, 1));
    // No lets the opener go on, and it then stops at the empty list as in the first case. That
    // second text proves that the answer did not refuse by itself.
    EXPECT_EQ(messages.texts(), (QStringList{older, QStringLiteral("Льготных рецептов нет")}));
    messages.clear();
    messages.queueAnswer(MessageButton::Yes);
    EXPECT_FALSE(OpenRecepts(nullptr, 1));
    EXPECT_EQ(messages.texts(), QStringList{older});
}

TEST_F(ReceptsTest, FromTheVisitEditorTheVisitGivesDateAndDiagnosis)
{
    // The stored visit is of 10 May and the editor's text, set further down, of 12 May, so the
    // date shown tells which of the two was used.
    core::testing::VisitRow(main(), 10, 1).handle(10).date(QDate(2024, 5, 10)).insert();
    core::testing::DiagnosisRow(main(), 100, 10, 1, QStringLiteral("E11.")).insert();
    connectOnce();
    // The datasets are reopened to take in the rows just inserted; the patient is set while the
    // diagnoses are closed, so that the opening reads this patient's.
    dm->ReopenVisits(1, QString());
    dm->cdsDiseases->Close();
    dm->cdsDiseases->Params().ParamByName(QStringLiteral("P_PATIENT_ID")).Value = 1;
    dm->cdsDiseases->Open();
    ASSERT_FALSE(dm->cdsDiseases->IsEmpty());
    // The last argument tells where the window is opened from: 2 is the visit editor and 1 the
    // main window.
    open(1, true, 2);
    EXPECT_EQ(w->dteReceptDate->value().toDate(), QDate(2024, 5, 10));
    EXPECT_EQ(outpatient::StoredMkbCode(w->medKodMKB->text()), QStringLiteral("E11"));
    EXPECT_EQ(w->medKodMKB->toolTip(), QStringLiteral("Диабет"));
    EXPECT_TRUE(w->ledKodvr->text().isEmpty());

    // The open editor's visit date and doctor.
    registry().SetLink(links::VisitEditorText, [](const QString &control, bool) {
        if (control == QStringLiteral("dteDBVisitDate"))
            return QStringLiteral("12.05.2024");
        return control == QStringLiteral("edKodDoctor") ? QStringLiteral("11") : QString();
    });
    open(1, true, 2);
    EXPECT_EQ(w->dteReceptDate->value().toDate(), QDate(2024, 5, 12));
    // The editor gives the doctor's code 11, and the window turns it into the doctor's privilege
    // code, 123, with the name in the hint.
    EXPECT_EQ(w->ledKodvr->text(), QStringLiteral("123"));
    EXPECT_EQ(w->ledKodvr->toolTip(), QStringLiteral("Петров"));

    // From the main window the issue date is today.
    open(1, true, 1);
    // The editor's link is still set at this point, so today's date and the empty doctor show that
    // the main window's way does not use it.
    EXPECT_EQ(w->dteReceptDate->value().toDate(), kToday);
    EXPECT_TRUE(w->ledKodvr->text().isEmpty());
    registry().Clear();
}

TEST_F(ReceptsTest, TheDiagnosisIsTypedInLatinCheckedOnEnterAndPicked)
{
    using platform::text::RequestedKeyboardLayout;
    using platform::text::SwitchKeyboardLayout;
    int picks = 0;
    registry().RegisterPicker(QStringLiteral("MKB_KOD"), [&picks](QWidget *) -> std::optional<PickedRow> {
        ++picks;
        return PickedRow{1, QStringLiteral("E11"), QStringLiteral("Диабет")};
    });
    open(1);
    // Another field takes the focus first, so that moving to the diagnosis is a true entry and the
    // layout asked for afterwards is the diagnosis field's doing.
    w->ledQuant->setFocus();
    SwitchKeyboardLayout(419);
    w->medKodMKB->setFocus();
    w->medKodMKB->clear();
    EXPECT_EQ(RequestedKeyboardLayout(), platform::text::kLatinLayout);
    // "Е" on the Russian layout is the key of "T".
    QTest::sendKeyEvent(QTest::Click, w->medKodMKB, Qt::Key_T, QStringLiteral("е"), Qt::NoModifier);
    QTest::keyClicks(w->medKodMKB, QStringLiteral("99"));
    // The letter follows the key pressed and not the text the Russian layout gave it; the final
    // dot was not typed but belongs to the field.
    EXPECT_EQ(w->medKodMKB->text(), QStringLiteral("T99."));
    // Enter on an unknown code shows the box and keeps both the focus and the Latin layout, so the
    // code can be typed again at once.
    QTest::keyClick(w->medKodMKB, Qt::Key_Return);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});
    EXPECT_EQ(QApplication::focusWidget(), w->medKodMKB);
    EXPECT_EQ(RequestedKeyboardLayout(), platform::text::kLatinLayout);

    // A known code, and an empty one, go on to the validity.
    for (const QString &code : {QStringLiteral("E11"), QString()}) {
        messages.clear();
        w->medKodMKB->setFocus();
        w->medKodMKB->setText(code);
        QTest::keyClick(w->medKodMKB, Qt::Key_Return);
        EXPECT_TRUE(messages.texts().isEmpty());
        EXPECT_EQ(QApplication::focusWidget(), w->cbSrok) << code.toStdString();
        // Leaving the diagnosis brings the Cyrillic layout back for the fields after it.
        EXPECT_EQ(RequestedKeyboardLayout(), platform::text::kCyrillicLayout);
    }

    // F3 and a double click pick; the pick goes on to the save date.
    for (const bool f3 : {true, false}) {
        w->medKodMKB->setFocus();
        w->medKodMKB->clear();
        if (f3)
            QTest::keyClick(w->medKodMKB, Qt::Key_F3);
        else
            QTest::mouseDClick(w->medKodMKB, Qt::LeftButton);
        EXPECT_EQ(outpatient::StoredMkbCode(w->medKodMKB->text()), QStringLiteral("E11"));
        EXPECT_EQ(w->medKodMKB->toolTip(), QStringLiteral("Диабет"));
        // A pick skips the validity, unlike Enter on a typed code, which stops there.
        EXPECT_EQ(QApplication::focusWidget(), w->dteDateSave);
    }
    EXPECT_EQ(picks, 2);

    // Viewing picks nothing.
    open(1, false);
    QTest::keyClick(w->medKodMKB, Qt::Key_F3);
    EXPECT_EQ(picks, 2);
    // The picker holds a reference to the local `picks`, so it is removed before that variable
    // goes out of scope.
    registry().Clear();
}

TEST_F(ReceptsTest, LeavingTheDrugOrPrivilegeChecksItButABoxComingUpDoesNot)
{
    open(1);
    for (QLineEdit *field : {w->ledDrugKod, w->ledKodlg}) {
        SCOPED_TRACE(field->objectName().toStdString());
        messages.clear();
        field->setFocus();
        field->setText(QStringLiteral("999"));
        // Another window coming up is no leaving.
        QDialog box(w.get());
        box.show();
        box.activateWindow();
        // The activation reaches the field only when events are processed; without this the check
        // below would pass without testing anything.
        QApplication::processEvents();
        EXPECT_TRUE(messages.texts().isEmpty());
        box.hide();
        QApplication::setActiveWindow(w.get());
        field->setFocus();
        // A move to another field of the same window is a true leaving, so the code 999 is looked
        // up and refused.
        w->ledSigna->setFocus();
        EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике")});
        // The focus is compared only after pending events have run, since the return to the
        // refused field may not be complete when the box closes.
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), field);
        // An empty code raises no box. Left at 999, this field would be checked when the next
        // round takes the focus away, and its box would spoil that round's list.
        field->clear();
    }
    // Viewing checks nothing.
    open(1, false);
    messages.clear();
    w->ledDrugKod->setFocus();
    w->ledSigna->setFocus();
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(ReceptsTest, PrivilegeCategoriesOnF3OnlyWithTheRight)
{
    addRecept(1, 1, kToday, 5);
    std::optional<ReferenceListCall> seen;
    // Stands in for the list window: it keeps the call for the checks and picks by moving the
    // call's dataset to 901, the code that must then appear in the field.
    registry().SetLink(links::ReferenceListPicker, [&seen](QWidget *, const ReferenceListCall &call) {
        seen = call;
        return call.dataSet->Locate(QStringLiteral("F_KOD"), 901);
    });
    open(1);
    w->ledKodlg->setFocus();
    QTest::keyClick(w->ledKodlg, Qt::Key_F3);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->table, QStringLiteral("LGOTA"));
    EXPECT_EQ(seen->usageTable + QLatin1Char('.') + seen->usageField, QStringLiteral("RECEPTS.KODLG"));
    EXPECT_EQ(seen->caption, QStringLiteral("Категории льгот"));
    EXPECT_EQ(w->ledKodlg->text(), QStringLiteral("901"));

    // Emptied first, or the call kept from the permitted case would pass for one made without the
    // right.
    seen.reset();
    open(1, false);
    w->ledKodlg->setFocus();
    QTest::keyClick(w->ledKodlg, Qt::Key_F3);
    EXPECT_FALSE(seen);
    registry().Clear();
}

TEST_F(ReceptsTest, DeleteAsksAndARefusedDeleteKeepsTheRow)
{
    addRecept(1, 1, kToday, 5);
    open(1);
    // The window opens on a new prescription, so adding is cancelled to get back to the stored row
    // that is to be deleted.
    w->bCancelClick();
    EXPECT_EQ(w->Mode, TReceptsFM::Viewing);
    EXPECT_EQ(w->ledNumber->text(), QStringLiteral("5"));

    rows().execute(QStringLiteral("CREATE EXCEPTION TEST_NO_DELETE 'Удаление запрещено'"));
    rows().execute(QStringLiteral("CREATE TRIGGER TEST_KEEP FOR RECEPTS ACTIVE BEFORE DELETE POSITION 99 AS "
                                  "BEGIN EXCEPTION TEST_NO_DELETE; END"));
    messages.queueAnswer(MessageButton::Yes);
    w->acDelExecute();
    // Two boxes are expected: the question and then the database's refusal. The row must be back
    // in the dataset as well as still in the table, so that the list does not hide a prescription
    // that exists.
    ASSERT_EQ(messages.records().size(), 2u);
    EXPECT_EQ(messages.records().front().text, QStringLiteral("Вы действительно хотите удалить рецепт?"));
    EXPECT_EQ(messages.records().back().icon, platform::ui::MessageIcon::Error);
    EXPECT_EQ(recepts().RecordCount(), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from RECEPTS")), 1);
    messages.clear();

    rows().execute(QStringLiteral("DROP TRIGGER TEST_KEEP"));
    messages.queueAnswer(MessageButton::Yes);
    w->acDelExecute();
    EXPECT_EQ(count(QStringLiteral("select count(*) from RECEPTS")), 0);
    // With the last row gone the panel is emptied and does not keep the deleted number.
    EXPECT_TRUE(w->ledNumber->text().isEmpty());
}

// Another desk saves the same series and number at the same moment: its
// save holds the prescriptions' lock and its row, uncommitted, while this
// desk's duplicate test runs.
TEST_F(ReceptsTest, TwoDesksSavingOneSeriesAndNumberAtOnceStoreOne)
{
    open(1);
    fillNew(kToday, QStringLiteral("77"));
    core::testing::OtherDesk other(mainDb->params());
    other.midSave([](platform::db::Connection &c) {
        // Locked before the insert, in the order the save itself is expected to keep, so that this
        // desk has to wait and then finds the other's row.
        routines::LockWritesOf(c, QStringLiteral("RECEPTS"));
        c.execute(QStringLiteral("insert into RECEPTS (ID_RECEPTS, PATIENT_ID, RECEPT_DATE, INPUTDATE, RECEPT_SERIA, "
                                 "RECEPT_NUMBER, KODVR) values (500, 2, ?, ?, '6005', 77, '123')"),
                  {kToday, kToday});
    });
    // Arranged before the save, because nothing after the save can run in this test until it
    // returns.
    other.commitSoon();
    EXPECT_FALSE(w->acSaveExecute());
    other.finish();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith(QStringLiteral("Рецепт с такими серией и номером уже есть!")));
    EXPECT_TRUE(messages.texts().first().contains(QStringLiteral("Сидоров Иван Петрович")));
    EXPECT_EQ(count(QStringLiteral("select count(*) from RECEPTS where RECEPT_NUMBER = 77")), 1);
    // Nothing pending, the panel as typed: another number is saved.
    EXPECT_EQ(recepts().ChangeCount(), 0);
    EXPECT_EQ(w->Mode, TReceptsFM::Adding);
    messages.clear();
    // Only the number is changed; the rest of the panel must have outlived the refusal for this
    // save to succeed.
    w->ledNumber->setText(QStringLiteral("79"));
    EXPECT_TRUE(w->acSaveExecute()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(count(QStringLiteral("select count(*) from RECEPTS where RECEPT_NUMBER = 79")), 1);
}

// The window's writing commands, reached without the right (withdrawn after
// the buttons were enabled), and the write routine under them.
TEST_F(ReceptsTest, WritingCommandsWithoutTheRightAreRefused)
{
    addRecept(10, 1, kToday, 5);
    open(1);
    fillNew(kToday, QStringLiteral("77"));
    // Withdrawn only after the panel is filled, so the commands are reached with the window still
    // in adding, and each has to ask for the right itself.
    CurrentUser.RECEPTS_LG_EDIT = false;
    const struct
    {
        const char *what;
        std::function<void()> run;
    } cases[] = {
        {"save", [&] { w->acSaveExecute(); }},
        {"add", [&] { w->acAddExecute(); }},
        {"delete", [&] { w->acDelExecute(); }},
        {"the write routine",
         [&] {
             // Changes the dataset directly, past the window's commands, to show that the routine
             // below them refuses too and undoes the posted change: the quantity goes from 9 back
             // to 3.
             recepts().Edit();
             recepts().FieldByName(QStringLiteral("QUANTITY")).SetAsInteger(9);
             recepts().Post();
             const auto applied = outpatient::ReceptRoutines(*dm).ApplyGuarded(recepts(), QStringLiteral("Ошибка"));
             EXPECT_FALSE(applied.written);
             ASSERT_TRUE(applied.box.has_value());
             // The routine returns its box without showing it; shown here, it lands in `messages`
             // and the common check after each case applies.
             platform::ui::showBox(*applied.box);
             EXPECT_EQ(recepts().FieldByName(QStringLiteral("QUANTITY")).AsInteger(), 3);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        c.run();
        // Exactly one box, so the delete is refused before it asks for confirmation.
        EXPECT_EQ(messages.texts(), QStringList{routines::NoRightText()});
        EXPECT_EQ(count(QStringLiteral("select count(*) from RECEPTS")), 1);
        EXPECT_EQ(recepts().ChangeCount(), 0);
    }
    // The refused commands left the typed number in place; "add" in particular did not start a
    // fresh panel.
    EXPECT_EQ(w->ledNumber->text(), QStringLiteral("77"));
    EXPECT_EQ(stored(5, "QUANTITY").toInt(), 3);
    CurrentUser.RECEPTS_LG_EDIT = true;
}
