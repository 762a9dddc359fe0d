/*
 * Shows the regions of a drawing as clickable shapes, keeps track of the selected ones and lets
 * the user draw slot polygons over them. load_regions fills the scene and renews what depends on
 * it: the table from item to region, the axis cross and the points that vertices snap to. A
 * polygon goes from start_draw through mouse presses to finish_draw, and cancel_draw drops it at
 * any time. Drawing data has y upwards and the scene downwards, so y changes sign on every
 * crossing. The lists hold plain pointers to items the scene owns and must be emptied when those
 * are deleted.
 */
#include "app/cad/geometry_scene.hpp"

#include <QGraphicsLineItem>
#include <QGraphicsPathItem>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QLineF>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

#include "app/cad/arrow_angle_listener.hpp"
#include "app/cad/magnet_arrow_item.hpp"
#include "app/cad/region_item.hpp"
#include "app/cad/tag_colors.hpp"

namespace cad {

namespace {

// Pen widths are in scene units, so outlines grow thicker on screen as the view zooms in.
QPen outline_pen() { return QPen(QColor(40, 40, 40), 0.3); }
QPen highlight_pen() { return QPen(QColor(255, 230, 0), 1.2); }

// Turns drawing points into scene points: (10, 5) becomes (10, -5).
QPolygonF scene_polygon(const std::vector<QPointF>& data_pts) {
    QPolygonF poly;
    poly.reserve(static_cast<qsizetype>(data_pts.size()));
    for (const QPointF& p : data_pts) poly << QPointF(p.x(), -p.y());
    return poly;
}

}  // namespace

GeometryScene::GeometryScene(QObject* parent) : QGraphicsScene(parent) {}

GeometryScene::~GeometryScene() {
    // The base destructor deletes the items; nothing here may be used after that.
    region_items.clear();
    arrow_items.clear();
    _selected_items.clear();
    _draw_draft_item = nullptr;
    _draw_rubber_item = nullptr;
    _coil_templates.clear();
    _axis_items.clear();
}

// Deletes an item of this scene and clears the caller's pointer, so null and repeated calls do no
// harm. removeItem comes first because it takes the item out of the scene's ownership. The pointer
// must not refer to an item already deleted, since its scene is asked for.
template <class Item>
void GeometryScene::discard(Item*& item) {
    if (item && item->scene() == this) {
        removeItem(item);
        delete item;
    }
    item = nullptr;
}

// Gives an empty path for a missing or empty geometry and for anything that is not a polygon; such
// a region still gets an item, but nothing to see or click.
QPainterPath GeometryScene::_poly_to_path(const dxf::Geometry& poly) {
    QPainterPath path;
    if (!poly || poly.is_empty() || !poly.is_polygon()) return path;
    auto add_ring = [&path](const dxf::PointList& ring) {
        QPolygonF p;
        p.reserve(static_cast<qsizetype>(ring.size()));
        for (const dxf::Point& pt : ring) p << QPointF(pt.x, -pt.y);
        path.addPolygon(p);
        path.closeSubpath();
    };
    add_ring(poly.exterior());
    // Holes are added as further rings of the same path. A QPainterPath fills by the odd-even rule
    // unless told otherwise, so they stay unfilled.
    for (const dxf::PointList& hole : poly.holes()) add_ring(hole);
    return path;
}

// May be called with no drawing under way. The tag is left as it was; only the mode, the points
// and the two preview items go.
void GeometryScene::cancel_draw() {
    _draw_mode = false;
    _draw_pts_scene.clear();
    discard(_draw_draft_item);
    discard(_draw_rubber_item);
}

void GeometryScene::load_regions(const std::vector<std::shared_ptr<dxf::Region>>& regions) {
    // Drawn templates outlive a reload: their points and tags are copied now, because clear()
    // deletes their items, and they are drawn again at the end.
    std::vector<std::pair<std::vector<QPointF>, std::string>> saved;
    saved.reserve(_coil_templates.size());
    for (const CoilTemplate& t : _coil_templates) saved.emplace_back(t.pts_data, t.tag);

    // Must come before clear(), while the preview items still exist and can be discarded.
    cancel_draw();
    clear();
    // clear() deleted every item: forget them all at once.
    region_items.clear();
    arrow_items.clear();
    _selected_items.clear();
    _coil_templates.clear();
    _axis_items.clear();
    _draw_draft_item = nullptr;
    _draw_rubber_item = nullptr;

    region_items.reserve(regions.size());
    for (const auto& region : regions) {
        // A null entry is skipped, so positions in region_items need not match positions in the
        // input.
        if (!region) continue;
        auto* item = new RegionItem(_poly_to_path(region->poly));
        item->setBrush(QBrush(tag_color_or(region->tag, dxf::TAG_UNASSIGNED)));
        item->setPen(outline_pen());
        item->setFlag(QGraphicsItem::ItemIsSelectable, true);
        addItem(item);
        // Only the bare pointer is kept. The caller's regions have to stay alive until the next
        // load.
        region_items.emplace_back(item, region.get());
    }

    // Measured before the axis lines are added, so they do not count towards their own length. A
    // drawing 200 wide and 100 high gives 120, so each line runs from -120 to 120; an empty scene
    // falls back to 100.
    const QRectF b = itemsBoundingRect();
    double ext = 0.6 * std::max(b.width(), b.height());
    if (ext == 0.0) ext = 100.0;
    QPen green(QColor(0, 150, 0), 0.4, Qt::DashLine);
    QPen grey(QColor(150, 150, 150), 0.3, Qt::DashLine);
    _axis_items = {addLine(-ext, 0.0, ext, 0.0, green), addLine(0.0, -ext, 0.0, ext, grey)};

    // The snap points are the path vertices of the regions, already in scene coordinates, so a
    // mouse position can be compared with them directly.
    _dxf_nodes.clear();
    for (const auto& [item, region] : region_items) {
        const QPainterPath& path = item->path();
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            _dxf_nodes.emplace_back(e.x, e.y);
        }
    }

