/*
 * Checks current density, electric loading and thermal load of the stator winding, computed from a
 * design and the currents of a result record. The solver name and the motor family decide between
 * the single-phase and the three-phase path; the path then looks for a usable current, shows the
 * section and fills its rows. Every outcome tested leaves one console line, and failures are
 * reported there instead of being thrown, so the tests read the console as closely as the rows.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/infra/num.hpp"
#include "im_rows.hpp"

namespace {

using namespace imtest;
using results::im::_populate_im_stator_loading;

// Builds a winding table with one entry per pair; the turns are stored as text.
Json table(std::initializer_list<std::pair<const char*, int>> rows) {
    Json t = Json::array();
    for (const auto& [phase, turns] : rows) t.push_back(Json{{"Phase", phase}, {"Turns", std::to_string(turns)}});
    return t;
}

// A small capacitor motor: main 2 × 0.5 mm, aux on the common 0.4 mm wire, a 100 mm bore.
Json single_phase_design() {
    // The empty auxiliary wire entries make that winding fall back on wire_size and num_wires. One
    // auxiliary phase name carries a leading blank.
    return Json{{"wire_size_main", "0.5"}, {"num_wires_main", "2"}, {"wire_size_aux", ""}, {"num_wires_aux", ""},
                {"wire_size", "0.4"},      {"num_wires", "1"},      {"parallel_paths", "1"}, {"StatorID", "100"},
                {"WindingTable", table({{"Main", 50}, {"Main", 50}, {"Main", 50}, {"Main", 50}, {" Aux", 80}, {"Aux", 80}})}};
}

Json three_phase_design() {
    return Json{{"wire_size", "0.8"}, {"num_wires", "2"}, {"parallel_paths", "2"}, {"StatorID", "100"},
                {"WindingTable", table({{"Phase A", 10}, {"Phase A", 10}, {"Phase B", 10}, {"Phase B", 10},
                                        {"Phase C", 10}, {"Phase C", 10}})}};
}

struct Fill {
    Rows rows;
    Services services;
    // The solver is passed beside the record and need not appear in it; several records below
    // leave it out.
    void run(const std::string& record, const std::string& solver) {
        _populate_im_stator_loading(parse(record), solver, rows, services);
    }
    std::string row(const char* key) const { return rows.at(S::im_loading_section, key); }
};

}  // namespace

TEST(ImLoading, SinglePhaseMainAndAuxWindings) {
    Fill f;
    f.services.design = single_phase_design();
    f.run(R"({"solver": "equivalent-circuit-1ph", "results": {"I_main_A": 2.0, "I_aux_A": 1.0, "I_line_A": 2.6}})",
          "equivalent-circuit-1ph");
    // By hand: 2 A over 2 × π/4·0.5² mm², 1 A over π/4·0.4² mm²; 4 × 50 turns, two
    // conductors a turn, 2 A over a 0.1 m bore's circumference.
    EXPECT_EQ(f.row("current_density"), "5.0930");
    EXPECT_EQ(f.row("current_density_aux"), "7.9577");
    // 4 · 50 · 2 · 2 A = 800 A over π · 0.1 m gives 2546.4791 A/m; the auxiliary turns are not
    // part of it. The thermal load is this times the main density of 5.0930.
    EXPECT_EQ(f.row("electric_loading"), "2546.4791");
    EXPECT_EQ(f.row("thermal_load"), "12969.1115");
    EXPECT_TRUE(f.rows.is_shown(S::im_loading_section));
    EXPECT_EQ(f.rows.console, (std::vector<std::string>{"[Page5] IM (1ph) loading: I_main=2.0  I_aux=1.0"}));
}

TEST(ImLoading, ThreePhaseFromTheRatedLineCurrent) {
    Fill f;
    f.services.design = three_phase_design();
    f.run(R"({"solver": "equivalent-circuit-magnetostatic", "results": {"rated_operating_point": {"rated_line_current_A": 10.0}}})",
          "equivalent-circuit-magnetostatic");
    // Two paths of two 0.8 mm wires carry the 10 A: 10 / (4 · 0.50265) = 4.9736. For the loading,
    // 60 turns make 120 conductors at 5 A per path, so 600 A over π · 0.1 m.
    EXPECT_EQ(f.row("current_density"), "4.9736");
    EXPECT_EQ(f.row("electric_loading"), "1909.8593");
    EXPECT_EQ(f.row("thermal_load"), "9498.8610");
    EXPECT_FALSE(f.rows.written(S::im_loading_section, "current_density_aux"));
    // The console has the unrounded figures, while the rows are cut to four decimals.
    EXPECT_EQ(f.rows.console, (std::vector<std::string>{
                                  "[Page5] IM (3ph) loading: I_phase=10.0  J=4.973591971621729  ac=1909.8593171027442"}));
}

TEST(ImLoading, TheFirstUsableCurrentCounts) {
    // The search goes from the phase current to the line current of rated_torque, then to the
    // rated operating point. Zero, negative, null, NaN and non-numeric entries are passed over;
    // the text "2.5" is accepted as a number.
    const struct {
        const char* rated_torque;
        const char* i_phase;
    } cases[] = {
        {R"({"I_phase_A": 0, "I_line_A": 7})", "7.0"},
        {R"({"I_phase_A": -1, "I_line_A": null})", "10.0"},
        {R"({"I_phase_A": "x", "I_line_A": "2.5"})", "2.5"},
        {R"({"I_phase_A": NaN})", "10.0"},
        {R"({})", "10.0"},
    };
    for (const auto& c : cases) {
        Fill f;
        f.services.design = three_phase_design();
        f.run(std::string(R"({"results": {"rated_torque": )") + c.rated_torque +
                  R"(, "rated_operating_point": {"rated_line_current_A": 10.0}}})",
              "equivalent-circuit-magnetostatic");
        ASSERT_EQ(f.rows.console.size(), 1u);
        // Only the start up to "J=" is compared, because the case is about which current was
        // chosen.
        const std::string start = std::string("[Page5] IM (3ph) loading: I_phase=") + c.i_phase + "  J=";
        EXPECT_EQ(f.rows.console[0].rfind(start, 0), 0u) << c.rated_torque << ": " << f.rows.console[0];
    }
    // The record's own line current comes last.
    Fill f;
    // With no motor family in the record, this solver name leads to the three-phase path.
    f.run(R"({"results": {}, "I_line_A": 3})", "FEMM (FEA)");
    ASSERT_EQ(f.rows.console.size(), 1u);
    EXPECT_EQ(f.rows.console[0].rfind("[Page5] IM (3ph) loading: I_phase=3.0  J=", 0), 0u) << f.rows.console[0];
}

TEST(ImLoading, TheKindOfRecordAndWhatIsMissing) {
    struct Case {
        const char* what;
        const char* record;
        const char* solver;
        Json design;
        const char* line;  // the console line's start
        // When this is false, the loop also requires that no row was written.
        bool shown;
        std::vector<std::pair<const char*, const char*>> rows;
    };
    Json no_bore = single_phase_design();
    no_bore.erase("StatorID");
    Json two_sizes = single_phase_design();
    // Two sizes against the single count "2" cannot be matched up, which makes the density
    // calculation throw.
    two_sizes["wire_size_main"] = "0.5, 0.8";
    // A family with a lower-case first letter goes the three-phase way, where I_main_A is not
    // considered. A missing auxiliary current prints as None and leaves its density blank. Without
    // a bore the density still comes out, but both loadings stay blank. The two failures differ in
    // timing: mismatched wires fail after the section is shown, results that are no map fail
    // before.
    const Case cases[] = {
        {"a finite-element record of a single-phase motor",
         R"({"motor_family": "Single phase Induction motor", "results": {"I_main_A": 2.0}})", "FEMM (FEA)",
         single_phase_design(), "[Page5] IM (1ph) loading: I_main=2.0  I_aux=None", true,
         {{"current_density", "5.0930"}, {"current_density_aux", ""}}},
        {"the family's first letter decides",
         R"({"motor_family": "single phase Induction motor", "results": {"I_main_A": 2.0}})", "FEMM (FEA)",
         single_phase_design(), "[Page5] IM stator loading: no 3ph current found", false, {}},
        {"no single-phase current", R"({"results": {"I_main_A": 0, "I_line_A": null}})", "equivalent-circuit-1ph",
         single_phase_design(), "[Page5] IM stator loading: no 1ph currents found", false, {}},
        {"the line current stands in for the main winding's", R"({"results": {"I_line_A": 2}})",
         "equivalent-circuit-1ph", single_phase_design(), "[Page5] IM (1ph) loading: I_main=2.0  I_aux=None", true,
         {{"current_density", "5.0930"}}},
        {"no bore: no loading", R"({"results": {"I_main_A": 2.0, "I_aux_A": 1.0}})", "equivalent-circuit-1ph", no_bore,
         "[Page5] IM (1ph) loading: I_main=2.0  I_aux=1.0", true,
         {{"current_density", "5.0930"}, {"electric_loading", ""}, {"thermal_load", ""}}},
        {"two main sizes and one count", R"({"results": {"I_main_A": 2.0, "I_aux_A": 1.0}})",
         "equivalent-circuit-1ph", two_sizes, "[Page5] IM stator loading failed: ", true,
         {{"current_density", ""}, {"current_density_aux", ""}, {"electric_loading", ""}}},
        {"results that are no map", R"({"results": [1]})", "equivalent-circuit-1ph", single_phase_design(),
         "[Page5] IM stator loading failed: ", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill f;
        f.services.design = c.design;
        f.run(c.record, c.solver);
        ASSERT_EQ(f.rows.console.size(), 1u);
        // A prefix match, since the failure cases end in a message whose wording is not fixed
        // here.
        EXPECT_EQ(f.rows.console[0].rfind(c.line, 0), 0u) << f.rows.console[0];
        EXPECT_EQ(f.rows.is_shown(S::im_loading_section), c.shown);
        for (const auto& [key, text] : c.rows) EXPECT_EQ(f.row(key), text) << key;
        if (!c.shown) { EXPECT_TRUE(f.rows.texts.empty()); }
    }
}

TEST(ImLoading, AFailurePrintsTheWireMessageAsIs) {
    Json design = single_phase_design();
    design["wire_size_main"] = "0.5, 0.8";
    std::string message;
    // The expected text is fetched from the density function itself, called with the same design,
    // current and key names, so that a change of its wording does not break this test.
    try {
        num::stator_current_density(design, 2.0, "wire_size_main", "num_wires_main", "wire_size", "num_wires");
    } catch (const std::exception& e) {
        message = e.what();
    }
    // Without this, a call that did not throw would leave an empty message to compare against.
    ASSERT_FALSE(message.empty());
    Fill f;
    f.services.design = design;
    f.run(R"({"results": {"I_main_A": 2.0}})", "equivalent-circuit-1ph");
    EXPECT_EQ(f.rows.console, (std::vector<std::string>{"[Page5] IM stator loading failed: " + message}));
}
