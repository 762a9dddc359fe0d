// Dimensions, Carter's coefficient, the winding factor and the iron permeability of the
// analytical induction-motor parameters.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "core/analytic/im/dimensions.hpp"
#include "core/analytic/im/permeability.hpp"
#include "core/analytic/im/winding.hpp"
#include "im_fixture.hpp"

using namespace analytic::mec_im;
using namespace im_param_test;
using mec_test::expect_rel;

TEST(MecImDimensions, WorkedRecordAndCarter) {
    const Dimensions g = _extract_geometry(worked_entries());
    EXPECT_TRUE(g.is_ir);
    EXPECT_EQ(g.p_pairs, 2);
    EXPECT_EQ(g.L_stk, 0.1);
    EXPECT_NEAR(g.g, 0.0005, 1e-15);
    // All in metres. The stator's mid-slot radius is 45 + 0.5 + 1 + 6 = 52.5 mm, so tau_s_mid =
    // 2π·52.5/36 = 9.163 mm; less a mean slot width of 6 mm, the tooth is 3.163 mm. The yoke is 75
    // − 45 − 13.5 = 16.5 mm.
    const std::pair<double, double> pairs[] = {
        {g.tau_p, 0.0702931},  {g.tau_s, 0.00785398}, {g.tau_s_mid, 0.00916298}, {g.b_ts, 0.00316298},
        {g.tau_r, 0.00998578}, {g.b_tr, 0.00396618},  {g.h_sy, 0.0165},          {g.h_ry, 0.013},
        {g.h_ts, 0.0135},      {g.h_tr, 0.0165},      {g.A_bar, 0.00006},        {g.A_ring, 0.00008},
        {g.D_ring_mean, 0.079}};
    for (const auto& [got, want] : pairs) expect_rel(got, want, 1e-5);
    // The four radii stay in millimetres, unlike the lengths above, and callers have to convert
    // them.
    EXPECT_EQ(g.r_s_ag, 45.0);
    EXPECT_EQ(g.r_r_ag, 44.5);
    EXPECT_EQ(g.r_s_far, 75.0);
    EXPECT_EQ(g.r_r_far, 15.0);
    // The stator's opening is five gaps wide, so γ = 25/(5 + 5) = 2.5 and the factor is
    // 7.854/(7.854 − 1.25) = 1.189.
    expect_rel(_carter_coefficient(g.tau_s, g.Bs0_m, g.g), 1.18928, 1e-5);
    expect_rel(_carter_coefficient(g.tau_r, g.Bs0_r_m, g.g), 1.05969, 1e-5);
    // b/g = 4 gives γ = 4²/(5 + 4) = 16/9, the constant written out here.
    expect_rel(_carter_coefficient(0.01, 0.002, 0.0005), 0.01 / (0.01 - 16.0 / 9.0 * 0.0005), 1e-12);
    expect_rel(_carter_coefficient(0.01, 0.002, 0.0005), 1.09756, 1e-5);
    // No opening or no gap means no correction, so the factor is 1 and nothing is divided by a
    // zero gap.
    EXPECT_EQ(_carter_coefficient(0.01, 0.0, 0.0005), 1.0);
    EXPECT_EQ(_carter_coefficient(0.01, 0.002, 0.0), 1.0);
    // γ·g is 0.889 mm against a pitch of 0.5 mm: the formula's divisor would turn negative, so the
    // factor stays at 1.
    EXPECT_EQ(_carter_coefficient(0.0005, 0.002, 0.0005), 1.0);  // pitch under γ·g
}

