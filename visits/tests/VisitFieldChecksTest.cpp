// The checks run when a field of the visit coupon is left, over a visit put
// into editing: the doctor code (typed, shared, the same day), the coded
// fields' look-up and required ones, the result of a register visit, the
// insurer without a policy, the visit and save dates, the children's
// purpose and the case code.
#include "visits/tests/VisitEditorFixture.h"
#include "platform/db/testing/ByHand.h"

#include "core/Registry.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>

using namespace visits::testing;
using platform::db::DataSetState;
using platform::ui::MessageButton;

namespace {

const QDate kDay(2024, 3, 1);

class VisitFieldChecksTest : public VisitEditorTest
{
protected:
    std::unique_ptr<TVisitsFM> w;

    void TearDown() override
    {
        registry().Clear();
        closeEditor(w);
        VisitEditorTest::TearDown();
    }

    // Doctors 2 (code 102, the same speciality as doctor 1) and 3 (code 103,
    // another one); visit 10 by doctor 1 and visit 11 by doctor 3, both of
    // kDay and of case 1; the editor on visit 11, put into editing.
    void prepare()
    {
        addBooks();
        row(QStringLiteral("PROFESSION")).set(QStringLiteral("ID"), 2).set(QStringLiteral("KOD"), 12)
            .set(QStringLiteral("NAME"), QStringLiteral("Хирург")).set(QStringLiteral("IS_PAYED_BY_OMS"), 1).insert();
        DoctorRow(rows(), 2).code(102).name(QStringLiteral("Сидоров"), QStringLiteral("Петр"), QStringLiteral("Ильич"))
            .speciality(11).department(5).insert();
        DoctorRow(rows(), 3).code(103).name(QStringLiteral("Кузнецова"), QStringLiteral("Ольга"), QStringLiteral("Ивановна"))
            .speciality(12).department(5).insert();
        addVisit(10, 1, kDay);
        VisitRow(rows(), 11, 1).handle(1).date(kDay).doctor(3).insert();
        openPatient();
        w = showEditor();
        goToVisit(11);
        dm->cdsVisit->Edit();
    }

    void typeDoctor(const QString &code)
    {
        w->edKodDoctor->clear();
        w->edKodDoctor->setText(code);
        ASSERT_TRUE(w->DoctorCodeTyped);
    }

