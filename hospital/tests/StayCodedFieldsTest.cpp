// The stay card's coded fields driven headless: the ICD-10 checks and the
// sex rules of the main diagnosis, the bed days and the date exits, the
// drug scheme, the transfer and doctor fields, the limits and the name
// refresher.
#include "hospital/TStacionarFM.h"
#include "hospital/tests/StayFixture.h"

#include "core/Registry.h"
#include "core/CurrentPatient.h"
#include "references/api/ReferenceLinks.h"
#include "core/testing/DomainRows.h"
#include "platform/text/KeyboardLayout.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace hospital;
using namespace hospital::testing;
using platform::ui::MessageIcon;

namespace {

// Types codes into the stay card's fields and leaves them, since leaving is what starts the
// lookup, the name label, the refusal message and the return of the focus. The fixture fills small
// reference books, opens a card in editing on an active window and offers helpers that type and
// leave as a user does. Tests share process-wide state such as the registry, the keyboard layout,
// the settlement period and the current patient, so links to local variables are removed before a
// test ends. Unsaved changes to the patient stand in for different sexes, birthdays and policies.
const QString kNotFound = QStringLiteral("Такой код отсутствует в справочнике");

class StayCodedFieldsTest : public StayTest
{
protected:
    // Fills the reference books with just the codes the tests use; a code such as Z99 or 99 is
    // left out on purpose and serves as the unknown one. It has to run before the books are
    // opened.
    void references()
    {
        int id = 1;
        for (const auto &[code, name] : std::initializer_list<std::pair<const char *, const char *>>{
                 {"A01", "Тиф"}, {"I10", "Гипертензия"}, {"O80.0", "Роды"}, {"E28.1", "Яичники"},
                 {"E27", "Надпочечники"}, {"N78.0", "Прочее"}, {"N40", "Простата"}, {"D29.1", "Опухоль"},
                 {"N52", "Дисфункция"}, {"C50.9", "Молочная железа"}, {"D09.0", "Рак in situ"},
                 {"D46.1", "Миелодисплазия"}, {"D48.0", "Кость"}, {"J18.0", "Пневмония"}})
            row(QStringLiteral("INDICES"))
                .set(QStringLiteral("ID_INDICES"), id++)
                .set(QStringLiteral("REF_ID"), 1)
                .set(QStringLiteral("KOD_ALT"), QString::fromLatin1(code))
                .set(QStringLiteral("DISPLAY_NAME"), QString::fromUtf8(name))
                .insert();
        // These books get the same number as ID and KOD, so the number typed in a test is also the
        // row's key.
        const auto book = [this](const char *table, int kod, const char *name) {
            row(QString::fromLatin1(table))
                .set(QStringLiteral("ID"), kod)
                .set(QStringLiteral("KOD"), kod)
                .set(QStringLiteral("NAME"), QString::fromUtf8(name))
                .insert();
        };
        // Departments have 5 and 7, hospitals 19 and 3. No code is in both books, so a lookup in
        // the wrong one shows up as a refusal and not as a plausible name.
        book("OTDEL", 5, "Терапия");
        book("OTDEL", 7, "Хирургия");
        book("HOSPITAL", 19, "Областная больница");
        book("HOSPITAL", 3, "Городская больница");
        book("RESULTS", 19, "Перевод в отделение");
        book("RESULTS", 1, "Выздоровление");
        book("PAYMENT_KIND", 1, "ОМС");
        book("PROFILK", 3, "Терапевтические");
        book("TRAUMA", 2, "Бытовая");
        book("INSURANCE", 8, "СОГАЗ");
        row(QStringLiteral("MOFED"))
            .set(QStringLiteral("KOD"), QStringLiteral("470001"))
            .set(QStringLiteral("NAMEK"), QStringLiteral("Поликлиника 1"))
            .insert();
        book("DEPARTMENT", 1, "Стационар");
        row(QStringLiteral("PROFESSION"))
            .set(QStringLiteral("ID"), 4)
            .set(QStringLiteral("KOD"), 4)
            .set(QStringLiteral("NAME"), QStringLiteral("Терапевт"))
            .set(QStringLiteral("IS_PAYED_BY_OMS"), 0)
            .insert();
        core::testing::DoctorRow(rows(), 1)
            .name(QStringLiteral("Иванов"), QStringLiteral("Пётр"))
            .speciality(4)
            .department(1)
            .insert();
        // The two schemes differ in DAYS: \"5/21\" holds a number of days to compare with, the
        // other holds a word and so sets no limit.
        row(QStringLiteral("KSGSCHM"))
            .set(QStringLiteral("KOD"), QStringLiteral("sh001"))
            .set(QStringLiteral("NAME"), QStringLiteral("Схема один"))
            .set(QStringLiteral("DAYS"), QStringLiteral("5/21"))
            .insert();
        row(QStringLiteral("KSGSCHM"))
            .set(QStringLiteral("KOD"), QStringLiteral("sh002"))
            .set(QStringLiteral("NAME"), QStringLiteral("Схема два"))
            .set(QStringLiteral("DAYS"), QStringLiteral("Неприменимо"))
            .insert();
    }
    // A patient of `gender` with a stay in editing on an active card.
    std::unique_ptr<TStacionarFM> editCard(const QString &gender = QStringLiteral("Мужской"),
                                           const std::function<void(RowBuilder &)> &stay = {})
    {
        references();
        addPatient(1, 0, [gender](RowBuilder &r) { r.set(QStringLiteral("GENDER"), gender); });
        addStay(1, 1, d(1, 3, 2024), {}, stay);
        openPatient(1);
        // Closing and opening makes these books read again, so that they hold the rows just
        // inserted and not what an earlier opening had found.
        for (const char *name : {"cdsIndices", "cdsOtdel", "cdsHospital", "cdsResult", "cdsDoctor", "cdsProfession"}) {
            dm->dataSet(QString::fromLatin1(name))->Close();
            dm->dataSet(QString::fromLatin1(name))->Open();
        }
        auto card = std::make_unique<TStacionarFM>();
        card->show();
        // Lookups run when the focus leaves a field, and the focus moves only within an active
        // window. Without activation and the wait after it, the exits under test would not happen.
        card->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(card.get()));
        card->acEdit->trigger();
        card->updateActions();
        return card;
    }
    // Types `text` into `edit` and leaves it for `next`.
    void type(QLineEdit *edit, const QString &text, QWidget *next)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        edit->setCursorPosition(0);
        QTest::keyClicks(edit, text);
        next->setFocus();
    }
    // Setting the value alone is not enough: the bed days, the age and the default times are
    // worked out when the focus leaves the date box. The box must therefore have the focus before
    // `next` takes it.
    void leaveDate(platform::ui::NullableDateEdit *date, const QDate &value, QWidget *next)
    {
        date->setFocus();
        date->setValue(value);
        next->setFocus();
    }
};

