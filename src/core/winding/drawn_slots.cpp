/*
 * Reads the region outlines of an imported drawing and sorts its coil regions into numbered slots.
 * marked_drawing takes the first stator core and the coil polygons, measures each coil region,
 * groups them by the slot zone of the core and orders the groups counter-clockwise. The result
 * carries the areas that DrawnSlot::area_for later adds up for a phase. Malformed outlines throw
 * with the region's number, while records without a text tag are passed over.
 */
#include "core/winding/drawn_slots.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "core/dxf/label_point.hpp"
#include "core/dxf/records.hpp"
#include "core/dxf/slots.hpp"
#include "core/infra/num.hpp"
#include "core/infra/json/member.hpp"

namespace winding {

namespace {

const Json* member(const Json& record, const char* key) { return infra::find_member(record, key); }

// Coordinates after the first two are ignored; `what` names the region in the error text.
dxf::PointList ring_of(const Json& ring, const std::string& what) {
    if (!ring.is_array()) throw std::invalid_argument(what + ": a ring is a list of points");
    dxf::PointList out;
    for (const Json& p : ring) {
        if (!p.is_array() || p.size() < 2) throw std::invalid_argument(what + ": a point needs two coordinates");
        out.push_back({num::to_real(p[0]), num::to_real(p[1])});
    }
    return out;
}

}  // namespace

dxf::Geometry outline_polygon(const Json& rec, const std::string& what) {
    const Json* exterior = member(rec, "exterior");
    if (!exterior) throw std::invalid_argument(what + " has no exterior");
    std::vector<dxf::PointList> holes;
    // Holes are optional: a missing or non-list value means a solid region.
    if (const Json* h = member(rec, "holes"); h && h->is_array())
        for (const Json& ring : *h) holes.push_back(ring_of(ring, what));
    return dxf::Geometry::polygon(ring_of(*exterior, what), holes);
}

namespace {

dxf::Point polar_point(double r, double a) { return {r * std::cos(a), r * std::sin(a)}; }

bool is_coil(const std::string& tag) {
    return tag == dxf::TAG_COIL || tag == dxf::TAG_COIL_MAIN || tag == dxf::TAG_COIL_AUX;
}

}  // namespace

bool takes_phase(const std::string& tag, const std::string& phase) {
    if (tag == dxf::TAG_COIL_MAIN) return phase == "Main";
    if (tag == dxf::TAG_COIL_AUX) return phase == "Aux";
    return true;
}

// With a main region of 40 mm² and a plain one of 20, "Main" gets 60 and "Phase A" gets 20. With
// main 40 and aux 30 and nothing plain, "Phase A" gets the full 70.
double DrawnSlot::area_for(const std::string& phase) const {
    double own = 0.0, plain = 0.0, all = 0.0;
    for (const MarkedRegion& r : regions) {
        all += r.area;
        if (r.tag == dxf::TAG_COIL) plain += r.area;
        else if (takes_phase(r.tag, phase)) own += r.area;
    }
    if (phase == "Main" || phase == "Aux") return own + plain;
    return plain > 0.0 ? plain : all;
}

std::optional<MarkedDrawing> marked_drawing(const Json& all_data) {
    const Json* payload = member(all_data, "_CadPayloadSerialized");
    const Json* outlines = payload ? member(*payload, "region_outlines") : nullptr;
    if (!outlines || !outlines->is_array()) return std::nullopt;

    std::optional<dxf::Geometry> core;
    std::vector<MarkedRegion> regions;
    for (std::size_t i = 0; i < outlines->size(); ++i) {
        const Json& rec = (*outlines)[i];
        const Json* tag = member(rec, "tag");
        if (!tag || !tag->is_string()) continue;
        const std::string t = tag->get<std::string>();
        const std::string what = "region " + std::to_string(i + 1) + " of the imported drawing ('" + t + "')";
        // Later stator regions fall through both branches, so the first one stays the core.
        if (t == dxf::TAG_STATOR && !core) {
            core = outline_polygon(rec, what);
        } else if (is_coil(t)) {
            MarkedRegion r;
            r.tag = t;
            r.poly = outline_polygon(rec, what);
            r.label = dxf::inner_label_point(r.poly);
            r.area = r.poly.area();
            // The centroid gives the slot's direction, whereas the label point is what the
            // grouping below works with.
            const dxf::Point c = r.poly.centroid();
            r.radius = std::hypot(c.x, c.y);
            r.angle = std::atan2(c.y, c.x);
            regions.push_back(std::move(r));
        }
    }
    if (!core) return std::nullopt;

    dxf::PointList points;
    for (const MarkedRegion& r : regions) points.push_back(r.label);
    const dxf::SlotZone zone(*core);
    MarkedDrawing drawing;
    drawing.core = *core;
    // A core without coil regions is still a valid drawing, so it is returned with no slots
    // instead of none.
    if (regions.empty()) return drawing;
    for (const auto& group : dxf::slot_groups(zone, points)) {
        DrawnSlot slot;
        dxf::PointList at;
        for (std::size_t i : group) {
            // Copied, not moved, because the loop still reads the region's radius and angle on the
            // next line.
            slot.regions.push_back(regions[i]);
            at.push_back(polar_point(regions[i].radius, regions[i].angle));
        }
        slot.angle = dxf::mean_direction(at);
        drawing.slots.push_back(std::move(slot));
    }
    // Counter-clockwise from +x: a slot less than half a pitch before +x is slot 1, and of
    // two slots either side of +x (a pole on +x) the one after it.
    const double pitch = 2 * std::numbers::pi / static_cast<double>(drawing.slots.size());
    // With 36 slots the pitch is 10 degrees: a slot at -4.9 becomes 355.1, passes the limit of
    // 355.0005 and sorts first as -4.9. A slot at -5 becomes 355 and stays last, so its neighbour
    // at +5 is slot 1. The small factor keeps rounding from tipping that even case.
    const auto key = [&](const DrawnSlot& s) {
        double a = s.angle < 0 ? s.angle + 2 * std::numbers::pi : s.angle;
        if (a > 2 * std::numbers::pi - 0.5 * pitch * (1 - 1e-4)) a -= 2 * std::numbers::pi;
        return a;
    };
    // The key serves the order alone; the stored angles keep their range of -pi to pi.
    std::stable_sort(drawing.slots.begin(), drawing.slots.end(),
                     [&](const DrawnSlot& a, const DrawnSlot& b) { return key(a) < key(b); });
    return drawing;
}

}  // namespace winding
