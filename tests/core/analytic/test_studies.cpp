// The four study sections on the default machine with the fallback materials: material
// weights, no-load back-EMF, on-load torque ripple, torque-speed envelope and the map.
#include <gtest/gtest.h>

#include <cmath>

#include "core/analytic/pmsm/back_emf.hpp"
#include "core/analytic/pmsm/efficiency_map.hpp"
#include "core/analytic/pmsm/torque_ripple.hpp"
#include "core/analytic/pmsm/torque_speed.hpp"
#include "core/analytic/pmsm/weights.hpp"
#include "core/infra/rounding.hpp"
#include "mec_fixture.hpp"

using namespace analytic::mec;
using mec_test::LibraryFolder;
using mec_test::expect_rel;
using mec_test::quiet;

namespace {

// The lists compared against this are in the order the studies write their sections, not
// alphabetical, so the checks hold only while Json keeps insertion order. Adding, dropping or
// moving a key fails them.
std::vector<std::string> keys(const Json& section) {
    std::vector<std::string> out;
    for (const auto& [k, v] : section.items()) out.push_back(k);
    return out;
}

// The bounds-checked at() makes a list that came out too short throw instead of reading past its
// end, and get<double> also accepts entries stored as whole numbers.
double at(const Json& list, std::size_t i) { return list.at(i).get<double>(); }

TEST(MecWeights, WorkedExample) {
    LibraryFolder folder;
    // Only the winding is given; every dimension comes from the readers' defaults. Three phases of
    // 4 coils with 20 turns make the 240 turns used below.
    const Json d{{"Winding", "Copper"}, {"WindingTable", mec_test::coil_table({"A", "B", "C"}, 4, 20)}};
    const Json w = quiet([&] { return _calc_material_weights(d); });
    EXPECT_EQ(keys(w), (std::vector<std::string>{"stator_weight", "rotor_weight", "magnet_weight", "winding_weight",
                                                 "total_weight", "stator_material", "rotor_material", "winding_material",
                                                 "magnet_material", "dc_bus", "available_voltage", "resistance",
                                                 "fill_factor", "rotor_inertia"}));
    expect_rel(w["stator_weight"], 6.5592, 1e-4);
    expect_rel(w["rotor_weight"], 4.6648, 1e-4);
    expect_rel(w["magnet_weight"], 0.92363, 1e-4);
    // 240 turns of 1 mm wire, each 2·(100 + 10 + 10 + π·100/4) mm: the end turn spans the
    // 3-slot pole pitch.
    const double turn = 2 * (0.12 + M_PI * 0.1 / 4);
    // The length in metres, the wire area π·0.5² mm² and copper's 8960 kg/m³ give 240 · 7.854e-7 ·
    // 0.39708 · 8960 = 0.6706 kg, the last term of the total below.
    expect_rel(w["winding_weight"], 240 * M_PI * 0.25e-6 * turn * 8960, 1e-12);
    expect_rel(w["total_weight"], 6.55917 + 4.66477 + 0.923628 + 0.670636, 1e-5);
    // ½·m·(R_o² + R_i²) of the rotor and magnets.
    expect_rel(w["rotor_inertia"], 0.5 * (4.664769 + 0.923628) * (0.049 * 0.049 + 0.02 * 0.02), 1e-6);
    EXPECT_EQ(w["dc_bus"], 100.0);
    // This is the 100 V bus over √6: 100 / 2.4495 = 40.8248 V, the RMS of a phase whose
    // line-to-line peak equals the bus voltage.
    expect_rel(w["available_voltage"], 40.8248, 1e-5);
    EXPECT_EQ(w["winding_material"], "Copper");
    EXPECT_EQ(w["stator_material"], "");
    EXPECT_EQ(w["fill_factor"], 0.0);

    // A tooth-coil winding's end turn spans one slot pitch.
    const Json tooth{{"NumSlots", "12"}, {"NumPoles", "10"}, {"WindingTable", Json::array({Json{{"Turns", "-10"}}})}};
    // The table's -10 turns weigh as 10, since the sign of Turns gives only the direction of the
    // coil. With no Winding key the density is still copper's 8960.
    expect_rel(quiet([&] { return _calc_material_weights(tooth); })["winding_weight"],
               10 * M_PI * 0.25e-6 * 2 * (0.12 + M_PI * 0.1 / 12) * 8960, 1e-12);

    // Each entry drives one fallback: a 300 mm slot depth and a negative magnet thickness must
    // give a weight of 0 rather than a negative one, and the "N/A" texts stand where numbers are
    // expected.
    const Json big{{"Hs2", "300"}, {"Winding", "copper"}, {"fill_factor", "N/A"}, {"phase_resistance", "N/A"},
                   {"MagThickness", "-1"}, {"WindingTable", Json::array({Json{{"Turns", "1"}}})}};
    const Json b = quiet([&] { return _calc_material_weights(big); });
    EXPECT_EQ(b["stator_weight"], 0.0);
    EXPECT_EQ(b["magnet_weight"], 0.0);
    // The material name is matched with its case: "copper" is not "Copper", so the one turn is
    // weighed at 2700 kg/m³ instead of 8960.
    expect_rel(b["winding_weight"], M_PI * 0.25e-6 * turn * 2700, 1e-12);
    // The two "N/A" inputs are treated differently: the resistance is passed on as text, while the
    // fill factor becomes the number 0.
    EXPECT_EQ(b["resistance"], "N/A");
    EXPECT_EQ(b["fill_factor"], 0.0);
}

TEST(MecBackEmf, PositionsWaveformsAndFigures) {
    LibraryFolder folder;
    // Without a winding table there are no phases, so the per-phase sections stay empty objects,
    // while the field and torque lists are still filled. All keys are present either way.
    const Json empty = quiet([] { return _calc_back_emf(Json::object()); });
    EXPECT_EQ(keys(empty), (std::vector<std::string>{"simulation_parameters", "angles_degrees", "flux_linkages_Wb",
                                                     "torque_Nm", "back_emf_V", "back_emf_analysis", "core_loss_NL",
                                                     "magnet_loss_NL", "Bn_NL", "Bn_rms_NL", "Bmax_NL", "Bs_tooth_NL",
                                                     "Bs_yoke_NL", "Br_yoke_NL", "Bx_NL", "By_NL", "Bt_NL", "Bmag_NL",
                                                     "Bt_rms_NL", "Bmag_avg_NL"}));
    // The sweep covers one electrical period: 360° over 2 pole pairs is 180° mechanical, and 60
    // steps make it 3° each. Both ends are stored, hence 61 positions.
    EXPECT_EQ(empty["simulation_parameters"],
              (Json{{"NumPoles", 4}, {"NumSteps", 60}, {"RPM", 1000.0}, {"Total_Angle", 180.0}, {"Step_Angle", 3.0},
                    {"Inner_Outer", "Inner Rotor"}, {"solver", "MEC"}}));
    ASSERT_EQ(empty["angles_degrees"].size(), 61u);
    EXPECT_EQ(at(empty["angles_degrees"], 60), 180.0);
    for (const char* k : {"torque_Nm", "Bn_NL", "Bx_NL", "By_NL", "Bt_NL", "Bmag_NL"}) EXPECT_EQ(empty[k].size(), 61u) << k;
    for (const char* k : {"flux_linkages_Wb", "back_emf_V", "back_emf_analysis", "core_loss_NL", "magnet_loss_NL"})
        EXPECT_EQ(empty[k], Json::object()) << k;
    // Index 30 is 90° mechanical, half an electrical period from the start, where the sampled
    // normal field reaches its peak.
    EXPECT_NEAR(at(empty["Bn_NL"], 30), empty["Bmax_NL"].get<double>(), 1e-15);
    EXPECT_EQ(empty["Bmag_avg_NL"], empty["Bn_rms_NL"]);

    // The winding has 4 coils of 10 turns, so 40 per phase. The loss switches are given once as a
    // boolean and once as the text "yes"; both must turn their study on.
    const Json d{{"WindingTable", mec_test::coil_table(mec_test::kAbc, 4, 10)}, {"CoreLoss_Enabled", true},
                 {"MagnetEddyLoss_Enabled", "yes"}};
    const Json s = quiet([&] { return _calc_back_emf(d); });
    // E = ω_e·N·kw·Φ₁ with 40 turns, kw 1 and 1000 rpm on 2 pole pairs.
    const double E = 2 * 1000 * 2 * M_PI / 60 * 40 * 0.0059705079;
    // The 61 positions close the period: over its 60 distinct ones every phase's RMS is the
    // sine's E/√2.
    const Json& a = s["back_emf_analysis"];
    // Here ω_e is 209.44 rad/s, so E = 209.44 · 40 · 0.0059705 = 50.02 V and the RMS is 35.37 V.
    // Counting the repeated end position as a 61st sample would shift the mean.
    expect_rel(a["Phase A"]["RMS_V"], E / std::sqrt(2.0), 1e-7);
    for (const char* ph : {"Phase B", "Phase C"}) {
        expect_rel(a[ph]["RMS_V"], E / std::sqrt(2.0), 1e-7, ph);
        // The peak can be met this closely because it falls on a sample: a 3° step is 6°
        // electrical, so the quarter period between flux and EMF is 15 steps and a phase shift of
        // 120° is 20.
        expect_rel(a[ph]["Max_V"], E, 1e-7, ph);
        expect_rel(a[ph]["Peak_to_Peak_V"], 2 * E, 1e-7, ph);
        EXPECT_EQ(a[ph]["THD_percent"], 0.0);
    }
    // Phase A starts at its flux peak, 40 · Φ₁. Phase B is a third of a period away, where cos
    // 120° = -0.5 leaves -20 · Φ₁; this fixes the start angle and the phase spacing.
    expect_rel(at(s["flux_linkages_Wb"]["Phase A"], 0), 40 * 0.0059705079, 1e-7);
    expect_rel(at(s["flux_linkages_Wb"]["Phase B"], 0), -20 * 0.0059705079, 1e-7);
    EXPECT_EQ(keys(s["core_loss_NL"]), (std::vector<std::string>{"stator_core_loss_W", "rotor_core_loss_W",
                                                                 "total_core_loss_W", "stator_mass_kg", "rotor_mass_kg",
                                                                 "electrical_freq_Hz"}));
    expect_rel(s["core_loss_NL"]["electrical_freq_Hz"], 1000 * 4 / 120.0, 1e-15);
    EXPECT_EQ(keys(s["magnet_loss_NL"]),
              (std::vector<std::string>{"total_magnet_loss_W", "magnet_mass_kg", "electrical_freq_Hz"}));

    // A request for 2 steps still gives five positions, that is four intervals. Two phases are
    // spaced half a period apart, so their EMFs mirror each other whatever the phases are called;
    // the tolerance is absolute because the waveforms cross zero.
    const Json two = quiet([] {
        return _calc_back_emf(Json{{"Num Steps_BEMF", "2"}, {"WindingTable", mec_test::coil_table({"Aux", "Main"}, 1, 5)}});
    });
    EXPECT_EQ(two["angles_degrees"].size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(at(two["back_emf_V"]["Main"], i), -at(two["back_emf_V"]["Aux"], i), 1e-12);
}

TEST(MecTorqueRipple, WaveformStatisticsCurrentsAndLosses) {
    LibraryFolder folder;
    // 0deg advanced angle at 10 A and ψ 1/3 Wb on 2 pole pairs: T_avg = 10 N·m.
    const Json d{{"Num Steps_TorqueSim", "4"}, {"Current (A)", "10"}, {"Drive_Method", "0deg advanced angle"},
                 {"phase_resistance", "A: 0.5"}, {"WindingTable", mec_test::coil_table(mec_test::kAbc, 1, 10)}};
    // The average follows from 1.5 · p · ψ · I = 1.5 · 2 · (1/3) · 10 = 10 N·m. At this drive
    // method the current has no d component, so the difference between Ld and Lq adds nothing.
    const Json s = quiet([&] { return _calc_torque_ripple(d, 1.0 / 3.0, 0.002, 0.004, 2); });
    EXPECT_EQ(s.size(), 21u);
    const std::vector<double> want = {10.0, 9.913397, 10.086603, 10.0};
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(at(s["torque_Nm"], k), want[k], 1e-6);
    // Ripple is peak to peak over the average: (10.086603 - 9.913397) / 10 = 1.732 %. With so few
    // positions the figure depends on where the samples fall, as the longer run below shows.
    EXPECT_NEAR(s["torque_statistics"]["ripple_percent"].get<double>(), 1.732051, 1e-6);
    EXPECT_EQ(s["simulation_parameters"]["Drive_Method"], "0deg advanced angle");
    // At position 0 phase A crosses zero and the others stand at ±10 · sin 120° = ±8.66 A, so the
    // three currents sum to zero.
    const std::vector<double> currents = {0.0, 8.660254, -8.660254};
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(at(s["phase_currents_A"][mec_test::kAbc[k]], 0), currents[k], 1e-6);
    const Json& cu = s["copper_loss"];
    // The one value given for "A" serves every phase. Each then loses (10/√2)² · 0.5 = 25 W on
    // average, 75 W for the three.
    EXPECT_EQ(cu["R_eff_per_phase_Ohm"], 0.5);
    EXPECT_NEAR(cu["per_phase_avg_copper_loss_W"]["Phase B"].get<double>(), 25.0, 1e-12);
    EXPECT_NEAR(cu["avg_total_copper_loss_W"].get<double>(), 75.0, 1e-12);
    EXPECT_EQ(cu["per_step_total_copper_loss_W"].size(), 4u);
    EXPECT_EQ(s["core_loss_L"], Json::object());

    Json longer = d;
    longer.erase("Num Steps_TorqueSim");
    const Json l = quiet([&] { return _calc_torque_ripple(longer, 1.0 / 3.0, 0.002, 0.004, 2); });
    // The default is 30 positions with both ends included, so the step is 180 / 29 = 6.2069°. Here
    // the step input counts positions, whereas in the back-EMF study it counts intervals.
    EXPECT_NEAR(l["simulation_parameters"]["Step_Angle"].get<double>(), 6.206897, 1e-6);
    EXPECT_NEAR(l["torque_statistics"]["ripple_percent"].get<double>(), 5.025241, 1e-6);

    // A steel whose loss coefficient is no number fails the core loss alone.
    folder.library(mec_test::lib(Json::array(), Json::array({Json{{"name", "S"}, {"kh", "x"}, {"kc", 1}, {"n", 2}}})));
    const Json lossy{{"NumPoles", "8"}, {"StatorSteel", "S"}, {"CoreLoss_Enabled", true}, {"MagnetEddyLoss_Enabled", true}};
    const Json f = quiet([&] { return _calc_torque_ripple(lossy, 0.1, 0.002, 0.004, 4); });
    // The section holds the error and nothing else, so no partial loss figures can be taken for
    // results. The magnet loss beside it is still computed, at 1000 · 8 / 120 = 66.67 Hz.
    ASSERT_EQ(f["core_loss_L"].size(), 1u);
    EXPECT_NE(f["core_loss_L"]["error"].get<std::string>().find("'kh'"), std::string::npos);
    EXPECT_NEAR(f["magnet_loss_L"]["electrical_freq_Hz"].get<double>(), 66.666667, 1e-6);
    EXPECT_EQ(f["simulation_parameters"]["Drive_Method"], "MTPA");
}

TEST(MecTorqueSpeed, WorkedEnvelope) {
    LibraryFolder folder;
    const Json d{{"Current (A)", "10"}, {"phase_resistance", "A: 0.5"}};
    const Json s = quiet([&] { return _calc_torque_speed_curve(d, 0.08, 0.002, 0.004, 2); });
    EXPECT_EQ(s.size(), 11u);
    const Json& T = s["torque_Nm"];
    ASSERT_EQ(T.size(), 44u);
    for (const char* k : {"speed_rpm", "power_W", "I_d", "I_q", "gamma_deg", "voltage_V"}) EXPECT_EQ(s[k].size(), 44u) << k;
    // At γ = 105° the currents are I_d = -2.588 A and I_q = 9.659 A, so T = 3 · (0.08 · 9.659 +
    // 0.002 · 2.588 · 9.659) = 2.4682 N·m. Neighbouring angles give less: 100° yields 2.4662.
    EXPECT_NEAR(at(T, 0), 2.4682, 1e-4);
    EXPECT_EQ(at(s["gamma_deg"], 0), 105.0);
    // At standstill only the resistive drop is left: 0.5 Ω · 10 A = 5 V.
    EXPECT_NEAR(at(s["voltage_V"], 0), 5.0, 1e-9);
    // The speeds are evenly spaced at 282.175 rpm, and base speed is the last one the best-torque
    // angle can hold: point 33, at 33 · 282.175. One step further that angle would need about
    // 174.1 V, so γ advances from there on.
    EXPECT_NEAR(s["base_speed_rpm"].get<double>(), 9311.78, 0.005);
    EXPECT_NEAR(at(s["voltage_V"], 33), 169.120, 5e-4);
    EXPECT_NEAR(at(T, 43), 1.4598, 1e-4);
    // The sweep ends at the last candidate angle, 150°: no further advance is available to lower
    // the voltage, so this point also sets the maximum speed.
    EXPECT_EQ(at(s["gamma_deg"], 43), 150.0);
    EXPECT_NEAR(at(s["voltage_V"], 43), 170.927, 5e-4);
    EXPECT_NEAR(s["max_speed_rpm"].get<double>(), 12133.54, 0.005);
    // The candidate angles run from 90° to 150° in steps of 5°, which makes 13.
    ASSERT_EQ(s["mtpa_candidates"].size(), 13u);
    EXPECT_EQ(s["mtpa_candidates"][0]["gamma"], 90);
    EXPECT_EQ(s["simulation_parameters"]["solver"], "MEC");
    EXPECT_EQ(s["simulation_parameters"]["pole_pairs"], 2);

    // R·I above V_max: nothing fits at standstill.
    const Json weak{{"Current (A)", "10"}, {"phase_resistance", "A: 20"}};
    // The drop of 20 Ω · 10 A = 200 V already exceeds the limit. The curves come back empty and
    // both speeds 0 instead of an error, while the candidates remain because they depend on
    // current alone.
    const Json w = quiet([&] { return _calc_torque_speed_curve(weak, 0.08, 0.002, 0.004, 2); });
    EXPECT_TRUE(w["speed_rpm"].empty());
    EXPECT_TRUE(w["voltage_V"].empty());
    EXPECT_EQ(w["base_speed_rpm"], 0.0);
    EXPECT_EQ(w["max_speed_rpm"], 0.0);
    EXPECT_EQ(w["mtpa_candidates"].size(), 13u);
}

TEST(MecEfficiencyMap, GridReportsAndStop) {
    LibraryFolder folder;
    std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> calls;
    const infra::ProgressCallback record = [&](std::int64_t c, std::int64_t t, const std::string& l) {
        calls.emplace_back(c, t, l);
    };
    const Json m = quiet([&] { return _calc_efficiency_map(Json::object(), 0.1, 0.002, 0.004, 2, record); });
    EXPECT_EQ(keys(m), (std::vector<std::string>{"speed_rpm_axis", "torque_Nm_axis", "efficiency_pct", "solver"}));
    // Rows are speeds and columns torques: 30 by 25, 750 cells in all.
    ASSERT_EQ(m["efficiency_pct"].size(), 30u);
    EXPECT_EQ(m["efficiency_pct"][0].size(), 25u);
    ASSERT_EQ(calls.size(), 25u);
    EXPECT_EQ(calls.front(), std::make_tuple(std::int64_t{30}, std::int64_t{750}, std::string("Efficiency map: 30/750")));
    EXPECT_EQ(calls.back(), std::make_tuple(std::int64_t{750}, std::int64_t{750}, std::string("Efficiency map: 750/750")));
    EXPECT_EQ(at(m["speed_rpm_axis"], 0), 100.0);
    // The axis ends 10 % above the speed at which the magnet flux alone uses up the phase voltage:
    // 300/√3 = 173.2 V over 0.1 Wb is 1732 rad/s electrical, or 8270 rpm, times 1.1 gives 9097
    // rpm.
    expect_rel(at(m["speed_rpm_axis"], 29), 300 / std::sqrt(3.0) / 0.1 * 60 / (4 * M_PI) * 1.1, 1e-15);

    calls.clear();
    // Reports come every 30 cells whatever the grid size. With 31 speeds there are 775 cells, so
    // the 25th and last report reads 750 of 775; a caller must not wait for the count to reach the
    // total.
    quiet([&] { return _calc_efficiency_map(Json{{"Speed Step", "31"}}, 0.1, 0.002, 0.004, 2, record); });
    ASSERT_EQ(calls.size(), 25u);
    EXPECT_EQ(std::get<0>(calls.back()), 750);
    EXPECT_EQ(std::get<1>(calls.back()), 775);

    calls.clear();
    int polls = 0;
    try {
        // The stop is requested at the first poll. One poll and no report show that the stop is
        // checked before any progress is sent, and that the map ends by an exception, not with a
        // partial grid.
        quiet([&] { return _calc_efficiency_map(Json::object(), 0.1, 0.002, 0.004, 2, record, [&] { return ++polls > 0; }); });
        ADD_FAILURE() << "no stop";
    } catch (const infra::SimulationAborted& e) {
        EXPECT_STREQ(e.what(), "Simulation aborted");
    }
    EXPECT_EQ(polls, 1);
    EXPECT_TRUE(calls.empty());
}

TEST(MecEfficiencyMap, ScaledIronLossAndRounding) {
    // Half of the reference loss scales with the frequency ratio and half with its square: at
    // twice the frequency 8 · (0.5 · 2 + 0.5 · 4) = 24, at half of it 8 · (0.25 + 0.125) = 3.
    EXPECT_DOUBLE_EQ(P_core_scaled(100.0, 50.0, 8.0), 24.0);
    EXPECT_DOUBLE_EQ(P_core_scaled(25.0, 50.0, 8.0), 3.0);
    EXPECT_EQ(P_core_scaled(50.0, 50.0, 8.0), 8.0);
    EXPECT_EQ(P_core_scaled(0.0, 50.0, 8.0), 0.0);
    // A reference frequency of 0 gives no loss rather than a division by zero.
    EXPECT_EQ(P_core_scaled(10.0, 0.0, 8.0), 0.0);
    // Rounding goes by the stored double, not the decimal text: 2.675 is held slightly below the
    // tie and 55.645 slightly above. Only 0.125 and 0.375 are exact ties, and they go to the even
    // digit. Scaling by 100 first would turn 2.675 into a tie and give 2.68.
    for (const auto& [x, r] : std::vector<std::pair<double, double>>{{2.675, 2.67}, {55.645, 55.65}, {0.125, 0.12}, {0.375, 0.38}})
        EXPECT_EQ(infra::round_half_even(x, 2), r) << x;
}

}  // namespace