TEST_F(StayCodedFieldsTest, IcdFieldsNameKnownCodesAndRefuseUnknownOnes)
{
    auto card = editCard();
    // Each diagnosis field is paired with the label that shows its name, so one loop puts the same
    // three steps to them all: a known code, an unknown one, an empty one.
    const QList<std::pair<QLineEdit *, QLabel *>> fields = {
        {card->edMKB_Direct0, card->laMKBDirect0Name},      {card->edMKB_Main1, card->laMKBMain1Name},
        {card->edMKB_Dif2, card->laMKBDif2Name},            {card->edMKB_Accompany3, card->laMKBAccompany3Name},
        {card->edMKB_Accompany4, card->laMKBAccompany4Name}, {card->edMKB_Accompany5, card->laMKBAccompany5Name},
        {card->edMKBEnter, card->laMKBEnterName},            {card->edMKBpat, card->lbMKBpat}};
    for (const auto &[edit, label] : fields) {
        SCOPED_TRACE(edit->objectName().toStdString());
        messages.clear();
        type(edit, QStringLiteral("A01"), card->edHospNumber);
        // The field keeps its point even when no digit follows, so A01 reads back as \"A01.\". The
        // book has it as \"A01\", and the lookup must still find the name.
        EXPECT_EQ(edit->text(), QStringLiteral("A01."));
        EXPECT_EQ(label->text(), QStringLiteral("Тиф"));
        EXPECT_TRUE(messages.texts().isEmpty());

        type(edit, QStringLiteral("Z99"), card->edHospNumber);
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_EQ(messages.records()[0].text, kNotFound);
        EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Ошибка"));
        EXPECT_EQ(messages.records()[0].icon, MessageIcon::Error);
        EXPECT_TRUE(label->text().isEmpty());
        // The focus is compared only after pending events have run, since a field cannot reliably
        // take it back while it is still being left.
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), edit);

        messages.clear();
        // An empty code is allowed: it clears the name and raises no message. It also removes the
        // refused Z99, so the next field can be entered without another refusal.
        type(edit, QString(), card->edHospNumber);
        EXPECT_TRUE(label->text().isEmpty());
        EXPECT_TRUE(messages.texts().isEmpty());
    }
}

TEST_F(StayCodedFieldsTest, IcdFieldsAskForTheLatinLayoutAndTakeRussianKeys)
{
    auto card = editCard();
    // Starts from the Russian layout, so that both the switch to Latin on entry and the switch
    // back on leaving can be seen.
    platform::text::SwitchKeyboardLayout(419);
    card->edMKB_Dif2->setFocus();
    card->edMKB_Dif2->setCursorPosition(0);
    EXPECT_EQ(platform::text::RequestedKeyboardLayout(), QStringLiteral("00000409"));
    // The key of "I" on the Russian layout.
    QTest::sendKeyEvent(QTest::Click, card->edMKB_Dif2, Qt::Key_I, QStringLiteral("ш"), Qt::NoModifier);
    QTest::keyClicks(card->edMKB_Dif2, QStringLiteral("10"));
    // The Cyrillic letter was taken as the Latin one on the same key, so the code is I10 with its
    // point and its name is found.
    EXPECT_EQ(card->edMKB_Dif2->text(), QStringLiteral("I10."));
    card->edHospNumber->setFocus();
    // Leaving restores the layout that was in use on entry. The last step of the test repeats this
    // from Latin, where a fixed switch to Russian would be wrong.
    EXPECT_EQ(platform::text::RequestedKeyboardLayout(), QStringLiteral("00000419"));
    EXPECT_EQ(card->laMKBDif2Name->text(), QStringLiteral("Гипертензия"));
    stays().Post();
    // The point is stored with the code, so whatever reads this field has to expect \"I10.\" as
    // well as \"I10\".
    EXPECT_EQ(get("MKB_DIF").toString(), QStringLiteral("I10."));

    // Entered under Latin, left under Latin.
    stays().Edit();
    platform::text::SwitchKeyboardLayout(409);
    card->edMKB_Dif2->setFocus();
    card->edHospNumber->setFocus();
    EXPECT_EQ(platform::text::RequestedKeyboardLayout(), QStringLiteral("00000409"));
}

