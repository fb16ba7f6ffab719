/*
 * Checks the analyser's serial port over pseudo-terminal pairs, so no device is needed: bytes sent
 * into a PtyPair come out of a TUart opened on its slave path. The first tests cover the status
 * texts and the read limit, the middle ones frame reads, a vanished device and a port already
 * held. The last two drive OpenAnalyserPort and CloseAnalyserPort, which share the global
 * AnalyserUart, so they clear it through AnalyserUartReset.
 */
#include "platform/analyser/anlUart.h"
#include "platform/serial/testing/PtyPair.h"

#include <gtest/gtest.h>

using platform::serial::testing::PtyPair;

namespace {

// Values run from 1 to 251 and then start again (index 250 gives 251, index 251 gives 1). Zero
// never occurs, so a byte that was not received stands out in a zero-filled buffer.
QByteArray frame(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i % 251 + 1);
    return bytes;
}

// Leaves no port object behind for the next test.
struct AnalyserUartReset
{
    // Runs as well when a failed ASSERT leaves the test early, so the next test still finds the
    // global empty.
    ~AnalyserUartReset() { AnalyserUart.reset(); }
};

} // namespace

TEST(anlUart, StatusTexts)
{
    struct Case { int code; const char *text; };
    const Case cases[] = {
        {0, "Успешная операция."},
        {1, "Коммуникационный порт не открыт (и не делалось попытки открыть)."},
        {4, "Ошибка открытия порта. Возможно, порт занят другим приложением или физически отсутствует."},
        {9, "Последовательный порт закрыт."},
        {15, "Ошибка приема."},
        {18, "Неверная длина принятого кадра."},
        {22, "Внутренняя ошибка сервера."},
        {33, "Выполнение команды прервано."},
        {25, "Нештатная ситуация."},
        {19, "Нештатная ситуация."},
        {-1, "Нештатная ситуация."},
    };
    // The last three cases expect one shared fallback text; the code is streamed out to show which
    // case failed.
    for (const Case &c : cases)
        EXPECT_EQ(UartStatusText(c.code), QString::fromUtf8(c.text)) << c.code;
}

TEST(anlUart, TheReadLimitCoversAFrameOnTheLine)
{
    // 406 bytes of 10 bits each at 9600 bauds take about 423 ms.
    const int lineTimeMs = 406 * 10 * 1000 / 9600;
    // 4060000 / 9600 is 422.9 and is cut to 422, so the comparison has to be strict: a limit of
    // 422 ms would end before the last byte.
    EXPECT_GT(TUartTimeouts{}.ReadLimit(406), lineTimeMs);
}

TEST(anlUart, AFullFrameIsReadAndASilentPortGivesStatus18)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TUart uart(pty.slavePath(), 9600);
    ASSERT_FALSE(uart.Closed());
    ASSERT_EQ(uart.Status(), UART_OK);

    const QByteArray sent = frame(406);
    ASSERT_TRUE(pty.send(sent));
    QByteArray got(406, '\0');
    // Starts at a count no read can give, so a ReadFrame that leaves it unset is noticed.
    int received = -1;
    ASSERT_TRUE(uart.ReadFrame(got.data(), 406, received));
    EXPECT_EQ(received, 406);
    EXPECT_EQ(got, sent);
    EXPECT_EQ(uart.Status(), UART_OK);

    // Part of a frame, then nothing: short; what came is still handed over.
    ASSERT_TRUE(pty.send(sent.left(100)));
    // Cleared so that the 100 bytes compared below cannot be left over from the first read.
    got.fill('\0');
    EXPECT_FALSE(uart.ReadFrame(got.data(), 406, received));
    EXPECT_EQ(uart.Status(), UART_BAD_FRAME_LENGTH);
    EXPECT_EQ(received, 100);
    EXPECT_EQ(got.left(100), sent.left(100));

    // Bytes left over after a read are dropped, not taken by the next one.
    ASSERT_TRUE(pty.send(frame(500)));
    // Takes 406 of the 500 bytes; the next read must report 0, not the remaining 94.
    ASSERT_TRUE(uart.ReadFrame(got.data(), 406, received));
    EXPECT_FALSE(uart.ReadFrame(got.data(), 406, received));
    EXPECT_EQ(received, 0);
    EXPECT_EQ(uart.Status(), UART_BAD_FRAME_LENGTH);

    // A count the 1024-byte buffer cannot take, or a negative one, is short
    // (whatever the time limit: keep it small here).
    uart.SetTimeouts({0, 0, 20, 0, 0});
    // As large as the count asked for, so even a read that wrongly went ahead would stay inside
    // the array.
    QByteArray big(2000, '\0');
    EXPECT_FALSE(uart.ReadFrame(big.data(), 2000, received));
    EXPECT_EQ(uart.Status(), UART_BAD_FRAME_LENGTH);
    EXPECT_FALSE(uart.ReadFrame(big.data(), -5, received));
    EXPECT_EQ(uart.Status(), UART_BAD_FRAME_LENGTH);
}

