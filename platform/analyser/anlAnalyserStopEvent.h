#pragma once
// An automatically resetting event: SetEvent wakes one waiter (or the next
// one to wait) and the event is clear again once that waiter has woken.

#include <QMutex>
#include <QWaitCondition>

class TAnalyserStopEvent
{
public:
    enum class WaitResult { Signaled, Timeout };

    void SetEvent();
    void ResetEvent();
    // Waits until the event is set or `timeoutMs` has passed.
    WaitResult WaitFor(int timeoutMs);

private:
    QMutex m_mutex;
    QWaitCondition m_condition;
    bool m_signaled = false;
};

// Ends the analyser's polling thread; lives as long as the program.
extern TAnalyserStopEvent AnalyserStopEvent;
