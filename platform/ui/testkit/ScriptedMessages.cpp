/*
 * Plays the message service for tests: boxes, text prompts and file choosers are recorded and
 * answered at once from queues the test fills beforehand. Answers, inputs and files wait in
 * separate queues and are used first in, first out. A question with nothing queued, or an answer
 * the box has no button for, does not stop the test but goes to an error list, and the caller gets
 * the escape button or a cancelled result. At the end problems() joins these errors with whatever
 * is still queued.
 */
#include "platform/ui/testkit/ScriptedMessages.h"

#include <bit>

namespace platform::ui {

namespace {

QString buttonName(MessageButton b)
{
    switch (b) {
    case MessageButton::Ok: return QStringLiteral("Ok");
    case MessageButton::Cancel: return QStringLiteral("Cancel");
    case MessageButton::Yes: return QStringLiteral("Yes");
    case MessageButton::No: return QStringLiteral("No");
    case MessageButton::Abort: return QStringLiteral("Abort");
    case MessageButton::Retry: return QStringLiteral("Retry");
    case MessageButton::Ignore: return QStringLiteral("Ignore");
    case MessageButton::NoButton: break;
    }
    return QStringLiteral("NoButton");
}

// Needs a non-empty queue, which both callers check first. A queued nullopt stands for a cancelled
// dialog and comes back as nullopt; an empty string comes back as an empty string.
std::optional<QString> takeFront(std::deque<std::optional<QString>> &queue)
{
    const bool given = queue.front().has_value();
    const QString text = queue.front().value_or(QString());
    queue.pop_front();
    if (!given)
        return std::nullopt;
    return text;
}

} // namespace

void ScriptedMessages::queueAnswer(MessageButton answer)
{
    m_answers.push_back(answer);
}

void ScriptedMessages::queueInput(std::optional<QString> text)
{
    m_inputs.push_back(std::move(text));
}

void ScriptedMessages::queueFile(std::optional<QString> path)
{
    m_files.push_back(std::move(path));
}

MessageButton ScriptedMessages::show(const Message &message)
{
    MessageButtons buttons = message.buttons;
    if (!buttons)
        buttons = MessageButton::Ok;
    Record r;
    r.kind = Kind::Box;
    r.caption = message.caption;
    r.text = message.text;
    r.icon = message.icon;
    r.buttons = buttons;
    r.defaultButton = effectiveDefault(buttons, message.defaultButton);
    // Recorded before an answer is looked for, so an unexpected question shows up in the records
    // too.
    m_records.push_back(r);

    // A box with one button asks nothing.
    if (std::popcount(static_cast<unsigned>(buttons.toInt())) == 1)
        return r.defaultButton;
    // Reached with two or more buttons; a single-button box has returned above and left the queue
    // untouched.
    const MessageButton esc = escapeButton(buttons, message.defaultButton);
    if (m_answers.empty()) {
        m_errors << QStringLiteral("unexpected question [%1] %2").arg(message.caption, message.text);
        return esc;
    }
    const MessageButton answer = m_answers.front();
    // Taken off even if it turns out not to fit, so one wrong answer does not shift onto the next
    // question.
    m_answers.pop_front();
    if (!buttons.testFlag(answer)) {
        m_errors << QStringLiteral("answer %1 is not a button of [%2] %3")
                        .arg(buttonName(answer), message.caption, message.text);
        return esc;
    }
    return answer;
}

std::optional<QString> ScriptedMessages::inputText(const InputRequest &request)
{
    Record r;
    r.kind = Kind::Input;
    r.caption = request.caption;
    r.text = request.prompt;
    r.initialText = request.text;
    m_records.push_back(r);
    if (m_inputs.empty()) {
        m_errors << QStringLiteral("unexpected input [%1] %2").arg(request.caption, request.prompt);
        return std::nullopt;
    }
    return takeFront(m_inputs);
}

std::optional<QString> ScriptedMessages::chooseFile(const FileRequest &request)
{
    Record r;
    r.kind = request.kind == FileChooser::Open   ? Kind::OpenFile
             : request.kind == FileChooser::Save ? Kind::SaveFile
                                                 : Kind::Folder;
    r.caption = request.caption;
    r.initialText = request.directory;
    r.filter = request.filter;
    m_records.push_back(r);
    if (m_files.empty()) {
        m_errors << QStringLiteral("unexpected file chooser [%1]").arg(request.caption);
        return std::nullopt;
    }
    return takeFront(m_files);
}

QStringList ScriptedMessages::texts() const
{
    // Reading the texts counts as checking: from here until clear(), problems() reports no unread
    // error box, not even one shown later.
    m_read = true;
    QStringList out;
    for (const Record &r : m_records)
        if (r.kind == Kind::Box)
            out << r.text;
    return out;
}

QString ScriptedMessages::problems() const
{
    QStringList out = m_errors;
    for (MessageButton b : m_answers)
        out << QStringLiteral("answer %1 queued but no question asked").arg(buttonName(b));
    for (const auto &t : m_inputs)
        out << QStringLiteral("input «%1» queued but never asked for").arg(t.value_or(QStringLiteral("<cancel>")));
    for (const auto &f : m_files)
        out << QStringLiteral("file «%1» queued but no chooser shown").arg(f.value_or(QStringLiteral("<cancel>")));
    if (!m_read)
        for (const Record &r : m_records)
            if (r.kind == Kind::Box && r.icon == MessageIcon::Error)
                out << QStringLiteral("error box never checked: [%1] %2").arg(r.caption, r.text);
    // An empty string means no problems.
    return out.join(u'\n');
}

// Drops leftovers unreported, so ask problems() first.
void ScriptedMessages::clear()
{
    m_records.clear();
    m_answers.clear();
    m_inputs.clear();
    m_files.clear();
    m_errors.clear();
    m_read = false;
}

} // namespace platform::ui
