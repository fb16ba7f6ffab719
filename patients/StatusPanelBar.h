// A status bar of numbered text panels, as the main window's two bars are
// addressed ("panel 3 of stbMainFM"). Panel i is a QLabel named
// "<bar>Panel<i>".
#pragma once

#include <QStatusBar>
#include <QVector>

class QLabel;

class StatusPanelBar : public QStatusBar
{
    Q_OBJECT
public:
    StatusPanelBar(const QString &name, int panelCount, QWidget *parent = nullptr);

    void setPanelText(int index, const QString &text);
    QString panelText(int index) const;
    int panelCount() const { return int(m_panels.size()); }

private:
    QVector<QLabel *> m_panels;
};
