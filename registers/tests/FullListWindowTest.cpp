// The full lists' windows headless over DBF files the tests write: the
// list, the search states, the registration's checks before the card, the
// bulk registration and who may see it.
#include "registers/FullListRegistration.h"
#include "platform/db/testing/ByHand.h"
#include "registers/FullListRoutines.h"
#include "registers/TfmFull.h"
#include "registers/tests/FullListFiles.h"

#include "core/TDatamod.h"
#include "core/TUserInfo.h"
#include "core/qelCommon.h"
#include "core/testing/DatamodTest.h"
#include "core/testing/DomainRows.h"
#include "platform/ui/testkit/ModalDialogs.h"
#include "platform/ui/testkit/TestKit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace registers;
namespace files = full_list_files;
using platform::ui::MessageButton;
using platform::ui::MessageIcon;

namespace {

// Each test writes its own full.dbf, shows the real window over it and drives the window through
// its boxes, actions and handlers, with the patients kept in the test database.
class FullListWindowTest : public core::testing::DatamodTest
{
protected:
    void SetUp() override
    {
        DatamodTest::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so this one has to stop
        // by itself before it uses what the base failed to prepare.
        if (HasFatalFailure())
            return;
        start();
        // The lists are looked for in the folder of this path, which is why full.dbf is written to
        // the same folder. No test here creates TABLES.FBK; just its folder counts.
        dm->BackupPathTab = QDir(lists.path()).filePath(QStringLiteral("TABLES.FBK"));
        // The clinic code is a global shared by the tests of the program, so it is kept here and
        // put back in TearDown. 26 is the clinic that is offered the bulk registration.
        previousClinic = CurrentLpuCode;
        CurrentLpuCode = 26;
    }
    void TearDown() override
    {
        CurrentLpuCode = previousClinic;
        DatamodTest::TearDown();
    }

    // The insured window over full.dbf with `records`, shown.
    std::unique_ptr<TfmFull> insuredWindow(const QVector<files::Record> &records)
    {
        // The file has to be there before the window is shown, since the window opens the list
        // then.
        files::writeInsured(lists.path(), records);
        auto fm = std::make_unique<TfmFull>();
        fm->show();
        // Lets the events queued by show() run, so a test sees the window as it has settled.
        QApplication::processEvents();
        return fm;
    }
    // Fills the boxes and triggers the action instead of calling its handler. A disabled QAction
    // ignores trigger(), so the search runs only if the boxes allow it. Leaving out the number
    // empties that box, so nothing of an earlier search remains in it.
    void search(TfmFullList &fm, const QString &last, const QString &first, const QString &number = {})
    {
        fm.edLN->setText(last);
        fm.edFN->setText(first);
        fm.edNum->setText(number);
        fm.acFind->trigger();
    }
    // Puts a patient into the database who already holds the given policy. The names are unlike
    // those in the lists, so a match with this patient can come from the policy alone.
    void holder(int idp, const QString &series, const QString &number)
    {
        core::testing::PatientRow(db(), idp).name(QStringLiteral("Держатель"), QStringLiteral("Полиса"),
                                                   QStringLiteral("Петрович")).policy(series, number).insert();
    }

