// A tool bar whose buttons wrap onto further rows instead of hiding behind
// an overflow button: every command of a narrow window stays in sight.
// Each action added gets a flat tool button that follows the action
// (text, hint, enabled, visible); labels and separators may stand between.
#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

class QAction;
class QLabel;
class QToolButton;

namespace platform::ui::kit {

// Lays its items out left to right, starting a new row when the next one
// does not fit the width.
class FlowLayout : public QLayout
{
public:
    explicit FlowLayout(QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    // The height the rows take at the width; places the items when asked.
    int arrange(const QRect &rect, bool place) const;

    QList<QLayoutItem *> m_items;
};

class ToolRows : public QWidget
{
public:
    explicit ToolRows(QWidget *parent = nullptr);

    QToolButton *addAction(QAction *action);
    QLabel *addLabel(const QString &text);
    void addSeparator();
    // The button of an action added, or none.
    QToolButton *buttonFor(const QAction *action) const;

private:
    FlowLayout *m_flow;
};

} // namespace platform::ui::kit
