/*
 * Filters typing in number boxes, edits grid cells by choice or limited text, and writes pending
 * rows to the database. A choice is posted to the row's data set only; applyPending() is the
 * separate step that sends posted changes on.
 */
#include "immunisation/ImunBoxes.h"

#include "immunisation/ImunSystem.h"
#include "immunisation/TfrmConvertDate.h"

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/kit/ErrorText.h"

#include <QComboBox>
#include <QKeyEvent>

NumberBox::NumberBox(QChar separator, bool dayConverter, QWidget *parent)
    : QLineEdit(parent), m_separator(separator), m_dayConverter(dayConverter)
{
}

QChar NumberBox::Accepted(QChar typed) const
{
    if (typed == QLatin1Char(',') || typed == QLatin1Char('.')) {
        const QString t = text();
        // A separator of either kind blocks another one. With a comma as the box's own, "." typed
        // after "1" becomes ",", and after "1,5" it is refused.
        if (t.contains(QLatin1Char(',')) || t.contains(QLatin1Char('.')))
            return {};
        return m_separator;
    }
    return IsDigitKey(typed) ? typed : QChar();
}

void NumberBox::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    // Backspace and the arrows carry no printable character, so they go to the base class
    // unfiltered.
    if (typed.size() != 1 || !typed.at(0).isPrint()) {
        QLineEdit::keyPressEvent(event);  // editing and moving keys
        return;
    }
    const QChar c = Accepted(typed.at(0));
    if (c.isNull())
        return;
    // The event still carries the typed character, so a converted separator has to be inserted
    // directly.
    if (c == typed.at(0))
        QLineEdit::keyPressEvent(event);
    else
        insert(QString(c));
}

void NumberBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_dayConverter) {
        QLineEdit::mouseDoubleClickEvent(event);
        return;
    }
    TfrmConvertDate converter(window());
    // The target is set before exec(), which blocks until the dialog closes.
    converter.SetTarget(this);
    converter.exec();
}

ChoiceColumn::ChoiceColumn(platform::db::ClientDataSet *rows, const QString &keyField,
                           platform::db::ClientDataSet *choices, const char *choiceKey, const char *choiceName,
                           QObject *parent)
    : QStyledItemDelegate(parent), m_rows(rows), m_keyField(keyField), m_choices(choices), m_choiceKey(choiceKey),
      m_choiceName(choiceName)
{
}

QWidget *ChoiceColumn::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &) const
{
    auto *box = new QComboBox(parent);
    FillChoices(box, *m_choices, m_choiceKey, m_choiceName);
    return box;
}

void ChoiceColumn::setEditorData(QWidget *editor, const QModelIndex &) const
{
    // The key comes from the data set's current row, not from the index.
    ChooseKey(static_cast<QComboBox *>(editor), m_rows->FieldValue(m_keyField));
}

void ChoiceColumn::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    auto *box = static_cast<QComboBox *>(editor);
    try {
        // Record numbers start at 1 and grid rows at 0, so grid row 0 is record 1. The data set is
        // moved only if it stands on another row.
        if (m_rows->RecNo() != index.row() + 1)
            m_rows->SetRecNo(index.row() + 1);
        m_rows->Edit();
        m_rows->FieldByName(m_keyField).SetValue(ChosenKey(box));
        m_rows->Post();
    } catch (const std::exception &e) {
        // A failed step can leave the row in editing; cancelling drops the change before the error
        // is shown.
        if (m_rows->State() != platform::db::DataSetState::Browse)
            m_rows->Cancel();
        platform::ui::kit::showError(QString(), e);
    }
}

QWidget *TextColumn::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only a line edit gets the limit; other editors the base class creates are returned as they
    // are.
    if (auto *line = qobject_cast<QLineEdit *>(editor))
        line->setMaxLength(m_maxLength);
    return editor;
}

void applyPending(platform::db::ClientDataSet &ds)
{
    if (!ds.Active())
        return;
    // Comes before the count, so that an edit still open is settled first.
    ds.CheckBrowseMode();
    if (ds.ChangeCount() > 0)
        ds.ApplyUpdates(-1);
}
