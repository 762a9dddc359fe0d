/*
 * Pins down how progress is counted and reported, and how many runs are forecast from a project's
 * data. The tracker tests feed ticks, labels and child stages into a ProgressTracker and compare
 * the whole sequence of callback reports, so an extra or missing report fails too. The estimate
 * tests are tables that pair JSON data with the expected count, blank, mistyped and oversized
 * values included.
 */
#include <gtest/gtest.h>

#include <limits>
#include <tuple>

#include "core/infra/progress.hpp"

namespace {

using infra::ProgressTracker;
using Report = std::tuple<std::int64_t, std::int64_t, std::string>;

struct Recorder {
    std::vector<Report> reports;
    // The callback holds `this`, so a recorder must stay in place and outlive the tracker; the
    // tests declare it first, which destroys it last.
    infra::ProgressCallback callback() {
        return [this](std::int64_t c, std::int64_t t, const std::string& l) { reports.emplace_back(c, t, l); };
    }
};

TEST(ProgressTracker, ReportsNeverReachTheTotalBeforeFinalize) {
    Recorder r;
    ProgressTracker t(10, r.callback());
    for (int i = 0; i < 12; ++i) t.tick();
    // Until finalize the reported total is kept at least one above the count: the first nine ticks
    // show n of 10, the tenth shows 10 of 11 and the twelfth 12 of 13.
    std::vector<Report> expected;
    for (int i = 1; i <= 9; ++i) expected.emplace_back(i, 10, "");
    expected.emplace_back(10, 11, "");
    expected.emplace_back(11, 12, "");
    expected.emplace_back(12, 13, "");
    EXPECT_EQ(r.reports, expected);

    r.reports.clear();
    t.finalize();
    t.tick("T");
    t.add_total(5);
    t.set_label("");
    // After finalize, count and total are reported equal: 13 ticks show as 10 of 10. add_total
    // sends no report of its own, so the 15 first appears with set_label, whose empty text keeps
    // the label T.
    EXPECT_EQ(r.reports, (std::vector<Report>{{10, 10, "Simulation complete"}, {10, 10, "T"}, {15, 15, "T"}}));
    EXPECT_EQ(t.done(), 13);
}

TEST(ProgressTracker, LabelsCountsAndTotals) {
    for (std::int64_t total : {0, -5}) {
        Recorder r;
        ProgressTracker t(total, r.callback());
        EXPECT_EQ(t.total(), 1);
        t.tick();
        EXPECT_EQ(r.reports, (std::vector<Report>{{1, 2, ""}}));
    }
    Recorder r;
    ProgressTracker t(10, r.callback());
    t.set_label("Phase");
    t.set_label("");
    // A count of zero or less adds nothing but still reports, and nullopt keeps the label. An
    // empty text differs by call: set_label keeps the old label, while tick clears it.
    t.tick(std::nullopt, 0);
    t.tick(std::nullopt, -3);
    t.tick("", 2);
    // The total falls to its floor of 1 without a report. The huge tick then saturates: 2 plus the
    // largest 64-bit value stays at that value, and so does the total, which has no room to be one
    // more.
    t.add_total(-100);
    t.tick(std::nullopt, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(t.total(), 1);
    EXPECT_EQ(r.reports, (std::vector<Report>{{0, 10, "Phase"},
                                              {0, 10, "Phase"},
                                              {0, 10, "Phase"},
                                              {0, 10, "Phase"},
                                              {2, 10, ""},
                                              {std::numeric_limits<std::int64_t>::max(),
                                               std::numeric_limits<std::int64_t>::max(), ""}}));

    ProgressTracker silent(3);
    silent.tick("x", 2);
    silent.finalize("Done");
    EXPECT_EQ(silent.done(), 2);
    EXPECT_EQ(silent.label(), "Done");
    EXPECT_TRUE(silent.is_final());
}

TEST(ProgressTracker, WhateverTheCallbackThrowsIsDropped) {
    int calls = 0;
    ProgressTracker t(5, [&](std::int64_t, std::int64_t, const std::string&) {
        if (++calls % 2) throw infra::SimulationAborted{};
        throw std::runtime_error("ui gone");
    });
    EXPECT_NO_THROW({
        t.tick("a");
        t.tick("b", 3);
        t.set_label("c");
        t.child("S")(2, 5, "d");
        t.finalize();
    });
    // One report each for the two ticks, the label, the child call and finalize: odd ones throw
    // the abort, even ones the runtime error. The count still comes to 1 + 3 + 2 = 6.
    EXPECT_EQ(calls, 5);
    EXPECT_EQ(t.done(), 6);
    EXPECT_EQ(t.label(), "Simulation complete");
}

TEST(ProgressTracker, ChildAdaptersTickByTheAdvanceOfTheirIndex) {
    Recorder r;
    ProgressTracker t(100, r.callback());
    auto stage = t.child("B");
    stage(1, 15, "L1");
    stage(2, 15, "L2");
    stage(5, 15, "");
    // An index that goes back adds nothing but becomes the new base, so the next step to 2 counts
    // one: 5 stays 5, then 6.
    stage(1, 15, "L3");
    stage(2, 15, "L4");
    EXPECT_EQ(r.reports, (std::vector<Report>{{1, 100, "B — L1"},
                                              {2, 100, "B — L2"},
                                              {5, 100, "B"},
                                              {5, 100, "B — L3"},
                                              {6, 100, "B — L4"}}));

    r.reports.clear();
    auto plain = t.child();
    plain(1, 3, "only");
    plain(2, 3, "");
    auto other = t.child("Stage 3");  // its own index, starting at 0
    other(1, 8, "");
    EXPECT_EQ(r.reports, (std::vector<Report>{{7, 100, "only"}, {8, 100, ""}, {9, 100, "Stage 3"}}));
}

TEST(ProgressEstimates, ReadersOfOneKey) {
    const Json d = {{"n", nullptr},   {"e", ""},       {"f", " 12.7 "}, {"neg", -3.9}, {"abc", "abc"},
                    {"nan", "nan"},   {"list", {1}},   {"map", Json::object()},        {"yes", true},
                    {"big", 1e30},    {"bigtext", "-1e300"}, {"int", 7}};
    // Text is trimmed and fractions are cut toward zero, so " 12.7 " gives 12 and -3.9 gives -3.
    // What is no number falls back to the default 5, and values out of range stop at the 64-bit
    // limits.
    const std::vector<std::pair<const char*, std::int64_t>> ints = {
        {"missing", 5}, {"n", 5},    {"e", 5},   {"f", 12},  {"neg", -3}, {"abc", 5},
        {"nan", 5},     {"list", 5}, {"map", 5}, {"yes", 1}, {"int", 7},
        {"big", std::numeric_limits<std::int64_t>::max()}, {"bigtext", std::numeric_limits<std::int64_t>::min()}};
    for (const auto& [key, want] : ints) EXPECT_EQ(infra::_i(d, key, 5), want) << key;
    EXPECT_EQ(infra::_f(d, "f", 1.0), 12.7);
    EXPECT_EQ(infra::_f(d, "nan", 1.0), 1.0);
    EXPECT_EQ(infra::_f(d, "abc", 1.0), 1.0);
    EXPECT_EQ(infra::_i(Json(), "f", 4), 4);
}

TEST(ProgressEstimates, PmsmTable) {
    struct Case {
        Json data;
        std::int64_t runs;
    };
    const Json bemf = {{"BackEMF_Enabled", true}};
    auto with = [](Json base, const Json& extra) {
        base.update(extra);
        return base;
    };
    const Json map = {{"EfficiencyMap_Enabled", true}, {"Current (A)", "100"}, {"Current Step", 10}};
    // Back EMF costs its steps plus one, times the slices when Skew is on: 4 * (60 + 1) = 244,
    // with 10 steps as the fallback. The map costs points times rotor steps, where 1 is raised to
    // 2 and 50 cut to 10: 90 * 2 = 180, 90 * 10 = 900. No case falls below 1, and a huge product
    // saturates.
    const std::vector<Case> cases = {
        {Json(), 1},
        {Json::object(), 1},
        {bemf, 11},
        {with(bemf, {{"Skew", 1}, {"Number of Slices", 4}, {"Num Steps_BEMF", 60}}), 244},
        {with(bemf, {{"Num Steps_BEMF", 12.9}}), 13},
        {with(bemf, {{"Num Steps_BEMF", "12.9"}}), 13},
        {with(bemf, {{"Num Steps_BEMF", "abc"}}), 11},
        {with(bemf, {{"Num Steps_BEMF", -5}}), 1},
        {with(bemf, {{"Skew", 1}, {"Number of Slices", 0}}), 11},
        {with(bemf, {{"Skew", -2}, {"Number of Slices", 2}}), 22},
        {{{"BackEMF_Enabled", "0"}}, 11},  // a non-empty text is on
        {{{"BackEMF_Enabled", 0}}, 1},
        {{{"BackEMF_Enabled", ""}}, 1},
        {{{"TorqueRipple_Enabled", true}}, 10},
        {{{"TorqueSpeedCurve_Enabled", 1}, {"Skew", 1}, {"Number of Slices", 3}}, 42},
        {map, 450},
        {with(map, {{"Eff_Rotor_Steps", 1}}), 180},
        {with(map, {{"Eff_Rotor_Steps", 50}}), 900},
        {{{"EfficiencyMap_Enabled", true}}, 450},
        {with(map, {{"Current (A)", -10}}), 1},
        {with(bemf, {{"Skew", 1}, {"Number of Slices", 1e300}}), std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) EXPECT_EQ(infra::count_pmsm_femm_runs(c.data), c.runs) << c.data.dump();
}

TEST(ProgressEstimates, EfficiencyMapGrid) {
    struct Case {
        Json current;
        Json step;
        std::int64_t points;
    };
    // Zero current still gives 4 points, a negative one none, and two nulls give the same 90 as
    // 100 with a step of 10.
    const std::vector<Case> cases = {
        {100, 10, 90}, {25, 10, 6}, {35, 10, 17}, {0, 10, 4}, {-10, 10, 0}, {nullptr, nullptr, 90}, {1, "", 90},
    };
    for (const auto& c : cases) {
        const Json d = {{"Current (A)", c.current}, {"Current Step", c.step}};
        EXPECT_EQ(infra::_eff_map_solves(d), std::make_pair(c.points, std::int64_t{5})) << d.dump();
    }
    // An absurd pair is bounded by the capped grid and stays quick.
    for (const auto& [cur, step] : {std::pair{1e300, 1e-300}, std::pair{1.0, 1e-300}, std::pair{1e300, 10.0}}) {
        const Json d = {{"Current (A)", cur}, {"Current Step", step}, {"EfficiencyMap_Enabled", true}};
        const auto [pts, n_rotor] = infra::_eff_map_solves(d);
        EXPECT_GE(pts, 1);
        EXPECT_LE(pts, 10001LL * 10001LL);
        EXPECT_EQ(infra::count_pmsm_femm_runs(d), pts * n_rotor);
    }
}

TEST(ProgressEstimates, InductionMotorTable) {
    auto table = [](std::initializer_list<Json> phases) {
        Json rows = Json::array();
        for (const auto& p : phases) rows.push_back({{"Phase", p}, {"Turns", 10}});
        return Json{{"WindingTable", rows}};
    };
    // Only a row whose Phase is exactly Main gives 221: case and a trailing space matter, its
    // place and repeats do not. A table that is not a list, or rows that are not objects, are
    // passed over without an error.
    const std::vector<std::pair<Json, std::int64_t>> cases = {
        {table({"Main", "Aux", "Main"}), 221},
        {table({"Main"}), 221},
        {table({"Main", ""}), 221},
        {table({"Aux"}), 23},
        {table({"Main "}), 23},
        {table({"main", "Aux"}), 23},
        {table({"Phase A", "Phase B", "Phase C"}), 23},
        {table({}), 23},
        {Json::object(), 23},
        {Json(), 23},
        {{{"WindingTable", "Main"}}, 23},
        {{{"WindingTable", {"Main", {{"Phase", "Main"}}, 3}}}, 221},
    };
    for (const auto& [data, runs] : cases) EXPECT_EQ(infra::count_im_femm_runs(data), runs) << data.dump();
}

}  // namespace
