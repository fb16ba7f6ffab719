#include "platform/ui/kit/ScrollRows.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

namespace platform::ui::kit {

namespace {

class RowsArea : public QScrollArea
{
public:
    using QScrollArea::QScrollArea;

    // Qt's own hint stops at 24 lines of text: the window would open short
    // of the rows on a screen with room for them.
    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        const QSize rows = widget()->sizeHint().expandedTo(widget()->minimumSizeHint());
        const int frame = 2 * frameWidth();
        return {rows.width() + frame + verticalScrollBar()->sizeHint().width(), rows.height() + frame};
    }
};

} // namespace

QScrollArea *scrollingRows(QWidget *rows, const char *name)
{
    auto *area = new RowsArea;
    area->setObjectName(QString::fromLatin1(name));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setWidget(rows);
    // QScrollArea follows Tab only; the focus set by the program (an Enter
    // order, a check's refusal) comes here.
    QObject::connect(qApp, &QApplication::focusChanged, area, [area](QWidget *, QWidget *now) {
        if (now && area->widget() && area->widget()->isAncestorOf(now))
            area->ensureWidgetVisible(now);
    });
    return area;
}

void keepRowsInSight(QTableView *grid, int rows)
{
    // The style and font decide the row's and the header's height: the
    // minimum is set again when they are known or change.
    class Keeper : public QObject
    {
    public:
        Keeper(QTableView *grid, int rows) : QObject(grid), m_grid(grid), m_rows(rows) { apply(); }

        bool eventFilter(QObject *, QEvent *event) override
        {
            switch (event->type()) {
            case QEvent::Polish:
            case QEvent::Show:
            case QEvent::FontChange:
            case QEvent::StyleChange:
                apply();
                break;
            default:
                break;
            }
            return false;
        }

    private:
        void apply()
        {
            const QHeaderView *header = m_grid->horizontalHeader();
            const int top = header->isHidden() ? 0 : header->sizeHint().height();
            const int bar = m_grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_grid);
            m_grid->setMinimumHeight(top + m_rows * m_grid->verticalHeader()->defaultSectionSize()
                                     + 2 * m_grid->frameWidth() + bar);
        }

        QTableView *m_grid;
        int m_rows;
    };
    grid->installEventFilter(new Keeper(grid, rows));
}

} // namespace platform::ui::kit
