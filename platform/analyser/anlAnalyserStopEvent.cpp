/*
 * Implements a timed wait on a flag under a mutex. The flag stays set until a waiter takes it, so
 * an event set before WaitFor is not lost.
 */
#include "platform/analyser/anlAnalyserStopEvent.h"

#include <QDeadlineTimer>
#include <QMutexLocker>

TAnalyserStopEvent AnalyserStopEvent;

void TAnalyserStopEvent::SetEvent()
{
    QMutexLocker lock(&m_mutex);
    m_signaled = true;
    m_condition.wakeOne();
}

void TAnalyserStopEvent::ResetEvent()
{
    QMutexLocker lock(&m_mutex);
    m_signaled = false;
}

TAnalyserStopEvent::WaitResult TAnalyserStopEvent::WaitFor(int timeoutMs)
{
    QMutexLocker lock(&m_mutex);
    // A single deadline covers all rounds of the loop, so spurious wake-ups cannot lengthen the
    // wait.
    QDeadlineTimer deadline(timeoutMs);
    // Loop: a wake-up may come without the event (spurious) or too early.
    while (!m_signaled) {
        if (!m_condition.wait(&m_mutex, deadline))
            break;
    }
    if (!m_signaled)
        return WaitResult::Timeout;
    m_signaled = false;
    return WaitResult::Signaled;
}
