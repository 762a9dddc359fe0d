#pragma once
// The path item that shows one region on the canvas. Its hit area is the outline's fill
// (odd-even, so a click in a hole misses it). It stays selectable for Qt's item handling,
// but the canvas marks its selection by the pen alone, so Qt's dashed selection box is
// never drawn.
#include <QGraphicsPathItem>

namespace cad {

class RegionItem : public QGraphicsPathItem {
public:
    using QGraphicsPathItem::QGraphicsPathItem;
    QPainterPath shape() const override { return path(); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;
};

}  // namespace cad