TEST_F(StayCodedFieldsTest, MainDiagnosisFollowsTheSexAndShowsTheSchemePanel)
{
    auto card = editCard();
    const QString men = QStringLiteral("Этот диагноз для мужиков не годится");
    const QString women = QStringLiteral("Этот диагноз для женщин не годится");
    struct Case
    {
        const char *gender;
        const char *code;
        int refusal; // 0 passes, 1 for men, 2 for women
    };
    // The cases come in near pairs: for a man E28.1 is refused and E27 passes, for a woman N40 is
    // refused and N52 passes. A rule that went by the first letter alone would fail one of each
    // pair.
    for (const Case &c : {Case{"Мужской", "O80.0", 1}, Case{"Мужской", "E28.1", 1}, Case{"Мужской", "E27", 0},
                          Case{"Мужской", "N78.0", 0}, Case{"Женский", "N40", 2}, Case{"Женский", "D29.1", 2},
                          Case{"Женский", "N52", 0}}) {
        SCOPED_TRACE(c.code);
        // The patient's sex as the card reads it, not stored.
        dm->cdsPatient->Edit();
        dm->cdsPatient->FieldByName(QStringLiteral("GENDER")).SetValue(QString::fromUtf8(c.gender));
        messages.clear();
        type(card->edMKB_Main1, QString::fromLatin1(c.code), card->edHospNumber);
        // The code itself is known, so its name is shown even when the sex rule then refuses it;
        // the refusal is a message and the returned focus, not an empty label.
        EXPECT_FALSE(card->laMKBMain1Name->text().isEmpty());
        if (c.refusal) {
            EXPECT_EQ(messages.texts(), QStringList{c.refusal == 1 ? men : women});
            QApplication::processEvents();
            EXPECT_EQ(QApplication::focusWidget(), card->edMKB_Main1);
        } else {
            EXPECT_TRUE(messages.texts().isEmpty());
        }
    }
    messages.clear();

    card->pgcStac->setCurrentWidget(card->tsWork);
    // C50.9, D09.0 and D46.1 open the scheme panel, while D48.0 and I10 do not. D46.1 against
    // D48.0 shows that the letter D is not enough.
    for (const auto &[code, shown] : {std::pair{"C50.9", true}, {"D09.0", true}, {"D46.1", true}, {"D48.0", false},
                                      {"I10", false}}) {
        SCOPED_TRACE(code);
        // The scheme is filled in again for each code, because a code that hides the panel must
        // also empty the scheme; a scheme out of sight would otherwise be stored with the stay.
        card->edSCHM->setText(QStringLiteral("sh001"));
        type(card->edMKB_Main1, QString::fromLatin1(code), card->edHospNumber);
        EXPECT_EQ(card->pnSchema->isVisibleTo(card.get()), shown);
        EXPECT_EQ(card->edSCHM->text().isEmpty(), !shown);
    }
    EXPECT_TRUE(messages.texts().isEmpty());
    // Drops the sex set above, which was never posted, and leaves the patient dataset in browsing.
    dm->cdsPatient->Cancel();
}

