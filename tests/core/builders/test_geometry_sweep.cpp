// Every drawing the geometry checks pass builds and meshes: each field of each stator's and
// rotor's design moved through the edges of the range its check passes (see
// support/geometry_sweep.hpp). The wide sweep (more values a field, whole designs at random)
// is a one-off run, a test per kind: --gtest_also_run_disabled_tests --gtest_filter='*WideSweep*'.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>
#include <vector>

#include "core/builders/field_numbers.hpp"
#include "support/engine_folder.hpp"
#include "support/geometry_sweep.hpp"
#include "support/sanitized.hpp"

namespace {

namespace sweep = test_support::sweep;

class GeometrySweep : public testing::TestWithParam<int> {};

std::string kind_name(const testing::TestParamInfo<int>& info) {
    std::string n = sweep::kinds()[static_cast<std::size_t>(info.param)].name;
    for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

std::string failures(const sweep::Tally& t) {
    std::string out;
    for (const std::string& f : t.failures) out += "  " + f + "\n";
    return out;
}

}  // namespace

TEST_P(GeometrySweep, EveryDrawingTheCheckPassesBuildsAndMeshes) {
    const sweep::Kind k = sweep::kinds()[static_cast<std::size_t>(GetParam())];
    SCOPED_TRACE(k.name);
    ASSERT_FALSE(k.check(k.design)) << *k.check(k.design);
    test_support::EngineFolder folder("geometry_sweep");
    const std::clock_t start = std::clock();
    // Under the sanitizers a thin sweep: they check memory, not the spread of the ranges. Its
    // fields turn with the run's date, so that runs on four days take them all.
    const bool thin = test_support::kSanitized;
    const std::size_t offset = sweep::thin_sweep_offset();
    const sweep::Tally t = sweep::sweep_kind(k, false, 0, 1, thin, offset);
    std::cout << "[ sweep ] " << k.name << ": " << t.drawings << " drawings, " << t.refused << " refused, "
              << t.failures.size() << " passed and failed, "
              << static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC << " s CPU";
    if (thin) std::cout << ", the fields i with i % " << sweep::kThinStride << " == " << offset << " (the run's date)";
    std::cout << std::endl;
    EXPECT_TRUE(t.failures.empty()) << failures(t);
    // The sweep reaches both sides of the check's edges.
    EXPECT_GT(t.refused, 0);
    const std::size_t swept = thin ? sweep::thin_field_count(k.fields.size(), offset) : k.fields.size();
    EXPECT_GT(t.drawings - t.refused, (thin ? 1 : 2) * static_cast<int>(swept));
}

INSTANTIATE_TEST_SUITE_P(Kinds, GeometrySweep, testing::Range(0, static_cast<int>(sweep::kinds().size())), kind_name);

// The wide sweep, one kind a test so that kinds can run side by side.
class GeometryWideSweep : public testing::TestWithParam<int> {};

TEST_P(GeometryWideSweep, DISABLED_EveryDrawingTheCheckPassesBuildsAndMeshes) {
    const sweep::Kind k = sweep::kinds()[static_cast<std::size_t>(GetParam())];
    test_support::EngineFolder folder("geometry_sweep_wide");
    const sweep::Tally t = sweep::sweep_kind(k, true, 400, 20240611);
    std::cout << "[ wide ] " << k.name << ": " << t.drawings << " drawings, "
              << t.refused << " refused, " << t.failures.size() << " passed and failed\n"
              << failures(t) << std::flush;
    EXPECT_TRUE(t.failures.empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, GeometryWideSweep, testing::Range(0, static_cast<int>(sweep::kinds().size())),
                         kind_name);

// A 4-pole V rotor in the 36-slot stator whose web is so thick that its foot lies before the
// magnet's back corner: the pocket's end would turn the long way round, through the next
// poles. The check names the web and the thickness that fits; there the rotor meshes, and
// the drawing the check used to pass does not.
TEST(GeometrySweep, PocketsOfTwoPolesMeetingAreRefusedNamingTheWeb) {
    const sweep::Kind v4 = sweep::kinds()[5];
    ASSERT_EQ(v4.name, "V IPM 4p 1L");
    Json d = v4.design;
    d["Web Thickness (Layer 1)"] = 28;
    const auto problem = v4.check(d);
    ASSERT_TRUE(problem.has_value());
    const std::string start = "Web Thickness (Layer 1) is 28 mm; it must be less than ";
    ASSERT_EQ(problem->rfind(start, 0), 0u) << *problem;
    const std::string rest = problem->substr(start.size());
    const double fits = builders::read_real_text(rest.substr(0, rest.find(' '))).value_or(0);
    EXPECT_GT(fits, 20);
    EXPECT_LT(fits, 28);
    test_support::EngineFolder folder("geometry_sweep_web");
    EXPECT_NE(sweep::build_fault(v4, d), "");
    d["Web Thickness (Layer 1)"] = fits;
    EXPECT_FALSE(v4.check(d).has_value());
    EXPECT_EQ(sweep::build_fault(v4, d), "");
}

// What the builders cannot draw into a meshable model is refused naming the field: each
// drawing below fails to build or mesh, and the value the refusal names in its place builds
// and meshes (stators' fillets that do not fit their sides, a slot body leaving the stator,
// main and auxiliary slots that meet, pockets that ring the poles off or of two layers that
// meet).
TEST(GeometrySweep, WhatCannotBeMeshedIsRefusedAndTheNamedValueMeshes) {
    const struct {
        int kind;
        Json changes;
        std::string refusal;  // its start, up to the value that fits
    } cases[] = {
        {0, {{"Hs1", 0.1}, {"R2", 1}}, "R2 is 1 mm; it must be at most 0.65 mm"},
        {0, {{"Bs2", 0}}, "R1 is 1 mm; it must be 0"},
        {1, {{"Hs0", 0.1}, {"Hs1", 0.1}, {"Bs1", 20}}, "Bs1 is 20 mm; it must be less than 9.04 mm"},
        {2, {{"Hs0_a", 0}}, "R3_a is 0.3 mm; it must be 0"},
        {2, {{"R2_m", 5}}, "R2_m is 5 mm; it must be at most 3.76 mm"},
        {2, {{"Bs1_a", 14}, {"Bs1_m", 14}}, "Bs1_a is 14 mm; it must be less than 8.97 mm"},
        {4, {{"MagnetPost", 0}, {"WebThickness", 0}}, "MagnetPost is 0 mm; it must be at least 0.01 mm"},
        {5, {{"Magnet Post (Layer 1)", 0}, {"Web Thickness (Layer 1)", 0}},
         "Magnet Post (Layer 1) is 0 mm; it must be at least 0.01 mm"},
        {7, {{"Bridge Length (Layer 2)", 2.25}}, "Bridge Length (Layer 2) is 2.25 mm; it must be greater than 4.28 mm"},
    };
    test_support::EngineFolder folder("geometry_sweep_refused");
    const auto all = sweep::kinds();
    for (const auto& c : cases) {
        const sweep::Kind& k = all[static_cast<std::size_t>(c.kind)];
        const Json d = sweep::with(k.design, c.changes);
        SCOPED_TRACE(k.name + ": " + sweep::changes(k, d));
        const auto problem = k.check(d);
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->rfind(c.refusal, 0), 0u) << *problem;
        EXPECT_NE(sweep::build_fault(k, d), "");
        // The named field at the value the refusal names.
        const std::string key = c.refusal.substr(0, c.refusal.find(" is "));
        std::string limit = c.refusal;
        if (limit.ends_with(" mm")) limit.resize(limit.size() - 3);
        const double fits = builders::read_real_text(limit.substr(limit.rfind(' ') + 1)).value_or(-1);
        ASSERT_GE(fits, 0) << c.refusal;
        Json mended = d;
        mended[key] = fits;
        EXPECT_FALSE(k.check(mended).has_value()) << *k.check(mended);
        EXPECT_EQ(sweep::build_fault(k, mended), "");
    }
}

// A V layer without a web has its pockets meet along the axis between poles, from its bridge
// down to its web's foot; the rotor steel's label keeps off that line.
TEST(GeometrySweep, ALayerWithoutAWebLeavesTheSteelLabelInTheSteel) {
    const auto all = sweep::kinds();
    const struct {
        int kind;
        Json changes;
    } cases[] = {
        {5, {{"Web Thickness (Layer 1)", 0}, {"Web Length (Layer 1)", 20}}},
        {8, {{"Web Thickness (Layer 3)", 0}}},
    };
    test_support::EngineFolder folder("geometry_sweep_no_web");
    for (const auto& c : cases) {
        const sweep::Kind& k = all[static_cast<std::size_t>(c.kind)];
        const Json d = sweep::with(k.design, c.changes);
        SCOPED_TRACE(k.name + ": " + sweep::changes(k, d));
        ASSERT_FALSE(k.check(d).has_value()) << *k.check(d);
        EXPECT_EQ(sweep::build_fault(k, d), "");
    }
}

// The thin sweep's fields turn with the day: four days in a row take every field once, and
// one day's set is the same at every run.
TEST(GeometrySweepRotation, FourDaysTakeEveryFieldOnce) {
    const std::size_t n = 11;
    std::vector<int> taken(n, 0);
    for (int day = 20000; day < 20004; ++day) {
        ::setenv("QVL_THIN_SWEEP_DAY", std::to_string(day).c_str(), 1);
        const std::size_t offset = sweep::thin_sweep_offset();
        EXPECT_EQ(offset, sweep::thin_sweep_offset());
        std::size_t count = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (i % sweep::kThinStride == offset) ++taken[i], ++count;
        EXPECT_EQ(count, sweep::thin_field_count(n, offset));
    }
    ::unsetenv("QVL_THIN_SWEEP_DAY");
    EXPECT_EQ(taken, std::vector<int>(n, 1));
}
