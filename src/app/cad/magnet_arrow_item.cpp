/*
 * Draws a region's magnetization direction as an arrow from its centroid and lets a drag turn it.
 * Angles are held in degrees in the data frame, and y is negated wherever a point goes to or comes
 * from the scene. A left press selects the arrow through the scene and starts the drag; each move
 * then snaps the mouse direction to angles gathered at construction, stores the result in the
 * region record and tells the scene. The item keeps a plain pointer to that record, which must
 * outlive it.
 */
#include "app/cad/magnet_arrow_item.hpp"

#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/cad/geometry_scene.hpp"
#include "core/dxf/dxf_reader.hpp"
#include "core/infra/rounding.hpp"

namespace cad {

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

double round1(double x) { return infra::round_half_even(x, 1); }

GeometryScene* geometry_scene(const QGraphicsItem* item) { return dynamic_cast<GeometryScene*>(item->scene()); }

}  // namespace

const QColor MagnetArrowItem::_COL_DEFAULT = QColor(20, 20, 20);
const QColor MagnetArrowItem::_COL_SELECTED = QColor(200, 30, 30);

// fmod keeps the sign of its argument, hence the added turn: -90 becomes 270, while 725 becomes 5.
double mod360(double x) {
    double r = std::fmod(x, 360.0);
    if (r < 0.0) r += 360.0;
    return r + 0.0;  // -0.0 becomes +0.0
}

// A region without an angle gets the radial one, from the origin through its centroid, and that
// default is written to the record at once. Centroid and snap angles are taken only here, so a
// moved or reshaped region needs a new arrow.
MagnetArrowItem::MagnetArrowItem(dxf::Region* region_, double length_, QGraphicsItem* parent)
    : QGraphicsItem(parent), region(region_), length(length_) {
    const dxf::Point c = region->centroid();
    _cx = c.x;
    _cy = c.y;
    double angle = 0.0;
    if (region->magnetization_angle) {
        angle = *region->magnetization_angle;
    } else {
        angle = dxf::cart2polar(_cx, _cy).second;
        region->magnetization_angle = angle;
    }
    _angle = mod360(angle);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setZValue(200);
    _snap_angles = _build_snap_angles();
}

std::vector<double> MagnetArrowItem::_build_snap_angles() const {
    std::vector<double> out;
    auto add = [&out](double v) {
        // Exact comparison is enough to drop repeats because add_pair rounds to one decimal first.
        if (std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
    };
    auto add_pair = [&add](double a) {
        add(round1(a));
        add(round1(mod360(a + 180.0)));
    };
    add_pair(mod360(dxf::cart2polar(_cx, _cy).second));
    // An unreadable outline leaves the radial pair alone.
    dxf::PointList ring;
    try {
        ring = region->poly.exterior();
    } catch (const std::exception&) {
        return out;
    }
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const double dx = ring[i + 1].x - ring[i].x;
        const double dy = ring[i + 1].y - ring[i].y;
        if (!(std::hypot(dx, dy) >= 0.5)) continue;
        // The edge's normal, (dy, -dx): an edge along (10, 0) gives -90, wrapped to 270, and the
        // pair adds 90.
        add_pair(mod360(std::atan2(-dx, dy) / kDeg));
    }
    return out;
}

double MagnetArrowItem::_snap(double raw_deg) const {
    double best = raw_deg;
    double best_d = _SNAP_TOL;
    for (double c : _snap_angles) {
        // The shortest way round the circle: raw 359 against 1 gives 538, wrapped to 178, less
        // 180, so 2 degrees apart. The strict test below keeps the earlier candidate on a tie and
        // leaves an angle at the tolerance or beyond unsnapped.
        const double d = std::abs(mod360(raw_deg - c + 180.0) - 180.0);
        if (d < best_d) {
            best = c;
            best_d = d;
        }
    }
    return best;
}

QPointF MagnetArrowItem::_base() const { return {_cx, -_cy}; }

