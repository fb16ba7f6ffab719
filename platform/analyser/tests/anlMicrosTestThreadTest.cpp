/*
 * Exercises the stop event, a single polling step and the whole link, with a pseudo-terminal pair
 * in the analyser's place. Poll is called directly where the exact status matters, while
 * TAnalyserLink runs the real thread and its signals are gathered by a spy. The stop event and
 * AnalyserUart are shared by the whole program, so tests reset the one and release the other.
 */
#include "platform/analyser/anlAnalyserLink.h"
#include "platform/analyser/anlAnalyserStopEvent.h"
#include "platform/analyser/anlMicrosTestThread.h"
#include "platform/analyser/anlUart.h"
#include "platform/serial/SerialPort.h"
#include "platform/serial/testing/PtyPair.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using platform::serial::testing::PtyPair;

namespace {

// Waits until the spy holds `count` signals, at most `ms` for each.
bool waitFor(QSignalSpy &spy, int count, int ms = 5000)
{
    // Signals that came before the call count too. Waiting runs an event loop, which signals
    // queued from the polling thread need for delivery.
    while (spy.count() < count)
        if (!spy.wait(ms))
            return false;
    return true;
}

} // namespace

TEST(anlMicrosTestThread, StopEventResetsWhenAWaiterWakes)
{
    AnalyserStopEvent.ResetEvent();
    EXPECT_EQ(AnalyserStopEvent.WaitFor(0), TAnalyserStopEvent::WaitResult::Timeout);
    AnalyserStopEvent.SetEvent();
    EXPECT_EQ(AnalyserStopEvent.WaitFor(0), TAnalyserStopEvent::WaitResult::Signaled);
    // The wait before this one used up the signal, so one SetEvent ends one wait.
    EXPECT_EQ(AnalyserStopEvent.WaitFor(0), TAnalyserStopEvent::WaitResult::Timeout);
}

TEST(anlMicrosTestThread, PollReportsNothingForAFrameAndTheStatusForEveryFailedRead)
{
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TUart uart(pty.slavePath(), 9600);
    ASSERT_FALSE(uart.Closed());

    // Exactly 406 bytes make a whole frame; their content does not matter to Poll.
    ASSERT_TRUE(pty.send(QByteArray(TMicrosTestThread::kFrameSize, 'x')));
    EXPECT_EQ(TMicrosTestThread::Poll(&uart), std::nullopt);

    // The analyser is silent: every poll reports a short frame.
    EXPECT_EQ(TMicrosTestThread::Poll(&uart), std::optional<int>(UART_BAD_FRAME_LENGTH));
    EXPECT_EQ(TMicrosTestThread::Poll(&uart), std::optional<int>(UART_BAD_FRAME_LENGTH));

    // With the other end gone the read itself fails, which gives status 15 instead of the 18 of a
    // short frame.
    pty.closeMaster();
    EXPECT_EQ(TMicrosTestThread::Poll(&uart), std::optional<int>(UART_RECEIVE_ERROR));
    EXPECT_EQ(TMicrosTestThread::Poll(nullptr), std::nullopt);
}

TEST(anlMicrosTestThread, ChosenPortIsPolledUntilReleased)
{
    AnalyserStopEvent.ResetEvent();
    PtyPair pty;
    ASSERT_TRUE(pty.ok());
    TAnalyserLink link;
    // Shortens only the pause between polls; a silent read may still take up to 2 * 406 + 100 =
    // 912 ms, well within the 5000 ms waitFor allows for each signal.
    link.SetPeriod(10);
    QSignalSpy status(&link, &TAnalyserLink::analyserStatus);

    ASSERT_EQ(link.ChoosePort(pty.slavePath()), UART_OK);
    EXPECT_TRUE(link.Polling());
    ASSERT_TRUE(waitFor(status, 2));
    EXPECT_EQ(status.at(0).at(0).toInt(), UART_BAD_FRAME_LENGTH);
    EXPECT_EQ(status.at(1).at(0).toInt(), UART_BAD_FRAME_LENGTH);
    EXPECT_EQ(status.at(0).at(1).toInt(), 0);

    link.Release();
    EXPECT_FALSE(link.Polling());
    EXPECT_FALSE(AnalyserUart);
    // The port is really closed: someone else can open it now.
    platform::serial::SerialPort other;
    EXPECT_TRUE(other.open(pty.slavePath()));
}

TEST(anlMicrosTestThread, ChoosingAnotherPortStopsThePollingOfTheFirst)
{
    AnalyserStopEvent.ResetEvent();
    PtyPair first, second;
    ASSERT_TRUE(first.ok() && second.ok());
    TAnalyserLink link;
    link.SetPeriod(10);
    ASSERT_EQ(link.ChoosePort(first.slavePath()), UART_OK);
    ASSERT_EQ(link.ChoosePort(second.slavePath()), UART_OK);
    EXPECT_TRUE(link.Polling());
    EXPECT_EQ(AnalyserUart->PortName(), second.slavePath());
    // Besides proving that the first port was let go, this object holds it to the end of the test,
    // which makes the next choice of it fail.
    platform::serial::SerialPort other;
    EXPECT_TRUE(other.open(first.slavePath()));

    // A held port: its status, no polling, and the closed object stays.
    ASSERT_EQ(link.ChoosePort(first.slavePath()), UART_OPEN_ERROR);
    EXPECT_FALSE(link.Polling());
    ASSERT_TRUE(AnalyserUart);
    EXPECT_TRUE(AnalyserUart->Closed());
    // Release also removes an object whose port never opened.
    link.Release();
    EXPECT_FALSE(AnalyserUart);
}
