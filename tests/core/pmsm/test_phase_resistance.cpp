// Phase resistance from the winding page's text, at temperature and at frequency.
#include <gtest/gtest.h>

#include "core/infra/text_form.hpp"
#include "core/materials/manager.hpp"
#include "core/pmsm/losses/phase_resistance.hpp"
#include "loss_fixture.hpp"

namespace {

using losstest::DebugSwitch;
using losstest::LibraryFolder;
using losstest::printed_lines;

// Three entries for three paths: a full set of coefficients, a coefficient that is present but
// zero, and an entry with no coefficient at all.
Json winding_library() {
    return Json{{"winding",
                 {{{"name", "Copper"}, {"conductivity", 58.0}, {"temp_coeff_resistance", 0.00393}, {"temp_coeff_ref_temp", 20.0}},
                  {{"name", "Zero"}, {"conductivity", 58.0}, {"temp_coeff_resistance", 0}, {"temp_coeff_ref_temp", 20.0}},
                  {{"name", "Plain"}}}}};
}

TEST(PhaseResistance, ReadsOneValueOrOnePerPhase) {
    DebugSwitch debug;
    struct Case {
        Json text;
        double ohm;
    };
    // Several phases give their mean, as (0.5 + 0.6 + 0.7) / 3 = 0.6. The Greek capital omega and
    // the ohm sign are different characters that look alike, so both are listed. The last case is
    // a JSON number, not text.
    const Case cases[] = {
        {"Phase A: 0.5000, Phase B: 0.6000, Phase C: 0.7000", 0.6},
        {"0.45", 0.45},
        {" 0.45 \u03a9 ", 0.45},
        {"0.45\u2126", 0.45},
        {"0.45 ohm", 0.45},
        {"0.45 Ohms", 0.45},
        {"Phase A: 0.45 \u03a9, Phase B: 0.55 ohm", 0.5},
        {"4.5e-1", 0.45},
        {0.45, 0.45},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.dump());
        double r = 0;
        const auto lines =
            printed_lines([&] { r = pmsm::get_average_phase_resistance(Json{{"phase_resistance", c.text}}); });
        EXPECT_DOUBLE_EQ(r, c.ohm);
        // The printed value is fixed to four decimals, whatever form the input had.
        EXPECT_EQ(lines, std::vector<std::string>{"Average phase resistance: " + infra::format_fixed(c.ohm, 4) + " Ohm"});
    }
}

TEST(PhaseResistance, RefusesWhatIsNoResistanceNamingTheText) {
    // The advice is the same for each refusal, so the cases below hold only the part that differs.
    const std::string how =
        ": give the phase resistance in ohms (such as 0.45) or one value per phase (Phase A: 0.45, Phase B: 0.45, "
        "Phase C: 0.45); previewing the winding computes it";
    struct Case {
        Json text;
        std::string message;
    };
    // A comma separates phases, so "0,45" must be refused and not averaged as the two values 0 and
    // 45. One unreadable phase refuses the whole text, even when the others are good.
    const Case cases[] = {
        {"N/A", "phase_resistance 'N/A' is not a resistance"},
        {"abc", "phase_resistance 'abc' is not a resistance"},
        {"", "phase_resistance is empty"},
        {"   ", "phase_resistance is empty"},
        {nullptr, "phase_resistance is empty"},
        {Json::value_t::discarded, "phase_resistance is empty"},  // the key absent
        {"0,45", "phase_resistance '0,45' is not a resistance"},
        {"Phase A: 0.5, Phase B", "phase_resistance 'Phase A: 0.5, Phase B' is not a resistance"},
        {"Phase A: 0.5, Phase B: abc", "phase_resistance 'Phase A: 0.5, Phase B: abc' is not a resistance"},
        {"Phase A: 0.5, a:b:c", "phase_resistance 'Phase A: 0.5, a:b:c' is not a resistance"},
        {": 0.5", "phase_resistance ': 0.5' is not a resistance"},
        {"inf", "phase_resistance 'inf' is not a resistance"},
        {"\u03a9", "phase_resistance '\u03a9' is not a resistance"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.dump());
        Json data = Json::object();
        // A discarded value stands for an absent key, so it is left out of the object, whereas
        // null is stored as a real null.
        if (!c.text.is_discarded()) data["phase_resistance"] = c.text;
        try {
            (void)printed_lines([&] { pmsm::get_average_phase_resistance(data); });
            // Reached only if the call returns; an exception of another type is not caught below
            // and fails the test too.
            ADD_FAILURE() << "read";
        } catch (const std::invalid_argument& e) {
            // The whole message is compared, so the offending text must be quoted unchanged, as
            // must the advice after it.
            EXPECT_EQ(e.what(), c.message + how);
        }
    }
}

