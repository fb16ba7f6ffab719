// The one way the program shows a message box or asks the user something:
// boxes, text input, file and folder choosers. The process has one current
// MessageService: the program's default, which the programs make the real
// Qt dialogs at start-up (platform/ui/QtMessageService.h,
// installQtMessageService); tests install a scripted one
// (platform/ui/testkit/ScriptedMessages.h) that records and answers.
// No widgets here (library platform_ui_messages), yet it shows boxes: what
// routines hand back is in platform/ui/MessageTypes.h, and a window shows it
// through this facade.
#pragma once

#include "platform/ui/MessageTypes.h"

#include <QString>
#include <optional>

namespace platform::ui {

class MessageService
{
public:
    virtual ~MessageService();
    // The button the user pressed; closing the box counts as Cancel when the
    // box has it, else No, else the default button.
    virtual MessageButton show(const Message &message) = 0;
    // The text typed, or nothing when the user cancelled.
    virtual std::optional<QString> inputText(const InputRequest &request) = 0;
    // The full path chosen, or nothing when the user cancelled.
    virtual std::optional<QString> chooseFile(const FileRequest &request) = 0;
};

// The current service (the program's default unless another one is
// installed; without a default, boxes go to the log and count as closed).
MessageService &messages();
// Installs `service` (not owned); nullptr brings back the default.
// Returns the service that was current before.
MessageService *setMessageService(MessageService *service);
// The program's default service (not owned), e.g. the Qt dialogs.
void setDefaultMessageService(MessageService *service);

// The button that stands for "closed without an answer" in a box with
// these buttons (see MessageService::show).
MessageButton escapeButton(MessageButtons buttons, MessageButton defaultButton);
// The effective default button of a box.
MessageButton effectiveDefault(MessageButtons buttons, MessageButton defaultButton);

// Shows `message` with the current service: what a window hands windowless
// code as its ShowBox, and how it shows a box that code returned.
MessageButton showBox(const Message &message);

// Short forms of the boxes the program shows most.
void information(const QString &text, const QString &caption = kInformationCaption);
void warning(const QString &text, const QString &caption = kWarningCaption);
void error(const QString &text, const QString &caption = kErrorCaption);
// Yes/No question with a question icon; true on Yes.
bool confirm(const QString &text, const QString &caption = kConfirmCaption,
             MessageButton defaultButton = MessageButton::Yes);
// Yes/No question; Yes or No.
MessageButton askYesNo(const QString &text, const QString &caption = kConfirmCaption,
                       MessageButton defaultButton = MessageButton::Yes,
                       MessageIcon icon = MessageIcon::Question);
// Yes/No/Cancel question; Yes, No or Cancel.
MessageButton askYesNoCancel(const QString &text,
                             const QString &caption = kConfirmCaption,
                             MessageButton defaultButton = MessageButton::Yes,
                             MessageIcon icon = MessageIcon::Question);
std::optional<QString> inputText(const QString &caption, const QString &prompt,
                                 const QString &text = QString());
std::optional<QString> openFile(const QString &caption, const QString &directory,
                                const QString &filter = QString(),
                                const QString &fileName = QString());
std::optional<QString> saveFile(const QString &caption, const QString &directory,
                                const QString &filter = QString(),
                                const QString &fileName = QString(),
                                const QString &defaultSuffix = QString());
std::optional<QString> chooseFolder(const QString &caption,
                                    const QString &directory = QString());

} // namespace platform::ui