TEST_F(StayCodedFieldsTest, DatesCountBedDaysAgeAndTheSettlementPeriod)
{
    auto card = editCard();
    dm->cdsPatient->Edit();
    // Chosen for the age checks further down. From 1 February to 3 March 2024 there are 29 + 2 =
    // 31 days, as that February has 29, and on 3 February 2025 the patient is one year old.
    dm->cdsPatient->FieldByName(QStringLiteral("BIRTHDAY")).SetValue(d(1, 2, 2024));
    struct Case
    {
        int kind; // HELPKIND
        QDate enter, leave;
        QVariant days;
    };
    set("BED_DAYS", 9);
    // For 1 to 5 March kind 1 counts the nights, 5 - 1 = 4, and kind 2 counts both end days, 5. A
    // stay within one day gives 1 for either kind, and a discharge before the admission also gives
    // 1, not a negative number.
    for (const Case &c : {Case{1, d(1, 3, 2024), d(5, 3, 2024), 4}, Case{2, d(1, 3, 2024), d(5, 3, 2024), 5},
                          Case{1, d(5, 3, 2024), d(5, 3, 2024), 1}, Case{2, d(5, 3, 2024), d(5, 3, 2024), 1},
                          Case{1, d(9, 3, 2024), d(5, 3, 2024), 1}}) {
        SCOPED_TRACE(c.enter.toString().toStdString());
        set("HELPKIND", c.kind);
        leaveDate(card->dteDateBegin, c.enter, card->edHospNumber);
        leaveDate(card->dteDateEnd, c.leave, card->edHospNumber);
        // The field held 9 before the first case, a value no case expects, so a count that was not
        // written would be noticed.
        EXPECT_EQ(get("BED_DAYS"), c.days);
    }

    // The discharge is still 5 March from the last case. The total length from the same day comes
    // out as 1 and not 0.
    leaveDate(card->dteDateFirst, d(5, 3, 2024), card->edHospNumber);
    EXPECT_EQ(get("TOTAL_DLIT").toInt(), 1);

    set("TIME_ENTER", QVariant());
    leaveDate(card->dteDateBegin, d(3, 3, 2024), card->edHospNumber);
    EXPECT_EQ(card->edAge->text(), QStringLiteral("31"));
    EXPECT_EQ(card->cxAgeED->currentText(), QStringLiteral("дней"));
    // The time was emptied before the date was left, and an admission date without a time gets
    // noon.
    EXPECT_EQ(get("TIME_ENTER").toTime(), QTime(12, 0));
    // From the first birthday on the age is given in years, so both the number and the unit box
    // have to change.
    leaveDate(card->dteDateBegin, d(3, 2, 2025), card->edHospNumber);
    EXPECT_EQ(card->edAge->text(), QStringLiteral("1"));
    EXPECT_EQ(card->cxAgeED->currentText(), QStringLiteral("лет"));
    dm->cdsPatient->Cancel();

    // The period is written as month and year, two digits each, and is held outside the card. It
    // starts at January 2024 so that the change made by the discharge date is visible.
    SettlementPeriod = QStringLiteral("0124");
    set("PERIOD_R", QVariant());
    set("TIME_LEAVE_OUT", QVariant());
    leaveDate(card->dteDateEnd, d(15, 9, 2025), card->edHospNumber);
    EXPECT_EQ(SettlementPeriod, QStringLiteral("0925"));
    // Discharge on 15 September 2025 gives 0925. An empty period of the stay takes that value, and
    // the empty discharge time becomes noon.
    EXPECT_EQ(get("PERIOD_R").toString(), QStringLiteral("0925"));
    EXPECT_EQ(get("TIME_LEAVE_OUT").toTime(), QTime(12, 0));
    type(card->edPeriod_R, QStringLiteral("0125"), card->edHospNumber);
    leaveDate(card->dteDateEnd, d(15, 10, 2025), card->edHospNumber);
    EXPECT_EQ(SettlementPeriod, QStringLiteral("1025"));
    // A period already entered wins: the October discharge moves the shared period to 1025 but
    // leaves the stay's own 0125 as typed.
    EXPECT_EQ(card->edPeriod_R->text(), QStringLiteral("0125"));

    // Without an admission date only the discharge time and the bed days go.
    leaveDate(card->dteDateBegin, QDate(), card->edHospNumber);
    set("BED_DAYS", 3);
    leaveDate(card->dteDateEnd, d(16, 10, 2025), card->edHospNumber);
    // With no admission there is nothing to count from, so the old 3 is emptied and not left to
    // look like a result.
    EXPECT_TRUE(get("BED_DAYS").isNull());
    EXPECT_TRUE(get("TIME_LEAVE_OUT").isNull());
    EXPECT_EQ(card->edPeriod_R->text(), QStringLiteral("0125"));
}

TEST_F(StayCodedFieldsTest, SchemeWarnsBelowTheNormativeDays)
{
    // The scheme field is on a panel that is shown for certain main diagnoses; C50.9 is one of
    // them, so the stay is seeded with it.
    auto card = editCard(QStringLiteral("Женский"), [](RowBuilder &r) {
        r.set(QStringLiteral("MKB_MAIN"), QStringLiteral("C50.9"));
    });
    card->pgcStac->setCurrentWidget(card->tsWork);
    ASSERT_TRUE(card->pnSchema->isVisibleTo(card.get()));
    const QString shorter = QStringLiteral("Длительность лечения меньше нормативной = 5");
    // The limit is the number before the slash: \"5/21\" means 5, so 4 days warn and 5 days pass.
    // The second scheme has a word in place of a number, so even 1 day passes.
    for (const auto &[code, days, message] :
         {std::tuple{"sh001", 4, true}, {"sh001", 5, false}, {"sh002", 1, false}}) {
        SCOPED_TRACE(code);
        messages.clear();
        set("BED_DAYS", days);
        type(card->edSCHM, QString::fromLatin1(code), card->edHospNumber);
        EXPECT_EQ(messages.texts(), message ? QStringList{shorter} : QStringList{});
        // The warning does not reject the scheme: its name is shown in all three cases.
        EXPECT_FALSE(card->laSCHM->text().isEmpty());
    }
    // A cancelled viewer empties the scheme.
    QString table;
    // Stands in for the reference window: it notes which table was asked for and returns no row,
    // which is how a cancelled choice is reported.
    registry().SetLink(links::ReferenceViewer, [&table](QWidget *, const QString &viewed) -> std::optional<PickedRow> {
        table = viewed;
        return std::nullopt;
    });
    card->edSCHM->setFocus();
    QTest::keyClick(card->edSCHM, Qt::Key_F3);
    EXPECT_EQ(table, QStringLiteral("KSGSCHM"));
    // The scheme typed before is emptied along with its name, so cancelling the viewer doubles as
    // a way to clear the field.
    EXPECT_TRUE(card->edSCHM->text().isEmpty());
    EXPECT_TRUE(card->laSCHM->text().isEmpty());
    // The link refers to the local `table` and the registry outlives this test, so a later call
    // would touch a variable that is gone.
    registry().SetLink(links::ReferenceViewer, {});

    messages.clear();
    // The quote has to reach the lookup as part of the value. The text then matches no scheme and
    // gets the ordinary message, not a query error or a chance hit.
    type(card->edSCHM, QStringLiteral("x' or 1=1"), card->edHospNumber);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Такой код отсутствует в справочнике схем")});
    messages.clear();
}