TEST(PhaseResistance, AtTemperature) {
    DebugSwitch debug;
    LibraryFolder lib(winding_library());
    struct Case {
        const char* winding;
        double ohm;
        std::vector<std::string> lines;
    };
    // For copper, 0.6 · (1 + 0.00393 · (120 − 20)) = 0.8358. A coefficient of zero counts as given
    // and brings no fallback. Without a coefficient the winding's name is searched for a known
    // metal: "Enamelled copper wire" matches, "Al-1350" does not and keeps the base resistance.
    // The first warning tells a material missing from the library from one that lacks only the
    // coefficient.
    const Case cases[] = {
        {"Copper", 0.8358, {"Resistance at 120.0°C (Copper): 0.835800 Ω  [R_ref=0.600000 Ω @ 20.0°C, alpha=0.00393]"}},
        {"Zero", 0.6, {"Resistance at 120.0°C (Zero): 0.600000 Ω  [R_ref=0.600000 Ω @ 20.0°C, alpha=0]"}},
        {"Enamelled copper wire",
         0.8358,
         {"Material 'Enamelled copper wire' not found in material_lib.json. Trying name-based fallback.",
          "Resistance at 120.0°C (fallback 'copper'): 0.835800 Ω"}},
        {"Aluminium",
         0.6 * (1 + 0.00403 * 100),
         {"Material 'Aluminium' not found in material_lib.json. Trying name-based fallback.",
          "Resistance at 120.0°C (fallback 'aluminium'): 0.841800 Ω"}},
        {"Plain",
         0.6,
         {"Warning: 'temp_coeff_resistance' not found for 'Plain' in material_lib.json. Trying name-based fallback.",
          "Warning: No temperature coefficient found for 'Plain'. Returning base resistance unchanged: 0.600000 Ω"}},
        {"Al-1350",
         0.6,
         {"Material 'Al-1350' not found in material_lib.json. Trying name-based fallback.",
          "Warning: No temperature coefficient found for 'Al-1350'. Returning base resistance unchanged: 0.600000 Ω"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.winding);
        // The temperature is text, as a form would deliver it, and a single labelled phase is its
        // own mean of 0.6.
        const Json data{{"phase_resistance", "Phase A: 0.6"}, {"Winding", c.winding}, {"Motor_Temperature", "120"}};
        double r = 0;
        auto lines = printed_lines([&] { r = pmsm::Resistance_at_temp(data); });
        // Erasing the first of no lines would be undefined behaviour, so the test stops here if
        // nothing was printed.
        ASSERT_FALSE(lines.empty());
        lines.erase(lines.begin());  // the average line
        EXPECT_EQ(lines, c.lines);
        EXPECT_NEAR(r, c.ohm, 1e-12);
    }
}

TEST(PhaseResistance, AtFrequency) {
    DebugSwitch debug;
    LibraryFolder lib(Json{{"winding", Json::array()}});  // copper defaults: 1.72e-8 Ω·m
    // Eight poles at 3000 rpm give 4 · 50 = 200 Hz. The numbers are all text.
    const Json base{{"NumPoles", "8"}, {"wire_size", "2.0"}, {"num_wires", "2"}, {"fill_factor", "0.4"}, {"Turns", "20"}};
    auto [r_ac, k_ac] = pmsm::Resistance_at_freq(base, 3000, 0.5);
    EXPECT_NEAR(k_ac, 1.108, 1e-3);
    // The second value returned is the ratio of AC to DC resistance, and the first is that ratio
    // times the DC resistance passed in.
    EXPECT_DOUBLE_EQ(r_ac, 0.5 * k_ac);

    Json two = base;
    // Sizes and counts pair up by position: two wires of 2.0 and four of 1.0.
    two["wire_size"] = "2.0, 1.0";
    two["num_wires"] = "2, 4";
    EXPECT_NEAR(pmsm::Resistance_at_freq(two, 3000, 0.5).second, 1.0748, 1e-4);

    // The coil table's turns per slot take over from Turns: two coils enter slot 1.
    Json table = base;
    // A Turns value of 1 would give a different factor, so the match below can only come from the
    // table.
    table["Turns"] = "1";
    // Slot 1 holds 12 turns from the first coil's in side and 8 from the second's out side, 20 in
    // all and equal to the base case. The blank in slot of the second row must not stop its out
    // side from counting.
    table["WindingTable"] = Json{{{"in slot", "1"}, {"Out slot", "4"}, {"Turns", "12"}},
                                 {{"in slot", ""}, {"Out slot", "1"}, {"Turns", "8"}},
                                 {{"in slot", "2"}, {"Out slot", "5"}, {"Turns", "15"}}};
    EXPECT_DOUBLE_EQ(pmsm::Resistance_at_freq(table, 3000, 0.5).second, k_ac);

    Json one = base;
    // A single wire with a single turn gets a factor of exactly 1 even at 200 Hz, hence the exact
    // comparison of the pair.
    one["num_wires"] = "1";
    one["Turns"] = "1";
    EXPECT_EQ(pmsm::Resistance_at_freq(one, 3000, 0.5), std::make_pair(0.5, 1.0));

    std::pair<double, double> still;
    // At standstill the DC value comes back with a factor of 1 and a warning, not an error.
    EXPECT_EQ(printed_lines([&] { still = pmsm::Resistance_at_freq(base, 0, 0.5); }),
              std::vector<std::string>{"Warning: frequency is zero or negative — returning R_dc unchanged."});
    EXPECT_EQ(still, std::make_pair(0.5, 1.0));
}

// The skin and proximity term grows with f²: an 8/6 switched-reluctance motor at 3000 rpm
// strokes at 300 Hz, 1.5 times the 200 Hz of an eight-pole synchronous machine.
TEST(PhaseResistance, SwitchedReluctanceAtItsStrokeFrequency) {
    DebugSwitch debug;
    LibraryFolder lib(Json{{"winding", Json::array()}});
    const Json base{{"NumPoles", "8"}, {"wire_size", "2.0"}, {"num_wires", "2"}, {"fill_factor", "0.4"}, {"Turns", "20"}};
    const double k8 = pmsm::Resistance_at_freq(base, 3000, 0.5).second;
    Json srm = base;
    srm["Mot_Family"] = "SRM";
    // Six rotor poles at 50 revolutions per second give 6 · 50 = 300 Hz; the pole count is not
    // halved as it is for the synchronous machine.
    srm["NumPoles"] = "6";
    // The factor is 1 plus the frequency term, so 1 is taken off both sides before scaling by (300
    // / 200)² = 2.25.
    EXPECT_NEAR(pmsm::Resistance_at_freq(srm, 3000, 0.5).second - 1, 2.25 * (k8 - 1), 1e-12);
    // The rotor tooth count takes precedence over NumPoles: 4 · 50 = 200 Hz, the same as the
    // eight-pole case.
    srm["NumTeeth_r"] = "4";
    EXPECT_DOUBLE_EQ(pmsm::Resistance_at_freq(srm, 3000, 0.5).second, k8);
}

TEST(PhaseResistance, BadInputFailsAndChangesNothing) {
    DebugSwitch debug;
    LibraryFolder lib(nullptr);
    Json data{{"NumPoles", "8"}, {"fill_factor", "N/A"}, {"phase_resistance", "Phase A: 0.6"}};
    const Json before = data;
    try {
        pmsm::Resistance_at_freq(data, 3000, 0.5);
        ADD_FAILURE() << "no failure";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "fill_factor 'N/A' is not a number");
    }
    // The caller's data must survive a failed call unchanged.
    EXPECT_EQ(data, before);
    Json sizes = before;
    sizes["wire_size"] = "x";
    EXPECT_THROW(pmsm::Resistance_at_freq(sizes, 0, 0.5), std::invalid_argument);  // wire groups come first

    // No library: the temperature correction fails, the AC factor warns and uses copper.
    EXPECT_THROW(pmsm::Resistance_at_temp(data), materials::LibraryNotFoundError);
    // With the bad entry gone the call succeeds, although wire size, wire count and turns are not
    // given either.
    data.erase("fill_factor");
    std::pair<double, double> r;
    const auto lines = printed_lines([&] { r = pmsm::Resistance_at_freq(data, 3000, 0.5); });
    ASSERT_FALSE(lines.empty());
    // A position of 0 from rfind with start 0 means the line begins with this text. The folders
    // listed after it depend on where the test runs, so they are not compared.
    EXPECT_EQ(lines[0].rfind("Warning: Could not load material for skin depth — using copper defaults. "
                             "(material_lib.json not found. Searched near:",
                             0),
              0u);
    // Only the lower bound is checked: alternating current cannot bring the resistance below its
    // DC value.
    EXPECT_GE(r.second, 1.0);
}

}  // namespace
