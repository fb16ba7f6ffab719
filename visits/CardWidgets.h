// The hypertension card's radio group: option buttons whose positions are
// the stored codes of an integer column, following the column's current row.
#pragma once

#include "platform/db/Errors.h"
#include "platform/db/dataset/ClientDataSet.h"
#include "platform/ui/Messages.h"
#include "platform/ui/data/ClosedWindow.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPointer>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>

namespace visits {

// Values pass both ways. The dataset's signals lead to refresh, which checks the button for the
// stored code; a click leads to write, which puts the button's position into the column. m_writing
// keeps the second path from setting off the first.
class OptionGroup : public QGroupBox, public platform::ui::ClosedWindowView
{
public:
    OptionGroup(const char *name, const QString &title, const QStringList &items, platform::db::ClientDataSet *ds,
                const QString &field, QWidget *parent)
        : QGroupBox(title, parent), m_ds(ds), m_field(field)
    {
        setObjectName(QString::fromLatin1(name));
        auto *column = new QVBoxLayout(this);
        m_buttons = new QButtonGroup(this);
        for (int i = 0; i < items.size(); ++i) {
            auto *b = new QRadioButton(items[i], this);
            // The position becomes the button's id and so the stored number; reordering the items
            // would change the meaning of rows already saved.
            m_buttons->addButton(b, i);
            column->addWidget(b);
        }
        // idClicked answers clicks, not setChecked, so a refresh that moves the check does not
        // write back.
        connect(m_buttons, &QButtonGroup::idClicked, this, [this](int id) { write(id); });
        if (ds) {
            using platform::db::ClientDataSet;
            for (auto signal : {&ClientDataSet::dataSetChanged, &ClientDataSet::scrolled, &ClientDataSet::stateChanged})
                connect(ds, signal, this, [this] { refresh(); });
            connect(ds, &ClientDataSet::recordChanged, this, [this](platform::db::Field *f) {
                // A null field names no single column, so it refreshes too; changes to other
                // columns are passed over.
                if (!f || f->FieldName().compare(m_field, Qt::CaseInsensitive) == 0)
                    refresh();
            });
        }
        refresh();
    }

    QList<QAbstractButton *> options() const { return m_buttons->buttons(); }
    // The checked option, nullptr when none.
    QAbstractButton *selected() const { return m_buttons->checkedButton(); }
    // -1 when no option is checked.
    int value() const { return m_buttons->checkedId(); }

    void refresh()
    {
        // While write runs, a signal could bring back the old value before the new one is set. A
        // refresh put off by waitForShow is made up for by catchUp.
        if (m_writing || waitForShow(this))
            return;
        platform::db::Field *f = m_ds && m_ds->Active() ? m_ds->FindField(m_field) : nullptr;
        const bool none = !f || m_ds->IsEmpty() || f->IsNull();
        select(none ? -1 : f->AsInteger());
    }

private:
    void catchUp() override { refresh(); }
    void select(int id)
    {
        // An id without a button, -1 or a code outside the list, gives nullptr, and the loop below
        // then unchecks them all.
        QAbstractButton *b = m_buttons->button(id);
        if (m_buttons->checkedButton() == b)
            return;  // shown already: the group is exclusive
        // An exclusive group cannot show no choice: it steps aside meanwhile.
        m_buttons->setExclusive(false);
        for (QAbstractButton *o : m_buttons->buttons())
            o->setChecked(o == b);
        m_buttons->setExclusive(true);
    }
    void write(int id)
    {
        if (!m_ds || !m_ds->Active() || m_ds->IsEmpty())
            return;
        m_writing = true;
        try {
            if (m_ds->State() == platform::db::DataSetState::Browse)
                m_ds->Edit();
            m_ds->FieldByName(m_field).SetAsInteger(id);
        } catch (const platform::db::Error &e) {
            // A row that cannot be edited keeps its value on screen too.
            m_writing = false;
            platform::ui::error(e.message());
            refresh();
            return;
        }
        m_writing = false;
    }

    // Becomes null if the dataset is destroyed first; refresh then shows no choice and write does
    // nothing.
    QPointer<platform::db::ClientDataSet> m_ds;
    QString m_field;
    QButtonGroup *m_buttons = nullptr;
    bool m_writing = false;
};

} // namespace visits
