// How the visit list draws its cells: a visit with a result (which closes
// its case) in green, one without in the window's text colour; the texts
// placed by the old grid's offsets (VisitEditorRules.h).
#pragma once

#include <QColor>
#include <QStyledItemDelegate>

namespace visits {

struct VisitRowColours
{
    QColor text;
    QColor background;
};
// The colours of a visit row by its result code and selection.
VisitRowColours VisitRowLook(int resultCode, bool selected);

class VisitListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace visits
