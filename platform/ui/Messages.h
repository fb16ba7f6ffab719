// The one way the program shows a message box or asks the user something:
// boxes, text input, file and folder choosers. The process has one current
// MessageService: the program's default, which the programs make the real
// Qt dialogs at start-up (platform/ui/QtMessageService.h,
// installQtMessageService); tests install a scripted one
// (platform/ui/testkit/ScriptedMessages.h) that records and answers.
// No widgets here (library platform_ui_messages): windowless code shows
// its boxes through this facade without linking Qt Widgets.
#pragma once

#include <QFlags>
#include <QString>
#include <optional>

class QWidget;

namespace platform::ui {

enum class MessageIcon { None, Information, Warning, Error, Question };

enum class MessageButton : unsigned {
    NoButton = 0,
    Ok = 0x01,
    Cancel = 0x02,
    Yes = 0x04,
    No = 0x08,
    Abort = 0x10,
    Retry = 0x20,
    Ignore = 0x40,
};
Q_DECLARE_FLAGS(MessageButtons, MessageButton)

// Defined once: as inline constants every file including this header
// had its own initialiser of them run at load.
extern const QString kErrorCaption; // "Ошибка"
extern const QString kConfirmCaption; // "Подтверждение"
extern const QString kInformationCaption; // "Информация"
extern const QString kWarningCaption; // "Предупреждение"

// A message box. With no default button (or one the box lacks) the first of
// its buttons in the order Ok, Abort, Retry, Ignore, Yes, No, Cancel is the
// default, as on the old platform.
struct Message
{
    QString caption;
    QString text;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButton::Ok;
    MessageButton defaultButton = MessageButton::NoButton;
    QWidget *parent = nullptr; // nullptr: the active window
};

struct InputRequest
{
    QString caption;
    QString prompt;
    QString text;      // shown, selected, at the start
    QWidget *parent = nullptr;
    bool secret = false; // a password: what is typed is not shown
};

enum class FileChooser { Open, Save, Folder };

struct FileRequest
{
    FileChooser kind = FileChooser::Open;
    QString caption;
    QString directory;   // folder to start in
    QString fileName;    // file name offered at the start
    // Filter in the old form "description|masks|description|masks",
    // masks separated by ';' (e.g. "Файлы DBF|*.dbf;*.DBF|Все файлы|*.*").
    QString filter;
    QString defaultSuffix; // added to a saved name that has none ("dbf")
    QWidget *parent = nullptr;
};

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

Q_DECLARE_OPERATORS_FOR_FLAGS(platform::ui::MessageButtons)
