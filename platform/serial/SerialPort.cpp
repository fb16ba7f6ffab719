/*
 * Passes the port calls on to a backend that the serial module makes at the first open. Until
 * then, calls that need a port fail with a text in m_error, while the buffer size and the thread
 * are remembered and applied once the backend exists. The backend then stays for the object's
 * lifetime, through any number of closes and opens.
 */
#include "platform/serial/SerialPort.h"
#include "platform/serial/SerialBackend.h"
#include "platform/serial/SerialModule.h"

#include <QThread>

namespace platform::serial {

module::Module &serialModule()
{
    // Built at the first call and shared by everything that uses the module, the port list
    // included.
    static module::Module serial("последовательных портов", VELLOR_SERIAL_MODULE_NAME, VELLOR_SERIAL_MODULE_PATH);
    return serial;
}

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() = default;

bool SerialPort::open(const QString &device)
{
    if (!m_backend) {
        const auto make = serialModule().entry<NewPortFunction>(kNewPortSymbol);
        if (!make) {
            m_error = device + QStringLiteral(": ") + serialModule().error();
            return false;
        }
        m_backend.reset(make());
        if (m_bufferSize)
            m_backend->setReadBufferSize(m_bufferSize);
        // The new backend belongs to the thread running this open, so it is moved just when
        // moveToThread named another.
        if (m_thread && m_thread != QThread::currentThread())
            m_backend->moveToThread(m_thread);
    }
    return m_backend->open(device);
}

bool SerialPort::isOpen() const { return m_backend && m_backend->isOpen(); }

QString SerialPort::device() const { return m_backend ? m_backend->device() : QString(); }

void SerialPort::setReadBufferSize(qint64 size)
{
    m_bufferSize = size;
    if (m_backend)
        m_backend->setReadBufferSize(size);
}

bool SerialPort::setLine8N1(qint32 baudRate)
{
    if (!m_backend) {
        m_error = QStringLiteral("port is not open");
        return false;
    }
    return m_backend->setLine8N1(baudRate);
}

qint64 SerialPort::read(char *dest, qint64 count, int timeoutMs)
{
    if (!m_backend) {
        m_error = QStringLiteral("port is not open");
        return -1;
    }
    return m_backend->read(dest, count, timeoutMs);
}

bool SerialPort::purge() { return m_backend && m_backend->purge(); }

bool SerialPort::close() { return m_backend && m_backend->close(); }

// Once there is a backend its text counts, and m_error is no longer looked at.
QString SerialPort::errorString() const { return m_backend ? m_backend->errorString() : m_error; }

void SerialPort::moveToThread(QThread *thread)
{
    m_thread = thread;
    if (m_backend)
        m_backend->moveToThread(thread);
}

} // namespace platform::serial
