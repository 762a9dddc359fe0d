// Resistivity lookup against a fixture library, and phase resistance from coil tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "../materials/materials_fixture.hpp"
#include "core/infra/text_form.hpp"
#include "core/winding/resistance.h"

namespace {

using winding::_get_winding_resistivity;
using winding::GetResistance;

constexpr const char* kLib = R"({"steel": [], "magnet": [], "winding": [
  {"name": "Copper", "conductivity": 58},
  {"name": "HotCopper", "conductivity": 58, "temp_coeff_resistance": 0.00393},
  {"name": "NullRef", "conductivity": 58, "temp_coeff_resistance": 0.00393, "temp_coeff_ref_temp": null},
  {"name": "RefAt75", "conductivity": 58, "temp_coeff_resistance": 0.00393, "temp_coeff_ref_temp": 75},
  {"name": "Aluminium", "conductivity": null},
  {"name": "Zero", "conductivity": "0.0"}
]})";

class Resistivity : public materials_test::ResourceFolder {};

TEST_F(Resistivity, LibraryRecordsAndNameRule) {
    write_lib(kLib);
    struct Case {
        const char* name;
        double temperature;
        double want;
    };
    // Every answer holds at the temperature asked: a record with its own coefficient and
    // reference, else the coefficient of the metal its name makes plain (copper's for any
    // other); without a usable record, aluminium 2.65e-08 or copper 1.72e-08 at 20 °C.
    const double al75 = 2.65e-08 * (1 + 0.00403 * 55), cu75 = 1.72e-08 * (1 + 0.00393 * 55);
    const Case cases[] = {
        {"Copper", 20.0, 1.0 / 58e6},
        {"Copper", 75.0, 1.0 / 58e6 * (1 + 0.00393 * 55)},  // no coefficient: copper's
        {"HotCopper", 75.0, 2.0968103e-08},                   // reference 20 °C when the key is absent
        {"NullRef", 75.0, 2.0968103e-08},                     // ... and when it is null
        {"RefAt75", 75.0, 1.0 / 58e6},
        {"RefAt75", 20.0, 1.0 / 58e6 * (1 - 0.00393 * 55)},
        {"Aluminium", 20.0, 2.65e-08},  // matched, null conductivity: the name tells
        {"Aluminium", 75.0, al75},
        {"Zero", 20.0, 1.72e-08},       // a zero conductivity tells nothing
        {"Zero", 75.0, cu75},
        {"Aluminum wire", 75.0, al75},  // unmatched, name rule
        {"AL-99", 75.0, al75},
        {"Cu ETP", 75.0, cu75},
        {" Copper ", 20.0, 1.0 / 58e6},
        {"copper", 20.0, 1.72e-08},
        {"ALUMINIUM", 20.0, 2.65e-08},
        {"Brass", 75.0, cu75},
        {"Alnico", 20.0, 1.72e-08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.temperature));
        EXPECT_NEAR(_get_winding_resistivity(c.name, c.temperature), c.want, 1e-15);
    }
    using winding::ConductorSource;
    EXPECT_EQ(winding::resolve_conductor("HotCopper", 75).source, ConductorSource::Record);
    EXPECT_EQ(winding::resolve_conductor("Aluminium", 75).source, ConductorSource::Aluminium);
    EXPECT_EQ(winding::resolve_conductor("Cu ETP", 75).source, ConductorSource::Copper);
    EXPECT_EQ(winding::resolve_conductor("Brass", 75).source, ConductorSource::Unknown);
    EXPECT_EQ(winding::resolve_conductor("", 75).source, ConductorSource::Unknown);
}

