// Model preparation on the engine: the fixtures prepared by SetInitialAngle and
// AddBoundaryCondition are sound models that solve, and turning the rotor by the band
// is the same as turning it in the drawing.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/num.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/modelprep/skew.hpp"
#include "fixtures.hpp"
#include "support/band_spacing.hpp"

using namespace modelprep;
using namespace modelprep::testing;
namespace fs = std::filesystem;

namespace {

class PrepareEngine : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = femm::set_endpoint_factory(femm::make_engine_endpoint);
        dir_ = fs::path(::testing::TempDir()) /
               ("qvl_prep_" + std::to_string(::getpid()) + "_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        femm::openfemm(1, dir_.string());
    }
    void TearDown() override {
        if (femm::default_client().is_open()) femm::closefemm();
        femm::set_endpoint_factory(previous_);
        fs::remove_all(dir_);
    }

    // temp_wdg.FEM drawn, reopened, turned and prepared, saved as `name`.
    void prepare(const Machine& m, double angle, const std::string& name, const char* mesh = "Medium") {
        draw_machine(m, "temp_wdg.FEM");
        femm::opendocument("temp_wdg.FEM");
        if (angle != 0) SetInitialAngle(angle);
        Json data = machine_data(m);
        data["Mesh_Density"] = mesh;
        AddBoundaryCondition(data);
        femm::mi_saveas(name);
    }

    fs::path dir_;
    femm::EndpointFactory previous_;
};

const double kCurrents[3] = {10, -5, -5};  // A, B, C: a sizeable torque on both fixtures

void set_currents() {
    femm::mi_setcurrent("Phase A", kCurrents[0]);
    femm::mi_setcurrent("Phase B", kCurrents[1]);
    femm::mi_setcurrent("Phase C", kCurrents[2]);
}

struct Solved {
    double torque;
    double flux[3];
};

Solved solve_loaded() {
    femm::mi_analyze(1);
    femm::mi_loadsolution();
    Solved s{femm::mo_gapintegral("SlidingBand", 0), {}};
    const char* names[] = {"Phase A", "Phase B", "Phase C"};
    for (int k = 0; k < 3; ++k) s.flux[k] = femm::mo_getcircuitproperties(names[k]).flux_linkage.real();
    return s;
}

TEST_F(PrepareEngine, FixturesArePreparedSoundAndSolve) {
    for (const Machine m : {Machine{false, false}, Machine{true, false}, Machine{false, true}, Machine{true, true}}) {
        SCOPED_TRACE(std::string(m.outer_rotor ? "outer" : "inner") + (m.linear_steel ? " linear" : ""));
        prepare(m, 0, "temp_Bemf.FEM");
        EXPECT_EQ(region_audit(dir_ / "temp_Bemf.FEM"), std::vector<std::string>{});
        const Json data = machine_data(m);
        const double d_in = num::to_real(data[m.outer_rotor ? "StatorOD" : "RotorOD"]);
        const double r1 = 0.5 * d_in + m.gap_mm / 3, r2 = 0.5 * d_in + 2 * m.gap_mm / 3;
        const Solved s = solve_loaded();
        EXPECT_TRUE(std::isfinite(s.torque));
        EXPECT_GT(std::max({std::abs(s.flux[0]), std::abs(s.flux[1]), std::abs(s.flux[2])}), 1e-2);  // the magnets link the winding
        const auto n = femm::mo_numelements();
        EXPECT_GT(n, 1000);
        std::int64_t in_band = 0;
        for (std::int64_t k = 1; k <= n; ++k) {
            const auto e = femm::mo_getelement(k);
            const double r = std::hypot(e.x, e.y);
            in_band += (r > r1 && r < r2);
        }
        EXPECT_EQ(in_band, 0);
        femm::mo_close();
    }
    // A 0.03 mm gap keeps every region labelled exactly once (checked without solving).
    for (const bool outer : {false, true}) {
        prepare(Machine{outer, false, 0.03}, 0, "thin.FEM");
        EXPECT_EQ(region_audit(dir_ / "thin.FEM"), std::vector<std::string>{}) << outer;
    }
}

// The nonlinear fixture turned off its drawn position: rotor nodes no longer face the band's
// nodes, and the mesher splits some arc pieces of the band's inner circle and not others.
// The band's circles stay evenly divided (an uneven circle couples each node far along the
// gap: several times slower), and the turned rotor links the winding as the drawn one turned
// by the band does.
TEST_F(PrepareEngine, RotorTurnedOffItsDrawnPositionKeepsTheBandEven) {
    const Machine m{false, false};
    prepare(m, 0, "drawn.FEM");
    femm::mi_modifyboundprop("SlidingBand", 10, 150);
    set_currents();
    const Solved by_band = solve_loaded();
    femm::mo_close();
    prepare(m, 150, "turned.FEM");
    set_currents();
    const Solved turned = solve_loaded();
    EXPECT_LT(test_support::band_spacing_ratio(dir_ / "turned.ans"), 1.001);
    const double amp = std::max({std::abs(by_band.flux[0]), std::abs(by_band.flux[1]), std::abs(by_band.flux[2])});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(turned.flux[k], by_band.flux[k], 0.01 * amp) << k;
}

