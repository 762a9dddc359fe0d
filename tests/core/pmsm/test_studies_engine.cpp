// The two studies on the engine with the 12-slot 4-pole fixture motor: the physics the
// records must hold (flux linkage and back-EMF, cogging, the air-gap field, flux
// conservation in the yoke, torque against power, skew) rather than their layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/pmsm/skew_combine.hpp"
#include "core/modelprep/readers.hpp"
#include "core/modelprep/skew.hpp"
#include "study_engine_fixture.hpp"
#include "support/engine_folder.hpp"

namespace {

using namespace pmsmtest;
using modelprep::testing::Machine;
constexpr double kPi = std::numbers::pi;

// Pole 1 (south, at 90°) onto phase A's axis at 60°: phase A's flux at its positive
// maximum at band angle 0.
constexpr double kAligned = -30;

double wrap(double deg) { return std::remainder(deg, 360.0); }

double peak(const std::vector<double>& x) {
    double p = 0;
    for (double v : x) p = std::max(p, std::fabs(v));
    return p;
}

// Linear steel keeps the 37 solves short. The closed slots leave a cogging torque of
// about a millinewton-metre, at the band torque's resolution (single positions differ by
// 1.5e-4 N·m), and their bridges shunt gap flux past the yoke: the cogging waveform and the
// yoke's share of the gap flux are checked on the open-slot tooth-coil motor of the
// driver's engine checks instead.
TEST(StudiesEngine, NoLoadFluxBackEmfAndTheGapField) {
    test_support::EngineFolder folder{"bemf_engine"};
    Machine m;
    m.linear_steel = true;
    const Json data = fixture_data(m);
    prepare_fixture(m, data, kAligned, "temp_Bemf.FEM");
    const Json r = run_bemf(data, "temp_Bemf.FEM", 36, 1000);
    const auto psi_a = reals(r["flux_linkages_Wb"]["Phase A"]), psi_b = reals(r["flux_linkages_Wb"]["Phase B"]);
    const auto e_a = reals(r["back_emf_V"]["Phase A"]);
    ASSERT_EQ(psi_a.size(), 37u);
    EXPECT_NEAR(wrap(harmonic(psi_a, 36, 1).second), 0.0, 2.0);
    EXPECT_GT(psi_a[0], 0.0);

    // Phase B is phase A 60° (120° electrical) later.
    const double amp = harmonic(psi_a, 36, 1).first;
    for (int k = 0; k < 36; ++k) EXPECT_NEAR(psi_b[k], psi_a[(k + 24) % 36], 0.02 * amp) << k;

    // The gap samples lie on the rotor side, in the rotor's frame: at the last band angle
    // (180°) a rotor angle θ faces the stator angle θ + 180°.
    const auto bn = reals(r["Bn_NL"]);
    int lead = 1;
    for (int k = 2; k < 20; ++k)
        if (harmonic(bn, 1000, k).first > harmonic(bn, 1000, lead).first) lead = k;
    EXPECT_EQ(lead, 2);
    femm::openfemm(1);
    femm::opendocument("temp_Bemf.FEM");
    femm::mi_loadsolution();
    std::vector<double> br;
    for (int k = 0; k < 1000; ++k) br.push_back(femm::mo_getgapb("SlidingBand", 0.36 * k + 180).first);
    femm::closefemm();
    const auto [a_study, ph_study] = harmonic(bn, 1000, 2);
    const auto [a_gap, ph_gap] = harmonic(br, 1000, 2);
    EXPECT_NEAR(a_study, a_gap, 0.05 * a_gap);
    EXPECT_NEAR(wrap(ph_study - ph_gap) / 2, 0.0, 2.0);  // mechanical degrees

    // The study's central difference against solves of our own at θ ± Δ (these replace
    // the last step's solution read above).
    const double step = 5, w = 1000 * 6.0;
    femm::openfemm(1);
    femm::opendocument("temp_Bemf.FEM");
    double psi[2];
    for (int s = 0; s < 2; ++s) {
        femm::mi_modifyboundprop("SlidingBand", 10, 45 + (s ? step : -step));
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        psi[s] = femm::mo_getcircuitproperties("Phase A").flux_linkage.real();
    }
    femm::closefemm();
    EXPECT_NEAR(e_a[9], (psi[1] - psi[0]) / (2 * step) * w, 0.005 * peak(e_a));
}

TEST(StudiesEngine, BackEmfScalesWithSpeedAndTurnsAndAMissingCircuitEndsTheStudy) {
    test_support::EngineFolder folder{"bemf_scale"};
    // No alignment needed here: a rotor position the engine solves quickly.
    Machine m;
    Json data = fixture_data(m);
    prepare_fixture(m, data, 15, "temp_Bemf.FEM");
    const auto e1 = reals(run_bemf(data, "temp_Bemf.FEM", 6, 1000)["back_emf_V"]["Phase A"]);
    const auto e2 = reals(run_bemf(data, "temp_Bemf.FEM", 6, 2000)["back_emf_V"]["Phase A"]);
    m.turns = 40;
    const Json doubled = fixture_data(m);
    prepare_fixture(m, doubled, 15, "temp_Bemf.FEM");
    const auto e3 = reals(run_bemf(doubled, "temp_Bemf.FEM", 6, 1000)["back_emf_V"]["Phase A"]);
    for (std::size_t k = 0; k < e1.size(); ++k) {
        EXPECT_NEAR(e2[k], 2 * e1[k], 1e-9 * peak(e1));
        EXPECT_NEAR(e3[k], 2 * e1[k], 1e-9 * peak(e1));
    }
    Json wrong = data;
    wrong["WindingTable"].push_back(Json{{"Phase", "Phase D"}, {"Turns", "1"}});
    try {
        run_bemf(wrong, "temp_Bemf.FEM", 1, 1000);
        ADD_FAILURE() << "nothing raised";
    } catch (const femm::FemmError& e) {
        EXPECT_NE(std::string(e.what()).find("no circuit named"), std::string::npos) << e.what();
    }
}

}  // namespace