TEST_F(StayCodedFieldsTest, TransferDoctorLimitsAndUrgency)
{
    auto card = editCard();
    card->pgcStac->setCurrentWidget(card->tsLeaveOut);
    // Result 19 is a transfer to another department, and it decides the book for the next field:
    // edLPUin then reads departments, where 7 is found. With result 1 the same field reads
    // hospitals, where 3 is found.
    type(card->edResult, QStringLiteral("19"), card->edHospNumber);
    EXPECT_EQ(card->laResultName->text(), QStringLiteral("Перевод в отделение"));
    type(card->edLPUin, QStringLiteral("7"), card->edHospNumber);
    EXPECT_EQ(card->laLPUTransferName->text(), QStringLiteral("Хирургия"));
    type(card->edResult, QStringLiteral("1"), card->edHospNumber);
    type(card->edLPUin, QStringLiteral("3"), card->edHospNumber);
    EXPECT_EQ(card->laLPUTransferName->text(), QStringLiteral("Городская больница"));
    EXPECT_TRUE(messages.texts().isEmpty());
    // An unknown code keeps the last name.
    type(card->edLPUin, QStringLiteral("7"), card->edHospNumber);
    // Code 7 is known as a department, but the result is now 1 and hospitals have no 7, so the
    // code is refused.
    EXPECT_EQ(messages.texts(), QStringList{kNotFound});
    EXPECT_EQ(card->laLPUTransferName->text(), QStringLiteral("Городская больница"));
    messages.clear();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), card->edLPUin);
    // Takes the refused code out before the page is changed, so that leaving the field does not
    // raise the message again.
    type(card->edLPUin, QString(), card->edHospNumber);

    card->pgcStac->setCurrentWidget(card->tsRegData);
    type(card->edDoctor, QStringLiteral("1"), card->edPalata);
    EXPECT_EQ(card->laDoctorName->text(), QStringLiteral("Иванов - Терапевт"));
    // The doctor field is milder than the others: an unknown code gives a message without an icon
    // and clears the name, but the focus goes on to the next field.
    type(card->edDoctor, QStringLiteral("99"), card->edPalata);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Код доктора отсутствует в справочнике"));
    EXPECT_EQ(messages.records()[0].icon, MessageIcon::None);
    EXPECT_TRUE(card->laDoctorName->text().isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), card->edPalata) << QApplication::focusWidget()->objectName().toStdString();
    messages.clear();

    card->pgcStac->setCurrentWidget(card->tsLeaveOut);
    struct Limit
    {
        QLineEdit *edit;
        const char *text;
        const char *message; // none: passes
    };
    // Each limit is tried at its last allowed value and one above: 4 passes and 5 does not, 100
    // passes and 101 does not. Text that is not a number has a message of its own.
    for (const Limit &l : {Limit{card->edIzmkt, "4", nullptr}, Limit{card->edIzmkt, "5", "Значение до 4!"},
                           Limit{card->edIzmkt, "abc", "Должно быть число!"}, Limit{card->edSatur, "100", nullptr},
                           Limit{card->edSatur, "101", "Значение не более 100!"},
                           Limit{card->edSatur, "abc", "Должно быть число!"}}) {
        SCOPED_TRACE(l.text);
        messages.clear();
        type(l.edit, QString::fromLatin1(l.text), card->edHospNumber);
        EXPECT_EQ(messages.texts(), l.message ? QStringList{QString::fromUtf8(l.message)} : QStringList{});
        QApplication::processEvents();
        if (l.message) {
            EXPECT_EQ(QApplication::focusWidget(), l.edit);
            // The refused text is removed, so it is not checked again when the focus moves to the
            // next case's field.
            type(l.edit, QString(), card->edHospNumber);
        }
    }

    card->pgcStac->setCurrentWidget(card->tsRegData);
    // The two boxes exclude each other: ticking one clears the other. It is tried in both
    // directions, since a link made one way only would pass the first half.
    card->cbNeotl->click();
    card->cbExtr->click();
    EXPECT_TRUE(card->cbExtr->isChecked());
    EXPECT_FALSE(card->cbNeotl->isChecked());
    card->cbNeotl->click();
    EXPECT_FALSE(card->cbExtr->isChecked());
    EXPECT_TRUE(card->cbNeotl->isChecked());
}

TEST_F(StayCodedFieldsTest, PickersWriteTheCodeAndTheName)
{
    auto card = editCard();
    QStringList asked;
    // Registers a picker that opens no window: it notes its name in `asked` and returns a fixed
    // row. The code goes to the field and the label to the name beside it.
    const auto picker = [&asked](const char *name, int code, const char *label) {
        registry().RegisterPicker(QString::fromLatin1(name), [&asked, name, code, label](QWidget *) {
            asked << QString::fromLatin1(name);
            return std::optional<PickedRow>(PickedRow{code, QString::number(code), QString::fromUtf8(label)});
        });
    };
    picker("STAC_OTDEL", 7, "Хирургия");
    picker("LPU_DIRECT", 3, "Городская больница");
    picker("STAC_PROFILK", 3, "Терапевтические");
    // F3 is the key that opens the picker of the focused field.
    const auto pick = [](QLineEdit *edit) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_F3);
    };

    card->pgcStac->setCurrentWidget(card->tsLeaveOut);
    set("RESULT", 19);
    pick(card->edLPUin);
    EXPECT_EQ(card->edLPUin->text(), QStringLiteral("7"));
    EXPECT_EQ(card->laLPUTransferName->text(), QStringLiteral("Хирургия"));
    set("RESULT", 1);
    pick(card->edLPUin);
    EXPECT_EQ(card->laLPUTransferName->text(), QStringLiteral("Городская больница"));
    // The same field asked for departments under result 19 and for hospitals under result 1. The
    // list also shows that each was opened once and in that order.
    EXPECT_EQ(asked, (QStringList{QStringLiteral("STAC_OTDEL"), QStringLiteral("LPU_DIRECT")}));

    // A pick while the stay is browsed puts the row into editing.
    card->acCancel->trigger();
    ASSERT_EQ(card->EditState, StayBrowsing);
    card->pgcStac->setCurrentWidget(card->tsRegData);
    // Browsing closes the panel and a closed field cannot take the focus, so the panel is opened
    // by hand to reach the pick on a browsed stay.
    card->pnlRegRows->setEnabled(true);
    pick(card->edBedType);
    // The dataset and the card keep separate states, and both must move to editing; otherwise the
    // picked code would sit in a row that the card does not offer to save.
    EXPECT_EQ(stays().State(), platform::db::DataSetState::Edit);
    EXPECT_EQ(card->EditState, StayEditing);
    EXPECT_EQ(card->laBedTypeName->text(), QStringLiteral("Терапевтические"));
    // The pickers hold a reference to the local `asked`, so they are taken out of the registry
    // before it goes.
    for (const char *name : {"STAC_OTDEL", "LPU_DIRECT", "STAC_PROFILK"})
        registry().RegisterPicker(QString::fromLatin1(name), {});
}

