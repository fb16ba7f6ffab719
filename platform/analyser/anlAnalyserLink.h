#pragma once
// What the initial-values window does with the analyser link: choosing a
// port stops the polling and frees the old port, opens the new one and
// polls it; closing the window stops the polling and frees the port.
// The window shows a failed choice's UartStatusText itself.

#include <QObject>
#include <QString>
#include <memory>

class TMicrosTestThread;

class TAnalyserLink : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultPeriod = 500;

    explicit TAnalyserLink(QObject *parent = nullptr);
    // Releases the port.
    ~TAnalyserLink() override;

    int Period() const { return m_periodMs; }
    void SetPeriod(int periodMs) { m_periodMs = periodMs; }

    // The status of opening `device` (0 when polling started).
    int ChoosePort(const QString &device);
    // Stops the polling, closes and frees AnalyserUart.
    void Release();

    bool Polling() const;

signals:
    // A failed read of the polling thread, received in this object's thread.
    void analyserStatus(int status, int lParam);

private:
    void stopPolling();

    std::unique_ptr<TMicrosTestThread> m_thread;
    int m_periodMs = kDefaultPeriod;
};
