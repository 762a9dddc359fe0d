/*
 * Turns the winding settings into a drawable description of the stator: slot sectors, coloured
 * coil sides, end-turn arcs, legend and labels. build_layout first filters the table rows and
 * gives each coil side a layer, then groups the sides by slot, and only then computes geometry,
 * because a side's band depends on how many sides share its slot. Angles come from the slot pitch,
 * so the pitch is set before the sector and arc steps. Rows that cannot be drawn are skipped,
 * while a table of the wrong shape throws.
 */
#include "core/winding/winding_layout.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>

#include "core/infra/log.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/winding/pole_fit.h"
#include "fem/text/excerpt.hpp"

namespace winding::layout {

namespace {

// A cell's text form with surrounding blanks removed; `def` when the key is missing.
std::string cell_text(const Json& row, const char* key, const char* def) {
    // The default stands in only for a missing key; a stored null goes through plain_form like
    // other values.
    auto it = row.find(key);
    std::string s = it == row.end() ? std::string(def) : infra::plain_form(*it);
    const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && blank(s.back())) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    return s.substr(i);
}

// Python's float modulo: the result takes the divisor's sign.
double pymod(double a, double m) {
    // fmod keeps the sign of the dividend, so a negative remainder is moved up by m: -90 modulo
    // 360 gives 270. The second test catches a tiny negative remainder whose sum with m rounds to
    // m itself, keeping the result below m for a positive m.
    double r = std::fmod(a, m);
    if (r < 0) r += m;
    if (r >= m) r -= m;
    return r;
}

}  // namespace

const std::vector<std::pair<std::string, std::string>>& PHASE_COLORS() {
    static const std::vector<std::pair<std::string, std::string>> colors = {
        {"A", "#d62728"},    {"Phase A", "#d62728"}, {"Main", "#d62728"},
        {"B", "#2ca02c"},    {"Phase B", "#2ca02c"}, {"C", "#1f77b4"},
        {"Phase C", "#1f77b4"}, {"Aux", "#1f77b4"}};
    return colors;
}

namespace {
const std::string* stored_color(const std::string& key) {
    for (const auto& [name, color] : PHASE_COLORS())
        if (name == key) return &color;
    return nullptr;
}
}  // namespace

// The full name is tried first and then its first letter in upper case, so "b2" takes the colour
// of "B". A name that matches neither way is logged and gets the fallback, so an odd phase name
// never stops the drawing.
std::string _color(const std::string& phase) {
    if (const std::string* c = stored_color(phase)) return *c;
    if (!phase.empty()) {
        const std::string first(1, static_cast<char>(std::toupper(static_cast<unsigned char>(phase[0]))));
        if (const std::string* c = stored_color(first)) return *c;
    }
    infra::print_line("[winding_diagram] Unrecognised phase '" + fem::text::excerpt(phase) + "', using grey");
    return _FALLBACK;
}

// Moves each channel the fraction `frac` of its way to white, dropping decimals: at 0.5, #d62728
// becomes #ea9393, since 214 + 41·0.5 = 234.5 gives 234, or ea.
std::string _lighten(const std::string& hex_color, double frac) {
    std::string h = hex_color;
    if (!h.empty() && h[0] == '#') h.erase(0, 1);
    if (h.size() != 6) throw std::invalid_argument("not a #rrggbb colour: '" + fem::text::excerpt(hex_color) + "'");
    char out[8] = "#";
    for (int i = 0; i < 3; ++i) {
        const int c = std::stoi(h.substr(2 * i, 2), nullptr, 16);
        const int v = static_cast<int>(c + (255 - c) * frac);
        // Each write puts two digits and a terminator, and the next write overwrites that
        // terminator; the last one fills the eighth byte of `out`.
        std::snprintf(out + 1 + 2 * i, 3, "%02x", std::clamp(v, 0, 255));
    }
    return out;
}

Point _polar(double angle_deg, double radius) {
    const double a = angle_deg * std::numbers::pi / 180.0;
    return {radius * std::cos(a), radius * std::sin(a)};
}