TEST_F(PrepareEngine, InitialAngleTurnsRotorSideOnly) {
    const Machine m{false, false};
    prepare(m, 0, "plain.FEM");
    femm::opendocument("plain.FEM");
    SetInitialAngle(30);
    SetInitialAngle(-7.5);
    femm::mi_saveas("turned.FEM");
    const auto turned = model_labels(dir_ / "turned.FEM");
    const auto plain = model_labels(dir_ / "plain.FEM");
    ASSERT_EQ(turned.size(), plain.size());
    const double c = std::cos(22.5 * M_PI / 180), s = std::sin(22.5 * M_PI / 180);
    int magnets = 0, kept = 0;
    for (const auto& p : plain) {
        const bool rotor = p.group == 2 || p.group == 21;
        const double x = rotor ? c * p.x - s * p.y : p.x, y = rotor ? s * p.x + c * p.y : p.y;
        bool found = false;
        for (const auto& t : turned)
            found |= t.group == p.group && t.material == p.material && std::hypot(t.x - x, t.y - y) < 1e-7;
        EXPECT_TRUE(found) << p.material << " group " << p.group << " at " << p.x << ", " << p.y;
        magnets += p.group == 21;
        kept += !rotor;
    }
    EXPECT_EQ(magnets, 4);
    EXPECT_GT(kept, 12);
    EXPECT_EQ(boundary_arcs(dir_ / "turned.FEM"), boundary_arcs(dir_ / "plain.FEM"));
    EXPECT_EQ(boundary_arcs(dir_ / "plain.FEM").size(), 6u);
}

TEST_F(PrepareEngine, BandTurnEqualsGeometryTurn) {
    for (const Machine m : {Machine{false, false}, Machine{true, false}, Machine{false, true}, Machine{true, true}}) {
        SCOPED_TRACE(std::string(m.outer_rotor ? "outer" : "inner") + (m.linear_steel ? " linear" : ""));
        const bool outer = m.outer_rotor;
        std::vector<Solved> geometry, band;
        for (const double a : {10.0, 22.5, -7.5}) {
            prepare(m, a, "geo.FEM", "Coarse");
            set_currents();
            geometry.push_back(solve_loaded());
            femm::mo_close();
            prepare(m, 0, "band.FEM", "Coarse");
            set_currents();
            femm::mi_modifyboundprop("SlidingBand", outer ? 11 : 10, a);
            band.push_back(solve_loaded());
            femm::mo_close();
        }
        double peak = 0, amp = 0;
        for (const auto& s : geometry) {
            peak = std::max(peak, std::abs(s.torque));
            for (double f : s.flux) amp = std::max(amp, std::abs(f));
        }
        ASSERT_GT(peak, 0.5);
        for (std::size_t i = 0; i < geometry.size(); ++i) {
            EXPECT_NEAR(band[i].torque, geometry[i].torque, 0.02 * peak) << i;
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(band[i].flux[k], geometry[i].flux[k], 0.01 * amp) << i << k;
        }
    }
}

}  // namespace

