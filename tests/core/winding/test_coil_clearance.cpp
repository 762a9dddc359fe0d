// Coils leave no sliver beside the slot walls: over the table of motors the builders draw
// (support/motor_table.hpp: parallel, widening and narrowing slot bodies, flat shoulders
// and wedges, fillets of 0 to 3 mm, inner and outer rotors) with each of the single-layer,
// double-layer and custom layouts, and over the ceiling-fan stator's main and auxiliary
// slots with its three layouts, every stretch of air between a coil and the slot's outline
// is either none (the coil lies on the wall) or at least the clearance wide: a coil edge in
// the air keeps the clearance from every part of the outline it does not meet, and meets it
// at no angle sharper than 45 degrees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/builders/cage/cage_rotor.hpp"
#include "core/builders/check/geometry_check.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/winding/ceiling_fan.h"
#include "core/winding/frame.h"
#include "core/winding/winding.h"
#include "fem/geom/regions.hpp"
#include "fem/io/fem_file.hpp"
#include "support/engine_folder.hpp"
#include "support/motor_table.hpp"

namespace {

using fem::model::Point;

double point_segment(Point p, Point a, Point b) {
    const double ux = b.x - a.x, uy = b.y - a.y, l2 = ux * ux + uy * uy;
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * ux + (p.y - a.y) * uy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - a.x - t * ux, p.y - a.y - t * uy);
}

// Two pieces that do not cross: the nearest of their ends to the other piece.
double piece_distance(Point a, Point b, Point c, Point d) {
    return std::min({point_segment(a, c, d), point_segment(b, c, d), point_segment(c, a, b), point_segment(d, a, b)});
}

double angle_between(Point at, Point p, Point q) {
    const double a = std::atan2(p.y - at.y, p.x - at.x), b = std::atan2(q.y - at.y, q.x - at.x);
    return std::abs(std::remainder(a - b, 2 * std::numbers::pi)) * 180 / std::numbers::pi;
}

struct Piece {
    int v0, v1;
};

// The narrowest air between a coil and the stator's outline in the drawing `file`: over
// every face of air (no label, or "Air"), the smallest distance from a coil edge (the
// winding group's segments) to a stator edge (group 1) that it does not meet, and the
// sharpest angle at which the two meet where they do. Arcs count as wholes: the pieces of
// one arc are one edge.
struct Narrowest {
    double distance = 1e300;
    double angle = 180;
    std::size_t coil_edges = 0;  // coil edges that border air
};

Narrowest narrowest(const std::string& file) {
    const auto doc = fem::io::load_fem(file);
    const auto map = fem::geom::find_regions(doc);
    const auto& g = map.graph;
    std::map<std::pair<int, int>, int> edge_of;
    for (std::size_t e = 0; e < g.edges.size(); ++e) {
        edge_of[{g.edges[e].v0, g.edges[e].v1}] = static_cast<int>(e);
        edge_of[{g.edges[e].v1, g.edges[e].v0}] = static_cast<int>(e);
    }
    const auto group_of = [&](const fem::geom::GraphEdge& e) {
        return e.arc ? doc.arcs[static_cast<std::size_t>(e.source)].group
                     : doc.segments[static_cast<std::size_t>(e.source)].group;
    };
    Narrowest n;
    for (const auto& r : map.regions) {
        bool air = true;
        for (int li : r.labels) air = air && doc.labels[static_cast<std::size_t>(li)].material == "Air";
        if (!air) continue;
        std::vector<Piece> coil;
        std::map<std::pair<bool, int>, std::vector<Piece>> walls;  // by drawn object
        std::vector<std::vector<int>> loops = r.holes;
        loops.push_back(r.outer);
        for (const auto& loop : loops)
            for (std::size_t k = 0; k < loop.size(); ++k) {
                const int a = loop[k], b = loop[(k + 1) % loop.size()];
                const auto it = edge_of.find({a, b});
                if (it == edge_of.end()) continue;
                const auto& e = g.edges[static_cast<std::size_t>(it->second)];
                const int group = group_of(e);
                if (group == winding::kWindingGroup && !e.arc) coil.push_back({a, b});
                if (group == 1) walls[{e.arc, e.source}].push_back({a, b});
            }
        n.coil_edges += coil.size();
        for (const Piece& c : coil) {
            const Point ca = g.vertices[static_cast<std::size_t>(c.v0)], cb = g.vertices[static_cast<std::size_t>(c.v1)];
            for (const auto& [object, pieces] : walls) {
                bool meets = false;
                double d = 1e300;
                for (const Piece& w : pieces) {
                    const Point wa = g.vertices[static_cast<std::size_t>(w.v0)];
                    const Point wb = g.vertices[static_cast<std::size_t>(w.v1)];
                    for (const auto& [shared, coil_far] : {std::pair{c.v0, cb}, std::pair{c.v1, ca}})
                        for (const auto& [end, wall_far] : {std::pair{w.v0, wb}, std::pair{w.v1, wa}})
                            if (shared == end) {
                                meets = true;
                                n.angle = std::min(n.angle, angle_between(g.vertices[static_cast<std::size_t>(shared)],
                                                                          coil_far, wall_far));
                            }
                    d = std::min(d, piece_distance(ca, cb, wa, wb));
                }
                if (!meets) n.distance = std::min(n.distance, d);
            }
        }
    }
    return n;
}

