// The main window's register tools: the fluorography file moving the last
// fluorography dates forward, one patient's data moved to another, the
// ICD-10 duplicates cleared, and the pattern-visit command's question.
#include "app/tests/assembled/MainWindowFixture.h"

#include "core/testing/DomainRows.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/text/CodePage.h"

#include <QAction>
#include <QFile>
#include <QTest>

using platform::ui::MessageButton;

namespace {

// Runs the register tools through their actions, handlers or shortcut and checks the result by
// querying the database and reading the recorded messages. Rows are inserted before openWindow(),
// and files and answers are queued before a command starts, since it asks for them while it runs.
// Commands that work on one patient take the current row of cdsPatient, so current() both moves
// that row and refreshes the state of the actions.
class RegisterToolsTest : public MainWindowTest
{
protected:
    // The day is fixed at 15 June, so birthdays differ only by year, the one part of them the
    // import file carries. Without a valid date DATE_FLUO is not set at all.
    void patient(int idp, const QString &last, const QString &first, const QString &middle, int birthYear,
                 const QDate &fluo = {})
    {
        addPatient(idp, last, first, middle, [&](platform::db::testing::RowBuilder &r) {
            r.set(QStringLiteral("BIRTHDAY"), QDate(birthYear, 6, 15));
            if (fluo.isValid())
                r.set(QStringLiteral("DATE_FLUO"), fluo);
        });
    }
    // The text is written in code page 1251, not UTF-8. QFile closes when the function returns, so
    // the content is complete on disk before the caller passes the path on.
    QString fluoFile(const QString &text)
    {
        const QString path = home.filePath(QStringLiteral("fluo.txt"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(platform::text::toCp1251(text));
        return path;
    }
    // A null column comes back as an invalid QDate, which is why tests ask isValid() for "no
    // date".
    QDate fluo(int idp)
    {
        return scalar(QStringLiteral("SELECT DATE_FLUO FROM PATIENT WHERE IDP = ?"), {idp}).toDate();
    }
    // ASSERT_TRUE leaves only this helper, not the calling test. The update is called by hand so
    // that enabled states match the new row at once, without waiting for the event loop.
    void current(TfmMain &w, int idp)
    {
        ASSERT_TRUE(dm->cdsPatient->Locate(QStringLiteral("IDP"), idp));
        w.aclPatientsUpdate();
    }
    // Moves the current row of the shared dataset as a side effect; the tests call it for the
    // patient who is already current.
    QString fio(int idp)
    {
        dm->cdsPatient->Locate(QStringLiteral("IDP"), idp);
        return dm->cdsPatient->FieldByName(QStringLiteral("FIO")).AsString();
    }
};

TEST_F(RegisterToolsTest, FluorographyDatesMoveForwardByNameAndBirthYear)
{
    checkMessages = false;
    // Stored in mixed case while the file is in capitals: the match ignores case, and 01.02.2024
    // moves on to 15.03.2024.
    patient(1, QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"), 1980, QDate(2024, 2, 1));
    // The stored 20.03.2024 is later than the file's 15.03.2024 and must stay, since dates move
    // only forward.
    patient(2, QStringLiteral("ПЕТРОВ"), QStringLiteral("ПЁТР"), QStringLiteral("ПЕТРОВИЧ"), 1970, QDate(2024, 3, 20));
    // Patients 3 and 4 differ only in the middle name. The file line without one must reach
    // patient 4 and leave patient 3 untouched.
    patient(3, QStringLiteral("СИДОРОВ"), QStringLiteral("СИДОР"), QStringLiteral("СИДОРОВИЧ"), 1990);
    patient(4, QStringLiteral("СИДОРОВ"), QStringLiteral("СИДОР"), QString(), 1990);
    // The apostrophe shows that a quote character in a name does not upset the search.
    patient(5, QStringLiteral("Д'АРТАНЬЯН"), QStringLiteral("ШАРЛЬ"), QStringLiteral("ОГЮСТОВИЧ"), 1985);
    // The same name as patient 1 but born in 1981, so the line for 1980 must not touch him.
    patient(6, QStringLiteral("ИВАНОВ"), QStringLiteral("ИВАН"), QStringLiteral("ИВАНОВИЧ"), 1981);
    TfmMain &w = openWindow();
    messages.queueFile(fluoFile(QStringLiteral("ИВАНОВ ИВАН ИВАНОВИЧ,1980,15.03.2024\r\n"
                                               "ПЕТРОВ ПЁТР ПЕТРОВИЧ,1970,15.03.2024\r\n"
                                               "ОДНА ЗАПЯТАЯ,1980\r\n"
                                               "СИДОРОВ СИДОР,1990,10.01.2024\r\n"
                                               "Д'АРТАНЬЯН ШАРЛЬ ОГЮСТОВИЧ,1985,05.05.2024\r\n"
                                               "НЕТОВ НЕТ НЕТОВИЧ,1980,01.01.2024\r\n")));
    w.actionNamed(QStringLiteral("UvdFluo"))->trigger();

    // The file choice is recorded along with the messages and comes first.
    EXPECT_EQ(messages.records().front().filter, QStringLiteral("Файл флюорографий|*.txt"));
    EXPECT_EQ(fluo(1), QDate(2024, 3, 15));
    EXPECT_EQ(fluo(2), QDate(2024, 3, 20));
    EXPECT_FALSE(fluo(3).isValid());
    EXPECT_EQ(fluo(4), QDate(2024, 1, 10));
    EXPECT_EQ(fluo(5), QDate(2024, 5, 5));
    EXPECT_FALSE(fluo(6).isValid());
    // Only the unknown patient is reported. The line with a single comma has no date field and is
    // passed over without a message.
    EXPECT_EQ(messages.texts(), (QStringList{QStringLiteral("Пациент НЕТОВ НЕТ НЕТОВИЧ в БД не найден!"),
                                             QStringLiteral("Файл флюорографии обработан. Обновите список пациентов")}));
}

// The second line holds 31 February. The first line's date stays stored, so earlier work is not
// undone, and the third line is never reached although it is valid.
TEST_F(RegisterToolsTest, AFluorographyDateThatIsNoDateStopsTheImportAtItsLine)
{
    patient(1, QStringLiteral("ИВАНОВ"), QStringLiteral("ИВАН"), QStringLiteral("ИВАНОВИЧ"), 1980);
    patient(2, QStringLiteral("ПЕТРОВ"), QStringLiteral("ПЁТР"), QStringLiteral("ПЕТРОВИЧ"), 1970);
    patient(3, QStringLiteral("СИДОРОВ"), QStringLiteral("СИДОР"), QStringLiteral("СИДОРОВИЧ"), 1990);
    TfmMain &w = openWindow();
    messages.queueFile(fluoFile(QStringLiteral("ИВАНОВ ИВАН ИВАНОВИЧ,1980,15.03.2024\n"
                                               "ПЕТРОВ ПЁТР ПЕТРОВИЧ,1970,31.02.2024\n"
                                               "СИДОРОВ СИДОР СИДОРОВИЧ,1990,15.03.2024\n")));
    w.actionNamed(QStringLiteral("UvdFluo"))->trigger();
    EXPECT_EQ(fluo(1), QDate(2024, 3, 15));
    EXPECT_FALSE(fluo(2).isValid());
    EXPECT_FALSE(fluo(3).isValid());
    // The error is the only message, so the closing "file processed" text does not appear. The
    // assert also guards the back() calls that follow.
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.records().back().caption, platform::ui::kErrorCaption);
    EXPECT_TRUE(messages.texts().back().contains(QStringLiteral("31.02.2024"))) << messages.texts().back().toStdString();
}

TEST_F(RegisterToolsTest, TheRememberedPatientsDataMovesOnceToTheCurrentOne)
{
    addPatient(1, QStringLiteral("Источников"), QStringLiteral("Иван"), QStringLiteral("Петрович"));
    addPatient(2, QStringLiteral("Приёмов"), QStringLiteral("Пётр"), QStringLiteral("Иванович"));
    // The only visit belongs to patient 1; its change of owner is what proves the move.
    core::testing::VisitRow(main(), 10, 1).handle(10).date(QDate(2024, 3, 1)).insert();
    TfmMain &w = openWindow();
    QAction *assign = w.actionNamed(QStringLiteral("acAssignPatientData"));
    current(w, 2);
    EXPECT_FALSE(assign->isEnabled());
    // The handler is called directly because trigger() does nothing on a disabled action.
    w.acAssignPatientDataExecute();  // nothing remembered: no question
    EXPECT_TRUE(messages.records().empty());

    current(w, 1);
    const QString source = fio(1);
    w.actionNamed(QStringLiteral("acCopyPatientData"))->trigger();
    current(w, 2);
    const QString target = fio(2);
    EXPECT_TRUE(assign->isEnabled());
    messages.queueAnswer(MessageButton::Yes);
    assign->trigger();

    ASSERT_EQ(messages.records().size(), 2u);
    const auto &question = messages.records().front();
    // The source comes first and the target second; the carriage return is part of the text.
    EXPECT_EQ(question.text, QStringLiteral("Вы действительно хотите перенести данные пациента \r\"%1\" пациенту \"%2\" ?")
                                 .arg(source, target));
    // With No as the default, a stray Enter does not move anything.
    EXPECT_EQ(question.defaultButton, MessageButton::No);
    EXPECT_EQ(messages.texts().back(), QStringLiteral("Успешное завершение переноса данных"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS WHERE PATIENT_ID = 2")), 1);
    // Only the data moves; the source patient's own row stays.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PATIENT WHERE IDP = 1")), 1);
    // Used once: forgotten, and the command is off again.
    EXPECT_EQ(w.CopiedPatientId, 0);
    w.aclPatientsUpdate();
    EXPECT_FALSE(assign->isEnabled());
}

TEST_F(RegisterToolsTest, IcdDuplicatesGoAndTheHiddenItemRunsByItsKeys)
{
    int id = 0;
    // Ids run from 1 to 4. A00.0 occurs three times, while A00.1 shares its display name, so a row
    // counts as a duplicate by its code and not by its name alone.
    for (const char *code : {"A00.0", "A00.1", "A00.0", "A00.0"})
        main().execute(QStringLiteral("INSERT INTO INDICES (ID_INDICES, REF_ID, KOD_ALT, DISPLAY_NAME) VALUES (?, 0, ?, ?)"),
                       {++id, QString::fromLatin1(code), QStringLiteral("Холера")});
    TfmMain &w = openWindow();
    ASSERT_FALSE(w.actionNamed(QStringLiteral("miClearMKB"))->isVisible());
    // The menu item is invisible, yet its shortcut Ctrl+Alt+B must still reach it through the
    // window.
    QTest::keyClick(&w, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("МКБ очищен успешно!")});
    // Of the three A00.0 rows one is left.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM INDICES WHERE KOD_ALT = 'A00.0'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM INDICES WHERE KOD_ALT = 'A00.1'")), 1);
    EXPECT_FALSE(dm->dataSet(QStringLiteral("cdsIndices"))->Active());
}

TEST_F(RegisterToolsTest, CancelOnThePatternQuestionAddsNothing)
{
    addPatient(1, QStringLiteral("Осмотров"));
    core::testing::VisitRow(main(), 10, 1).handle(10).date(QDate(2024, 3, 1)).insert();
    TfmMain &w = openWindow();
    current(w, 1);
    int scrolls = 0;
    dm->cdsVisit->AfterScroll = [&scrolls](platform::db::ClientDataSet &) { ++scrolls; };
    messages.queueAnswer(MessageButton::Cancel);
    w.acPatternVisitsExecute();
    // The question is the only record: Cancel brings no further message.
    ASSERT_EQ(messages.records().size(), 1u);
    EXPECT_EQ(messages.records().front().text,
              QStringLiteral("Добавить сегодняшней датой? \rЕсли \"НЕТ\" дата берется из шаблона."));
    EXPECT_EQ(messages.records().front().defaultButton, MessageButton::No);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VISITS")), 1);
    // The visit handlers work as before.
    dm->cdsVisit->First();
    dm->cdsVisit->Last();
    EXPECT_GT(scrolls, 0);
    // The handler refers to the local counter, so it is removed before the counter goes out of
    // scope.
    dm->cdsVisit->AfterScroll = nullptr;
}

} // namespace
