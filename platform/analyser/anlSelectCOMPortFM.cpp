/*
 * Shows the serial ports as a list with check boxes and enables OK while a port is chosen. Gaining
 * activation runs FillPorts, which rebuilds m_ports and the lines together; each line carries its
 * index into m_ports, and CheckedPort goes back through that index. Changes of a check arrive in
 * lvPortsItemChanged, which keeps the choice single, while m_checking mutes it during changes made
 * by the code itself. Keys typed in the list pass through eventFilter to typeAhead.
 */
#include "platform/analyser/anlSelectCOMPortFM.h"

#include "platform/ui/Messages.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

TSelectCOMPortFM::TSelectCOMPortFM(QWidget *parent)
    : QDialog(parent), m_source(&platform::serial::availablePorts)
{
    setObjectName(QStringLiteral("SelectCOMPortFM"));
    buildUi();
}

void TSelectCOMPortFM::buildUi()
{
    setWindowTitle(QStringLiteral("Выбор COM-порта МИКРОСа"));
    setMinimumSize(300, 250);
    setMaximumSize(800, 550);
    resize(400, 300);

    lvPorts = new QTreeWidget(this);
    lvPorts->setObjectName(QStringLiteral("lvPorts"));
    lvPorts->setColumnCount(1);
    lvPorts->setHeaderHidden(true);
    lvPorts->setRootIsDecorated(false);
    lvPorts->setUniformRowHeights(true);
    // Key presses go to the focused list, not to the dialog, so the dialog has to filter them
    // there.
    lvPorts->installEventFilter(this);

    bnOK = new QPushButton(QStringLiteral("OK"), this);
    bnOK->setObjectName(QStringLiteral("bnOK"));
    bnOK->setDefault(true);
    bnOK->setEnabled(false);
    bnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    bnCancel->setObjectName(QStringLiteral("bnCancel"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bnOK);
    buttons->addWidget(bnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lvPorts);
    layout->addLayout(buttons);

    // itemChanged also fires when code sets a check state, not just on a user's click; hence the
    // m_checking guard.
    connect(lvPorts, &QTreeWidget::itemChanged, this, &TSelectCOMPortFM::lvPortsItemChanged);
    connect(lvPorts, &QTreeWidget::itemDoubleClicked, this,
            &TSelectCOMPortFM::lvPortsItemDoubleClicked);
    connect(bnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(bnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSelectCOMPortFM::FillPorts()
{
    // Refilled on every activation: keep the user's check across it.
    const std::optional<TComPort> checked = CheckedPort();
    // Filling in the lines emits itemChanged, which must not be handled as a choice while the list
    // is half built.
    m_checking = true;
    lvPorts->clear();
    m_ports.clear();
    try {
        AddComPorts(m_ports, m_source ? m_source() : std::vector<platform::serial::PortInfo>{});
        const QIcon icon = style()->standardIcon(QStyle::SP_ComputerIcon);
        for (std::size_t i = 0; i < m_ports.size(); ++i) {
            auto *item = new QTreeWidgetItem(lvPorts, QStringList{m_ports[i].DisplayText()});
            item->setIcon(0, icon);
            item->setData(0, Qt::UserRole, m_ports[i].PortNumber());
            // The index into m_ports; it holds only while lines and m_ports are rebuilt together.
            item->setData(0, Qt::UserRole + 1, int(i));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // Matched by device path, since row numbers shift when a port appears or vanishes. A
            // port that is gone takes its check with it.
            const bool wasChecked = checked && checked->Device() == m_ports[i].Device();
            item->setCheckState(0, wasChecked ? Qt::Checked : Qt::Unchecked);
        }
    } catch (const std::exception &e) {
        platform::ui::Message box;
        box.text = QString::fromLocal8Bit(e.what());
        box.icon = platform::ui::MessageIcon::Error;
        box.parent = this;
        platform::ui::messages().show(box);
    }
    m_checking = false;
    updateOk();
}

std::optional<TComPort> TSelectCOMPortFM::CheckedPort() const
{
    for (int i = 0; i < lvPorts->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = lvPorts->topLevelItem(i);
        // The index is tested against m_ports before use, so a line without a matching entry
        // yields no port.
        if (item->checkState(0) == Qt::Checked) {
            const int index = item->data(0, Qt::UserRole + 1).toInt();
            if (index >= 0 && std::size_t(index) < m_ports.size())
                return m_ports[std::size_t(index)];
        }
    }
    return std::nullopt;
}

void TSelectCOMPortFM::lvPortsItemChanged(QTreeWidgetItem *item)
{
    if (m_checking)
        return;
    if (item->checkState(0) == Qt::Checked) {
        // At most one port is chosen.
        m_checking = true;
        for (int i = 0; i < lvPorts->topLevelItemCount(); ++i) {
            QTreeWidgetItem *other = lvPorts->topLevelItem(i);
            if (other != item)
                other->setCheckState(0, Qt::Unchecked);
        }
        m_checking = false;
    }
    updateOk();
}

void TSelectCOMPortFM::lvPortsItemDoubleClicked(QTreeWidgetItem *item)
{
    // The change of state emits itemChanged, so a double click obeys the same single choice and OK
    // rules as a click on the box.
    item->setCheckState(0, item->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TSelectCOMPortFM::updateOk() { bnOK->setEnabled(CheckedPort().has_value()); }

int TSelectCOMPortFM::FindLine(const QStringList &lines, const QString &typed, int start)
{
    const int count = int(lines.size());
    if (count == 0 || typed.isEmpty())
        return -1;
    if (start < 0 || start >= count)
        start = 0;
    for (int k = 0; k < count; ++k) {
        // With 4 lines and start 3 the order is 3, 0, 1, 2, so each line is tried once.
        const int i = (start + k) % count;
        const qsizetype n = std::min(lines[i].size(), typed.size());
        if (QStringView(lines[i]).left(n).compare(QStringView(typed).left(n), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TSelectCOMPortFM::typeAhead(const QString &text)
{
    // Keys at most 2000 ms apart build one search text; after a longer pause the next key begins a
    // new one. A blank within a running search is part of its text.
    const bool fresh = !m_lastKey.isValid() || m_lastKey.elapsed() > kSearchPauseMs;
    // A blank starts no search: it toggles the current line's check.
    if (fresh && text == QStringLiteral(" "))
        return false;
    if (fresh)
        m_search.clear();
    m_search += text;
    m_lastKey.start();
    QStringList lines;
    for (int i = 0; i < lvPorts->topLevelItemCount(); ++i)
        lines << lvPorts->topLevelItem(i)->text(0);
    // The search begins at the line found last, so a further letter keeps that line while it still
    // agrees. A line number left over from a longer list is out of range and makes FindLine begin
    // at 0.
    const int found = FindLine(lines, m_search, m_searchLine);
    if (found >= 0) {
        m_searchLine = found;
        lvPorts->setCurrentItem(lvPorts->topLevelItem(found));
    }
    return true;
}

bool TSelectCOMPortFM::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == lvPorts && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        const bool plain = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        // Ctrl and Alt combinations, and keys without a printable character such as the arrows,
        // stay with the list; a key taken by the search does not reach it.
        if (plain && text.size() == 1 && text[0].isPrint() && typeAhead(text))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TSelectCOMPortFM::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // ActivationChange comes on losing activation too; only gaining it refills the list.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FillPorts();
}