TEST(MecImDimensions, RefusalsDefaultsAndOuterRotor) {
    // Takes its record by value and returns a marker when nothing is thrown, so a missing refusal
    // shows up as a text mismatch. Other exception types are not caught here and fail the test.
    const auto message = [](Json d) {
        try {
            _extract_geometry(d);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    Json d = worked_entries();
    // The rotor now has the bore's diameter, so the gap is (90 − 90)/2 = 0; the next case, (89 −
    // 90)/2, is −0.5 mm.
    d["RotorOD"] = "90";
    EXPECT_EQ(message(d), "[MEC_IM] Computed air gap is 0.000 mm (non-positive). Check StatorID / RotorOD on Page 2.");
    d["StatorID"] = "89";
    EXPECT_EQ(message(d), "[MEC_IM] Computed air gap is -0.500 mm (non-positive). Check StatorID / RotorOD on Page 2.");
    d = worked_entries();
    d.erase("StatorOD");
    // Two entries are missing but the message names just the first one checked, so the order of
    // the checks is part of what is tested.
    d.erase("Corelength");
    EXPECT_EQ(message(d), "[MEC_IM] Required geometry parameter 'StatorOD' (Stator outer diameter) is zero or missing "
                          "in all_data. Please fill it in on Page 2.");
    d = worked_entries();
    // A negative width is refused with the same kind of message as a missing one.
    d["Bs1"] = "-3";
    EXPECT_NE(message(d).find("'Bs1' (Stator slot body top width)"), std::string::npos);

    d = worked_entries();
    // None of these entries is required: leaving them out gives the defaults checked below.
    for (const char* k : {"Hs0", "Hs1", "Hs01_r", "Hs0_r", "Hs1_r", "EndRingHeight", "EndRingThickness", "NumSlots_r"})
        d.erase(k);
    // Poles are rounded down to whole pairs: 5 gives 2 pairs and thus 4 poles, and 3 gives 2
    // poles.
    d["NumPoles"] = "5";
    // A slot count of 0 is raised to 1 here, whereas _winding_factor throws for the same entry.
    d["NumSlots"] = "0";
    Dimensions g = _extract_geometry(d);
    EXPECT_EQ(g.Hs0, 0.5);
    EXPECT_EQ(g.Hs1, 1.0);
    EXPECT_EQ(g.Hs01_r, 0.0);
    EXPECT_EQ(g.EndRingH, 10.0);
    EXPECT_EQ(g.EndRingT, 8.0);
    EXPECT_EQ(g.NumSlots_r, 28);
    EXPECT_EQ(g.NumPoles, 4);
    EXPECT_EQ(g.NumSlots, 1);
    d["NumPoles"] = "3";
    EXPECT_EQ(_extract_geometry(d).NumPoles, 2);

    // Slots wider than the pitch and deeper than the core meet the floors.
    d = worked_entries();
    d["Bs1"] = "20";
    d["Bs2"] = "30";
    d["Hs2"] = "80";
    // The gap is still (20 − 19.9)/2 = 0.05 mm, just positive, so the record passes the gap check
    // and reaches the floors.
    d["RotorOD"] = "19.9";
    d["StatorID"] = "20";
    g = _extract_geometry(d);
    // The mean slot is 25 mm wide on a far smaller pitch, so the tooth width would be negative;
    // the floor of 0.1 mm keeps later divisions by it finite.
    EXPECT_EQ(g.b_ts, 0.0001);
    EXPECT_EQ(g.h_sy, 0.0001);
    EXPECT_EQ(g.h_ry, 0.0001);
    // 19.9 − 10 = 9.9 mm is lifted to the floor of 10 mm.
    EXPECT_EQ(g.D_ring_mean, 0.01);

    d = worked_entries();
    d["Inner_Outer"] = "Outer Rotor";
    // With the rotor outside, the gap lies between the rotor's inner and the stator's outer
    // diameter: (120 − 118)/2 = 1 mm.
    d["RotorID"] = "120";
    d["StatorOD"] = "118";
    d["RotorOD"] = "160";
    d["StatorID"] = "40";
    g = _extract_geometry(d);
    EXPECT_FALSE(g.is_ir);
    EXPECT_NEAR(g.g, 0.001, 1e-15);
    EXPECT_EQ(g.r_s_ag, 59.0);
    EXPECT_EQ(g.r_r_ag, 60.0);
    EXPECT_EQ(g.r_s_far, 20.0);
    EXPECT_EQ(g.r_r_far, 80.0);
    // Mid-slot radii inside the stator's gap radius and outside the rotor's.
    expect_rel(g.tau_s_mid, 2 * std::numbers::pi * (59.0 - 0.5 - 1.0 - 6.0) / 36000.0, 1e-12);
    // Rotor slots now reach outwards: the mid-slot radius is 69 mm, the pitch there 15.484 mm, and
    // 4 mm of slot leaves a tooth of 11.484 mm.
    expect_rel(g.b_tr, 2 * std::numbers::pi * (60.0 + 0.5 + 1.0 + 7.5) / 28000.0 - 0.004, 1e-12);
    // The ring's mean diameter is measured outwards too: 120 + 10 = 130 mm, where the inner rotor
    // had 89 − 10 = 79 mm.
    EXPECT_EQ(g.D_ring_mean, 0.13);
    d["Inner_Outer"] = "";
    EXPECT_FALSE(_extract_geometry(d).is_ir);
}

TEST(MecImWinding, FactorsTurnsAndPitch) {
    // k_p keeps its sign while k_w is a magnitude. A null line means that the printed text is not
    // compared for that case.
    struct Case {
        Json table;
        int slots, paths;
        double k_d, k_p, k_w;
        long N_ph, pitch;
        const char* line;
    } cases[] = {
        {coils(12, "Phase A", 10), 36, 2, 0.9598, 0.9848, 0.9452, 60, 8,
         "[MEC_IM] Winding: k_d=0.9598, k_p=0.9848, k_w=0.9452, N_ph=60, q=3.000, pitch=8"},
        {coils(12, "Phase A", 10, 1, 8), 36, 1, 0.9598, 0.9397, 0.9019, 120, 7, nullptr},
        {coils(12, "Phase A", 10, 9, 1), 36, 1, 0.9598, -0.9848, 0.9452, 120, 28, nullptr},
        {coils(2, "Phase A", 10, 5, 5), 36, 1, 0.9598, std::sin(std::numbers::pi), 0.0, 20, 36, nullptr},
    };
    // Full pitch is 36/4 = 9 slots, so a pitch of 8 gives sin 80° = 0.9848. A coil from slot 9 to
    // slot 1 wraps round to 28 slots and sin 280° = −0.9848; one that returns to its own slot
    // spans all 36, and its k_w is 0.
    for (const Case& c : cases) {
        WindingRecord w{};
        const Json d{{"NumSlots", std::to_string(c.slots)}, {"NumPoles", "4"}, {"parallel_paths", std::to_string(c.paths)},
                     {"WindingTable", c.table}};
        const auto lines = stdout_lines([&] { w = _winding_factor(d); });
        // 5e-5 is half a unit in the fourth decimal, the precision of the tabulated values.
        EXPECT_NEAR(w.k_d, c.k_d, 5e-5);
        EXPECT_NEAR(w.k_p, c.k_p, 5e-5);
        EXPECT_NEAR(w.k_w, c.k_w, 5e-5);
        EXPECT_EQ(w.N_ph, c.N_ph);
        EXPECT_EQ(w.pitch_slots, c.pitch);
        // Checked with ASSERT because the next step reads the first line.
        ASSERT_EQ(lines.size(), 1u);
        if (c.line) {
            EXPECT_EQ(lines[0], c.line);
        }
    }
    // Reference phase, the last row's pitch, turns by magnitude, N_ph never 0.
    Json t = coils(1, "Phase B", 50, 1, 4);
    // Phase A is the reference although a Phase B row stands first, unlike
    // _estimate_stator_resistance, which follows the first row.
    t.push_back(coils(1, "Phase A", 10, 1, 9)[0]);
    t.push_back(coils(1, "Phase A", -10, 1, 8)[0]);
    // |10| + |−10| = 20 turns without Phase B's 50; the last row gives the pitch 8 − 1 = 7, and 0
    // paths are counted as 1.
    WindingRecord w = quiet([&] { return _winding_factor(Json{{"WindingTable", t}, {"parallel_paths", "0"}}); });
    EXPECT_EQ(w.N_ph, 20);
    EXPECT_EQ(w.pitch_slots, 7);
    EXPECT_EQ(w.par_paths, 1);
    // One turn over four paths is 0 in whole numbers; the floor of 1 keeps later formulas from
    // working with no turns.
    w = quiet([&] { return _winding_factor(Json{{"WindingTable", coils(1, "X", 1)}, {"parallel_paths", "4"}}); });
    EXPECT_EQ(w.N_ph, 1);
}

TEST(MecImWinding, FallbackFractionalSlotsAndErrors) {
    WindingRecord w{};
    const auto lines = stdout_lines([&] { w = _winding_factor(Json::object()); });
    // The fallback puts the whole 0.92 into k_d with k_p at 1, so the product still holds. q = 3
    // and pitch 9 are those of 36 slots and 4 poles.
    EXPECT_EQ(lines, std::vector<std::string>{"[MEC_IM] No winding table \u2014 using k_w=0.92, N_ph=100 fallback."});
    EXPECT_EQ(w.k_w, 0.92);
    EXPECT_EQ(w.N_ph, 100);
    EXPECT_EQ(w.k_d, 0.92);
    EXPECT_EQ(w.k_p, 1.0);
    EXPECT_EQ(w.q, 3.0);
    EXPECT_EQ(w.pitch_slots, 9);
    EXPECT_EQ(w.par_paths, 1);

    // Fractional slots: the belt repeats every 9 slots of a phase (q = 9/4), so
    // k_d = sin 30° / (9·sin(30°/9)), the value of the star of slots.
    w = quiet([] { return _winding_factor(Json{{"NumSlots", "27"}, {"WindingTable", coils(1, "Phase A", 5, 1, 7)}}); });
    // 27/(4·3) = 2.25 with the default 4 poles.
    EXPECT_EQ(w.q, 2.25);
    EXPECT_NEAR(w.k_d, 0.5 / (9.0 * std::sin(std::numbers::pi / 54.0)), 1e-12);
    EXPECT_NEAR(w.k_d, 0.9555, 5e-5);
    // Whole q = 2 for comparison: sin 30°/(2·sin 15°) = 0.9659.
    w = quiet([] { return _winding_factor(Json{{"NumSlots", "24"}, {"WindingTable", coils(1, "A", 5, 1, 7)}}); });
    EXPECT_NEAR(w.k_d, 0.9659, 5e-5);

    // Turns must be a whole number: "10.5" is refused here, not cut to 10 as _iget would do.
    EXPECT_THROW(_winding_factor(Json{{"WindingTable", Json::array({{{"Phase", "A"}, {"Turns", "10.5"}}})}}),
                 std::invalid_argument);
    EXPECT_THROW(_winding_factor(Json{{"WindingTable", Json::array({{{"Phase", "A"}, {"Turns", ""}}})}}),
                 std::invalid_argument);
    // Written out as a try block because the message is checked as well as the type; ADD_FAILURE
    // catches the case of no exception.
    try {
        // There is no winding table either, so the division check has to come before the fallback
        // record.
        _winding_factor(Json{{"NumSlots", "0"}});
        ADD_FAILURE();
    } catch (const std::domain_error& e) {
        EXPECT_STREQ(e.what(), "division by zero (NumSlots is 0)");
    }
    EXPECT_THROW(_winding_factor(Json{{"NumPoles", 0}}), std::domain_error);
}

TEST(MecImPermeability, SecantOfTheTable) {
    // The points are out of order on purpose: the lookup has to sort them by B before it
    // interpolates.
    const Json t = Json::parse("[[1.5, 1500], [0, 0], [0.5, 100], [1.0, 300]]");
    // The result is B over the interpolated H: at 0.75 T, H = 200 and 0.75/200 = 0.00375. Above
    // the table the last slope goes on: at 2.0 T, H = 1500 + 1200 = 2700. At 0.001 T the line
    // gives H = 0.2, but H is held at 1 or more, hence 0.001.
    const std::pair<double, double> at[] = {{0.25, 0.005}, {0.5, 0.005}, {0.75, 0.00375},
                                            {1.5, 0.001},  {2.0, 2.0 / 2700.0}, {0.001, 0.001}};
    for (const auto& [B, mu] : at) expect_rel(_bh_to_mu(t, B), mu, 1e-12);
    const double big = MU_0 * 10000.0;
    // No table and no field both give a relative permeability of 10000 instead of a division by
    // zero.
    EXPECT_EQ(_bh_to_mu(Json::array(), 1.0), big);
    EXPECT_NEAR(big, 0.0125664, 1e-7);
    EXPECT_EQ(_bh_to_mu(t, 0.0), big);
    // An unreadable B gives a relative permeability of 1000 for the whole curve, even though the
    // other row alone would be usable.
    EXPECT_EQ(_bh_to_mu(Json::parse(R"([["abc", 100], [1.0, 300]])"), 1.0), MU_0 * 1000.0);
    // Numbers as text are accepted, and neither a row at B = 0 with an unreadable H nor a row with
    // a single entry spoils the curve; the next line shows that an unreadable H at a real B does.
    EXPECT_EQ(_bh_to_mu(Json::parse(R"([[0, "abc"], ["0.5", "100"], [7]])"), 0.5), 0.005);
    EXPECT_EQ(_bh_to_mu(Json::parse(R"([[0.5, "abc"]])"), 0.5), MU_0 * 1000.0);
    // One usable point: the origin line goes on above it.
    const Json one = Json::parse("[[0, 0], [1.0, 200]]");
    for (const double B : {0.5, 1.0, 1.2}) EXPECT_NEAR(_bh_to_mu(one, B), 0.005, 1e-15) << B;
    // Equal B inside: the segment after the last point with B_k <= B.
    const Json dup = Json::parse("[[0.5, 100], [1.0, 200], [1.0, 400], [1.5, 600]]");
    // The segment runs from (1.0, 400) to (1.5, 600), so H = 500 at 1.25 T; starting from the
    // first point at 1.0 T would give another value.
    expect_rel(_bh_to_mu(dup, 1.25), 1.25 / 500.0, 1e-12);
    // The two top points share one B, so the slope carried on above them is enormous and the
    // permeability falls almost to nothing.
    EXPECT_GT(1.0 / _bh_to_mu(Json::parse("[[0.5, 100], [1.0, 200], [1.0, 400]]"), 1.1), 1e6);
}

TEST_F(MecImLib, SteelPermeability) {
    // One record for each way through the lookup: a curve, a constant, a constant of 0, a type in
    // other letter case, and a curve type without data.
    Json steels = Json::array({{{"name", "Curve"}, {"bh_curve_type", "Nonlinear B-H Curve"}, {"bh_data", Json::parse("[[0.5, 100], [1.0, 300]]")}},
                               {{"name", "Lin"}, {"bh_curve_type", "Linear B-H Curve"}, {"ux", 1000}},
                               {{"name", "Lin0"}, {"ux", 0}},
                               {{"name", "Case"}, {"bh_curve_type", "nonlinear b-h curve"}, {"ux", "500"}},
                               {{"name", "Bare"}, {"bh_curve_type", "Nonlinear B-H Curve"}}});
    lib_.library(mec_test::lib({}, steels));
    quiet([] { return _load_material_lib(); });
    EXPECT_EQ(_saturated_permeability(0.75, "Curve"), 0.75 / 200.0);
    EXPECT_EQ(_saturated_permeability(2.0, "Lin"), MU_0 * 1000.0);
    // A ux of 0 counts as not given and takes the default of 2000, the same as for a steel that is
    // not in the library.
    EXPECT_EQ(_saturated_permeability(2.0, "Lin0"), MU_0 * 2000.0);
    // The curve type is compared with its letter case, so this record is treated as linear and its
    // ux, here text, is used.
    EXPECT_EQ(_saturated_permeability(2.0, "Case"), MU_0 * 500.0);
    // A curve type without points acts like an empty table: relative permeability 10000, not the
    // 2000 of an unknown steel.
    EXPECT_EQ(_saturated_permeability(1.0, "Bare"), MU_0 * 10000.0);
    EXPECT_EQ(_saturated_permeability(1.0, "Missing"), MU_0 * 2000.0);
    // The table is read once per name: a changed library record does not reach it.
    reset_library_cache();
    steels[0]["bh_data"] = Json::parse("[[0.5, 1000], [1.0, 3000]]");
    lib_.library(mec_test::lib({}, steels));
    quiet([] { return _load_material_lib(); });
    // The new table would give 0.75/2000. Since tables are held by name beyond a library reset,
    // another test in the same process should not reuse a curve name with different data.
    EXPECT_EQ(_saturated_permeability(0.75, "Curve"), 0.75 / 200.0);
    lib_.library(mec_test::lib({}, Json::array({{{"name", "Word"}, {"ux", "abc"}}})));
    // The library is cached as well, so without this reset the load below would keep the previous
    // records and "Word" would not be found.
    reset_library_cache();
    quiet([] { return _load_material_lib(); });
    EXPECT_THROW(_saturated_permeability(1.0, "Word"), std::invalid_argument);
}