// One coil side in every slot, two, and a custom table of two sides a slot with a third
// in slot 1.
Json one_a_slot(int slots) {
    Json t = Json::array();
    for (int k = 1; k <= slots; k += 2)
        t.push_back(Json{{"in slot", std::to_string(k)}, {"Out slot", std::to_string(k % slots + 1)},
                         {"Phase", "Phase A"}, {"Turns", "5"}});
    return t;
}
Json two_a_slot(int slots) {
    Json t = Json::array();
    for (int k = 1; k <= slots; ++k)
        t.push_back(Json{{"in slot", std::to_string(k)}, {"Out slot", std::to_string(k % slots + 1)},
                         {"Phase", "Phase B"}, {"Turns", "5"}});
    return t;
}

void expect_clear(const std::string& what, double clearance, std::size_t least_edges) {
    const Narrowest n = narrowest("temp_wdg.FEM");
    EXPECT_GE(n.coil_edges, least_edges) << what;
    EXPECT_GE(n.distance, clearance * (1 - 1e-9)) << what;
    EXPECT_GE(n.angle, 45) << what;
}

}  // namespace

TEST(CoilClearance, EveryLayoutOfEveryTableMotorLeavesNoSliver) {
    test_support::EngineFolder folder("coil_clearance");
    for (const auto& m : test_support::motor_table()) {
        SCOPED_TRACE(m.name);
        ASSERT_NO_THROW(test_support::draw_table_motor(m));  // leaves temp_rotor.FEM
        const winding::Rotor side = m.outer ? winding::Rotor::Outer : winding::Rotor::Inner;
        Json d = m.data;
        const struct {
            const char* name;
            std::function<void()> place;
            Json table;
        } layouts[] = {
            {"single layer", [&] { winding::single_layer(d, side); }, one_a_slot(m.slots)},
            {"double layer", [&] { winding::double_layer(d, side); }, two_a_slot(m.slots)},
            {"custom", [&] { winding::custom_layer(d, side); }, [&] {
                 Json t = two_a_slot(m.slots);
                 t.push_back(Json{{"in slot", "1"}, {"Out slot", "1"}, {"Phase", "Phase C"}, {"Turns", "5"}});
                 return t;
             }()},
        };
        for (const auto& l : layouts) {
            d["WindingTable"] = l.table;
            testing::internal::CaptureStdout();
            EXPECT_NO_THROW(l.place()) << l.name;
            testing::internal::GetCapturedStdout();
            femm::closefemm();
            // The top edge of every slot's coil borders the air of the slot opening.
            expect_clear(std::string(l.name), m.clearance(), static_cast<std::size_t>(m.slots));
        }
    }
}

// The ceiling-fan stator: main and auxiliary slots of different shapes (a flat shoulder
// with fillets, a wedge) inside an outer cage; its three placements.
TEST(CoilClearance, CeilingFanSlotsLeaveNoSliver) {
    test_support::EngineFolder folder("coil_clearance_fan");
    testing::internal::CaptureStdout();
    builders::Geo_Stator_CF(8, 100, 40, 1, 0, 10, 2, 6, 4.5, 0.8, 1.2, 0.8, 1.5, 9, 2.4, 5, 6, 0.5, 0.6, 0.4,
                            "M-19 Steel");
    // An outer cage closes the slots' air off from the outside.
    builders::Geo_Rotor_OR_IM(16, 130, 104, 0.5, 0.5, 1, 8, 1.5, 3.5, 2, 0, 0, "Aluminum 1100", "M-19 Steel");
    femm::closefemm();
    testing::internal::GetCapturedStdout();
    Json d{{"StatorOD", 100}, {"NumSlots", 8},  {"Winding", "Copper"}, {"Hs0_m", 1},    {"Hs1_m", 0},
           {"Hs2_m", 10},     {"Bs0_m", 2},     {"Bs1_m", 6},          {"Bs2_m", 4.5},  {"R1_m", 0.8},
           {"R2_m", 1.2},     {"Hs0_a", 0.8},   {"Hs1_a", 1.5},        {"Hs2_a", 9},    {"Bs0_a", 2.4},
           {"Bs1_a", 5},      {"Bs2_a", 6},     {"R1_a", 0.5},         {"R2_a", 0.6},   {"R3_a", 0.4}};
    Json rows = Json::array();
    for (const char* phase : {"Main", "Aux"})
        for (int k = 1; k <= 8; ++k)
            rows.push_back(Json{{"in slot", std::to_string(k)}, {"Out slot", std::to_string(k % 8 + 1)},
                                {"Phase", phase}, {"Turns", "5"}});
    d["WindingTable"] = rows;
    ASSERT_FALSE(builders::check_stator_cf(d));
    using Op = std::vector<std::string> (*)(const Json&);
    for (const auto& [name, op] : {std::pair<const char*, Op>{"single layer", winding::Drw_Wdg_SL_OR_CFIM},
                                   {"double layer", winding::Drw_Wdg_DL_OR_CFIM},
                                   {"coil table", winding::Drw_Wdg_CW_OR_CFIM}}) {
        testing::internal::CaptureStdout();
        EXPECT_NO_THROW(op(d)) << name;
        testing::internal::GetCapturedStdout();
        femm::closefemm();
        expect_clear(name, 0.1 * 2, 16);
    }
}
