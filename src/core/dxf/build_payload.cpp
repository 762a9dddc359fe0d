/*
 * Turns tagged drawing regions into the payload's stator, rotor, magnet, end-ring and outline
 * records. Regions are sorted by tag, the topology is detected from the leading stator and rotor,
 * and each record is then filled only if its regions exist. The stator record has to come first,
 * because the rotor's air gap reads the diameters stored there, and the gap radius needs both
 * records. The outlines come last, since they take that radius. The regions are borrowed through
 * plain pointers throughout, so they must outlive the call.
 */
#include "core/dxf/build_payload.hpp"

#include <numbers>
#include <algorithm>
#include <cmath>

#include "core/dxf/coil_suggestion.hpp"
#include "core/dxf/core_region.hpp"
#include "core/dxf/dxf_reader.hpp"
#include "core/dxf/import_limits.hpp"
#include "core/dxf/measures.hpp"
#include "core/dxf/orientation.hpp"
#include "core/dxf/outlines.hpp"
#include "core/dxf/rotor_faces.hpp"
#include "core/dxf/slots.hpp"
#include "core/infra/rounding.hpp"

namespace dxf {

namespace {


double r4(double x) { return infra::round_half_even(x, 4); }

// Keeps the input order, which matters because callers take the front element as the leading
// region of its tag.
std::vector<const Region*> with_tag(const std::vector<const Region*>& regions, const char* tag) {
    std::vector<const Region*> out;
    for (const Region* r : regions)
        if (r->tag == tag) out.push_back(r);
    return out;
}

std::vector<Geometry> polys_of(const std::vector<const Region*>& regions) {
    std::vector<Geometry> out;
    for (const Region* r : regions) out.push_back(r->poly);
    return out;
}

// A missing key and a non-numeric value both read as 0, which the gap radius tests in
// build_payload treat as no measure.
double number_or_zero(const Json& record, const char* key) {
    auto it = record.find(key);
    return it != record.end() && it->is_number() ? it->get<double>() : 0.0;
}


// Here core must be the very element held in regions, not a copy, because the fallback count
// recognises it by address.
void stator_record(CadPayload& p, const std::vector<const Region*>& regions, const Region& core,
                   const std::string& topology) {
    const double bore_r = min_radius(core.poly);
    // Loops of the stator drawing among its teeth, so that the bore disc, the air gap (joined
    // to open slots or not), the shaft and rotor pockets never count as slots.
    const SlotZone zone(core.poly);
    const auto slot_loop = [&](const Region& r) { return r.component == "stator" && zone.holds(r.poly); };
    std::vector<Geometry> slots;
    // Each slot counts once, its loop marked as a coil or not, however many coil regions it
    // holds; an open slot has no loop of its own, and its coil regions say where it is.
    std::vector<const Geometry*> loops;
    // Two passes are needed: the sliver test compares each loop with the largest one, which is
    // known only after every region has been looked at.
    std::vector<std::pair<const Region*, bool>> in_slots;  // and whether it is unmarked
    double largest = 0.0;
    std::size_t looked = 0;
    for (const Region* r : regions) {
        if (++looked % 256 == 0) check_import_cancel();
        // A shaft tag on a loop lying among the teeth is not taken at its word; the loop is
        // handled as an untagged slot.
        const bool unmarked = r->tag == TAG_UNASSIGNED || r->tag == TAG_SHAFT;
        if (!(unmarked || is_coil_tag(r->tag)) || !slot_loop(*r)) continue;
        in_slots.emplace_back(r, unmarked);
        largest = std::max(largest, r->poly.area());
    }
    for (const auto& [r, unmarked] : in_slots) {
        // A corner a tooth's side cuts off a coil sector is no slot, nor a slot's shape.
        if (unmarked && is_sliver(r->poly.area(), largest)) continue;
        // Only unmarked loops feed the depth, opening, tooth and yoke measures, while coil regions
        // also help to count the slots. With every slot marked as a coil, this list stays empty.
        if (unmarked) slots.push_back(r->poly);
        loops.push_back(&r->poly);
    }
    int slot_count = count_slots_holding(zone, loops);
    // When no loop counted as a slot, the count falls back to the core's internal loops. The
    // candidates here are the core and every stator loop in the slot zone, whatever its tag or
    // size.
    if (slot_count == 0) {
        std::vector<const Geometry*> candidates;
        for (const Region* r : regions)
            if (r == &core || slot_loop(*r)) candidates.push_back(&r->poly);
        slot_count = count_internal_loops(core.poly, candidates);
    }
    const auto [depth, opening] = slot_metrics(core.poly, slots, topology);
    Json& s = p.stator;
    s["group_id"] = GROUP_STATOR;
    s["material_assigned"] = core.material;
    s["stator_outer_diameter"] = r4(2.0 * max_radius(core.poly));
    s["stator_inner_diameter"] = r4(2.0 * bore_r);
    s["slot_count"] = slot_count;
    s["slot_depth"] = r4(depth);
    s["slot_opening_width"] = r4(opening);
    // This mean over the unmarked loops is provisional: if regions tagged TAG_COIL exist, the loop
    // over the groups below overwrites it with their mean area.
    s["slot_area"] = _slot_area_avg(slots);
    s["tooth_width"] = _tooth_width_approx(core.poly, slots, topology);
    s["yoke_thickness"] = _yoke_thickness(core.poly, slots, topology);

    const struct {
        const char* tag;
        const char* area;
        const char* l1;
        const char* l2;
    } groups[] = {{TAG_COIL, "slot_area", "slot_label_points_l1", "slot_label_points_l2"},
                  {TAG_COIL_MAIN, "slot_area_main", "slot_label_points_l1_main", "slot_label_points_l2_main"},
                  {TAG_COIL_AUX, "slot_area_aux", "slot_label_points_l1_aux", "slot_label_points_l2_aux"}};
    // A group without regions writes no keys, so main and auxiliary entries appear only when the
    // drawing has such coils.
    for (const auto& g : groups) {
        std::vector<const Region*> coils = with_tag(regions, g.tag);
        if (coils.empty()) continue;
        // Each key once: a centroid costs the region's size.
        std::vector<std::pair<double, const Region*>> keyed;
        for (const Region* c : coils) keyed.push_back({_angle_key(*c), c});
        // Sorting by angle makes the label lists run counter-clockwise from +x whatever the
        // drawing order; coils at equal angles keep their input order.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < keyed.size(); ++i) coils[i] = keyed[i].second;
        Json l1 = Json::array(), l2 = Json::array();
        for (const Region* c : coils) {
            // Both lists grow together, so entry i of the first and entry i of the second belong
            // to the same coil.
            const auto [a, b] = _coil_label_points(c->poly);
            l1.push_back(point_json(a));
            l2.push_back(point_json(b));
        }
        s[g.area] = _slot_area_avg(polys_of(coils));
        s[g.l1] = std::move(l1);
        s[g.l2] = std::move(l2);
    }
}

}  // namespace

// Maps the centroid's direction from atan2's range of -pi to pi onto 0 to 2 pi, so that sorting
// starts at +x. A centroid at (0, -1) gives -pi/2, which becomes 3 pi/2, about 4.712, and sorts
// after one at (-1, 0) with pi.
double _angle_key(const Region& region) {
    const Point c = region.centroid();
    double a = std::atan2(c.y, c.x);
    if (a < 0.0) a += 2.0 * std::numbers::pi;
    return a == 0.0 ? 0.0 : a;  // -0.0 reads 0
}

CadPayload build_payload(const std::vector<const Region*>& regions, const std::string& motor_family,
                         const std::string& motor_type, std::optional<int> pole_pairs) {
    const auto stators = with_tag(regions, TAG_STATOR);
    // The rotor's core leads: steel drawn inside it (a hub, islands between barriers) may be
    // listed before it.
    auto rotors = with_tag(regions, TAG_ROTOR);
    // Moving the core to the front makes it the region that topology, diameters and material are
    // read from. If no core is found, the input order stands.
    if (const Region* core = core_region(regions, TAG_ROTOR)) {
        std::erase(rotors, core);
        rotors.insert(rotors.begin(), core);
    }
    const auto magnets = with_tag(regions, TAG_MAGNET);
    const auto bars = with_tag(regions, TAG_ROTOR_BAR);

    CadPayload p;
    p.motor_family = motor_family;
    p.motor_type = motor_type;
    const std::string topology = detect_topology(stators.empty() ? nullptr : &stators.front()->poly,
                                                 rotors.empty() ? nullptr : &rotors.front()->poly);
    p.topology = topology;
    const bool inner = topology == "Inner Rotor";

    if (!stators.empty()) stator_record(p, regions, *stators.front(), topology);

    // A pole pair count from the caller wins. Otherwise two magnets make a pair, with integer
    // division and a floor of 1: 8 magnets give 4, 5 give 2, and 1 or none gives 1.
    const int resolved_pp = pole_pairs ? *pole_pairs : std::max(1, static_cast<int>(magnets.size()) / 2);
    if (!rotors.empty()) {
        const Region& core = *rotors.front();
        // The surface facing the gap is the rotor's extreme over its core, magnets and bars.
        double od_r = max_radius(core.poly);
        // The shaft is the innermost circle round the axis, not the nearest corner of a
        // barrier frame (a hole of the core too).
        double id_r = inner ? rotor_shaft_radius(core, regions) : min_radius(core.poly);
        for (const auto* list : {&magnets, &bars})
            for (const Region* r : *list) {
                // Magnets and bars can only widen an inner rotor or narrow an outer rotor's bore;
                // the diameter on the side away from the gap stays the core's own.
                const auto [lo, hi] = radius_range(r->poly.exterior());
                if (inner)
                    od_r = std::max(od_r, hi);
                else
                    id_r = std::min(id_r, lo);
            }
        Json& ro = p.rotor;
        ro["group_id"] = GROUP_ROTOR;
        ro["material_assigned"] = core.material;
        ro["rotor_outer_diameter"] = r4(2.0 * od_r);
        ro["rotor_inner_diameter"] = r4(2.0 * id_r);
        double gap = 0.0;
        if (!stators.empty()) {
            // Taken from the already rounded diameters, so the gap agrees with the figures
            // reported beside it: a stator bore of 50 and a rotor diameter of 49 give 0.5.
            // Overlapping parts would give a negative gap, which is stored as 0, as is the gap
            // when there is no stator.
            gap = inner ? (number_or_zero(p.stator, "stator_inner_diameter") - ro["rotor_outer_diameter"].get<double>()) / 2
                        : (ro["rotor_inner_diameter"].get<double>() - number_or_zero(p.stator, "stator_outer_diameter")) / 2;
            gap = r4(std::max(0.0, gap));
        }
        ro["air_gap"] = gap;
        // Without magnets or a caller's value the count is just the floor of 1, so the key is left
        // out rather than reporting it.
        if (!magnets.empty() || pole_pairs) ro["pole_pairs"] = resolved_pp;
        if (!bars.empty()) {
            double sum = 0.0;
            for (const Region* b : bars) sum += b->poly.area();
            ro["bar_count"] = static_cast<int>(bars.size());
            ro["bar_area"] = r4(sum / static_cast<double>(bars.size()));
        }
    }

    if (!magnets.empty()) {
        Json elements = Json::array();
        for (const Region* m : magnets) {
            const Point c = m->centroid();
            // A magnet with no angle of its own gets its centroid's polar angle, which points
            // radially outwards from the axis.
            const double angle = m->magnetization_angle ? *m->magnetization_angle : cart2polar(c.x, c.y).second;
            elements.push_back({{"centroid", point_json(c)},
                                {"magnetization_angle", infra::round_half_even(angle, 2)},
                                {"material", m->material}});
        }
        Json& mg = p.magnets;
        mg["group_id"] = GROUP_MAGNET;
        // The first magnet's material stands for the whole set; each element still carries its
        // own.
        mg["magnet_material"] = magnets.front()->material;
        mg["elements"] = std::move(elements);
        mg["mag_thickness"] = _mag_thickness_avg(magnets);
        // The embrace takes the number of poles, not pairs, hence the doubling: 4 pairs are passed
        // as 8.
        mg["embrace"] = _mag_embrace(magnets, 2 * resolved_pp);
    }

    if (!bars.empty()) {
        Json list = Json::array();
        for (const Region* b : bars) {
            const auto [lo, hi] = radius_range(b->poly.exterior());
            Json ext = Json::array();
            // Outline vertices pass through _snap_pt before being written, whereas the radii above
            // are measured on the unsnapped exterior.
            for (const Point& q : b->poly.exterior()) ext.push_back(point_json(_snap_pt(q)));
            list.push_back({{"centroid", point_json(b->centroid())},
                            {"material", b->material},
                            {"bar_outer_radius", r4(hi)},
                            {"bar_inner_radius", r4(lo)},
                            {"exterior", std::move(ext)}});
        }
        // The two ring measures are present as null keys, since nothing in this function derives
        // them from the bars.
        p.end_ring_geometry = {{"bar_count", static_cast<int>(bars.size())},
                               {"bars", std::move(list)},
                               {"ring_height", nullptr},
                               {"ring_thickness", nullptr}};
    }

    // The radius midway across the gap, from halved diameters: a bore of 50 and a rotor of 49 give
    // (24.5 + 25) / 2 = 24.75. It stays empty, and is written as null, when either record is
    // missing or a facing diameter is 0.
    std::optional<double> r_gap;
    if (!p.stator.empty() && !p.rotor.empty()) {
        const double s_id = number_or_zero(p.stator, "stator_inner_diameter") / 2.0;
        const double s_od = number_or_zero(p.stator, "stator_outer_diameter") / 2.0;
        const double r_od = number_or_zero(p.rotor, "rotor_outer_diameter") / 2.0;
        const double r_id = number_or_zero(p.rotor, "rotor_inner_diameter") / 2.0;
        if (inner && r_od > 0 && s_id > 0) r_gap = (r_od + s_id) / 2.0;
        if (!inner && s_od > 0 && r_id > 0) r_gap = (s_od + r_id) / 2.0;
    }
    p.air_gap_radius = r_gap ? Json(*r_gap) : Json(nullptr);
    p.region_outlines = _outline_dicts(regions, r_gap, topology);
    return p;
}

// The pointers are borrowed from the shared owners for the length of the call. Entries must not be
// null, because tag filtering reads through each one.
CadPayload build_payload(const std::vector<std::shared_ptr<Region>>& regions, const std::string& motor_family,
                         const std::string& motor_type, std::optional<int> pole_pairs) {
    std::vector<const Region*> ptrs;
    for (const auto& r : regions) ptrs.push_back(r.get());
    return build_payload(ptrs, motor_family, motor_type, pole_pairs);
}

// Points at the caller's own elements instead of copying them, so each region keeps one address,
// on which the comparisons with the core rely.
CadPayload build_payload(const std::vector<Region>& regions, const std::string& motor_family,
                         const std::string& motor_type, std::optional<int> pole_pairs) {
    std::vector<const Region*> ptrs;
    for (const auto& r : regions) ptrs.push_back(&r);
    return build_payload(ptrs, motor_family, motor_type, pole_pairs);
}

}  // namespace dxf
