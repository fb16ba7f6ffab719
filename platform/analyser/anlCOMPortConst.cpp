/*
 * Turns the status codes of the analyser's port into Russian sentences for the user, by a single
 * switch that keeps no state.
 */
#include "platform/analyser/anlCOMPortConst.h"

QString UartStatusText(int status)
{
    // The status is a plain int, so the compiler cannot warn about a constant without a case. A
    // new code needs its sentence here, or it gets the general one at the end.
    switch (status) {
    // Success has a sentence too, so a caller that reports only failures must compare with UART_OK
    // itself.
    case UART_OK: return QStringLiteral("Успешная операция.");
    case UART_NOT_OPENED:
        return QStringLiteral("Коммуникационный порт не открыт (и не делалось попытки открыть).");
    case UART_CLOSED: return QStringLiteral("Коммуникационный порт закрыт.");
    case UART_ALREADY_OPEN: return QStringLiteral("Коммуникационный порт уже открыт.");
    // One code stands for both a busy and an absent port, hence the two causes in the text.
    case UART_OPEN_ERROR:
        return QStringLiteral("Ошибка открытия порта. Возможно, порт занят другим приложением "
                              "или физически отсутствует.");
    case UART_BUFFERS_ERROR:
        return QStringLiteral("Ошибка установки буферов ввода-вывода последовательного порта.");
    case UART_GET_PARAMS_ERROR: return QStringLiteral("Ошибка получения параметров порта.");
    case UART_SET_PARAMS_ERROR: return QStringLiteral("Ошибка установки параметров порта.");
    case UART_TIMEOUTS_ERROR:
        return QStringLiteral("Ошибка установки таймаута последовательного порта.");
    case UART_PORT_CLOSED: return QStringLiteral("Последовательный порт закрыт.");
    case UART_CLOSE_ERROR: return QStringLiteral("Ошибка закрытия последовательного порта.");
    case UART_QUEUE_ERROR:
        return QStringLiteral("Ошибка внесения запроса в очередь запросов сервера.");
    case UART_BAD_COMMAND: return QStringLiteral("Некорректная команда.");
    case UART_COMMAND_ERROR: return QStringLiteral("Ошибка выполнения команды.");
    case UART_SEND_ERROR: return QStringLiteral("Ошибка передачи.");
    case UART_RECEIVE_ERROR: return QStringLiteral("Ошибка приема.");
    case UART_BAD_CHECKSUM: return QStringLiteral("Неверная контрольная сумма.");
    case UART_BAD_ANSWER: return QStringLiteral("Неверный ответ системы.");
    case UART_BAD_FRAME_LENGTH: return QStringLiteral("Неверная длина принятого кадра.");
    case UART_SERVER_ERROR: return QStringLiteral("Внутренняя ошибка сервера.");
    case UART_ABORTED: return QStringLiteral("Выполнение команды прервано.");
    // Any number not listed above ends here, so the result is never empty.
    default: return QStringLiteral("Нештатная ситуация.");
    }
}