TEST_F(Resistivity, UnreadableLibraryLeavesTheNameRule) {
    for (const auto& [name, want] : {std::pair{"Copper", 1.72e-08}, {"Aluminium", 2.65e-08}, {"alum", 2.65e-08}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(_get_winding_resistivity(name), want);  // no file
    }
    write_lib("{not json");
    EXPECT_EQ(_get_winding_resistivity("Aluminium"), 2.65e-08);
    write_lib(R"({"winding": {"name": "Aluminium"}})");  // wrong shape
    EXPECT_EQ(_get_winding_resistivity("Aluminium"), 2.65e-08);
    write_lib(R"({"winding": [{"name": 5}]})");  // a record name that is no text
    EXPECT_EQ(_get_winding_resistivity("Copper"), 1.72e-08);
    write_lib(R"({"winding": [{"name": "Brass", "conductivity": "abc"}]})");
    EXPECT_EQ(winding::resolve_conductor("Brass", 20).source, winding::ConductorSource::Unknown);
}

Json coil(const char* phase, Json turns) { return Json{{"Phase", phase}, {"Turns", std::move(turns)}}; }

// Rows without slots span a pole pitch: 52.36 mm on the 100 mm bore with six poles.
Json example() {
    return Json{{"Corelength", 100}, {"de_overhang", 10}, {"nde_overhang", 10}, {"StatorID", 100},
                {"NumPoles", 6},     {"NumSlots", 36},    {"wire_size", "1.0"}, {"num_wires", "1"}};
}

class PhaseResistance : public materials_test::ResourceFolder {};

TEST_F(PhaseResistance, WorkedExample) {
    Json d = example();
    d["parallel_paths"] = 2;
    d["WindingTable"] = Json::array({coil("Phase A", 10), coil("Phase A", "10")});
    testing::internal::CaptureStdout();
    const Json r = GetResistance(d);
    const std::string out = testing::internal::GetCapturedStdout();
    const double coil_r = 1.72e-08 * 10 * 0.3447198 / 7.853982e-07;
    EXPECT_NEAR(coil_r, 0.0754927, 1e-7);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_NEAR(r["Phase A"].get<double>(), 0.0377463, 1e-7);
    for (const Json& row : d["WindingTable"]) {
        ASSERT_TRUE(row["Resistance_Coil"].is_number_float());
        EXPECT_NEAR(row["Resistance_Coil"].get<double>(), 0.0754927, 1e-7);
    }
    const std::string line = infra::format_real(d["WindingTable"][0]["Resistance_Coil"].get<double>());
    EXPECT_EQ(out, line + "\n" + line + "\n");
}

TEST_F(PhaseResistance, OrderEmptyPhaseAndMissingTurns) {
    Json d = example();
    d["WindingTable"] = Json::array({coil("Phase B", 10), Json{{"Turns", 5}}, Json{{"Phase", "Phase A"}}, coil("Phase B", 10)});
    testing::internal::CaptureStdout();
    const Json r = GetResistance(d);
    testing::internal::GetCapturedStdout();
    std::vector<std::string> keys;
    for (auto it = r.begin(); it != r.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"Phase B", "", "Phase A"}));
    EXPECT_EQ(r["Phase A"].get<double>(), 0.0);
    EXPECT_TRUE(d["WindingTable"][2]["Resistance_Coil"].is_number_float());
    EXPECT_NEAR(r["Phase B"].get<double>(), 2 * 0.0754927, 2e-7);
}

TEST_F(PhaseResistance, SinglePhaseOwnMaterialsAndWires) {
    Json d = example();
    d["Winding_Main"] = "Copper";
    d["Winding_Aux"] = "Aluminium";
    d["wire_size_aux"] = "0.5, 0.5";  // own wire for aux, main falls back to wire_size
    d["num_wires_aux"] = "2, 2";
    d["WindingTable"] = Json::array({coil("Aux", 10), coil("Main", 10)});
    write_lib(R"({"winding": []})");  // holds neither name
    testing::internal::CaptureStdout();
    const Json r2 = GetResistance(d);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::vector<std::string> keys;
    for (auto it = r2.begin(); it != r2.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"Aux", "Main"}));
    const double turn = 0.3447198;
    const double area_aux = 4 * 3.14159265358979 * 0.00025 * 0.00025;
    EXPECT_NEAR(r2["Main"].get<double>(), 1.72e-08 * 10 * turn / 7.853982e-07, 1e-7);
    EXPECT_NEAR(r2["Aux"].get<double>(), 2.65e-08 * 10 * turn / area_aux, 1e-6);
}

TEST_F(PhaseResistance, LegacyWindingWarnedOnceAuxKeepsItsOwn) {
    write_lib(R"({"winding": []})");
    Json d = example();
    d["Winding"] = "Copper";
    d["Winding_Aux"] = "Aluminium";
    d["WindingTable"] = Json::array({coil("Main", 10), coil("Main", 10), coil("Aux", 10)});
    testing::internal::CaptureStdout();
    const Json r = GetResistance(d);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[WindingDesign] SPIM detected but Winding_Main missing — using legacy Winding for both windings\n");
    EXPECT_NEAR(r["Aux"].get<double>() / (r["Main"].get<double>() / 2), 2.65 / 1.72, 1e-12);
}