    // Templates return only after the bounds and snap points were taken, so they affect neither.
    for (auto& [pts, tag] : saved) {
        QGraphicsPathItem* item = _render_coil_template(pts, tag);
        _coil_templates.push_back(CoilTemplate{std::move(pts), std::move(tag), item});
    }
}

// Also serves as the test for "is this a region's item": the pointer is only compared, and null,
// templates, arrows and the axis lines give null.
dxf::Region* GeometryScene::region_of(const QGraphicsItem* item) const {
    if (!item) return nullptr;
    for (const auto& [key, region] : region_items)
        if (key == item) return region;
    return nullptr;
}

bool GeometryScene::is_selected(const QGraphicsPathItem* item) const {
    return std::find(_selected_items.begin(), _selected_items.end(), item) != _selected_items.end();
}

void GeometryScene::set_outline(QGraphicsPathItem* item, bool highlighted) {
    item->setPen(highlighted ? highlight_pen() : outline_pen());
}

void GeometryScene::_select_only(QGraphicsPathItem* item) {
    for (QGraphicsPathItem* s : _selected_items)
        if (region_of(s)) set_outline(s, false);
    _selected_items.clear();
    set_outline(item, true);
    _selected_items.push_back(item);
}

void GeometryScene::_toggle(QGraphicsPathItem* item) {
    auto it = std::find(_selected_items.begin(), _selected_items.end(), item);
    if (it != _selected_items.end()) {
        _selected_items.erase(it);
        set_outline(item, false);
    } else {
        set_outline(item, true);
        _selected_items.push_back(item);
    }
}

// Passing null leaves no arrow equal to it, so all arrows are deselected too.
void GeometryScene::clear_selection() {
    for (QGraphicsPathItem* s : _selected_items) set_outline(s, false);
    _selected_items.clear();
    select_arrow(nullptr);
}

// To be called after region tags change, as items do not follow them by themselves. The outline is
// set again so that selected regions keep their highlight.
void GeometryScene::refresh_colors() {
    for (const auto& [item, region] : region_items) {
        item->setBrush(QBrush(tag_color_or(region->tag, dxf::TAG_UNASSIGNED)));
        set_outline(item, is_selected(item));
    }
}

std::vector<dxf::Region*> GeometryScene::selected_regions() const {
    std::vector<dxf::Region*> out;
    for (const QGraphicsPathItem* s : _selected_items)
        if (dxf::Region* r = region_of(s)) out.push_back(r);
    return out;
}

void GeometryScene::start_draw(const std::string& tag) {
    cancel_draw();
    _draw_mode = true;
    _draw_tag = tag;
    _draw_pts_scene.clear();
}

