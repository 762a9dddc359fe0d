// The sweeps through the engine on a linear model: six round coils of a two-pole,
// three-phase winding in air. The rotor does not turn here (no band ring is drawn), so
// this checks the linear properties end to end: slopes independent of the step size,
// the parallel-path scaling, and the on-load sweep agreeing with the no-load one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/modelprep/dq/sweeps.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "core/modelprep/prepare.hpp"
#include "fixtures.hpp"
#include "support/pm_motors.hpp"

using namespace modelprep::dq;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kPhases = {"Phase A", "Phase B", "Phase C"};

void circle(double cx, double cy, double r) {
    femm::mi_addarc(cx + r, cy, cx - r, cy, 180, 5);
    femm::mi_addarc(cx - r, cy, cx + r, cy, 180, 5);
}

void label(double x, double y, const std::string& material, double mesh, const std::string& circuit, double turns) {
    femm::mi_addblocklabel(x, y);
    femm::mi_clearselected();
    femm::mi_selectlabel(x, y);
    femm::mi_setblockprop(material, 0, mesh, circuit, 0, circuit.empty() ? 0 : 11, turns);
    femm::mi_clearselected();
}

// Draws the winding model and saves it as temp_Bemf.FEM in the current folder.
void draw_model() {
    femm::openfemm(1);
    femm::newdocument(0);
    femm::mi_probdef(0, "millimeters", "planar", 1e-8, 50, 30);
    femm::mi_addmaterial("Air", {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    femm::mi_addmaterial("Cu", {1, 1, 0, 0, 58, 0, 0, 1, 3, 0, 0, 0, 0});
    for (const auto& p : kPhases) femm::mi_addcircprop(p, 0.0, 1.0);
    femm::mi_addboundprop("AirBound", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    femm::mi_addboundprop("SlidingBand", {0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0});
    circle(0, 0, 100);
    femm::mi_clearselected();
    femm::mi_selectarcsegment(0, 100);
    femm::mi_selectarcsegment(0, -100);
    femm::mi_setarcsegmentprop(1, "AirBound", 0, 0);
    femm::mi_clearselected();
    // A+ at 0, C- at 60, B+ at 120, A- at 180, C+ at 240, B- at 300 degrees.
    const struct {
        double deg;
        const char* phase;
        double turns;
    } coils[] = {{0, "Phase A", 10},    {60, "Phase C", -10}, {120, "Phase B", 10},
                 {180, "Phase A", -10}, {240, "Phase C", 10}, {300, "Phase B", -10}};
    for (const auto& c : coils) {
        const double x = 30 * std::cos(c.deg * M_PI / 180), y = 30 * std::sin(c.deg * M_PI / 180);
        circle(x, y, 4);
        label(x, y, "Cu", 1.0, c.phase, c.turns);
    }
    label(0, 0, "Air", 4.0, "", 0);
    femm::mi_saveas("temp_Bemf.FEM");
    femm::closefemm();
}


std::pair<double, double> at(double r, double deg) { return {r * std::cos(deg * M_PI / 180), r * std::sin(deg * M_PI / 180)}; }

// A closed circle of n arcs starting at start_deg.
void arcs(double r, int n, double start_deg) {
    for (int k = 0; k < n; ++k) {
        const auto [x1, y1] = at(r, start_deg + k * 360.0 / n);
        const auto [x2, y2] = at(r, start_deg + (k + 1) * 360.0 / n);
        femm::mi_addarc(x1, y1, x2, y2, 360.0 / n, 1);
    }
}

void boundary_circle(double r, const std::string& boundary, double group) {
    arcs(r, 2, 0);
    femm::mi_clearselected();
    femm::mi_selectarcsegment(0, r);
    femm::mi_selectarcsegment(0, -r);
    femm::mi_setarcsegmentprop(1, boundary, 0, group);
    femm::mi_clearselected();
}

void group_label(double x, double y, const std::string& material, const std::string& circuit, double magdir,
                 double group, double turns) {
    femm::mi_addblocklabel(x, y);
    femm::mi_clearselected();
    femm::mi_selectlabel(x, y);
    femm::mi_setblockprop(material, 1, 0, circuit, magdir, group, turns);
    femm::mi_clearselected();
}

// A four-pole surface-magnet motor with linear iron (mu_r 1000), twelve winding sectors
// and the band between 23.5 and 24 mm; the d-axis of the magnets lies on the x-axis at
// band angle 0. Saved as temp_Bemf.FEM.
void draw_motor() {
    femm::openfemm(1);
    femm::newdocument(0);
    femm::mi_probdef(0, "millimeters", "planar", 1e-8, 50, 30);
    femm::mi_addmaterial("Air", {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    femm::mi_addmaterial("Iron", {1000, 1000, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    femm::mi_addmaterial("Magnet", {1.05, 1.05, 1.2 / (4e-7 * M_PI * 1.05), 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    femm::mi_addmaterial("Cu", {1, 1, 0, 0, 58, 0, 0, 1, 0, 0, 0, 0, 0});
    for (const auto& p : kPhases) femm::mi_addcircprop(p, 0.0, 1.0);
    femm::mi_addboundprop("AirBound", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    femm::mi_addboundprop("SlidingBand", {0, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0});
    // Rotor: iron inside 20 mm, four magnets 20..23 mm, all in group 2.
    arcs(20, 4, 45);
    arcs(23, 4, 45);
    for (int k = 0; k < 4; ++k) {
        const auto [x1, y1] = at(20, 45 + 90 * k);
        const auto [x2, y2] = at(23, 45 + 90 * k);
        femm::mi_addsegment(x1, y1, x2, y2);
    }
    femm::mi_clearselected();
    femm::mi_selectgroup(0);
    femm::mi_setgroup(2);
    femm::mi_clearselected();
    group_label(5, 0, "Iron", "", 0, 2, 0);
    for (int k = 0; k < 4; ++k) {
        const auto [x, y] = at(21.5, 90.0 * k);
        group_label(x, y, "Magnet", "", k % 2 ? 90.0 * k + 180 : 90.0 * k, 21, 0);
    }
    // Stator: twelve winding sectors 24.5..27 mm and iron to 40 mm, group 1.
    arcs(24.5, 12, 0);
    arcs(27, 12, 0);
    for (int k = 0; k < 12; ++k) {
        const auto [x1, y1] = at(24.5, 30.0 * k);
        const auto [x2, y2] = at(27, 30.0 * k);
        femm::mi_addsegment(x1, y1, x2, y2);
    }
    boundary_circle(40, "AirBound", 1);
    femm::mi_clearselected();
    femm::mi_selectgroup(0);
    femm::mi_setgroup(1);
    femm::mi_clearselected();
    const char* phase[6] = {"Phase A", "Phase C", "Phase B", "Phase A", "Phase C", "Phase B"};
    const int sign[6] = {1, -1, 1, -1, 1, -1};
    for (int k = 0; k < 12; ++k) {
        const auto [x, y] = at(25.75, 15 + 30.0 * k);
        group_label(x, y, "Cu", phase[k % 6], 0, 11, 20 * sign[k % 6]);
    }
    group_label(33, 0, "Iron", "", 0, 1, 0);
    boundary_circle(23.5, "SlidingBand", 0);
    boundary_circle(24, "SlidingBand", 0);
    group_label(23.49, 0, "Air", "", 0, 2, 0);
    group_label(24.01, 0, "Air", "", 0, 1, 0);
    group_label(23.75, 0, "<No Mesh>", "", 0, 0, 0);
    femm::mi_saveas("temp_Bemf.FEM");
    femm::closefemm();
}

class EngineSweeps : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = femm::set_endpoint_factory(femm::make_engine_endpoint);
        dir_ = fs::path(testing::TempDir()) /
               ("qvl_dq_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(::getpid()));  // other checkouts run this suite at the same time
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        old_cwd_ = fs::current_path();
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(old_cwd_);
        fs::remove_all(dir_);
        femm::set_endpoint_factory(previous_);
    }

    static std::vector<double> values(const Json& list) {
        std::vector<double> out;
        for (const auto& v : list) out.push_back(v.get<double>());
        return out;
    }
    static void expect_close(const std::vector<double>& a, const std::vector<double>& b, double scale, double rel) {
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k] * scale, rel * std::fabs(b[k] * scale)) << k;
    }

    femm::EndpointFactory previous_;
    fs::path dir_, old_cwd_;
};

}  // namespace

TEST_F(EngineSweeps, LinearModelSlopesScaleAndAgree) {
    draw_model();
    const Json one = _noload_incremental_inductance("temp_Bemf.FEM", 2, 4, "Inner Rotor", kPhases, 1, 1.0);
    ASSERT_FALSE(one.contains("error")) << one.dump();
    const auto ld = values(one["Ld_H"]), lq = values(one["Lq_H"]);
    ASSERT_EQ(ld.size(), 5u);
    for (std::size_t k = 0; k < ld.size(); ++k) {
        EXPECT_GT(ld[k], 0.0);
        EXPECT_NEAR(lq[k], ld[k], 0.05 * ld[k]);  // no saliency in air
    }

    const Json five = _noload_incremental_inductance("temp_Bemf.FEM", 2, 4, "Inner Rotor", kPhases, 1, 5.0);
    expect_close(values(five["Ld_H"]), ld, 1.0, 1e-5);
    expect_close(values(five["Lq_H"]), lq, 1.0, 1e-5);

    // Each circuit carries half the current and half of its flux linkage is read.
    const Json two = _noload_incremental_inductance("temp_Bemf.FEM", 2, 4, "Inner Rotor", kPhases, 2, 1.0);
    expect_close(values(two["Ld_H"]), ld, 0.25, 1e-5);
    expect_close(values(two["Lq_H"]), lq, 0.25, 1e-5);

    // About (0, 10 A) with a 10 % step, at the same positions.
    std::vector<double> angles = values(one["angles_degrees"]);
    PhaseSeries currents;
    for (double a : angles) {
        const auto abc = InvClarkePark(0, 10, a * 2 / 2.0);
        for (int p = 0; p < 3; ++p) currents[kPhases[static_cast<std::size_t>(p)]].push_back(abc[static_cast<std::size_t>(p)]);
    }
    const Json on = _onload_incremental_inductance("temp_TorqueRipple.FEM", 2, "Inner Rotor", angles, currents, kPhases, 1);
    // The on-load sweep was pointed at a model that does not exist: a failure record.
    EXPECT_EQ(on.value("error", std::string()).rfind("could not open FEMM model 'temp_TorqueRipple.FEM': ", 0), 0u)
        << on.dump();
    fs::copy_file("temp_Bemf.FEM", "temp_TorqueRipple.FEM");
    const Json on2 = _onload_incremental_inductance("temp_TorqueRipple.FEM", 2, "Inner Rotor", angles, currents, kPhases, 1);
    ASSERT_FALSE(on2.contains("error")) << on2.dump();
    expect_close(values(on2["Ld_H"]), ld, 1.0, 1e-5);
    expect_close(values(on2["Lq_H"]), lq, 1.0, 1e-5);
    EXPECT_FALSE(femm::default_client().is_open());

    // A phase the model has no circuit for: the engine's error text, the connection closed.
    const Json missing = _noload_incremental_inductance("temp_Bemf.FEM", 2, 4, "Inner Rotor",
                                                        {"Phase A", "Phase B", "Phase X"}, 1, 1.0);
    const std::string error = missing.value("error", std::string());
    EXPECT_EQ(error.rfind("error", 0), 0u) << missing.dump();
    EXPECT_NE(error.find("Phase X"), std::string::npos) << error;
    EXPECT_FALSE(femm::default_client().is_open());
}

TEST_F(EngineSweeps, SurfaceMagnetMotorTurnedThroughTheBand) {
    draw_motor();
    // One electrical period (180 mechanical degrees) in four steps.
    const Json one = _noload_incremental_inductance("temp_Bemf.FEM", 4, 4, "Inner Rotor", kPhases, 1, 1.0);
    ASSERT_FALSE(one.contains("error")) << one.dump();
    const auto ld = values(one["Ld_H"]), lq = values(one["Lq_H"]);
    ASSERT_EQ(ld.size(), 5u);
    EXPECT_NEAR(ld.back(), ld.front(), 0.01 * ld.front());  // one electrical period apart
    EXPECT_NEAR(lq.back(), lq.front(), 0.01 * lq.front());
    const double ld_avg = one["Ld_avg_H"].get<double>(), lq_avg = one["Lq_avg_H"].get<double>();
    EXPECT_GT(ld_avg, 0.0);
    EXPECT_NEAR(lq_avg, ld_avg, 0.1 * ld_avg);  // a surface magnet barely tells d from q

    // Linear iron: the same slopes for another step size; two paths give a quarter.
    const Json five = _noload_incremental_inductance("temp_Bemf.FEM", 4, 4, "Inner Rotor", kPhases, 1, 5.0);
    expect_close(values(five["Ld_H"]), ld, 1.0, 1e-5);
    expect_close(values(five["Lq_H"]), lq, 1.0, 1e-5);
    const Json two = _noload_incremental_inductance("temp_Bemf.FEM", 4, 4, "Inner Rotor", kPhases, 2, 1.0);
    expect_close(values(two["Ld_H"]), ld, 0.25, 1e-5);
    expect_close(values(two["Lq_H"]), lq, 0.25, 1e-5);

    // About (0, 10 A) at the same positions the slopes are the no-load ones.
    const std::vector<double> angles = values(one["angles_degrees"]);
    PhaseSeries currents;
    for (double a : angles) {
        const auto abc = InvClarkePark(0, 10, a * 4 / 2.0);
        for (int p = 0; p < 3; ++p) currents[kPhases[static_cast<std::size_t>(p)]].push_back(abc[static_cast<std::size_t>(p)]);
    }
    const Json on = _onload_incremental_inductance("temp_Bemf.FEM", 4, "Inner Rotor", angles, currents, kPhases, 1);
    ASSERT_FALSE(on.contains("error")) << on.dump();
    expect_close(values(on["Ld_H"]), ld, 1.0, 1e-5);
    expect_close(values(on["Lq_H"]), lq, 1.0, 1e-5);
}

// The slotted 12-slot, 4-pole fixture with nonlinear steel, its rotor turned so a magnet
// axis lies on phase A's axis (the coil from 15 to 105 degrees, axis at 60) at band angle 0.
// Its closed slots' bridges and teeth are well saturated by the magnets alone (no-load Ld
// about 5 mH and Lq about 2.6 mH against 14 mH for both with linear steel), so Ld and Lq
// are not compared here; the builders' surface-magnet motor below is.
TEST_F(EngineSweeps, NonlinearSurfaceMagnetFixture) {
    const modelprep::testing::Machine m;
    femm::openfemm(1);
    modelprep::testing::draw_machine(m, "temp_wdg.FEM");
    femm::opendocument("temp_wdg.FEM");
    modelprep::SetInitialAngle(60);
    modelprep::AddBoundaryCondition(modelprep::testing::machine_data(m));
    femm::mi_saveas("temp_Bemf.FEM");
    femm::closefemm();

    // Positions 0, 90 and 180 mechanical degrees: the last is one electrical period on.
    const Json none = _noload_incremental_inductance("temp_Bemf.FEM", 4, 2, "Inner Rotor", kPhases, 1, 1.0);
    ASSERT_FALSE(none.contains("error")) << none.dump();
    const auto ld = values(none["Ld_H"]), lq = values(none["Lq_H"]);
    ASSERT_EQ(ld.size(), 3u);
    EXPECT_NEAR(ld.back(), ld.front(), 0.01 * ld.front());
    EXPECT_NEAR(lq.back(), lq.front(), 0.01 * lq.front());
    EXPECT_GT(none["Ld_avg_H"].get<double>(), 0.0);
    const double lq_avg = none["Lq_avg_H"].get<double>();
    EXPECT_GT(lq_avg, 0.0);

    // A q current that saturates the teeth further lowers the q-axis slope.
    const std::vector<double> angles = values(none["angles_degrees"]);
    PhaseSeries currents;
    for (double a : angles) {
        const auto abc = InvClarkePark(0, 150, a * 4 / 2.0);
        for (int p = 0; p < 3; ++p) currents[kPhases[static_cast<std::size_t>(p)]].push_back(abc[static_cast<std::size_t>(p)]);
    }
    const Json on = _onload_incremental_inductance("temp_Bemf.FEM", 4, "Inner Rotor", angles, currents, kPhases, 1);
    ASSERT_FALSE(on.contains("error")) << on.dump();
    EXPECT_LT(on["Lq_avg_H"].get<double>(), 0.9 * lq_avg) << on.dump();
}

// The builders' eight-pole motors (tests/support/pm_motors.hpp) on M-19 steel with N42
// magnets, pole 0's magnet axis on phase A at band angle 0. Returns the no-load sweep over
// one electrical period in four steps, after checking that alignment: with no current the
// magnet flux lies on the d-axis.
Json motor_sweep(test_support::PmRotor kind) {
    test_support::PmMotor m;
    m.rotor = kind;
    test_support::build_pm_motor(m, "temp_Bemf.FEM");
    femm::openfemm(1);
    femm::opendocument("temp_Bemf.FEM");
    for (const auto& p : kPhases) femm::mi_setcurrent(p, 0);
    femm::mi_analyze();
    femm::mi_loadsolution();
    const auto [psi_d, psi_q] = _read_dq(kPhases, 1, 0);
    femm::closefemm();
    EXPECT_GT(std::fabs(psi_d), 0.01);
    EXPECT_LT(std::fabs(psi_q), 0.05 * std::fabs(psi_d));
    return _noload_incremental_inductance("temp_Bemf.FEM", test_support::kPmPoles, 4, "Inner Rotor", kPhases, 1, 1.0);
}

void expect_one_period(const std::vector<double>& l) {
    ASSERT_EQ(l.size(), 5u);
    EXPECT_NEAR(l.back(), l.front(), 0.01 * l.front());
}

TEST_F(EngineSweeps, SurfaceMagnetMotorHasNoSaliency) {
    const Json r = motor_sweep(test_support::PmRotor::Surface);
    ASSERT_FALSE(r.contains("error")) << r.dump();
    expect_one_period(values(r["Ld_H"]));
    expect_one_period(values(r["Lq_H"]));
    const double ld = r["Ld_avg_H"].get<double>(), lq = r["Lq_avg_H"].get<double>();
    EXPECT_GT(ld, 0.0);
    EXPECT_NEAR(lq, ld, 0.1 * ld) << r.dump();
}

TEST_F(EngineSweeps, InteriorMagnetMotorHasLqAboveLd) {
    const Json r = motor_sweep(test_support::PmRotor::Interior);
    ASSERT_FALSE(r.contains("error")) << r.dump();
    const auto ld = values(r["Ld_H"]), lq = values(r["Lq_H"]);
    expect_one_period(ld);
    expect_one_period(lq);
    for (std::size_t k = 0; k < ld.size(); ++k) EXPECT_GT(lq[k], 1.2 * ld[k]) << k;
    EXPECT_GT(r["Lq_avg_H"].get<double>(), r["Ld_avg_H"].get<double>());

    // The q-axis path through the steel saturates under a large q current (at the first
    // two positions, which keeps the slow saturated solves few).
    const std::vector<double> all = values(r["angles_degrees"]);
    const std::vector<double> angles(all.begin(), all.begin() + 2);
    PhaseSeries currents;
    for (double a : angles) {
        const auto abc = InvClarkePark(0, 150, a * test_support::kPmPoles / 2.0);
        for (int p = 0; p < 3; ++p) currents[kPhases[static_cast<std::size_t>(p)]].push_back(abc[static_cast<std::size_t>(p)]);
    }
    const Json on = _onload_incremental_inductance("temp_Bemf.FEM", test_support::kPmPoles, "Inner Rotor", angles,
                                                   currents, kPhases, 1);
    ASSERT_FALSE(on.contains("error")) << on.dump();
    EXPECT_LT(on["Lq_avg_H"].get<double>(), 0.9 * 0.5 * (lq[0] + lq[1])) << on.dump();
}

// The interior-magnet motor at Iq = 10 A in the d-axis position: the bridges saturate, and a
// Newton step there once lowered the residual while raising the energy, over and over,
// until the iteration limit ("did not converge (relative residual 1.83e-05)"). It solves, and
// its stress-tensor torque agrees with 3/2 (p/2) psi_d iq from its own flux linkages (within
// the cogging and slot ripple of one rotor position).
TEST_F(EngineSweeps, InteriorMagnetMotorSolvesUnderQCurrent) {
    test_support::PmMotor m;
    test_support::build_pm_motor(m, "temp_Iq.FEM");
    femm::openfemm(1);
    femm::opendocument("temp_Iq.FEM");
    const auto abc = InvClarkePark(0, 10, 0);
    for (int p = 0; p < 3; ++p) femm::mi_setcurrent(kPhases[static_cast<std::size_t>(p)], abc[static_cast<std::size_t>(p)]);
    femm::mi_analyze();
    femm::mi_loadsolution();
    const double torque = femm::mo_gapintegral("SlidingBand", 0);
    const auto [psi_d, psi_q] = _read_dq(kPhases, 1, 0);
    femm::closefemm();
    const double t_dq = 1.5 * test_support::kPmPoles / 2.0 * psi_d * 10;
    EXPECT_GT(std::fabs(torque), 1.0);
    EXPECT_NEAR(std::fabs(torque), std::fabs(t_dq), 0.2 * std::fabs(t_dq)) << psi_d << " " << psi_q;
}
