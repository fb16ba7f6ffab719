/*
 * Polls the analyser's port from a thread of its own: Start passes the port to the new thread, run
 * alternates a wait on AnalyserStopEvent with one Poll, and Stop sets that event and joins the
 * thread.
 */
#include "platform/analyser/anlMicrosTestThread.h"

#include "platform/analyser/anlAnalyserStopEvent.h"
#include "platform/analyser/anlUart.h"

#include <array>

TMicrosTestThread::TMicrosTestThread(TUart *port, int periodMs, QObject *parent)
    : QThread(parent), m_port(port), m_periodMs(periodMs), m_owner(nullptr)
{
}

TMicrosTestThread::~TMicrosTestThread() { Stop(); }

void TMicrosTestThread::Start()
{
    // m_owner stays set after the thread ends, so a second Start does nothing.
    if (isRunning() || m_owner)
        return;
    m_owner = QThread::currentThread();
    if (m_port)
        m_port->MoveToThread(this);
    start();
}

void TMicrosTestThread::Stop()
{
    if (!isRunning())
        return;
    AnalyserStopEvent.SetEvent();
    wait();
}

std::optional<int> TMicrosTestThread::Poll(TUart *port)
{
    std::array<char, kFrameSize> frame{};
    if (!port)
        return std::nullopt;
    int received = 0;
    // A frame that was read is not looked at.
    if (port->ReadFrame(frame.data(), kFrameSize, received))
        return std::nullopt;
    return port->Status();
}

void TMicrosTestThread::run()
{
    for (;;) {
        // The wait is also the pause between polls, so the first read comes one period after the
        // start.
        if (AnalyserStopEvent.WaitFor(m_periodMs) == TAnalyserStopEvent::WaitResult::Signaled)
            break;
        if (const std::optional<int> status = Poll(m_port))
            emit analyserStatus(*status, 0);
    }
    if (m_port)
        m_port->MoveToThread(m_owner);
}