// A count that cannot be read gives 0 instead of throwing, and build_layout then returns an empty
// layout when it is the slot count. The text "36" reads as 36, while null and booleans read as 0.
std::int64_t diagram_count(const Json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_unsigned())
        return static_cast<std::int64_t>(std::min<std::uint64_t>(value.get<std::uint64_t>(), INT64_MAX));
    if (value.is_number_float()) {
        const double x = value.get<double>();
        return std::isfinite(x) ? num::saturating_trunc(x) : 0;
    }
    if (value.is_string()) return num::parse_int_text(value.get_ref<const std::string&>()).value_or(0);
    return 0;
}

const Palette& palette(bool dark) {
    static const Palette dark_palette{"#353535", "#3a3a3a", "#555555", "#2b2b2b",
                                      "#666666", "#e8e8e8", "#cccccc", "#e8e8e8",
                                      "#2b2b2b", "#888888", "#e8e8e8"};
    static const Palette light_palette{"#ffffff", "#f2f0ee", "#cccccc", "#ffffff",
                                       "#dddddd", "#333333", "#666666", "#000000",
                                       "#ffffff", "#333333", "#000000"};
    return dark ? dark_palette : light_palette;
}

// Slot 1 sits at the top and the numbers run clockwise: with 36 slots the step is 10 degrees, so
// slot 10 lies at 0 degrees, on the right.
double Layout::slot_angle(std::int64_t s) const { return 90.0 - static_cast<double>(s - 1) * step; }

double Layout::gap() const {
    // Past 138 slots half a pitch is no wider than the gap; a quarter pitch then keeps
    // every sector's start before its end.
    return step / 2.0 > _GAP_DEG ? _GAP_DEG : step / 4.0;
}

std::pair<double, double> Layout::sector_angles(std::int64_t s) const {
    const double half = step / 2.0 - gap();
    return {slot_angle(s) - half, slot_angle(s) + half};
}

int Layout::n_sides(std::int64_t s) const {
    for (const auto& [slot, list] : slot_sides)
        if (slot == s) return static_cast<int>(list.size());
    return 0;
}

// A lone side fills the full slot depth. With more than one, layer 0 takes the outer half and any
// other layer the inner half.
Band Layout::band(int layer, int count) {
    if (count <= 1) return {_R_IN, _R_OUT};
    const double mid = 0.5 * (_R_IN + _R_OUT);
    return layer == 0 ? Band{mid, _R_OUT} : Band{_R_IN, mid};
}

// The arcs begin and end at this radius, which must stay equal to the one build_layout uses for a
// side's mark, or the arcs would miss the marks.
double Layout::mark_r(int layer, int count) {
    const Band b = band(layer, count);
    return 0.5 * (b.r_in + b.r_out);
}