    QTemporaryDir lists;
    int previousClinic = 0;
};

TEST_F(FullListWindowTest, ShowsTheListAndHighlightsRecordsNoLongerInForce)
{
    auto fm = insuredWindow({files::insured("ИВАН", "ПЕТР", "СЕРГ", "АБ", "1111"),
                             files::insured("СИДО", "ОЛЕГ", "", "", "2222", {{"CODOUT", "1"}})});
    EXPECT_EQ(fm->windowTitle(), QStringLiteral("Полный список застрахованных"));
    ASSERT_EQ(fm->GridRowCount(), 2);
    EXPECT_EQ(fm->GridText(0, "FIRSTNAME"), QStringLiteral("ИВАН"));
    // The date comes from the record helper's default, 17 May 1980, and the grid shows it as day,
    // month and year.
    EXPECT_EQ(fm->GridText(0, "DATEBDAY"), QStringLiteral("17.05.1980"));
    EXPECT_FALSE(fm->GridRowHighlighted(0));
    // The two rows differ in CODOUT: the second has "1" there, the first was given none, and only
    // the second is highlighted.
    EXPECT_TRUE(fm->GridRowHighlighted(1));
    EXPECT_TRUE(fm->hdsFull.isOpen());
    fm->reject();
    // Closing the window must close the dataset as well, or it would keep full.dbf open after the
    // list is gone.
    EXPECT_FALSE(fm->hdsFull.isOpen());
}

TEST_F(FullListWindowTest, ASearchSwitchesToTheFoundListAndBack)
{
    auto fm = insuredWindow({files::insured("СИДО", "ОЛЕГ", "", "", "2222"),
                             files::insured("ИВАН", "ПЕТР", "СЕРГ", "АБ", "1111", {{"CODOUT", "2"}})});
    EXPECT_FALSE(fm->acFind->isEnabled());
    fm->edLN->setText(QStringLiteral("ИВАН"));
    // The insured list needs a surname together with a first name, so the action must still be off
    // after the first of the two boxes.
    EXPECT_FALSE(fm->acFind->isEnabled());
    fm->edFN->setText(QStringLiteral("ПЕТР"));
    EXPECT_TRUE(fm->acFind->isEnabled());
    EXPECT_TRUE(fm->btFind->isDefault());
    // The match is the second row of the file, so the grid's row 0 showing 1111 proves that the
    // grid moved to the found list. Its CODOUT of "2" also shows that found rows are highlighted
    // by the same rule as the full list.
    fm->acFind->trigger();
    EXPECT_EQ(fm->FoundCount, 1);
    ASSERT_EQ(fm->GridRowCount(), 1);
    EXPECT_EQ(fm->GridText(0, "NPOLICY"), QStringLiteral("1111"));
    EXPECT_TRUE(fm->GridRowHighlighted(0));
    // On a found list the actions swap over: searching is off, while going back and registering
    // are on. Registering needs a found patient, so it goes off again with the return to the full
    // list.
    EXPECT_FALSE(fm->acFind->isEnabled());
    EXPECT_TRUE(fm->acFullList->isEnabled());
    EXPECT_TRUE(fm->acRegInPatients->isEnabled());

    fm->acFullList->trigger();
    EXPECT_EQ(fm->FoundCount, 0);
    EXPECT_EQ(fm->GridRowCount(), 2);
    EXPECT_TRUE(fm->edLN->text().isEmpty());
    EXPECT_FALSE(fm->acRegInPatients->isEnabled());

    // No match: the box, then the full list again.
    search(*fm, QStringLiteral("НИКТ"), QStringLiteral("НИКТ"));
    // The count of one also shows that the successful search before this one raised no message.
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records()[0].text, QStringLiteral("Таких пациентов нет!"));
    EXPECT_EQ(messages.records()[0].caption, QStringLiteral("Сообщение"));
    EXPECT_EQ(messages.records()[0].icon, MessageIcon::Error);
    EXPECT_EQ(fm->FoundCount, 0);
    EXPECT_EQ(fm->GridRowCount(), 2);
}

