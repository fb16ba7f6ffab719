/*
 * Shows the requests of the message facade as modal Qt dialogs and turns the outcome back into a
 * button, a text or a path. Each method builds its dialog on the stack, runs it to the end and
 * returns the answer, keeping nothing between calls. Buttons are added by hand with this class's
 * own captions, so their texts don't depend on Qt's translations. The install function makes one
 * instance the program's default; a service installed over it still goes first.
 */
#include "platform/ui/QtMessageService.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <array>
#include <utility>

namespace platform::ui {

namespace {

// With no active window either this is null, and the dialog opens without a parent.
QWidget *parentOr(QWidget *parent)
{
    return parent ? parent : QApplication::activeWindow();
}

QMessageBox::Icon qtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information: return QMessageBox::Information;
    case MessageIcon::Warning: return QMessageBox::Warning;
    case MessageIcon::Error: return QMessageBox::Critical;
    case MessageIcon::Question: return QMessageBox::Question;
    case MessageIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

// The order in which buttons are added. The role tells Qt where the platform's style places each
// button, so the order on screen may differ.
constexpr std::array<std::pair<MessageButton, QMessageBox::ButtonRole>, 7> kButtons{{
    {MessageButton::Ok, QMessageBox::AcceptRole},
    {MessageButton::Abort, QMessageBox::RejectRole},
    {MessageButton::Retry, QMessageBox::AcceptRole},
    {MessageButton::Ignore, QMessageBox::AcceptRole},
    {MessageButton::Yes, QMessageBox::YesRole},
    {MessageButton::No, QMessageBox::NoRole},
    {MessageButton::Cancel, QMessageBox::RejectRole},
}};

} // namespace

QString QtMessageService::buttonText(MessageButton button)
{
    switch (button) {
    case MessageButton::Ok: return QStringLiteral("OK");
    case MessageButton::Cancel: return QStringLiteral("Отмена");
    case MessageButton::Yes: return QStringLiteral("Да");
    case MessageButton::No: return QStringLiteral("Нет");
    case MessageButton::Abort: return QStringLiteral("Прервать");
    case MessageButton::Retry: return QStringLiteral("Повтор");
    case MessageButton::Ignore: return QStringLiteral("Пропустить");
    case MessageButton::NoButton: break;
    }
    return QString();
}

MessageButton QtMessageService::show(const Message &message)
{
    // An empty set would give a box without buttons of ours, and def and esc would name one that
    // is not there. Replacing it with Ok first keeps both among the buttons added below.
    MessageButtons buttons = message.buttons;
    if (!buttons)
        buttons = MessageButton::Ok;
    QMessageBox box(parentOr(message.parent));
    box.setWindowTitle(message.caption);
    // Database messages may hold '<': never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(message.text);
    box.setIcon(qtIcon(message.icon));

    const MessageButton def = effectiveDefault(buttons, message.defaultButton);
    // Taken from the same rule as the logging service, so closing a box means the same with or
    // without dialogs.
    const MessageButton esc = escapeButton(buttons, message.defaultButton);
    std::vector<std::pair<QAbstractButton *, MessageButton>> map;
    for (const auto &[button, role] : kButtons) {
        if (!buttons.testFlag(button))
            continue;
        QPushButton *b = box.addButton(buttonText(button), role);
        // The name carries the flag's decimal value: Yes (0x04) is btn4 and Ignore (0x40) is
        // btn64. Code that finds buttons by name depends on these values.
        b->setObjectName(QStringLiteral("btn%1").arg(static_cast<unsigned>(button)));
        map.emplace_back(b, button);
        if (button == def)
            box.setDefaultButton(b);
        if (button == esc)
            box.setEscapeButton(b);
    }
    box.exec();
    // The answer is found by the pressed button's pointer, because exec() has no standard button
    // code to return for buttons added with a text and a role.
    QAbstractButton *clicked = box.clickedButton();
    for (const auto &[b, button] : map)
        if (b == clicked)
            return button;
    // No button of ours was recorded as clicked, so the box counts as closed.
    return esc;
}

std::optional<QString> QtMessageService::inputText(const InputRequest &request)
{
    QInputDialog dialog(parentOr(request.parent));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(request.caption);
    dialog.setLabelText(request.prompt);
    dialog.setTextValue(request.text);
    if (request.secret)
        dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setOkButtonText(buttonText(MessageButton::Ok));
    dialog.setCancelButtonText(buttonText(MessageButton::Cancel));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Accepting an empty field gives an empty string, which differs from the nullopt of a
    // cancelled dialog.
    return dialog.textValue();
}

QString QtMessageService::qtFilter(const QString &filter)
{
    if (filter.isEmpty())
        return QString();
    const QStringList parts = filter.split(u'|');
    QStringList out;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i];
        // A lone description is its own mask, as the old dialogs took it.
        const QString masks = i + 1 < parts.size() ? parts[i + 1] : parts[i];
        // Qt separates masks by spaces, so blanks around each mask are trimmed and empty ones are
        // skipped before joining.
        QStringList maskList;
        for (const QString &m : masks.split(u';', Qt::SkipEmptyParts))
            maskList << m.trimmed();
        out << QStringLiteral("%1 (%2)").arg(description, maskList.join(u' '));
    }
    return out.join(QStringLiteral(";;"));
}

std::optional<QString> QtMessageService::chooseFile(const FileRequest &request)
{
    QFileDialog dialog(parentOr(request.parent), request.caption, request.directory);
    // Our own dialog, so that its texts are Russian everywhere.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // These labels suit files; the folder case below replaces the file name label with its own.
    dialog.setLabelText(QFileDialog::Reject, buttonText(MessageButton::Cancel));
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файлов:"));
    switch (request.kind) {
    case FileChooser::Open:
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Открыть"));
        break;
    case FileChooser::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The callers ask about replacing a file themselves where they must.
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Сохранить"));
        if (!request.defaultSuffix.isEmpty())
            dialog.setDefaultSuffix(request.defaultSuffix);
        break;
    case FileChooser::Folder:
        // Only folders can be chosen in this mode, and plain files are hidden from the list.
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Выбрать"));
        dialog.setLabelText(QFileDialog::FileName, QStringLiteral("Папка:"));
        break;
    }
    // Name filters pick files, so a folder request ignores one. An empty filter leaves the
    // dialog's own default in place.
    if (request.kind != FileChooser::Folder && !request.filter.isEmpty())
        dialog.setNameFilter(qtFilter(request.filter));
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // Neither mode used here allows several choices, so the first entry is the whole answer.
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

void installQtMessageService()
{
    // The facade keeps only the pointer, so the service is static and lives until the program
    // ends. A second call just sets the same instance again.
    static QtMessageService service;
    setDefaultMessageService(&service);
}

} // namespace platform::ui
