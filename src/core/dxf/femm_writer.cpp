/*
 * Replays a CadPayload as FEMM commands: materials first, then the outlines as nodes and segments
 * with group numbers, then a block label inside the regions that take one. write_cad_payload
 * settles the label materials before it sends a command, so a region without a material is refused
 * with the document untouched. Outlines and payload fields are loose JSON, read through small
 * helpers that turn absent members into null or empty text and throw on malformed points. FEMM
 * edits what is currently selected, so the drawing steps select, set and clear in that order.
 */
#include "core/dxf/femm_writer.hpp"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

#include "core/dxf/label_point.hpp"
#include "core/dxf/payload_writer.hpp"
#include "core/dxf/records.hpp"
#include "core/infra/femm/command.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/materials/manager.hpp"
#include "fem/text/excerpt.hpp"

namespace dxf {

namespace {


// Gives a pointer into the record, valid while the record is not changed. A member that is present
// but null still gives a pointer, so callers test for null themselves.
const Json* member(const Json& record, const char* key) {
    if (!record.is_object()) return nullptr;
    auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

// A missing member, a null and a value of another type all read as empty text, which the callers
// take as not given.
std::string text_of(const Json& record, const char* key) {
    const Json* v = member(record, key);
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

// Coordinates past the second are ignored.
Point point_of(const Json& p) {
    if (!p.is_array() || p.size() < 2) throw std::invalid_argument("a point needs two coordinates, not " + fem::text::excerpt(p.dump()));
    return {num::to_real(p[0]), num::to_real(p[1])};
}

PointList ring_of(const Json& ring) {
    PointList out;
    if (!ring.is_array()) return out;
    for (const Json& p : ring) out.push_back(point_of(p));
    return out;
}

// The label point of a record: label_point when present and non-empty, else the inside
// point of its own rings farthest from their edges (a centroid may lie in a hole).
Point label_point(const Json& rec) {
    const Json* lp = member(rec, "label_point");
    // A null or an empty list counts as no label point. One that is present but has a single
    // coordinate is an error, not a reason to fall back.
    if (lp && !lp->is_null() && !lp->empty()) return point_of(*lp);
    const Json* exterior = member(rec, "exterior");
    // Four points are the least for a closed ring: a triangle with its first point repeated.
    if (!exterior || !exterior->is_array() || exterior->size() < 4)
        throw std::invalid_argument("outline record has no label point and no exterior to place one in");
    std::vector<PointList> holes;
    if (const Json* h = member(rec, "holes"); h && h->is_array())
        for (const Json& ring : *h) holes.push_back(ring_of(ring));
    return inner_label_point(Geometry::polygon(ring_of(*exterior), holes));
}

// The direction of the centroid from the origin, in [0, 360).
double radial_angle(const Json& rec) {
    const Json* c = member(rec, "centroid");
    if (!c) return 0.0;
    if (!c->is_array() || c->size() != 2) throw std::invalid_argument("magnet outline needs a centroid of two values");
    const Point p = point_of(*c);
    // atan2 gives -180 to 180 and fmod keeps the sign, so negative angles are raised by a full
    // turn. A centroid at (0, -10) gives -90 and then 270.
    double a = std::fmod(std::atan2(p.y, p.x) * 180.0 / std::numbers::pi, 360.0);
    if (a < 0) a += 360.0;
    return a;
}

bool is_core(const std::string& tag) { return tag == TAG_STATOR || tag == TAG_ROTOR; }

// The material a record's label carries: its own, or for an unnamed core or magnet the
// one its record of the payload names.
std::string label_material(const Json& rec, const CadPayload& p) {
    const std::string tag = text_of(rec, "tag");
    std::string m = text_of(rec, "material");
    if (m.empty() && tag == TAG_STATOR) m = text_of(p.stator, "material_assigned");
    if (m.empty() && tag == TAG_ROTOR) m = text_of(p.rotor, "material_assigned");
    if (m.empty() && tag == TAG_MAGNET) m = text_of(p.magnets, "magnet_material");
    // A rotor bar has no fallback in the payload, so its own record must name the material. Tags
    // outside this list may return an empty name.
    if (m.empty() && (is_core(tag) || tag == TAG_MAGNET || tag == TAG_ROTOR_BAR)) {
        const Point lp = label_point(rec);
        throw std::invalid_argument("Region '" + tag + "' at (" + infra::format_real(lp.x) + ", " +
                                    infra::format_real(lp.y) + ") has no material: assign one in the CAD import wizard.");
    }
    return m;
}

}  // namespace

// Tries the material library first and FEMM's own by name after it. Errors of both are swallowed,
// so the caller cannot tell from here whether the material was found.
void _load_material(std::string_view name, femm::FemmClient& femm) {
    if (name.empty()) return;
    try {
        materials::load_material_femm(femm, name);
        return;
    } catch (...) {
    }
    try {
        femm.mi_getmaterial(name);
    } catch (...) {
    }
}

// The midpoint's distance from the origin decides the side, and a midpoint exactly on r_gap counts
// as inside. A segment from (30, 0) to (30, 10) has its midpoint at 30.4, so with a gap radius of
// 25 it goes to the stator for "Inner Rotor" and to the rotor for any other topology.
int _segment_group(double x0, double y0, double x1, double y1, double r_gap, std::string_view topology) {
    const double r = std::hypot((x0 + x1) / 2, (y0 + y1) / 2);
    const bool outside = r > r_gap;
    if (topology == "Inner Rotor") return outside ? GROUP_STATOR : GROUP_ROTOR;
    return outside ? GROUP_ROTOR : GROUP_STATOR;
}

// The group is force_group when given, else the side of the air gap when r_gap is positive, else
// `group`. A ring of fewer than two points draws nothing.
void _draw_ring(femm::FemmClient& femm, const Json& coords, int group, std::optional<int> force_group,
                std::optional<double> r_gap, std::string_view topology) {
    if (!coords.is_array()) throw std::invalid_argument("a ring is a list of points, not " + fem::text::excerpt(coords.dump()));
    if (coords.size() < 2) return;
    Json pts = coords;
    // An open ring is closed here. Three distinct points become four entries, and the loops below
    // then add three nodes and three segments.
    if (pts.front() != pts.back()) pts.push_back(pts.front());
    // All nodes go in before the first segment, because FEMM joins the existing nodes nearest to
    // the ends it is given.
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const Point p = point_of(pts[i]);
        femm.mi_addnode(p.x, p.y);
    }
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
        const Point a = point_of(pts[i]);
        const Point b = point_of(pts[i + 1]);
        // Repeated points would make a segment of no length.
        if (a.x == b.x && a.y == b.y) continue;
        femm.mi_addsegment(a.x, a.y, b.x, b.y);
        // FEMM selects the segment nearest to a point, and the midpoint is the place on the new
        // one farthest from its neighbours at both ends.
        femm.mi_selectsegment(0.5 * (a.x + b.x), 0.5 * (a.y + b.y));
        int g = group;
        if (force_group)
            g = *force_group;
        else if (r_gap && *r_gap > 0)
            g = _segment_group(a.x, a.y, b.x, b.y, *r_gap, topology);
        femm.mi_setgroup(g);
        // Without clearing, the next mi_setgroup would also change this segment.
        femm.mi_clearselected();
    }
}

void _draw_outline(femm::FemmClient& femm, const Json& outline, std::optional<double> r_gap,
                   std::string_view topology) {
    const std::string tag = text_of(outline, "tag");
    const Json* gid = member(outline, "group_id");
    // For lines a missing group_id means the air group, unlike for labels, which fall back on the
    // tag's group.
    const int group = gid && gid->is_number() ? static_cast<int>(num::to_whole(*gid)) : GROUP_AIR;
    const Json* exterior = member(outline, "exterior");
    if (!exterior || exterior->is_null()) throw std::invalid_argument("outline record '" + tag + "' has no exterior");
    std::optional<int> force;
    // Magnet and bar edges keep their own group wherever they lie, so the air gap radius is not
    // used for them; holes get the same treatment as the exterior.
    if (tag == TAG_MAGNET) force = GROUP_MAGNET;
    if (tag == TAG_ROTOR_BAR) force = GROUP_ROTOR_BAR;
    if (force) r_gap.reset();
    _draw_ring(femm, *exterior, group, force, r_gap, topology);
    if (const Json* holes = member(outline, "holes"); holes && holes->is_array())
        for (const Json& h : *holes) _draw_ring(femm, h, group, force, r_gap, topology);
}

void _add_block_label(femm::FemmClient& femm, double x, double y, std::string_view material, int group, double magdir,
                      int turns, std::string_view in_circuit, int automesh, double meshsize) {
    // The solver refuses some names; nothing of the label is sent then.
    const femm::Args props = {material, automesh, meshsize, in_circuit, magdir, group, turns};
    // Formatting the command checks the values without sending it. The list must keep the same
    // values and order as the mi_setblockprop call below, or the check would cover something else.
    femm::format_command("mi_setblockprop", props);
    femm.mi_addblocklabel(x, y);
    femm.mi_selectlabel(x, y);
    femm.mi_setblockprop(material, automesh, meshsize, in_circuit, magdir, group, turns);
    femm.mi_clearselected();
}

// A null femm_module means the shared default client. With new_document false the drawing goes
// into the document that is already current.
Json write_cad_payload(const CadPayload& payload, bool new_document, femm::FemmClient* femm_module) {
    femm::FemmClient& femm = femm_module ? *femm_module : femm::default_client();
    const Json& outlines = payload.region_outlines;
    if (!outlines.is_array() || outlines.empty())
        throw std::invalid_argument(
            "payload has no region_outlines to draw. Pass the CadPayload object produced by build_payload().");
    std::optional<double> r_gap;
    // Without a numeric radius the lines are not split into stator and rotor, and their group_id
    // decides.
    if (payload.air_gap_radius.is_number()) r_gap = payload.air_gap_radius.get<double>();
    const std::string topology = payload.topology.is_string() ? payload.topology.get<std::string>() : "Inner Rotor";

    // Every label's material is settled before anything is sent.
    std::vector<std::string> label_materials;
    for (const Json& rec : outlines) label_materials.push_back(label_material(rec, payload));

    if (new_document) {
        // A failure to open is passed over, as newdocument follows and is not guarded.
        try {
            femm.openfemm();
        } catch (...) {
        }
        // Problem type 0 is magnetics in FEMM.
        femm.newdocument(0);
    }
    std::set<std::string> loaded;
    std::vector<std::string> order;
    const auto load = [&](const std::string& name) {
        // The insert both tests and records the name, so a material shared by many regions is
        // loaded once.
        if (name.empty() || !loaded.insert(name).second) return;
        order.push_back(name);
        _load_material(name, femm);
    };
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        // The record's own name is loaded even if its region takes no label. The label's name
        // differs from it only where the record names none and the payload filled it in.
        load(text_of(outlines[i], "material"));
        load(label_materials[i]);
    }
    // Shaft and stator air labels below use "Air" whatever their records name, so it has to be
    // loaded even if no record asks for it.
    load("Air");