namespace {

// The on-load variant: linear steel, 10 A at 1000 rpm, 37 positions 5° apart.
Json on_load(const Machine& m, const char* drive, double current, int steps) {
    Json d = fixture_data(m);
    d["Drive_Method"] = drive;
    d["Current (A)"] = current;
    d["Num Steps_TorqueSim"] = steps;
    d["Speed_RPM"] = 1000;
    d["phase_resistance"] = "Phase A: 0.5, Phase B: 0.5, Phase C: 0.5";
    return d;
}

double mean_over_period(const std::vector<double>& x) {
    // The last sample repeats the first position: fold the two ends into one.
    double s = 0.5 * (x.front() + x.back());
    for (std::size_t k = 1; k + 1 < x.size(); ++k) s += x[k];
    return s / static_cast<double>(x.size() - 1);
}

TEST(StudiesEngine, OnLoadTorqueMatchesThePowerOfBackEmfAndCurrent) {
    test_support::EngineFolder folder{"ripple_engine"};
    Machine m;
    m.linear_steel = true;
    const Json base = on_load(m, "0deg advanced angle", 10, 37);
    prepare_fixture(m, base, kAligned, "temp_Bemf.FEM");
    prepare_fixture(m, base, kAligned, "temp_TorqueRipple.FEM");
    const Json nl = run_bemf(base, "temp_Bemf.FEM", 36, 1000);
    const Json r = run_ripple(base, "temp_TorqueRipple.FEM");
    const auto torque = reals(r["torque_Nm"]);
    const double t_mean = r["torque_statistics"]["average_Nm"].get<double>();
    EXPECT_GT(t_mean, 0.0);
    std::vector<double> power(37, 0.0);
    for (const char* p : {"Phase A", "Phase B", "Phase C"}) {
        const auto e = reals(nl["back_emf_V"][p]), i = reals(r["phase_currents_A"][p]);
        for (int k = 0; k < 37; ++k) power[k] += e[k] * i[k];
    }
    const double w = 1000 * 2 * kPi / 60;
    EXPECT_NEAR(mean_over_period(torque) * w, mean_over_period(power), 0.03 * mean_over_period(power));

    // The balanced 10 A peak over the period's 36 distinct positions: each phase's copper
    // loss is (10/√2)²·R, the three alike.
    const Json& cu = r["copper_loss"];
    const double each = 10.0 * 10.0 / 2 * cu["R_eff_per_phase_Ohm"].get<double>();
    for (const char* p : {"Phase A", "Phase B", "Phase C"})
        EXPECT_NEAR(cu["per_phase_avg_copper_loss_W"][p].get<double>(), each, 1e-9 * each) << p;
    EXPECT_NEAR(cu["avg_total_copper_loss_W"].get<double>(), 3 * each, 1e-9 * each);

    // The gap profile is the band's own mid-gap field: its Maxwell stress is the band torque
    // (counter-clockwise, so of the opposite sign to Σ Bn·Bt with Bt clockwise).
    const auto bn = reals(r["Bn_L"]), bt = reals(r["Bt_L"]);
    const double r_mid = 0.25 * (modelprep::_fget(base, "RotorOD", 0) + modelprep::_fget(base, "StatorID", 0)) * 1e-3;
    double stress = 0;
    for (int k = 0; k < 1000; ++k) stress += bn[k] * bt[k] * 2 * kPi / 1000;
    const double maxwell = -0.05 * r_mid * r_mid / (4e-7 * kPi) * stress;
    EXPECT_NEAR(maxwell, torque.back(), 0.01 * std::fabs(torque.back()));

    // A reversed current brakes; the ripple stays positive against the negative mean.
    const Json neg = run_ripple(on_load(m, "0deg advanced angle", -10, 7), "temp_TorqueRipple.FEM");
    EXPECT_LT(neg["torque_statistics"]["average_Nm"].get<double>(), 0.0);
    EXPECT_GT(neg["torque_statistics"]["ripple_percent"].get<double>(), 0.0);

    // With the rotor 10° (20° electrical) ahead the scan finds the current 20° further on.
    Json ahead = on_load(m, "MTPA", 10, 7);
    prepare_fixture(m, ahead, kAligned + 10, "temp_TorqueRipple.FEM");
    const Json mtpa = run_ripple_on(ahead, "temp_TorqueRipple.FEM");
    const double best = std::atan2(ahead["_Iq_best"].get<double>(), ahead["_Id_best"].get<double>()) * 180 / kPi;
    EXPECT_GE(best, 105 - 1e-9);
    EXPECT_LE(best, 115 + 1e-9);
    EXPECT_NEAR(mtpa["torque_statistics"]["average_Nm"].get<double>(), t_mean, 0.02 * t_mean);
}

TEST(StudiesEngine, OuterRotorMotorsToo) {
    test_support::EngineFolder folder{"ripple_outer"};
    Machine m;
    m.outer_rotor = true;
    m.linear_steel = true;
    const Json d = on_load(m, "0deg advanced angle", 10, 7);
    prepare_fixture(m, d, kAligned, "temp_TorqueRipple.FEM");
    const Json r = run_ripple(d, "temp_TorqueRipple.FEM");
    EXPECT_EQ(r["simulation_parameters"]["Inner_Outer"], "Outer Rotor");
    EXPECT_GT(r["torque_statistics"]["average_Nm"].get<double>(), 0.0);
}

}  // namespace

