#include "core/winding/custom_dxf.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "core/builders/builder_geometry.hpp"
#include "core/dxf/coil_suggestion.hpp"
#include "core/dxf/label_point.hpp"
#include "core/dxf/records.hpp"
#include "core/dxf/slots.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/winding/drawn_slots.h"
#include "core/winding/frame.h"
#include "fem/text/excerpt.hpp"

namespace winding {

namespace {
struct Side {
    std::string phase;
    std::int64_t turns;
    std::int64_t other;  // the coil's other slot, 0 for none
};

// A row cell by whole-number conversion, `def` when the cell is absent.
std::int64_t cell_or(const Json& row, std::string_view key, std::size_t i, std::int64_t def) {
    auto it = row.find(key);
    if (it == row.end()) return def;
    try {
        return num::whole_number(*it);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument("WindingTable row " + std::to_string(i + 1) + ", \"" + std::string(key) +
                                    "\": " + e.what());
    }
}

double scalar(const Json& d, const std::string& base, const std::string& sfx) {
    const double v = num::fnum(d, base + sfx);
    return v == 0.0 ? num::fnum(d, base) : v;
}

bool measured(double v) { return std::isfinite(v) && v > 0; }

dxf::Point turned(dxf::Point p, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}

// The area of the ring's part with x below `cut`.
double area_below(const dxf::PointList& ring, double cut) {
    dxf::PointList kept;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const dxf::Point a = ring[i], b = ring[(i + 1) % ring.size()];
        if (a.x <= cut) kept.push_back(a);
        if ((a.x <= cut) != (b.x <= cut)) kept.push_back({cut, a.y + (cut - a.x) * (b.y - a.y) / (b.x - a.x)});
    }
    double twice = 0.0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const dxf::Point a = kept[i], b = kept[(i + 1) % kept.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    return std::abs(twice) / 2;
}

// The region cut across its direction `angle` into `n` parts of equal area, the first at
// the air-gap end: the cuts' positions along the direction, from the gap end.
std::vector<double> equal_area_cuts(const dxf::Geometry& poly, double angle, std::size_t n, bool outer) {
    dxf::PointList ring;
    for (const dxf::Point& p : poly.exterior()) ring.push_back(turned(p, -angle));
    std::vector<dxf::PointList> holes;
    for (const auto& h : poly.holes()) {
        holes.emplace_back();
        for (const dxf::Point& p : h) holes.back().push_back(turned(p, -angle));
    }
    const auto below = [&](double c) {
        double a = area_below(ring, c);
        for (const auto& h : holes) a -= area_below(h, c);
        return a;
    };
    double lo = INFINITY, hi = -INFINITY;
    for (const dxf::Point& p : ring) {
        lo = std::min(lo, p.x);
        hi = std::max(hi, p.x);
    }
    const double total = below(hi);
    std::vector<double> cuts;
    for (std::size_t k = 1; k < n; ++k) {
        // From the gap end: the inner end for an inner rotor, the outer one otherwise.
        const double want = total * static_cast<double>(outer ? n - k : k) / static_cast<double>(n);
        double a = lo, b = hi;
        for (int it = 0; it < 60; ++it) {
            const double m = 0.5 * (a + b);
            (below(m) < want ? a : b) = m;
        }
        cuts.push_back(0.5 * (a + b));
    }
    return cuts;
}

// Which way round the coil of a side in `slot` runs to its other slot, the shorter way:
// -1 clockwise, +1 counter-clockwise, 0 neither (no other slot, the same slot, or half-way).
int way_round(std::int64_t slot, std::int64_t other, std::int64_t n) {
    if (other <= 0 || n <= 0) return 0;
    const std::int64_t d = ((other - slot) % n + n) % n;
    if (d == 0 || 2 * d == n) return 0;
    return 2 * d < n ? 1 : -1;
}

std::string place_of(const MarkedRegion& r) {
    const dxf::Point c{r.radius * std::cos(r.angle), r.radius * std::sin(r.angle)};
    return infra::format_general(r.area, 3) + " mm\u00b2 at (" + infra::format_general(c.x, 4) + ", " +
           infra::format_general(c.y, 4) + ") mm";
}

// "95.1 mm² at (41.2, 3.1) mm, 94.8 mm² at (…) and 0.42 mm² at (…)".
std::string marked_regions_text(const std::vector<const MarkedRegion*>& regions) {
    std::string out;
    for (std::size_t k = 0; k < regions.size(); ++k)
        out += (k == 0 ? "" : k + 1 == regions.size() ? " and " : ", ") + place_of(*regions[k]);
    return out;
}

// The slot's smallest region named when it is a sliver: a corner a line of the drawing cut
// off a coil sector, marked with the sectors.
std::string sliver_note(const std::vector<const MarkedRegion*>& regions) {
    const MarkedRegion* smallest = nullptr;
    double largest = 0;
    for (const MarkedRegion* r : regions) {
        largest = std::max(largest, r->area);
        if (!smallest || r->area < smallest->area) smallest = r;
    }
    if (!smallest || !dxf::is_sliver(smallest->area, largest)) return {};
    return " The region of " + place_of(*smallest) +
           " is far smaller than the others, a sliver a line of the drawing cuts off: untag it in the coil step of "
           "the CAD import wizard.";
}

// The coil sides of one drawn slot laid into its marked regions: with as many regions as
// sides, one side each (regions stacked from the slot's air-gap end take the sides in table
// order; regions side by side take them by the way each coil runs, so a coil's side lies on
// its own coil's side of the slot); with fewer regions, each region cut across into equal
// areas for its share of the sides. Labels go to each piece's point farthest from its edges.
void lay_sides(Placement& pl, const DrawnSlot& slot, std::int64_t s, std::int64_t n, bool outer,
               std::vector<const MarkedRegion*> regions, std::vector<Side> sides) {
    const std::string where = "slot " + std::to_string(s);
    if (regions.empty())
        throw std::invalid_argument("The coil side of phase '" + fem::text::excerpt(sides.front().phase) + "' in " +
                                    where + " has no coil region marked for it on the drawing: mark one in the coil "
                                    "step of the CAD import wizard.");
    if (sides.size() % regions.size() != 0)
        throw std::invalid_argument(where + " holds " + std::to_string(sides.size()) + " coil side(s) but " +
                                    std::to_string(regions.size()) + " coil regions are marked in it on the drawing (" +
                                    marked_regions_text(regions) + "): mark one region for each coil side, or one "
                                    "for the whole slot." + sliver_note(regions));
    const auto rel = [&](const MarkedRegion* r) { return std::remainder(r->angle - slot.angle, 2 * std::numbers::pi); };
    double r_lo = INFINITY, r_hi = -INFINITY, a_lo = INFINITY, a_hi = -INFINITY, r_sum = 0;
    for (const MarkedRegion* r : regions) {
        r_lo = std::min(r_lo, r->radius);
        r_hi = std::max(r_hi, r->radius);
        a_lo = std::min(a_lo, rel(r));
        a_hi = std::max(a_hi, rel(r));
        r_sum += r->radius;
    }
    const bool stacked = r_hi - r_lo >= (a_hi - a_lo) * r_sum / static_cast<double>(regions.size());
    if (stacked) {
        std::stable_sort(regions.begin(), regions.end(), [&](const MarkedRegion* a, const MarkedRegion* b) {
            return outer ? a->radius > b->radius : a->radius < b->radius;
        });
    } else {
        std::stable_sort(regions.begin(), regions.end(),
                         [&](const MarkedRegion* a, const MarkedRegion* b) { return rel(a) < rel(b); });
        std::stable_sort(sides.begin(), sides.end(), [&](const Side& a, const Side& b) {
            return way_round(s, a.other, n) < way_round(s, b.other, n);
        });
    }
    const std::size_t per = sides.size() / regions.size();
    for (std::size_t j = 0; j < regions.size(); ++j) {
        const MarkedRegion& r = *regions[j];
        if (per == 1) {
            pl.label({r.label.x, r.label.y}, sides[j].phase, sides[j].turns);
            continue;
        }
        const std::vector<double> cuts = equal_area_cuts(r.poly, r.angle, per, outer);
        const double reach = 2 * (r.radius + std::sqrt(r.area) + 1);
        for (double c : cuts) {
            const dxf::Geometry across = dxf::Geometry::line_string({turned({c, -reach}, r.angle), turned({c, reach}, r.angle)});
            for (const dxf::PointList& piece : r.poly.intersection(across).line_strings())
                if (piece.size() >= 2) coil_edge({piece.front().x, piece.front().y}, {piece.back().x, piece.back().y});
        }
        // The pieces between the cuts, the first at the gap end.
        std::vector<double> bounds{outer ? reach : -reach};
        bounds.insert(bounds.end(), cuts.begin(), cuts.end());
        bounds.push_back(outer ? -reach : reach);
        for (std::size_t k = 0; k < per; ++k) {
            const double x0 = bounds[k], x1 = bounds[k + 1];
            const dxf::Geometry strip = dxf::Geometry::polygon({turned({x0, -reach}, r.angle), turned({x1, -reach}, r.angle),
                                                                turned({x1, reach}, r.angle), turned({x0, reach}, r.angle)});
            const dxf::Point p = dxf::inner_label_point(r.poly.intersection(strip));
            const Side& side = sides[j * per + k];
            pl.label({p.x, p.y}, side.phase, side.turns);
        }
    }
}

// Every slot's sides in the coil regions the user marked in it, Main and Aux sides in the
// regions of their own role where the slot has such regions.
void place_in_marked_regions(Placement& pl, const MarkedDrawing& drawing,
                             const std::map<std::int64_t, std::vector<Side>>& slot_map, std::int64_t n, bool outer) {
    for (std::int64_t s = 1; s <= n; ++s) {
        auto it = slot_map.find(s);
        if (it == slot_map.end() || it->second.empty()) continue;
        const DrawnSlot& slot = drawing.slots[static_cast<std::size_t>(s - 1)];
        std::vector<Side> rest = it->second;
        std::vector<const MarkedRegion*> plain;
        for (const MarkedRegion& r : slot.regions)
            if (r.tag == dxf::TAG_COIL) plain.push_back(&r);
        for (const char* role : {dxf::TAG_COIL_MAIN, dxf::TAG_COIL_AUX}) {
            std::vector<const MarkedRegion*> own;
            for (const MarkedRegion& r : slot.regions)
                if (r.tag == role) own.push_back(&r);
            if (own.empty()) continue;
            const std::string phase = std::string(role) == dxf::TAG_COIL_MAIN ? "Main" : "Aux";
            std::vector<Side> mine;
            std::erase_if(rest, [&](const Side& side) {
                if (side.phase != phase) return false;
                mine.push_back(side);
                return true;
            });
            if (!mine.empty()) lay_sides(pl, slot, s, n, outer, own, mine);
        }
        if (!rest.empty()) lay_sides(pl, slot, s, n, outer, plain, rest);
    }
}

}  // namespace

CoilDims _coil_dims(const Json& all_data, const std::string& phase) {
    const std::string sfx = phase == "Main" ? "_m" : phase == "Aux" ? "_a" : "";
    return {scalar(all_data, "CoilRStart", sfx), scalar(all_data, "CoilRDepth", sfx),
            scalar(all_data, "CoilHalfWidth", sfx)};
}

std::vector<std::string> Drw_Wdg_custom(const Json& all_data) {
    Placement pl(all_data);
    pl.open(false);

    const Json* table = nullptr;
    if (all_data.is_object()) {
        auto it = all_data.find("WindingTable");
        if (it != all_data.end() && !it->is_null()) table = &*it;
    }
    if (table && !table->is_array()) throw std::invalid_argument("WindingTable: not a list of rows");
    if (!table || table->empty()) return pl.save();

    pl.load_winding_materials();

    std::map<std::int64_t, std::vector<Side>> slot_map;
    std::vector<std::string> unique_phase;
    for (std::size_t i = 0; i < table->size(); ++i) {
        const Json& row = (*table)[i];
        if (!row.is_object())
            throw std::invalid_argument("WindingTable row " + std::to_string(i + 1) + ": not a record");
        const std::int64_t in_slot = cell_or(row, "in slot", i, 0);
        const std::int64_t out_slot = cell_or(row, "Out slot", i, 0);
        std::string phase = "Phase A";
        if (auto it = row.find("Phase"); it != row.end())
            phase = it->is_string() ? it->get<std::string>() : infra::plain_form(*it);
        const std::int64_t turns = cell_or(row, "Turns", i, 0);
        add_phase(unique_phase, phase);
        if (in_slot > 0) slot_map[in_slot].push_back({phase, -turns, out_slot > 0 ? out_slot : 0});
        if (out_slot > 0) slot_map[out_slot].push_back({phase, turns, in_slot > 0 ? in_slot : 0});
    }

    // The slots as drawn: where the user marked the coil regions of every slot, the sides
    // go into them; a drawing whose marked regions make another number of slots than the
    // winding's is refused rather than wound at the wrong angles.
    const std::optional<MarkedDrawing> drawing = marked_drawing(all_data);
    std::int64_t drawn = drawing ? static_cast<std::int64_t>(drawing->slots.size()) : 0;
    std::optional<std::int64_t> slots_read;
    const auto num_slots = [&] {
        if (!slots_read) slots_read = all_data.contains("NumSlots") ? whole_cell(all_data, "NumSlots") : 1;
        return *slots_read;
    };
    if (drawn > 1 && drawn != num_slots())
        throw std::invalid_argument("The coil regions marked on the drawing lie in " + std::to_string(drawn) +
                                    " slots, but the number of stator slots (NumSlots) is " +
                                    std::to_string(num_slots()) + ": set it to " + std::to_string(drawn) +
                                    ", or mark the coil regions of every slot in the CAD import wizard.");
    const bool in_marked = drawn > 1;

    // An unmeasured region collapses every rectangle onto the machine centre, where the
    // label would turn the shaft into winding.
    if (!in_marked)
        for (const auto& [slot, sides] : slot_map)
            for (const auto& side : sides) {
                const CoilDims dims = _coil_dims(all_data, side.phase);
                if (!measured(dims.r_s) || !measured(dims.r_d))
                    throw std::invalid_argument("Coil region of phase '" + fem::text::excerpt(side.phase) +
                                                "' is not measured (CoilRStart and CoilRDepth must be positive): "
                                                "complete the coil step of the CAD import wizard.");
            }

    for (const auto& p : unique_phase) pl.define_circuit(p);

    const std::int64_t n = num_slots();
    const bool is_outer = [&] {
        auto it = all_data.find("InnerOuter");
        if (it == all_data.end()) return false;
        const std::string text = it->is_string() ? it->get<std::string>() : infra::plain_form(*it);
        return text.find("Outer") != std::string::npos;
    }();
    for (const auto& [slot, sides] : slot_map)
        if (slot > n)
            for (const auto& side : sides)
                pl.warn("Warning: a coil side of phase '" + fem::text::excerpt(side.phase) + "' lies in slot " + std::to_string(slot) +
                        ", outside 1 to " + std::to_string(n) + "; it is not drawn.");

    if (in_marked) {
        place_in_marked_regions(pl, *drawing, slot_map, n, is_outer);
        return pl.save();
    }

    // The measured region repeated at every slot's angle: each side's rectangle must lie in
    // a slot of the drawing, not in its steel.
    const std::optional<dxf::SlotZone> steel = drawing ? std::optional<dxf::SlotZone>(drawing->core) : std::nullopt;
    for (std::int64_t s = 1; s <= n; ++s) {
        auto it = slot_map.find(s);
        if (it == slot_map.end()) continue;
        const auto& coil_side = it->second;
        const double n_layers = static_cast<double>(coil_side.size());
        const double slot_angle = static_cast<double>(s - 1) * (360.0 / static_cast<double>(n));
        for (std::size_t i = 0; i < coil_side.size(); ++i) {
            const CoilDims dims = _coil_dims(all_data, coil_side[i].phase);
            const double layer_height = 0.9 * dims.r_d / n_layers;
            const double k = static_cast<double>(i);
            const double r_inner = is_outer ? dims.r_s + dims.r_d - k * layer_height : dims.r_s + k * layer_height;
            const double r_outer = is_outer ? r_inner - 0.8 * layer_height : r_inner + 0.8 * layer_height;
            const double y_w = std::max(0.1, dims.h_w);
            const double r_mid = (r_inner + r_outer) / 2.0;
            const Point label = builders::rotated_point(r_mid, 0, slot_angle);
            if (steel && steel->inside({label.x, label.y}))
                throw std::invalid_argument(
                    "The coil side of phase '" + fem::text::excerpt(coil_side[i].phase) + "' in slot " +
                    std::to_string(s) + " would lie in the stator steel at (" + infra::format_fixed(label.x, 2) +
                    ", " + infra::format_fixed(label.y, 2) + ") mm: slot " + std::to_string(s) + " at " +
                    infra::format_fixed(slot_angle, 2) + " degrees is no slot of the drawing. Mark the coil "
                    "regions of every slot in the CAD import wizard, or check the number of stator slots.");
            coil_rectangle(r_inner, r_outer, y_w, slot_angle);
            pl.label(label, coil_side[i].phase, coil_side[i].turns);
        }
    }
    return pl.save();
}

}  // namespace winding
