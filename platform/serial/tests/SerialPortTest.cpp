/*
 * Runs SerialPort against pseudo-terminals: the port opens the slave's path and the test plays the
 * device through the master. Covered are full and short reads, purge, closing twice, a port that
 * is held or missing, and a device that disappears.
 */
#include "platform/serial/SerialPort.h"
#include "platform/serial/testing/PtyPair.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using platform::serial::SerialPort;
using platform::serial::testing::PtyPair;

namespace {

// Since 7 is odd, the values repeat only after 256 bytes (1, 8, 15, ...), so a lost or shifted
// byte shows in the comparison.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 1);
    return bytes;
}

} // namespace

TEST(SerialPort, ReadsWhatTheDeviceSentUpToTheCount)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slavePath())) << port.errorString().toStdString();
    ASSERT_TRUE(port.setLine8N1(9600)) << port.errorString().toStdString();

    // 500 bytes are sent and 406 read, which leaves 94 for the purge to drop.
    const QByteArray sent = pattern(500);
    ASSERT_TRUE(pty.send(sent));
    QByteArray got(406, '\0');
    ASSERT_EQ(port.read(got.data(), 406, 2000), 406);
    EXPECT_EQ(got, sent.left(406));

    // The rest is dropped by a purge; a read then gets nothing in its time.
    EXPECT_TRUE(port.purge());
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(port.read(got.data(), 406, 50), 0);
    // Slightly under the 50 ms asked for, to allow for timer granularity.
    EXPECT_GE(timer.elapsed(), 45);
    EXPECT_TRUE(port.close());
    EXPECT_FALSE(port.close());
}

TEST(SerialPort, AShortSendReturnsWhatCameWithinTheTime)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slavePath()));
    ASSERT_TRUE(pty.send(pattern(10)));
    char buf[64];
    EXPECT_EQ(port.read(buf, 64, 100), 10);
}

TEST(SerialPort, AHeldOrMissingPortDoesNotOpen)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    SerialPort first;
    ASSERT_TRUE(first.open(pty.slavePath()));
    SerialPort second;
    EXPECT_FALSE(second.open(pty.slavePath()));
    EXPECT_FALSE(second.errorString().isEmpty());
    EXPECT_FALSE(second.isOpen());

    SerialPort missing;
    EXPECT_FALSE(missing.open(QStringLiteral("/dev/no-such-serial-port")));
}

TEST(SerialPort, AVanishedDeviceFailsTheRead)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    SerialPort port;
    ASSERT_TRUE(port.open(pty.slavePath()));
    pty.closeMaster();
    char buf[16];
    // The result must be -1, not 0: a lost device differs from a silent line.
    EXPECT_EQ(port.read(buf, 16, 200), -1);
    EXPECT_FALSE(port.errorString().isEmpty());
}
