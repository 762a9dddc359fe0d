// Iron loss of a stepped run against a hand calculation, and the stator-rotor summary.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "core/pmsm/losses/core_loss.hpp"
#include "loss_fixture.hpp"

namespace {

using losstest::DebugSwitch;
using losstest::printed_lines;

const Json kCoeffs = {{"kh", 0.02}, {"kc", 0.0001}, {"n", 1.8}, {"density", 7600.0}, {"lam_fill_factor", 0.95}};
const pmsm::ElementList kElements{{0, 0, 10}, {1, 0, 20}, {2, 0, 0}, {3, 0, 5}};
const pmsm::FieldHistory kHistory{{0.5, 1.2, 0.9, 1.6}, {1.1, 0.4, 1.3, 0.2}, {0.8, 1.5, 0.0, 1.0}};

// Worked out by hand (f = 1500·8/120 = 100 Hz, L = 0.05 m): each element at its peak of
// 1.1, 1.5, 1.3 and 1.6 T, masses area·1e-6·0.05·0.95·7600.
constexpr double kTotal = 0.07217689651574803;
constexpr double kMass = 0.012634999999999999;
constexpr double kPerStep[] = {0.046454996851341586, 0.01714105825774949, 0.058761377288655076};

void expect_rel(double got, double want) { EXPECT_NEAR(got, want, 1e-12 * std::fabs(want)); }

TEST(CoreLoss, MatchesTheHandCalculation) {
    DebugSwitch debug;
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        const std::string old = std::setlocale(LC_NUMERIC, nullptr);
        if (!std::setlocale(LC_NUMERIC, locale)) GTEST_SKIP() << "no " << locale << " locale";
        Json rec;
        const auto lines = printed_lines(
            [&] { rec = pmsm::calculate_core_loss_mesh(kElements, kHistory, kCoeffs, 1500, 8, 0.05, "Stator NL"); });
        std::setlocale(LC_NUMERIC, old.c_str());
        EXPECT_EQ(lines, std::vector<std::string>{"[CoreLoss Stator NL] 4 elements | f=100.0 Hz | B_peak mean=1.3750 "
                                                  "T | mass=0.0126 kg | P_core=0.072 W"});
        expect_rel(rec["total_core_loss_W"], kTotal);
        expect_rel(rec["mass_kg"], kMass);
        EXPECT_EQ(rec["mean_B_peak_T"], 1.375);
        EXPECT_EQ(rec["max_B_peak_T"], 1.6);
        EXPECT_EQ(rec["electrical_freq_Hz"], 100.0);
        ASSERT_EQ(rec["per_step_loss_W"].size(), 3u);
        for (int k = 0; k < 3; ++k) expect_rel(rec["per_step_loss_W"][k], kPerStep[k]);
        EXPECT_TRUE(rec["num_elements"].is_number_integer());
    }
}

