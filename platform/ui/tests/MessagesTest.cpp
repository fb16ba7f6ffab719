/*
 * Checks the message helpers against a scripted service, then the fallback when no service is set,
 * then the real Qt dialogs. The current service is shared by the whole process, so tests that
 * replace it, through the fixture or by hand, put the earlier one back. The Qt tests call
 * QtMessageService directly; its dialogs block, so a zero-delay timer has to be started before the
 * call to act on the dialog from inside its event loop.
 */
#include "platform/ui/Messages.h"
#include "platform/ui/QtMessageService.h"
#include "platform/ui/testkit/TestKit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest-spi.h>

using namespace platform::ui;
using platform::ui::testkit::MessagesTest;
using Kind = ScriptedMessages::Kind;

// Adds nothing but a suite name. SetUp and TearDown come from the base, so an unused answer or an
// unplanned question fails these tests even when their own checks pass.
class FacadeTest : public MessagesTest
{
};

TEST_F(FacadeTest, RecordsCaptionTextIconButtonsAndDefault)
{
    // The next two calls show one-button boxes, which take no answer from the queue. This No is
    // therefore still there for confirm(), which turns it into false.
    messages.queueAnswer(MessageButton::No);
    error(QStringLiteral("Такой код отсутствует в справочнике"));
    information(QStringLiteral("Завершение"));
    const bool yes = confirm(QStringLiteral("Вы действительно хотите удалить пользователя ?"),
                             kConfirmCaption, MessageButton::No);
    Message custom;
    custom.caption = QStringLiteral("Ошибка");
    custom.text = QStringLiteral("Ошибка при обработке данных застрахованного");
    custom.icon = MessageIcon::Error;
    custom.buttons = MessageButton::Yes | MessageButton::No;
    messages.queueAnswer(MessageButton::Yes);
    // Qualified because the fixture's member `messages` hides the function of the same name.
    const MessageButton goOn = platform::ui::messages().show(custom);

    EXPECT_FALSE(yes);
    EXPECT_EQ(goOn, MessageButton::Yes);
    const auto &r = messages.records();
    // Must stop the test on a mismatch: the loop below indexes `expected` by the number of
    // records, and a fifth record would read past its four rows.
    ASSERT_EQ(r.size(), 4u);
    const struct { QString caption; MessageIcon icon; MessageButtons buttons; MessageButton def; } expected[] = {
        {QStringLiteral("Ошибка"), MessageIcon::Error, MessageButton::Ok, MessageButton::Ok},
        {QStringLiteral("Информация"), MessageIcon::Information, MessageButton::Ok, MessageButton::Ok},
        {QStringLiteral("Подтверждение"), MessageIcon::Question, MessageButton::Yes | MessageButton::No, MessageButton::No},
        // No default given: the first button, as the old boxes had it.
        {QStringLiteral("Ошибка"), MessageIcon::Error, MessageButton::Yes | MessageButton::No, MessageButton::Yes},
    };
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i].kind, Kind::Box);
        EXPECT_EQ(r[i].caption, expected[i].caption) << i;
        EXPECT_EQ(r[i].icon, expected[i].icon) << i;
        EXPECT_EQ(r[i].buttons, expected[i].buttons) << i;
        EXPECT_EQ(r[i].defaultButton, expected[i].def) << i;
    }
    // Index 2 is the confirm() box, after the error and the information.
    EXPECT_EQ(messages.texts().value(2), QStringLiteral("Вы действительно хотите удалить пользователя ?"));
}