namespace {

Json skewed(Json d) {
    d["Skew"] = "1";
    d["Number of Slices"] = "3";
    d["Skew Angle (degrees)"] = "30";
    d["Skew Type"] = "continuous skew";
    d["Stator/Rotor"] = "rotor skew";
    return d;
}

// The driver's serial slice loop: slice models of `file`, then one study per slice.
template <class Study>
std::vector<Json> per_slice(const Json& d, const std::string& file, Study study) {
    femm::openfemm(1);
    femm::opendocument(file);
    modelprep::SetSkew(d["Corelength"], d["Skew Type"], d["Stator/Rotor"], d["Skew Angle (degrees)"],
                       d["Number of Slices"], "Medium", file);
    std::vector<Json> out;
    for (int j = 1; j <= 3; ++j) out.push_back(study(modelprep::slice_file_name(file, j)));
    return out;
}

double p2p(const std::vector<double>& x) {
    return *std::max_element(x.begin(), x.end()) - *std::min_element(x.begin(), x.end());
}

TEST(StudiesEngine, SkewSlicesAddUpToTheWholeStack) {
    test_support::EngineFolder folder{"skew_engine"};
    const Machine m;
    const Json d = fixture_data(m);
    prepare_fixture(m, d, 15, "temp_Bemf.FEM");
    const Json whole = run_bemf(d, "temp_Bemf.FEM", 36, 1000);
    const auto slices = per_slice(skewed(d), "temp_Bemf.FEM",
                                  [&](const std::string& f) { return run_bemf(d, f, 36, 1000); });
    Json merged;
    captured([&] { merged = pmsm::combine_skewed_bemf(slices, "temp_Bemf.FEM"); });
    EXPECT_EQ(merged["simulation_parameters"]["num_slices"], 3);
    ASSERT_EQ(merged["slices"].size(), 3u);
    for (int k = 0; k <= 36; k += 6) {
        double psi = 0, e = 0, t = 0;
        for (const Json& s : slices) {
            psi += s["flux_linkages_Wb"]["Phase B"][k].get<double>();
            e += s["back_emf_V"]["Phase B"][k].get<double>();
            t += s["torque_Nm"][k].get<double>();
        }
        EXPECT_NEAR(merged["flux_linkages_Wb"]["Phase B"][k].get<double>(), psi, 1e-12);
        EXPECT_NEAR(merged["back_emf_V"]["Phase B"][k].get<double>(), e, 1e-12);
        EXPECT_NEAR(merged["torque_Nm"][k].get<double>(), t, 1e-12);
    }
    // Slices 20° electrical apart: the fundamental falls to (1 + 2 cos 20°)/3.
    const double e_whole = harmonic(reals(whole["back_emf_V"]["Phase A"]), 36, 1).first;
    const double e_skew = harmonic(reals(merged["back_emf_V"]["Phase A"]), 36, 1).first;
    EXPECT_NEAR(e_skew / e_whole, (1 + 2 * std::cos(20 * kPi / 180)) / 3, 0.01 * 0.9598);
    EXPECT_LT(p2p(reals(merged["torque_Nm"])), 0.5 * p2p(reals(whole["torque_Nm"])));
}

// Linear steel: a surface-magnet rotor without saturation has Ld = Lq, so a slice whose
// rotor is turned by the skew measures the same inductance along the unskewed axes (with
// the saturated steel Lq is 1.6 × Ld here, and the turned slices mix the two, 5 %). The
// apparent one of the q-axis drive has no Ld; each slice takes its own magnets' flux out,
// and the stack's is theirs added.
TEST(StudiesEngine, SkewedIncrementalInductanceIsTheWholeStacks) {
    for (const char* type : {"Incremental", "Apparent"}) {
        SCOPED_TRACE(type);
        test_support::EngineFolder folder{"skew_inductance"};
        Machine m;
        m.linear_steel = true;
        Json d = on_load(m, "0deg advanced angle", 10, 4);
        d["Inductance_Enabled"] = true;
        d["Inductance_Type"] = type;
        prepare_fixture(m, d, 15, "temp_TorqueRipple.FEM");
        const Json whole = run_ripple(d, "temp_TorqueRipple.FEM")["inductance"];
        const auto slices = per_slice(skewed(d), "temp_TorqueRipple.FEM",
                                      [&](const std::string& f) { return run_ripple(d, f); });
        Json merged;
        captured([&] { merged = pmsm::combine_skewed_CurrentStepping(slices, "temp_TorqueRipple.FEM")["inductance"]; });
        const bool apparent = std::string(type) == "Apparent";
        if (!apparent) {
            ASSERT_TRUE(whole["Ld_avg_H"].is_number()) << whole;
            ASSERT_TRUE(merged["Ld_avg_H"].is_number()) << merged;
            EXPECT_NEAR(merged["Ld_avg_H"].get<double>(), whole["Ld_avg_H"].get<double>(),
                        0.02 * whole["Ld_avg_H"].get<double>());
        } else {
            EXPECT_TRUE(merged["Ld_avg_H"].is_null()) << merged;
            double psi = 0;
            for (const Json& s : slices) psi += s["inductance"]["psi_m_d_Wb"][1].get<double>();
            EXPECT_NEAR(merged["psi_m_d_Wb"][1].get<double>(), psi, 1e-12);
        }
        ASSERT_TRUE(merged["Lq_avg_H"].is_number()) << merged;
        EXPECT_NEAR(merged["Lq_avg_H"].get<double>(), whole["Lq_avg_H"].get<double>(),
                    0.02 * whole["Lq_avg_H"].get<double>());
    }
}

TEST(StudiesEngine, StepCopiesChangeNothingAndHoldTheirSteps) {
    test_support::EngineFolder folder{"step_copies"};
    const Machine m;
    const Json d = fixture_data(m);
    prepare_fixture(m, d, 15, "temp_Bemf.FEM");
    const Json plain = run_bemf(d, "temp_Bemf.FEM", 6, 1000);
    const Json saving = run_bemf(d, "temp_Bemf.FEM", 6, 1000, "0");
    EXPECT_EQ(saving, plain);
    // The study file's own solution is the last step's.
    femm::openfemm(1);
    femm::opendocument("temp_Bemf.FEM");
    femm::mi_loadsolution();
    EXPECT_EQ(femm::mo_gapintegral("SlidingBand", 0), plain["torque_Nm"][6].get<double>());
    // A copy solved afresh gives its step's flux linkages.
    femm::openfemm(1);
    femm::opendocument("temp_Bemf_BEMF_step3.FEM");
    femm::mi_analyze(1);
    femm::mi_loadsolution();
    for (const char* p : {"Phase A", "Phase B", "Phase C"})
        EXPECT_EQ(femm::mo_getcircuitproperties(p).flux_linkage.real(), plain["flux_linkages_Wb"][p][3].get<double>()) << p;
    femm::closefemm();
}

}  // namespace
