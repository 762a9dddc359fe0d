/*
 * Hands the base class painter a copy of the const option with the selected state cleared.
 */
#include "app/cad/region_item.hpp"

#include <QStyleOptionGraphicsItem>

namespace cad {

void RegionItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    QStyleOptionGraphicsItem plain(*option);
    plain.state &= ~QStyle::State_Selected;
    QGraphicsPathItem::paint(painter, &plain, widget);
}

}  // namespace cad