TEST(anlUart, AReadFromAVanishedDeviceIsStatus15)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TUart uart(pty.slavePath(), 9600);
    ASSERT_FALSE(uart.Closed()) << pty.slavePath().toStdString();
    // Closed only after the port has opened: the failure must come from the read, not from
    // opening.
    pty.closeMaster();
    char buf[406];
    int received = -1;
    EXPECT_FALSE(uart.ReadFrame(buf, 406, received));
    EXPECT_EQ(uart.Status(), UART_RECEIVE_ERROR);
    EXPECT_EQ(received, 0);
}

TEST(anlUart, AHeldOrMissingPortIsStatus4)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TUart holder(pty.slavePath(), 9600);
    ASSERT_FALSE(holder.Closed());

    // A failed open in the constructor still leaves a usable object, which is opened again further
    // down.
    TUart second(pty.slavePath(), 9600);
    EXPECT_TRUE(second.Closed());
    EXPECT_EQ(second.Status(), UART_OPEN_ERROR);
    TUart missing(QStringLiteral("/dev/no-such-serial-port"), 9600);
    EXPECT_TRUE(missing.Closed());
    EXPECT_EQ(missing.Status(), UART_OPEN_ERROR);

    // Once the holder lets go, the port opens.
    EXPECT_TRUE(holder.Close());
    EXPECT_TRUE(holder.Closed());
    EXPECT_TRUE(second.Open());
    EXPECT_EQ(second.Status(), UART_OK);
}

TEST(anlUart, OpenAndCloseAnalyserPort)
{
    // Declared first and so destroyed last, after the pairs below.
    AnalyserUartReset reset;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_FALSE(AnalyserUart);

    // The order of calls matters: closing before an object exists gives UART_NOT_OPENED, closing
    // one a second time gives UART_PORT_CLOSED.
    EXPECT_EQ(CloseAnalyserPort(), UART_NOT_OPENED);
    EXPECT_EQ(OpenAnalyserPort(pty.slavePath()), UART_OK);
    ASSERT_TRUE(AnalyserUart);
    EXPECT_EQ(AnalyserUart->Rate(), 9600);
    EXPECT_EQ(OpenAnalyserPort(pty.slavePath()), UART_ALREADY_OPEN);
    EXPECT_EQ(CloseAnalyserPort(), UART_OK);
    EXPECT_EQ(CloseAnalyserPort(), UART_PORT_CLOSED);

    // A closed object is reopened, on whichever device is given now.
    PtyPair other;
    ASSERT_TRUE(other.ok());
    EXPECT_EQ(OpenAnalyserPort(other.slavePath()), UART_OK);
    EXPECT_EQ(AnalyserUart->PortName(), other.slavePath());
    EXPECT_FALSE(AnalyserUart->Closed());
}

TEST(anlUart, OpenAnalyserPortOnAHeldPortKeepsAClosedObject)
{
    AnalyserUartReset reset;
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TUart holder(pty.slavePath(), 9600);
    ASSERT_FALSE(holder.Closed());

    EXPECT_EQ(OpenAnalyserPort(pty.slavePath()), UART_OPEN_ERROR);
    ASSERT_TRUE(AnalyserUart);
    EXPECT_TRUE(AnalyserUart->Closed());
    // UART_PORT_CLOSED rather than UART_NOT_OPENED shows that the failed open left its object
    // behind.
    EXPECT_EQ(CloseAnalyserPort(), UART_PORT_CLOSED);
}
