// Typing into the date box: what is taken, what is refused, and that no
// other date ever takes the place of the typed one.
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/testkit/TestKit.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest/QTest>

namespace {

using platform::ui::NullableDateEdit;
using platform::ui::testkit::typeText;

class DateBoxTest : public platform::ui::testkit::MessagesTest
{
protected:
    void SetUp() override
    {
        MessagesTest::SetUp();
        other = new QLineEdit(&window);
        box = new NullableDateEdit(&window);
        window.show();
        // Focus moves are told to the widgets of the active window only.
        QApplication::setActiveWindow(&window);
    }
    // Types, then leaves the box for the other field.
    void typeAndLeave(const QString &text)
    {
        typeText(box, text);
        other->setFocus();
    }
    QWidget window;
    QLineEdit *other = nullptr;
    NullableDateEdit *box = nullptr;
};

TEST_F(DateBoxTest, TypedDatesAreTakenAsTyped)
{
    const struct
    {
        QVariant before;
        QString typed;
        QDate expected;
    } cases[] = {
        {QVariant(), QStringLiteral("15.03.1985"), QDate(1985, 3, 15)},
        {QVariant(), QStringLiteral("15031985"), QDate(1985, 3, 15)},
        {QVariant(), QStringLiteral("1.3.1985"), QDate(1985, 3, 1)}, // a point pads with 0
        {QVariant(), QStringLiteral("29.02.2024"), QDate(2024, 2, 29)},
        {QVariant(QDate(2020, 5, 6)), QStringLiteral("07.08.2021"), QDate(2021, 8, 7)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        box->setValue(c.before);
        int changes = 0;
        const auto counter = QObject::connect(box, &NullableDateEdit::valueChanged, [&changes] { ++changes; });
        typeAndLeave(c.typed);
        QObject::disconnect(counter);
        EXPECT_EQ(box->value(), QVariant(c.expected));
        EXPECT_GE(changes, 1);
        EXPECT_EQ(box->findChild<QLineEdit *>()->text(), c.expected.toString(QStringLiteral("dd.MM.yyyy")));
    }
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(DateBoxTest, ImpossibleOrIncompleteDatesAreRefusedAndTheOldValueStays)
{
    const struct
    {
        QVariant before;
        QString typed;
        QString shown;
    } cases[] = {
        {QVariant(), QStringLiteral("31.02.2020"), QStringLiteral("31.02.2020")},
        {QVariant(QDate(2020, 12, 31)), QStringLiteral("31.02.2020"), QStringLiteral("31.02.2020")},
        {QVariant(), QStringLiteral("00.01.2020"), QStringLiteral("00.01.2020")},
        {QVariant(), QStringLiteral("12.05"), QStringLiteral("12.05.")},
        {QVariant(), QStringLiteral("01.01.1753"), QStringLiteral("01.01.1753")}, // the empty box's own date
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        messages.clear();
        box->setValue(c.before);
        typeAndLeave(c.typed);
        EXPECT_EQ(box->value(), c.before);
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_EQ(messages.texts().front(), QStringLiteral("Некорректное значение даты: ") + c.shown);
    }
}

TEST_F(DateBoxTest, EnterTakesTheTextAndErasingEmptiesTheBox)
{
    typeText(box, QStringLiteral("15.03.19"));
    EXPECT_TRUE(box->isTyping());
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_Backspace);
    typeText(box, QStringLiteral("2001"));
    EXPECT_EQ(box->value(), QVariant(QDate(2001, 3, 15)));

    // An impossible date is refused as soon as it is whole, shown as typed
    // (never as the nearest existing day); Enter keeps it there to be
    // corrected, and the old value stays meanwhile.
    typeText(box, QStringLiteral("30.02.2002"));
    EXPECT_EQ(box->findChild<QLineEdit *>()->text(), QStringLiteral("30.02.2002"));
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Некорректное значение даты: 30.02.2002")});
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(box->value(), QVariant(QDate(2001, 3, 15)));
    EXPECT_EQ(box->findChild<QLineEdit *>()->text(), QStringLiteral("30.02.2002"));
    EXPECT_TRUE(box->isTyping());
    EXPECT_EQ(messages.texts().size(), 2);
    QTest::keyClick(box, Qt::Key_Home);
    typeText(box, QStringLiteral("28"));
    EXPECT_EQ(box->value(), QVariant(QDate(2002, 2, 28)));

    box->findChild<QLineEdit *>()->selectAll();
    QTest::keyClick(box, Qt::Key_Delete);
    EXPECT_TRUE(box->isNull());
    EXPECT_EQ(box->value(), QVariant());
}

} // namespace

