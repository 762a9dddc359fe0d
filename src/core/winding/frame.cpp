/*
 * Holds the steps the winding drawings share: reading table rows, working out the room for coils
 * in a slot or beside a tooth, drawing the coil edges and placing labelled coil sides. Geometry is
 * computed for one slot or tooth on +x, drawn into the winding group and copied round. Placement
 * then carries the FEMM session: open, load materials, define circuits, label, check for empty
 * regions, save. It remembers the materials, circuits and label points so far, and later calls
 * depend on them. Bad input throws, while a doubtful winding adds a warning that save returns.
 */
#include "core/winding/frame.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <iostream>
#include <stdexcept>

#include "core/builders/srm/srm.hpp"
#include "core/builders/stator/stator_frame.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/materials/manager.hpp"
#include "core/winding/materials.h"
#include "fem/text/excerpt.hpp"

namespace winding {

namespace {
const Json* member(const Json& d, std::string_view key) {
    if (!d.is_object()) return nullptr;
    auto it = d.find(key);
    return it == d.end() ? nullptr : &*it;
}

// Rows are numbered from 1 in the messages, so index i is reported as row i + 1.
std::int64_t cell(const Json& row, std::string_view key, std::size_t i) {
    const Json* v = member(row, key);
    std::string where("WindingTable row ");
    where.append(std::to_string(i + 1)).append(", \"").append(key).append("\": ");
    if (!v) throw std::invalid_argument(where + "missing");
    try {
        return num::whole_number(*v);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(where + e.what());
    }
}

// Label points closer than this are one point: copies and wrapped angles differ by
// rounding only.
constexpr double kSamePoint = 1e-6;
}  // namespace

std::int64_t whole_cell(const Json& d, std::string_view key) {
    const Json* v = member(d, key);
    if (!v) throw std::invalid_argument(std::string(key) + ": missing");
    try {
        return num::whole_number(*v);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(std::string(key) + ": " + e.what());
    }
}

// Slot 1 lies on +x: slot 4 of 36 is at 40 - 10 = 30 degrees. Numbers outside 1..n are not
// wrapped, but the angle still points at the matching slot.
double slot_angle(std::int64_t k, std::int64_t n) {
    const double pitch = 360.0 / static_cast<double>(n);
    return static_cast<double>(k) * pitch - pitch;
}

std::size_t table_size(const Json& all_data) {
    const Json* t = member(all_data, "WindingTable");
    if (!t) throw std::invalid_argument("WindingTable: missing");
    if (!t->is_array()) throw std::invalid_argument("WindingTable: not a list of rows");
    return t->size();
}

// With read_out false the "Out slot" cell is not looked at, so a table without it is accepted.
CoilRow read_row(const Json& all_data, std::size_t i, bool read_out) {
    if (i >= table_size(all_data))
        throw std::invalid_argument("WindingTable row " + std::to_string(i + 1) + ": missing");
    const Json& row = all_data.at("WindingTable").at(i);
    CoilRow r;
    r.in_slot = cell(row, "in slot", i);
    if (read_out) r.out_slot = cell(row, "Out slot", i);
    const Json* phase = member(row, "Phase");
    if (!phase) throw std::invalid_argument("WindingTable row " + std::to_string(i + 1) + ", \"Phase\": missing");
    // A phase given as a number is turned into text, since circuits are matched by name.
    r.phase = phase->is_string() ? phase->get<std::string>() : infra::plain_form(*phase);
    r.turns = cell(row, "Turns", i);
    return r;
}

bool is_family(const Json& all_data, std::string_view family) {
    const Json* f = member(all_data, "Mot_Family");
    return f && f->is_string() && f->get_ref<const std::string&>() == family;
}

std::vector<std::string> fixed_circuits(const Json& all_data) {
    if (is_family(all_data, "Single phase Induction motor")) return {"Main", "Aux"};
    return {"Phase A", "Phase B", "Phase C"};
}

// Keeps the order of first appearance and drops repeats.
void add_phase(std::vector<std::string>& phases, const std::string& p) {
    for (const auto& q : phases)
        if (q == p) return;
    phases.push_back(p);
}

// The slots open on the bore for an inner rotor and on the outside for an outer one, so the
// diameter comes from that side.
SlotCells slot_cells(const Json& all_data, bool inner) {
    SlotCells c;
    c.D = num::fnum(all_data, inner ? "StatorID" : "StatorOD");
    c.Hs0 = num::fnum(all_data, "Hs0");
    c.Hs1 = num::fnum(all_data, "Hs1");
    c.Hs2 = num::fnum(all_data, "Hs2");
    c.Bs1 = num::fnum(all_data, "Bs1");
    c.Bs2 = num::fnum(all_data, "Bs2");
    c.R1 = num::fnum(all_data, "R1");
    c.R2 = num::fnum(all_data, "R2");
    return c;
}

// Finds the stretch of the slot body where layer edges may lie, as x positions on the slot's
// centre line. Both rotor types share the arithmetic because depths are measured into the slot,
// whichever way x runs.
SlotRoom slot_room(const SlotCells& c, double Bs0, bool inner, const char* op) {
    using namespace builders::stator;
    const Opening opening = inner ? Opening::ToCentre : Opening::Outwards;
    const SlotNodes s = slot_nodes(0.5 * c.D, {c.Hs0, c.Hs1, c.Hs2, Bs0, c.Bs1, c.Bs2}, opening, op,
                                   inner ? "StatorID" : "StatorOD");
    const BodySide side = body_side(s, opening, c.R1, c.R2);
    SlotRoom room;
    room.clearance = kCoilClearance * std::abs(Bs0);
    room.corner_top = side.corner_top;
    room.corner_bottom = side.corner_bottom;
    room.floor = side.floor;
    // Depths along the centre line below the body's top.
    const double dir = inner ? 1 : -1;
    const auto depth = [&](Point p) { return dir * (p.x - side.corner_top.x); };
    const double c0 = room.clearance;
    const double fillet_end = depth(side.top);
    // The first edge starts where the top fillet ends, or a clearance further on if the fillet is
    // shorter than that. With a clearance of 0.5, a fillet ending at 2 gives 2 and none gives 0.5.
    const double top = fillet_end >= c0 ? fillet_end : fillet_end + c0;
    const double deepest = depth(side.bottom) - c0;
    // The conditions are written as negated comparisons so that a NaN from the dimensions is
    // refused too.
    if (!(depth(side.corner_bottom) > 0) || !(deepest - top > c0) || !(dir * (room.floor - side.corner_top.x) > top))
        throw std::invalid_argument(std::string(op) + ": the slot body (Hs2 " + infra::format_real(c.Hs2) +
                                    " mm) leaves no room for a coil " + infra::format_real(c0) +
                                    " mm clear of its top and of its sides' ends.");
    // Turns the depths back into x positions, which fall with depth for an outer rotor.
    room.first = side.corner_top.x + dir * top;
    room.deepest = side.corner_top.x + dir * deepest;
    return room;
}

SlotRoom slot_room(const Json& all_data, const SlotCells& c, bool inner, const char* op) {
    return slot_room(c, num::fnum(all_data, "Bs0"), inner, op);
}

// Interpolates along the straight side between the two corners, giving the half with corner_top's
// sign of y; draw_layers negates y for the other. The corners must differ in x, which slot_room
// has checked.
Point SlotRoom::side_at(double x) const {
    const double t = (x - corner_top.x) / (corner_bottom.x - corner_top.x);
    return {x, corner_top.y + t * (corner_bottom.y - corner_top.y)};
}

std::vector<CoilLayer> coil_layers(const SlotRoom& room, std::size_t n) {
    // Equal depths to the bottom, unless the last edge between layers would then lie
    // beyond `deepest`: the edges then share the straight sides evenly.
    double pitch = (room.floor - room.first) / static_cast<double>(n);
    if (n > 1) {
        const double most = (room.deepest - room.first) / static_cast<double>(n - 1);
        // Absolute values are compared because both pitches are negative for an outer rotor. With
        // first 50, floor 80 and deepest 74, three layers keep a pitch of 10, but six would need 5
        // and get 24 / 5 = 4.8, which puts the last edge at 74.
        if (std::abs(most) < std::abs(pitch)) pitch = most;
    }
    std::vector<CoilLayer> out;
    for (std::size_t k = 0; k < n; ++k) {
        const double a = room.first + static_cast<double>(k) * pitch;
        // The last layer ends on the floor itself, so it takes up whatever depth the pitch leaves
        // over.
        out.push_back({a, k + 1 < n ? a + pitch : room.floor});
    }
    return out;
}

// Draws one line across the slot at the start of each layer. The end of the last layer gets no
// line, as it is the slot's own floor.
void draw_layers(const SlotRoom& room, const std::vector<CoilLayer>& layers, double angle) {
    std::vector<std::pair<Point, Point>> edges;
    for (const CoilLayer& l : layers) {
        const Point p = room.side_at(l.a);
        edges.emplace_back(builders::rotated_point(p.x, p.y, angle), builders::rotated_point(p.x, -p.y, angle));
    }
    for (const auto& [a, b] : edges) femm::mi_drawline(a.x, a.y, b.x, b.y);
    for (const auto& [a, b] : edges) {
        const Point m = builders::midpoint(a, b);
        // FEMM selects the segment nearest a point, and the midpoint keeps clear of neighbours
        // that meet at the ends.
        femm::mi_selectsegment(m.x, m.y);
    }
    femm::mi_setgroup(kWindingGroup);
    femm::mi_clearselected();
}

void coil_edge(Point a, Point b) {
    femm::mi_drawline(a.x, a.y, b.x, b.y);
    const Point m = builders::midpoint(a, b);
    femm::mi_selectsegment(m.x, m.y);
    femm::mi_setgroup(kWindingGroup);
    femm::mi_clearselected();
}

// w is half the width. The corners are turned first and then joined in order, with the modulo
// closing the ring from the last corner to the first.
void coil_rectangle(double r_a, double r_b, double w, double angle) {
    Point c[4] = {{r_a, w}, {r_b, w}, {r_b, -w}, {r_a, -w}};
    for (Point& p : c) p = builders::rotated_point(p.x, p.y, angle);
    for (int j = 0; j < 4; ++j) coil_edge(c[j], c[(j + 1) % 4]);
}

// `copies` does not count the original. Whatever is in the winding group is copied, so this must
// run after the edges are grouped and before the first label.
void copy_winding_round(double pitch, double copies) {
    femm::mi_selectgroup(kWindingGroup);
    femm::mi_copyrotate(0, 0, pitch, copies);
    femm::mi_clearselected();
}

std::string project_line(const Json& all_data) { return infra::quoted_form(all_data); }

Placement::Placement(const Json& all_data) : data_(all_data) {}

void Placement::open(bool print_line) {
    if (print_line) std::cout << project_line(data_) << std::endl;
    femm::openfemm();
    femm::opendocument(kRotorModelFile);
}

void Placement::load_winding_materials() {
    // Remembering the names keeps label from loading the same material a second time.
    for (auto& name : _load_spim_winding_materials(data_)) loaded_.insert(name);
}

void Placement::define_circuit(const std::string& name) {
    // Zero current, and type 1, a series circuit, in which the turns of a label count.
    femm::mi_addcircprop(name, 0.0, 1.0);
    circuits_.insert(name);
}

// Places one coil side. An empty material throws, but an occupied point or an unknown circuit just
// warns and the label is still set. The sign of `turns` gives the current's direction.
void Placement::label(Point p, const std::string& phase, std::int64_t turns) {
    const std::string material = _spim_material_for_phase(data_, phase);
    if (material.empty())
        throw std::invalid_argument("Winding material for phase '" + phase +
                                    "' is empty: choose a winding material on the geometry page.");
    if (!loaded_.count(material)) {
        materials::load_material_femm(material);
        loaded_.insert(material);
    }
    std::string where("(");
    where.append(infra::format_real(p.x)).append(", ").append(infra::format_real(p.y)).append(")");
    // Must be asked before the point is stored below, or the side would find itself.
    if (labelled(p))
        warn("Warning: the coil side of phase '" + fem::text::excerpt(phase) + "' at " + where +
             " falls on a label already placed; it carries no current of its own.");
    if (!circuits_.count(phase))
        warn("Warning: phase '" + fem::text::excerpt(phase) + "' of the coil side at " + where +
             " names no circuit of this winding; the model will not solve.");
    femm::mi_addblocklabel(p.x, p.y);
    femm::mi_selectlabel(p.x, p.y);
    // Automatic meshing is on, so the mesh size of 0 is not used.
    femm::mi_setblockprop(material, 1, 0, phase, 0, kWindingGroup, static_cast<double>(turns));
    femm::mi_clearselected();
    labels_.push_back(p);
}

bool Placement::labelled(Point p) const {
    for (const auto& q : labels_)
        if (std::hypot(q.x - p.x, q.y - p.y) < kSamePoint) return true;
    return false;
}

// Call it once the coil sides are placed, since it looks at the labels set so far.
void Placement::expect_label(Point p, const std::string& region) {
    if (!labelled(p))
        warn("Warning: " + region + " has no coil side; it is meshed as air.");
}

void Placement::warn(const std::string& text) {
    std::cout << text << std::endl;
    warnings_.push_back(text);
}

// Comes last: a warning raised later would be missing from the returned list.
std::vector<std::string> Placement::save() {
    femm::mi_saveas(kWindingModelFile);
    return warnings_;
}

// Places a coil sector beside the tooth on +x, starting from fixed shares of the tooth and then
// trimming it to the slot. For an inner rotor with ID 100, OD 180, yoke 10, 12 teeth and embrace
// 0.5, the slot is 30 deep and the tooth spans 15 degrees. The untrimmed sector then runs from
// radius 53 to 65 and from 9 to 13.5 degrees.
ToothSector tooth_sector(bool inner, std::int64_t nt, double OD, double ID, double embrace, double yoke,
                         const char* op) {
    const double teeth = static_cast<double>(nt);
    const double tooth_angle = builders::checked_div(embrace * 360, teeth, op, "NumTeeth");
    const double tooth_length = 0.5 * OD - 0.5 * ID - yoke;
    ToothSector t;
    t.tooth_pitch = 360 / teeth;
    t.r_start = inner ? 0.5 * ID + 0.1 * (0.5 * (OD - ID) - yoke) : 0.5 * OD - 0.1 * (0.5 * (OD - ID) - yoke);
    t.r_end = inner ? t.r_start + 0.4 * tooth_length : t.r_start - 0.4 * tooth_length;
    t.th_start = 0.5 * tooth_angle + (inner ? 0.1 : 0.2) * tooth_angle;
    t.th_end = t.th_start + 0.3 * tooth_angle;

    // The slot as drawn: from the tooth face to the slot bottom, between the tooth's side
    // and the line half a tooth pitch on.
    const builders::SrmTeeth drawn = builders::srm_stator_teeth(inner, teeth, OD, ID, embrace, yoke);
    const double depth = inner ? drawn.root_r - drawn.face_r : drawn.face_r - drawn.root_r;
    const double gap = 0.05 * depth;
    const auto fmt = [](double v) { return infra::format_general(v, 6); };
    const double r_bottom = inner ? drawn.root_r - gap : drawn.root_r + gap;
    // Keeps the sector a twentieth of the slot depth away from the slot bottom.
    t.r_end = inner ? std::min(t.r_end, r_bottom) : std::max(t.r_end, r_bottom);
    if (!(depth > 0) || !(inner ? t.r_end - t.r_start > gap : t.r_start - t.r_end > gap))
        throw std::invalid_argument(std::string(op) + ": the slots are too shallow for a tooth coil: with YokeThickness " +
                                    fmt(yoke) + " mm the slot bottom lies " + fmt(depth) + " mm from the tooth face.");
    // Tooth sides are parallel, so the slot is narrowest, in angle, at the sector's
    // smaller radius.
    const double r_min = std::min(t.r_start, t.r_end);
    const double deg = 180 / std::numbers::pi;
    const double side = (drawn.half_width + gap) / r_min;
    // Half a gap on this side of the slot's middle, and half on the neighbour's, keeps the two
    // coils a full gap apart.
    const double middle = 0.5 * gap / r_min;
    // asin needs arguments below 1; larger ones mean there is no room, and the next check throws.
    if (side < 1 && middle < 1) {
        t.th_start = std::max(t.th_start, std::asin(side) * deg);
        t.th_end = std::min(t.th_end, 0.5 * t.tooth_pitch - std::asin(middle) * deg);
    }
    if (!(side < 1 && middle < 1) || !(t.th_end - t.th_start > gap / r_min * deg))
        throw std::invalid_argument(std::string(op) + ": the slots are too narrow for a tooth coil: with Embrace " +
                                    fmt(embrace) + " the teeth leave no room for a coil beside them.");

    t.p1 = builders::polar2cart(t.r_start, t.th_start);
    t.p2 = builders::polar2cart(t.r_end, t.th_start);
    t.p3 = builders::polar2cart(t.r_end, t.th_end);
    t.p4 = builders::polar2cart(t.r_start, t.th_end);
    t.r_center = 0.5 * (t.r_start + t.r_end);
    // The negative angle is the mirrored sector before the tooth, matching the mirror about the x
    // axis in the drawing.
    t.th_in = -0.5 * (t.th_start + t.th_end);
    t.th_out = 0.5 * (t.th_start + t.th_end);
    return t;
}

// Uses the same radius and angles as label_tooth_coil, so a labelled sector matches within the
// point tolerance.
void expect_tooth_sectors(Placement& pl, std::int64_t nt, double r_center, double th_in, double th_out) {
    for (std::int64_t t = 0; t < nt; ++t) {
        const double offset = static_cast<double>(t) * 360 / static_cast<double>(nt);
        pl.expect_label(builders::polar2cart(r_center, offset + th_in), "The coil sector before tooth " + std::to_string(t + 1));
        pl.expect_label(builders::polar2cart(r_center, offset + th_out), "The coil sector after tooth " + std::to_string(t + 1));
    }
}

// The side before the tooth takes -turns and the one after it +turns, so the current circles the
// tooth.
void label_tooth_coil(Placement& pl, const ToothSector& t, double tooth_angle, const std::string& phase,
                      std::int64_t turns) {
    pl.label(builders::polar2cart(t.r_center, tooth_angle + t.th_in), phase, -turns);
    pl.label(builders::polar2cart(t.r_center, tooth_angle + t.th_out), phase, turns);
}

}  // namespace winding
