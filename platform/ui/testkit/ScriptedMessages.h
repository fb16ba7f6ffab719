// Test stand-in for the message facade: records every box, input and
// chooser, and answers from queues the test fills beforehand. A question
// (a box with more than one button), an input or a chooser with nothing
// queued is an error; problems() lists such errors and unused answers.
#pragma once

#include "platform/ui/Messages.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

namespace platform::ui {

class ScriptedMessages : public MessageService
{
public:
    enum class Kind { Box, Input, OpenFile, SaveFile, Folder };

    struct Record
    {
        Kind kind = Kind::Box;
        QString caption;
        QString text;            // box text, or input prompt
        MessageIcon icon = MessageIcon::None;
        MessageButtons buttons;
        MessageButton defaultButton = MessageButton::NoButton; // effective one
        QString initialText;     // input: text offered; chooser: directory
        QString filter;          // chooser's filter
    };

    // Answers, consumed in order.
    void queueAnswer(MessageButton answer);
    void queueInput(std::optional<QString> text); // nullopt: the user cancels
    void queueFile(std::optional<QString> path);  // for every chooser kind

    MessageButton show(const Message &message) override;
    std::optional<QString> inputText(const InputRequest &request) override;
    std::optional<QString> chooseFile(const FileRequest &request) override;

    const std::vector<Record> &records() const
    {
        m_read = true;
        return m_records;
    }
    // The texts of the recorded boxes, in order.
    QStringList texts() const;
    // Unexpected questions, answers not among the box's buttons, answers
    // queued but never used, and error boxes shown while the test never
    // looked at what was shown; empty when the script went as planned.
    QString problems() const;
    void clear();

private:
    std::vector<Record> m_records;
    std::deque<MessageButton> m_answers;
    std::deque<std::optional<QString>> m_inputs;
    std::deque<std::optional<QString>> m_files;
    QStringList m_errors;
    mutable bool m_read = false;
};

} // namespace platform::ui