TEST_F(FacadeTest, AnswersInOrderAndInputsAndChoosers)
{
    // Boxes, inputs and choosers draw on separate queues, so only the order within one kind
    // matters. The open and folder choosers share the file queue: the first gets the path, the
    // second the cancel.
    messages.queueAnswer(MessageButton::Yes);
    messages.queueAnswer(MessageButton::No);
    messages.queueAnswer(MessageButton::Cancel);
    messages.queueInput(QStringLiteral("Иванов"));
    messages.queueInput(std::nullopt);
    messages.queueFile(QStringLiteral("/tmp/Zundel.DLL"));
    messages.queueFile(std::nullopt);

    EXPECT_EQ(askYesNo(QStringLiteral("1")), MessageButton::Yes);
    EXPECT_EQ(askYesNo(QStringLiteral("2")), MessageButton::No);
    EXPECT_EQ(askYesNoCancel(QStringLiteral("3")), MessageButton::Cancel);
    EXPECT_EQ(inputText(QStringLiteral("Поиск"), QStringLiteral("Фамилия"), QStringLiteral("Ив")),
              std::optional<QString>(QStringLiteral("Иванов")));
    EXPECT_EQ(inputText(QStringLiteral("Поиск"), QStringLiteral("Фамилия")), std::nullopt);
    EXPECT_EQ(openFile(QStringLiteral("Обновление"), QStringLiteral("/tmp"), QStringLiteral("Zundel.Dll|Zundel.Dll")),
              std::optional<QString>(QStringLiteral("/tmp/Zundel.DLL")));
    EXPECT_EQ(chooseFolder(QStringLiteral("Папка")), std::nullopt);

    // Records keep the order of the calls across kinds: 0 to 2 are the boxes, 3 and 4 the inputs,
    // 5 the open chooser and 6 the folder chooser.
    const auto &r = messages.records();
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[2].buttons, MessageButton::Yes | MessageButton::No | MessageButton::Cancel);
    EXPECT_EQ(r[3].kind, Kind::Input);
    EXPECT_EQ(r[3].text, QStringLiteral("Фамилия"));
    EXPECT_EQ(r[3].initialText, QStringLiteral("Ив"));
    EXPECT_EQ(r[5].kind, Kind::OpenFile);
    EXPECT_EQ(r[5].initialText, QStringLiteral("/tmp"));
    EXPECT_EQ(r[5].filter, QStringLiteral("Zundel.Dll|Zundel.Dll"));
    EXPECT_EQ(r[6].kind, Kind::Folder);
}

// Uses a local service instead of the fixture, whose TearDown would report the faults provoked
// here as failures of this test.
TEST(ScriptedMessages, UnplannedScriptIsReported)
{
    ScriptedMessages m;
    MessageService *previous = setMessageService(&m);
    // No answer queued: the safest button is given and the fault recorded.
    EXPECT_EQ(askYesNoCancel(QStringLiteral("Сохранить?")), MessageButton::Cancel);
    EXPECT_EQ(askYesNo(QStringLiteral("Удалить?")), MessageButton::No);
    // Ok is not offered by a Yes/No box, so the box gives No, as if nothing had been queued, and
    // the fault names the answer.
    m.queueAnswer(MessageButton::Ok);
    EXPECT_EQ(askYesNo(QStringLiteral("Ok?")), MessageButton::No);
    EXPECT_EQ(inputText(QStringLiteral("Ввод"), QStringLiteral("Код")), std::nullopt);
    // No chooser is opened after this, so the path must turn up among the unused answers.
    m.queueFile(QStringLiteral("never.dbf"));
    setMessageService(previous);

    const QString p = m.problems();
    for (const char *part : {"unexpected question", "Сохранить?", "Удалить?", "answer Ok is not a button",
                             "unexpected input", "never.dbf"})
        EXPECT_TRUE(p.contains(QString::fromUtf8(part))) << part << "\n" << p.toStdString();
    // Clearing must drop the recorded faults and the leftover path alike, or problems() would
    // still have text.
    m.clear();
    EXPECT_TRUE(m.problems().isEmpty());
}

