// Without smart meshing a static drawing is meshed once more where the field of its magnets
// alone (without magnets: of each circuit alone) is too coarsely resolved on the mesh its
// features size. The drawing keeps that mesh
// whatever currents it is opened with, so the instants of a study meet the same elements;
// a time-harmonic solve on a solution's permeabilities meshes as that solution did; and a
// drawing's mesh is the same whatever other drawings were solved before it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "fem/post/solution.hpp"
#include "fem/session.hpp"
#include "fem/solve/analyze.hpp"
#include "fem/solve/hint_store.hpp"
#include "fem/support/script.hpp"

namespace {

constexpr double kMu0 = 4e-7 * M_PI;
constexpr double kHc = 800000;  // A/m

// The drawing: inside an A = 0 circle of radius 50 mm, a round magnet of radius 5 mm
// (relative permeability 1, coercivity `hc`, magnetised `magdir` degrees from x) `dx` off
// centre, and a round wire of radius 3 mm at (25, 0) carrying `amps` (a source only), in
// air; depth 1 m, "Medium" sizes (smart meshing off, 20 degrees), at `hertz`. With `size`,
// elements of that size in the magnet and the wire and twice it in the air instead.
struct Drawing {
    double hc = kHc;
    double amps = 0;
    double magdir = 0;
    double dx = 0;
    double hertz = 0;
    double size = 0;
    double scale = 1;  // multiplies every coordinate
};

struct Solved {
    std::vector<fem::mesh::Vec2> nodes;
    double air_energy = 0;  // J/m, summed over the air's elements from their flux densities
};

// B^2 / (2 mu0) over the elements of group 2 (the air).
Solved solved(const fem::post::Solution& s) {
    Solved out;
    out.nodes = s.nodes;
    for (std::size_t e = 0; e < s.tris.size(); ++e) {
        if (s.regions[s.elemRegion[e]].group != 2) continue;
        const auto& t = s.tris[e];
        const auto &p = s.nodes[t[0]], &q = s.nodes[t[1]], &r = s.nodes[t[2]];
        const double area = 0.5 * std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) * 1e-6;
        out.air_energy += (s.bx[e] * s.bx[e] + s.by[e] * s.by[e]) / (2 * kMu0) * area;
    }
    return out;
}

class AdaptiveMesh : public ::testing::Test {
protected:
    void SetUp() override {
        fem::solve::forget_all_hints();
        dir_ = std::filesystem::temp_directory_path() / ("qvl_adaptive_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        s_.set_current_directory(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void draw(const Drawing& d) {
        const double k = d.scale;
        std::ostringstream o;
        o.precision(17);
        auto circle = [&](double cx, double r) {
            o << "mi_addnode(" << (cx + r) * k << ",0)\nmi_addnode(" << (cx - r) * k << ",0)\n"
              << "mi_addarc(" << (cx + r) * k << ",0," << (cx - r) * k << ",0,180,1)\nmi_addarc(" << (cx - r) * k << ",0,"
              << (cx + r) * k << ",0,180,1)\n";
        };
        auto label = [&](double x, double y, const char* material, double size, const char* circuit, double magdir,
                         int group) {
            o << "mi_addblocklabel(" << x * k << "," << y * k << ")\nmi_selectlabel(" << x * k << "," << y * k
              << ")\nmi_setblockprop(\"" << material << "\"," << (size > 0 ? 0 : 1) << "," << size * k << ",\"" << circuit
              << "\"," << magdir << "," << group << ",1)\nmi_clearselected()\n";
        };
        o << "newdocument(0)\nmi_probdef(" << d.hertz << ",\"millimeters\",\"planar\",1e-10,1000,20)\nmi_smartmesh(0)\n"
          << "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)\nmi_addmaterial(\"Cu\",1,1,0,0,0,0,0,1,0,0,0,0,0)\n"
          << "mi_addmaterial(\"Magnet\",1,1," << d.hc << ",0,0,0,0,1,0,0,0,0,0)\n"
          << "mi_addcircprop(\"Wire\"," << d.amps << ",1)\nmi_addboundprop(\"Rim\",0,0,0,0,0,0,0,0,0,0,0)\n";
        circle(0, 50);
        o << "mi_selectarcsegment(0," << 50 * k << ")\nmi_selectarcsegment(0," << -50 * k
          << ")\nmi_setarcsegmentprop(1,\"Rim\",0,0)\nmi_clearselected()\n";
        circle(d.dx, 5);
        circle(25, 3);
        label(d.dx, 0, "Magnet", d.size, "", d.magdir, 1);
        label(25, 0, "Cu", d.size, "Wire", 0, 3);
        label(30, 30, "Air", 2 * d.size, "", 0, 2);
        o << "mi_saveas(\"drawing.fem\")\n";
        fem_test::run_script(s_, o.str());
    }

    Solved solve() {
        fem_test::run_script(s_, "mi_analyze(1)\nmi_loadsolution()");
        return solved(static_cast<const fem::post::Solution&>(s_.post()));
    }
    // The open drawing on the mesh its features size.
    Solved solve_unrefined() {
        fem::model::Document copy = s_.document();
        copy.solver_data = nullptr;
        const auto out = fem::solve::analyze_unrefined(copy);
        EXPECT_NE(out.solution, nullptr) << out.error;
        return out.solution ? solved(*out.solution) : Solved{};
    }

    fem::Session s_;
    std::filesystem::path dir_;
};

bool same_nodes(const std::vector<fem::mesh::Vec2>& a, const std::vector<fem::mesh::Vec2>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].x != b[k].x || a[k].y != b[k].y) return false;
    return true;
}

}  // namespace

