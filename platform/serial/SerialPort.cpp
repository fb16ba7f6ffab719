#include "platform/serial/SerialPort.h"

#include <QDeadlineTimer>
#include <QSerialPort>

namespace platform::serial {

SerialPort::SerialPort() : m_port(std::make_unique<QSerialPort>()) {}

SerialPort::~SerialPort()
{
    if (m_port->isOpen())
        m_port->close();
}

void SerialPort::fail(const QString &what)
{
    m_error = what + QStringLiteral(": ") + m_port->errorString();
    m_port->clearError();
}

bool SerialPort::open(const QString &device)
{
    m_error.clear();
    if (m_port->isOpen())
        m_port->close();
    m_port->clearError();
    m_port->setPortName(device);
    if (!m_port->open(QIODevice::ReadWrite)) {
        fail(device);
        return false;
    }
    return true;
}

bool SerialPort::isOpen() const { return m_port->isOpen(); }

QString SerialPort::device() const { return m_port->portName(); }

void SerialPort::setReadBufferSize(qint64 size) { m_port->setReadBufferSize(size); }

bool SerialPort::setLine8N1(qint32 baudRate)
{
    if (!m_port->setBaudRate(baudRate) || !m_port->setDataBits(QSerialPort::Data8)
        || !m_port->setParity(QSerialPort::NoParity)
        || !m_port->setStopBits(QSerialPort::OneStop)
        || !m_port->setFlowControl(QSerialPort::NoFlowControl)) {
        fail(QStringLiteral("line settings"));
        return false;
    }
    // Pseudo-terminals and some adapters have no modem lines: not an error.
    m_port->setDataTerminalReady(false);
    m_port->setRequestToSend(false);
    m_port->clearError();
    return true;
}

qint64 SerialPort::read(char *dest, qint64 count, int timeoutMs)
{
    m_error.clear();
    if (!m_port->isOpen()) {
        m_error = QStringLiteral("port is not open");
        return -1;
    }
    QDeadlineTimer deadline(timeoutMs > 0 ? timeoutMs : 0);
    qint64 got = 0;
    while (got < count) {
        if (m_port->bytesAvailable() == 0) {
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                break;
            if (!m_port->waitForReadyRead(int(left))) {
                if (m_port->error() == QSerialPort::TimeoutError) {
                    m_port->clearError();
                    break;
                }
                fail(QStringLiteral("read"));
                return -1;
            }
        }
        const qint64 n = m_port->read(dest + got, count - got);
        if (n < 0) {
            fail(QStringLiteral("read"));
            return -1;
        }
        got += n;
    }
    return got;
}

bool SerialPort::purge()
{
    if (!m_port->isOpen())
        return false;
    if (!m_port->clear(QSerialPort::AllDirections)) {
        fail(QStringLiteral("purge"));
        return false;
    }
    return true;
}

bool SerialPort::close()
{
    if (!m_port->isOpen())
        return false;
    m_port->clearError();
    m_port->close();
    if (m_port->error() != QSerialPort::NoError) {
        fail(QStringLiteral("close"));
        return false;
    }
    return true;
}

void SerialPort::moveToThread(QThread *thread) { m_port->moveToThread(thread); }

} // namespace platform::serial
