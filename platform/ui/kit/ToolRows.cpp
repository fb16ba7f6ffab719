/*
 * Lays out tool buttons, labels and separators in a row that wraps when the width runs out.
 * FlowLayout measures and places in the same method, arrange, so heightForWidth and setGeometry
 * agree on where rows break. ToolRows holds such a layout, feeds it widgets and keeps each
 * button's visibility in step with its action; hidden items take no space.
 */
#include "platform/ui/kit/ToolRows.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

namespace platform::ui::kit {

FlowLayout::FlowLayout(QWidget *parent)
    : QLayout(parent)
{
}

// Frees the layout items, not the widgets, which belong to their parent widget. takeAt answers
// null once the list is empty, which ends the loop.
FlowLayout::~FlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return m_items.value(index);
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

int FlowLayout::heightForWidth(int width) const
{
    // The result does not depend on the rectangle's height, so 0 will do.
    return arrange(QRect(0, 0, width, 0), false);
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest item: the rest wraps.
    QSize size;
    for (const QLayoutItem *item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // One row when there is room for it.
    int width = 0;
    int height = 0;
    for (const QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width() + (width ? spacing() : 0);
        height = std::max(height, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Returns the height needed, margins included; items move only when place is true. With margins 2,
// gap 1 and three 40x20 items in a width of 100 from (0, 0), the items start at x 2 and 43; the
// third would span 84 to 124, past 98, so it wraps to y 23. The result is 23 + 20 + 2 = 45.
int FlowLayout::arrange(const QRect &rect, bool place) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    const int gap = std::max(0, spacing());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    for (QLayoutItem *item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize size = item->sizeHint();
        // QRect::right() is x + width - 1, hence the + 1. An item at the start of a row is not
        // wrapped, so one wider than the area overflows instead of leaving an empty row.
        if (x > area.x() && x + size.width() > area.right() + 1) {
            x = area.x();
            y += rowHeight + gap;
            rowHeight = 0;
        }
        if (place)
            item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + gap;
        rowHeight = std::max(rowHeight, size.height());
    }
    const QMargins m = contentsMargins();
    return y + rowHeight - rect.y() + m.bottom();
}

ToolRows::ToolRows(QWidget *parent)
    : QWidget(parent)
    , m_flow(new FlowLayout(this))
{
    m_flow->setContentsMargins(2, 2, 2, 2);
    m_flow->setSpacing(1);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QToolButton *ToolRows::addAction(QAction *action)
{
    // Qualified, since a plain call would be this method again, without end.
    QWidget::addAction(action);
    auto *button = new QToolButton(this);
    button->setAutoRaise(true);
    // A click on the button leaves the focus in the field being edited.
    button->setFocusPolicy(Qt::NoFocus);
    button->setDefaultAction(action);
    button->setVisible(action->isVisible());
    // A tool button follows its action's text and state, not its visibility.
    connect(action, &QAction::changed, button, [button, action] {
        // isVisibleTo the parent gives the button's own state even while the whole row is hidden,
        // when isVisible() would be false for a shown button too.
        if (button->isVisibleTo(button->parentWidget()) != action->isVisible())
            button->setVisible(action->isVisible());
    });
    m_flow->addWidget(button);
    return button;
}

QLabel *ToolRows::addLabel(const QString &text)
{
    auto *label = new QLabel(text, this);
    label->setMinimumHeight(label->sizeHint().height());
    m_flow->addWidget(label);
    return label;
}

void ToolRows::addSeparator()
{
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    m_flow->addWidget(line);
}

QToolButton *ToolRows::buttonFor(const QAction *action) const
{
    for (QToolButton *button : findChildren<QToolButton *>(Qt::FindDirectChildrenOnly))
        if (button->defaultAction() == action)
            return button;
    return nullptr;
}

} // namespace platform::ui::kit
