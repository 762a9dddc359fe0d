// Without smart meshing a drawing's first static solve with a field meshes again where that
// field's error lies and solves once more; the drawing keeps that mesh, whatever currents it
// is opened with later, so the instants of a study meet the same elements, and so does a
// time-harmonic solve on that solution's permeabilities.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

#include "fem/post/solution.hpp"
#include "fem/session.hpp"
#include "fem/solve/hint_store.hpp"
#include "fem/support/script.hpp"

namespace {

constexpr double kMu0 = 4e-7 * M_PI;

class AdaptiveMesh : public ::testing::Test {
protected:
    void SetUp() override {
        fem::solve::forget_all_hints();
        dir_ = std::filesystem::temp_directory_path() / ("qvl_adaptive_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        s_.set_current_directory(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // A round copper wire of radius 5 mm (no conductivity: a source only) carrying `amps` in
    // air inside an A = 0 circle of radius 50 mm, depth 1 m, "Medium" sizes (smart meshing
    // off, 20 degrees), at `hertz`; the wire `dx` off centre. With `size`, elements of that
    // size in the wire and twice it in the air instead.
    void draw(double amps, double hertz = 0, double dx = 0, double size = 0) {
        const double k = scale_;
        std::ostringstream o, wire, air;
        o.precision(17);
        wire << (size > 0 ? 0 : 1) << "," << size;
        air << (size > 0 ? 0 : 1) << "," << 2 * size;
        o << "newdocument(0)\nmi_probdef(" << hertz << ",\"millimeters\",\"planar\",1e-10,1000,20)\nmi_smartmesh(0)\n"
          << "mi_addmaterial(\"Air\",1,1,0,0,0,0,0,1,0,0,0,0,0)\nmi_addmaterial(\"Cu\",1,1,0,0,0,0,0,1,0,0,0,0,0)\n"
          << "mi_addcircprop(\"Wire\"," << amps << ",1)\nmi_addboundprop(\"Rim\",0,0,0,0,0,0,0,0,0,0,0)\n"
          << "mi_addnode(" << 50 * k << ",0)\nmi_addnode(" << -50 * k << ",0)\nmi_addarc(" << 50 * k << ",0," << -50 * k
          << ",0,180,1)\nmi_addarc(" << -50 * k << ",0," << 50 * k << ",0,180,1)\n"
          << "mi_selectarcsegment(0," << 50 * k << ")\nmi_selectarcsegment(0," << -50 * k
          << ")\nmi_setarcsegmentprop(1,\"Rim\",0,0)\nmi_clearselected()\n"
          << "mi_addnode(" << (dx + 5) * k << ",0)\nmi_addnode(" << (dx - 5) * k << ",0)\n"
          << "mi_addarc(" << (dx + 5) * k << ",0," << (dx - 5) * k << ",0,180,1)\nmi_addarc(" << (dx - 5) * k << ",0,"
          << (dx + 5) * k << ",0,180,1)\n"
          << "mi_addblocklabel(" << dx * k << ",0)\nmi_selectlabel(" << dx * k << ",0)\nmi_setblockprop(\"Cu\"," << wire.str() << ",\"Wire\",0,1,1)\nmi_clearselected()\n"
          << "mi_addblocklabel(" << 30 * k << "," << 30 * k << ")\nmi_selectlabel(" << 30 * k << "," << 30 * k
          << ")\nmi_setblockprop(\"Air\"," << air.str() << ",\"\",0,2,0)\nmi_clearselected()\n"
          << "mi_saveas(\"wire.fem\")\n";
        fem_test::run_script(s_, o.str());
    }

    // Solves the open drawing; its mesh and stored energy (J/m).
    struct Solved {
        std::vector<fem::mesh::Vec2> nodes;
        double energy = 0;
    };
    Solved solve() {
        fem_test::run_script(s_, "mi_analyze(1)\nmi_loadsolution()\nmo_groupselectblock(1)\nmo_groupselectblock(2)");
        Solved out;
        out.nodes = static_cast<const fem::post::Solution&>(s_.post()).nodes;
        std::istringstream w(s_.execute("mo_blockintegral(2)").substr(1));
        w >> out.energy;
        return out;
    }

    fem::Session s_;
    std::filesystem::path dir_;
    double scale_ = 1;  // multiplies every coordinate of the drawing
};

bool same_nodes(const std::vector<fem::mesh::Vec2>& a, const std::vector<fem::mesh::Vec2>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (a[k].x != b[k].x || a[k].y != b[k].y) return false;
    return true;
}

}  // namespace

TEST_F(AdaptiveMesh, TheFirstFieldRefinesTheMeshAndTheDrawingKeepsIt) {
    // Without a field there is nothing to refine for: the drawing as sized by its features.
    draw(0);
    const Solved bare = solve();
    // At a quasi-static frequency nothing adapts either: the same mesh, with the field on it.
    draw(100, 1e-6);
    const Solved harmonic = solve();
    EXPECT_TRUE(same_nodes(harmonic.nodes, bare.nodes));

    // The stored energy per metre (the harmonic one a time average, half the peak's) against
    // the same drawing in elements a fifth of a millimetre across the wire: the refined mesh
    // is closer by a quarter at least (both cut the wire's outline alike, by its curvature).
    draw(100, 0, 0, 0.2);
    const double fine = solve().energy;
    const double round = kMu0 * 100 * 100 / (4 * M_PI) * (0.25 + std::log(10.0));  // a true circle
    ASSERT_NEAR(fine, round, 0.02 * round);
    draw(100);
    const Solved first = solve();
    EXPECT_GT(first.nodes.size(), bare.nodes.size());
    EXPECT_LT(std::fabs(first.energy - fine), 0.75 * std::fabs(2 * harmonic.energy - fine))
        << first.energy << " " << 2 * harmonic.energy << " " << fine;

    // A time-harmonic solve on its permeabilities meshes as that solve did.
    std::filesystem::copy_file(dir_ / "wire.ans", dir_ / "static.ans");
    draw(100, 50);
    fem_test::run_script(s_, "mi_setprevious(\"static.ans\",2)");
    EXPECT_TRUE(same_nodes(solve().nodes, first.nodes));

    // Opened again with other currents, or none, the drawing meshes as it did.
    for (const double amps : {40.0, 0.0, 100.0}) {
        SCOPED_TRACE(amps);
        draw(amps);
        EXPECT_TRUE(same_nodes(solve().nodes, first.nodes));
    }
    // Another drawing finds its own.
    draw(100, 0, 10);
    EXPECT_FALSE(same_nodes(solve().nodes, first.nodes));
}

// The estimate and the sizes it asks for follow the drawing's own lengths: the drawing ten and
// a hundred times larger adapts alike (within the 2 % its unrefined meshes differ by, as the
// refinement rounds alike-but-not-equal coordinates).
TEST_F(AdaptiveMesh, ADrawingTenAndAHundredTimesLargerAdaptsAlike) {
    draw(0);
    const double bare = static_cast<double>(solve().nodes.size());
    draw(100);
    const double one = static_cast<double>(solve().nodes.size());
    ASSERT_GT(one, bare);
    for (const double k : {10.0, 100.0}) {
        SCOPED_TRACE(k);
        scale_ = k;
        draw(0);
        const double big_bare = static_cast<double>(solve().nodes.size());
        draw(100);
        const double big = static_cast<double>(solve().nodes.size());
        EXPECT_NEAR(big, one, 0.02 * one);
        // as much refinement, within a fifth
        EXPECT_NEAR(big - big_bare, one - bare, 0.2 * (one - bare));
    }
}
