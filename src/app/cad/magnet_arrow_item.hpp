#pragma once
// The arrow that shows and edits one magnet's magnetisation direction: rooted at the
// region's centroid, turned by dragging, snapping to the radial direction and the
// magnet's edge normals. Angles are degrees, 0 along +x, counter-clockwise in the data
// frame; the item itself sits at the origin, so item and scene coordinates agree.
#include <QColor>
#include <QGraphicsItem>
#include <vector>

#include "core/dxf/records.hpp"

namespace cad {

// x modulo 360 with the divisor's sign, in [0, 360] (360 only when a tiny negative rounds up).
double mod360(double x);

class MagnetArrowItem : public QGraphicsItem {
public:
    enum { Type = UserType + 1 };
    static constexpr double _SNAP_TOL = 6.0;
    static const QColor _COL_DEFAULT;
    static const QColor _COL_SELECTED;

    // A region without a direction gets the radial outward one written into it.
    explicit MagnetArrowItem(dxf::Region* region, double length = 12.0, QGraphicsItem* parent = nullptr);

    int type() const override { return Type; }

    std::vector<double> _build_snap_angles() const;
    double _snap(double raw_deg) const;
    QPointF _base() const;
    QPointF _tip() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget = nullptr) override;

    // The snapped direction towards `scene_pos`, stored in the arrow and its region and reported.
    void _update_angle(const QPointF& scene_pos);
    // Stored without snapping or report.
    void set_angle(double deg);
    void set_selected(bool sel);

    dxf::Region* region;
    double length;
    double _cx = 0.0;
    double _cy = 0.0;
    double _angle = 0.0;
    bool selected = false;
    bool _dragging = false;
    std::vector<double> _snap_angles;

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
};

}  // namespace cad
