// The slotted stators with their coil regions, over a table of accepted slot shapes (the
// worked examples, the benchmark motors, zero and tiny heights, a shoulder a hair wide,
// parallel and nearly parallel slot bodies, the widest opening and the largest fillets):
// no two distinct nodes of the assembled drawing, nor a node and a segment, lie closer than
// a thousandth of the slot opening, so the mesh never has to resolve a feature of a few
// microns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "core/builders/check/geometry_check.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/winding/winding.h"
#include "fem/io/fem_file.hpp"
#include "support/belt_winding.hpp"
#include "support/engine_folder.hpp"

namespace {

struct Slot {
    const char* name;
    double slots, od, id, Hs0, Hs1, Hs2, Bs0, Bs1, Bs2, R1, R2;
};

// Inner-rotor stators: slots open to the bore.
const Slot kInner[] = {
    {"worked example", 36, 150, 100, 0.5, 1, 12, 2.5, 3.5, 5, 0.5, 0.3},
    {"benchmark motor", 36, 150, 100, 1, 0, 11, 2.5, 5, 8, 0.5, 0.5},
    {"48-slot flat shoulder", 48, 264, 161.9, 1.03, 0, 29.5, 1.93, 3.9, 6.2, 0.6, 0.3},
    {"no neck, no wedge, no fillets", 36, 150, 100, 0, 0, 12, 2.5, 3.5, 5, 0, 0},
    {"tiny neck and wedge", 36, 150, 100, 1e-4, 1e-4, 12, 2.5, 3.5, 5, 0.5, 0.5},
    {"shoulder a hair wide", 36, 150, 100, 1, 0, 12, 2.5, 2.5001, 5, 0.5, 0},
    {"parallel body", 36, 150, 100, 1, 0, 12, 2.5, 5, 5, 0.5, 0.5},
    {"nearly parallel body", 36, 150, 100, 1, 0, 12, 2.5, 5, 5.02, 0.5, 0.5},
    {"wide opening", 36, 150, 100, 0.5, 1, 12, 8, 8.2, 9, 0.5, 0.5},
    {"large fillets", 36, 150, 100, 0.5, 1, 12, 2.5, 5, 7, 2, 1.5},
    {"narrowing body", 36, 150, 100, 0.5, 1.5, 12, 2.5, 6, 4, 0.8, 0.5},
};

// Outer-rotor stators: slots open outwards.
const Slot kOuter[] = {
    {"outer worked", 12, 100, 40, 1, 2, 15, 3, 8, 6, 0, 0},
    {"outer flat shoulder", 24, 100, 40, 1, 0, 12, 2, 4, 3, 0.3, 0.5},
};

Json slot_values(const Slot& s) {
    return Json{{"NumSlots", s.slots}, {"StatorOD", s.od}, {"StatorID", s.id}, {"Hs0", s.Hs0}, {"Hs1", s.Hs1},
                {"Hs2", s.Hs2},        {"Bs0", s.Bs0},     {"Bs1", s.Bs1},     {"Bs2", s.Bs2}, {"R1", s.R1},
                {"R2", s.R2}};
}

// The closest two distinct nodes of the drawing saved as temp_wdg.FEM, and the closest a
// node comes to a segment that does not end on it.
struct Closest {
    double nodes = 1e300, node_to_segment = 1e300;
};

Closest closest() {
    const auto d = fem::io::load_fem("temp_wdg.FEM");
    Closest c;
    for (std::size_t i = 0; i < d.nodes.size(); ++i) {
        const auto& a = d.nodes[i];
        for (std::size_t j = i + 1; j < d.nodes.size(); ++j)
            c.nodes = std::min(c.nodes, std::hypot(d.nodes[j].x - a.x, d.nodes[j].y - a.y));
        for (const auto& sg : d.segments) {
            if (sg.n0 == static_cast<int>(i) || sg.n1 == static_cast<int>(i)) continue;
            const auto p = d.node_point(sg.n0), q = d.node_point(sg.n1);
            const double ux = q.x - p.x, uy = q.y - p.y, l2 = ux * ux + uy * uy;
            const double t = l2 > 0 ? std::clamp(((a.x - p.x) * ux + (a.y - p.y) * uy) / l2, 0.0, 1.0) : 0.0;
            c.node_to_segment = std::min(c.node_to_segment, std::hypot(a.x - p.x - t * ux, a.y - p.y - t * uy));
        }
    }
    return c;
}

void draw_and_check(const Slot& s, bool inner) {
    SCOPED_TRACE(s.name);
    Json values = slot_values(s);
    const auto problem = inner ? builders::check_stator_ir(values) : builders::check_stator_or(values);
    ASSERT_FALSE(problem) << "not an accepted stator: " << *problem;
    femm::openfemm();
    if (inner)
        builders::Geo_Stator_IR(s.slots, s.od, s.id, s.Hs0, s.Hs1, s.Hs2, s.Bs0, s.Bs1, s.Bs2, s.R1, s.R2, "M-19 Steel");
    else
        builders::Geo_Stator_OR(s.slots, s.od, s.id, s.Hs0, s.Hs1, s.Hs2, s.Bs0, s.Bs1, s.Bs2, s.R1, s.R2, "M-19 Steel");
    femm::closefemm();
    // The coil regions go into the stator alone: no rotor comes near the slots.
    std::filesystem::copy_file("temp_stator.FEM", "temp_rotor.FEM", std::filesystem::copy_options::overwrite_existing);
    values["Mot_Family"] = "PMSM";
    values["Winding"] = "Copper";
    values["WindingTable"] = test_support::belt_winding_table(static_cast<int>(s.slots), "10");
    testing::internal::CaptureStdout();
    if (inner)
        winding::Drw_Wdg_SL_IR(values);
    else
        winding::Drw_Wdg_SL_OR(values);
    testing::internal::GetCapturedStdout();
    femm::closefemm();
    const Closest c = closest();
    EXPECT_GE(c.nodes, 1e-3 * s.Bs0);
    EXPECT_GE(c.node_to_segment, 1e-3 * s.Bs0);
}

}  // namespace

TEST(OutlineNodes, NoTwoNodesCloserThanAThousandthOfTheOpening) {
    test_support::EngineFolder folder("outline");
    for (const Slot& s : kInner) draw_and_check(s, true);
    for (const Slot& s : kOuter) draw_and_check(s, false);
}
