#pragma once
// The slots of a stator imported from a drawing as the CAD import wizard's user marked
// them: the stator core and the coil regions, grouped into slots round the machine.
#include <optional>
#include <string>
#include <vector>

#include "core/dxf/geos.hpp"
#include "core/infra/json/json.hpp"

namespace winding {

// One coil region marked on the drawing.
struct MarkedRegion {
    std::string tag;  // dxf::TAG_COIL, TAG_COIL_MAIN or TAG_COIL_AUX
    dxf::Geometry poly;
    dxf::Point label;  // inside it, far from its edges
    double area = 0;   // mm²
    double radius = 0, angle = 0;  // of its centroid; angle in radians
};

// The coil regions of one slot, and the slot's direction from the machine centre.
struct DrawnSlot {
    double angle = 0;  // radians, in (-pi, pi]
    std::vector<MarkedRegion> regions;
    // The regions' area, mm², of those a side of `phase` may take (Main and Aux sides take
    // the regions of their own role and the plain ones; other phases the plain ones, or
    // all when the slot has no plain one).
    double area_for(const std::string& phase) const;
};

struct MarkedDrawing {
    dxf::Geometry core;  // the first stator core: outline and holes
    // Counter-clockwise from slot 1: the first slot from less than half a slot pitch
    // before +x, and of two slots either side of +x the one after it.
    std::vector<DrawnSlot> slots;
};

// The polygon of a region record of "region_outlines" (its "exterior" and "holes"); a
// record that cannot be read throws std::invalid_argument naming `what`.
dxf::Geometry outline_polygon(const Json& record, const std::string& what);

// Whether a region of role `tag` may hold a coil side of `phase`.
bool takes_phase(const std::string& tag, const std::string& phase);

// The drawing of the project's imported geometry ("_CadPayloadSerialized"), none when the
// project has none or it holds no stator core; no slots when no coil region is marked. A
// region record that cannot be read throws std::invalid_argument naming it.
std::optional<MarkedDrawing> marked_drawing(const Json& all_data);

}  // namespace winding
