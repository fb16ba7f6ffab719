/*
 * Posts messages to a receiver in the same process and checks what arrives. postMessage needs no
 * event loop and finishes before the receiver has accepted the connection; the packets are read
 * once waitForMessages runs the loop. The other tests cover a handle nobody listens on and the
 * parsing of handles.
 */
#include "platform/winmsg/MessageReceiver.h"
#include "platform/winmsg/PostMessage.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace platform::winmsg;

namespace {

// Runs the event loop until `count` messages have arrived (or a timeout).
bool waitForMessages(MessageReceiver &receiver, int count)
{
    // The spy only wakes the wait. The count comes from messages(), so messages that arrived
    // before the spy existed are included, and the five seconds start anew with each wait.
    QSignalSpy spy(&receiver, &MessageReceiver::messageReceived);
    while (receiver.messages().size() < count)
        if (!spy.wait(5000))
            return false;
    return true;
}

} // namespace

TEST(WinMsg, MessagesReachTheCallerInOrderWithTheirParameters)
{
    MessageReceiver caller;
    ASSERT_TRUE(caller.listen()) << caller.errorString().toStdString();
    ASSERT_NE(caller.handle(), 0u);

    ASSERT_TRUE(postMessage(caller.handle(), 1125, 6, 0));
    ASSERT_TRUE(postMessage(caller.handle(), 1125, 8, -7));
    // Both parameters need more than 32 bits, so a field narrowed on the way would show up below.
    ASSERT_TRUE(postMessage(caller.handle(), 42, 0xFFFFFFFFFFull, 1234567890123ll));
    ASSERT_TRUE(waitForMessages(caller, 3));

    const auto &m = caller.messages();
    ASSERT_EQ(m.size(), 3);
    EXPECT_EQ(m[0].message, 1125u);
    EXPECT_EQ(m[0].wParam, 6u);
    EXPECT_EQ(m[1].wParam, 8u);
    EXPECT_EQ(m[1].lParam, -7);
    EXPECT_EQ(m[2].message, 42u);
    EXPECT_EQ(m[2].wParam, 0xFFFFFFFFFFull);
    EXPECT_EQ(m[2].lParam, 1234567890123ll);
}

TEST(WinMsg, PostingToNoOneFails)
{
    EXPECT_FALSE(postMessage(0, 1125, 8, 0));
    MessageReceiver gone;
    ASSERT_TRUE(gone.listen());
    const quint64 handle = gone.handle();
    ASSERT_TRUE(gone.listen(handle + 1)); // the first socket is closed
    EXPECT_FALSE(postMessage(handle, 1125, 8, 0));
}

TEST(WinMsg, HandlesAreDecimalNumbers)
{
    struct Case { const char *text; bool ok; quint64 value; };
    // The last text consists of digits only, so it passes the character check and is refused for
    // overflowing 64 bits.
    const Case cases[] = {
        {"12345", true, 12345}, {" 77 ", true, 77}, {"0", false, 0}, {"", false, 0},
        {"-5", false, 0},       {"0x10", false, 0}, {"12a", false, 0}, {"99999999999999999999999", false, 0},
    };
    for (const Case &c : cases) {
        quint64 h = 0;
        EXPECT_EQ(parseHandle(QString::fromLatin1(c.text), h), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(h, c.value) << c.text;
        }
    }
}
