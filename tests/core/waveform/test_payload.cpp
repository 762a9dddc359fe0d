// The stored waveform record: serialise, deserialise, normalise.
#include <gtest/gtest.h>

#include <string>

#include "core/infra/json/reader.hpp"
#include "core/infra/json/writer.hpp"
#include "core/waveform/payload.hpp"

namespace {

using waveform::deserialize;
using waveform::normalize_payload;
using waveform::serialize;

// Takes phase tables to the stored record and back, then on to normalised cycles. serialize is the
// strict side: it turns cells into real numbers and refuses what it cannot read. deserialize
// checks only the shape and hands elements back as they are, while normalize_payload builds one
// cycle per phase and refuses non-finite points. Expected refusals are compared word for word,
// since the messages name the phase and the element or row.
Json parsed(const char* text) { return infra::read_json(text); }

// Returns an empty string when serialize succeeds, so a missing refusal shows up as a message
// mismatch. An exception of another type is not caught here and fails the test.
std::string error_of(const Json& tables) {
    try {
        serialize(tables);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

TEST(WaveformPayload, SerialiseWritesRealsInTableOrder) {
    EXPECT_EQ(serialize(nullptr), parsed(R"({"phases": {}})"));
    EXPECT_EQ(serialize(Json::object()), parsed(R"({"phases": {}})"));
    // The input puts "current" before "time" and Phase B before Phase A. The record keeps the
    // order of the phases but writes "time" first within each, and a missing list becomes an empty
    // one.
    const Json tables = parsed(R"({"Phase B": {"current": [1, " 2.5 "], "time": [0, "1e-3"]},
                                   "Phase A": {"time": [3]},
                                   "Aux": {}})");
    const Json record = serialize(tables);
    // Comparing the written text makes key order and number form count, which comparing Json
    // values does not ensure: 3 and 3.0 are equal there.
    EXPECT_EQ(infra::write_json(record, 0),
              infra::write_json(parsed(R"({"phases": {"Phase B": {"time": [0.0, 0.001], "current": [1.0, 2.5]},
                                             "Phase A": {"time": [3.0], "current": []},
                                             "Aux": {"time": [], "current": []}}})"),
                                0));
    EXPECT_TRUE(record["phases"]["Phase A"]["time"][0].is_number_float());
    // Non-finite values stay, written as the JSON module's words.
    EXPECT_NE(infra::write_json(serialize(parsed(R"({"A": {"time": ["nan"], "current": ["-inf"]}})")), 0)
                  .find("[\n-Infinity\n]"),
              std::string::npos);
}