QPointF MagnetArrowItem::_tip() const {
    const double a = _angle * kDeg;
    return {_cx + length * std::cos(a), -(_cy + length * std::sin(a))};
}

// A square that holds the arrow at every angle, so turning it never changes the bounds.
QRectF MagnetArrowItem::boundingRect() const {
    const double r = length + 6.0;
    return {_cx - r, -(_cy + r), 2.0 * r, 2.0 * r};
}

QPainterPath MagnetArrowItem::shape() const {
    const QPointF base = _base();
    const QPointF tip = _tip();
    const double dx = tip.x() - base.x();
    const double dy = tip.y() - base.y();
    const double L = std::hypot(dx, dy);
    QPainterPath path;
    // The band's offsets divide by L, so an arrow of almost no length gets a plain disc instead.
    if (L < 0.001) {
        path.addEllipse(base, 3.0, 3.0);
        return path;
    }
    const double px = -dy / L * 2.5;
    const double py = dx / L * 2.5;
    path.moveTo(base.x() + px, base.y() + py);
    path.lineTo(tip.x() + px, tip.y() + py);
    path.lineTo(tip.x() - px, tip.y() - py);
    path.lineTo(base.x() - px, base.y() - py);
    path.closeSubpath();
    // The circle runs the band's way round, so under the winding rule the overlap next to
    // the base is inside and a press there grabs the arrow.
    QPainterPath circle;
    circle.addEllipse(base, 3.5, 3.5);
    path.addPath(circle.toReversed());
    path.setFillRule(Qt::WindingFill);
    return path;
}

void MagnetArrowItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing, true);
    const QColor col = selected ? _COL_SELECTED : _COL_DEFAULT;
    const double w = selected ? 1.2 : 0.6;
    const QPointF base = _base();
    const QPointF tip = _tip();
    painter->setPen(QPen(col, w));
    painter->drawLine(base, tip);
    const double ang = std::atan2(tip.y() - base.y(), tip.x() - base.x());
    constexpr double head = 3.0;
    for (double off : {0.4, -0.4})
        painter->drawLine(tip, QPointF(tip.x() - head * std::cos(ang + off), tip.y() - head * std::sin(ang + off)));
    painter->setBrush(QBrush(col));
    const double r = selected ? 1.2 : 0.8;
    painter->drawEllipse(base, r, r);
}

void MagnetArrowItem::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QGraphicsItem::mousePressEvent(event);
        return;
    }
    if (GeometryScene* s = geometry_scene(this)) s->select_arrow(this);
    _dragging = true;
    // Accepting the press keeps this item the mouse grabber, so the moves and the release come
    // here.
    event->accept();
}

void MagnetArrowItem::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (_dragging && selected) {
        _update_angle(event->scenePos());
        event->accept();
        return;
    }
    QGraphicsItem::mouseMoveEvent(event);
}

void MagnetArrowItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    _dragging = false;
    event->accept();
}

void MagnetArrowItem::_update_angle(const QPointF& scene_pos) {
    const double dx = scene_pos.x() - _cx;
    const double dy = -scene_pos.y() - _cy;
    prepareGeometryChange();
    _angle = _snap(mod360(std::atan2(dy, dx) / kDeg));
    region->magnetization_angle = _angle;
    update();
    if (GeometryScene* s = geometry_scene(this)) s->arrow_angle_changed(region, _angle);
}

// Unlike a drag, this neither snaps the angle nor tells the scene.
void MagnetArrowItem::set_angle(double deg) {
    prepareGeometryChange();
    _angle = mod360(deg);
    region->magnetization_angle = _angle;
    update();
}

// Sets the item's own flag, read by paint and by the drag, not Qt's item selection.
void MagnetArrowItem::set_selected(bool sel) {
    if (selected == sel) return;
    selected = sel;
    prepareGeometryChange();
    update();
}

}  // namespace cad