    for (const Json& rec : outlines) _draw_outline(femm, rec, r_gap, topology);

    int magnets = 0;
    for (std::size_t i = 0; i < outlines.size(); ++i) {
        const Json& rec = outlines[i];
        const std::string tag = text_of(rec, "tag");
        if (!takes_block_label(tag)) continue;
        const Json* gid = member(rec, "group_id");
        const int group = gid && gid->is_number() ? static_cast<int>(num::to_whole(*gid)) : tag_group(tag);
        if (tag == TAG_MAGNET) {
            const Json* angle = member(rec, "magnetization_angle");
            // An explicit angle wins, including 0; a missing or null one means magnetised along
            // the direction of the centroid from the origin.
            const double dir = angle && !angle->is_null() ? num::to_real(*angle) : radial_angle(rec);
            const Point lp = label_point(rec);
            _add_block_label(femm, lp.x, lp.y, label_materials[i], GROUP_MAGNET, dir);
            ++magnets;
        } else if (is_core(tag)) {
            const Point lp = label_point(rec);
            _add_block_label(femm, lp.x, lp.y, label_materials[i], group);
        } else if (tag == TAG_ROTOR_BAR) {
            const Point lp = label_point(rec);
            _add_block_label(femm, lp.x, lp.y, label_materials[i], GROUP_ROTOR_BAR);
        } else if (tag == TAG_SHAFT || tag == TAG_STATOR_AIR) {
            const Point lp = label_point(rec);
            _add_block_label(femm, lp.x, lp.y, "Air", group);
        }
    }
    // Sorted by name, so the summary does not depend on the order of the outlines. It lists the
    // names asked for, whether or not loading them succeeded.
    std::sort(order.begin(), order.end());
    Json summary = Json::object();
    // Counts all outlines, also those that got no label.
    summary["regions_drawn"] = static_cast<std::int64_t>(outlines.size());
    summary["magnets_drawn"] = magnets;
    summary["materials_loaded"] = order;
    return summary;
}

Json write_cad_payload(const Json& payload, bool new_document, femm::FemmClient* femm_module) {
    return write_cad_payload(CadPayload::from_serialized(payload), new_document, femm_module);
}

// Until this has run, the writer above is not installed through set_payload_writer.
void register_dxf_writer() {
    set_payload_writer([](const CadPayload& p, bool new_document, femm::FemmClient* client) {
        return write_cad_payload(p, new_document, client);
    });
}

}  // namespace dxf
