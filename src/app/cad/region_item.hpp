#pragma once
// The path item that shows one region on the canvas. It stays selectable for Qt's item
// handling, but the canvas marks its selection by the pen alone, so Qt's dashed selection
// box is never drawn.
#include <QGraphicsPathItem>

namespace cad {

class RegionItem : public QGraphicsPathItem {
public:
    using QGraphicsPathItem::QGraphicsPathItem;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

}  // namespace cad