TEST_F(FullListWindowTest, TheBoxesHelpTheTyping)
{
    using platform::ui::testkit::typeText;
    auto fm = insuredWindow({files::insured("ИВАН", "ПЕТР", "", "", "1")});
    // Keyboard focus goes only to a widget of the active window, so the window is activated first.
    // The events are then processed so that the boxes' focus handlers have run before the test
    // looks at them.
    const auto focusOn = [&fm](QWidget *w) {
        if (!fm->isActiveWindow())
            fm->activateWindow();
        w->setFocus();
        QApplication::processEvents();
    };
    const auto focused = [&fm] { return fm->focusWidget(); };
    // These texts are set directly, not typed, to give the focus and typing rules something to
    // erase.
    fm->edSer->setText(QStringLiteral("АБ"));
    fm->edNum->setText(QStringLiteral("12"));
    fm->edLN->setText(QStringLiteral("old"));
    // Makes a layout request of the test's own first, so the later check reads what entering the
    // name box asked for.
    SwitchKeyboardLayout(409);
    // Focus is put elsewhere first, because setFocus() on a box that already has it sends no focus
    // event and the clearing would not run.
    focusOn(fm->edNum);
    focusOn(fm->edLN);
    // Entering a name box clears it and turns the layout Russian.
    EXPECT_TRUE(fm->edLN->text().isEmpty());
    EXPECT_EQ(RequestedKeyboardLayout(), kCyrillicLayout);
    // The first letter is a capital and drops the policy; four letters move on.
    typeText(fm->edLN, QStringLiteral("иван"));
    QApplication::processEvents();
    EXPECT_EQ(fm->edLN->text(), QStringLiteral("Иван"));
    EXPECT_TRUE(fm->edSer->text().isEmpty());
    EXPECT_TRUE(fm->edNum->text().isEmpty());
    EXPECT_EQ(focused(), fm->edFN);
    // The same four-letter rule moves the focus from the first name to the patronymic. The
    // patronymic stays empty, and the search is allowed without it.
    typeText(fm->edFN, QStringLiteral("Петр"));
    QApplication::processEvents();
    EXPECT_EQ(focused(), fm->edMN);
    EXPECT_TRUE(fm->acFind->isEnabled());
    // A series typed drops the names.
    focusOn(fm->edSer);
    // One letter is enough to drop the names, so a query never mixes typed names with a newly
    // typed series.
    typeText(fm->edSer, QStringLiteral("А"));
    EXPECT_TRUE(fm->edLN->text().isEmpty());
    EXPECT_TRUE(fm->edFN->text().isEmpty());
    // Enter walks from the series to the number and on to "Найти".
    QTest::keyClick(fm->edSer, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(focused(), fm->edNum);
    typeText(fm->edNum, QStringLiteral("1"));
    QTest::keyClick(fm->edNum, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(focused(), fm->btFind);
    // Enter only moves the focus to the button; the search itself has not run yet.
    EXPECT_EQ(fm->FoundCount, 0);
    // Esc on a found list goes back to the full list, then closes.
    fm->edSer->clear();
    fm->acFind->trigger();
    ASSERT_EQ(fm->FoundCount, 1);
    // The key is sent to the grid here and to a name box below, so Esc is seen to work from
    // either. The first press leaves the window open because a found list was showing.
    QTest::keyClick(fm->dbgFullDB, Qt::Key_Escape);
    EXPECT_EQ(fm->FoundCount, 0);
    EXPECT_TRUE(fm->isVisible());
    QTest::keyClick(fm->edLN, Qt::Key_Escape);
    EXPECT_FALSE(fm->isVisible());
}

TEST_F(FullListWindowTest, AMissingOrDamagedListIsReportedAndLeavesTheGridEmpty)
{
    // Missing: the opener says so with the path looked for and opens nothing.
    int shown = 0;
    // Armed before the call: if the window did open, this would count it and close it, and the
    // test would fail on the count instead of waiting in a modal loop.
    platform::ui::testkit::whenModal<TfmFull>([&shown](TfmFull *fm) {
        ++shown;
        fm->reject();
    });
    ShowFullList(nullptr);
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0],
              QStringLiteral("Файл \"") + QDir(lists.path()).filePath("full.dbf") + QStringLiteral("\" отсутствует!"));

    // Damaged: the window opens with an empty grid.
    QFile bad(QDir(lists.path()).filePath("full.dbf"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write(QByteArray(40, '\x03') + "not a table");
    bad.close();
    // Drops the message about the missing file, so the count below concerns the damaged one only.
    messages.clear();
    // Built directly and shown without a modal loop, so the test can go on working with the window
    // after the message.
    TfmFull fm;
    fm.show();
    QApplication::processEvents();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], QStringLiteral("Ошибка открытия файла DBF"));
    EXPECT_EQ(fm.GridRowCount(), 0);
    // A number alone allows a search of the insured, so only the list that failed to open can be
    // what keeps the action off.
    fm.edNum->setText(QStringLiteral("1"));
    EXPECT_FALSE(fm.acFind->isEnabled());
}