TEST(ScriptedMessages, AnErrorBoxCountsOnlyOnceTheTestLooksAtTheBoxes)
{
    ScriptedMessages m;
    MessageService *previous = setMessageService(&m);
    information(QStringLiteral("Готово"));
    EXPECT_TRUE(m.problems().isEmpty()) << "a notice is no fault";
    error(QStringLiteral("Ошибка при сохранении"));
    setMessageService(previous);
    // The order of these checks matters. Asking for problems() does not count as looking at the
    // boxes, but texts() does, so calling it first would silence the error box before it could be
    // reported.
    EXPECT_TRUE(m.problems().contains(QStringLiteral("Ошибка при сохранении")));
    EXPECT_EQ(m.texts().size(), 2);
    EXPECT_TRUE(m.problems().isEmpty()) << "the test has seen the box";
}

namespace {
// A fixture run by hand inside another test. It supplies TestBody itself and calls the steps in
// GoogleTest's order, so that the failure raised in TearDown can be caught and examined.
class ProbeTest : public MessagesTest
{
public:
    void TestBody() override { askYesNo(QStringLiteral("Вы уверены?")); }
    void run()
    {
        SetUp();
        TestBody();
        TearDown();
    }
};
} // namespace

TEST(MessagesFixture, FailsOnAnUnexpectedQuestion)
{
    MessageService *before = &messages();
    // The macro passes only if exactly one non-fatal failure arises and its message contains the
    // given text. The failure is intercepted, so the outer test does not fail by it.
    EXPECT_NONFATAL_FAILURE({ ProbeTest probe; probe.run(); }, "unexpected question");
    // The failing check in TearDown must not keep the earlier service from coming back.
    EXPECT_EQ(&messages(), before);
}

// Windowless code reaches the program's default service; without one (a
// tool) a box never waits for a click: it counts as closed.
TEST(MessagesDefault, ClearedServiceFallsBackToTheProgramsDefaultElseToClosedBoxes)
{
    // With no current service the helpers turn to the default, so the one installed for the whole
    // run has to be taken out first.
    MessageService *previous = setMessageService(nullptr);
    ScriptedMessages program;
    setDefaultMessageService(&program);
    program.queueAnswer(MessageButton::No);
    EXPECT_EQ(askYesNo(QStringLiteral("Продолжить?")), MessageButton::No);
    EXPECT_EQ(program.records().size(), 1u);

    // Also keeps the default from pointing at `program` after this test has ended.
    setDefaultMessageService(nullptr);
    EXPECT_EQ(askYesNoCancel(QStringLiteral("Сохранить?")), MessageButton::Cancel);
    EXPECT_EQ(askYesNo(QStringLiteral("Удалить?")), MessageButton::No);
    EXPECT_FALSE(confirm(QStringLiteral("Заменить?")));
    EXPECT_FALSE(inputText(QStringLiteral("Пароль"), QStringLiteral("Пароль:")).has_value());
    // Still one record: the four calls since the default was cleared were answered without
    // reaching `program`.
    EXPECT_EQ(program.records().size(), 1u);
    setMessageService(previous);
}

// The real dialogs: Russian buttons, the caller's default, escape and the answer.
TEST(QtMessages, BoxHasRussianButtonsDefaultAndEscape)
{
    QtMessageService qt;
    Message m;
    m.caption = QStringLiteral("Подтверждение");
    m.text = QStringLiteral("<b>не разметка</b>");
    m.icon = MessageIcon::Question;
    m.buttons = MessageButton::Yes | MessageButton::No | MessageButton::Cancel;
    m.defaultButton = MessageButton::No;

    QStringList seen;
    QString title, def, esc;
    Qt::TextFormat format = Qt::AutoText;
    // Runs once show() has entered its event loop. The captured locals are filled before show()
    // returns and are checked only after that.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no message box shown";
            return;
        }
        title = box->windowTitle();
        format = box->textFormat();
        for (QAbstractButton *b : box->buttons())
            seen << b->text();
        def = box->defaultButton() ? box->defaultButton()->text() : QString();
        esc = box->escapeButton() ? box->escapeButton()->text() : QString();
        // Clicking is what ends show(). The button is found by its Russian text, so a box with
        // other captions would stay open.
        for (QAbstractButton *b : box->buttons())
            if (b->text() == QStringLiteral("Нет"))
                b->click();
    });
    EXPECT_EQ(qt.show(m), MessageButton::No);
    // The order of buttons in a box depends on the platform's layout, so the texts are compared
    // sorted.
    seen.sort();
    EXPECT_EQ(seen, QStringList({QStringLiteral("Да"), QStringLiteral("Нет"), QStringLiteral("Отмена")}));
    EXPECT_EQ(title, QStringLiteral("Подтверждение"));
    // Plain text makes the tags in the message appear as typed instead of turning the words bold.
    EXPECT_EQ(format, Qt::PlainText);
    EXPECT_EQ(def, QStringLiteral("Нет"));
    EXPECT_EQ(esc, QStringLiteral("Отмена"));

    // Closed without a button: Cancel.
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(qt.show(m), MessageButton::Cancel);
}

