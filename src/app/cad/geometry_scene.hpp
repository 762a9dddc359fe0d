#pragma once
// The scene of the CAD import wizard: the imported regions as role-coloured outlines with
// the axis cross, the region selection, slot-template drawing and the magnet arrows.
//
// Scene x is data x and scene y is minus data y, in millimetres. Region polygons, template
// points and arrow angles are in the data frame (y up); items, mouse positions, the
// vertices of a drawing in progress and the node list are in scene coordinates.
//
// The regions belong to the wizard; the scene keeps plain pointers to those very records
// (compared by identity) and they must outlive every load. Every item belongs to the
// scene; the pointers kept here never own.
#include <QGraphicsScene>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/dxf/records.hpp"

class QGraphicsLineItem;
class QGraphicsPathItem;
class QGraphicsSceneMouseEvent;

namespace cad {

class MagnetArrowItem;
class RegionItem;

// One finished slot template.
struct CoilTemplate {
    std::vector<QPointF> pts_data;  // data frame, drawing order, first point not repeated
    std::string tag;
    QGraphicsPathItem* item = nullptr;
};

class GeometryScene : public QGraphicsScene {
    Q_OBJECT
public:
    explicit GeometryScene(QObject* parent = nullptr);
    ~GeometryScene() override;

    // Rebuilds every item from `regions`: keeps the finished templates (new items), drops
    // the selection, the arrows and a drawing in progress. Emits nothing.
    void load_regions(const std::vector<std::shared_ptr<dxf::Region>>& regions);
    // One closed subpath per ring, exterior first, in scene coordinates.
    static QPainterPath _poly_to_path(const dxf::Geometry& poly);
    // Ends a drawing in progress and throws it away; templates stay.
    void cancel_draw();

    // Selection (the scene's own set; Qt's item selection plays no part).
    void _select_only(QGraphicsPathItem* item);
    void _toggle(QGraphicsPathItem* item);
    void clear_selection();
    void refresh_colors();
    std::vector<dxf::Region*> selected_regions() const;

    // Slot-template drawing.
    void start_draw(const std::string& tag);
    // The template in the data frame, or none when fewer than three vertices were placed.
    std::optional<std::vector<QPointF>> finish_draw();
    void _update_draft_item();
    // The first node strictly nearest within `threshold`, else (sx, sy).
    QPointF _snap_to_node(double sx, double sy, double threshold = 3.0) const;
    QGraphicsPathItem* _render_coil_template(const std::vector<QPointF>& pts_data, const std::string& tag);
    // Takes away the templates of `tag`, or all of them.
    void clear_templates(const std::optional<std::string>& tag = std::nullopt);

    // Magnet arrows.
    void select_arrow(MagnetArrowItem* arrow);
    // Tells the window of every view, in view order.
    void arrow_angle_changed(dxf::Region* region, double angle);
    void show_arrows(bool show = true);

    // The region record of a region item; null for every other item.
    dxf::Region* region_of(const QGraphicsItem* item) const;

    std::vector<std::pair<RegionItem*, dxf::Region*>> region_items;  // load order
    std::vector<MagnetArrowItem*> arrow_items;                        // creation order
    std::vector<QGraphicsPathItem*> _selected_items;                 // a set; order means nothing
    bool _draw_mode = false;
    std::string _draw_tag = dxf::TAG_COIL;
    std::vector<QPointF> _draw_pts_scene;
    QGraphicsPathItem* _draw_draft_item = nullptr;
    QGraphicsLineItem* _draw_rubber_item = nullptr;
    std::vector<CoilTemplate> _coil_templates;
    std::vector<QPointF> _dxf_nodes;
    // The two lines of the axis cross; a press passes through them.
    std::vector<QGraphicsItem*> _axis_items;

signals:
    void region_clicked(dxf::Region* region);
    void coil_draw_finished(QList<QPointF> pts_data, QString tag);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;

private:
    bool is_selected(const QGraphicsPathItem* item) const;
    void set_outline(QGraphicsPathItem* item, bool highlighted);
    // Takes `item` out of this scene and deletes it when it is still here.
    template <class Item>
    void discard(Item*& item);
    // The snap distance for a press: 3 mm, or 8 pixels of the pressed view when smaller.
    double snap_threshold(const QGraphicsSceneMouseEvent* event) const;
};

}  // namespace cad
