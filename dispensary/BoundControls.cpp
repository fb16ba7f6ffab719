/*
 * Ties text boxes, date boxes, combo lists and radio groups to one field of a client dataset, in
 * both directions. Dataset signals lead to Refresh, which draws the field's value through m_show.
 * Typing goes through userChanged, which puts the dataset into editing, and later through Commit,
 * which writes the field; a list or radio choice is written at once by choose. m_updating is set
 * during the object's own work so that signals coming back are ignored, and m_modified marks typed
 * text not yet written.
 */
#include "dispensary/BoundControls.h"

#include "platform/db/Errors.h"
#include "platform/db/dataset/Field.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"
#include "platform/ui/kit/ErrorText.h"
#include "platform/ui/kit/Keys.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>

namespace dispensary {

using platform::db::ClientDataSet;
using platform::db::DataSetState;
using platform::db::Field;
using platform::ui::NullableDateEdit;

namespace {

// Work started by a signal or an event: a failure is shown, never thrown
// through the event loop.
template <class Work>
void shown(Work &&work)
{
    try {
        work();
    } catch (const std::exception &e) {
        platform::ui::error(platform::ui::kit::messageText(e));
    }
}

// The text of a value as the boxes compare it.
QString asText(const QVariant &value, platform::db::FieldType type)
{
    // NULL and an invalid value both become empty text, so an emptied box over a NULL field
    // compares as unchanged in Commit.
    return value.isValid() && !value.isNull() ? Field::toText(value, type) : QString();
}

// The receiver is the context of the connections, so they end when it is destroyed. A
// recordChanged without a field counts as a change to the whole row and refreshes too.
void connectRefresh(QObject *receiver, ClientDataSet *ds, const QString &field, std::function<void()> refresh)
{
    QObject::connect(ds, &ClientDataSet::dataSetChanged, receiver, refresh);
    QObject::connect(ds, &ClientDataSet::scrolled, receiver, refresh);
    QObject::connect(ds, &ClientDataSet::stateChanged, receiver, refresh);
    QObject::connect(ds, &ClientDataSet::recordChanged, receiver, [field, refresh](Field *f) {
        if (!f || f->FieldName().compare(field, Qt::CaseInsensitive) == 0)
            refresh();
    });
}

} // namespace

// ---- BoundField ------------------------------------------------------------

BoundField::BoundField(QWidget *widget, ClientDataSet *ds, const QString &field)
    : QObject(widget)
    , m_widget(widget)
    , m_ds(ds)
    , m_field(field)
{
    // The constructor only connects. line and date must set m_read and m_show before the first
    // Refresh, because calling an empty std::function throws.
    connectRefresh(this, ds, field, [this] { Refresh(); });
    // Posting takes what was typed.
    connect(ds, &ClientDataSet::updateRecordRequested, this, [this] {
        if (m_modified)
            shown([this] { Commit(); });
    });
    // Leaving for another field takes what was typed; another window or a
    // pop-up coming up is no leaving.
    platform::ui::kit::onFieldLeft(widget, [self = QPointer<BoundField>(this)] {
        if (self)
            shown([&] { self->Commit(); });
    });
}

BoundField *BoundField::line(QLineEdit *edit, ClientDataSet *ds, const QString &field)
{
    auto *b = new BoundField(edit, ds, field);
    b->m_read = [edit]() -> QVariant {
        const QString text = edit->text();
        // An empty masked code box shows its fixed point alone.
        if (text.trimmed().isEmpty() || (!edit->inputMask().isEmpty() && text.trimmed() == QLatin1String(".")))
            return QVariant();
        return text;
    };
    b->m_show = [edit, b](const QVariant &value) {
        // The type is looked up at each redraw, as the field may not be found while the dataset is
        // closed.
        const Field *f = b->m_ds ? b->m_ds->FindField(b->m_field) : nullptr;
        edit->setText(asText(value, f ? f->DataType() : platform::db::FieldType::Unknown));
        edit->setModified(false);
    };
    // textEdited comes from the user's typing and not from setText, so a redraw does not mark the
    // box as modified.
    connect(edit, &QLineEdit::textEdited, b, &BoundField::userChanged);
    b->Refresh();
    return b;
}

BoundField *BoundField::date(NullableDateEdit *edit, ClientDataSet *ds, const QString &field)
{
    auto *b = new BoundField(edit, ds, field);
    b->m_read = [edit] { return edit->value(); };
    b->m_show = [edit](const QVariant &value) { edit->setValue(value); };
    // Text still being typed has to be accepted first; a refusal stops Commit before m_read is
    // called.
    b->m_takeTyped = [edit] { return !edit->isTyping() || edit->commitText(); };
    // A valueChanged raised by Refresh's own setValue is ignored in userChanged, because
    // m_updating is set at that time.
    connect(edit, &NullableDateEdit::valueChanged, b, &BoundField::userChanged);
    b->Refresh();
    return b;
}

QVariant BoundField::fieldValue() const
{
    const Field *f = m_ds && m_ds->Active() ? m_ds->FindField(m_field) : nullptr;
    return f ? f->Value() : QVariant();
}

void BoundField::Refresh()
{
    if (m_updating || !m_ds)
        return;
    // A change typed but not yet written stays on screen while the row is edited.
    if (m_modified && editing(m_ds))
        return;
    // If m_modified is still set here, the row is no longer being edited, so the leftover text
    // gives way to the field's value.
    m_modified = false;
    m_updating = true;
    m_show(m_ds->Active() ? fieldValue() : QVariant());
    m_updating = false;
}

void BoundField::userChanged()
{
    if (m_updating || !m_ds || !m_ds->Active())
        return;
    // The first change in a browsed row starts editing; in a row already being edited or inserted
    // only the mark below is needed.
    if (m_ds->State() == DataSetState::Browse) {
        m_updating = true; // Edit() redraws; keep what the user typed
        bool ok = false;
        shown([&] {
            m_ds->Edit();
            ok = true;
        });
        m_updating = false;
        // Editing could not start, so the box goes back to the field's value and the typed change
        // is dropped.
        if (!ok) {
            Refresh();
            return;
        }
    }
    m_modified = true;
}

bool BoundField::Commit()
{
    if (!m_ds || !m_ds->Active())
        return false;
    // Comes before the m_modified test, so that a valueChanged raised by taking the text can still
    // set that mark.
    if (m_takeTyped && !m_takeTyped())
        return false;
    // Only what the user changed: a box may show its field otherwise than
    // it is stored (a code's fixed point).
    Field *f = m_ds->FindField(m_field);
    if (!f || !m_modified)
        return false;
    const QVariant before = f->Value();
    const QVariant now = m_read();
    const auto type = f->DataType();
    // Cleared before the write, because Refresh skips a modified box while the row is being edited
    // and would leave the typed form on screen.
    m_modified = false;
    // The box may give a string where the field holds another type, so both are compared as text.
    // Retyping the same value writes nothing and does not run Written.
    if (asText(before, type) == asText(now, type))
        return false;
    m_updating = true;
    try {
        if (!editing(m_ds))
            m_ds->Edit();
        f->SetValue(now);
    } catch (...) {
        // The flag has to drop before Refresh, which would otherwise return at once; the box then
        // shows the field's value and the caller gets the exception.
        m_updating = false;
        Refresh();
        throw;
    }
    m_updating = false;
    Refresh();
    // Runs last, with m_updating off, so a handler that changes this field again still gets the
    // box redrawn.
    if (Written)
        Written(before);
    return true;
}

// ---- BoundChoice -----------------------------------------------------------

BoundChoice::BoundChoice(QObject *control, ClientDataSet *ds, const QString &field)
    : QObject(control)
    , m_ds(ds)
    , m_field(field)
{
    connectRefresh(this, ds, field, [this] { Refresh(); });
}

BoundChoice *BoundChoice::list(QComboBox *combo, ClientDataSet *ds, const QString &field, const QVariantList &values)
{
    auto *b = new BoundChoice(combo, ds, field);
    b->m_show = [combo, values](const QVariant &value) {
        // Values are compared as text, so 1 matches "1". The loop runs to the end, so of duplicate
        // values the last wins: with 1, 2, 1 a stored 1 selects index 2.
        int index = -1;
        if (value.isValid() && !value.isNull())
            for (int i = 0; i < values.size(); ++i)
                if (values.at(i).toString() == value.toString())
                    index = i;
        combo->setCurrentIndex(index);
    };
    // activated comes from the user's choice and not from setCurrentIndex, so a redraw writes
    // nothing back. Items beyond the end of values are ignored.
    connect(combo, &QComboBox::activated, b, [b, values](int index) {
        if (index >= 0 && index < values.size())
            shown([&] { b->choose(values.at(index)); });
    });
    b->Refresh();
    return b;
}

BoundChoice *BoundChoice::radios(QButtonGroup *group, ClientDataSet *ds, const QString &field)
{
    auto *b = new BoundChoice(group, ds, field);
    b->m_show = [group](const QVariant &value) {
        // NULL and negative values give no button, which leaves the whole group unchecked.
        const int id = value.isValid() && !value.isNull() ? value.toInt() : -1;
        QAbstractButton *button = id >= 0 ? group->button(id) : nullptr;
        // An exclusive group cannot uncheck its last button by itself.
        group->setExclusive(false);
        for (QAbstractButton *each : group->buttons())
            each->setChecked(each == button);
        group->setExclusive(true);
    };
    connect(group, &QButtonGroup::idClicked, b, [b](int id) { shown([&] { b->choose(id); }); });
    b->Refresh();
    return b;
}

void BoundChoice::Refresh()
{
    if (m_updating || !m_ds)
        return;
    const Field *f = m_ds->Active() ? m_ds->FindField(m_field) : nullptr;
    m_updating = true;
    m_show(f ? f->Value() : QVariant());
    m_updating = false;
}

void BoundChoice::choose(const QVariant &value)
{
    if (m_updating || !m_ds || !m_ds->Active())
        return;
    Field *f = m_ds->FindField(m_field);
    if (!f)
        return;
    const QVariant before = f->Value();
    // A NULL field counts as changed whatever is chosen, even a value whose text is empty.
    // Choosing the stored value again does not put the dataset into editing.
    const bool changed = before.isNull() || !before.isValid() || before.toString() != value.toString();
    if (changed) {
        m_updating = true;
        try {
            if (!editing(m_ds))
                m_ds->Edit();
            f->SetValue(value);
        } catch (...) {
            // The control already shows the refused choice, so it is redrawn from the field before
            // the exception goes on.
            m_updating = false;
            Refresh();
            throw;
        }
        m_updating = false;
    }
    Refresh();
    if (changed && Chosen)
        Chosen(before, value);
}

} // namespace dispensary