TEST(QtMessages, InputAndChoosersGiveTheChoiceOrNothing)
{
    QtMessageService qt;
    QTimer::singleShot(0, [] {
        auto *d = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!d)
            return ADD_FAILURE() << "no input dialog";
        // The offered text must already be in the field; it is then replaced, so the result below
        // can only come from the dialog.
        EXPECT_EQ(d->textValue(), QStringLiteral("Ив"));
        d->setTextValue(QStringLiteral("Иванов"));
        d->accept();
    });
    EXPECT_EQ(qt.inputText({QStringLiteral("Поиск"), QStringLiteral("Фамилия"), QStringLiteral("Ив")}),
              std::optional<QString>(QStringLiteral("Иванов")));
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(qt.inputText({QStringLiteral("Поиск"), QStringLiteral("Фамилия"), QString()}), std::nullopt);

    QTemporaryDir dir;
    FileRequest save;
    save.kind = FileChooser::Save;
    save.caption = QStringLiteral("Сохранить реестр");
    save.directory = dir.path();
    save.fileName = QStringLiteral("reestr");
    save.defaultSuffix = QStringLiteral("dbf");
    save.filter = QStringLiteral("Файлы DBF|*.dbf");
    QString accept;
    QTimer::singleShot(0, [&] {
        auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!d)
            return ADD_FAILURE() << "no file dialog";
        // Read while the dialog is open, as it is out of reach once chooseFile() has returned.
        accept = d->labelText(QFileDialog::Accept);
        static_cast<QDialog *>(d)->accept(); // QFileDialog's own is protected
    });
    // The name has no extension, so the default suffix completes it: "reestr" and "dbf" give
    // "reestr.dbf" in the temporary folder. Choosing a name creates no file.
    EXPECT_EQ(qt.chooseFile(save), std::optional<QString>(dir.filePath(QStringLiteral("reestr.dbf"))));
    EXPECT_EQ(accept, QStringLiteral("Сохранить"));
    QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
    EXPECT_EQ(qt.chooseFile(save), std::nullopt);
}

TEST(QtMessages, OldFiltersBecomeQtFilters)
{
    // Old filters alternate label and patterns, split by bars. "Файлы DBF|*.dbf;*.DBF" becomes
    // "Файлы DBF (*.dbf *.DBF)": semicolons turn into spaces, and ";;" joins one pair to the next.
    // A lone "*.xml" serves as both label and pattern.
    const struct { const char *old; const char *qt; } cases[] = {
        {"Zundel.Dll|Zundel.Dll", "Zundel.Dll (Zundel.Dll)"},
        {"Файлы DBF|*.dbf;*.DBF|Все файлы|*.*", "Файлы DBF (*.dbf *.DBF);;Все файлы (*.*)"},
        {"*.xml", "*.xml (*.xml)"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QtMessageService::qtFilter(QString::fromUtf8(c.old)), QString::fromUtf8(c.qt)) << c.old;
}
