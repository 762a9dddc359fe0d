/*
 * Builds slice result records by hand and checks what the two skew combiners make of them: which
 * entries are summed, averaged, taken from the first slice, recomputed from the summed waveforms
 * or left out, and in which key order. bemf_slice and ripple_slice supply the records, with a
 * scale so that slices can differ, and the tests edit copies of them to shape one case each. The
 * expected figures therefore follow by hand from the numbers in the records. An empty list, error
 * entries, unresolved figures and lists of unequal length are covered as well.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/pmsm/bemf_study.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/skew_combine.hpp"
#include "pmsm_test_support.hpp"

namespace {

using pmsmtest::captured;

// Returns the keys in the order the record iterates them, so a comparison with a vector pins the
// order of the entries as well as their presence.
std::vector<std::string> keys_of(const Json& j) {
    std::vector<std::string> out;
    for (const auto& [k, v] : j.items()) out.push_back(k);
    return out;
}

// A no-load slice record of 10 steps whose back-EMF holds a fundamental, a 10 % third
// harmonic and a fifth in the top bin of ten samples a period, which the THD leaves out.
Json bemf_slice(double scale) {
    // Eleven points close the period: k = 10 repeats k = 0. With 4 poles the 10 steps of 18° below
    // are 180° mechanical, one electrical period.
    std::vector<double> e, psi, torque;
    for (int k = 0; k <= 10; ++k) {
        const double t = 2 * std::numbers::pi * k / 10;
        // The fifth is a cosine because at ten samples a period it alternates between +1 and -1,
        // where sin(5t) would be zero at every sample and test nothing.
        e.push_back(scale * (std::sin(t) + 0.1 * std::sin(3 * t) + 0.05 * std::cos(5 * t)));
        psi.push_back(scale * std::cos(t));
        torque.push_back(scale * 0.1 * k);
    }
    Json r = Json::object();
    r["simulation_parameters"] = Json{{"filename", "temp_Bemf_Slice1.FEM"}, {"NumPoles", 4}};
    r["angles_degrees"] = Json::array();
    for (int k = 0; k <= 10; ++k) r["angles_degrees"].push_back(18.0 * k);
    r["flux_linkages_Wb"] = Json{{"Phase A", psi}};
    r["torque_Nm"] = torque;
    r["back_emf_V"] = Json{{"Phase A", e}};
    r["back_emf_analysis"] = Json{{"Phase A", pmsm::calculate_back_emf_matrics(e)}};
    // The per-step lists are shorter than the waveforms, and stator_detail is there to be dropped
    // by the combiner.
    r["core_loss_NL"] = Json{{"stator_core_loss_W", 2 * scale}, {"kh", 0.02}, {"per_step_total_loss_W", {1, 2, 3}},
                             {"per_step_angles_deg", {0, 18, 36}}, {"stator_detail", {{"x", 1}}}};
    // per_step_loss_W goes in under this name and comes out as per_step_magnet_loss_W; the
    // per-harmonic entry does not come out.
    r["magnet_loss_NL"] = Json{{"total_magnet_loss_W", 0.5}, {"num_elements", 812}, {"per_step_loss_W", {1.0}},
                               {"per_harmonic_loss_W", {{"1", 0.5}}}};
    r["nvh_NL"] = Json::object();
    r["Bx_NL"] = {1.0, 2.0};
    r["Bn_rms_NL"] = 0.8;
    r["Bs_tooth_NL"] = 1.2;
    return r;
}

// Two equal slices tell the rules apart: a summed entry doubles, while an averaged one keeps its
// value.
TEST(CombineSkewedBemf, SumsWaveformsAveragesTheRestAndKeepsTheSlices) {
    const Json a = bemf_slice(1.0), b = bemf_slice(1.0);
    const Json m = pmsm::combine_skewed_bemf({a, b}, "temp_Bemf.FEM");
    EXPECT_EQ(keys_of(m), (std::vector<std::string>{"simulation_parameters", "angles_degrees", "flux_linkages_Wb",
                                                    "torque_Nm", "back_emf_V", "Bx_NL", "Bn_rms_NL", "Bs_tooth_NL",
                                                    "back_emf_analysis", "core_loss_NL", "magnet_loss_NL", "slices"}));
    // The file name stays that of the first slice, not the one passed to the combiner, and
    // num_slices is added at the end.
    EXPECT_EQ(m["simulation_parameters"], (Json{{"filename", "temp_Bemf_Slice1.FEM"}, {"NumPoles", 4}, {"num_slices", 2}}));
    // cos(0) = 1 from each slice gives 2, and the last torque point, 0.1 * 10 = 1 from each, gives
    // 2 as well.
    EXPECT_DOUBLE_EQ(m["flux_linkages_Wb"]["Phase A"][0].get<double>(), 2.0);
    EXPECT_DOUBLE_EQ(m["torque_Nm"][10].get<double>(), 2.0);
    EXPECT_EQ(m["Bx_NL"], Json::array({1.0, 2.0}));
    EXPECT_DOUBLE_EQ(m["Bn_rms_NL"].get<double>(), 0.8);
    const Json& one = a["back_emf_analysis"]["Phase A"];
    const Json& both = m["back_emf_analysis"]["Phase A"];
    // The third alone gives 0.1 / 1 = 10 %. Counting the fifth at its amplitude of 0.05 would give
    // about 11.2 %.
    EXPECT_NEAR(one["THD_percent"].get<double>(), 10.0, 1e-9);
    // The analysis is redone on the summed waveform: doubling it leaves the THD, a ratio, as it
    // was but doubles the RMS. A mean of the slices' own figures would have left the RMS
    // unchanged.
    EXPECT_NEAR(both["THD_percent"].get<double>(), one["THD_percent"].get<double>(), 1e-9);
    EXPECT_DOUBLE_EQ(both["RMS_V"].get<double>(), 2 * one["RMS_V"].get<double>());
    EXPECT_EQ(keys_of(m["core_loss_NL"]),
              (std::vector<std::string>{"stator_core_loss_W", "kh", "per_step_total_loss_W", "per_step_angles_deg"}));
    EXPECT_EQ(keys_of(m["magnet_loss_NL"]), (std::vector<std::string>{"total_magnet_loss_W", "num_elements",
                                                                      "per_step_magnet_loss_W"}));
    // Averaging turns the integer count into a floating-point number. The type needs its own
    // check, since an integer 812 would also compare equal to 812.0.
    EXPECT_TRUE(m["magnet_loss_NL"]["num_elements"].is_number_float());
    EXPECT_EQ(m["magnet_loss_NL"]["num_elements"], 812.0);
    ASSERT_EQ(m["slices"].size(), 2u);
    // A kept slice holds its waveforms only, without losses, parameters or flux densities.
    EXPECT_EQ(keys_of(m["slices"][1]),
              (std::vector<std::string>{"angles_degrees", "back_emf_V", "flux_linkages_Wb", "torque_Nm"}));
    EXPECT_FALSE(m.contains("nvh_NL"));  // no NVH analysis in this process
    EXPECT_FALSE(m.contains("inductance"));
}

TEST(CombineSkewedBemf, MissingAndFailedEntriesAndTheEmptyList) {
    // An empty list gives an error record, not an exception.
    EXPECT_EQ(pmsm::combine_skewed_bemf({}, "temp_Bemf.FEM"),
              (Json{{"error", "skew combine received no slice results"}}));
    Json a = bemf_slice(1.0), b = bemf_slice(3.0);
    b.erase("Bs_tooth_NL");                        // halved
    b["core_loss_NL"] = Json{{"error", "boom"}};   // not carried
    b["magnet_loss_NL"]["per_step_loss_W"] = {3.0, 4.0};
    Json m = pmsm::combine_skewed_bemf({a, b}, "x");
    // The sum is divided by the number of slices, not by the number that have the key: 1.2 / 2 =
    // 0.6. The core loss differs, as a slice with an error is left out of the count too: 2.0 / 1 =
    // 2.0.
    EXPECT_DOUBLE_EQ(m["Bs_tooth_NL"].get<double>(), 0.6);
    EXPECT_EQ(m["core_loss_NL"]["stator_core_loss_W"], 2.0);
    EXPECT_FALSE(m["core_loss_NL"].contains("error"));
    // Each position is averaged over the slices that reach it: (1 + 3) / 2 = 2, then 4 / 1 = 4.
    EXPECT_EQ(m["magnet_loss_NL"]["per_step_magnet_loss_W"], Json::array({2.0, 4.0}));
    for (Json* s : {&a, &b}) {
        (*s)["core_loss_NL"] = Json::object();
        (*s)["magnet_loss_NL"] = Json::object();
    }
    // With empty loss records in both slices the sections stay, each holding just one empty list.
    m = pmsm::combine_skewed_bemf({a, b}, "x");
    EXPECT_EQ(m["core_loss_NL"], (Json{{"per_step_angles_deg", Json::array()}}));
    EXPECT_EQ(m["magnet_loss_NL"], (Json{{"per_step_magnet_loss_W", Json::array()}}));
    // Two points against three: a field waveform of unequal length throws, where the per-step
    // losses above accept it.
    b["Bx_NL"] = {1.0, 2.0, 3.0};
    EXPECT_THROW(pmsm::combine_skewed_bemf({a, b}, "x"), std::invalid_argument);
}

// A figure one slice could not resolve is not resolved for the stack either: null with
// that slice's note, never the mean of the others.
TEST(CombineSkewedBemf, AnUnresolvedRotorSideStaysUnresolved) {
    const std::string note = "not resolved at 10 steps; 144 steps resolve it";
    Json a = bemf_slice(1.0), b = bemf_slice(1.0);
    for (Json* s : {&a, &b}) {
        (*s)["core_loss_NL"]["rotor_core_loss_W"] = nullptr;
        (*s)["core_loss_NL"]["total_core_loss_W"] = nullptr;
        (*s)["core_loss_NL"]["not_resolved"] = Json{{"rotor_core_loss_W", note}, {"total_core_loss_W", note}};
    }
    // Only this slice lacks the magnet loss; the other still has 0.5, which must not pass for the
    // stack's figure.
    b["magnet_loss_NL"]["total_magnet_loss_W"] = nullptr;
    b["magnet_loss_NL"]["not_resolved"] = Json{{"total_magnet_loss_W", note}};
    const Json m = pmsm::combine_skewed_bemf({a, b}, "x");
    ASSERT_TRUE(m["core_loss_NL"].contains("not_resolved")) << m["core_loss_NL"];
    ASSERT_TRUE(m["magnet_loss_NL"].contains("not_resolved")) << m["magnet_loss_NL"];
    // The figure beside the unresolved ones is still averaged: (2 + 2) / 2.
    EXPECT_EQ(m["core_loss_NL"]["stator_core_loss_W"], 2.0);
    EXPECT_TRUE(m["core_loss_NL"]["rotor_core_loss_W"].is_null());
    EXPECT_TRUE(m["core_loss_NL"]["total_core_loss_W"].is_null());
    EXPECT_EQ(m["core_loss_NL"]["not_resolved"], a["core_loss_NL"]["not_resolved"]);
    EXPECT_TRUE(m["magnet_loss_NL"]["total_magnet_loss_W"].is_null());
    EXPECT_EQ(m["magnet_loss_NL"]["not_resolved"], (Json{{"total_magnet_loss_W", note}}));
}

// An on-load slice record of three positions, with torque 9, 11, 9 times the scale; a negative
// scale gives a braking machine.
Json ripple_slice(double torque_scale) {
    Json r = Json::object();
    r["simulation_parameters"] = Json{{"filename", "temp_TorqueRipple_Slice1.FEM"}, {"NumSteps", 3}};
    r["angles_degrees"] = {0.0, 45.0, 90.0};
    r["phase_currents_A"] = Json{{"Phase A", {1.0, 2.0, 1.0}}, {"Phase B", {3.0, 4.0, 3.0}}};
    r["flux_linkages_Wb"] = Json{{"Phase A", {0.1, 0.2, 0.1}}, {"Phase B", {0.3, 0.4, 0.3}}};
    r["torque_Nm"] = {torque_scale * 9.0, torque_scale * 11.0, torque_scale * 9.0};
    // This average does not match the torque above, so a right figure in the result can only come
    // from the summed waveform.
    r["torque_statistics"] = Json{{"average_Nm", 0.0}};
    r["copper_loss"] = Json{{"R_dc_per_phase_Ohm", 0.5}, {"parallel_paths", 1}, {"per_step_total_copper_loss_W", {1, 2, 3}},
                            {"per_phase_avg_copper_loss_W", {{"A", 2}, {"B", 4}}}};
    r["core_loss_L"] = Json::object();
    r["magnet_loss_L"] = Json::object();
    r["nvh_L"] = Json::object();
    r["Bn_L"] = {0.5};
    r["Bmax_L"] = nullptr;  // neither a list nor a number: left out
    r["inductance"] = Json{{"type", "Apparent"}, {"Ld_H", {1e-3, nullptr}}, {"Lq_H", {2e-3, 2e-3}},
                           {"Ld_avg_H", 1e-3}, {"Lq_avg_H", 2e-3}, {"psid_Wb", {0.1, 0.1}}, {"psi_m_Wb", 0.05}};
    return r;
}

TEST(CombineSkewedTorque, SumsTorqueRecomputesStatisticsAndMergesLossesAndInductance) {
    Json a = ripple_slice(1.0), b = ripple_slice(1.0);
    // Both copper entries are made uneven: a per-step list one shorter, and a phase map without B.
    b["copper_loss"]["per_step_total_copper_loss_W"] = {3, 4};
    b["copper_loss"]["per_phase_avg_copper_loss_W"] = {{"A", 4}};
    b["phase_currents_A"]["Phase A"] = {7.0, 7.0, 7.0};  // the first slice's are kept
    b["inductance"]["Ld_H"] = {2e-3, 1e-3};
    const Json m = pmsm::combine_skewed_CurrentStepping({a, b}, "temp_TorqueRipple.FEM");
    EXPECT_EQ(keys_of(m), (std::vector<std::string>{"simulation_parameters", "angles_degrees", "phase_currents_A",
                                                    "flux_linkages_Wb", "torque_Nm", "Bn_L", "torque_statistics",
                                                    "core_loss_L", "magnet_loss_L", "copper_loss", "inductance",
                                                    "slices"}));
    EXPECT_EQ(m["simulation_parameters"]["num_slices"], 2);
    EXPECT_EQ(m["phase_currents_A"]["Phase A"], Json::array({1.0, 2.0, 1.0}));
    // The statistics follow from this sum: (18 + 22) / 2 = 20, where all three points would
    // average 19.33, and the ripple is (22 - 18) / 20 = 20 %.
    EXPECT_EQ(m["torque_Nm"], Json::array({18.0, 22.0, 18.0}));
    // The mean over the period's two distinct positions: the last repeats the first.
    EXPECT_EQ(m["torque_statistics"], (Json{{"average_Nm", 20.0}, {"maximum_Nm", 22.0}, {"minimum_Nm", 18.0},
                                            {"ripple_percent", 20.0}}));
    // The per-step list averages over the slices that reach a step: (1 + 3) / 2, (2 + 4) / 2, 3 /
    // 1. The phase map divides by both slices even where one lacks the phase: A is (2 + 4) / 2 =
    // 3, B is 4 / 2 = 2.
    EXPECT_EQ(m["copper_loss"], (Json{{"R_dc_per_phase_Ohm", 0.5},
                                      {"per_step_total_copper_loss_W", {2.0, 3.0, 3.0}},
                                      {"per_phase_avg_copper_loss_W", {{"A", 3.0}, {"B", 2.0}}}}));
    EXPECT_EQ(m["core_loss_L"], (Json{{"per_step_angles_deg", Json::array()}}));
    // Slices carry 1/n of the stack: their inductances add up.
    const Json& ind = m["inductance"];
    // A null in one slice makes that position null in the sum, though the other slice has 1e-3
    // there.
    EXPECT_EQ(ind["Ld_H"], (Json::array({3e-3, nullptr})));
    // Taken from the summed list without its null, giving 3e-3. Adding the slices' own averages
    // would give 1e-3 + 1e-3 = 2e-3.
    EXPECT_DOUBLE_EQ(ind["Ld_avg_H"].get<double>(), 3e-3);
    EXPECT_DOUBLE_EQ(ind["Lq_avg_H"].get<double>(), 4e-3);
    EXPECT_EQ(ind["psid_Wb"], Json::array({0.2, 0.2}));
    EXPECT_DOUBLE_EQ(ind["psi_m_Wb"].get<double>(), 0.1);
    EXPECT_EQ(keys_of(m["slices"][0]),
              (std::vector<std::string>{"angles_degrees", "phase_currents_A", "flux_linkages_Wb", "torque_Nm"}));

    // An error in one slice's inductance replaces the whole section, since a sum without that
    // slice would be short of its share of the stack.
    b["inductance"] = Json{{"error", "d/q inductance requires a 3-phase winding"}, {"type", "Apparent"}};
    EXPECT_EQ(pmsm::combine_skewed_CurrentStepping({a, b}, "x")["inductance"], b["inductance"]);
    // Torque of -9, -11, -9 averages -10 over the two distinct positions; the ripple is taken
    // against its magnitude, so 2 / 10 stays +20 %.
    Json negative = ripple_slice(-1.0);
    EXPECT_NEAR(pmsm::combine_skewed_CurrentStepping({negative}, "x")["torque_statistics"]["ripple_percent"].get<double>(),
                20.0, 1e-12);
    EXPECT_EQ(pmsm::combine_skewed_CurrentStepping({}, "x"), (Json{{"error", "skew combine received no slice results"}}));
}

// A failure inside the copper section is printed and does not reach the caller. What was averaged
// before it is kept; the per-phase losses, valid in both slices, are missing.
TEST(CombineSkewedTorque, ABrokenCopperSectionSaysSoAndKeepsWhatItHad) {
    Json a = ripple_slice(1.0), b = ripple_slice(1.0);
    b["copper_loss"]["per_step_total_copper_loss_W"] = "not a list";
    Json m;
    const std::string out = captured([&] { m = pmsm::combine_skewed_CurrentStepping({a, b}, "x"); });
    EXPECT_EQ(out.rfind("[combine_skewed] copper_loss averaging failed: ", 0), 0u) << out;
    EXPECT_EQ(m["copper_loss"], (Json{{"R_dc_per_phase_Ohm", 0.5}}));
    // A fresh slice, so that the torque length is its only fault: one point against three throws,
    // as no total torque can be formed.
    b = ripple_slice(1.0);
    b["torque_Nm"] = {1.0};
    EXPECT_THROW(pmsm::combine_skewed_CurrentStepping({a, b}, "x"), std::exception);
}

}  // namespace
