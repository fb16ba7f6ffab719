// Row colours of a dataset grid: the window tells, per row of the dataset
// behind the grid, how the row looks; every cell of the row is drawn so.
#pragma once

#include <QColor>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace platform::db { class ClientDataSet; }

namespace platform::ui::kit {

// What a row changes of the grid's look; anything unset stays the grid's.
struct RowLook
{
    std::optional<QColor> text;
    std::optional<QColor> background;
    std::optional<QColor> highlight;        // a selected row's background
    std::optional<QColor> highlightedText;  // a selected row's text
    bool bold = false;
};

class RowColours : public QStyledItemDelegate
{
public:
    using Look = std::function<RowLook(const platform::db::ClientDataSet &rows, int row)>;

    // Owned by `parent` (the grid).
    RowColours(QObject *parent, Look look);

    // What `look` gives for the index's row, or nothing when the index is
    // not a dataset grid's.
    std::optional<RowLook> LookOf(const QModelIndex &index) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    Look m_look;
};

} // namespace platform::ui::kit