// Closes the polygon, keeps it as a template and returns its points in drawing coordinates. Fewer
// than three points cannot enclose an area, so the drawing is dropped and nothing is returned. No
// signal is sent from here; each caller passes the result on.
std::optional<std::vector<QPointF>> GeometryScene::finish_draw() {
    if (_draw_pts_scene.size() < 3) {
        cancel_draw();
        return std::nullopt;
    }
    std::vector<QPointF> pts_data;
    pts_data.reserve(_draw_pts_scene.size());
    for (const QPointF& p : _draw_pts_scene) pts_data.emplace_back(p.x(), -p.y());
    QGraphicsPathItem* item = _render_coil_template(pts_data, _draw_tag);
    _coil_templates.push_back(CoilTemplate{pts_data, _draw_tag, item});
    discard(_draw_draft_item);
    discard(_draw_rubber_item);
    _draw_pts_scene.clear();
    // The tag is not cleared with the mode, because the double-click handler reads it after this
    // returns.
    _draw_mode = false;
    return pts_data;
}

// Rebuilds the preview from all points after each new vertex. It is shown closed from the second
// point on; with one point only the line to the cursor is seen.
void GeometryScene::_update_draft_item() {
    discard(_draw_draft_item);
    if (_draw_pts_scene.size() < 2) return;
    QPainterPath path;
    path.moveTo(_draw_pts_scene.front());
    for (std::size_t i = 1; i < _draw_pts_scene.size(); ++i) path.lineTo(_draw_pts_scene[i]);
    path.closeSubpath();
    QColor fill = tag_color_or(_draw_tag, dxf::TAG_COIL);
    fill.setAlpha(100);
    auto* item = new QGraphicsPathItem(path);
    item->setBrush(QBrush(fill));
    item->setPen(QPen(QColor(0, 200, 0), 0.8, Qt::DashLine));
    // Keeps the preview above finished templates (20) and below the line to the cursor (51).
    item->setZValue(50);
    addItem(item);
    _draw_draft_item = item;
}

QPointF GeometryScene::_snap_to_node(double sx, double sy, double threshold) const {
    const QPointF* best = nullptr;
    // Starting at the threshold makes it the limit and the first rival at once. With a threshold
    // of 3 and nodes 2.5 and 1.2 away, the one at 1.2 wins; a node exactly 3 away does not
    // attract.
    double best_d = threshold;
    for (const QPointF& n : _dxf_nodes) {
        const double d = std::hypot(sx - n.x(), sy - n.y());
        if (d < best_d) {
            best_d = d;
            best = &n;
        }
    }
    return best ? *best : QPointF(sx, sy);
}

// Takes drawing coordinates and adds the finished shape to the scene. The caller has to record the
// returned item with its points, or clear_templates cannot find it.
QGraphicsPathItem* GeometryScene::_render_coil_template(const std::vector<QPointF>& pts_data,
                                                        const std::string& tag) {
    QPainterPath path;
    const QPolygonF poly = scene_polygon(pts_data);
    if (!poly.isEmpty()) {
        path.moveTo(poly.front());
        for (qsizetype i = 1; i < poly.size(); ++i) path.lineTo(poly[i]);
        path.closeSubpath();
    }
    QColor fill = tag_color_or(tag, dxf::TAG_COIL);
    fill.setAlpha(180);
    auto* item = new QGraphicsPathItem(path);
    item->setBrush(QBrush(fill));
    item->setPen(QPen(QColor(0, 160, 0), 1.0));
    item->setZValue(20);
    addItem(item);
    return item;
}

// Without a tag all templates go; with one, only those drawn under it, and the others keep their
// items and order.
void GeometryScene::clear_templates(const std::optional<std::string>& tag) {
    std::vector<CoilTemplate> remaining;
    for (CoilTemplate& t : _coil_templates) {
        if (!tag || t.tag == *tag)
            discard(t.item);
        else
            remaining.push_back(t);
    }
    _coil_templates = std::move(remaining);
}

void GeometryScene::select_arrow(MagnetArrowItem* arrow) {
    for (MagnetArrowItem* a : arrow_items) a->set_selected(a == arrow);
}

// The scene does not know the wizard. It asks the top-level window of each view whether it listens
// for arrow angles and tells those that do.
void GeometryScene::arrow_angle_changed(dxf::Region* region, double angle) {
    for (QGraphicsView* view : views())
        if (auto* listener = dynamic_cast<ArrowAngleListener*>(view->window()))
            listener->on_arrow_angle_changed(region, angle);
}

void GeometryScene::show_arrows(bool show) {
    // Old arrows go first, even when showing, so a repeated call does not double them and they do
    // not count in the bounds below.
    for (MagnetArrowItem*& a : arrow_items) discard(a);
    arrow_items.clear();
    if (!show) return;
    const QRectF b = itemsBoundingRect();
    // Six percent of the larger side, but at least 8: a side of 500 gives 30, while 100 would give
    // 6 and gets 8.
    const double length = std::max(8.0, 0.06 * std::max(b.width(), b.height()));
    for (const auto& [item, region] : region_items) {
        // Roles are read at this moment, so a magnet tagged later has no arrow until this is
        // called again.
        if (region->tag != dxf::TAG_MAGNET) continue;
        auto* arrow = new MagnetArrowItem(region, length);
        addItem(arrow);
        arrow_items.push_back(arrow);
    }
}

