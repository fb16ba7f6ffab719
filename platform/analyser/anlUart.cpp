/*
 * Runs the analyser's serial port and records the outcome of opening, closing and reading as a
 * status code. Read fills the internal buffer, and ReadFrame adds the demand for an exact length
 * and copies the bytes out. OpenAnalyserPort and CloseAnalyserPort manage the one shared
 * AnalyserUart, which outlives a close and is reopened under a new name.
 */
#include "platform/analyser/anlUart.h"

#include <algorithm>

std::unique_ptr<TUart> AnalyserUart;

TUart::TUart(const QString &portName, int rate) : m_portName(portName), m_rate(rate)
{
    Open();
}

TUart::~TUart()
{
    if (!m_closed)
        Close();
}

// Closes the port again after a failed setup step, so a failed Open leaves m_closed true.
bool TUart::failOpen(int status)
{
    m_port.close();
    m_closed = true;
    m_status = status;
    return false;
}

bool TUart::Open()
{
    if (!m_closed)
        Close();
    if (!m_port.open(m_portName)) {
        m_status = UART_OPEN_ERROR;
        return false;
    }
    m_closed = false;
    // The queue kept on this side between reads stands for the driver's.
    if (m_bufferSize <= 0)
        return failOpen(UART_BUFFERS_ERROR);
    m_port.setReadBufferSize(m_bufferSize);
    // Every rate other than 9600 runs at 19200.
    if (!m_port.setLine8N1(m_rate == 9600 ? 9600 : 19200))
        return failOpen(UART_SET_PARAMS_ERROR);
    m_status = UART_OK;
    return true;
}

bool TUart::Close()
{
    // A failed close counts as an error only if the port is still open afterwards.
    if (!m_port.close() && m_port.isOpen()) {
        m_status = UART_CLOSE_ERROR;
        return false;
    }
    m_closed = true;
    m_status = UART_OK;
    return true;
}

bool TUart::Read(int count)
{
    m_bytesRead = 0;
    m_buffer.fill(0);
    // The buffer holds 1024 bytes; a larger count cannot be read into it.
    count = std::clamp(count, 0, kBufferSize);
    // For a frame of 406 bytes the limit is 2 * 406 + 100 = 912 ms.
    const qint64 n = m_closed ? -1 : m_port.read(m_buffer.data(), count, m_timeouts.ReadLimit(count));
    bool ok = n >= 0;
    if (ok) {
        m_bytesRead = int(n);
        m_status = UART_OK;
    } else {
        m_status = UART_RECEIVE_ERROR;
    }
    // Whatever arrived beyond this read is dropped, so leftovers do not shift the next frame.
    Purge();
    return ok;
}

bool TUart::ReadFrame(char *dest, int count, int &received)
{
    received = 0;
    if (!Read(count))
        return false;
    bool ok = true;
    // A count above 1024 was cut down in Read, so it ends here too. The bytes that did come are
    // still copied to dest.
    if (count < 0 || m_bytesRead != count) {
        m_status = UART_BAD_FRAME_LENGTH;
        ok = false;
    }
    std::copy_n(m_buffer.data(), m_bytesRead, dest);
    received = m_bytesRead;
    return ok;
}

void TUart::Purge()
{
    if (!m_closed)
        m_port.purge();
}

void TUart::MoveToThread(QThread *thread) { m_port.moveToThread(thread); }

int OpenAnalyserPort(const QString &portName)
{
    if (!AnalyserUart) {
        AnalyserUart = std::make_unique<TUart>(portName, 9600);
        return AnalyserUart->Closed() ? AnalyserUart->Status() : UART_OK;
    }
    if (!AnalyserUart->Closed())
        return UART_ALREADY_OPEN;
    AnalyserUart->SetPortName(portName);
    AnalyserUart->SetStatus(UART_OK);
    AnalyserUart->SetBufferSize(TUart::kBufferSize);
    AnalyserUart->Open();
    return AnalyserUart->Status();
}

int CloseAnalyserPort()
{
    if (!AnalyserUart)
        return UART_NOT_OPENED;
    if (AnalyserUart->Closed())
        return UART_PORT_CLOSED;
    AnalyserUart->Close();
    return AnalyserUart->Status() != UART_OK ? UART_CLOSE_ERROR : UART_OK;
}
