// What a box is, without showing one: its icon, buttons, captions and
// text, the requests of text input and file choosers. Windowless code
// (routines) hands these back for its window to show; the showing half is
// platform/ui/Messages.h.
#pragma once

#include <QFlags>
#include <QString>

#include <functional>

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

// The boxes Messages.h's short forms show (information, warning, error,
// confirm), built for a window to show.
Message informationBox(const QString &text, const QString &caption = kInformationCaption);
Message warningBox(const QString &text, const QString &caption = kWarningCaption);
Message errorBox(const QString &text, const QString &caption = kErrorCaption);
// Yes/No with a question icon.
Message questionBox(const QString &text, const QString &caption = kConfirmCaption,
                    MessageButton defaultButton = MessageButton::Yes);

// What windowless code that must tell or ask midway (a long fill, a load)
// takes from its window: the window shows the box and answers the button.
using ShowBox = std::function<MessageButton(const Message &)>;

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

} // namespace platform::ui

Q_DECLARE_OPERATORS_FOR_FLAGS(platform::ui::MessageButtons)
