/*
 * Routes each box, text prompt and file chooser to one process-wide service and holds the rules
 * for default and closing buttons. The free functions fill a request and pass it to messages(),
 * which picks the installed service, else the program's default, else one that only logs. Other
 * builders just return a filled message for a window to show later. The two service pointers are
 * plain globals without a lock or ownership, so a service must outlive its installation.
 */
#include "platform/ui/Messages.h"

#include <QDebug>

#include <array>

namespace platform::ui {

// The extern declarations in the header give these constants external linkage; a const at
// namespace scope would otherwise be private to this file.
const QString kErrorCaption = QStringLiteral("Ошибка");
const QString kConfirmCaption = QStringLiteral("Подтверждение");
const QString kInformationCaption = QStringLiteral("Информация");
const QString kWarningCaption = QStringLiteral("Предупреждение");

namespace {

// Kept apart so that removing an installed service uncovers the default again, and the default can
// change while another service is in force.
MessageService *g_current = nullptr;
MessageService *g_default = nullptr;

// Before a program installs its dialogs (and in a tool that has none): the
// box goes to the log and counts as closed, a question as cancelled.
class LoggedMessages : public MessageService
{
public:
    MessageButton show(const Message &m) override
    {
        qWarning().noquote() << m.caption << ':' << m.text;
        // A question with Yes and No is thus answered No, and a box with only Ok is answered Ok.
        return escapeButton(m.buttons, m.defaultButton);
    }
    std::optional<QString> inputText(const InputRequest &) override { return std::nullopt; }
    std::optional<QString> chooseFile(const FileRequest &) override { return std::nullopt; }
};

// Built on first use, so a box raised before any service is set still has somewhere to go.
MessageService &fallback()
{
    static LoggedMessages service;
    return service;
}

// This order decides the default and differs from the flags' numeric order, where Cancel (0x02)
// would come before Yes (0x04).
constexpr std::array kDefaultOrder{MessageButton::Ok,  MessageButton::Abort, MessageButton::Retry,
                                   MessageButton::Ignore, MessageButton::Yes, MessageButton::No,
                                   MessageButton::Cancel};

} // namespace

MessageService::~MessageService() = default;

MessageService &messages()
{
    // Looked up on each call, so a newly installed service takes effect with the next box.
    if (g_current)
        return *g_current;
    return g_default ? *g_default : fallback();
}

void setDefaultMessageService(MessageService *service)
{
    g_default = service;
}

MessageService *setMessageService(MessageService *service)
{
    // The caller can pass the returned pointer back to restore the earlier state. A nullptr here
    // means that no service was installed over the default, and passing it back restores just
    // that.
    MessageService *previous = g_current;
    g_current = service;
    return previous;
}

MessageButton effectiveDefault(MessageButtons buttons, MessageButton defaultButton)
{
    // A default the box lacks is ignored: Yes|No with Cancel asked for falls through to the list
    // and gives Yes.
    if (defaultButton != MessageButton::NoButton && buttons.testFlag(defaultButton))
        return defaultButton;
    for (MessageButton b : kDefaultOrder)
        if (buttons.testFlag(b))
            return b;
    // Reached only when none of the listed buttons is set, as with an empty set.
    return MessageButton::Ok;
}

// Cancel goes before No, and both before the default. Yes|No|Cancel gives Cancel and Yes|No gives
// No, even when Yes is the default. Abort|Retry|Ignore has neither, so without a named default it
// gives Abort.
MessageButton escapeButton(MessageButtons buttons, MessageButton defaultButton)
{
    if (buttons.testFlag(MessageButton::Cancel))
        return MessageButton::Cancel;
    if (buttons.testFlag(MessageButton::No))
        return MessageButton::No;
    return effectiveDefault(buttons, defaultButton);
}

namespace {

// Leaves the parent null, which stands for the active window.
MessageButton box(const QString &text, const QString &caption, MessageIcon icon,
                  MessageButtons buttons, MessageButton defaultButton)
{
    Message m;
    m.caption = caption;
    m.text = text;
    m.icon = icon;
    m.buttons = buttons;
    m.defaultButton = defaultButton;
    return messages().show(m);
}

} // namespace

namespace {

// Only fills the message; nothing is shown until it is passed to a service.
Message okBox(const QString &text, const QString &caption, MessageIcon icon)
{
    Message m;
    m.caption = caption;
    m.text = text;
    m.icon = icon;
    m.buttons = MessageButton::Ok;
    m.defaultButton = MessageButton::Ok;
    return m;
}

} // namespace

Message informationBox(const QString &text, const QString &caption)
{
    return okBox(text, caption, MessageIcon::Information);
}

Message warningBox(const QString &text, const QString &caption)
{
    return okBox(text, caption, MessageIcon::Warning);
}

Message errorBox(const QString &text, const QString &caption)
{
    return okBox(text, caption, MessageIcon::Error);
}

// An unsuitable default is not refused here; effectiveDefault settles it when the box is shown.
Message questionBox(const QString &text, const QString &caption, MessageButton defaultButton)
{
    Message m;
    m.caption = caption;
    m.text = text;
    m.icon = MessageIcon::Question;
    m.buttons = MessageButton::Yes | MessageButton::No;
    m.defaultButton = defaultButton;
    return m;
}

MessageButton showBox(const Message &message)
{
    return messages().show(message);
}

void information(const QString &text, const QString &caption)
{
    messages().show(informationBox(text, caption));
}

void warning(const QString &text, const QString &caption)
{
    messages().show(warningBox(text, caption));
}

void error(const QString &text, const QString &caption)
{
    messages().show(errorBox(text, caption));
}

bool confirm(const QString &text, const QString &caption, MessageButton defaultButton)
{
    // Closing the box counts as No and so gives false. With the logging service the answer is
    // false too, so unattended code doesn't go ahead.
    return messages().show(questionBox(text, caption, defaultButton)) == MessageButton::Yes;
}

MessageButton askYesNo(const QString &text, const QString &caption,
                       MessageButton defaultButton, MessageIcon icon)
{
    // Having no Cancel, a closed box comes back as No, and the caller can't tell it from a pressed
    // No.
    return box(text, caption, icon, MessageButton::Yes | MessageButton::No, defaultButton);
}

MessageButton askYesNoCancel(const QString &text, const QString &caption,
                             MessageButton defaultButton, MessageIcon icon)
{
    // Here closing gives Cancel, distinct from a pressed No.
    return box(text, caption, icon,
               MessageButton::Yes | MessageButton::No | MessageButton::Cancel, defaultButton);
}

std::optional<QString> inputText(const QString &caption, const QString &prompt,
                                 const QString &text)
{
    // The secret flag stays false, so typed text is visible; a password needs an InputRequest
    // passed to the service directly.
    InputRequest r;
    r.caption = caption;
    r.prompt = prompt;
    r.text = text;
    return messages().inputText(r);
}

namespace {

// The one place that fills a file request, so the three public choosers differ only in the kind
// and in the fields they leave empty.
std::optional<QString> chooser(FileChooser kind, const QString &caption, const QString &directory,
                               const QString &filter, const QString &fileName,
                               const QString &defaultSuffix)
{
    FileRequest r;
    r.kind = kind;
    r.caption = caption;
    r.directory = directory;
    r.filter = filter;
    r.fileName = fileName;
    r.defaultSuffix = defaultSuffix;
    return messages().chooseFile(r);
}

} // namespace

std::optional<QString> openFile(const QString &caption, const QString &directory,
                                const QString &filter, const QString &fileName)
{
    // An existing file is picked, so there is no suffix to add.
    return chooser(FileChooser::Open, caption, directory, filter, fileName, QString());
}

std::optional<QString> saveFile(const QString &caption, const QString &directory,
                                const QString &filter, const QString &fileName,
                                const QString &defaultSuffix)
{
    return chooser(FileChooser::Save, caption, directory, filter, fileName, defaultSuffix);
}

std::optional<QString> chooseFolder(const QString &caption, const QString &directory)
{
    return chooser(FileChooser::Folder, caption, directory, QString(), QString(), QString());
}

} // namespace platform::ui
