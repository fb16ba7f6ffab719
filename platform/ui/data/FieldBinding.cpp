#include "platform/ui/data/FieldBinding.h"

#include "platform/db/Errors.h"
#include "platform/db/dataset/ValueOrder.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/NullableDateEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace platform::ui {

using db::ClientDataSet;

namespace {
// Any binding writing what its widget holds (the row's other watchers may
// write more fields meanwhile).
int bindingWrites = 0;
}

FieldBinding::FieldBinding(QWidget *widget, ClientDataSet *ds, const QString &field)
    : QObject(widget), widget_(widget), ds_(ds), field_(field)
{
    connect(ds, &ClientDataSet::dataSetChanged, this, &FieldBinding::refresh);
    connect(ds, &ClientDataSet::scrolled, this, [this] {
        taken_ = false;
        refresh();
    });
    connect(ds, &ClientDataSet::stateChanged, this, [this] {
        taken_ = false;
        refresh();
    });
    connect(ds, &ClientDataSet::recordChanged, this, [this](db::Field *f) {
        if (!f) {
            refresh();
            return;
        }
        const QString &name = f->FieldName();
        if (name.size() != field_.size() || name.compare(field_, Qt::CaseInsensitive) != 0)
            return;
        if (!updating_) {
            if (bindingWrites == 0) {
                // The program set the field itself (a pick, say) after the
                // user typed into it: that is the later action and what the
                // row keeps.
                dirty_ = false;
                taken_ = false;
            } else if (taken_) {
                // Set while the post takes the typed values, after this
                // field's was taken: what was typed stays, as it does for a
                // field whose turn comes later.
                writeValue();
                return;
            }
        }
        refresh();
    });
    connect(ds, &ClientDataSet::updateRecordRequested, this, [this] {
        if (!dirty_)
            return;
        writeValue();
        taken_ = true;
    });
}

db::Field *FieldBinding::field() const { return ds_ ? ds_->FindField(field_) : nullptr; }

void FieldBinding::refresh()
{
    if (updating_)
        return;
    // A change typed but not yet written stays on screen while the row is edited.
    if (dirty_ && ds_ && (ds_->State() == db::DataSetState::Edit || ds_->State() == db::DataSetState::Insert))
        return;
    dirty_ = false;
    // A closed window's fields are not redrawn for every change of the
    // rows it leaves behind: the next show brings them up to date.
    if (waitForShow(widget_))
        return;
    updating_ = true;
    db::Field *f = field();
    show_(f && ds_->Active() ? f->Value() : QVariant());
    updating_ = false;
}

void FieldBinding::userChanged()
{
    if (updating_ || !ds_ || !ds_->Active())
        return;
    try {
        if (ds_->State() == db::DataSetState::Browse) {
            updating_ = true;  // Edit() redraws; keep what the user typed
            ds_->Edit();
            updating_ = false;
        }
        dirty_ = true;
        taken_ = false;
        if (writeAtOnce_)
            writeValue();
    } catch (const db::Error &e) {
        updating_ = false;
        dirty_ = false;
        error(e.message());
        refresh();
    }
}

void FieldBinding::writeValue()
{
    db::Field *f = field();
    if (!f)
        return;
    updating_ = true;
    ++bindingWrites;
    try {
        f->SetValue(read_());
        --bindingWrites;
        updating_ = false;
        dirty_ = false;
    } catch (...) {
        --bindingWrites;
        updating_ = false;
        throw;
    }
}

FieldBinding *FieldBinding::bind(QLineEdit *edit, ClientDataSet *ds, const QString &field)
{
    auto *b = new FieldBinding(edit, ds, field);
    b->read_ = [edit] { return QVariant(edit->text()); };
    b->show_ = [b, edit](const QVariant &v) {
        db::Field *f = b->field();
        edit->setText(db::Field::toText(v, f ? f->DataType() : db::FieldType::Unknown));
        if (f && f->Size() > 0 && db::Field::isTextType(f->DataType()))
            edit->setMaxLength(f->Size());
    };
    connect(edit, &QLineEdit::textEdited, b, &FieldBinding::userChanged);
    b->refresh();
    return b;
}

FieldBinding *FieldBinding::bind(QComboBox *combo, ClientDataSet *ds, const QString &field)
{
    auto *b = new FieldBinding(combo, ds, field);
    b->read_ = [combo] { return QVariant(combo->currentText()); };
    b->show_ = [combo](const QVariant &v) {
        const QString text = db::Field::toText(v, db::FieldType::Unknown);
        const int i = combo->findText(text);
        if (combo->isEditable())
            combo->setEditText(text);
        combo->setCurrentIndex(i);
        if (combo->isEditable())
            combo->setEditText(text);
    };
    connect(combo, &QComboBox::currentTextChanged, b, &FieldBinding::userChanged);
    b->refresh();
    return b;
}

FieldBinding *FieldBinding::bind(QCheckBox *box, ClientDataSet *ds, const QString &field,
                                 const QVariant &checkedValue, const QVariant &uncheckedValue)
{
    auto *b = new FieldBinding(box, ds, field);
    b->read_ = [box, checkedValue, uncheckedValue] { return box->isChecked() ? checkedValue : uncheckedValue; };
    b->show_ = [box, checkedValue](const QVariant &v) {
        box->setChecked(!v.isNull() && v.isValid() && db::ValueOrder::equal(v, checkedValue, true));
    };
    connect(box, &QCheckBox::toggled, b, &FieldBinding::userChanged);
    b->refresh();
    return b;
}

FieldBinding *FieldBinding::bind(NullableDateEdit *edit, ClientDataSet *ds, const QString &field)
{
    auto *b = new FieldBinding(edit, ds, field);
    b->read_ = [edit] { return edit->value(); };
    b->show_ = [edit](const QVariant &v) { edit->setValue(v); };
    connect(edit, &NullableDateEdit::valueChanged, b, &FieldBinding::userChanged);
    b->refresh();
    return b;
}

FieldBinding *FieldBinding::bind(QPlainTextEdit *edit, ClientDataSet *ds, const QString &field)
{
    auto *b = new FieldBinding(edit, ds, field);
    b->read_ = [edit] { return QVariant(edit->toPlainText()); };
    b->show_ = [edit](const QVariant &v) { edit->setPlainText(db::Field::toText(v, db::FieldType::Memo)); };
    connect(edit, &QPlainTextEdit::textChanged, b, &FieldBinding::userChanged);
    b->refresh();
    return b;
}

} // namespace platform::ui
