/*
 * Checks the lengths, areas and counts that the induction-motor code derives from a project record
 * whose cells are mostly text. Each test builds a small JSON record, passes it straight to the
 * geometry helpers and compares what comes back, or the exact text of the error raised. Nothing is
 * shared between the tests, and cells left out of a record exercise the helpers' defaults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

#include "core/im/dimensions.hpp"
#include "im_fixture.hpp"

using namespace im;
using im_test::error_of;
using im_test::coil;


TEST(ImDimensions, WindingGeometryFromTheCoilTable) {
    const Json empty = {{"NumSlots", "36"}, {"NumPoles", "4"}, {"WindingTable", Json::array()}};
    const Json wg = _get_winding_geometry(empty);
    std::vector<std::string> keys;
    // The keys are compared as a sequence, so their order in the record is fixed as well as their
    // names.
    for (auto it = wg.begin(); it != wg.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"N_s", "N_eff", "N_c", "a_p", "q", "m", "p", "coil_pitch_slots",
                                              "tau_p_slots", "Q_s", "Wire_dia_m", "A_wire_m2", "phases"}));
    // With no coils the phase count falls back to 3. Then q = 36 / (4 × 3) = 3, and the coil pitch
    // equals the pole pitch of 36 / 4 = 9 slots.
    EXPECT_EQ(wg["m"], 3);
    EXPECT_EQ(wg["N_s"], 3);
    EXPECT_EQ(wg["tau_p_slots"], 9.0);
    EXPECT_EQ(wg["coil_pitch_slots"], 9);
    EXPECT_EQ(wg["q"], 3.0);
    EXPECT_EQ(wg["phases"], Json::array({"Phase A", "Phase B", "Phase C"}));

    struct Case {
        Json rows;
        const char* key;
        Json expected;
    };
    const Case cases[] = {
        // Mean pitch 7.5 rounds to 8, 6.5 to 6 (halves to even).
        {Json::array({coil("A", 1, 8, 1), coil("A", 2, 10, 1)}), "coil_pitch_slots", 8},
        {Json::array({coil("A", 1, 7, 1), coil("A", 2, 9, 1)}), "coil_pitch_slots", 6},
        // A pitch of 0 or at least Q_s, or a slot 0, counts its turns but not its pitch.
        {Json::array({coil("A", 1, 8, 5), coil("A", 3, 3, 5), coil("A", 1, 37, 5), coil("A", 0, 4, 5)}),
         "coil_pitch_slots", 7},
        {Json::array({coil("A", 1, 8, 5), coil("A", 3, 3, 5), coil("A", 1, 37, 5), coil("A", 0, 4, 5)}), "N_s", 20},
        // Phase totals 12 and 13 average 12.5, which rounds to 12.
        {Json::array({coil("A", 1, 8, 12), coil("B", 4, 11, 13)}), "N_s", 12},
        // Coils that wrap past slot 36 span the short way round: 33 -> 5 is 8 slots.
        {Json::array({coil("A", 33, 5, 1), coil("A", 2, 10, 1), coil("A", 30, 2, 1)}), "coil_pitch_slots", 8},
        {Json::array({coil("A", 1, 8, 12), coil("B", 4, 11, 13)}), "m", 2},
        {Json::array({coil("A", 1, 10, 10), coil("", 2, 11, 99)}), "N_s", 10},
    };
    // In the last case the row with a blank phase is left out: N_s is 10, not the mean of 10 and
    // 99.
    for (const Case& c : cases) {
        const Json d = {{"NumSlots", "36"}, {"NumPoles", "4"}, {"WindingTable", c.rows}};
        EXPECT_EQ(_get_winding_geometry(d)[c.key], c.expected) << c.rows.dump();
    }

    const Json six_pole = {{"NumSlots", "48"},
                           {"NumPoles", "6"},
                           {"parallel_paths", "2"},
                           {"WindingTable", Json::array({coil("A", 1, 9, 8), coil("B", 3, 11, 8), coil("C", 5, 13, 8)})}};
    const Json g6 = _get_winding_geometry(six_pole);
    EXPECT_NEAR(g6["q"].get<double>(), 48.0 / 18.0, 1e-15);
    // Two parallel paths halve the 8 turns in series.
    EXPECT_EQ(g6["N_eff"], 4.0);
    EXPECT_EQ(g6["N_c"], 0) << "8 // round(48 / 3)";

    // A blank wire count takes one round wire of each size: radii of 0.25 and 0.4 mm give about
    // 0.699 mm². The diameter reported is 1 mm, which is neither size.
    const Json wire = {{"wire_size", "0.5, 0.8"}, {"num_wires", ""}, {"WindingTable", Json::array()}};
    const Json gw = _get_winding_geometry(wire);
    EXPECT_EQ(gw["Wire_dia_m"], 0.001);
    EXPECT_NEAR(gw["A_wire_m2"].get<double>(), std::numbers::pi * (0.25 * 0.25 + 0.4 * 0.4) * 1e-06, 1e-20);
}

TEST(ImDimensions, RefusedCellsAndCounts) {
    // Rows are numbered from 1 in the message, so the faulty second row must be reported as row 2.
    Json bad = {{"WindingTable", Json::array({coil("A", 1, 8, 3), Json{{"in slot", "2"}, {"Turns", ""}}})}};
    EXPECT_EQ(error_of([&] { _get_winding_geometry(bad); }),
              "[SimulateIM] WindingTable row 2, cell 'Turns': not a whole number: ''");
    // The text itself has to be a whole number: '12.0' is refused although its value is whole.
    bad["WindingTable"][1]["Turns"] = "12.0";
    EXPECT_EQ(error_of([&] { _get_winding_geometry(bad); }),
              "[SimulateIM] WindingTable row 2, cell 'Turns': not a whole number: '12.0'");
    for (const char* poles : {"1", "0", "-4"})
        EXPECT_EQ(error_of([&] { _get_winding_geometry({{"NumPoles", poles}}); }),
                  "[SimulateIM] Invalid input 'NumPoles' (number of poles): at least 2 poles are needed.")
            << poles;
    EXPECT_EQ(error_of([&] { _get_winding_geometry({{"wire_size", "abc"}}); }),
              "Wire size field contains a non-numeric value: 'abc'. Enter one number, or several separated by commas "
              "(e.g. 0.5, 0.8).");
}

TEST(ImDimensions, SlotsRingAndGap) {
    const Json rs = _get_rotor_slot_dims(Json::object());
    EXPECT_NEAR(rs["A_bar_mm2"].get<double>(), 30.0, 1e-12);
    EXPECT_NEAR(rs["A_bar"].get<double>(), 3e-05, 1e-18);
    EXPECT_NEAR(rs["h_bar"].get<double>(), 0.009, 1e-15);
    // A bar whose trapezoids add up to nothing takes the rectangle of its bottom width.
    const Json flat = _get_rotor_slot_dims({{"Bs0_r", 0}, {"Bs1_r", -2}, {"Bs2_r", 2}, {"Hs1_r", 0}, {"Hs2_r", 0}});
    // Widths of -2 and 2 mm average to zero and both given heights are 0, so no trapezoid adds
    // area. The 0.5 mm height is not in the record and comes from a default.
    EXPECT_NEAR(flat["A_bar_mm2"].get<double>(), 2.0 * 0.5, 1e-15);

    // The slot width is the mean of the two given, (4 + 6) / 2 = 5 mm, returned in metres.
    const Json ss = _get_stator_slot_dims({{"Bs1", "4"}, {"Bs2", "6"}});
    EXPECT_NEAR(ss["b_s"].get<double>(), 0.005, 1e-15);
    EXPECT_NEAR(ss["h_s"].get<double>(), 0.010, 1e-15);

    // The ring's mean diameter lies inside the bridge and half the ring height on each side: 150 -
    // 2 × 0.5 - 5 = 144 mm.
    Json ring = {{"EndRingHeight", "5"}, {"EndRingThickness", "10"}, {"Hs01_r", "0.5"}, {"RotorOD", "150"}};
    const Json er = _get_endring_geometry(ring);
    EXPECT_EQ(er["A_ring_mm2"], 50.0);
    EXPECT_EQ(er["D_ring_mm"], 144.0);
    EXPECT_NEAR(er["D_ring"].get<double>(), 0.144, 1e-15);
    ring["Inner_Outer"] = "Outer Rotor";
    // On an outer rotor the ring lies outside the bore, so the same terms are added: 200 + 2 × 0.5
    // + 5 = 206 mm.
    ring["RotorID"] = "200";
    EXPECT_EQ(_get_endring_geometry(ring)["D_ring_mm"], 206.0);
    ring["EndRingThickness"] = "";
    EXPECT_EQ(error_of([&] { _get_endring_geometry(ring); }),
              "EndRingHeight and EndRingThickness must be > 0. Set them on the Rotor page.");

    // The gap is returned in metres, and an empty record gives 1 mm.
    EXPECT_NEAR(_get_air_gap_mm(Json::object()), 0.001, 1e-18);
    // A rotor larger than the stator's bore would give a negative gap; the result is held at 0.01
    // mm instead.
    EXPECT_NEAR(_get_air_gap_mm({{"StatorID", "90"}, {"RotorOD", "98"}}), 1e-05, 1e-20);
    EXPECT_NEAR(_get_air_gap_mm({{"StatorID", "100"}, {"RotorOD", "99"}, {"Inner_Outer", "Inner Rotor"}}), 0.0005,
                1e-18);
    // Outer rotor: the gap lies between the stator's outside and the rotor's bore.
    EXPECT_NEAR(_get_air_gap_mm({{"StatorOD", "150"}, {"RotorID", "151"}, {"Inner_Outer", "outer rotor"}}), 0.0005,
                1e-18);
    EXPECT_TRUE(is_outer_rotor({{"InnerOuter", "Outer Rotor"}}));
    // The second spelling of the key is read when the first is absent. A first key that is present
    // but blank still wins and means an inner rotor.
    EXPECT_FALSE(is_outer_rotor({{"Inner_Outer", ""}, {"InnerOuter", "Outer Rotor"}}));
}