TEST(WaveformPayload, SerialiseRefusesWhatIsNoNumberAndMakesNoRecord) {
    struct Case {
        const char* tables;
        const char* message;
    };
    // Elements are numbered from 0 here, unlike the rows in the normalising errors further down,
    // which start at 1.
    const Case cases[] = {
        {R"({"Phase A": {"time": [0, null]}})", "phase 'Phase A', \"time\" element 1 is not a number: None"},
        {R"({"Phase A": {"time": [0], "current": [true]}})", "phase 'Phase A', \"current\" element 0 is not a number: True"},
        {R"({"Phase A": {"time": ["1,5"]}})", "phase 'Phase A', \"time\" element 0 is not a number: '1,5'"},
        {R"({"Phase A": {"time": "0 1"}})", "phase 'Phase A', \"time\" is not a list"},
        {R"({"Phase A": [0, 1]})", "phase 'Phase A' is not a map"},
        {R"([1, 2])", "the phase tables are not a map"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(parsed(c.tables)), c.message) << c.tables;
}

TEST(WaveformPayload, DeserialiseCopiesElementsUnchanged) {
    // Input that is no map, or a map without "phases", means no tables and gives an empty object.
    // Once "phases" is present its shape is checked, so even a null there throws.
    for (const Json& not_a_map : {Json(nullptr), Json::array({1}), Json("phases"), Json::object()})
        EXPECT_EQ(deserialize(not_a_map), Json::object()) << not_a_map.dump();
    EXPECT_EQ(deserialize(parsed(R"({"Phase A": {"time": [0]}})")), Json::object());
    // The text "1.5" and the null pass through untouched, though serialize would convert the first
    // and refuse the second. Only the absent lists are filled in.
    EXPECT_EQ(deserialize(parsed(R"({"phases": {"A": {"time": ["1.5", null]}, "B": {}}})")),
              parsed(R"({"A": {"time": ["1.5", null], "current": []}, "B": {"time": [], "current": []}})"));
    for (const char* bad : {R"({"phases": null})", R"({"phases": [1]})", R"({"phases": {"A": 5}})",
                            R"({"phases": {"A": {"time": 5}}})", R"({"phases": {"A": {"current": "1 2"}}})",
                            R"({"phases": {"A": {"time": {"0": 1}}}})"})
        EXPECT_THROW(deserialize(parsed(bad)), std::invalid_argument) << bad;
}

TEST(WaveformPayload, RecordAndTablesShareNothingAndRoundTrip) {
    Json tables = parsed(R"({"Phase C": {"time": [0, 1, 2], "current": [1, -1, 1]}, "Phase A": {"time": [5]}})");
    const Json record = serialize(tables);
    // The tables are edited after the record was made, so a record still tied to them would show
    // 99 or a second element.
    tables["Phase C"]["time"][0] = 99;
    tables["Phase A"]["time"].push_back(6);
    EXPECT_EQ(record["phases"]["Phase C"]["time"][0], 0.0);
    EXPECT_EQ(record["phases"]["Phase A"]["time"].size(), 1u);

    const Json again = serialize(deserialize(record));
    // Equal text shows that a second pass changes neither values nor order; Phase C still comes
    // before Phase A.
    EXPECT_EQ(infra::write_json(again, 2), infra::write_json(record, 2));
    EXPECT_EQ(again["phases"].begin().key(), "Phase C");

    Json copy = deserialize(record);
    // The same independence in the other direction: editing the deserialised tables must leave the
    // record alone.
    copy["Phase C"]["current"][1] = 7;
    EXPECT_EQ(record["phases"]["Phase C"]["current"][1], -1.0);
}

TEST(WaveformPayload, NormalisingKeepsEveryPhase) {
    EXPECT_TRUE(normalize_payload(Json::object()).empty());
    EXPECT_TRUE(normalize_payload(Json("x")).empty());
    const auto norm = normalize_payload(
        parsed(R"({"phases": {"A": {"time": [0, 1, 2], "current": [0, 5, 0]}, "B": {"time": [1], "current": [1]}}})"));
    // Phase B has a single point and so no cycle, but it keeps its place with empty lists instead
    // of being dropped.
    ASSERT_EQ(norm.size(), 2u);
    EXPECT_EQ(norm[0].first, "A");
    EXPECT_EQ(norm[0].second.frac, (std::vector<double>{0.0, 0.5, 1.0}));
    EXPECT_EQ(norm[0].second.cur, (std::vector<double>{0.0, 5.0, 0.0}));
    EXPECT_EQ(norm[1].first, "B");
    EXPECT_TRUE(norm[1].second.frac.empty());
    EXPECT_THROW(normalize_payload(parsed(R"({"phases": null})")), std::invalid_argument);
}

TEST(WaveformPayload, APointThatIsNotFiniteRefusesTheRecordNamingPhaseAndRow) {
    struct Case {
        const char* record;
        const char* error;
    };
    // The first bad row is named, counted from 1, and further ones are only counted. In the second
    // record the NaN time is row 2 and the infinite current is row 4, hence "(and 1 more)". A text
    // cell is quoted in the message, a number is not.
    const Case cases[] = {
        {R"({"phases": {"A": {"time": [0, 1, 2], "current": [0, 5, 0]},
                        "Phase B": {"time": [0, 1, 2, 3], "current": [0, "inf", 1, 0]}}})",
         "phase 'Phase B', row 2: the current 'inf' is not a finite number"},
        {R"({"phases": {"A": {"time": [0, NaN, 2, 3], "current": [1, 2, 3, -Infinity]}}})",
         "phase 'A', row 2: the time nan is not a finite number (and 1 more)"},
        // Two points, one of them infinite: too few for a cycle, and still named.
        {R"({"phases": {"A": {"time": [0, 1], "current": [1, Infinity]}}})",
         "phase 'A', row 2: the current inf is not a finite number"},
    };
    for (const Case& c : cases) {
        try {
            normalize_payload(parsed(c.record));
            // Reached only when nothing was thrown. ADD_FAILURE records the miss without leaving
            // the loop, so the remaining records are still tried.
            ADD_FAILURE() << "no refusal: " << c.record;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

}  // namespace
