/*
 * Checks the winding and skew factors computed from a project's WindingTable, and the harmonic
 * leakage sum that builds on them, against closed-form values. A test shapes its Json input with
 * project() and, where needed, with_skew(), then hands it to compute_winding_factor. The leakage
 * tests pass the same project on together with a Json that carries k_w1, so the two steps can also
 * be checked apart. Failures are compared by their exact message, and diagnostics by console text
 * captured while DebugSwitch holds the debug setting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "core/im/winding_factor.hpp"
#include "im_fixture.hpp"

using namespace im;
using im_test::error_of;
using im_test::coil;
using im_test::console_of;
using im_test::DebugSwitch;
using im_test::full_pitch_36_table;
using im_test::minimal_project;

namespace {

using std::numbers::pi;

// The slot count goes in as text while the table goes in as Json. The default of 36 slots with p =
// 2 gives 9 slots per pole and 20 electrical degrees per slot, the numbers most expectations below
// rest on.
Json project(const Json& table, int slots = 36) {
    Json d = minimal_project();
    d["NumSlots"] = std::to_string(slots);
    d["WindingTable"] = table;
    return d;
}

// Takes the project by value, so the caller's copy stays unskewed. The angle is in mechanical
// degrees: with p = 2, 10 here means 20 electrical degrees.
Json with_skew(Json d, double deg) {
    d["Skew"] = "1";
    d["Skew Angle (degrees)"] = deg;
    return d;
}

// Phase A of a 24-slot, 4-pole single-layer full-pitch winding.
Json table_24() {
    // Each coil spans 6 slots, which is 24 slots over 4 poles. The two neighbouring coils per pole
    // pair lie 30 electrical degrees apart, so the fundamental factor is cos(15°) = 0.9659.
    return Json::array({coil("Phase A", 1, 7, 10), coil("Phase A", 2, 8, 10), coil("Phase A", 13, 19, 10),
                        coil("Phase A", 14, 20, 10)});
}


}  // namespace

TEST(ImWindingFactor, FullAndShortPitchAgainstDistributionTimesPitch) {
    Json d = project(full_pitch_36_table());
    const Json wf = compute_winding_factor(d);
    // Distribution factor for three slots per pole and phase at 20 degrees per slot: sin(30°) / (3
    // · sin(10°)) = 0.959795. At full pitch the pitch factor is 1, so k_w1 must equal it.
    const double k_d = std::sin(pi / 6) / (3 * std::sin(pi / 18));
    EXPECT_NEAR(wf["k_w1"].get<double>(), k_d, 1e-12);
    EXPECT_NEAR(wf["k_w1"].get<double>(), 0.959795, 1e-6);
    EXPECT_NEAR(wf["k_p_avg"].get<double>(), 1.0, 1e-15);
    EXPECT_EQ(wf["k_skew"], 1.0);
    EXPECT_EQ(wf["k_ws"], wf["k_w1"]);
    EXPECT_EQ(wf["chosen_phase"], "Phase A");
    // The log holds two entries per coil, the in side with direction -1 and then the out side with
    // +1, in table order: slot 1 is followed by slot 10, not by slot 2. Its third value is (slot -
    // 1) · 20 degrees, so slot 10 gives 180 and slot 28 gives 540.
    const Json& log = wf["coil_side_log"];
    ASSERT_EQ(log.size(), 12u);
    EXPECT_EQ(log[0][0], 1);
    EXPECT_EQ(log[0][1], -1);
    EXPECT_EQ(log[0][2], 0.0);
    EXPECT_EQ(log[1][0], 10);
    EXPECT_EQ(log[1][1], 1);
    EXPECT_NEAR(log[1][2].get<double>(), 180.0, 1e-12);
    EXPECT_NEAR(log[7][2].get<double>(), 540.0, 1e-12) << "slot 28, not reduced modulo 360";

    Json shorted = project(full_pitch_36_table(7));
    const Json ws = compute_winding_factor(shorted);
    EXPECT_NEAR(ws["k_w1"].get<double>(), 0.901912, 1e-6);
    // A pitch of 7 out of 9 slots multiplies the distribution factor by sin(70°) = 0.939693,
    // giving 0.901912. Dividing k_w1 by k_p_avg must then give back the 0.959795 of the full-pitch
    // case.
    EXPECT_NEAR(ws["k_w1"].get<double>(), k_d * std::sin(7.0 / 9.0 * pi / 2), 1e-12);
    EXPECT_NEAR(ws["k_p_avg"].get<double>(), 0.939693, 1e-6);
    EXPECT_NEAR(ws["k_d_derived"].get<double>(), 0.959795, 1e-6);

    // The same winding turned by 30 slots: coils wrap past slot 36, the factors stay.
    Json turned = project(Json::array());
    for (const Json& row : full_pitch_36_table(7)) {
        Json r = row;
        for (const char* cell : {"in slot", "Out slot"})
            r[cell] = std::to_string((std::stoi(r[cell].get<std::string>()) + 30 - 1) % 36 + 1);
        turned["WindingTable"].push_back(r);
    }
    const Json wt = compute_winding_factor(turned);
    // Turning the winding rotates the phasors together, which changes the angle of their sum but
    // not its length. The pitch has to be taken around the slot circle: a coil from slot 1 to 8
    // becomes 31 to 2, whose plain difference would be -29 instead of 7.
    EXPECT_NEAR(wt["k_w1"].get<double>(), ws["k_w1"].get<double>(), 1e-12);
    EXPECT_NEAR(wt["k_p_avg"].get<double>(), ws["k_p_avg"].get<double>(), 1e-12);
}

TEST(ImWindingFactor, SkewChoiceOfPhaseAndSingleSides) {
    // The skew factor is sin(a/2)/(a/2) with a in electrical radians. Ten mechanical degrees make
    // a/2 = 10°, hence 0.173648 / 0.174533 = 0.994931. The function is even, so both signs of skew
    // must agree, and k_ws is 0.959795 · 0.994931 = 0.954930.
    for (double skew : {10.0, -10.0}) {
        Json d = with_skew(project(full_pitch_36_table()), skew);
        const Json wf = compute_winding_factor(d);
        EXPECT_NEAR(wf["k_skew"].get<double>(), 0.994931, 1e-6);
        EXPECT_NEAR(wf["k_ws"].get<double>(), 0.954930, 1e-6);
    }
    Json tiny = with_skew(project(full_pitch_36_table()), 1e-10);
    // Exact equality holds here because sin(x)/x differs from 1 by about x²/6, far below what a
    // double can resolve at this angle.
    EXPECT_EQ(compute_winding_factor(tiny)["k_skew"], 1.0);

    Json b_first = project(Json::array({coil("Phase B", 7, 16, 10), coil("Phase B", 8, 17, 10),
                                        coil("Phase A", 1, 10, 10), coil("Phase A", 2, 11, 10),
                                        coil("phase a", 3, 12, 10)}));
    // The phase listed first is chosen, although two "Phase A" rows and a lower-case "phase a" row
    // follow it.
    EXPECT_EQ(compute_winding_factor(b_first)["chosen_phase"], "Phase B");

    // Slot 0 lies outside the 1-based numbering, so just the side in slot 4 counts. A single
    // phasor has the factor 1 exactly, but no pitch can be formed from it: the pitch values are
    // NaN and the debug output leaves out the avg_pitch line.
    Json single = project(Json::array({coil("Phase A", 0, 4, 5)}));
    Json wf;
    const std::string out = console_of([&] {
        DebugSwitch on("1");
        wf = compute_winding_factor(single);
    });
    EXPECT_EQ(wf["k_w1"], 1.0);
    EXPECT_TRUE(std::isnan(wf["k_p_avg"].get<double>()));
    EXPECT_TRUE(std::isnan(wf["k_d_derived"].get<double>()));
    EXPECT_EQ(out.find("avg_pitch"), std::string::npos);

    Json none = project(Json::array({coil("", 1, 10, 10)}));
    EXPECT_EQ(error_of([&] { compute_winding_factor(none); }),
              "[SimulateIM] WindingTable has no Phase entries — cannot compute winding factor.");
    // Phase A is still the chosen phase when its rows have no turns. The calculation reports an
    // error that names it and does not move on to the usable Phase B row.
    Json zero = project(Json::array({coil("Phase A", 1, 10, 0), coil("Phase B", 4, 13, 10)}));
    zero["WindingTable"].push_back(coil("Phase A", 2, 11, 0));
    EXPECT_EQ(error_of([&] { compute_winding_factor(zero); }),
              "[SimulateIM] No valid coil sides found in phase 'Phase A'. Check that WindingTable rows have Turns > 0 "
              "and valid slot numbers.");
    Json slots0 = project(full_pitch_36_table());
    slots0["NumSlots"] = "0";
    EXPECT_EQ(error_of([&] { compute_winding_factor(slots0); }),
              "[SimulateIM] Invalid input 'NumSlots' (number of stator slots): at least 1 slot is needed.");
}

TEST(ImWindingFactor, DiagnosticLinesAndRangeWarning) {
    // One side (k_w1 = 1) skewed so that sin(a/2)/(a/2) = 0.65.
    double lo = 0.1, hi = 3.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        (std::sin(mid) / mid > 0.65 ? lo : hi) = mid;
    }
    const double skew_deg = 2.0 * lo * 180.0 / pi / 2.0;  // electrical 2·lo over p = 2
    Json d = with_skew(project(Json::array({coil("Phase A", 0, 4, 5)})), skew_deg);
    const std::string quiet = console_of([&] {
        DebugSwitch off(std::nullopt);
        EXPECT_NEAR(compute_winding_factor(d)["k_ws"].get<double>(), 0.65, 1e-9);
    });
    // The range warning appears even with the debug setting absent, and it is the whole output.
    EXPECT_EQ(quiet, "[WF] WARNING: k_ws = 0.6500 is outside normal range [0.7, 1.0]\n");

    Json full = project(full_pitch_36_table(7));
    const std::string loud = console_of([&] {
        DebugSwitch on("yes");
        compute_winding_factor(full);
    });
    // The printed list is ordered by slot, unlike coil_side_log: slot 2 comes straight after slot
    // 1, and the first coil's out side in slot 8 follows later at 7 · 20 = 140 degrees.
    EXPECT_NE(loud.find("[WF] Phasor winding factor — phase 'Phase A', p=2, Q_s=36\n"
                        "[WF]   gamma = 20.0000 deg/slot\n"
                        "[WF]    Slot   Dir   alpha_deg\n"
                        "[WF]       1    -1       0.000\n"
                        "[WF]       2    -1      20.000\n"),
              std::string::npos)
        << loud;
    EXPECT_NE(loud.find("[WF]       8    +1     140.000\n"), std::string::npos) << "sorted by slot";
    EXPECT_NE(loud.find("[WF]   avg_pitch=7.00 slots, tau_p=9.00 slots, y/tau=0.7778, k_p_avg=0.9397, "
                        "k_d_derived=0.9598\n[WF]   k_w1=0.901912  k_skew=1.000000  k_ws=0.901912\n"),
              std::string::npos)
        << loud;
}

TEST(ImDifferentialLeakage, SingleLayerTwentyFourSlots) {
    Json d = project(table_24(), 24);
    const Json wf = compute_winding_factor(d);
    EXPECT_NEAR(wf["k_w1"].get<double>(), 0.9659, 1e-4);
    const auto [sigma, table] = _compute_differential_leakage(d, wf);
    // The harmonics run 5, 7, 11, 13 and on, that is 6k - 1 and 6k + 1 for k = 1 to 20, which
    // makes 40 entries ending at 121.
    ASSERT_EQ(table.size(), 40u);
    EXPECT_EQ(table.front().nu, 5);
    EXPECT_EQ(table.back().nu, 121);
    EXPECT_NEAR(table[0].k_w, 0.2588, 1e-4);
    EXPECT_NEAR(table[1].k_w, 0.2588, 1e-4);
    EXPECT_NEAR(table[2].k_w, 0.9659, 1e-4) << "slot harmonic 11";
    EXPECT_NEAR(table[3].k_w, 0.9659, 1e-4) << "slot harmonic 13";
    // A term is (k_w / (nu · k_w1))². For nu = 5 this is (0.2588 / (5 · 0.9659))² = 0.002872. For
    // the slot harmonic 11 the factors cancel and leave 1/121 = 0.008264.
    EXPECT_NEAR(table[0].term, 0.002872, 1e-6);
    EXPECT_NEAR(table[2].term, 0.008264, 1e-6);
    EXPECT_NEAR(sigma, 0.02702, 1e-5);

    Json skewed = with_skew(project(table_24(), 24), 15.0);
    const auto [s15, t15] = _compute_differential_leakage(skewed, compute_winding_factor(skewed));
    EXPECT_NEAR(t15[0].k_w, 0.1910, 1e-4);
    // At nu = 13 half the skew angle is 13 · 15 = 195 degrees, where the sine is negative: 0.9659
    // · (-0.2588 / 3.4034) = -0.07346. Squaring removes the sign from the term, so it shows just
    // in k_w.
    EXPECT_NEAR(t15[3].k_w, -0.07346, 1e-5) << "the skew factor's sign is kept";
    EXPECT_NEAR(s15, 0.002102, 1e-6);
}

TEST(ImDifferentialLeakage, NeutralAnswers) {
    Json d = project(table_24(), 24);
    // The terms divide by k_w1, so a value this close to zero yields an empty table.
    EXPECT_EQ(_compute_differential_leakage(d, Json{{"k_w1", 1e-10}}).second.size(), 0u);
    Json no_phase = project(Json::array({coil("", 1, 7, 10)}), 24);
    EXPECT_EQ(_compute_differential_leakage(no_phase, Json{{"k_w1", 1.0}}).first, 0.0);
    Json no_turns = project(Json::array({coil("Phase A", 1, 7, 0), coil("Phase A", 0, 0, 4)}), 24);
    // One row has no turns and the other has slot 0 on both sides, so no coil side is left. Here
    // that means a leakage of 0, whereas compute_winding_factor reports an error when no valid
    // side remains.
    EXPECT_EQ(_compute_differential_leakage(no_turns, Json{{"k_w1", 1.0}}).first, 0.0);
    // A missing k_w1 is an error, not a neutral case.
    EXPECT_THROW(_compute_differential_leakage(d, Json::object()), std::exception);

    // A slot beyond Q_s gives the phasor of the slot Q_s lower.
    Json wrapped = project(Json::array({coil("Phase A", 1, 31, 10), coil("Phase A", 2, 32, 10),
                                        coil("Phase A", 13, 19, 10), coil("Phase A", 14, 20, 10)}),
                           24);
    // Both calls get the k_w1 of the unwrapped table, so a difference could come just from the
    // harmonic phasors. Slot 31 lies 24 slots past slot 7, which is nu · 2 whole turns for
    // harmonic nu.
    const double k = compute_winding_factor(d)["k_w1"].get<double>();
    const auto a = _compute_differential_leakage(d, Json{{"k_w1", k}});
    const auto b = _compute_differential_leakage(wrapped, Json{{"k_w1", k}});
    EXPECT_NEAR(a.first, b.first, 1e-12);
}
