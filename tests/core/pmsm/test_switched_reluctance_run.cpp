// A switched-reluctance motor through the permanent-magnet driver: the static flux
// linkage and torque of one phase over a rotor-pole pitch, the phase count and stroke
// frequency it runs at, and the refusal of the studies that assume a sine drive. The
// torque is checked against the co-energy of our own current sweeps at the aligned and
// unaligned positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <complex>

#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/bemf_study.hpp"
#include "core/pmsm/driver.hpp"
#include "core/pmsm/electrical_frequency.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"
#include "core/pmsm/losses/steel_coeffs.hpp"
#include "core/pmsm/study_sequence.hpp"
#include "pmsm_test_support.hpp"
#include "reluctance_motors.hpp"
#include "support/engine_folder.hpp"

namespace {

using pmsmtest::captured;
constexpr double kCurrent = 10;
constexpr int kSteps = 25;  // 2.5° over the 60° rotor-pole pitch

// Phase A's co-energy ∫ψ di from 0 to kCurrent at band angle `deg`, by Simpson's rule
// over eight current steps.
double coenergy(const std::string& file, double deg) {
    femm::openfemm(1);
    femm::opendocument(file);
    femm::mi_modifyboundprop("SlidingBand", 10, deg);
    constexpr int n = 8;
    double sum = 0;
    for (int k = 0; k <= n; ++k) {
        femm::mi_setcurrent("Phase A", kCurrent * k / n);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        const double psi = femm::mo_getcircuitproperties("Phase A").flux_linkage.real();
        sum += (k == 0 || k == n ? 1 : k % 2 ? 4 : 2) * psi;
    }
    femm::closefemm();
    return sum * (kCurrent / n) / 3;
}

class SwitchedReluctanceRun : public ::testing::Test {
protected:
    SwitchedReluctanceRun() {
        femm::openfemm(1);
        pmsmtest::build_srm();
        femm::closefemm();
        data_ = pmsmtest::srm_data();
        data_["Current (A)"] = infra::format_real(kCurrent);
        data_["Speed_RPM"] = "3000";
        data_["phase_resistance"] = "0.5";
        data_["Drive_Method"] = "MTPA";
        data_["Num Steps_TorqueSim"] = std::to_string(kSteps);
        for (const char* on : {"TorqueRipple_Enabled", "TorqueSpeedCurve_Enabled", "EfficiencyMap_Enabled",
                               "Inductance_Enabled"})
            data_[on] = true;
    }
    test_support::EngineFolder folder_{"srm_run"};
    Json data_;
};

TEST_F(SwitchedReluctanceRun, StaticFluxAndTorqueOfOnePhaseAndTheSineStudiesRefused) {
    Json data = data_;
    Json r;
    const std::string console = captured([&] { r = pmsm::SimulatePMSM(data, {}, "."); });

    for (const char* section : {"torque_speed_curve", "efficiency_map"}) {
        const std::string why = r[section].value("error", "");
        EXPECT_NE(why.find("not computed for a switched-reluctance motor"), std::string::npos) << section << ": " << r[section];
        EXPECT_NE(why.find("sine-wave currents"), std::string::npos) << why;
        EXPECT_NE(console.find(why), std::string::npos) << section;
    }
    EXPECT_FALSE(r["material_weights"].contains("magnet_material")) << r["material_weights"];
    EXPECT_EQ(r["material_weights"]["magnet_weight"], 0.0);
    const Json& tr = r["torque_ripple"];
    ASSERT_FALSE(tr.contains("error")) << tr;
    EXPECT_NE(tr["inductance"].value("error", "").find("switched-reluctance"), std::string::npos) << tr["inductance"];
    std::vector<double> eff;
    pmsmtest::efficiencies(r, eff);
    for (double e : eff) EXPECT_GE(e, 0.0);
    EXPECT_FALSE(tr.contains("copper_loss")) << "a static sweep has no drive to lose power in";

    const Json& s = tr["srm_static"];
    EXPECT_EQ(s["phases"], 4);
    EXPECT_EQ(s["rotor_poles"], 6);
    EXPECT_DOUBLE_EQ(s["stroke_frequency_Hz"].get<double>(), 300.0);
    EXPECT_EQ(s["strokes_per_revolution"], 24);
    EXPECT_EQ(s["excited_phase"], "Phase A");

    // Phase A alone carries the current, over one rotor-pole pitch from the aligned position.
    const Json& angles = tr["angles_degrees"];
    ASSERT_EQ(angles.size(), std::size_t(kSteps));
    EXPECT_DOUBLE_EQ(angles.back().get<double>(), 60.0);
    for (const auto& [phase, currents] : tr["phase_currents_A"].items())
        for (const Json& i : currents) EXPECT_EQ(i.get<double>(), phase == "Phase A" ? kCurrent : 0.0) << phase;
    const Json& psi = tr["flux_linkages_Wb"]["Phase A"];
    EXPECT_TRUE(s["aligned_position_deg"] == 0.0 || s["aligned_position_deg"] == 60.0) << s;
    EXPECT_DOUBLE_EQ(s["unaligned_position_deg"].get<double>(), 30.0) << s;
    EXPECT_EQ(s["psi_aligned_Wb"], psi[0]);
    EXPECT_GT(s["psi_aligned_Wb"].get<double>(), 3 * s["psi_unaligned_Wb"].get<double>()) << s;
    EXPECT_NEAR(s["L_aligned_H"].get<double>(), psi[0].get<double>() / kCurrent, 1e-12);

    // Torque: none at the aligned and unaligned positions, mirrored about them, and over the
    // stroke from unaligned to aligned the co-energy gained.
    const Json& t = tr["torque_Nm"];
    const double peak = std::max(s["torque_max_Nm"].get<double>(), -s["torque_min_Nm"].get<double>());
    ASSERT_GT(peak, 0.1) << s;
    EXPECT_NEAR(t[0].get<double>(), 0.0, 0.03 * peak);
    EXPECT_NEAR(t[kSteps / 2].get<double>(), 0.0, 0.03 * peak);
    for (int k = 1; k < kSteps / 2; ++k)
        EXPECT_NEAR(t[k].get<double>(), -t[kSteps - 1 - k].get<double>(), 0.03 * peak) << angles[k];
    double work = 0;  // trapezoids over 30 … 60°, N·m·rad
    for (int k = kSteps / 2; k < kSteps - 1; ++k)
        work += 0.5 * (t[k].get<double>() + t[k + 1].get<double>()) * (2.5 * std::numbers::pi / 180);
    const double gained = coenergy("temp_TorqueRipple.FEM", 60) - coenergy("temp_TorqueRipple.FEM", 30);
    EXPECT_NEAR(work, gained, 0.03 * gained);
}

TEST(SwitchedReluctanceFrequency, IsTheStrokeFrequencyOfTheRotorPoles) {
    const Json pm{{"Mot_Family", "PMSM"}, {"NumPoles", "8"}};
    const Json srm = pmsmtest::srm_data();
    Json four = srm;
    four["NumTeeth_r"] = "4";
    const struct {
        const char* name;
        Json data;
        double hz;
    } cases[] = {{"8-pole synchronous", pm, 200}, {"8/6 switched reluctance", srm, 300}, {"4 rotor poles", four, 200}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(pmsm::electrical_frequency_Hz(c.data, 3000), c.hz) << c.name;
}

// The study model with phase A carrying the current while the rotor turns through the
// no-load study's window of 720°/6 = two strokes: the stator's iron loss against our own
// series of the same elements' field over one stroke (60°) at the stroke frequency.
TEST_F(SwitchedReluctanceRun, StatorIronLossOverOneStrokeAtTheStrokeFrequency) {
    Json d = data_;
    d["CoreLoss_Enabled"] = true;
    constexpr int kWindow = 24, kStroke = 12;  // 5° a step
    Json r;
    captured([&] {
        pmsm::prepare_study_file(d, pmsm::kBemfFile);
        femm::openfemm(1);
        femm::opendocument(pmsm::kBemfFile);
        femm::mi_setcurrent("Phase A", kCurrent);
        r = pmsm::getbemf(pmsm::kBemfFile, 6, kWindow, false, "Inner Rotor", d["WindingTable"], 3000, 1, d);
    });
    const Json& core = r["core_loss_NL"];
    ASSERT_TRUE(core.contains("stator_core_loss_W")) << core;
    EXPECT_DOUBLE_EQ(core["electrical_freq_Hz"].get<double>(), 300.0);

    pmsm::ElementList elements;
    std::vector<pmsm::FluxSample> field;
    captured([&] {
        femm::openfemm(1);
        femm::opendocument(pmsm::kBemfFile);
        femm::mi_setcurrent("Phase A", kCurrent);
        for (int k = 0; k < kStroke; ++k) {
            femm::mi_modifyboundprop("SlidingBand", 10, 5.0 * k);
            femm::mi_analyze(1);
            femm::mi_loadsolution();
            if (k == 0) elements = pmsm::iron_elements(pmsm::collect_group_elements(1));
            field.push_back(pmsm::sample_B_components(elements));
        }
    });
    femm::closefemm();
    const Json steel = pmsm::_get_steel_coreloss_coeffs(d, "StatorSteel", "Stator");
    const double kh = steel["kh"], kc = steel["kc"], n = steel["n"];
    const double kg_per_mm2 = 0.080 * steel["lam_fill_factor"].get<double>() * steel["density"].get<double>() * 1e-6;
    const double f = 300;
    double watts = 0;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        double w = 0;
        for (int h = 1; h <= kStroke / 2; ++h) {
            std::complex<double> x = 0, y = 0;
            for (int k = 0; k < kStroke; ++k) {
                const std::complex<double> turn = std::polar(1.0, -2 * std::numbers::pi * h * k / kStroke);
                x += field[k].Bx[e] * turn;
                y += field[k].By[e] * turn;
            }
            const double b = std::sqrt(std::norm(x) + std::norm(y)) * (h == kStroke / 2 ? 1.0 : 2.0) / kStroke;
            w += kh * h * f * std::pow(b, n) + kc * h * h * f * f * b * b;
        }
        watts += w * elements[e].area * kg_per_mm2;
    }
    ASSERT_GT(watts, 1.0);
    EXPECT_NEAR(core["stator_core_loss_W"].get<double>(), watts, 0.01 * watts) << core["stator_detail"];
}

}  // namespace
