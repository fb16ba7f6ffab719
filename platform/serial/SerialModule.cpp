// The serial module: built apart and loaded by SerialPort and
// availablePorts at their first use.
#include "platform/serial/SerialBackend.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QSerialPortInfo>

#include <memory>

namespace platform::serial {

namespace {

// The backend over QSerialPort. QSerialPort holds its last error until it is cleared, so a failing
// call copies the text into m_error through fail() and clears the port, and the next call starts
// without a stale error.
class QtPort final : public PortBackend
{
public:
    QtPort() : m_port(std::make_unique<QSerialPort>()) {}
    ~QtPort() override
    {
        if (m_port->isOpen())
            m_port->close();
    }
    bool open(const QString &device) override;
    bool isOpen() const override { return m_port->isOpen(); }
    // The short name, not the path given to open: after "/dev/ttyS0" this is "ttyS0".
    QString device() const override { return m_port->portName(); }
    void setReadBufferSize(qint64 size) override { m_port->setReadBufferSize(size); }
    bool setLine8N1(qint32 baudRate) override;
    qint64 read(char *dest, qint64 count, int timeoutMs) override;
    bool purge() override;
    bool close() override;
    QString errorString() const override { return m_error; }
    void moveToThread(QThread *thread) override { m_port->moveToThread(thread); }

private:
    void fail(const QString &what);

    std::unique_ptr<QSerialPort> m_port;
    QString m_error;
};

void QtPort::fail(const QString &what)
{
    // The text must be taken before clearError, which resets it.
    m_error = what + QStringLiteral(": ") + m_port->errorString();
    m_port->clearError();
}

bool QtPort::open(const QString &device)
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

bool QtPort::setLine8N1(qint32 baudRate)
{
    // The chain stops at the first setting the port refuses, so the error text belongs to that
    // one.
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
    // Wipes whatever error the two calls above left, so that it is not taken for a failure later.
    m_port->clearError();
    return true;
}

// Collects bytes until `count` is reached or the time is up. With count 64, a limit of 100 ms and
// 10 bytes arriving, the first pass takes the 10, the next waits out the rest of the time, and 10
// is returned.
qint64 QtPort::read(char *dest, qint64 count, int timeoutMs)
{
    m_error.clear();
    if (!m_port->isOpen()) {
        m_error = QStringLiteral("port is not open");
        return -1;
    }
    // A negative time would make the deadline one that never expires, so it counts as 0: just the
    // bytes already buffered are taken.
    QDeadlineTimer deadline(timeoutMs > 0 ? timeoutMs : 0);
    qint64 got = 0;
    while (got < count) {
        if (m_port->bytesAvailable() == 0) {
            // Asked again on each pass, so the limit covers the whole read and not each wait.
            const qint64 left = deadline.remainingTime();
            if (left <= 0)
                break;
            if (!m_port->waitForReadyRead(int(left))) {
                // Running out of time is a normal end: the error is cleared and the bytes so far
                // are returned. Other errors give -1, even when some bytes were already stored in
                // `dest`.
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

bool QtPort::purge()
{
    if (!m_port->isOpen())
        return false;
    if (!m_port->clear(QSerialPort::AllDirections)) {
        fail(QStringLiteral("purge"));
        return false;
    }
    return true;
}

bool QtPort::close()
{
    if (!m_port->isOpen())
        return false;
    // The check below must see an error of this close, not an older one.
    m_port->clearError();
    m_port->close();
    if (m_port->error() != QSerialPort::NoError) {
        fail(QStringLiteral("close"));
        return false;
    }
    return true;
}

} // namespace
} // namespace platform::serial

// The caller owns the returned object. The name has to equal kNewPortSymbol, by which the program
// looks it up; C linkage keeps it unmangled.
extern "C" Q_DECL_EXPORT platform::serial::PortBackend *vellor_serial_new_port()
{
    return new platform::serial::QtPort;
}

extern "C" Q_DECL_EXPORT void vellor_serial_ports(std::vector<platform::serial::PortInfo> &ports)
{
    const auto found = QSerialPortInfo::availablePorts();
    ports.reserve(found.size());
    for (const QSerialPortInfo &info : found)
        ports.push_back({info.portName(), info.systemLocation(), info.description(), info.manufacturer()});
}