TEST_F(FullListWindowTest, ARegistrationChecksThePolicyFirst)
{
    // The policy is the same as in the first record of the list but the person is another, so the
    // question must come from comparing policies, not names.
    holder(7, QStringLiteral("АБ"), QStringLiteral("1111"));
    auto fm = insuredWindow({files::insured("ИВАН", "ПЕТР", "", "АБ", "1111"),
                             files::insured("СИДО", "ОЛЕГ", "", "АБ", "", {{"CODOUT", "1"}})});
    // Held already: asked, and No keeps the found list.
    search(*fm, QStringLiteral("ИВАН"), QStringLiteral("ПЕТР"));
    // Queued before the trigger, because the box is asked and answered inside it.
    messages.queueAnswer(MessageButton::No);
    fm->acRegInPatients->trigger();
    ASSERT_EQ(messages.records().size(), 1u);
    const auto &question = messages.records()[0];
    // The names are those of the patient who holds the policy now, not of the one being
    // registered.
    EXPECT_EQ(question.text, QStringLiteral("Найден страховой полис с реквизитами регистрируемого:\n"
                                            "Держатель Полиса Петрович \n\n"
                                            "Вы действительно хотите зарегистрировать данного пациента ?"));
    EXPECT_EQ(question.caption, QStringLiteral("Подтверждение"));
    // No is the default button, so a hasty Enter does not register a second holder of the policy.
    EXPECT_EQ(question.defaultButton, MessageButton::No);
    EXPECT_EQ(fm->FoundCount, 1);
    EXPECT_TRUE(fm->isVisible());

    // No number: refused.
    fm->acFullList->trigger();
    search(*fm, QStringLiteral("СИДО"), QStringLiteral("ОЛЕГ"));
    // Removes the question asked above, leaving the refusal as the only message to count.
    messages.clear();
    fm->acRegInPatients->trigger();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], QStringLiteral("Некорректные данные о страховом полисе\nРегистрация невозможна"));
    EXPECT_EQ(fm->FoundCount, 1);
}

TEST_F(FullListWindowTest, TheBulkRegistrationIsForClinic26sEditorsOnly)
{
    struct Case
    {
        int clinic;
        bool patEdit;
        bool shown;
    };
    // The first case meets both conditions and each of the others breaks one: clinic 26 without
    // the editing right, then an editor of clinic 12.
    for (const Case c : {Case{26, true, true}, Case{26, false, false}, Case{12, true, false}}) {
        // Both globals are set before the window is built, since the button's visibility is
        // checked as soon as the window is shown.
        CurrentLpuCode = c.clinic;
        CurrentUser.PAT_EDIT = c.patEdit;
        auto fm = insuredWindow({files::insured("ИВАН", "ПЕТР", "", "АБ", "1")});
        EXPECT_EQ(fm->sbKV->isVisible(), c.shown) << c.clinic << " " << c.patEdit;
        // Clicked all the same (a right lost meanwhile): nothing is written.
        fm->sbKVClick();
        EXPECT_EQ(count("SELECT COUNT(*) FROM PATIENT"), c.shown ? 1 : 0);
        // Empties the table for the next case: a patient left over would spoil its count and would
        // already hold the same policy, АБ 1.
        platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM PATIENT"));
    }
}