    QString lastText() const { return messages.records().empty() ? QString() : messages.records().back().text; }
};

TEST_F(VisitFieldChecksTest, DoctorCodeIsLookedUpAndComparedWithTheDaysVisits)
{
    prepare();
    struct Case
    {
        const char *code;
        const char *refusal;
    };
    const Case refused[] = {{"", "Не заполнено обязательное поле \"Специалист\""},
                            {"1a", "Должно быть число"},
                            {"999", "Код доктора отсутствует в справочнике"},
                            // Doctor 1 has visit 10 on the same day.
                            {"101", "Два посещения к одному специалисту в один день не допускаются!"}};
    for (const Case &c : refused) {
        SCOPED_TRACE(c.code);
        w->edKodDoctor->setText(QString::fromLatin1(c.code));
        w->DoctorCodeTyped = w->CheckSameDayVisits = true;
        EXPECT_FALSE(w->edKodDoctorExit());
        EXPECT_EQ(lastText(), QString::fromUtf8(c.refusal));
        EXPECT_EQ(messages.records().back().caption, QStringLiteral("Ошибка"));
        messages.clear();
    }
    EXPECT_FALSE(dm->dataSet(QStringLiteral("cdsDoctor"))->Filtered());

    // Purpose 99 lets the same doctor pass; the same speciality is asked about.
    w->edDBVisitPurpose->setText(QStringLiteral("99"));
    typeDoctor(QStringLiteral("101"));
    messages.queueAnswer(MessageButton::No);
    EXPECT_TRUE(w->edKodDoctorExit());
    EXPECT_EQ(lastText(), QStringLiteral("Найдено посещение с такой же датой и профессией врача: \r\"Терапевт "
                                         "Иванова Анна Петровна\"\r\rБудете исправлять ?"));
    EXPECT_EQ(w->edKodDoctor->property("Tag").toInt(), 1);
    EXPECT_EQ(w->laDoctorFamily->property("Tag").toInt(), 11);
    EXPECT_FALSE(w->DoctorCodeTyped);
    messages.clear();

    w->edDBVisitPurpose->setText(QStringLiteral("1"));
    typeDoctor(QStringLiteral("102"));
    messages.queueAnswer(MessageButton::Yes);
    EXPECT_FALSE(w->edKodDoctorExit());
    EXPECT_TRUE(lastText().startsWith(QStringLiteral("Найдено посещение с такой же датой")));
    messages.clear();

    // Another speciality on another day: nothing to say.
    w->dteDBVisitDate->setValue(kDay.addDays(1));
    typeDoctor(QStringLiteral("102"));
    EXPECT_TRUE(w->edKodDoctorExit());
    EXPECT_TRUE(messages.records().empty());
}

TEST_F(VisitFieldChecksTest, DoctorCodeSharedByTwoDoctorsOpensThePickerOnThem)
{
    platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM VISITS"));
    prepare();
    platform::db::testing::byHand(rows(), QStringLiteral("UPDATE DOCTORS SET KOD = 101 WHERE ID = 2"));
    dm->dataSet(QStringLiteral("cdsDoctor"))->Close();
    QList<int> listed;
    registry().RegisterPicker(QStringLiteral("DOCTOR"), [&](QWidget *) -> std::optional<PickedRow> {
        ClientDataSet *doctors = dm->dataSet(QStringLiteral("cdsDoctor"));
        for (doctors->First(); !doctors->Eof(); doctors->Next())
            listed << doctors->FieldByName(QStringLiteral("F_ID")).AsInteger();
        doctors->SetFiltered(false);
        return PickedRow{2, QStringLiteral("101"), QStringLiteral("Сидоров")};
    });
    w->dteDBVisitDate->setValue(kDay.addDays(5));
    typeDoctor(QStringLiteral("101"));
    EXPECT_TRUE(w->edKodDoctorExit());
    EXPECT_EQ(listed, (QList<int>{1, 2}));
    // The pick is taken over.
    EXPECT_EQ(w->edKodDoctor->property("Tag").toInt(), 2);
    EXPECT_EQ(w->laDoctorFamily->text(), QStringLiteral("Терапевт Сидоров Петр Ильич"));
    EXPECT_FALSE(w->DoctorCodeTyped);
}

TEST_F(VisitFieldChecksTest, CodedFieldsAreWholeNumbersFromTheirBooks)
{
    prepare();
    // A letter typed is refused at once.
    w->edDBVisitPurpose->clear();
    QTest::keyClicks(w->edDBVisitPurpose, QStringLiteral("1x"));
    EXPECT_EQ(lastText(), QStringLiteral("Некорректные данные"));
    EXPECT_TRUE(w->edDBVisitPurpose->text().isEmpty());
    messages.clear();

    struct Case
    {
        QLineEdit *field;
        const char *text;
        const char *refusal;
    };
    const Case cases[] = {
        {w->edDBVisitPurpose, "", "Не заполнено обязательное поле\r\"Цель посещения\""},
        {w->edDBPlaceService, "", "Не заполнено обязательное поле\r\"Место обслуживания\""},
        {w->edDBPaymentKind, "", "Не заполнено обязательное поле\r\"Выбор вида оплаты\""},
        {w->edDBVisitPurpose, "7", "Такой код отсутствует в справочнике"},
        {w->edDBTrauma, "", "Не задан вид травмы!"},
        {w->edDBVisitPurpose, "1", nullptr},
        // An ordinary visit may stay without a result.
        {w->edDBResult, "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.field->objectName() + QLatin1Char(' ') + QString::fromLatin1(c.text)).toStdString());
        c.field->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(w->ExitReferencesFields(c.field), c.refusal == nullptr);
        EXPECT_EQ(lastText(), c.refusal ? QString::fromUtf8(c.refusal) : QString());
        messages.clear();
    }
    EXPECT_EQ(w->laVisitPurpose->text(), QStringLiteral("Лечебная"));
}

TEST_F(VisitFieldChecksTest, EmptyResultOfARegisterVisitAndTheInsurerWithoutPolicy)
{
    prepare();
    w->edDBResult->clear();
    w->VisitKind = 1;
    EXPECT_FALSE(w->ExitReferencesFields(w->edDBResult));
    EXPECT_EQ(lastText(), QStringLiteral("Диспансерные гипертонические посещения являются обращениями:\rНЕОБХОДИМ РЕЗУЛЬТАТ."));
    EXPECT_EQ(messages.records().back().caption, QStringLiteral("Информация"));
    messages.clear();
    w->VisitKind = 0;
    w->MiRegisterNewPatient = 1;
    EXPECT_FALSE(w->ExitReferencesFields(w->edDBResult));
    EXPECT_EQ(lastText(), QStringLiteral("Диспансерные посещения больных МИ являются обращениями:\rНЕОБХОДИМ РЕЗУЛЬТАТ."));
    messages.clear();
    w->MiRegisterNewPatient = 0;

    // Insurer 6 holds no policy; after the picker named the insurer its code
    // is no longer looked up.
    dm->cdsVisit->FieldByName(QStringLiteral("F_POLUS_SERIA")).SetAsString(QStringLiteral("AB"));
    dm->cdsVisit->FieldByName(QStringLiteral("F_POLUS_NUMBER")).SetAsString(QStringLiteral("123"));
    w->edDBInsurCompany->setProperty("Hint", QStringLiteral("Согаз"));
    w->edDBInsurCompany->setText(QStringLiteral("6"));
    EXPECT_TRUE(w->ExitReferencesFields(w->edDBInsurCompany));
    EXPECT_TRUE(messages.records().empty());
    EXPECT_TRUE(dm->cdsVisit->FieldByName(QStringLiteral("F_POLUS_NUMBER")).AsString().isEmpty());
    EXPECT_TRUE(dm->cdsVisit->FieldByName(QStringLiteral("F_POLUS_SERIA")).AsString().isEmpty());
    EXPECT_FALSE(w->edDBPoliceNumber->isEnabled());
    w->edDBInsurCompany->setText(QStringLiteral("5"));
    EXPECT_TRUE(w->ExitReferencesFields(w->edDBInsurCompany));
    EXPECT_TRUE(w->edDBPoliceNumber->isEnabled());
}

TEST_F(VisitFieldChecksTest, VisitDateNotAheadAndAnOldOneConfirmedOnce)
{
    prepare();
    const QDate today = QDate::currentDate();
    w->dteDBVisitDate->setValue(today.addDays(1));
    EXPECT_FALSE(w->dteDBVisitDateExit());
    EXPECT_EQ(lastText(), QStringLiteral("Будущее пока недоступно!"));
    messages.clear();

    w->dteDBVisitDate->setValue(today.addDays(-60));
    EXPECT_TRUE(w->dteDBVisitDateExit());
    EXPECT_TRUE(messages.records().empty());

    w->dteDBVisitDate->setValue(today.addDays(-61));
    messages.queueAnswer(MessageButton::No);
    EXPECT_FALSE(w->dteDBVisitDateExit());
    EXPECT_FALSE(w->OldVisitDateConfirmed);
    messages.queueAnswer(MessageButton::Yes);
    EXPECT_TRUE(w->dteDBVisitDateExit());
    EXPECT_TRUE(w->OldVisitDateConfirmed);
    ASSERT_EQ(messages.records().size(), 2u);
    EXPECT_EQ(lastText(), QStringLiteral("Дата посещения более чем двухмесячной давности.\rЭто правильно?"));
}

TEST_F(VisitFieldChecksTest, ChildrensPurposeByTheAgeOnTheCasesFirstVisit)
{
    const QDate leapDay(2024, 2, 29);
    struct Case
    {
        const char *what;
        QDate firstVisit, birthday;
        bool refused;
    };
    const Case cases[] = {
        {"18 years and a day", kDay, kDay.addYears(-18).addDays(-1), true},
        {"the 18th birthday", kDay, kDay.addYears(-18), false},
        {"first visit on 29 February, born on the last day of February", leapDay, QDate(2006, 2, 28), false},
        {"first visit on 29 February, born a day earlier", leapDay, QDate(2006, 2, 27), true},
    };
    addBooks();
    openPatient();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        platform::db::testing::byHand(rows(), QStringLiteral("DELETE FROM VISITS"));
        platform::db::testing::byHand(rows(), QStringLiteral("UPDATE PATIENT SET BIRTHDAY = ? WHERE IDP = 1"), {c.birthday});
        // The case's first visit decides, not the one being entered.
        addVisit(10, 1, c.firstVisit);
        addVisit(11, 1, c.firstVisit.addDays(20));
        openPatient();
        w = showEditor();
        goToVisit(11);
        w->edDBVisitPurpose->setText(QStringLiteral("15"));
        EXPECT_EQ(w->ExitReferencesFields(w->edDBVisitPurpose), !c.refused);
        EXPECT_EQ(lastText(), c.refused ? QStringLiteral("Для взрослого пациента такая цель не ставится!") : QString());
        messages.clear();
        w.reset();
    }
}

TEST_F(VisitFieldChecksTest, CaseCodeSaveDateAndTheKeysOfTheVisitDate)
{
    prepare();
    struct Case
    {
        const char *text;
        const char *refusal;
    };
    for (const Case &c : {Case{"", "Уничтожено значение кода обращения"}, Case{"9", "Обращения с таким кодом нет"},
                          Case{"1", nullptr}}) {
        SCOPED_TRACE(c.text);
        w->edDBHandleID->setText(QString::fromLatin1(c.text));
        EXPECT_EQ(w->edDBHandleIDExit(), c.refusal == nullptr);
        EXPECT_EQ(lastText(), c.refusal ? QString::fromUtf8(c.refusal) : QString());
        messages.clear();
    }

    // A changed save date is the input date of the visits to come.
    VisitInputDate = QDate(2024, 1, 1);
    w->SaveDateOnEntry = kDay;
    w->dteSave->setValue(kDay);
    EXPECT_TRUE(w->dteSaveExit());
    EXPECT_EQ(VisitInputDate, QDate(2024, 1, 1));
    w->dteSave->setValue(kDay.addDays(2));
    EXPECT_TRUE(w->dteSaveExit());
    EXPECT_EQ(VisitInputDate, kDay.addDays(2));

    // The coupon can be typed in; Esc in the visit date cancels the edit.
    EXPECT_FALSE(w->edDBVisitPurpose->isReadOnly());
    EXPECT_TRUE(w->cbObr->isEnabled());
    EXPECT_TRUE(w->KeyDownDealingForDBEdits(w->dteDBVisitDate, Qt::Key_Escape));
    EXPECT_EQ(dm->cdsVisit->State(), DataSetState::Browse);
    EXPECT_EQ(w->ExistingMode, 1);
    EXPECT_TRUE(w->action(QStringLiteral("acExit"))->isEnabled());
}

// A patient's first visit: the case number the editor proposes is the case
// the visit opens, taken when its field is left; another is no case of the
// patient's.
TEST_F(VisitFieldChecksTest, TheCaseNumberProposedForAFirstVisitIsTakenOnLeaving)
{
    addBooks();
    openPatient();
    w = showEditor();
    w->activateWindow();
    QApplication::setActiveWindow(w.get());
    w->acAddVisitExecute();
    ASSERT_TRUE(w->NewVisitPending);
    const QString proposed = w->edDBHandleID->text();
    ASSERT_FALSE(proposed.isEmpty());
    w->edDBHandleID->setFocus(Qt::TabFocusReason);
    w->edDBVisitPurpose->setFocus(Qt::TabFocusReason);
    QTest::qWait(10);
    EXPECT_TRUE(messages.records().empty()) << lastText().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), w->edDBVisitPurpose);

    w->edDBHandleID->setText(QString::number(proposed.toInt() + 1));
    EXPECT_FALSE(w->edDBHandleIDExit());
    QTest::qWait(10);
    ASSERT_FALSE(messages.texts().isEmpty());
    EXPECT_EQ(messages.texts().first(), QStringLiteral("Обращения с таким кодом нет"));
    messages.clear();
}