TEST(CoreLoss, SingleStepAndZeroRecords) {
    DebugSwitch debug;
    const pmsm::FieldHistory one{kHistory[0]};
    const Json single = pmsm::calculate_core_loss_mesh(kElements, one, kCoeffs, 1500, 8, 0.05, "x");
    ASSERT_EQ(single["per_step_loss_W"].size(), 1u);
    EXPECT_DOUBLE_EQ(single["per_step_loss_W"][0].get<double>(), single["total_core_loss_W"].get<double>());

    struct Case {
        const char* what;
        pmsm::FieldHistory history;
        double rpm;
    };
    const Case cases[] = {{"standstill", kHistory, 0.0},
                          {"no samples", {}, 1500.0},
                          {"one value per step", {{0.5}, {1.1}, {0.8}}, 1500.0},
                          {"ragged", {{0.5, 1.2, 0.9, 1.6}, {1.1}}, 1500.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json rec;
        EXPECT_TRUE(printed_lines([&] {
                        rec = pmsm::calculate_core_loss_mesh(kElements, c.history, kCoeffs, c.rpm, 8, 0.05, "x");
                    }).empty());
        EXPECT_EQ(rec["total_core_loss_W"], 0.0);
        EXPECT_EQ(rec["mass_kg"], 0.0);
        EXPECT_EQ(rec["num_elements"], 4);
        EXPECT_EQ(rec["kh"], 0.02);
        EXPECT_EQ(rec["electrical_freq_Hz"], c.rpm * 8 / 120);
        EXPECT_TRUE(rec["per_step_loss_W"].empty());
    }
    Json missing = kCoeffs;
    missing.erase("density");
    EXPECT_THROW(pmsm::calculate_core_loss_mesh(kElements, kHistory, missing, 1500, 8, 0.05, "x"), std::out_of_range);
}

TEST(CoreLoss, PerStepHelperEqualsOneEntryOfTheCurve) {
    for (int k = 0; k < 3; ++k)
        expect_rel(pmsm::_compute_per_step_core_loss(kElements, kHistory[static_cast<std::size_t>(k)], kCoeffs, 100.0,
                                                     0.05),
                   kPerStep[k]);
    EXPECT_EQ(pmsm::_compute_per_step_core_loss(kElements, kHistory[0], kCoeffs, 0.0, 0.05), 0.0);
    EXPECT_EQ(pmsm::_compute_per_step_core_loss({}, {}, kCoeffs, 100.0, 0.05), 0.0);
}

TEST(CoreLoss, CombinedSummaryPadsTheRotorAndCutsTheAngles) {
    DebugSwitch debug;
    pmsm::FieldHistory stator_hist(36, kHistory[0]);
    for (std::size_t k = 0; k < 36; ++k) stator_hist[k][0] = 0.1 * static_cast<double>(k % 7);
    const Json stator = pmsm::calculate_core_loss_mesh(kElements, stator_hist, kCoeffs, 1500, 8, 0.05, "Stator L");
    Json rotor_coeffs = kCoeffs;
    rotor_coeffs["kh"] = 0.05;
    const Json rotor = pmsm::calculate_core_loss_mesh(kElements, {}, rotor_coeffs, 1500, 8, 0.05, "Rotor L");
    std::vector<double> angles(40);
    for (std::size_t k = 0; k < 40; ++k) angles[k] = 2.5 * static_cast<double>(k);

    const Json sum = pmsm::calculate_combined_core_loss(stator, rotor, angles);
    EXPECT_EQ(sum["per_step_rotor_loss_W"], Json(std::vector<double>(36, 0.0)));
    EXPECT_EQ(sum["per_step_total_loss_W"], stator["per_step_loss_W"]);
    EXPECT_EQ(sum["per_step_angles_deg"].size(), 36u);
    EXPECT_EQ(sum["per_step_angles_deg"][35], 87.5);
    EXPECT_EQ(sum["rotor_core_loss_W"], 0.0);
    EXPECT_EQ(sum["rotor_mass_kg"], 0.0);
    EXPECT_EQ(sum["kh"], 0.02);
    EXPECT_EQ(sum["total_core_loss_W"], stator["total_core_loss_W"]);
    EXPECT_EQ(sum["rotor_detail"], rotor);

    // Fewer angles than steps leave the angle list shorter.
    EXPECT_EQ(pmsm::calculate_combined_core_loss(stator, rotor, {0.0, 1.0})["per_step_angles_deg"].size(), 2u);
}

TEST(CoreLoss, StatorVariantMovesTheMassToTheLastKey) {
    DebugSwitch debug;
    losstest::LibraryFolder lib(nullptr);
    Json rec;
    printed_lines([&] {
        rec = pmsm::calculate_stator_core_loss_mesh(kElements, kHistory, Json{{"Corelength", "50"}}, 1500, 8);
    });
    EXPECT_FALSE(rec.contains("mass_kg"));
    EXPECT_EQ(rec.items().begin().key(), "total_core_loss_W");
    EXPECT_EQ(std::prev(rec.end()).key(), "stator_mass_kg");
    EXPECT_EQ(rec["core_length_m"], 0.05);
    EXPECT_EQ(rec["kh"], 0.0275);  // the M-19 fallback: no library here
}

}  // namespace