// The snapping distance is eight screen pixels, but never more than 3 scene units. At 20 pixels
// per unit it is 0.4; at one pixel per unit eight pixels would be 8 units, and 3 is used. Without
// a view to measure in, 3 stands.
double GeometryScene::snap_threshold(const QGraphicsSceneMouseEvent* event) const {
    double threshold = 3.0;
    QWidget* viewport = event->widget();
    if (auto* view = viewport ? qobject_cast<QGraphicsView*>(viewport->parentWidget()) : nullptr) {
        const double eight_px = QLineF(view->mapToScene(0, 0), view->mapToScene(8, 0)).length();
        if (eight_px > 0.0) threshold = std::min(threshold, eight_px);
    }
    return threshold;
}

void GeometryScene::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // While drawing, a left press only places a vertex and goes no further, so regions under it
    // are not selected.
    if (_draw_mode && event->button() == Qt::LeftButton) {
        const QPointF p = event->scenePos();
        _draw_pts_scene.push_back(_snap_to_node(p.x(), p.y(), snap_threshold(event)));
        _update_draft_item();
        event->accept();
        return;
    }
    // The axis cross is a guide drawn over the regions: a press on it reaches what it crosses.
    const QList<QGraphicsView*> vs = views();
    QGraphicsItem* hit = nullptr;
    // Items come topmost first. The view's transform is passed because items that ignore zooming
    // can only be hit correctly with it.
    if (!vs.isEmpty())
        for (QGraphicsItem* item : items(event->scenePos(), Qt::IntersectsItemShape, Qt::DescendingOrder,
                                         vs.first()->transform()))
            if (std::find(_axis_items.begin(), _axis_items.end(), item) == _axis_items.end()) {
                hit = item;
                break;
            }
    // An arrow takes the press itself through the base class, and the region beneath it is not
    // selected.
    if (hit && hit->type() == MagnetArrowItem::Type) {
        QGraphicsScene::mousePressEvent(event);
        return;
    }
    // A template lying on top is no region, so a press on it selects nothing here and goes to the
    // base class.
    if (dxf::Region* region = region_of(hit)) {
        auto* item = static_cast<QGraphicsPathItem*>(hit);
        if (event->modifiers() & Qt::ControlModifier)
            _toggle(item);
        else
            _select_only(item);
        // Sent after the selection has changed, so a receiver that asks for the selected regions
        // gets the new set.
        emit region_clicked(region);
    }
    QGraphicsScene::mousePressEvent(event);
}

void GeometryScene::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    if (_draw_mode && event->button() == Qt::LeftButton) {
        // The double-click's first press placed the last vertex, where the user pointed; it
        // stays. A press repeated on the same spot (the second press of the double-click,
        // where the window system sends one, or a single click on the last vertex before
        // double-clicking it) is not a vertex of its own.
        const std::size_t n = _draw_pts_scene.size();
        // With a threshold of 0.4, points A, B, C and a repeat 0.1 from C become A, B, C. This
        // runs before finish_draw, so the repeat does not count towards the three points needed.
        if (n >= 2 && QLineF(_draw_pts_scene[n - 2], _draw_pts_scene[n - 1]).length() < snap_threshold(event))
            _draw_pts_scene.pop_back();
        if (auto pts = finish_draw(); pts && !pts->empty())
            emit coil_draw_finished(QList<QPointF>(pts->begin(), pts->end()), QString::fromStdString(_draw_tag));
        event->accept();
        return;
    }
    QGraphicsScene::mouseDoubleClickEvent(event);
}

void GeometryScene::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    // Replaces the line from the last vertex to the cursor on each move. It ends at the bare
    // cursor position, so the vertex placed by a press may snap to a node a little beside it.
    if (_draw_mode && !_draw_pts_scene.empty()) {
        discard(_draw_rubber_item);
        const QPointF s = event->scenePos();
        const QPointF l = _draw_pts_scene.back();
        _draw_rubber_item = addLine(l.x(), l.y(), s.x(), s.y(), QPen(QColor(0, 200, 0), 0.6, Qt::DashLine));
        _draw_rubber_item->setZValue(51);
    }
    QGraphicsScene::mouseMoveEvent(event);
}

}  // namespace cad
