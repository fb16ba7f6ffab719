#pragma once
// Binds an edit to a field of a ClientDataSet, as the data-aware controls
// did: it shows the field of the current row (again after every scroll or
// change), puts the dataset into edit state when the user changes it, and
// writes the value when the row is posted (or at once, when asked). The
// program setting the field after the user typed into it (a pick) drops
// what was typed: the later action wins; but a field set while the post
// takes the typed values (another field's watcher) keeps what was typed,
// whichever field was bound first. The binding is a child of the widget and
// goes away with it.

#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/data/ClosedWindow.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <functional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace platform::ui {

class NullableDateEdit;

class FieldBinding : public QObject, public ClosedWindowView {
    Q_OBJECT
public:
    static FieldBinding *bind(QLineEdit *edit, db::ClientDataSet *ds, const QString &field);
    // The field holds the combo box's text.
    static FieldBinding *bind(QComboBox *combo, db::ClientDataSet *ds, const QString &field);
    // Checked when the field equals checkedValue; NULL shows unchecked.
    static FieldBinding *bind(QCheckBox *box, db::ClientDataSet *ds, const QString &field,
                              const QVariant &checkedValue = 1, const QVariant &uncheckedValue = 0);
    static FieldBinding *bind(NullableDateEdit *edit, db::ClientDataSet *ds, const QString &field);
    static FieldBinding *bind(QPlainTextEdit *edit, db::ClientDataSet *ds, const QString &field);

    const QString &fieldName() const { return field_; }
    db::ClientDataSet *dataSet() const { return ds_; }
    // Write each change to the field at once instead of at Post.
    void setWriteAtOnce(bool on) { writeAtOnce_ = on; }
    // Shows the current row's value.
    void refresh();
    // Puts what the widget holds into the field (the dataset must be editing).
    void writeValue();

private:
    FieldBinding(QWidget *widget, db::ClientDataSet *ds, const QString &field);
    void userChanged();
    db::Field *field() const;
    void catchUp() override { refresh(); }

    QWidget *widget_;
    QPointer<db::ClientDataSet> ds_;
    QString field_;
    std::function<QVariant()> read_;
    std::function<void(const QVariant &)> show_;
    bool updating_ = false;
    bool dirty_ = false;
    // What was typed was taken by the post now running (until the row
    // leaves editing or the field is set otherwise).
    bool taken_ = false;
    bool writeAtOnce_ = false;
};

} // namespace platform::ui
