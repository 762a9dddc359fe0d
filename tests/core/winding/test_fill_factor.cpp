// Slot area estimate and the fill factor of coil tables.
#include <gtest/gtest.h>

#include <string>

#include "core/winding/fill_factor.h"

namespace {

using winding::_slot_area_from_params;
using winding::GetFillFactor;

// The area is the mean of the two widths times the depth, scaled by 0.95² = 0.9025: (4 + 6) / 2 x
// 10 = 50 gives 45.125. A dimension that can't be read counts as 10, so three of them give 100 x
// 0.9025 = 90.25, the slot that later tests divide by where they set no dimensions.
TEST(SlotArea, Table) {
    struct Case {
        const char* what;
        const char* data;
        double want;
    };
    // The wide body reaches 90.25 from its own widths, (4 + 16) / 2 x 10 = 100, not from the
    // defaults.
    const Case cases[] = {
        {"trapezoid", R"({"Bs1": 4, "Bs2": 6, "Hs2": 10})", 45.125},
        {"defaults", R"({})", 90.25},
        {"empty and unreadable count as 10", R"({"Bs1": "", "Bs2": "abc", "Hs2": null})", 90.25},
        {"a wide body keeps its area", R"({"Bs1": 4, "Bs2": 16, "Hs2": 10})", 90.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(_slot_area_from_params(Json::parse(c.data)), c.want, 5e-5);
    }
    // The key names are arguments, which is how the suffixed slots are measured. Were the plain
    // keys read here, all three would be absent and the result 90.25.
    EXPECT_NEAR(_slot_area_from_params(Json::parse(R"({"Bs1_a": 4, "Bs2_a": 6, "Hs2_a": 10})"), "Bs1_a", "Bs2_a",
                                       "Hs2_a"),
                45.125, 5e-5);
}

// One turn is two 0.8 mm strands, 2 x 0.50265 = 1.00531 mm², so the row of 20 turns fills 20.106 /
// 45.125 = 0.4456 of the slot.
Json three_phase(const char* layers) {
    return Json{{"Bs1", 4},          {"Bs2", 6}, {"Hs2", 10}, {"wire_size", "0.8"}, {"num_wires", "2"},
                {"num_layers", layers}, {"WindingTable", Json::array({Json{{"Phase", "Phase A"}, {"Turns", 20}}})}};
}

// Double Layer doubles the returned fill, while the value stored in the row stays that of one coil
// side. Custom counts as one layer.
TEST(FillFactor, LayerMultiplierOnlyInTheAnswer) {
    for (const auto& [layers, want] : {std::pair{"Single Layer", 0.4456}, {"Custom", 0.4456}, {"Double Layer", 0.8911}}) {
        SCOPED_TRACE(layers);
        Json d = three_phase(layers);
        const Json r = GetFillFactor(d);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NEAR(r["all"].get<double>(), want, 5e-5);
        // GetFillFactor writes into the table it is given, so the row is read from d after the
        // call.
        EXPECT_NEAR(d["WindingTable"][0]["FillFactor"].get<double>(), 0.4456, 5e-5);
    }
}

// The 30-turn row alone gives 0.668; adding both rows, 50 turns, would give 1.114. Turns may be a
// number or text within one table.
TEST(FillFactor, LargestRowNotTheSum) {
    Json d = three_phase("Single Layer");
    d["WindingTable"].push_back(Json{{"Phase", "Phase A"}, {"Turns", "30"}});
    const Json r = GetFillFactor(d);
    EXPECT_NEAR(r["all"].get<double>(), 30 * 1.00531 / 45.125, 5e-5);
    EXPECT_DOUBLE_EQ(r["all"].get<double>(), d["WindingTable"][1]["FillFactor"].get<double>());
}

TEST(FillFactor, EmptyTablesAnswerZeroWithoutOutput) {
    for (const char* data : {R"({})", R"({"WindingTable": []})", R"({"WindingTable": null})", R"({"WindingTable": ""})"}) {
        SCOPED_TRACE(data);
        Json d = Json::parse(data);
        d["wire_size"] = "x";  // never read
        testing::internal::CaptureStdout();
        const Json r = GetFillFactor(d);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(r, Json({{"all", 0.0}}));
        // Json equality takes an integer 0 as equal to 0.0, so the type needs its own check.
        EXPECT_TRUE(r["all"].is_number_float());
    }
}

// A Main row makes the table single-phase: the answer has Main and Aux instead of all, and a row
// of another phase is not counted.
TEST(FillFactor, SinglePhaseKeysAndCountedRows) {
    Json d = Json{{"wire_size", "1.0"},
                  {"wire_size_main", "1.0"},
                  {"WindingTable", Json::array({Json{{"Phase", "Main"}, {"Turns", 10}},
                                                Json{{"Phase", "Phase A"}, {"Turns", 10}}})}};
    testing::internal::CaptureStdout();
    const Json r = GetFillFactor(d);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::vector<std::string> keys;
    for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
    // The comparison is order-sensitive: Main comes first, against alphabetical order, and Aux is
    // present although no row belongs to it.
    EXPECT_EQ(keys, (std::vector<std::string>{"Main", "Aux"}));
    EXPECT_NEAR(r["Main"].get<double>(), 10 * 0.785398 / 90.25, 1e-6);
    EXPECT_EQ(r["Aux"].get<double>(), 0.0);
    EXPECT_FALSE(d["WindingTable"][1].contains("FillFactor"));

    d["WindingTable"][1]["Turns"] = "12.0";  // still converted though not counted
    EXPECT_THROW(GetFillFactor(d), std::invalid_argument);
}

// Two Main rows go through the fallback, yet the captured text must equal a single message, so a
// warning printed per row would fail.
TEST(FillFactor, MissingMainWireWarnsOnceAndFallsBack) {
    Json d = Json{{"wire_size", "0.8"},
                  {"num_wires", "2"},
                  {"wire_size_aux", "1.0"},
                  {"WindingTable", Json::array({Json{{"Phase", "Main"}, {"Turns", 20}},
                                                Json{{"Phase", "Main"}, {"Turns", 20}},
                                                Json{{"Phase", "Aux"}, {"Turns", 20}}})}};
    testing::internal::CaptureStdout();
    const Json r = GetFillFactor(d);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[WindingDesign] SPIM detected but wire_size_main missing — using legacy wire_size for both windings\n");
    // With no slot dimensions the area is 90.25: Main is 20 x 1.00531 / 90.25 = 0.2228.
    EXPECT_NEAR(r["Main"].get<double>(), 20 * 1.005310 / 90.25, 1e-6);
    // Aux takes its own size and the legacy count of 2.
    EXPECT_NEAR(r["Aux"].get<double>(), 20 * 2 * 0.785398 / 90.25, 1e-6);
}

// The same ten turns are set against different areas, so each quotient shows which slot was used.
// Strands are 1.0 mm even where no wire size is given.
TEST(FillFactor, SlotSourceByGeometry) {
    const Json main_aux = Json::array({Json{{"Phase", "Main"}, {"Turns", 10}}, Json{{"Phase", "Aux"}, {"Turns", 10}}});
    const double turn = 0.785398;  // one 1.0 mm strand
    {
        SCOPED_TRACE("custom single-phase: own main area, aux from SlotArea");
        Json d = Json{{"GeometrySource", "custom_dxf"}, {"SlotArea", 80}, {"SlotArea_m", 100},
                      {"wire_size_main", "1.0"}, {"WindingTable", main_aux}};
        const Json r = GetFillFactor(d);
        EXPECT_NEAR(r["Main"].get<double>(), 10 * turn / 100, 1e-6);
        EXPECT_NEAR(r["Aux"].get<double>(), 10 * turn / 80, 1e-6);
    }
    {
        SCOPED_TRACE("custom without SlotArea gives 0");
        Json d = Json{{"GeometrySource", "custom_dxf"}, {"WindingTable", Json::array({Json{{"Turns", 10}}})}};
        // A drawn slot of unknown area answers 0 instead of dividing by it or falling back to the
        // 10 mm defaults.
        EXPECT_EQ(GetFillFactor(d)["all"].get<double>(), 0.0);
        EXPECT_EQ(d["WindingTable"][0]["FillFactor"].get<double>(), 0.0);
    }
    {
        SCOPED_TRACE("ceiling fan, single-phase: main and aux slots");
        Json d = Json{{"MotorType", "Ceiling fan stator Induction motor (PSC)"},
                      {"Bs1_m", 4}, {"Bs2_m", 6}, {"Hs2_m", 10}, {"wire_size_main", "1.0"}, {"WindingTable", main_aux}};
        const Json r = GetFillFactor(d);
        EXPECT_NEAR(r["Main"].get<double>(), 10 * turn / 45.125, 1e-6);
        // No auxiliary dimensions are given, so this slot takes the defaults and not the main
        // slot's 45.125.
        EXPECT_NEAR(r["Aux"].get<double>(), 10 * turn / 90.25, 1e-6);
    }
    {
        SCOPED_TRACE("ceiling fan, three-phase rows: the auxiliary slot");
        Json d = Json{{"MotorType", "Ceiling fan stator Induction motor (PSC)"},
                      {"Bs1_a", 4}, {"Bs2_a", 6}, {"Hs2_a", 10},
                      {"WindingTable", Json::array({Json{{"Phase", "Phase A"}, {"Turns", 10}},
                                                    Json{{"Phase", "Phase B"}, {"Turns", 10}}})}};
        // Reading the plain keys instead would find none and give half this fill, 0.087 for 0.174.
        EXPECT_NEAR(GetFillFactor(d)["all"].get<double>(), 10 * turn / 45.125, 1e-6);
    }
}

// Rows are converted and written in order, so a failure part way leaves the table partly filled.
// Text such as 12.0 is refused even though its value is whole.
TEST(FillFactor, BadCellsFailAtTheirRow) {
    for (const char* turns : {R"("12.5")", R"("12.0")", R"("")", "null"}) {
        SCOPED_TRACE(turns);
        Json d = three_phase("Single Layer");
        d["WindingTable"].push_back(Json{{"Phase", "Phase A"}, {"Turns", Json::parse(turns)}});
        EXPECT_THROW(GetFillFactor(d), std::invalid_argument);
        EXPECT_TRUE(d["WindingTable"][0].contains("FillFactor"));  // rows before keep theirs
    }
    Json d = three_phase("Single Layer");
    d["num_wires"] = "2, 3";  // lengths differ: before any row changes
    EXPECT_THROW(GetFillFactor(d), std::invalid_argument);
    EXPECT_FALSE(d["WindingTable"][0].contains("FillFactor"));
    // A row that is not an object is refused before the first row is written, unlike a bad Turns
    // cell, which is met only when its row is reached.
    Json bad = three_phase("Single Layer");
    bad["WindingTable"].push_back(7);
    EXPECT_THROW(GetFillFactor(bad), std::invalid_argument);
    EXPECT_FALSE(bad["WindingTable"][0].contains("FillFactor"));
}

}  // namespace