// The visit date entered selects its day; a day typed over it changes the
// day only, and a month typed over the selected month the month only.
TEST_F(VisitFieldChecksTest, TypingOverASelectedPartOfTheVisitDateChangesThatPartOnly)
{
    prepare();
    w->activateWindow();
    QApplication::setActiveWindow(w.get());
    w->dteDBVisitDate->setValue(kDay);
    auto *inner = w->dteDBVisitDate->findChild<QLineEdit *>();
    ASSERT_NE(inner, nullptr);
    w->edDBPoliceSeria->setFocus(Qt::TabFocusReason);
    w->dteDBVisitDate->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(inner->selectedText(), QStringLiteral("01"));
    QTest::keyClicks(w->dteDBVisitDate, QStringLiteral("16"));
    EXPECT_EQ(inner->text(), QStringLiteral("16.03.2024"));
    EXPECT_EQ(w->dteDBVisitDate->value(), QVariant(QDate(2024, 3, 16)));
    inner->setSelection(3, 2);
    QTest::keyClicks(w->dteDBVisitDate, QStringLiteral("02"));
    EXPECT_EQ(w->dteDBVisitDate->value(), QVariant(QDate(2024, 2, 16)));
    // A whole date typed over the selected day is taken as typed.
    inner->setSelection(0, 2);
    QTest::keyClicks(w->dteDBVisitDate, QStringLiteral("05.01.2024"));
    EXPECT_EQ(w->dteDBVisitDate->value(), QVariant(QDate(2024, 1, 5)));
    EXPECT_TRUE(messages.records().empty()) << lastText().toStdString();
}

