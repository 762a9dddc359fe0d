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
        draw_model();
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
