/*
 * Keeps the polling thread and the shared AnalyserUart port in step. ChoosePort drops the old
 * pair, and only a port that opened with UART_OK gets a new thread. The destructor goes through
 * Release as well, so no thread outlives its port.
 */
#include "platform/analyser/anlAnalyserLink.h"

#include "platform/analyser/anlMicrosTestThread.h"
#include "platform/analyser/anlUart.h"

TAnalyserLink::TAnalyserLink(QObject *parent) : QObject(parent) {}

TAnalyserLink::~TAnalyserLink() { Release(); }

bool TAnalyserLink::Polling() const { return m_thread && m_thread->isRunning(); }

void TAnalyserLink::stopPolling()
{
    if (m_thread) {
        m_thread->Stop();
        m_thread.reset();
    }
}

void TAnalyserLink::Release()
{
    // The thread reads through the port: it ends before the port goes.
    stopPolling();
    if (AnalyserUart) {
        CloseAnalyserPort();
        AnalyserUart.reset();
    }
}

int TAnalyserLink::ChoosePort(const QString &device)
{
    Release();
    const int status = OpenAnalyserPort(device);
    if (status == UART_OK && !m_thread) {
        m_thread = std::make_unique<TMicrosTestThread>(AnalyserUart.get(), m_periodMs);
        // Connected before Start, so that a failure of the very first read is reported too.
        connect(m_thread.get(), &TMicrosTestThread::analyserStatus, this,
                &TAnalyserLink::analyserStatus);
        m_thread->Start();
    }
    return status;
}
