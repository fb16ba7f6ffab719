// The message facade's implementation for the running program: Qt dialogs
// with Russian button texts.
#pragma once

#include "platform/ui/Messages.h"

namespace platform::ui {

class QtMessageService : public MessageService
{
public:
    MessageButton show(const Message &message) override;
    std::optional<QString> inputText(const InputRequest &request) override;
    std::optional<QString> chooseFile(const FileRequest &request) override;

    // "Файлы DBF|*.dbf;*.DBF|Все файлы|*.*" -> "Файлы DBF (*.dbf *.DBF);;Все файлы (*.*)"
    static QString qtFilter(const QString &filter);
    static QString buttonText(MessageButton button);
};

// Makes the Qt dialogs the program's default message service; the programs
// call it first thing after creating the application.
void installQtMessageService();

} // namespace platform::ui