TEST_F(VisitFieldChecksTest, PickersFillTheFieldsAndEnterMovesByTheFieldsTag)
{
    prepare();
    registry().RegisterPicker(QStringLiteral("VISIT_RESULT"), [](QWidget *) -> std::optional<PickedRow> {
        return PickedRow{1, QStringLiteral("1"), QStringLiteral("Выздоровление")};
    });
    std::optional<PickedRow> doctor;
    registry().RegisterPicker(QStringLiteral("DOCTOR"), [&](QWidget *) { return doctor; });
    w->acResultSelectExecute();
    EXPECT_EQ(dm->cdsVisit->FieldByName(QStringLiteral("F_RESULT_KOD")).AsInteger(), 1);
    EXPECT_EQ(w->laResult->text(), QStringLiteral("Выздоровление"));

    // The same doctor picked again is no change of doctor; another one is.
    w->CheckSameDayVisits = false;
    doctor = PickedRow{3, QStringLiteral("103"), QString()};
    w->acDoctorSelectExecute();
    EXPECT_FALSE(w->CheckSameDayVisits);
    doctor = PickedRow{2, QStringLiteral("102"), QString()};
    w->acDoctorSelectExecute();
    EXPECT_TRUE(w->CheckSameDayVisits);
    EXPECT_EQ(w->edKodDoctor->text(), QStringLiteral("102"));
    EXPECT_EQ(w->edKodDoctor->property("Tag").toInt(), 2);
    EXPECT_EQ(w->laDoctorFamily->property("Tag").toInt(), 11);
    EXPECT_FALSE(w->DoctorCodeTyped);

    // Leaving a field checks it, so the fields passed are filled.
    w->edDBVisitPurpose->setText(QStringLiteral("1"));
    w->edDBPlaceService->setText(QStringLiteral("1"));
    w->activateWindow();
    QApplication::setActiveWindow(w.get());
    w->edDBVisitPurpose->setFocus();
    EXPECT_TRUE(w->KeyDownDealingForDBEdits(w->edDBVisitPurpose, Qt::Key_Return));
    EXPECT_EQ(QApplication::focusWidget(), w->edDBPlaceService);
    // After the result of a hypertension visit: the pressures first.
    w->VisitKind = 1;
    EXPECT_TRUE(w->KeyDownDealingForDBEdits(w->edDBResult, Qt::Key_Return));
    EXPECT_EQ(QApplication::focusWidget(), w->edDBBPHigh);
    w->VisitKind = 0;
}

