/*
 * Runs finite-element records through the row population and checks the texts, which groups appear
 * at all, and how far a malformed record gets. Fill starts with a complete cage project that a
 * test may alter before calling run. Supply, material and cage rows are filled even from a record
 * without results; the other groups depend on what the results hold. Unlike an absent group, a
 * value of the wrong type ends the run with an exception, and the rows written before it remain.
 */
#include <gtest/gtest.h>

#include <string>

#include "im_rows.hpp"

namespace {

using namespace imtest;
using results::im::_populate_im_fea_results;

// The rotor of the cage tests as page 2 leaves it: texts.
Json cage_project() {
    // The empty line voltage is deliberate input: it makes the rated voltage of 400 the one shown.
    // The rotor diameters 100 and 90 average to the 95 mm ring diameter that the cage tests set
    // directly.
    return Json{{"NumPoles", "4"},     {"NumSlots_r", "28"},       {"Hs1_r", "1"},           {"Hs2_r", "10"},
                {"Bs0_r", "1.5"},      {"Bs1_r", "3.5"},           {"Bs2_r", "2"},           {"EndRingHeight", "10"},
                {"EndRingThickness", "8"}, {"RotorOD", "100"},      {"RotorID", "90"},        {"Corelength", "100"},
                {"RotorBar", "Aluminium"}, {"Line_Voltage_V", ""},  {"Rated_Voltage_LL", "400"}};
}

struct Fill {
    Rows rows;
    Services services;
    // The project is set here so that a test can change or erase single keys before its run.
    Fill() { services.project = cage_project(); }
    void run(const std::string& record) { _populate_im_fea_results(parse(record), rows, services); }
    std::string cage(const char* key) const { return rows.at(S::im_fea_cage_section, key); }
};

}  // namespace

TEST(ImFea, ARecordWithoutResultsFillsSupplyMaterialAndCage) {
    Fill f;
    // The raw string needs its own delimiter because the solver name contains a parenthesis
    // followed by a quote, which would end a plain one.
    f.run(R"j({"solver": "FEMM (FEA)", "supply_freq_Hz": 50})j");
    EXPECT_EQ(f.rows.at(S::im_fea_supply_section, "supply_freq"), "50.0000");
    EXPECT_EQ(f.rows.at(S::im_fea_supply_section, "line_voltage"), "400.0000");
    EXPECT_EQ(f.rows.at(S::im_fea_supply_section, "connection"), "");
    EXPECT_EQ(f.rows.at(S::im_fea_supply_section, "sync_speed"), "1500.0000");
    EXPECT_EQ(f.rows.at(S::im_fea_supply_section, "pole_pairs"), "2.0000");
    EXPECT_EQ(f.rows.count(S::im_fea_material_section), 6u);  // weights only: no names in an empty map
    EXPECT_EQ(f.cage("num_bars"), "28.0000");
    // 30 mm² of trapezoids plus π/2 for the half circle.
    EXPECT_EQ(f.cage("bar_area"), "31.5708");
    EXPECT_EQ(f.cage("er_area"), "80.0000");
    EXPECT_EQ(f.cage("er_dia"), "95.0000");  // (100 + 90) / 2
    EXPECT_EQ(f.cage("sigma_bar"), "33.3000");
    EXPECT_EQ(f.cage("er_correction"), "1.4248");
    EXPECT_EQ(f.cage("sigma_eff"), "23.3724");
    // Groups without data get no rows at all, not rows of zeros.
    for (ImSection s : {S::im_fea_ec_section, S::im_fea_nl_section, S::im_fea_lr_section, S::im_fea_rated_section,
                        S::im_fea_ts_section, S::im_fea_loss_section, S::im_fea_highlights_section})
        EXPECT_EQ(f.rows.count(s), 0u);
    EXPECT_EQ(f.rows.console, (std::vector<std::string>{"  \u2192 IM FEA sections populated"}));
}

