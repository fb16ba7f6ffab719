// Named widgets for building forms: tests and layouts find each widget by
// its objectName, so every factory takes the name (none: no name).
#pragma once

#include <QString>

class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace platform::ui::kit {

QLabel *label(QWidget *parent, const char *name, const QString &text = {});
// `maxLength` 0 keeps Qt's default.
QLineEdit *lineEdit(QWidget *parent, const char *name, int maxLength = 0);
// Not auto-default unless asked: Enter belongs to the form's Enter order.
QPushButton *button(QWidget *parent, const char *name, const QString &text, bool autoDefault = false);

// What a window's named control shows, for the prints and cards that read
// another library's window: its hint (tool tip) when asked, else a date box's
// "DD.MM.YYYY" (empty when empty), a label's or an edit's text, a drop-down's
// current text; empty for no such control.
QString controlText(const QWidget *window, const QString &control, bool hint);

// An entry panel under a grid or a tree: its form, and a row of a save and
// a cancel button at its foot. The panel starts hidden.
struct EntryPanel
{
    QWidget *panel = nullptr;
    QFormLayout *form = nullptr;
    QPushButton *save = nullptr;
    QPushButton *cancel = nullptr;

    // A named edit as a new row of the form.
    QLineEdit *addEdit(const char *name, const QString &caption, int maxLength = 0) const;
    // Puts the button row at the foot of the form, after the last field in
    // the tab order too.
    void finish() const;
};

// "Сохранить" and "Отменить"; auto-default only where Enter in the panel
// presses them.
EntryPanel entryPanel(QWidget *parent, const char *name, const char *saveName = nullptr,
                      const char *cancelName = nullptr, bool autoDefault = false);

} // namespace platform::ui::kit