namespace {

std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(PrepareEngine, SlicesCarryTheirShare) {
    const Machine m{false, false};
    Json data = machine_data(m);
    data["Mesh_Density"] = "Fine";
    draw_machine(m, "temp_wdg.FEM");
    femm::opendocument("temp_wdg.FEM");
    AddBoundaryCondition(data);
    set_currents();
    femm::mi_saveas("temp_Bemf.FEM");
    const Solved base = solve_loaded();
    femm::mo_close();
    const std::string bytes = file_bytes(dir_ / "temp_Bemf.FEM");

    // No skew: the same mesh at a third of the depth.
    SetSkew("50", "step skew", "rotor skew", 0, 3, "Fine", "temp_Bemf.FEM");
    EXPECT_EQ(file_bytes(dir_ / "temp_Bemf.FEM"), bytes);
    for (int i = 1; i <= 3; ++i) {
        femm::opendocument(slice_file_name("temp_Bemf.FEM", i));
        const Solved s = solve_loaded();
        EXPECT_NEAR(s.torque, base.torque / 3, 1e-9 * std::abs(base.torque)) << i;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(s.flux[k], base.flux[k] / 3, 1e-9 * std::abs(base.flux[k])) << i;
        femm::mo_close();
    }

    // A 30-degree continuous rotor skew: slice i is the base turned to its angle, a third deep.
    SetSkew("50", "continuous skew", "rotor skew", 30, 3, "Fine", "temp_Bemf.FEM");
    EXPECT_EQ(file_bytes(dir_ / "temp_Bemf.FEM"), bytes);
    const auto angles = skew_slice_angles("continuous skew", 30, 3);
    std::vector<double> sliced, turned;
    for (int i = 1; i <= 3; ++i) {
        femm::opendocument(slice_file_name("temp_Bemf.FEM", i));
        sliced.push_back(solve_loaded().torque);
        femm::mo_close();
        femm::opendocument("temp_Bemf.FEM");
        femm::mi_modifyboundprop("SlidingBand", 10, angles[static_cast<std::size_t>(i - 1)]);
        turned.push_back(solve_loaded().torque / 3);
        femm::mo_close();
    }
    double peak = 0;
    for (double t : turned) peak = std::max(peak, std::abs(t));
    ASSERT_GT(peak, 0.1);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(sliced[i], turned[i], 0.02 * peak) << i;
    // The slices differ, so three copies of one file would fail above.
    EXPECT_GT(std::abs(turned[0] - turned[2]), 0.05 * peak);
}

}  // namespace

namespace {

double group_area(std::initializer_list<int> groups) {
    for (int g : groups) femm::mo_groupselectblock(g);
    const double a = femm::mo_blockintegral(5).real() * 1e6;  // mm2
    femm::mo_clearblock();
    return a;
}

// Area of the circle of radius r drawn as n equal chords.
double polygon_area(double r, int n) { return 0.5 * n * r * r * std::sin(2 * M_PI / n); }

// An outer rotor's gap air on the rotor side of the band belongs to the rotor: it turns
// with the rotor groups, and each side's areas hold exactly its own part of the gap.
TEST_F(PrepareEngine, OuterRotorGapAirTurnsWithTheRotor) {
    const Machine m{true, false};
    const double r1 = 50 + m.gap_mm / 3, r2 = 50 + 2 * m.gap_mm / 3;

    prepare(m, 0, "band.FEM");
    set_currents();
    solve_loaded();
    // Stator, winding and the hole fill the band's inner circle (in the chords between the
    // band's nodes, as the mesh cut it); rotor and magnets the ring from its outer circle to
    // the rotor's outside (5-degree chords).
    fem::post::Solution sol;
    fem::io::read_ans(dir_ / "band.ans", sol);
    const auto& band = fem::airgap::gap_post(sol)->bands().at(0);
    const double stator_side = polygon_area(r1, static_cast<int>(band.inner_angles.size())),
                 rotor_side = polygon_area(70, 72) - polygon_area(r2, static_cast<int>(band.outer_angles.size()));
    EXPECT_NEAR(group_area({1, 11}), stator_side, 1e-9 * stator_side);
    EXPECT_NEAR(group_area({2, 21}), rotor_side, 1e-9 * rotor_side);
    femm::mo_close();

    // The prepared model turned by the band and by its rotor groups. A pole pitch maps the
    // machine onto itself, magnets and their field with it, so both meshes are the same and
    // the results agree closely; at 30 degrees the meshes differ, within the engine's
    // accuracy (0.1 %, also the torque's).
    for (const auto& [a, tol] : {std::pair{90.0, 1e-4}, std::pair{-90.0, 1e-4}, std::pair{30.0, 1e-3}}) {
        SCOPED_TRACE(a);
        femm::opendocument("band.FEM");
        SetInitialAngle(a);
        femm::mi_saveas("geo.FEM");
        set_currents();
        const Solved geometry = solve_loaded();
        femm::mo_close();
        bool gap_air_turned = false;
        for (const auto& l : model_labels(dir_ / "geo.FEM"))
            gap_air_turned |= l.group == 2 && l.material == "Air" &&
                              std::hypot(l.x - (r2 + 0.01) * std::cos(a * M_PI / 180),
                                         l.y - (r2 + 0.01) * std::sin(a * M_PI / 180)) < 1e-9;
        EXPECT_TRUE(gap_air_turned);

        femm::opendocument("band.FEM");
        set_currents();
        femm::mi_modifyboundprop("SlidingBand", 11, a);
        const Solved band = solve_loaded();
        femm::mo_close();
        double amp = 0;
        for (double f : geometry.flux) amp = std::max(amp, std::abs(f));
        ASSERT_GT(amp, 1e-2);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(band.flux[k], geometry.flux[k], tol * amp) << k;
        EXPECT_NEAR(band.torque, geometry.torque, 1e-3 * std::abs(geometry.torque));
    }
}

}  // namespace