TEST_F(PhaseResistance, AuxOnlyTableIsThreePhase) {
    write_lib(R"({"winding": []})");
    Json d = example();
    d["Winding"] = "Copper";
    d["Winding_Aux"] = "Aluminium";          // ignored on this path
    d["wire_size_aux"] = "0.1";              // likewise
    d["WindingTable"] = Json::array({coil("Aux", 10), coil("Aux", 10)});
    testing::internal::CaptureStdout();
    const Json r = GetResistance(d);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
    EXPECT_NEAR(r["Aux"].get<double>(), 2 * 0.0754927, 2e-7);
}

Json span_row(const char* phase, int in, int out) {
    return Json{{"Phase", phase}, {"in slot", in}, {"Out slot", std::to_string(out)}, {"Turns", "10"}};
}

// Tooth-coil and distributed windings on the 100 mm bore, 100 mm stack, 10 mm overhangs,
// 10 turns of 1 mm copper per coil: the end turns of each coil cross its own span. Hand
// values from 2 (0.12 m + pi 0.1 m s / Q) 10 turns 1.72e-8 / 7.853982e-7 per coil.
TEST_F(PhaseResistance, EndTurnsSpanEachCoil) {
    const auto table = [](int slots, int span, int coils_per_phase, bool reverse_every_other) {
        Json t = Json::array();
        const char* phases[3] = {"Phase A", "Phase B", "Phase C"};
        for (int k = 0; k < 3 * coils_per_phase; ++k) {
            const int in = k % slots + 1, out = (k + span) % slots + 1;
            const bool rev = reverse_every_other && k % 2 == 1;
            t.push_back(span_row(phases[k / coils_per_phase], rev ? out : in, rev ? in : out));
        }
        return t;
    };
    const struct {
        const char* what;
        int slots, poles;
        Json rows;
        double phase_ohm;
    } cases[] = {
        // 26.18 mm arc; the old NumPoles/NumSlots bore arc was 261.8 mm (+161 %).
        {"12 slots 10 poles, tooth coils", 12, 10, table(12, 1, 4, true), 0.2561040},
        // 34.91 mm; slot 9 to slot 1 spans one slot across the wrap.
        {"9 slots 8 poles, tooth coils", 9, 8, table(9, 1, 3, false), 0.2035447},
        // 78.54 mm, a full pole pitch (the old arc 34.91 mm, -22 %).
        {"36 slots 4 poles, full pitch", 36, 4, table(36, 9, 6, false), 0.5217560},
        {"36 slots 6 poles, 5/6 pitch", 36, 6, table(36, 5, 12, true), 0.8600453},
        {"36 slots 6 poles, full pitch", 36, 6, table(36, 6, 12, false), 0.9059119},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json d = example();
        d["NumSlots"] = c.slots;
        d["NumPoles"] = std::to_string(c.poles);
        d["WindingTable"] = c.rows;
        testing::internal::CaptureStdout();
        const Json r = GetResistance(d);
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(r.size(), 3u);
        for (const char* p : {"Phase A", "Phase B", "Phase C"}) EXPECT_NEAR(r[p].get<double>(), c.phase_ohm, 1e-7) << p;
    }

    // Full pitch with NumPoles squared equal to NumSlots: the bore arc of NumPoles slot
    // pitches, to the last digit.
    Json d = example();
    d["WindingTable"] = table(36, 6, 12, false);
    testing::internal::CaptureStdout();
    const Json r = GetResistance(d);
    testing::internal::GetCapturedStdout();
    const double turn = 2.0 * (0.1 + 0.01 + 0.01 + 3.141592653589793 * 0.1 * (6.0 / 36.0));
    const double coil_r = 1.72e-08 * 10 * turn / (3.141592653589793 * 0.0005 * 0.0005);
    EXPECT_EQ(d["WindingTable"][0]["Resistance_Coil"].get<double>(), coil_r);

    // A row with one slot cell empty spans a pole pitch; a slot that is no number fails.
    d["NumPoles"] = 4;
    d["WindingTable"] = Json::array({span_row("Phase A", 1, 2), span_row("Phase A", 1, 2)});
    d["WindingTable"][1]["Out slot"] = "";
    testing::internal::CaptureStdout();
    const Json mixed = GetResistance(d);
    testing::internal::GetCapturedStdout();
    const double per_turn = 1.72e-08 * 10 / 7.853982e-07;
    EXPECT_NEAR(mixed["Phase A"].get<double>(), per_turn * (2 * (0.12 + 0.0087266) + 2 * (0.12 + 0.0785398)), 1e-6);
    d["WindingTable"][1]["Out slot"] = "two";
    testing::internal::CaptureStdout();
    EXPECT_THROW(GetResistance(d), std::invalid_argument);
    testing::internal::GetCapturedStdout();
    d["NumSlots"] = -36;
    testing::internal::CaptureStdout();
    EXPECT_THROW(GetResistance(d), std::invalid_argument);
    testing::internal::GetCapturedStdout();
}

