// The builders' whole range, as users meet it: a table of motors made by rule (see
// support/motor_table.hpp) drawn with their windings, prepared as the studies prepare them
// and meshed at "Medium". Every drawing is a clean model (each region labelled once, no
// loose edge); every mesh has no edge shorter than a hundredth of the smallest dimension the
// motor was drawn with; and the fundamental of the flux linkage at "Medium" lies within
// 0.3 % of the motor's "Fine" mesh on the cheapest motors. The range, the meshes and that
// accuracy are checked on a second table drawn from another seed too, which no rule of the
// mesher was developed on. bench/motor_table.cpp measures every motor of both against its element
// budget and its "Fine" mesh.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>

#include "support/engine_folder.hpp"
#include "support/motor_table.hpp"
#include "support/motor_table_figures.hpp"
#include "support/region_audit.hpp"

namespace {

using test_support::TableLayout;
using test_support::TableMotor;
using test_support::TableRotor;

using test_support::kHeldOutTableSeed;
using test_support::kTableSeed;

const std::vector<TableMotor>& table(std::uint64_t seed = kTableSeed) {
    static std::map<std::uint64_t, std::vector<TableMotor>> tables;
    auto it = tables.find(seed);
    if (it == tables.end()) it = tables.emplace(seed, test_support::motor_table(seed)).first;
    return it->second;
}

}  // namespace

TEST(MotorTable, SpansTheBuildersRange) {
    for (const std::uint64_t seed : {kTableSeed, kHeldOutTableSeed}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto& t = table(seed);
        ASSERT_GE(t.size(), 30u);
        std::set<TableRotor> rotors;
        std::set<TableLayout> layouts;
        int least = 1000, most = 0, flat = 0, wedge = 0, parallel = 0, widening = 0, narrowing = 0, multi3 = 0;
        double r_least = 1e9, r_most = 0;
        for (const TableMotor& m : t) {
            SCOPED_TRACE(m.name);
            rotors.insert(m.rotor);
            layouts.insert(m.layout);
            least = std::min(least, m.slots);
            most = std::max(most, m.slots);
            (m.num("Hs1") == 0 ? flat : wedge)++;
            const double bs1 = m.num("Bs1"), bs2 = m.num("Bs2");
            (bs1 == bs2 ? parallel : bs2 > bs1 ? widening : narrowing)++;
            for (const char* r : {"R1", "R2"}) {
                r_least = std::min(r_least, m.num(r));
                r_most = std::max(r_most, m.num(r));
            }
            multi3 += m.layer_count == 3;
            // The builders' own checks accept it, and its three phases are alike, 120
            // electrical degrees apart.
            EXPECT_FALSE(builders::check_model_geometry(m.data));
            const auto w = test_support::phase_phasors(m.data.at("WindingTable"), m.slots, m.poles);
            EXPECT_NEAR(std::abs(w[1]), std::abs(w[0]), 1e-9 * std::abs(w[0]));
            EXPECT_NEAR(std::abs(w[2]), std::abs(w[0]), 1e-9 * std::abs(w[0]));
            EXPECT_GT(m.smallest_feature, 0);
        }
        EXPECT_EQ(rotors.size(), 7u);
        EXPECT_EQ(layouts.size(), 3u);
        EXPECT_EQ(least, 12);
        EXPECT_EQ(most, 72);
        EXPECT_GT(flat, 0);
        EXPECT_GT(wedge, 0);
        EXPECT_GT(parallel, 0);
        EXPECT_GT(widening, 0);
        EXPECT_GT(narrowing, 0);
        EXPECT_GT(multi3, 0);
        EXPECT_EQ(r_least, 0);
        EXPECT_GE(r_most, 2.5);
        EXPECT_LE(r_most, 3);
    }
}

class MotorTableMeshes : public testing::TestWithParam<std::tuple<std::uint64_t, TableRotor>> {};

TEST_P(MotorTableMeshes, MediumWithNoEdgeBelowAHundredthOfTheSmallestFeature) {
    test_support::EngineFolder folder("motor_table_meshes");
    for (const TableMotor& m : table(std::get<0>(GetParam()))) {
        if (m.rotor != std::get<1>(GetParam())) continue;
        SCOPED_TRACE(m.name);
        ASSERT_NO_THROW(test_support::draw_table_motor(m));
        const std::string model = test_support::prepare_table_motor(m, "Medium");
        const auto audit = test_support::audit_file(model);
        EXPECT_EQ(audit.unlabelled(), 0u) << audit.describe();
        EXPECT_TRUE(audit.dangling.empty()) << audit.describe();
        EXPECT_TRUE(audit.stray.empty()) << audit.describe();
        for (const auto& f : audit.faces) EXPECT_LE(f.labels.size(), 1u) << audit.describe();
        const auto mesh = test_support::mesh_figures(m, model);
        EXPECT_GE(mesh.shortest_edge, 0.01 * m.smallest_feature) << "smallest feature: " << m.smallest_name << " "
                                                                 << m.smallest_feature << " mm";
        std::cout << "[ table ] " << m.name << ": " << mesh.elements << " elements (budget " << m.element_budget()
                  << "), shortest edge " << mesh.shortest_edge << " mm, smallest feature " << m.smallest_name << " "
                  << m.smallest_feature << " mm" << std::endl;
    }
}

INSTANTIATE_TEST_SUITE_P(Rotors, MotorTableMeshes,
                         testing::Combine(testing::Values(kTableSeed, kHeldOutTableSeed),
                                          testing::ValuesIn(test_support::kTableRotors)),
                         [](const auto& info) {
                             std::string n = test_support::rotor_name(std::get<1>(info.param));
                             n.erase(std::remove(n.begin(), n.end(), '-'), n.end());
                             return n + (std::get<0>(info.param) == kTableSeed ? "" : "_heldout");
                         });

// The fundamental of the flux linkage (the back-EMF fundamental over the electrical speed;
// for the cage motor a direct-current excitation) at "Medium" against the same motor's
// "Fine", on both tables' 12-slot motors, the cheapest to solve; bench/motor_table.cpp
// compares every motor.
TEST(MotorTable, TwelveSlotMotorsAtMediumWithinAThirdOfAPercentOfFine) {
    test_support::EngineFolder folder("motor_table_fine");
    int compared = 0;
    for (const std::uint64_t seed : {kTableSeed, kHeldOutTableSeed}) {
        for (const TableMotor& m : table(seed)) {
            if (m.slots != 12) continue;
            SCOPED_TRACE(m.name + (seed == kTableSeed ? "" : " (held out)"));
            ASSERT_NO_THROW(test_support::draw_table_motor(m));
            const double medium = test_support::flux_fundamental(m, test_support::prepare_table_motor(m, "Medium"));
            const double fine = test_support::flux_fundamental(m, test_support::prepare_table_motor(m, "Fine"));
            EXPECT_GT(fine, 0);
            EXPECT_LE(std::abs(medium / fine - 1), 0.003) << medium << " Wb at Medium, " << fine << " Wb at Fine";
            ++compared;
        }
    }
    EXPECT_GE(compared, 6);
}