TEST(ImFea, CageFromTheProjectAndTheWeights) {
    struct Case {
        const char* what;
        // A null value means that the key is erased from the project; other values replace or add
        // the key.
        Json project_edit;
        const char* weights;
        // A null text marks a row to be looked up in the supply section instead of the cage, with
        // 1.0000 expected.
        std::vector<std::pair<const char*, const char*>> rows;
    };
    // Leaving out one ring dimension drops the 10 · 8 product for 1.2 bar sections: 1.2 · 31.5708
    // = 37.8850. The weights' ring figures win over the project's, but a derived diameter of zero
    // gives way to the mean of 95. The material is matched without regard to case. The floor area
    // shows in scientific form, as four decimals would turn 1e-06 into 0.0000.
    const Case cases[] = {
        {"one ring dimension missing", Json{{"EndRingThickness", nullptr}}, "{}", {{"er_area", "37.8850"}}},
        {"the weights' ring", Json::object(),
         R"({"EndRing_Area_mm2_derived": 96, "EndRing_MeanDia_mm_derived": 77, "bar_material": "COPPER"})",
         {{"er_area", "96.0000"}, {"er_dia", "77.0000"}, {"sigma_bar", "58.0000"}}},
        {"a zero derived diameter", Json::object(), R"({"EndRing_MeanDia_mm_derived": 0})", {{"er_dia", "95.0000"}}},
        {"no bars", Json{{"NumSlots_r", nullptr}}, "{}",
         {{"num_bars", "0.0000"}, {"er_correction", "1.0000"}, {"sigma_eff", "33.3000"}}},
        {"no slot", Json{{"Hs1_r", nullptr}, {"Hs2_r", nullptr}, {"Bs0_r", nullptr}, {"Bs1_r", nullptr}, {"Bs2_r", nullptr}},
         "{}", {{"bar_area", "1.00e-06"}}},
        {"an empty pole count is two poles", Json{{"NumPoles", ""}}, "{}",
         {{"pole_pairs", nullptr}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill f;
        for (auto it = c.project_edit.begin(); it != c.project_edit.end(); ++it)
            if (it.value().is_null()) f.services.project.erase(it.key());
            else f.services.project[it.key()] = it.value();
        f.run(std::string(R"({"supply_freq_Hz": 50, "results": {"material_weights": )") + c.weights + "}}");
        for (const auto& [key, text] : c.rows)
            if (text) EXPECT_EQ(f.cage(key), text) << key;
            else EXPECT_EQ(f.rows.at(S::im_fea_supply_section, key), "1.0000");
    }
}

TEST(ImFea, TestsCircuitAndTheCurveAtFourPercentSlip) {
    Fill f;
    // The breakdown ratio is taken against this torque: 30 / 10 = 3. The 12 Nm of the rated curve
    // point would give 2.5.
    f.services.project["Rated_Torque_Nm"] = "10";
    // Lists of different length, an empty one and a NaN share this curve, so the checks show both
    // the choice of index and the treatment of gaps.
    f.run(R"({"supply_freq_Hz": 50, "results": {
        "equivalent_circuit": {"Rs_ohm": 0.5, "Lm_H": 0.2},
        "no_load": {"I_noload_A": 5, "fea_result": {"P_stator_cu_W": 40}},
        "locked_rotor": {"I_LR_A": 30, "torque_Nm": 25},
        "torque_slip_curve": {"slip": [1.0, 0.05, 0.03, 0.01], "torque_Nm": [25, 12, 9, 3],
                              "P_in_W": [100, 2000, 1500], "P_out_W": [0, 1800, 1600], "efficiency": [0, 90, 91.5, NaN],
                              "P_cu_rotor_W": [9, 8, 7, 6], "P_stator_cu_W": [], "P_cu_stator_W": [1, 2, 3, 4], "P_fw_W": 12.5,
                              "breakdown": {"torque_Nm": 30, "slip": 0.2, "speed_rpm": 1200},
                              "starting": {"torque_Nm": 25, "current_A": 21}}}})");
    EXPECT_EQ(f.rows.at(S::im_fea_ec_section, "Rs"), "0.5000");
    EXPECT_EQ(f.rows.at(S::im_fea_ec_section, "R2"), "0.0000");  // no goodness of fit
    EXPECT_EQ(f.rows.at(S::im_fea_nl_section, "nl_cu_loss"), "40.0000");
    // Locked-rotor over no-load current, 30 / 5.
    EXPECT_EQ(f.rows.at(S::im_fea_lr_section, "lr_Istar"), "6.0000");
    // 0.05 and 0.03 lie equally far from 0.04: the earlier point is the rated one.
    const auto rated = [&](const char* key) { return f.rows.at(S::im_fea_rated_section, key); };
    EXPECT_EQ(rated("rated_slip"), "0.0500");
    EXPECT_EQ(rated("rated_torque"), "12.0000");
    EXPECT_EQ(rated("rated_P_rotor"), "8.0000");
    EXPECT_EQ(rated("rated_pf"), "0.0000");  // no list
    EXPECT_EQ(f.rows.at(S::im_fea_ts_section, "fea_ts_fl_slip"), "0.0500");
    EXPECT_EQ(f.rows.at(S::im_fea_ts_section, "fea_ts_start_I"), "21.0000");
    const auto loss = [&](const char* key) { return f.rows.at(S::im_fea_loss_section, key); };
    EXPECT_EQ(loss("fea_P_cu_s"), "2.0000");  // the empty list gives way to the other name
    EXPECT_EQ(loss("fea_P_fw"), "12.5000");
    // Index 1 gives 2000 − 1800 = 200 W; the 12.5 W of friction is not added to it.
    EXPECT_EQ(loss("fea_P_loss"), "200.0000");
    EXPECT_EQ(loss("fea_P_core"), "0.0000");
    const auto hi = [&](const char* key) { return f.rows.at(S::im_fea_highlights_section, key); };
    // The maximum runs over the whole curve, not the rated point, and passes over the NaN.
    EXPECT_EQ(hi("max_eff"), "91.5000");
    EXPECT_EQ(hi("bd_torque_ratio"), "3.0000");
    EXPECT_EQ(hi("bd_speed"), "1200.0000");
}

