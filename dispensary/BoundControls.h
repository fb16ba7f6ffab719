// The pregnancy card's data-aware controls, where the plain field binding
// does not fit: a text or date box whose field takes the typed value when
// the box is left (as the old data-aware edits did), so that the card can
// act on each written change; and lists and radio groups whose items stand
// for stored values.
#pragma once

#include "platform/db/dataset/ClientDataSet.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QWidget;
namespace platform::ui { class NullableDateEdit; }

namespace dispensary {

// A text or date box over a field. What the user types puts the dataset
// into editing at once and is written to the field when the box is left
// (Commit), or when the row is posted.
class BoundField : public QObject
{
public:
    static BoundField *line(QLineEdit *edit, platform::db::ClientDataSet *ds, const QString &field);
    static BoundField *date(platform::ui::NullableDateEdit *edit, platform::db::ClientDataSet *ds,
                            const QString &field);

    QWidget *widget() const { return m_widget; }
    const QString &fieldName() const { return m_field; }
    platform::db::ClientDataSet *dataSet() const { return m_ds; }

    // Runs after the field took a changed value from the box; the value it
    // held before is given.
    std::function<void(const QVariant &before)> Written;

    // Writes what the user changed in the box when it differs from the
    // field (the dataset is put into editing first); true when the field
    // changed. A date typed but refused keeps the field and answers false.
    bool Commit();
    // Shows the field of the current row.
    void Refresh();

private:
    BoundField(QWidget *widget, platform::db::ClientDataSet *ds, const QString &field);
    void userChanged();
    QVariant fieldValue() const;

    QWidget *m_widget;
    QPointer<platform::db::ClientDataSet> m_ds;
    QString m_field;
    std::function<QVariant()> m_read;            // NULL for an empty box
    std::function<void(const QVariant &)> m_show;
    std::function<bool()> m_takeTyped;           // a date's typed text taken first
    bool m_modified = false;
    bool m_updating = false;
};

// A list or a radio group whose items stand for stored values; no choice
// shows for a value none of them has (NULL included). The user's choice is
// written at once; Chosen runs after a choice that changed the field.
class BoundChoice : public QObject
{
public:
    // Item i of the list stands for values[i].
    static BoundChoice *list(QComboBox *combo, platform::db::ClientDataSet *ds, const QString &field,
                             const QVariantList &values);
    // The button with id i stands for the value i.
    static BoundChoice *radios(QButtonGroup *group, platform::db::ClientDataSet *ds, const QString &field);

    std::function<void(const QVariant &before, const QVariant &after)> Chosen;
    void Refresh();

private:
    BoundChoice(QObject *control, platform::db::ClientDataSet *ds, const QString &field);
    void choose(const QVariant &value);

    QPointer<platform::db::ClientDataSet> m_ds;
    QString m_field;
    std::function<void(const QVariant &)> m_show;
    bool m_updating = false;
};

} // namespace dispensary
