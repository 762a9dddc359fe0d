// Every drawing the geometry checks pass builds and meshes: each field of each stator's and
// rotor's design moved through the edges of the range its check passes (see
// support/geometry_sweep.hpp). The wide sweep (more values a field, whole designs at random)
// is a one-off run: --gtest_also_run_disabled_tests --gtest_filter='*WideSweep*'.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "core/builders/field_numbers.hpp"
#include "support/engine_folder.hpp"
#include "support/geometry_sweep.hpp"

namespace {

namespace sweep = test_support::sweep;

class GeometrySweep : public testing::TestWithParam<int> {};

// The kinds whose checks are meant to hold: the open ones are the wide sweep's.
std::vector<int> held_kinds() {
    std::vector<int> out;
    const auto all = sweep::kinds();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!all[i].open) out.push_back(static_cast<int>(i));
    return out;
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
    const sweep::Tally t = sweep::sweep_kind(k, false);
    std::cout << "[ sweep ] " << k.name << ": " << t.drawings << " drawings, " << t.refused << " refused, "
              << t.failures.size() << " passed and failed" << std::endl;
    EXPECT_TRUE(t.failures.empty()) << failures(t);
    // The sweep reaches both sides of the check's edges.
    EXPECT_GT(t.refused, 0);
    EXPECT_GT(t.drawings - t.refused, 2 * static_cast<int>(k.fields.size()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, GeometrySweep, testing::ValuesIn(held_kinds()),
                         [](const auto& info) {
                             std::string n = sweep::kinds()[static_cast<std::size_t>(info.param)].name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST(GeometrySweep, DISABLED_WideSweep) {
    test_support::EngineFolder folder("geometry_sweep_wide");
    int drawings = 0, refused = 0, failed = 0, open_failed = 0;
    for (const sweep::Kind& k : sweep::kinds()) {
        const sweep::Tally t = sweep::sweep_kind(k, true, 400, 20240611);
        std::cout << "[ wide ] " << k.name << (k.open ? " (open)" : "") << ": " << t.drawings << " drawings, " << t.refused << " refused, "
                  << t.failures.size() << " passed and failed\n"
                  << failures(t) << std::flush;
        drawings += t.drawings, refused += t.refused;
        (k.open ? open_failed : failed) += static_cast<int>(t.failures.size());
    }
    std::cout << "[ wide ] all: " << drawings << " drawings, " << refused << " refused, " << failed
              << " passed and failed (and " << open_failed << " in the open forms)" << std::endl;
    EXPECT_EQ(failed, 0);
}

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
