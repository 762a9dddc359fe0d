// A coil table against the pole count it is to wind: its winding factor there, against the
// closed forms of the textbook windings, and the refusal of a table laid out for another
// pole count, before anything is solved.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/inputs/run_inputs.hpp"
#include "core/winding/pole_fit.h"
#include "core/winding/winding_layout.h"

namespace {

constexpr double kDeg = std::numbers::pi / 180.0;

Json coil(int in, int out, const char* phase, int turns = 40) {
    return Json{{"Coil No.", "1"},
                {"in slot", std::to_string(in)},
                {"Out slot", std::to_string(out)},
                {"Phase", phase},
                {"Turns", std::to_string(turns)}};
}

// The 36-slot 4-pole single-layer table of a cage motor: three full-pitch coils (9 slots)
// a belt, phase B a third of a pole pair on.
Json four_pole_36() {
    Json rows = Json::array();
    const char* phases[3] = {"Phase A", "Phase B", "Phase C"};
    for (int pair = 0; pair < 2; ++pair)
        for (int k = 0; k < 3; ++k)
            for (int s = 0; s < 3; ++s) {
                const int in = 18 * pair + 6 * k + s + 1;
                rows.push_back(coil(in, (in + 8) % 36 + 1, phases[k]));
            }
    return rows;
}

// The 12-slot 10-pole double-layer tooth-coil winding: A a' b' B C c' a' A B b' c' C.
Json ten_pole_12() {
    const char* seq[12] = {"A+", "A-", "B-", "B+", "C+", "C-", "A-", "A+", "B+", "B-", "C-", "C+"};
    Json rows = Json::array();
    for (int k = 1; k <= 12; ++k) {
        const std::string phase = std::string("Phase ") + seq[k - 1][0];
        const int next = k % 12 + 1;
        rows.push_back(seq[k - 1][1] == '+' ? coil(k, next, phase.c_str(), 20) : coil(next, k, phase.c_str(), 20));
    }
    return rows;
}

// A 24-slot 4-pole single-phase motor: main and auxiliary windings of two full-pitch coils
// a pole, the auxiliary a quarter of a pole pair on.
Json single_phase_24() {
    return Json::array({coil(1, 7, "Main", 175), coil(2, 8, "Main", 175), coil(13, 19, "Main", 175),
                        coil(14, 20, "Main", 175), coil(4, 10, "Aux", 180), coil(5, 11, "Aux", 180),
                        coil(16, 22, "Aux", 180), coil(17, 23, "Aux", 180)});
}

// Distribution factor of q coil sides sin(qα/2) / (q·sin(α/2)), α the slot angle.
double kd(int q, double alpha_deg) { return std::sin(q * alpha_deg / 2 * kDeg) / (q * std::sin(alpha_deg / 2 * kDeg)); }

TEST(PoleFit, TheWindingFactorOfTextbookWindingsAndOfTheirWrongPoleCounts) {
    const struct {
        const char* what;
        Json rows;
        int slots, poles;
        double factor;       // closed form; 0 where the table links nothing
        const char* phase;   // the weakest winding, "" for three phases together
        int best;            // the pole count the table links best
    } cases[] = {
        {"36/4 full pitch: q = 3 at 20 degrees", four_pole_36(), 36, 4, kd(3, 20), "", 4},
        // A 4-pole table given 6 poles: a pole pitch of 6 slots under 9-slot coils, the belts of the two
        // pole pairs opposite.
        {"the 4-pole table at 6 poles", four_pole_36(), 36, 6, 0.0, "", 4},
        {"the 4-pole table at 8 poles: coils of a whole pole pair", four_pole_36(), 36, 8, 0.0, "", 4},
        {"the 4-pole table at 2 poles", four_pole_36(), 36, 2, 0.0, "", 4},
        // Every phase links the field, all three in step: no turning field.
        {"the 4-pole table at 12 poles", four_pole_36(), 36, 12, 0.0, "", 4},
        {"12/10 tooth coils: kp = kd = sin 75", ten_pole_12(), 12, 10, std::pow(std::sin(75 * kDeg), 2), "", 10},
        // 14 poles on 12 slots see the same slot angles, turning the other way.
        {"12/14 with the same table", ten_pole_12(), 12, 14, std::pow(std::sin(75 * kDeg), 2), "", 10},
        {"24/4 single phase: q = 2 at 30 degrees", single_phase_24(), 24, 4, kd(2, 30), "Aux", 4},
        {"the single-phase table at 6 poles", single_phase_24(), 24, 6, 0.0, "Aux", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fit = winding::pole_fit(c.rows, c.slots, c.poles);
        ASSERT_TRUE(fit.has_value());
        EXPECT_NEAR(fit->factor, c.factor, 1e-12);
        EXPECT_EQ(fit->fits(), c.factor > 0.5);
        EXPECT_EQ(fit->phase, c.phase);
        EXPECT_EQ(fit->best_poles, c.best);
    }
    EXPECT_EQ(winding::pole_fit(four_pole_36(), 36, 4)->longest_span, 9);
    EXPECT_EQ(winding::pole_fit(four_pole_36(), 36, 4)->shortest_span, 9);

    // Nothing to weigh.
    EXPECT_FALSE(winding::pole_fit(Json::array(), 36, 4));
    EXPECT_FALSE(winding::pole_fit(Json::array({coil(1, 10, "Phase A", 0)}), 36, 4));
    EXPECT_FALSE(winding::pole_fit(four_pole_36(), 36, 0));
    EXPECT_FALSE(winding::pole_fit(four_pole_36(), 1'000'000'000, 4));
    EXPECT_FALSE(winding::pole_fit(Json::array({Json{{"in slot", "x"}, {"Out slot", "3"}, {"Phase", "A"}, {"Turns", "1"}}}), 36, 4));
}

TEST(PoleFit, ATableOfAnotherPoleCountIsRefusedBeforeAnyRun) {
    Json data{{"Mot_Family", "Three phase Induction motor"}, {"NumSlots", "36"}, {"NumPoles", "6"},
              {"WindingTable", four_pole_36()}};
    const std::string want =
        "The coil table does not fit 6 poles: its coils span 9 slots, where 36 slots and 6 poles make a pole pitch "
        "of 6 slots, and its winding factor at 6 poles is 0.000. It is laid out for 4 poles (winding factor "
        "0.960).\n\nLay out the coil table for 6 poles on the Winding page, or give the motor the 4 poles the "
        "table is laid out for.";
    EXPECT_EQ(winding::pole_count_problem(data).value_or(""), want);
    // Every check of a run's winding says it: the winding page's, Simulate's and the engines'.
    EXPECT_EQ(inputs::coil_table_refusals(data), std::vector<std::string>{want});
    const std::vector<std::string> all = inputs::winding_refusals(data, false);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back(), want);

    Json single{{"Mot_Family", "Single phase Induction motor"}, {"NumSlots", 24}, {"NumPoles", 8},
                {"WindingTable", single_phase_24()}};
    EXPECT_EQ(winding::pole_count_problem(single).value_or("").substr(0, 64),
              "The 'Aux' winding of the coil table does not fit 8 poles: its co");

    const struct {
        const char* what;
        const char* key;
        Json value;
    } fine[] = {
        {"its own pole count", "NumPoles", "4"},
        {"no pole count", "NumPoles", nullptr},
        {"a blank one", "NumPoles", ""},
        {"an odd one, which the geometry refuses", "NumPoles", "5"},
        {"tooth coils of a switched-reluctance motor", "Mot_Family", "SRM"},
        {"no table", "WindingTable", Json::array()},
        // A row that cannot be wound is the row check's to name.
        {"a row out of the stator", "WindingTable", Json::array({coil(1, 40, "Phase A")})},
    };
    for (const auto& c : fine) {
        SCOPED_TRACE(c.what);
        Json d = data;
        d[c.key] = c.value;
        EXPECT_FALSE(winding::pole_count_problem(d).has_value()) << winding::pole_count_problem(d).value_or("");
    }
}

// The diagram draws the table it is given; one of another pole count is labelled by its own
// and says so, not by the motor's.
TEST(PoleFit, TheDiagramLabelsATableByThePolesItIsLaidOutFor) {
    namespace wl = winding::layout;
    Json data{{"Mot_Family", "Three phase Induction motor"}, {"NumSlots", "36"}, {"NumPoles", "4"},
              {"WindingTable", four_pole_36()}};
    wl::Layout L = wl::build_layout(data);
    EXPECT_EQ(L.centre_label, "36Q / 4P");
    EXPECT_EQ(L.notice, "");
    data["NumPoles"] = "6";
    L = wl::build_layout(data);
    EXPECT_EQ(L.centre_label, "36Q / 4P");
    EXPECT_EQ(L.notice, "Laid out for 4 poles: it does not fit the motor's 6");
    // A table that links no pole count at all names the slots alone.
    data["WindingTable"] = Json::array({coil(1, 19, "Phase A"), coil(19, 1, "Phase A")});
    L = wl::build_layout(data);
    EXPECT_EQ(L.centre_label, "36 slots");
    EXPECT_EQ(L.notice, "This table does not fit the motor's 6 poles");
    // A switched-reluctance stator's tooth coils are not weighed.
    data["Mot_Family"] = "SRM";
    EXPECT_EQ(wl::build_layout(data).centre_label, "36Q / 6P");
}

}  // namespace