TEST_F(VisitFieldChecksTest, CouponKeysArePressedInTheFieldsAndTheVisitDateIsCheckedOnLeaving)
{
    prepare();
    QStringList picked;
    for (const char *picker : {"VISIT_OTDEL", "VISIT_ANOTHER"})
        registry().RegisterPicker(QString::fromLatin1(picker), [&picked, picker](QWidget *) -> std::optional<PickedRow> {
            picked << QString::fromLatin1(picker);
            return std::nullopt;
        });
    w->activateWindow();
    QApplication::setActiveWindow(w.get());

    // Enter in the doctor's code goes on by its tag; F3 in the fields
    // without a picker of their coded field opens the tag's picker.
    w->edKodDoctor->setFocus();
    QTest::keyClick(w->edKodDoctor, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w->edDBBPHigh);
    QTest::keyClick(w->edOtdel, Qt::Key_F3);
    QTest::keyClick(w->edDBAnotherLPU, Qt::Key_F3);
    EXPECT_EQ(picked, (QStringList{QStringLiteral("VISIT_OTDEL"), QStringLiteral("VISIT_ANOTHER")}));

    // A visit date ahead is refused on leaving for another field, and the
    // focus goes back to it.
    w->dteDBVisitDate->setValue(QDate::currentDate().addDays(1));
    w->dteDBVisitDate->setFocus();
    w->edDBPoliceSeria->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(lastText(), QStringLiteral("Будущее пока недоступно!"));
    EXPECT_EQ(QApplication::focusWidget(), w->dteDBVisitDate);

    // Esc in the visit date, whichever of its parts has the key, cancels
    // the edit.
    auto *inner = w->dteDBVisitDate->findChild<QLineEdit *>();
    ASSERT_NE(inner, nullptr);
    QTest::keyClick(inner, Qt::Key_Escape);
    EXPECT_EQ(dm->cdsVisit->State(), DataSetState::Browse);
    EXPECT_EQ(w->ExistingMode, 1);
    EXPECT_TRUE(w->action(QStringLiteral("acExit"))->isEnabled());
}

} // namespace
