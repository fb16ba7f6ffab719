#pragma once
// "Выбор COM-порта МИКРОСа": the serial ports of this computer, one line
// each with a check box; OK with exactly one line checked.

#include "platform/analyser/anlComPort.h"

#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <optional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TSelectCOMPortFM : public QDialog
{
    Q_OBJECT
public:
    using PortSource = std::function<std::vector<platform::serial::PortInfo>()>;

    explicit TSelectCOMPortFM(QWidget *parent = nullptr);

    // Where FillPorts finds the ports (the system's by default).
    void SetPortSource(PortSource source) { m_source = std::move(source); }
    // Lists the ports afresh; runs each time the window is activated.
    void FillPorts();

    // The port of the checked line, if any.
    std::optional<TComPort> CheckedPort() const;

    // The line a type-ahead search moves to: the first one from `start`
    // (wrapping round) whose text agrees with `typed` over the shorter of
    // the two lengths, case-blind; -1 when none does.
    static int FindLine(const QStringList &lines, const QString &typed, int start);
    static constexpr int kSearchPauseMs = 2000;

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildUi();
    void lvPortsItemChanged(QTreeWidgetItem *item);
    void lvPortsItemDoubleClicked(QTreeWidgetItem *item);
    void updateOk();
    bool typeAhead(const QString &text);

    QTreeWidget *lvPorts = nullptr;
    QPushButton *bnOK = nullptr;
    QPushButton *bnCancel = nullptr;

    PortSource m_source;
    TListComPort m_ports;
    bool m_checking = false;
    QString m_search;
    int m_searchLine = 0;
    QElapsedTimer m_lastKey;
};