TEST_F(FullListWindowTest, TheBulkRegistrationInsertsTheUnheldPoliciesInOneRun)
{
    // This policy is also record 5 of the list, 100000 + 5, the one record that must be skipped.
    holder(3, QStringLiteral("ЯЯ"), QStringLiteral("100005"));
    QVector<files::Record> records;
    // Makes 25001 records numbered 100000 to 125000. The sex alternates between "М" and a
    // lower-case "ж", so both spellings have to be understood. The SNILS is the same in all of
    // them and still makes no duplicates, because a record with a policy is looked up by the
    // policy.
    for (int i = 0; i <= 25000; ++i)
        records.append(files::insured("ФАМИ", "ИМЯ", "", "ЯЯ", QString::number(100000 + i),
                                      {{"POL", i % 2 ? "ж" : "М"}, {"SNILS", "123-456-789 01"}}));
    // Record 7 has the number 100007. Without SPOLREF it must still be registered, but attached to
    // no clinic, as checked below.
    records[7]["SPOLREF"] = "";
    // New patients take their IDP from this generator, so it is set well above the 3 used by hand.
    db().setGenerator(QStringLiteral("GEN_IDP"), 1000);
    auto fm = insuredWindow(records);
    ASSERT_TRUE(fm->sbKV->isVisible());
    fm->sbKVClick();

    // The caption keeps the last progress figure written, not the total: the run goes past 20000
    // without reaching the next figure.
    EXPECT_EQ(fm->sbKV->text(), QStringLiteral("20000"));
    EXPECT_FALSE(fm->pbKV->isVisible());
    // 25001 records less the one already held. The holder was added without this date, so the
    // condition counts just the inserted patients.
    EXPECT_EQ(count("SELECT COUNT(*) FROM PATIENT WHERE UPDATE_DATE = '01.09.2006'"), 25000);
    // Still one patient with this policy: the holder was neither doubled nor joined by the list's
    // record.
    EXPECT_EQ(count("SELECT COUNT(*) FROM PATIENT WHERE POLICY_NUM = '100005'"), 1);
    // The column name is put into the text because SQL cannot take it as a parameter; the number
    // is bound as one.
    const auto row = [this](const QString &number, const char *column) {
        return scalar(QStringLiteral("SELECT %1 FROM PATIENT WHERE POLICY_NUM = ?").arg(QLatin1String(column)),
                      {number});
    };
    EXPECT_EQ(row("100000", "GENDER").toString(), QStringLiteral("Мужской"));
    EXPECT_EQ(row("100001", "GENDER").toString(), QStringLiteral("Женский"));
    // The patient's code is the generated IDP written as text, so both have to come from the same
    // insert.
    EXPECT_EQ(row("100000", "KOD_PATIENT").toString(), row("100000", "IDP").toString());
    EXPECT_EQ(row("100000", "BIRTHDAY").toDate(), QDate(1980, 5, 17));
    EXPECT_EQ(row("100000", "MY_HOSPITAL_KOD").toInt(), 26);
    EXPECT_EQ(row("100007", "MY_HOSPITAL_KOD").toInt(), 0);
    EXPECT_EQ(row("100000", "COMPANY_KOD").toInt(), 5);
    EXPECT_EQ(row("100000", "SNILS_KOD").toString(), QStringLiteral("123-456-789 01"));
    EXPECT_EQ(row("100000", "IS_DEAD").toInt(), 0);
}