TEST_F(PhaseResistance, BadInputFails) {
    struct Case {
        const char* what;
        const char* patch;  // merged into the example with one 10-turn row
    };
    const Case cases[] = {
        {"NumSlots as a fraction text", R"({"NumSlots": "24.0"})"},
        {"NumSlots empty", R"({"NumSlots": ""})"},
        {"NumSlots zero", R"({"NumSlots": 0})"},
        {"fractional Turns", R"({"WindingTable": [{"Phase": "A", "Turns": "2.5"}]})"},
        {"strand diameter 0", R"({"wire_size": "0"})"},
        {"parallel_paths 0", R"({"parallel_paths": 0})"},
        {"NumPoles a word", R"({"NumPoles": "four"})"},
        {"table not a list", R"({"WindingTable": {"Phase": "A"}})"},
        {"row not a record", R"({"WindingTable": [[1, 2]]})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json d = example();
        d["WindingTable"] = Json::array({coil("A", 10)});
        d.merge_patch(Json::parse(c.patch));
        bool threw = false;
        testing::internal::CaptureStdout();
        try {
            GetResistance(d);
        } catch (const std::exception&) {
            threw = true;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(threw) << out;
    }
}

TEST_F(PhaseResistance, EmptyTableStillReadsWiresAndPartialRowsKeepValues) {
    Json d = example();
    d["parallel_paths"] = 0;
    d["WindingTable"] = Json::array();
    EXPECT_EQ(GetResistance(d), Json::object());

    d["wire_size"] = "0.5, x";
    try {
        GetResistance(d);
        ADD_FAILURE() << "a malformed wire field must fail";
    } catch (const std::invalid_argument& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Wire size field contains a non-numeric value: ", 0), 0u) << e.what();
    }

    Json p = example();
    p["WindingTable"] = Json::array({coil("A", 10), coil("A", "x")});
    testing::internal::CaptureStdout();
    EXPECT_THROW(GetResistance(p), std::invalid_argument);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(p["WindingTable"][0].contains("Resistance_Coil"));
    EXPECT_FALSE(p["WindingTable"][1].contains("Resistance_Coil"));
}

}  // namespace

// Twelve identical coils of pitch 9 a phase (36 slots, 4 poles, double layer in 60-degree
// belts), written as a user may write the coils that wrap past the last slot: wrapped to
// slots 1 to 9, past it as 37 to 45, or with in and out swapped. Each coil's end turns
// cross its own 9 slots, so the three phases come out alike to the last digits.
TEST_F(PhaseResistance, IdenticalCoilsWhicheverSlotsTheyWrapAcross) {
    const char* belts[6] = {"Phase A", "Phase C", "Phase B", "Phase A", "Phase C", "Phase B"};
    for (const char* way : {"wrapped", "past the last slot", "swapped"}) {
        SCOPED_TRACE(way);
        Json d = example();
        d["NumPoles"] = 4;
        d["WindingTable"] = Json::array();
        for (int k = 1; k <= 36; ++k) {
            int in = k, out = k + 9;
            if (out > 36 && std::string(way) != "past the last slot") out -= 36;
            if (std::string(way) == "swapped" && out < in) std::swap(in, out);
            d["WindingTable"].push_back(span_row(belts[((k - 1) / 3) % 6], in, out));
        }
        testing::internal::CaptureStdout();
        const Json r = GetResistance(d);
        testing::internal::GetCapturedStdout();
        // 12 coils of 10 turns, 2 (0.12 m + pi 0.1 m 9/36) a turn.
        const double phase = 12 * 1.72e-08 * 10 * 2 * (0.12 + 3.141592653589793 * 0.1 * 9 / 36) /
                             (3.141592653589793 * 0.0005 * 0.0005);
        for (const char* p : {"Phase A", "Phase B", "Phase C"}) EXPECT_NEAR(r[p].get<double>(), phase, 1e-9) << p;
    }
}