TEST_F(StayCodedFieldsTest, EnterDeleteAndTheDoubleClickCopies)
{
    auto card = editCard(QStringLiteral("Мужской"), [](RowBuilder &r) {
        r.set(QStringLiteral("CODVMP"), QStringLiteral("12.345"));
    });
    card->edNumN->setFocus();
    QTest::keyClick(card->edNumN, Qt::Key_Return);
    // Enter follows the card's own order of fields and goes from the number straight to the
    // referral diagnosis.
    EXPECT_EQ(QApplication::focusWidget(), card->edMKB_Direct0);

    card->cbHelpKind->setFocus();
    EXPECT_EQ(card->cbHelpKind->currentText(), QStringLiteral("Стационар"));
    EXPECT_EQ(get("HELPKIND").toInt(), 1);
    // Delete empties the choice: no item is selected and the field becomes null, which is
    // different from storing the code of some first item.
    QTest::keyClick(card->cbHelpKind, Qt::Key_Delete);
    EXPECT_EQ(card->cbHelpKind->currentIndex(), -1);
    EXPECT_TRUE(get("HELPKIND").isNull());

    card->pgcStac->setCurrentWidget(card->tsWork);
    card->cbUnlike->setFocus();
    // Enter in this box turns to the next page and puts the focus in its payment kind, so the card
    // can be filled in without the mouse.
    QTest::keyClick(card->cbUnlike, Qt::Key_Return);
    EXPECT_EQ(card->pgcStac->currentWidget(), card->tsLeaveOut);
    EXPECT_EQ(QApplication::focusWidget(), card->edPaymentKind);

    // Delete in the high-tech care code of a browsed stay opens it for editing.
    card->acCancel->trigger();
    card->pgcStac->setCurrentWidget(card->tsWork);
    // The page is closed while browsing and is opened by hand here, so that the key reaches the
    // field.
    card->tsWork->setEnabled(true);
    card->edVMP->setFocus();
    QTest::keyClick(card->edVMP, Qt::Key_Delete);
    // The key alone must put the stay into editing before the code is cleared, because a browsed
    // row does not take changes.
    EXPECT_EQ(card->EditState, StayEditing);
    EXPECT_TRUE(card->edVMP->text().isEmpty());

    dm->cdsPatient->Edit();
    dm->cdsPatient->FieldByName(QStringLiteral("POLICY_NUM")).SetValue(QStringLiteral("7700"));
    // A double click copies the patient's policy number into the stay. It reads the value held in
    // the patient dataset, so the unposted 7700 is enough and is dropped afterwards.
    QTest::mouseDClick(card->edDBPoliceNumber, Qt::LeftButton);
    EXPECT_EQ(get("POLNUM").toString(), QStringLiteral("7700"));
    dm->cdsPatient->Cancel();
}

