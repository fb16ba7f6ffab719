#pragma once
// The analyser's polling thread: every period it reads one frame from the
// port and reports a failed or short read by analyserStatus (the old
// window message WM_ANALYSER_STATUS). It ends when AnalyserStopEvent is set.
// Frames that were read are not looked at.

#include <QThread>
#include <optional>

class TUart;

class TMicrosTestThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kFrameSize = 406;

    // Connect to analyserStatus, then Start().
    TMicrosTestThread(TUart *port, int periodMs, QObject *parent = nullptr);
    // Stops the thread first when it still runs.
    ~TMicrosTestThread() override;

    // Hands the port to this thread and starts polling; the port comes back
    // to the calling thread when polling ends, and until then only this
    // thread touches it. Call it once, from the thread that holds the port.
    void Start();
    // Sets AnalyserStopEvent and waits for the thread's end.
    void Stop();

    int Period() const { return m_periodMs; }

    // One polling step on `port`: the status to report when the frame could
    // not be read whole, nothing when it was.
    static std::optional<int> Poll(TUart *port);

signals:
    // Queued to receivers in other threads; lParam is always 0.
    void analyserStatus(int status, int lParam);

protected:
    void run() override;

private:
    TUart *m_port;
    int m_periodMs;
    QThread *m_owner;
};