TEST_F(AdaptiveMesh, TheMagnetsFieldRefinesTheMeshWhateverTheCurrents) {
    // The air's energy against a mesh a fifth of a millimetre across the magnet, which holds
    // the closed form: M = Hc in a unit-permeability cylinder of radius a, A = 0 at R, gives
    // A = (C2 r + C3 / r) sin(theta) outside, C3 = mu0 M a^2 / 2, C2 = -C3 / R^2.
    draw({.size = 0.2});
    const double fine = solve().air_energy;
    const double a = 5e-3, R = 50e-3, c3 = kMu0 * kHc * a * a / 2, c2 = -c3 / (R * R);
    const double closed = M_PI * (c2 * c2 * (R * R - a * a) + c3 * c3 * (1 / (a * a) - 1 / (R * R))) / (2 * kMu0);
    ASSERT_NEAR(fine, closed, 0.01 * closed);

    draw({});
    const Solved bare = solve_unrefined();
    const Solved first = solve();
    EXPECT_GT(first.nodes.size(), bare.nodes.size());
    EXPECT_LT(std::fabs(first.air_energy - fine), 0.75 * std::fabs(bare.air_energy - fine))
        << first.air_energy << " " << bare.air_energy << " " << fine;

    // Opened again with other currents the drawing meshes as it did, and so it does when
    // solved with a current first in a process that has solved nothing.
    for (const double amps : {40.0, 0.0, -100.0}) {
        SCOPED_TRACE(amps);
        draw({.amps = amps});
        EXPECT_TRUE(same_nodes(solve().nodes, first.nodes));
    }
    fem::solve::forget_all_hints();
    draw({.amps = 100});
    EXPECT_TRUE(same_nodes(solve().nodes, first.nodes));

    // A time-harmonic solve on its permeabilities meshes as that solve did; one without a
    // previous solution has no static field of its own to refine for.
    std::filesystem::copy_file(dir_ / "drawing.ans", dir_ / "static.ans");
    draw({.amps = 100, .hertz = 50});
    fem_test::run_script(s_, "mi_setprevious(\"static.ans\",2)");
    EXPECT_TRUE(same_nodes(solve().nodes, first.nodes));
    draw({.amps = 100, .hertz = 50});
    EXPECT_TRUE(same_nodes(solve().nodes, bare.nodes));

    // Without a magnet the wire's own field at one ampere refines it, whatever it carries.
    draw({.hc = 0});
    const Solved own = solve_unrefined();
    const Solved wired = solve();
    EXPECT_GT(wired.nodes.size(), own.nodes.size());
    EXPECT_FALSE(same_nodes(wired.nodes, first.nodes));
    for (const double amps : {100.0, -3.0}) {
        SCOPED_TRACE(amps);
        draw({.hc = 0, .amps = amps});
        EXPECT_TRUE(same_nodes(solve().nodes, wired.nodes));
    }
}

// Drawings of one geometry whose magnets point elsewhere, and one whose magnet lies elsewhere,
// each meshed as in a process that solved nothing before it, in either order.
TEST_F(AdaptiveMesh, EachDrawingMeshesAsAloneWhateverWasSolvedBefore) {
    const std::vector<Drawing> drawings{{}, {.magdir = 90}, {.amps = 60, .magdir = 45}, {.dx = 10}};
    std::vector<std::vector<fem::mesh::Vec2>> alone;
    for (const Drawing& d : drawings) {
        fem::solve::forget_all_hints();
        draw(d);
        alone.push_back(solve().nodes);
    }
    // The magnet turned a quarter turn asks for other elements.
    ASSERT_FALSE(same_nodes(alone[0], alone[1]));
    fem::solve::forget_all_hints();
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t k = 0; k < drawings.size(); ++k) {
            const std::size_t i = pass == 0 ? k : drawings.size() - 1 - k;
            SCOPED_TRACE(i);
            draw(drawings[i]);
            EXPECT_TRUE(same_nodes(solve().nodes, alone[i]));
        }
}

// The estimate and the sizes it asks for follow the drawing's own lengths: the drawing ten and
// a hundred times larger adapts alike (within the 2 % its unrefined meshes differ by, as the
// refinement rounds alike-but-not-equal coordinates).
TEST_F(AdaptiveMesh, ADrawingTenAndAHundredTimesLargerAdaptsAlike) {
    draw({});
    const double bare = static_cast<double>(solve_unrefined().nodes.size());
    const double one = static_cast<double>(solve().nodes.size());
    ASSERT_GT(one, bare);
    for (const double k : {10.0, 100.0}) {
        SCOPED_TRACE(k);
        draw({.scale = k});
        const double big_bare = static_cast<double>(solve_unrefined().nodes.size());
        const double big = static_cast<double>(solve().nodes.size());
        EXPECT_NEAR(big, one, 0.02 * one);
        // as much refinement, within a fifth
        EXPECT_NEAR(big - big_bare, one - bare, 0.2 * (one - bare));
    }
}