TEST_F(StayCodedFieldsTest, RefresherFillsAndClearRefNamesEmptiesEveryLabel)
{
    // Gives every coded field checked below a code its book knows. A label that stays empty then
    // means a lookup that failed, not a stay without a code.
    auto card = editCard(QStringLiteral("Мужской"), [](RowBuilder &r) {
        r.set(QStringLiteral("MKB_DIRECT"), QStringLiteral("I10"))
            .set(QStringLiteral("MKB_MAIN"), QStringLiteral("C50.9"))
            .set(QStringLiteral("MKB_DIF"), QStringLiteral("I10"))
            .set(QStringLiteral("MKB_ACC1"), QStringLiteral("I10"))
            .set(QStringLiteral("MKB_ACC2"), QStringLiteral("I10"))
            .set(QStringLiteral("MKB_ACC3"), QStringLiteral("I10"))
            .set(QStringLiteral("MKB_ENTER"), QStringLiteral("J18.0"))
            .set(QStringLiteral("STANDART"), QStringLiteral("A01."))
            .set(QStringLiteral("LPU_DIRECT"), 3)
            .set(QStringLiteral("OTDEL"), 5)
            .set(QStringLiteral("OTDFROM"), 7)
            .set(QStringLiteral("DOCTOR"), 1)
            .set(QStringLiteral("VIDFIN"), 1)
            .set(QStringLiteral("RESULT"), 19)
            .set(QStringLiteral("LPU_TRANSFER"), 7)
            .set(QStringLiteral("BED_TYPE"), 3)
            .set(QStringLiteral("SCHM_LEK"), QStringLiteral("sh001"))
            .set(QStringLiteral("TRAUMA_KOD"), 2)
            .set(QStringLiteral("PEREVOD"), 1)
            .set(QStringLiteral("COST"), 1500)
            .set(QStringLiteral("KSG"), QStringLiteral("st19.001"))
            .set(QStringLiteral("BST"), 100);
    });
    card->acCancel->trigger();
    // The payment kinds are closed first so that the opening below reads the book again, with the
    // row added for this test.
    dm->dataSet(QStringLiteral("cdsPaymentKind"))->Close();
    for (const char *name : {"cdsPaymentKind", "cdsProfilk", "cdsTrauma"})
        dm->dataSet(QString::fromLatin1(name))->Open();
    // Empties the labels first, so that names left from opening the card cannot pass for the work
    // of ShowRefNames.
    card->ClearRefNames();
    card->ShowRefNames();
    const QList<QLabel *> labels = {card->laMKBDirect0Name, card->laMKBMain1Name, card->laMKBDif2Name,
                                    card->laMKBAccompany3Name, card->laMKBAccompany4Name, card->laMKBAccompany5Name,
                                    card->laMKBEnterName, card->laOtdelName, card->laOtdFrom, card->laDoctorName,
                                    card->laPaymentKindName, card->laResultName, card->laLPUTransferName,
                                    card->laBedTypeName, card->laSCHM, card->laTraumaName, card->laCalc};
    for (QLabel *label : labels)
        EXPECT_FALSE(label->text().isEmpty()) << label->objectName().toStdString();
    // The seeded result is 19, so the refresher too has to read 7 as a department, just as the
    // field's exit does.
    EXPECT_EQ(card->laLPUTransferName->text(), QStringLiteral("Хирургия"));
    // The referring hospital has no label of its own among these; its name is shown in the hint of
    // the field, which ClearRefNames has to empty as well.
    EXPECT_EQ(card->edLPUDirect->toolTip(), QStringLiteral("Городская больница"));
    EXPECT_EQ(card->laSCHM->text(), QStringLiteral("Схема один"));
    // The line about the cost is built from the stored KSG and BST, with no calculation run.
    EXPECT_TRUE(card->laCalc->text().startsWith(QStringLiteral("KSG=st19.001  BST=")));
    EXPECT_TRUE(card->laPerevod->isVisibleTo(card.get()));
    // Stored with its point, the pathological-anatomical code is not found.
    EXPECT_TRUE(card->lbMKBpat->text().isEmpty());

    card->ClearRefNames();
    for (QLabel *label : labels)
        EXPECT_TRUE(label->text().isEmpty()) << label->objectName().toStdString();
    EXPECT_TRUE(card->edAge->text().isEmpty());
    EXPECT_TRUE(card->edLPUDirect->toolTip().isEmpty());

    card->acEdit->trigger();
    // Entering and leaving the field runs its exit lookup, which accepts the trailing point and
    // finds A01, where the refresher left the label empty.
    card->edMKBpat->setFocus();
    card->edHospNumber->setFocus();
    EXPECT_EQ(card->lbMKBpat->text(), QStringLiteral("Тиф"));
}

TEST_F(StayCodedFieldsTest, ReferenceExitsNameKnownCodesAndRefuseUnknownOnes)
{
    auto card = editCard(QStringLiteral("Мужской"), [](RowBuilder &r) {
        // The trauma kind can be entered only with a trauma as the main diagnosis. S01.0 is one,
        // and updateActions then opens the field that the loop types into.
        r.set(QStringLiteral("MKB_MAIN"), QStringLiteral("S01.0"));
    });
    card->updateActions();
    struct Case
    {
        QWidget *page;
        QLineEdit *edit;
        QLabel *label;
        const char *code, *name;
    };
    for (const Case &c : {Case{card->tsRegData, card->edOtdel, card->laOtdelName, "5", "Терапия"},
                          Case{card->tsRegData, card->edTrauma, card->laTraumaName, "2", "Бытовая"},
                          Case{card->tsLeaveOut, card->edResult, card->laResultName, "1", "Выздоровление"}}) {
        SCOPED_TRACE(c.edit->objectName().toStdString());
        // The page comes first: a field on a hidden page cannot take the focus, and its exit would
        // not run.
        card->pgcStac->setCurrentWidget(c.page);
        messages.clear();
        type(c.edit, QString::fromLatin1(c.code), card->edHospNumber);
        EXPECT_EQ(c.label->text(), QString::fromUtf8(c.name));
        EXPECT_TRUE(messages.texts().isEmpty());
        type(c.edit, QStringLiteral("99"), card->edHospNumber);
        ASSERT_EQ(messages.records().size(), 1u);
        EXPECT_EQ(messages.records()[0].text, kNotFound);
        EXPECT_EQ(messages.records()[0].icon, MessageIcon::Error);
        EXPECT_TRUE(c.label->text().isEmpty());
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), c.edit);
        // Clears the refused 99, so that the change of page in the next round does not meet the
        // same refusal again.
        type(c.edit, QString(), card->edHospNumber);
    }

    // The federal organisation: its name in the hint, its own message.
    card->pgcStac->setCurrentWidget(card->tsRegData);
    messages.clear();
    type(card->edLPUFrom, QStringLiteral("470001"), card->edHospNumber);
    EXPECT_EQ(card->edLPUFrom->toolTip(), QStringLiteral("Поликлиника 1"));
    type(card->edLPUFrom, QStringLiteral("470002"), card->edHospNumber);
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Код MO не найден в справочнике"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Сообщение"));
    // Unlike the name labels above, the hint is not cleared by an unknown code: it still names the
    // last organisation found.
    EXPECT_EQ(card->edLPUFrom->toolTip(), QStringLiteral("Поликлиника 1"));
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), card->edLPUFrom);
    messages.clear();
}

