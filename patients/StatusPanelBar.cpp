/*
 * Builds a fixed row of framed labels and addresses them by an index from 0; an index outside the
 * row is ignored on writing and reads as an empty string.
 */
#include "patients/StatusPanelBar.h"

#include <QLabel>

StatusPanelBar::StatusPanelBar(const QString &name, int panelCount, QWidget *parent)
    : QStatusBar(parent)
{
    setObjectName(name);
    setSizeGripEnabled(false);
    for (int i = 0; i < panelCount; ++i) {
        // The bar owns the labels as their Qt parent; m_panels only borrows them.
        auto *panel = new QLabel(this);
        panel->setObjectName(name + QStringLiteral("Panel") + QString::number(i));
        panel->setFrameShape(QFrame::StyledPanel);
        addWidget(panel);
        m_panels.push_back(panel);
    }
}

void StatusPanelBar::setPanelText(int index, const QString &text)
{
    if (index >= 0 && index < m_panels.size())
        m_panels[index]->setText(text);
}

QString StatusPanelBar::panelText(int index) const
{
    return index >= 0 && index < m_panels.size() ? m_panels[index]->text() : QString();
}
