/*
 * Checks the masses of a motor's steel, magnets and winding, the rotor inertia and the voltage
 * figures reported beside them. Steel and magnet masses come from a FEMM session that is recorded
 * and answered with set replies, so the tests can compare both the commands sent and the numbers
 * worked out from the replies. The winding mass needs no session: it follows from the coil table,
 * the slot and pole counts and the wire fields. Densities and stacking factors are looked up in a
 * material library that some tests write into the fixture's folder first, with defaults expected
 * where a name isn't found.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/modelprep/prepare.hpp"
#include "core/pmsm/material_weights.hpp"
#include "core/winding/resistance.h"
#include "driver_fixture.hpp"
#include "pmsm_test_support.hpp"

namespace {

using pmsmtest::example_design;

class Weights : public pmsmtest::DriverFixture {};

// Turns a raised exception into its text. If nothing is raised the marker comes back instead, so a
// missing failure shows up as a text mismatch.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}

TEST_F(Weights, SendsOneSolveOfACopyAndTheIntegralsOfThreeGroups) {
    const Json data = example_design();
    const Json w = pmsm::materialweightPMSM(data);
    // The session must be closed again on the normal path; only a failure leaves it open, as a
    // later test shows.
    EXPECT_FALSE(femm::default_client().is_open());

    // What the boundary set-up sends, on a connection of its own.
    std::vector<std::string> boundary;
    {
        // The scope ends this recording before the weights' own commands are checked, so the two
        // stay apart.
        femm::ScopedRecording alone;
        femm::openfemm(1);
        modelprep::AddBoundaryCondition(data);
        // The list is copied before `closefemm`, so nothing sent on closing gets in. The first
        // command is skipped because it isn't wanted in the middle of the expected sequence.
        const auto all = alone.last()->commands();
        boundary.assign(all.begin() + 1, all.end());
        femm::closefemm();
    }
    std::vector<std::string> expected = {"setcurrentdirectory(\"" + dir() + "\")", "open(\"temp_wdg.FEM\")"};
    expected.insert(expected.end(), boundary.begin(), boundary.end());
    // The order matters: the changed air goes into a file of another name before the solve, so
    // `temp_wdg.FEM` keeps its contents. In FEMM, property 4 is the source current density in
    // MA/m², so 1e-06 means 1 A/m² and the current through the air equals its area in m².
    for (const char* c : {"mi_modifymaterial(\"Air\",4,1e-06)", "mi_saveas(\"temp_material_weight.FEM\")",
                          "mi_analyze(1)", "mi_loadsolution()"})
        expected.emplace_back(c);
    // For each group the integrals are volume (10), cross-section area (5) and total current (7),
    // which here gives the air area. Clearing the selection afterwards keeps one group's blocks
    // out of the next group's integrals.
    for (const char* g : {"1", "2", "21"}) {
        expected.push_back(std::string("mo_groupselectblock(") + g + ")");
        for (const char* c : {"mo_blockintegral(10)", "mo_blockintegral(5)", "mo_blockintegral(7)", "mo_clearblock()"})
            expected.emplace_back(c);
    }
    // One connection in all means one solve serves the three groups; the assertion also guards the
    // index below.
    ASSERT_EQ(connections().size(), 1u);
    EXPECT_EQ(connections()[0], expected);
    // No library: the stacking factor of laminations in general.
    EXPECT_EQ(w["stator_weight"], 0.0007 * 7650.0 * 0.97);
    EXPECT_EQ(w["rotor_weight"], 0.0006 * 7650.0 * 0.97);
    // The inertia takes the rotor steel and the magnets together, 4.4523 + 0.228 = 4.6803 kg. The
    // magnets get no stacking factor.
    EXPECT_EQ(w["rotor_inertia"], pmsm::rotor_inertia(0.0006 * 7650.0 * 0.97 + 0.00003 * 7600.0, 98, 0));
}

TEST_F(Weights, AirInTheWeighedGroupsIsLeftOut) {
    // Group 1: a tenth of its area is air; group 2: a quarter; the magnets none.
    femm::ScopedRecording air([](femm::RecordingEndpoint& ep) {
        // Each reply is used once, so the order in these lists is the order of the groups: stator,
        // rotor, magnets.
        for (const char* v : {"[0.0007]", "[0.0006]", "[3e-05]"})
            ep.answer_text("mo_blockintegral(10)", v, femm::RecordingEndpoint::Times::Once);
        for (const char* v : {"[0.014]", "[0.012]", "[0.0006]"})
            ep.answer_text("mo_blockintegral(5)", v, femm::RecordingEndpoint::Times::Once);
        // Air share is this reply over the area reply: 0.0014 / 0.014 = 0.1 leaves 0.9 of the
        // stator volume, and 0.003 / 0.012 = 0.25 leaves 0.75 of the rotor's.
        for (const char* v : {"[0.0014]", "[0.003]", "[0]"})
            ep.answer_text("mo_blockintegral(7)", v, femm::RecordingEndpoint::Times::Once);
    });
    const Json w = pmsm::materialweightPMSM(example_design());
    EXPECT_DOUBLE_EQ(w["stator_weight"].get<double>(), 0.0007 * 0.9 * 7650.0 * 0.97);
    EXPECT_DOUBLE_EQ(w["rotor_weight"].get<double>(), 0.0006 * 0.75 * 7650.0 * 0.97);
    EXPECT_DOUBLE_EQ(w["magnet_weight"].get<double>(), 0.00003 * 7600.0);

    // A model without "Air" has nothing to leave out and asks for no air areas.
    femm::ScopedRecording no_air([](femm::RecordingEndpoint& ep) {
        // The refusal to modify "Air" is read as there being no such material, so the step carries
        // on instead of failing.
        ep.answer_name("mi_modifymaterial", "error: no material named \"Air\"");
        ep.answer_text("mo_blockintegral(10)", "[0.0007]");
    });
    const Json plain = pmsm::materialweightPMSM(example_design());
    EXPECT_EQ(plain["stator_weight"], 0.0007 * 7650.0 * 0.97);
    const auto sent = no_air.last()->commands();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "mo_blockintegral(5)"), 0);
}

TEST_F(Weights, CoilTableTurnsAndSlotsTable) {
    struct Case {
        Json table;
        // "0" stands for an integer zero and "x12" for twelve times the one-turn weight; other
        // text must appear in the error.
        std::string expected;  // the weight's plain form, or the failure's text
    };
    const Json row12 = Json{{"Turns", " 12 "}};
    Json data = example_design();
    data["WindingTable"] = Json::array({Json{{"Turns", 1}}});
    // The reference for the cases below: with slots and wire unchanged, the weight grows in
    // proportion to the turns.
    const double one_turn = pmsm::winding_weight(data).get<double>();
    // Numbers and text are read differently: the number 12.9 is cut to 12, while the text "12.5"
    // is refused. Blanks around a whole number in text are accepted, but empty text is not.
    for (const Case& c : {Case{Json::array(), "0"}, Case{Json::array({row12}), "x12"},
                          Case{Json::array({Json{{"Turns", 12.9}}}), "x12"},
                          Case{Json::array({Json{{"Turns", "12.5"}}}), "Turns: not a whole number"},
                          Case{Json::array({Json{{"Turns", ""}}}), "Turns: not a whole number"}}) {
        // A failure names the value it could not read.
        data["WindingTable"] = c.table;
        if (c.expected == "0") {
            const Json w = pmsm::winding_weight(data);
            // An empty table gives the integer 0, not 0.0, so the kind is checked as well as the
            // value.
            EXPECT_TRUE(w.is_number_integer());
            EXPECT_EQ(w, 0);
        } else if (c.expected == "x12") {
            EXPECT_DOUBLE_EQ(pmsm::winding_weight(data).get<double>(), 12 * one_turn) << c.table;
        } else {
            const std::string text = error_of([&] { pmsm::winding_weight(data); });
            EXPECT_NE(text.find(c.expected), std::string::npos) << text;
            // Reading the turns as a string works because both failing rows hold text. For the
            // empty one the message must contain a bare pair of quotes.
            EXPECT_NE(text.find("'" + c.table[0]["Turns"].get<std::string>() + "'"), std::string::npos) << text;
        }
    }
    data["WindingTable"] = Json::array({row12});
    data["NumSlots"] = "0";
    EXPECT_EQ(error_of([&] { pmsm::winding_weight(data); }), "division by zero (NumSlots is 0)");
    data["NumSlots"] = "";
    EXPECT_NO_THROW(pmsm::winding_weight(data));  // blank: the default 10
}

TEST_F(Weights, EndTurnsSpanEachCoil) {
    // 1 mm copper wire, 100 mm stack, 10 + 10 mm overhangs, 100 mm bore: a turn is
    // 2·(0.12 + π·0.1·s/Q) m over a coil spanning s slots.
    const double area = M_PI * 0.25e-6;
    // Two sides, each made of the 0.12 m of stack and overhangs plus the arc along the bore. For
    // one slot in twelve the arc is 0.0262 m and the turn 0.2924 m.
    const auto turn = [](double arc) { return 2 * (0.12 + arc); };
    struct Case {
        const char* name;
        const char* slots;
        const char* poles;
        Json rows;
        double expected;
    };
    // The second coil runs from slot 12 to slot 1. It must count as one slot across the end of the
    // numbering, not eleven.
    const Json tooth = Json::array({Json{{"Turns", 10}, {"in slot", 1}, {"Out slot", 2}},
                                    Json{{"Turns", 10}, {"in slot", 12}, {"Out slot", 1}}});
    const Json full = Json::array({Json{{"Turns", 10}, {"in slot", 1}, {"Out slot", 10}}});
    // Slots 3 and 34 are 31 apart by number but 36 - 31 = 5 apart the short way round, against a
    // full pitch of 36 / 6 = 6.
    const Json chorded = Json::array({Json{{"Turns", 10}, {"in slot", 3}, {"Out slot", 34}}});
    // Without slot numbers the span can't be measured, so the arc falls back to the circumference
    // over the poles, π·0.1/4 m here.
    const Json no_slots = Json::array({Json{{"Turns", 10}}});
    for (const Case& c : {Case{"12/10 tooth coils", "12", "10", tooth, 20 * area * turn(M_PI * 0.1 / 12) * 8960},
                          Case{"36/4 full pitch", "36", "4", full, 10 * area * turn(M_PI * 0.1 * 9 / 36) * 8960},
                          Case{"36/6 5/6 pitch, round the end", "36", "6", chorded,
                               10 * area * turn(M_PI * 0.1 * 5 / 36) * 8960},
                          Case{"no slots: a pole pitch", "36", "4", no_slots, 10 * area * turn(M_PI * 0.1 / 4) * 8960}}) {
        Json data = example_design();
        data["NumSlots"] = c.slots;
        data["NumPoles"] = c.poles;
        data["WindingTable"] = c.rows;
        EXPECT_NEAR(pmsm::winding_weight(data).get<double>(), c.expected, 1e-12) << c.name;
    }
    // The weight agrees with the resistance's own turn lengths.
    Json data = example_design();
    data["NumSlots"] = "12";
    data["NumPoles"] = "10";
    data["WindingTable"] = tooth;
    const double copper = 20 * area * turn(M_PI * 0.1 / 12) * 8960;
    // The coil that wraps round the end is used, so both calculations must handle the wrap alike.
    // The lengths passed are in metres: stack with overhangs, then bore.
    EXPECT_NEAR(winding::coil_turn_length(tooth[1], 1, {0.12, 0.1, 12, 10}), turn(M_PI * 0.1 / 12), 1e-15);
    EXPECT_NEAR(pmsm::winding_weight(data).get<double>(), copper, 1e-12);
}

TEST_F(Weights, EveryStrandOfTheWindingPagesWireCounts) {
    // Two motors, each coil row a turn length of 2·(0.12 + π·0.1·s/Q) m (100 mm stack,
    // 10 + 10 mm overhangs, 100 mm bore, coils spanning s slots): 12 tooth coils of a
    // 12-slot ten-pole motor on one 1.25 mm strand, and the 36 full-pitch coils of a
    // 36-slot six-pole double layer on two 1.0 mm strands.
    struct Motor {
        const char* name;
        int slots, poles, span, turns;
        const char *sizes, *counts;
        // Copper section of all parallel strands together. In the last motor sizes and counts pair
        // up by position: two of 1.0 mm and three of 0.8 mm give π·(2 + 3·0.64)/4 = 3.079 mm².
        double strand_mm2;
    };
    const Motor motors[] = {{"12/10 tooth coils", 12, 10, 1, 25, "1.25", "1", M_PI * 1.25 * 1.25 / 4},
                            {"36/6 full pitch", 36, 6, 6, 12, "1.0", "2", 2 * M_PI / 4},
                            {"36/6, two wire groups", 36, 6, 6, 12, "1.0, 0.8", "2, 3", M_PI * (2 + 3 * 0.64) / 4}};
    for (const Motor& m : motors) {
        Json rows = Json::array();
        // Slots count from 1, so the end slot is wrapped from zero and shifted back: coil 36 with
        // a span of 6 ends at 41 % 36 + 1 = 6.
        for (int k = 1; k <= m.slots; ++k)
            rows.push_back(Json{{"Turns", std::to_string(m.turns)},
                                {"in slot", std::to_string(k)},
                                {"Out slot", std::to_string((k + m.span - 1) % m.slots + 1)}});
        Json data = example_design();
        data["NumSlots"] = std::to_string(m.slots);
        data["NumPoles"] = std::to_string(m.poles);
        data["WindingTable"] = rows;
        data["wire_size"] = m.sizes;
        data["num_wires"] = m.counts;
        const double turn = 2 * (0.12 + M_PI * 0.1 * m.span / m.slots);
        // One coil per slot, and 1e-6 takes the section from mm² to m² before the copper density
        // of 8960 kg/m³ is applied.
        const double expected = m.slots * m.turns * turn * m.strand_mm2 * 1e-6 * 8960;
        EXPECT_NEAR(pmsm::winding_weight(data).get<double>(), expected, 1e-3 * expected) << m.name;
    }
    // Without the wire fields, one 1 mm strand, as the phase resistance takes it.
    Json data = example_design();
    data["WindingTable"] = Json::array({Json{{"Turns", 10}, {"in slot", 1}, {"Out slot", 2}}});
    data["NumSlots"] = "12";
    EXPECT_NEAR(pmsm::winding_weight(data).get<double>(), 10 * 2 * (0.12 + M_PI * 0.1 / 12) * M_PI / 4 * 1e-6 * 8960,
                1e-12);
    // Two sizes with a single count can't be paired, so the fields are refused.
    data["wire_size"] = "1.0, 0.8";
    data["num_wires"] = "2";
    EXPECT_THROW(pmsm::winding_weight(data), std::invalid_argument);
    // One size now matches the one count, which leaves the unreadable size as the only reason to
    // throw.
    data["wire_size"] = "thick";
    EXPECT_THROW(pmsm::winding_weight(data), std::invalid_argument);
}

TEST_F(Weights, StackingFactorsOfTheSteels) {
    // The stream is a temporary, so the library is fully written and closed before the first
    // lookup.
    std::ofstream(folder_.file("resources/material_lib.json"))
        << R"({"steel": [{"name": "Stacked", "density": 7650, "special_attributes": "Laminated in-plane",
                          "lam_fill_factor": 0.95},
                         {"name": "Plain", "density": 7650, "special_attributes": "Laminated in-plane",
                          "lam_fill_factor": null},
                         {"name": "Solid", "density": 7650, "special_attributes": "Non laminated or stranded",
                          "lam_fill_factor": null}]})";
    // A number in the library is used as it is. With null the lamination type decides: 0.97 for
    // laminated, 1.0 for solid steel. A name that isn't found also gets 0.97, along with the
    // default density of 7650.
    for (const auto& [steel, factor] : {std::pair{"Stacked", 0.95}, {"Plain", 0.97}, {"Solid", 1.0}, {"Unknown", 0.97}}) {
        Json data = example_design();
        data["StatorSteel"] = steel;
        data["RotorSteel"] = steel;
        const Json w = pmsm::materialweightPMSM(data);
        EXPECT_EQ(w["stator_weight"], 0.0007 * 7650.0 * factor) << steel;
        EXPECT_EQ(w["rotor_weight"], 0.0006 * 7650.0 * factor) << steel;
    }
}

TEST_F(Weights, DensitiesComeFromTheLibraryByNameWithoutCaseOrBlanks) {
    std::ofstream(folder_.file("resources/material_lib.json"))
        << R"({"steel": [{"name": "M-19 Steel", "density": 7700}], "magnet": [{"name": "N42", "density": 7500}],
              "winding": [{"name": "Copper", "density": 8900}]})";
    Json data = example_design();
    data["StatorSteel"] = " m-19 steel ";
    data["Magnet"] = "n42";
    const Json w = pmsm::materialweightPMSM(data);
    // The entry has a density but no stacking fields, so 0.97 still applies to the library's 7700.
    EXPECT_EQ(w["stator_weight"], 0.0007 * 7700.0 * 0.97);
    EXPECT_EQ(w["rotor_weight"], 0.0006 * 7650.0 * 0.97);  // "Stahl-ü" is not in the library
    EXPECT_EQ(w["magnet_weight"], 0.00003 * 7500.0);
    EXPECT_EQ(w["stator_material"], " m-19 steel ");  // reported as stored
    EXPECT_EQ(w["winding_material"], "");
    // Without "Winding" the wire is looked up as Copper.
    data["Winding"] = "Copper";
    // The separate calculation and the full record must agree exactly, since both draw on the same
    // table and library entry.
    EXPECT_EQ(pmsm::winding_weight(data), pmsm::materialweightPMSM(data)["winding_weight"]);
}

TEST_F(Weights, AnOpenFailureEndsTheStepWithTheEnginesTextAndNothingMoreIsSent) {
    femm::ScopedRecording failing([](femm::RecordingEndpoint& ep) {
        // The engine's reply starting with "error:" must reach the caller unchanged as the
        // exception's text.
        ep.answer_name("open", "error: temp_wdg.FEM: no such model file");
    });
    EXPECT_EQ(error_of([] { pmsm::materialweightPMSM(example_design()); }), "error: temp_wdg.FEM: no such model file");
    const auto sent = failing.last()->commands();
    // Only the directory change and the refused `open` went out, so no boundary or solve command
    // follows a model that failed to load.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back(), "open(\"temp_wdg.FEM\")");
    EXPECT_TRUE(femm::default_client().is_open());  // left as the failure found it
    // The failed step leaves the default client open, so the test closes it itself; otherwise the
    // open session would outlast the test.
    femm::closefemm();
}

// The weights show the bus voltage of a drive that has one as it was entered; a bus
// nobody gave, or one of a custom drive's data, shows no voltage at all.
TEST_F(Weights, TheBusVoltageAsGivenOrNone) {
    const struct {
        const char* method;
        const char* bus;
        double volts;  // shown; 0: none
    } cases[] = {{"MTPA", "300", 300}, {"0deg advanced angle", "48", 48}, {"MTPA", "", 0}, {"custom", "300", 0}};
    // The third case has a voltage left blank and the fourth a custom drive that ignores the 300
    // given. Both must leave the keys out altogether rather than report 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " / '" + c.bus + "'");
        Json data = example_design();
        data["Drive_Method"] = c.method;
        data["DC Bus Voltage (V)"] = c.bus;
        const Json w = pmsm::materialweightPMSM(data);
        EXPECT_EQ(w.contains("dc_bus"), c.volts > 0);
        EXPECT_EQ(w.contains("available_voltage"), c.volts > 0);
        if (c.volts > 0) {
            EXPECT_EQ(w["dc_bus"], c.volts);
            // The bus voltage is taken as the peak between two lines, which makes the phase RMS
            // value V/√6: 300 V gives 122.47 V.
            EXPECT_NEAR(w["available_voltage"].get<double>(), c.volts / std::sqrt(6.0), 1e-12);
        }
    }
    // A missing key is tried apart from the blank text above, as the two can take different paths
    // when the design is read.
    Json none = example_design();
    none.erase("DC Bus Voltage (V)");
    EXPECT_FALSE(pmsm::materialweightPMSM(none).contains("dc_bus"));
}

TEST(RotorInertia, IsTheHollowCylinderForm) {
    // Diameters go in as millimetres and are halved into radii in metres: 50 and 10 become 0.025
    // and 0.005, giving 0.5·2.5·(0.000625 + 0.000025) = 0.0008125 kg·m². The squared radii are
    // added, not subtracted, because the mass is already that of the hollow body.
    EXPECT_DOUBLE_EQ(pmsm::rotor_inertia(2.5, 50, 10), 0.5 * 2.5 * (0.025 * 0.025 + 0.005 * 0.005));
    EXPECT_DOUBLE_EQ(pmsm::rotor_inertia(4.818, 98, 0), 0.0057840090000000005);
    // Zero diameters give a plain zero, with no division that could fail.
    EXPECT_EQ(pmsm::rotor_inertia(1.0, 0, 0), 0.0);
}

}  // namespace
