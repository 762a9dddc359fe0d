/*
 * Turns regions into the JSON records of the solver's outlines. Each region first gets a group
 * from its tag or from the radius of its representative point against the gap; a region that lands
 * in the air band is then measured as a whole and may be moved to one side. Ring vertices are
 * snapped to the grid, while the centroid is written as computed.
 */
#include "core/dxf/outlines.hpp"

#include <cmath>

#include "core/dxf/dxf_reader.hpp"
#include "core/dxf/label_point.hpp"
#include "core/dxf/orientation.hpp"
#include "core/infra/rounding.hpp"

namespace dxf {

namespace {

Json ring_json(const PointList& ring) {
    Json out = Json::array();
    for (const Point& p : ring) out.push_back(point_json(_snap_pt(p)));
    return out;
}

// Any topology other than "Inner Rotor" is treated as an outer rotor.
int side_group(bool outside, std::string_view topology) {
    const bool inner = topology == "Inner Rotor";
    if (outside) return inner ? GROUP_STATOR : GROUP_ROTOR;
    return inner ? GROUP_ROTOR : GROUP_STATOR;
}

}  // namespace

Json point_json(Point p) { return Json::array({p.x, p.y}); }

int _region_group(std::string_view tag, double rep_radius, std::optional<double> r_gap, std::string_view topology) {
    if (tag == TAG_MAGNET) return GROUP_MAGNET;
    if (tag == TAG_ROTOR_BAR) return GROUP_ROTOR_BAR;
    // Written as a negated comparison so that a NaN gap also falls back to the tag.
    if (!r_gap || !(*r_gap > 0.0)) return tag_group(tag);
    // With a gap radius of 50 the band is 2.5 wide each way: a point at 48 is air, one at 47 goes
    // to the inner side.
    if (std::fabs(rep_radius - *r_gap) < 0.05 * *r_gap) return GROUP_AIR;
    return side_group(rep_radius > *r_gap, topology);
}

// The region pointers are borrowed and dereferenced without a test, so none may be null.
Json _outline_dicts(const std::vector<const Region*>& regions, std::optional<double> r_gap,
                    const std::string& topology) {
    Json out = Json::array();
    for (const Region* r : regions) {
        const PointList ext = r->poly.exterior();
        const Point rep = r->poly.representative_point();
        int group = _region_group(r->tag, std::hypot(rep.x, rep.y), r_gap, topology);
        // The band only decides for a region that reaches across the gap radius: one wholly
        // inside it (farthest vertex) or wholly outside it (nearest point) keeps its side.
        if (group == GROUP_AIR && r->tag != TAG_MAGNET && r->tag != TAG_ROTOR_BAR && r_gap && *r_gap > 0.0) {
            // Vertices are enough for this test because a disc is convex: edges between points
            // inside it stay inside. The outside test needs the distance to the whole polygon,
            // since an edge can pass nearer the origin than both its ends.
            if (radius_range(ext).second <= *r_gap)
                group = side_group(false, topology);
            else if (r->poly.distance(Point{0.0, 0.0}) > *r_gap)
                group = side_group(true, topology);
        }
        Json holes = Json::array();
        for (const auto& h : r->poly.holes()) holes.push_back(ring_json(h));
        Json rec = Json::object();
        rec["tag"] = r->tag;
        rec["component"] = r->component;
        rec["group_id"] = group;
        rec["material"] = r->material;
        // The key is present even without an angle, holding null.
        rec["magnetization_angle"] = r->magnetization_angle ? Json(*r->magnetization_angle) : Json(nullptr);
        rec["centroid"] = point_json(r->centroid());
        // The search for the point farthest from the edges only where a label goes.
        const Point label = takes_block_label(r->tag)
                                ? region_label_point(*r, regions)
                                : Point{infra::round_half_even(rep.x, 6), infra::round_half_even(rep.y, 6)};
        rec["label_point"] = point_json(label);
        rec["exterior"] = ring_json(ext);
        rec["holes"] = std::move(holes);
        out.push_back(std::move(rec));
    }
    return out;
}

}  // namespace dxf
