#pragma once
// The analyser's serial port: opened at creation, 8 data bits, no parity,
// one stop bit; every operation leaves its status code (anlCOMPortConst.h).
// Also the program's single port object and the routines that open and
// close it.

#include "platform/analyser/anlCOMPortConst.h"
#include "platform/serial/SerialPort.h"

#include <QString>
#include <array>
#include <memory>

class QThread;

// Read time limits in the shape of the old serial driver's: a read of n
// bytes may take ReadTotalMultiplier * n + ReadTotalConstant milliseconds.
struct TUartTimeouts
{
    int ReadInterval = 0;
    // 2 ms a byte (a byte takes about 1.04 ms at 9600 bauds) so that a whole
    // frame fits in the limit; with 0 no frame of 406 bytes could ever be read.
    int ReadTotalMultiplier = 2;
    int ReadTotalConstant = 100;
    int WriteTotalMultiplier = 0;
    int WriteTotalConstant = 0;

    int ReadLimit(int count) const { return ReadTotalMultiplier * count + ReadTotalConstant; }
};

class TUart
{
public:
    static constexpr int kBufferSize = 1024;

    // Opens the port at once; see Status() and Closed() for the outcome.
    TUart(const QString &portName, int rate);
    ~TUart();
    TUart(const TUart &) = delete;
    TUart &operator=(const TUart &) = delete;

    bool Open();
    bool Close();
    // Reads up to `count` bytes (at most the buffer's 1024) into the buffer.
    bool Read(int count);
    // Reads exactly `count` bytes into `dest`; fewer is status 18.
    bool ReadFrame(char *dest, int count, int &received);
    // Drops what waits in both directions.
    void Purge();

    // The device path ("/dev/ttyS0"), in place of "COM" and a number.
    const QString &PortName() const { return m_portName; }
    void SetPortName(const QString &portName) { m_portName = portName; }
    int Rate() const { return m_rate; }
    bool Closed() const { return m_closed; }
    int Status() const { return m_status; }
    void SetStatus(int status) { m_status = status; }
    int BufferSize() const { return m_bufferSize; }
    void SetBufferSize(int size) { m_bufferSize = size; }
    const char *Buffer() const { return m_buffer.data(); }
    int BytesRead() const { return m_bytesRead; }
    const TUartTimeouts &Timeouts() const { return m_timeouts; }
    void SetTimeouts(const TUartTimeouts &timeouts) { m_timeouts = timeouts; }

    // Hands the port to the thread that reads it next; call it from the
    // thread that has it now.
    void MoveToThread(QThread *thread);

private:
    bool failOpen(int status);

    QString m_portName;
    int m_rate = 0;
    platform::serial::SerialPort m_port;
    bool m_closed = true;
    int m_status = UART_OK;
    int m_bufferSize = kBufferSize;
    std::array<char, kBufferSize> m_buffer{};
    int m_bytesRead = 0;
    TUartTimeouts m_timeouts;
};

// The program's port object; empty until the first OpenAnalyserPort.
extern std::unique_ptr<TUart> AnalyserUart;

// Opens AnalyserUart on the device (creating it at 9600 bauds when there
// is none); the status code, 3 when it is open already.
int OpenAnalyserPort(const QString &portName);
// Closes AnalyserUart: 1 without an object, 9 when it is closed, 10 when
// closing fails, else 0.
int CloseAnalyserPort();
