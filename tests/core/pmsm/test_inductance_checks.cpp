// The marks on d-q inductances that are not the machine's: a negative one, and one far
// from the run's second estimate (the rotor frame's test inductances, the no-load
// incremental ones), each saying why.
#include <gtest/gtest.h>

#include <string>

#include "core/pmsm/inductance_checks.hpp"

namespace {

// Both entries of each list repeat the given value, so the averages and the per-step lists agree
// whichever of them is read.
Json apparent(double ld, double lq, double id, double iq) {
    return Json{{"type", "Apparent"},          {"Ld_avg_H", ld},
                {"Lq_avg_H", lq},              {"Ld_H", Json::array({ld, ld})},
                {"Lq_H", Json::array({lq, lq})}, {"id_A", Json::array({id, id})},
                {"iq_A", Json::array({iq, iq})}};
}

// A null `axes` leaves the "rotor_axes" key out altogether, and "back_emf" starts empty, so a run
// has no second estimate unless the test supplies one.
Json run_with(const Json& onload, const Json& axes) {
    Json r{{"torque_ripple", {{"inductance", onload}}}, {"back_emf", Json::object()}};
    if (!axes.is_null()) r["rotor_axes"] = axes;
    return r;
}

const Json kAxes{{"Ld_test_H", 7.0e-3}, {"Lq_test_H", 16.0e-3}, {"test_current_A", 10.0}};

TEST(InductanceChecks, NegativeOrFarFromTheSecondEstimateIsMarkedWithTheReason) {
    struct Row {
        const char* what;
        Json record, axes;
        std::vector<std::string> expected;  // a part of each note, in order
    };
    // First row: 7.0/0.17 = 41.2, and the d-axis share is 1.0/hypot(1.0, 9.95) = 10.0 %; its Lq,
    // 17.3 against 16, passes. The negative row has no axes, so that mark needs no second
    // estimate; its share is 1.8/hypot(1.8, 9.8) = 18.1 %. Ratios of 13.2/7 = 1.9 and 40/16 = 2.5
    // stay unmarked.
    const Row rows[] = {
        // The PM-assisted rotor's apparent Ld of the magnets' no-load flux: 0.17 mH against 7.
        {"41 times apart", apparent(0.17e-3, 17.3e-3, -1.0, 9.95), kAxes,
         {"Ld 0.170 mH and the 7.000 mH of the test inductances the rotor's axes were found with (10.0 A) are 41.2 "
          "times apart",
          "The d-axis current is 10.0 % of the current here"}},
        {"negative", apparent(-0.45e-3, 2.0e-3, -1.8, 9.8), Json(),
         {"Ld is -0.450 mH, not positive: not an inductance of this machine. The d-axis current is 18.1 %"}},
        {"within saturation's spread", apparent(13.2e-3, 40.0e-3, -5.6, 8.3), kAxes, {}},
        {"no second estimate", apparent(0.17e-3, 17.3e-3, -1.0, 9.95), Json(), {}},
        {"an error record", Json{{"error", "d/q inductance requires a 3-phase winding"}}, kAxes, {}},
    };
    for (const Row& row : rows) {
        Json results = run_with(row.record, row.axes);
        pmsm::mark_inductance_doubts(results);
        const Json& rec = results["torque_ripple"]["inductance"];
        // A record without doubts must lack the "notes" key itself; an empty list would fail.
        if (row.expected.empty()) {
            EXPECT_FALSE(rec.contains("notes")) << row.what << ": " << rec;
            continue;
        }
        ASSERT_TRUE(rec.contains("notes")) << row.what;
        // A single note carries both the ratio and the current share, so the expected parts are
        // all looked for in the same text.
        ASSERT_EQ(rec["notes"].size(), 1u) << row.what << ": " << rec["notes"];
        const std::string note = rec["notes"][0];
        for (const std::string& part : row.expected) EXPECT_NE(note.find(part), std::string::npos) << part << " in " << note;
    }
}

TEST(InductanceChecks, TheNoLoadIncrementalIsTheSecondEstimateOfAMagnetMotor) {
    // Without rotor axes the comparison falls to the back-EMF study's record. Ld, 0.9 against 1.0
    // mH, is close enough to pass; Lq, 12 against 2 mH, is 6.0 times apart and gives the only
    // note.
    Json results = run_with(apparent(0.9e-3, 12.0e-3, -2.0, 9.8), Json());
    results["back_emf"]["inductance"] = Json{{"type", "Incremental (perturbation)"}, {"Ld_avg_H", 1.0e-3},
                                             {"Lq_avg_H", 2.0e-3}};
    pmsm::mark_inductance_doubts(results);
    const Json& notes = results["torque_ripple"]["inductance"]["notes"];
    ASSERT_EQ(notes.size(), 1u) << results;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // the note must open with Lq.
    EXPECT_EQ(notes[0].get<std::string>().rfind("Lq 12.000 mH and the 2.000 mH of the no-load incremental "
                                                "inductance of the back-EMF study are 6.0 times apart", 0),
              0u)
        << notes[0];
    // The no-load record is not its own second estimate.
    EXPECT_FALSE(results["back_emf"]["inductance"].contains("notes"));
}

}  // namespace
