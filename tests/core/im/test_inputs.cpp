/*
 * Checks how raw project JSON, with its blanks, text numbers and nulls, becomes the typed values a
 * simulation run starts from. The tolerant readers come first, then the gathering step that turns
 * a project into one ordered record, and last the phase voltage and the path form used for FEMM.
 * The gathering cases overlay a few keys on a minimal project and compare the record or the exact
 * error text. They also compare the project itself, because gathering takes it by reference and
 * fills defaults into it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "core/im/inputs.hpp"
#include "core/infra/femm/paths.hpp"
#include "im_fixture.hpp"

using namespace im;
using im_test::error_of;
using im_test::minimal_project;


TEST(ImReaders, TolerantRealsAndTruncatedIntegers) {
    const Json d = {{"none", nullptr}, {"empty", ""},        {"blank", "   "},    {"abc", "abc"},
                    {"comma", "2,5"},  {"list", {1, 2}},     {"padded", " 2.5 "}, {"yes", true},
                    {"under", "1_000"}, {"f79", "7.9"},      {"neg", "-1.5"},     {"nan", "nan"},
                    {"inf", "inf"},    {"big", "1e30"},      {"bignum", 1e30},    {"minf", "-inf"}};
    // The fallback 3.25 cannot come from parsing these entries, so a match proves the default was
    // taken. "2,5" in particular is neither 2.5 nor a prefix read of 2.
    for (const char* key : {"missing", "none", "empty", "blank", "abc", "comma", "list"})
        EXPECT_EQ(_fget(d, key, 3.25), 3.25) << key;
    EXPECT_EQ(_fget(d, "padded", 0.0), 2.5);
    EXPECT_EQ(_fget(d, "yes", 0.0), 1.0);
    EXPECT_EQ(_fget(d, "under", 0.0), 1000.0);

    // Integers are read as reals and cut towards zero: 7.9 gives 7, and -1.5 gives -1 where
    // rounding down would give -2.
    EXPECT_EQ(_iget(d, "f79", 0), 7);
    EXPECT_EQ(_iget(d, "neg", 0), -1);
    EXPECT_EQ(_iget(d, "empty", 5), 5);
    // NaN falls back to the default like unreadable text, whereas infinities and values too large
    // for an integer throw. The error echoes text as it was typed ("1e30") but formats a JSON
    // number itself ("1e+30").
    EXPECT_EQ(_iget(d, "nan", 5), 5);
    EXPECT_EQ(_iget(d, "abc", 5), 5);
    EXPECT_EQ(error_of([&] { _iget(d, "inf", 0); }), "[SimulateIM] 'inf' is out of range: inf");
    EXPECT_EQ(error_of([&] { _iget(d, "minf", 0); }), "[SimulateIM] 'minf' is out of range: -inf");
    EXPECT_EQ(error_of([&] { _iget(d, "big", 0); }), "[SimulateIM] 'big' is out of range: 1e30");
    EXPECT_EQ(error_of([&] { _iget(d, "bignum", 0); }), "[SimulateIM] 'bignum' is out of range: 1e+30");
}

TEST(ImGatherInputs, RequiredKeysAreNamedFirstAndNothingIsWrittenOnFailure) {
    Json d = minimal_project();
    d.erase("NumPoles");
    const std::string poles =
        "[SimulateIM] Missing required input 'NumPoles' (number of poles). Fill in this field before running the "
        "simulation.";
    EXPECT_EQ(error_of([&] { _gather_inputs(d); }), poles);
    // A blank or null entry must be refused exactly like an absent key; otherwise the tolerant
    // reader would quietly supply a default pole count.
    d["NumPoles"] = "   ";
    EXPECT_EQ(error_of([&] { _gather_inputs(d); }), poles);
    d["NumPoles"] = nullptr;
    EXPECT_EQ(error_of([&] { _gather_inputs(d); }), poles);

    // With two required keys gone the message names the slot count alone, so the order of the
    // checks is part of what is pinned.
    Json two = minimal_project();
    two.erase("NumSlots");
    two.erase("Supply_Frequency_Hz");
    EXPECT_EQ(error_of([&] { _gather_inputs(two); }),
              "[SimulateIM] Missing required input 'NumSlots' (number of stator slots). Fill in this field before "
              "running the simulation.");

    const std::string table = "[SimulateIM] 'WindingTable' is empty or missing. Define the winding layout before running.";
    for (const Json& t : {Json::array(), Json(""), Json::object(), Json()}) {
        Json e = minimal_project();
        e["WindingTable"] = t;
        // The copy is taken after the table is replaced, so the comparison would expose a default
        // written before the table check refuses the project.
        const Json before = e;
        EXPECT_EQ(error_of([&] { _gather_inputs(e); }), table) << t.dump();
        EXPECT_EQ(e, before) << "nothing is written back after a refusal";
    }
    Json absent = minimal_project();
    absent.erase("WindingTable");
    EXPECT_EQ(error_of([&] { _gather_inputs(absent); }), table);
}

TEST(ImGatherInputs, RecordOfEighteenEntries) {
    struct Case {
        Json set;
        const char* key;
        Json expected;
    };
    // Unreadable pole text falls back to 4 poles, hence p = 2; an odd 5 also gives 2 by integer
    // halving. Path counts below 1 are raised to 1, the skew angle counts when the switch is "1"
    // and not when it is "0", and a 120 mm core becomes 0.12 m.
    const Case cases[] = {
        {{{"NumPoles", "abc"}}, "p", 2},
        {{{"NumPoles", "abc"}}, "num_poles", 4},
        {{{"NumPoles", "5"}}, "p", 2},
        {{{"NumPoles", "6"}}, "p", 3},
        {{{"parallel_paths", "0"}}, "a_p", 1},
        {{{"parallel_paths", "-2"}}, "a_p", 1},
        {{{"parallel_paths", "2"}}, "a_p", 2},
        {{{"Connection", " delta "}}, "connection", "DELTA"},
        {{{"Connection", ""}}, "connection", ""},
        {{{"Skew", "0"}, {"Skew Angle (degrees)", "5"}}, "skew", 0.0},
        {{{"Skew", "1"}, {"Skew Angle (degrees)", "5"}}, "skew", 5.0},
        {{{"RotorBar", ""}}, "bar_mat", ""},
        {{{"Corelength", "120"}}, "L_core", 0.12},
    };
    for (const Case& c : cases) {
        Json d = minimal_project();
        for (auto it = c.set.begin(); it != c.set.end(); ++it) d[it.key()] = it.value();
        const Json g = _gather_inputs(d);
        EXPECT_EQ(g[c.key], c.expected) << c.set.dump();
    }
    Json d = minimal_project();
    const Json g = _gather_inputs(d);
    std::vector<std::string> keys;
    for (auto it = g.begin(); it != g.end(); ++it) keys.push_back(it.key());
    // This order is not alphabetical, so the check relies on Json iterating in insertion order,
    // and moving an entry in the record breaks it.
    EXPECT_EQ(keys, (std::vector<std::string>{"num_poles", "p", "Q_s", "Q_r", "L_core_mm", "L_core", "T_op", "f_s",
                                              "V_line", "StatorID", "StatorOD", "RotorOD", "RotorID", "a_p",
                                              "bar_mat", "connection", "skew", "wt"}));
    // JSON equality treats 4 and 4.0 as equal, so the number types need their own check.
    for (const char* k : {"num_poles", "p", "Q_s", "Q_r", "a_p"}) EXPECT_TRUE(g[k].is_number_integer()) << k;
    EXPECT_TRUE(g["T_op"].is_number_float());
    EXPECT_EQ(g["wt"], d["WindingTable"]);
}

TEST(ImGatherInputs, WritesBackWireSizeAndBarMaterialOnce) {
    struct Case {
        Json set;
        Json wire_after;
    };
    // An absent, empty, null or numeric 0 wire size counts as unset: the wire diameter replaces
    // it, or 1.0 if that is blank too. The text "0" is not empty, so it stays, as does "N/A".
    const Case cases[] = {
        {Json::object(), 1.0},
        {{{"wire_size", ""}, {"Wire Diameter", "0.63"}}, "0.63"},
        {{{"wire_size", nullptr}, {"Wire Diameter", ""}}, 1.0},
        {{{"wire_size", 0}}, 1.0},
        {{{"wire_size", "0.8"}, {"Wire Diameter", "0.63"}}, "0.8"},
        {{{"wire_size", "0"}}, "0"},
        {{{"wire_size", "N/A"}}, "N/A"},
    };
    for (const Case& c : cases) {
        Json d = minimal_project();
        for (auto it = c.set.begin(); it != c.set.end(); ++it) d[it.key()] = it.value();
        _gather_inputs(d);
        EXPECT_EQ(d["wire_size"], c.wire_after) << c.set.dump();
        EXPECT_EQ(d["RotorBar"], "Aluminium");
        // The first call has already filled the defaults in, so the second must find them set and
        // leave them alone.
        const Json once = d;
        _gather_inputs(d);
        EXPECT_EQ(d, once) << "a second call changes nothing";
    }
    Json copper = minimal_project();
    // The trailing blank survives in both the record and the project; the material name is not
    // trimmed, unlike the connection.
    copper["RotorBar"] = "Copper ";
    EXPECT_EQ(_gather_inputs(copper)["bar_mat"], "Copper ");
    EXPECT_EQ(copper["RotorBar"], "Copper ");
}

TEST(ImGatherInputs, PhaseVoltageByConnection) {
    struct Case {
        Json connection;
        double v_line, v_phase;
    };
    // Delta, in any of these spellings, puts the full line voltage on a phase. An empty or absent
    // connection counts as star, so 400 V gives 400/√3 = 230.94 V.
    const Case cases[] = {{" delta ", 400, 400}, {"DELTA", 400, 400}, {"d", 690, 690},
                          {"Y", 400, 230.940108}, {"", 400, 230.940108}, {Json(), 400, 230.940108}};
    for (const Case& c : cases) {
        Json d = {{"Line_Voltage_V", c.v_line}};
        if (!c.connection.is_null()) d["Connection"] = c.connection;
        EXPECT_NEAR(_get_v_phase(d), c.v_phase, 1e-6) << c.connection.dump();
    }
    EXPECT_NEAR(_get_v_phase(Json::object()), 400.0 / std::sqrt(3.0), 1e-12);
}

TEST(ImFemmPath, AbsoluteNormalisedForwardSlashes) {
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(femm::_femm_path("x.FEM"), cwd + "/x.FEM");
    // Backslashes have to become separators before the path is normalised; otherwise
    // "sub\..\x.FEM" would be one odd file name and the ".." would not cancel "sub".
    EXPECT_EQ(femm::_femm_path("sub\\..\\x.FEM"), cwd + "/x.FEM");
    EXPECT_EQ(femm::_femm_path("a//b/./c.ans"), cwd + "/a/b/c.ans");
    EXPECT_EQ(femm::_femm_path("/tmp/q\\r.FEM"), "/tmp/q/r.FEM");
}
