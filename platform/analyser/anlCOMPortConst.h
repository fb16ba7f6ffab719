#pragma once
// Status codes of the analyser's serial port (TUart) with their texts, and
// the message number the polling thread reports failed reads under.

#include <QString>

enum TUartStatus : int {
    UART_OK = 0,
    UART_NOT_OPENED = 1,
    UART_CLOSED = 2,
    UART_ALREADY_OPEN = 3,
    UART_OPEN_ERROR = 4,
    UART_BUFFERS_ERROR = 5,
    UART_GET_PARAMS_ERROR = 6,
    UART_SET_PARAMS_ERROR = 7,
    UART_TIMEOUTS_ERROR = 8,
    UART_PORT_CLOSED = 9,
    UART_CLOSE_ERROR = 10,
    UART_QUEUE_ERROR = 11,
    UART_BAD_COMMAND = 12,
    UART_COMMAND_ERROR = 13,
    UART_SEND_ERROR = 14,
    UART_RECEIVE_ERROR = 15,
    UART_BAD_CHECKSUM = 16,
    UART_BAD_ANSWER = 17,
    UART_BAD_FRAME_LENGTH = 18,
    UART_SERVER_ERROR = 22,
    UART_BREAK = 25,
    UART_ABORTED = 33,
};

// WM_USER + 514: the polling thread's report of a failed read (word
// parameter: the port's status, long parameter 0). Here it travels as
// TMicrosTestThread::analyserStatus.
constexpr unsigned WM_ANALYSER_STATUS = 1024 + 514;

// The text of a status code; "Нештатная ситуация." for a code without one.
QString UartStatusText(int status);