// A person without a policy is looked up by SNILS, else by name and birth
// date, never taken for a patient whose policy is blank too; a record with
// none of them, or a person twice, refuses the list and is named.
TEST_F(FullListWindowTest, APersonWithoutAPolicyIsLookedUpByAnotherKey)
{
    // Both policy fields are empty strings, like those of the records below. A lookup by policy
    // would take every record without one for this patient and register nobody.
    core::testing::PatientRow(db(), 3)
        .name(QStringLiteral("Держатель"), QStringLiteral("Пустого"))
        .set(QStringLiteral("POLICY_SERIA"), QStringLiteral(""))
        .set(QStringLiteral("POLICY_NUM"), QStringLiteral(""))
        .insert();
    // Whoever the run inserts gets an IDP above 1000, which lets the clean-up below tell them from
    // patients 3 to 5.
    db().setGenerator(QStringLiteral("GEN_IDP"), 1000);
    // The stored SNILS has a hyphen before its last two digits and the file a space, so the
    // comparison must not depend on the separators.
    core::testing::PatientRow(db(), 4)
        .name(QStringLiteral("Снилсов"), QStringLiteral("Иван"))
        .set(QStringLiteral("SNILS_KOD"), QStringLiteral("111-222-333-44"))
        .insert();
    core::testing::PatientRow(db(), 5)
        .name(QStringLiteral("Именов"), QStringLiteral("Пётр"), QStringLiteral("Ильич"))
        .birthday(QDate(1980, 5, 17))
        .insert();
    const auto names = [this] {
        QStringList out;
        for (const auto &r : db().query(QStringLiteral("SELECT LAST_NAME FROM PATIENT ORDER BY LAST_NAME")).rows)
            out << r.at(0).toString();
        return out;
    };
    const QStringList before = names();

    // The first two records match nobody, by SNILS and by name with birth date, and are inserted.
    // The third finds patient 4 by SNILS. The fourth finds patient 5 by name and the default birth
    // date, although the file writes the name in capitals. Three patients and two new ones give
    // the five names below.
    auto fm = insuredWindow({files::insured("НОВЫЙ", "БЕЗПОЛИСА", "", "", "", {{"SNILS", "555-666-777 88"}}),
                             files::insured("ВТОРОЙ", "БЕЗПОЛИСА", "", "", ""),
                             files::insured("СНИЛСОВ", "ИВАН", "", "", "", {{"SNILS", "111-222-333 44"}}),
                             files::insured("ИМЕНОВ", "ПЁТР", "ИЛЬИЧ", "", "")});
    fm->sbKVClick();
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(names(), (QStringList{QStringLiteral("ВТОРОЙ"), QStringLiteral("Держатель"), QStringLiteral("Именов"),
                                    QStringLiteral("НОВЫЙ"), QStringLiteral("Снилсов")}));
    // The window holds full.dbf open, and the cases below write that file again, so it is released
    // first.
    fm.reset();
    // Removes the two inserted patients, so the table again equals the list of names taken before.
    platform::db::testing::byHand(db(), QStringLiteral("DELETE FROM PATIENT WHERE IDP > 5"));

    // Shared by all the cases: each has a good first record and a refused second one, hence 1 of
    // 2.
    const QString lead = QStringLiteral("Пациенты из списка не зарегистрированы: отклонено записей 1 из 2, "
                                        "прежние данные сохранены.\nПричина: ");
    // In the first two cases the empty DATEBDAY replaces the helper's default birth date. Without
    // that the second of them would still have a full name and date to be looked up by.
    const struct
    {
        const char *what;
        QVector<files::Record> records;
        QString said;
    } cases[] = {
        {"no key at all",
         {files::insured("ИВАН", "ПЕТР", "", "АБ", "1"),
          files::insured("", "", "", "", "", {{"DATEBDAY", QVariant()}})},
         lead + "в записи нет ни полиса, ни СНИЛС, ни фамилии, имени и даты рождения\nПервые отклонённые записи:\n"
                "запись 2"},
        {"no policy, no SNILS, no birth date",
         {files::insured("ИВАН", "ПЕТР", "", "АБ", "1"),
          files::insured("БЕЗДАТЫ", "ОЛЕГ", "", "", "", {{"DATEBDAY", QVariant()}})},
         lead + "в записи нет ни полиса, ни СНИЛС, ни фамилии, имени и даты рождения\nПервые отклонённые записи:\n"
                "запись 2 БЕЗДАТЫ ОЛЕГ"},
        {"a policy twice",
         {files::insured("ИВАН", "ПЕТР", "", "АБ", "1"), files::insured("СИДО", "ОЛЕГ", "", "АБ", "1")},
         lead + "ключ записи «полис АБ 1» повторяется в файле\n"
                "Первые отклонённые записи:\nзапись 2 СИДО ОЛЕГ"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        auto window = insuredWindow(c.records);
        window->sbKVClick();
        EXPECT_EQ(messages.texts(), QStringList{c.said});
        // The good first record must not be registered either: one refused record turns down the
        // whole list.
        EXPECT_EQ(names(), before);
        EXPECT_FALSE(db().inTransaction());
    }
}

TEST_F(FullListWindowTest, ABulkRegistrationThatFailsLeavesNothingInserted)
{
    // The second record is the bad one, its CMOCOD being a letter, so a good record comes before
    // the failure.
    auto fm = insuredWindow({files::insured("ИВАН", "ПЕТР", "", "АБ", "1"),
                             files::insured("СИДО", "ОЛЕГ", "", "АБ", "2", {{"CMOCOD", "X"}})});
    fm->sbKVClick();
    ASSERT_EQ(messages.texts().size(), 1);
    // The message has to name the field, or the user could not tell what to correct in the file.
    EXPECT_TRUE(messages.texts()[0].contains(QStringLiteral("CMOCOD"))) << messages.texts()[0].toStdString();
    // The first record must be gone too, and the transaction ended, or the later work on this
    // connection would run inside it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM PATIENT"), 0);
    EXPECT_FALSE(db().inTransaction());
}

} // namespace
