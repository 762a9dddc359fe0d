#pragma once
// Solving an assembled model in the engine tests: what model preparation would add
// (gap air, an A = 0 outer circle, the problem definition), and the check that every coil
// side carries its own turns times its circuit's current over its area.
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/builders/builder_geometry.hpp"
#include "core/infra/femm/femm.hpp"
#include "support/region_audit.hpp"

namespace test_support {

// On the model open in this thread's session; the outer circle's pieces join `boundary_group`.
inline void prepare_for_solve(builders::Point gap_air, double outer_radius, int boundary_group = 1) {
    femm::mi_getmaterial("Air");
    builders::add_label(gap_air, {.material = "Air", .group = 0});
    femm::mi_addboundprop("A0", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    builders::select_circle(outer_radius);
    femm::mi_setarcsegmentprop(1, "A0", 0, boundary_group);
    femm::mi_clearselected();
    femm::mi_probdef(0, "millimeters", "planar", 1e-8, 50, 30);
}

struct CoilSides {
    std::size_t driven = 0;               // sides of the driven circuit
    std::vector<std::string> undriven;    // circuits of the other sides, which must carry 0
};

// On the solution loaded in this thread's session; coil sides are the faces whose label is
// in group 11.
inline CoilSides expect_coil_densities(const RegionAudit& audit, const std::string& circuit, double current) {
    CoilSides sides;
    for (const auto& f : audit.faces) {
        const auto& l = f.labels.front();
        if (l.group != 11) continue;
        const double jz = femm::mo_getpointvalues(l.p.x, l.p.y).real(8);  // A/mm²
        if (l.circuit == circuit) {
            ++sides.driven;
            EXPECT_NE(l.turns, 0) << l.p.x << ", " << l.p.y;
            // The drawing's area: a coil that fills its slot down to the bottom fillets is
            // meshed with those arcs in pieces of the mesher's choosing, a few 1e-4 apart.
            const double expected = l.turns * current / f.area;
            EXPECT_NEAR(jz, expected, 1e-3 * std::abs(expected)) << l.p.x << ", " << l.p.y;
        } else {
            sides.undriven.push_back(l.circuit);
            EXPECT_EQ(jz, 0.0) << l.circuit;
        }
    }
    return sides;
}

}  // namespace test_support
