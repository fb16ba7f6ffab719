// The visit editor's two small widget kinds: a bar of two labelled panels,
// and a choice whose items stand for stored values of the visit row.
#pragma once

#include "core/TDatamod.h"
#include "platform/db/dataset/ClientDataSet.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QList>
#include <QVariant>
#include <QWidget>

#include <utility>

namespace visits {

// Two labelled panels ("ID визит" and the visit's F_ID; "Диагноз" and
// the current diagnosis's name).
class PanelBar : public QWidget
{
public:
    PanelBar(const char *name, const QString &first, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QString::fromLatin1(name));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(2, 0, 2, 0);
        for (int i = 0; i < 2; ++i) {
            m_panels[i] = new QLabel(i == 0 ? first : QString(), this);
            m_panels[i]->setFrameShape(QFrame::StyledPanel);
            row->addWidget(m_panels[i], i);
        }
    }
    void setPanelText(int index, const QString &text)
    {
        if (index >= 0 && index < 2)
            m_panels[index]->setText(text);
    }
    QString panelText(int index) const { return index >= 0 && index < 2 ? m_panels[index]->text() : QString(); }

private:
    QLabel *m_panels[2] = {};
};

// Shows the visit row's value as its item (none for another value) and
// writes the chosen item's value into the row (the radio groups and the
// oncology-referral combos).
class ValueChoice : public QComboBox
{
public:
    ValueChoice(const char *name, const QString &field, const QList<std::pair<QString, QVariant>> &items,
                QWidget *parent)
        : QComboBox(parent), m_field(field)
    {
        setObjectName(QString::fromLatin1(name));
        for (const auto &[text, value] : items)
            addItem(text, value);
        connect(this, qOverload<int>(&QComboBox::activated), this, [this](int index) { write(index); });
    }
    // Shows the visit row's value: the item holding it, none otherwise.
    void refresh(platform::db::ClientDataSet *visit)
    {
        int index = -1;
        if (visit && visit->Active() && !visit->IsEmpty()) {
            const QVariant value = visit->FieldByName(m_field).Value();
            if (!value.isNull())
                for (int i = 0; i < count(); ++i)
                    if (itemData(i).isValid() && itemData(i).toInt() == value.toInt())
                        index = i;
        }
        setCurrentIndex(index);
    }

private:
    void write(int index)
    {
        platform::db::ClientDataSet *visit = Datamod ? Datamod->cdsVisit : nullptr;
        if (!visit || !visit->Active() || visit->IsEmpty())
            return;
        if (visit->State() != platform::db::DataSetState::Edit && visit->State() != platform::db::DataSetState::Insert)
            visit->Edit();
        visit->FieldByName(m_field).SetValue(itemData(index));
    }
    QString m_field;
};

} // namespace visits
