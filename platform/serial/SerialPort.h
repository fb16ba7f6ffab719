#pragma once
// A serial port opened for reading and writing, exclusively (a lock file
// keeps out every other opener, in this process or another). Reads block
// up to a time limit, so they can run on a worker thread; the port may be
// used by one thread at a time, the one it was last moved to. Qt's serial
// port library is a module loaded at the first open (SerialBackend.h).

#include <QString>
#include <QtGlobal>
#include <memory>

class QThread;

namespace platform::serial {

class PortBackend;

class SerialPort
{
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    // Opens `device` (a path such as "/dev/ttyS0"); false when it is missing,
    // held by someone else or cannot be opened. Closes an open port first.
    bool open(const QString &device);
    bool isOpen() const;
    QString device() const;

    // Bytes this side keeps for the port between reads (the rest waits in
    // the driver); 0 is unlimited.
    void setReadBufferSize(qint64 size);
    // Sets the rate with 8 data bits, no parity, one stop bit and no flow
    // control, and drops DTR and RTS where the device has those lines.
    bool setLine8N1(qint32 baudRate);

    // Reads up to `count` bytes into `dest`, waiting at most `timeoutMs` in
    // all; the number read (fewer when the time ran out), or -1 when the
    // port failed.
    qint64 read(char *dest, qint64 count, int timeoutMs);
    // Drops what waits in both directions.
    bool purge();
    // False when the port was not open or failed while closing; the port is
    // closed afterwards either way.
    bool close();

    // Text of the last failure.
    QString errorString() const;

    // Hands the port to `thread`; call it from the thread that uses the port now.
    void moveToThread(QThread *thread);

private:
    std::unique_ptr<PortBackend> m_backend;       // made at the first open
    QString m_error;                              // why there is none
    qint64 m_bufferSize = 0;
    QThread *m_thread = nullptr;
};

} // namespace platform::serial