Layout build_layout(const Json& all_data) {
    Layout L;
    auto get = [&](const char* key) -> const Json* {
        if (!all_data.is_object()) return nullptr;
        auto it = all_data.find(key);
        return it == all_data.end() ? nullptr : &*it;
    };
    const Json* ns = get("NumSlots");
    const Json* np = get("NumPoles");
    L.num_slots = ns ? diagram_count(*ns) : 0;
    L.num_poles = np ? diagram_count(*np) : 0;
    const Json* nl = get("num_layers");
    // This text only goes into the title; the layers drawn follow from how many coil sides share a
    // slot.
    L.num_layers = nl ? infra::plain_form(*nl) : std::string("Single Layer");

    Json table = Json::array();
    if (const Json* t = get("WindingTable")) {
        // Null, an empty text and an empty list or record count as no table; any other value that
        // is not a list throws below.
        const bool falsy = t->is_null() || (t->is_string() && t->get_ref<const std::string&>().empty()) ||
                           ((t->is_object() || t->is_array()) && t->empty());
        if (!falsy) {
            if (!t->is_array()) throw std::invalid_argument("WindingTable is not a list of rows");
            table = *t;
        }
    }

    // Row acceptance and layer counting.
    std::vector<std::pair<std::int64_t, int>> slot_occ;
    // Returns the layer for the next side in a slot: 0 for the first, 1 for every later one. Three
    // sides in one slot get 0, 1 and 1, so the third overlaps the second.
    auto occupy = [&](std::int64_t slot) {
        for (auto& [s, n] : slot_occ)
            if (s == slot) return n++ == 0 ? 0 : 1;
        slot_occ.emplace_back(slot, 1);
        return 0;
    };
    std::size_t row_no = 0;
    for (const Json& row : table) {
        ++row_no;
        if (!row.is_object())
            throw std::invalid_argument("Winding table row " + std::to_string(row_no) + " is not a map");
        const auto in_slot = num::parse_int_text(cell_text(row, "in slot", ""));
        const auto out_slot = num::parse_int_text(cell_text(row, "Out slot", ""));
        // A row with a missing or unreadable slot is left out without a message, so a half-filled
        // table still draws its finished rows.
        if (!in_slot || !out_slot) continue;
        if (*in_slot < 1 || *in_slot > L.num_slots || *out_slot < 1 || *out_slot > L.num_slots) continue;
        const std::string phase = cell_text(row, "Phase", "");
        if (phase.empty()) continue;
        CoilRow c;
        c.in_slot = *in_slot;
        c.out_slot = *out_slot;
        c.phase = phase;
        // Missing, unreadable, zero or negative turns count as 1, so the row is still drawn.
        c.turns = std::max<std::int64_t>(1, num::parse_int_text(cell_text(row, "Turns", "1")).value_or(1));
        if (std::find(L.phases_seen.begin(), L.phases_seen.end(), phase) == L.phases_seen.end())
            L.phases_seen.push_back(phase);
        // Layers go by table order, in side before out side, so reordering rows can swap the
        // halves of a shared slot. This must run only for accepted rows, or skipped ones would
        // take up layers.
        c.in_layer = occupy(c.in_slot);
        c.out_layer = occupy(c.out_slot);
        L.valid_rows.push_back(std::move(c));
    }

    auto add_side = [&](std::int64_t slot, Side side) {
        for (auto& [s, list] : L.slot_sides)
            if (s == slot) {
                list.push_back(std::move(side));
                return;
            }
        L.slot_sides.push_back({slot, {std::move(side)}});
    };
    for (const CoilRow& c : L.valid_rows) {
        add_side(c.in_slot, {c.phase, false, c.in_layer});
        add_side(c.out_slot, {c.phase, true, c.out_layer});
    }

    // Without slots the step is a full turn, which avoids dividing by zero.
    L.step = L.num_slots > 0 ? 360.0 / static_cast<double>(L.num_slots) : 360.0;
    L.empty = L.num_slots < 1 || L.valid_rows.empty();
    // An empty layout leaves with its counts and step set but without ring, labels, legend or
    // title.
    if (L.empty) return L;

    // The ring covers every slot at full depth, including those without a coil.
    for (std::int64_t s = 1; s <= L.num_slots; ++s) {
        const auto [a0, a1] = L.sector_angles(s);
        L.ring.push_back({s, a0, a1, _R_IN, _R_OUT});
    }

    for (const auto& [slot, list] : L.slot_sides) {
        // The count must be final here: the first side of a slot fills the whole depth or only the
        // outer half depending on whether another side followed.
        const int count = static_cast<int>(list.size());
        const auto [a0, a1] = L.sector_angles(slot);
        for (const Side& side : list) {
            const std::string color = _color(side.phase);
            const Band b = Layout::band(side.layer, count);
            SideSector ss;
            ss.sector = {slot, a0, a1, b.r_in, b.r_out};
            // Out sides get the full colour with a white mark, in sides the lightened colour with
            // a mark in the full one, so the two directions differ even within one phase.
            ss.fill = side.out ? color : _lighten(color);
            ss.mark = side.out ? OUT_MARK : IN_MARK;
            ss.mark_color = side.out ? std::string("#ffffff") : color;
            ss.mark_at = _polar(L.slot_angle(slot), 0.5 * (b.r_in + b.r_out));
            L.sides.push_back(std::move(ss));
        }
    }

    // Starting from _NUM_R keeps the view at least that wide when the arcs are low or there are
    // none.
    double max_arc_r = _NUM_R;
    for (std::size_t idx = 0; idx < L.valid_rows.size(); ++idx) {
        const CoilRow& c = L.valid_rows[idx];
        const double a_in = L.slot_angle(c.in_slot);
        const double a_out = L.slot_angle(c.out_slot);
        // The signed shorter way round, from -180 up to but not including 180. From slot 1 to slot
        // 34 of 36 the angles are 90 and -240, and d is 30, not -330. Opposite slots give -180, so
        // their arc runs clockwise.
        const double d = pymod(a_out - a_in + 180.0, 360.0) - 180.0;
        // A coil with both sides in one slot has no span to bridge; its sides are drawn but it
        // gets no arc.
        if (std::abs(d) < 1e-06) continue;
        // Half of d is added to the start because a plain mean of the angles can fall on the far
        // side: for 90 and -240 the mean is -75, while the arc's middle is at 105.
        const double a_mid = a_in + d / 2.0;
        const double span = std::abs(d);
        Arc arc;
        arc.row = idx;
        arc.color = _color(c.phase);
        // The width grows with the turns and stops at 3: 30 turns give 2, and 60 or more give 3.
        arc.width = 1.0 + std::min(2.0, static_cast<double>(c.turns) / 30.0);
        const double r_start = Layout::mark_r(c.in_layer, L.n_sides(c.in_slot));
        const double r_end = Layout::mark_r(c.out_layer, L.n_sides(c.out_slot));
        // Wider coils arch higher, by up to 0.85 of _R_OUT at 180 degrees. The row index adds one
        // of five offsets so that neighbouring rows of equal span do not coincide; the sixth row
        // is back at the first offset.
        arc.ctrl_r = _R_OUT + _ARC_LIFT + (span / 180.0) * (_R_OUT * 0.85) +
                     static_cast<double>(idx % 5) * _ARC_SPREAD;
        max_arc_r = std::max(max_arc_r, arc.ctrl_r);
        arc.start = _polar(a_in, r_start);
        arc.end = _polar(a_out, r_end);
        arc.ctrl = _polar(a_mid, arc.ctrl_r);
        L.arcs.push_back(std::move(arc));
    }

    // A table of another pole count is labelled by its own and says so.
    const Json* family = get("Mot_Family");
    const bool teeth = family && family->is_string() && family->get_ref<const std::string&>() == "SRM";
    // The table is rebuilt from the accepted rows, so the label judges what is drawn and not the
    // rows that were skipped. For tooth coils it stays empty, as a pole fit is not weighed for
    // them.
    Json drawn = Json::array();
    if (!teeth)
        for (const CoilRow& c : L.valid_rows)
            drawn.push_back({{"in slot", c.in_slot}, {"Out slot", c.out_slot}, {"Phase", c.phase}, {"Turns", c.turns}});
    FitLabel label = fit_label(drawn, L.num_slots, L.num_poles);
    L.centre_label = std::move(label.centre);
    L.notice = std::move(label.notice);
    L.view_bound = max_arc_r + 0.3;

    for (const std::string& ph : L.phases_seen) {
        const std::string color = _color(ph);
        L.legend.push_back({color, ph + "  " + OUT_MARK + " out"});
        L.legend.push_back({_lighten(color), ph + "  " + IN_MARK + " in"});
    }
    // Column by column: the first (n mod ncol) columns take one entry more.
    const std::size_t ncol = std::max<std::size_t>(2, L.phases_seen.size());
    // The entries come in pairs, out then in, so three phases give 6 entries in 3 columns of 2,
    // one phase per column. A single phase still gets two columns, with one entry in each.
    const std::size_t rows = L.legend.size() / ncol, large = L.legend.size() % ncol;
    std::size_t next = 0;
    for (std::size_t c = 0; c < ncol; ++c) {
        std::vector<std::size_t> col;
        for (std::size_t k = 0; k < rows + (c < large ? 1 : 0); ++k) col.push_back(next++);
        L.legend_columns.push_back(std::move(col));
    }

    L.title = "Winding Layout \u2014 " + std::to_string(L.num_slots) + " Slots  (" + L.num_layers + ")";
    return L;
}

}  // namespace winding::layout
