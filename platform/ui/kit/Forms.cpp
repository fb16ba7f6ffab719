/*
 * Makes the named widgets of the forms and reads the shown text back from a window by control
 * name. An entry panel is built in three stages: entryPanel makes the panel with its two buttons,
 * addEdit adds the fields, and finish places the buttons.
 */
#include "platform/ui/kit/Forms.h"

#include "platform/ui/data/NullableDateEdit.h"

#include <QComboBox>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace platform::ui::kit {

namespace {
void name(QWidget *widget, const char *objectName)
{
    if (objectName)
        widget->setObjectName(QString::fromLatin1(objectName));
}
} // namespace

QLabel *label(QWidget *parent, const char *objectName, const QString &text)
{
    auto *l = new QLabel(text, parent);
    name(l, objectName);
    return l;
}

QLineEdit *lineEdit(QWidget *parent, const char *objectName, int maxLength)
{
    auto *e = new QLineEdit(parent);
    name(e, objectName);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

QPushButton *button(QWidget *parent, const char *objectName, const QString &text, bool autoDefault)
{
    auto *b = new QPushButton(text, parent);
    name(b, objectName);
    // Set either way, because Qt makes a push button inside a dialog auto-default by itself, and
    // Enter could then press it.
    b->setAutoDefault(autoDefault);
    return b;
}

QLineEdit *EntryPanel::addEdit(const char *objectName, const QString &caption, int maxLength) const
{
    QLineEdit *e = lineEdit(panel, objectName, maxLength);
    form->addRow(caption, e);
    return e;
}

// Call it once, after the last addEdit: a row added later would stand below the buttons.
void EntryPanel::finish() const
{
    // The buttons come after the fields in the tab order, as if made last.
    QWidget *last = nullptr;
    // Walks up from the bottom row to the nearest field that is a widget. An item holding a layout
    // answers null from widget(), so the search goes on to the row above. With no such field the
    // first link is skipped.
    for (int i = form->rowCount() - 1; i >= 0 && !last; --i)
        if (QLayoutItem *item = form->itemAt(i, QFormLayout::FieldRole))
            last = item->widget();
    if (last)
        QWidget::setTabOrder(last, save);
    QWidget::setTabOrder(save, cancel);
    auto *row = new QHBoxLayout;
    row->addWidget(save);
    row->addWidget(cancel);
    row->addStretch();
    form->addRow(row);
}

EntryPanel entryPanel(QWidget *parent, const char *objectName, const char *saveName, const char *cancelName,
                      bool autoDefault)
{
    EntryPanel p;
    p.panel = new QWidget(parent);
    name(p.panel, objectName);
    p.form = new QFormLayout(p.panel);
    p.save = button(p.panel, saveName, QStringLiteral("Сохранить"), autoDefault);
    p.cancel = button(p.panel, cancelName, QStringLiteral("Отменить"), autoDefault);
    // Hidden explicitly, so showing the parent window does not bring the panel up with it.
    p.panel->setVisible(false);
    return p;
}

QString controlText(const QWidget *window, const QString &control, bool hint)
{
    // The search goes through nested children too, so a control inside a panel is found by its
    // name alone.
    QWidget *w = window ? window->findChild<QWidget *>(control) : nullptr;
    if (!w)
        return {};
    // Answered before the type is looked at, so a hint can be read from a control of any kind.
    if (hint)
        return w->toolTip();
    if (auto *date = qobject_cast<platform::ui::NullableDateEdit *>(w))
        return date->isNull() ? QString() : date->date().toString(QStringLiteral("dd.MM.yyyy"));
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentText();
    return {};
}

} // namespace platform::ui::kit