TEST_F(StayCodedFieldsTest, NameLabelsAlignToTheTopOnlyWhenTooNarrow)
{
    QLabel label;
    // At 60 px the short word fits and stays centred, while the long name does not fit and is
    // aligned to the top, so its beginning is what remains visible.
    label.setFixedWidth(60);
    for (const auto &[text, top] : {std::pair{"Тиф", false}, {"Острый инфаркт миокарда передней стенки", true}}) {
        label.setText(QString::fromUtf8(text));
        TStacionarFM::FitNameLabel(&label);
        EXPECT_TRUE(label.wordWrap());
        // Only the vertical part of the alignment is compared; the horizontal part is not this
        // check's concern.
        EXPECT_EQ(label.alignment() & Qt::AlignVertical_Mask, top ? Qt::AlignTop : Qt::AlignVCenter) << text;
    }
}

TEST_F(StayCodedFieldsTest, EnterReachesTheSaveButtonAndTheTabOrder)
{
    auto card = editCard();
    // A disabled button cannot take the focus, so without this the checks below would fail for an
    // unrelated reason.
    ASSERT_TRUE(card->bSave->isEnabled());
    card->pgcStac->setCurrentWidget(card->tsLeaveOut);
    // From these four fields Enter goes straight to the save button, whatever their place on the
    // page.
    for (QLineEdit *edit : {card->edCost, card->edKCK, card->edKUS, card->edPeriod_R}) {
        SCOPED_TRACE(edit->objectName().toStdString());
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(QApplication::focusWidget(), card->bSave);
    }
    // A known insurer moves on to the save button.
    dm->cdsInsur->Close();
    // The parameter takes effect when the dataset is opened, so the insurers are closed, given the
    // value and opened again.
    dm->cdsInsur->Params()[0].Value = 0;
    dm->cdsInsur->Open();
    type(card->edDBInsurCompany, QStringLiteral("8"), card->edDBPoliceSeria);
    QApplication::processEvents();
    EXPECT_EQ(card->edDBInsurCompany->toolTip(), QStringLiteral("СОГАЗ"));
    // The helper moved the focus to the policy series, yet it ends on the save button: a known
    // insurer redirects it once the events have run.
    EXPECT_EQ(QApplication::focusWidget(), card->bSave);

    card->pgcStac->setCurrentWidget(card->tsWork);
    // The order Enter has to follow on this page; each field is checked against the one after it,
    // so the last serves only as a target.
    const QList<QWidget *> chain = {card->dteVMP, card->edVMPn, card->edV018, card->edV019, card->edV022};
    for (int i = 0; i + 1 < chain.size(); ++i) {
        SCOPED_TRACE(chain[i]->objectName().toStdString());
        chain[i]->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QWidget *now = QApplication::focusWidget();
        // A composite box such as a date field may hand the focus to an editor inside it. So the
        // key is sent to whatever has the focus, and a focus inside the expected field counts as
        // reaching it.
        EXPECT_TRUE(now == chain[i + 1] || chain[i + 1]->isAncestorOf(now)) << now->objectName().toStdString();
    }
    // Enter in a field without a step of its own does not save.
    card->pgcStac->setCurrentWidget(card->tsRegData);
    card->edADD->setFocus();
    QTest::keyClick(card->edADD, Qt::Key_Return);
    EXPECT_EQ(card->EditState, StayEditing);
    EXPECT_TRUE(card->isVisible());
    // Enter on the save button saves.
    fillStay(d(1, 3, 2024));
    // The stay was filled in just before, so nothing stands in the way of the save; the return to
    // browsing shows that it went through.
    card->bSave->setFocus();
    QTest::keyClick(card->bSave, Qt::Key_Return);
    EXPECT_EQ(card->EditState, StayBrowsing);
}

TEST_F(StayCodedFieldsTest, PolicyCopyTakesTheMainWindowsPolicyKind)
{
    auto card = editCard();
    // The copy is tried on a browsed stay, so the double click also has to open the row for
    // editing.
    card->acCancel->trigger();
    CurrentPatient::Card shown;
    shown.policyKind = QStringLiteral("Электронн");
    // The policy kind comes from what the main window has on display and not from the patient's
    // row, so it is put there before the double click.
    currentPatient().SetCardShown(shown);
    dm->cdsPatient->Edit();
    dm->cdsPatient->FieldByName(QStringLiteral("POLICY_NUM")).SetValue(QStringLiteral("7700"));
    QTest::mouseDClick(card->edDBPoliceNumber, Qt::LeftButton);
    EXPECT_EQ(card->EditState, StayEditing);
    // One double click fills two fields, the number and the policy kind. The box must show the
    // kind too, not just the dataset.
    EXPECT_EQ(get("CARESEX").toString(), QStringLiteral("Электронн"));
    EXPECT_EQ(card->cbVPolis->currentText(), QStringLiteral("Электронн"));
    // The shown card belongs to an object shared by the tests, so it is emptied to keep this
    // policy kind out of later ones.
    currentPatient().SetCardShown({});
    dm->cdsPatient->Cancel();
}

} // namespace