TEST(ImFea, GroupsThatAreSkippedOrMalformed) {
    {
        Fill f;
        // An error entry skips the circuit even though a resistance is present, and an empty map
        // or slip list skips its group. With no no-load current to divide by, the current ratio
        // shows zero.
        f.run(R"({"results": {"equivalent_circuit": {"error": "fit failed", "Rs_ohm": 1}, "no_load": {},
                              "locked_rotor": {"I_LR_A": 30}, "torque_slip_curve": {"slip": []}}})");
        EXPECT_EQ(f.rows.count(S::im_fea_ec_section), 0u);
        EXPECT_EQ(f.rows.count(S::im_fea_nl_section), 0u);
        EXPECT_EQ(f.rows.at(S::im_fea_lr_section, "lr_Istar"), "0.0000");
        EXPECT_EQ(f.rows.count(S::im_fea_rated_section), 0u);
        EXPECT_EQ(f.rows.console.size(), 1u);
    }
    const struct {
        const char* what;
        const char* results;
        // Together these pin the order of writing: supply, material, cage, then the test groups,
        // then the curve. Moving a section in the population changes the expected values here.
        ImSection last;  // the last section written before the failure
    } cases[] = {
        {"a text slip", R"({"locked_rotor": {"I_LR_A": 1}, "torque_slip_curve": {"slip": [0.1, "x"]}})",
         S::im_fea_lr_section},
        {"a curve list that is a number", R"({"torque_slip_curve": {"slip": [0.1], "torque_Nm": 5}})",
         S::im_fea_cage_section},
        {"a circuit that is a list", R"({"equivalent_circuit": [1]})", S::im_fea_cage_section},
        {"weights that are null", R"({"material_weights": null})", S::im_fea_supply_section},
        {"a bar material that is no name", R"({"material_weights": {"bar_material": 5}})",
         S::im_fea_material_section},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fill f;
        EXPECT_THROW(f.run(std::string(R"({"results": )") + c.results + "}"), std::runtime_error);
        ASSERT_FALSE(f.rows.order.empty());
        // rfind with position 0 matches only at the start, so this asks whether the last recorded
        // entry begins with the section's name.
        EXPECT_EQ(f.rows.order.back().rfind(results::im_section_name(c.last), 0), 0u) << f.rows.order.back();
        // The closing console line comes after the sections, so a failed run must not print it.
        EXPECT_TRUE(f.rows.console.empty());
    }
    // Both texts can be read as floating-point numbers but give no whole pole count. The failure
    // comes before the first row is written.
    for (const char* poles : {"inf", "nan"}) {
        Fill f;
        f.services.project["NumPoles"] = poles;
        EXPECT_THROW(f.run("{}"), std::runtime_error) << poles;
        EXPECT_TRUE(f.rows.texts.empty());
    }
}
