// A combo box that stores the key of the chosen item, not its text; a
// stored value that is no item's key shows no choice.
#pragma once

#include "platform/db/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QList>
#include <QPair>
#include <QSignalBlocker>
#include <QVariant>

namespace hospital {

using Items = QList<QPair<QString, QVariant>>;

// The binding runs both ways: the dataset's signals go to show, and a choice by the user goes to
// the field. Both lambdas keep the dataset pointer.
inline void bindKeys(QComboBox *combo, platform::db::ClientDataSet *ds, const QString &field, const Items &items)
{
    for (const auto &[caption, key] : items)
        combo->addItem(caption, key);
    auto show = [combo, ds, field] {
        if (!ds->Active())
            return;
        const platform::db::Field *f = ds->FindField(field);
        const QVariant v = f ? f->Value() : QVariant();
        // Keys are compared as text, so a stored "3" finds the integer key 3. A null skips the
        // search and stays at -1, which keeps it apart from a stored 0.
        int index = -1;
        if (!v.isNull())
            for (int i = 0; i < combo->count(); ++i)
                if (combo->itemData(i).toString() == v.toString()) {
                    index = i;
                    break;
                }
        // Listeners to the combo's index change are not told of a mere refresh.
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(index);
    };
    QObject::connect(ds, &platform::db::ClientDataSet::recordChanged, combo, [show](platform::db::Field *) { show(); });
    QObject::connect(ds, &platform::db::ClientDataSet::stateChanged, combo, show);
    QObject::connect(ds, &platform::db::ClientDataSet::scrolled, combo, show);
    QObject::connect(ds, &platform::db::ClientDataSet::dataSetChanged, combo, show);
    // The activated signal comes from the user, not from setCurrentIndex, so a refresh does not
    // write back. An index of -1 stores null.
    QObject::connect(combo, &QComboBox::activated, combo, [combo, ds, field](int index) {
        if (!ds->Active() || (ds->IsEmpty() && ds->State() != platform::db::DataSetState::Insert))
            return;
        if (ds->State() == platform::db::DataSetState::Browse)
            ds->Edit();
        ds->FieldByName(field).SetValue(index < 0 ? QVariant() : combo->itemData(index));
    });
}

} // namespace hospital
