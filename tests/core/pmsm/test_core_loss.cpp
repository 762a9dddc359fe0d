// Iron loss of a stepped run against a hand calculation, and the stator-rotor summary.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>

#include "core/pmsm/losses/core_loss.hpp"
#include "loss_fixture.hpp"

namespace {

using losstest::DebugSwitch;
using losstest::printed_lines;

const Json kCoeffs = {{"kh", 0.02}, {"kc", 0.0001}, {"n", 1.8}, {"density", 7600.0}, {"lam_fill_factor", 0.95}};
const pmsm::ElementList kElements{{0, 0, 10}, {1, 0, 20}, {2, 0, 0}, {3, 0, 5}};
constexpr double kB1 = 1.2, kB5 = 0.3;

// N steps of one electrical period of 8 poles (f = 100 Hz at 1500 rpm), element e's field
// (Bx, By) = field(e, φ) at step phase φ.
pmsm::PeriodHistory history(int N, const std::function<std::pair<double, double>(std::size_t, double)>& field,
                            std::size_t elements = 4) {
    pmsm::PeriodHistory h;
    h.plan = pmsm::period_plan(N, 4, 4);
    for (int k = 0; k < N; ++k) {
        pmsm::FieldSample x, y;
        for (std::size_t e = 0; e < elements; ++e) {
            const auto [bx, by] = field(e, 2 * M_PI * k / N);
            x.push_back(bx);
            y.push_back(by);
        }
        h.add_step(k, x, y);
    }
    return h;
}

// Element 0 alternates along x with a fifth harmonic, element 1 the same along a diagonal,
// element 2 (no area) anything, element 3 holds a steady field.
std::pair<double, double> kField(std::size_t e, double phi) {
    const double b = kB1 * std::cos(phi) + kB5 * std::cos(5 * phi);
    if (e == 0) return {b, 0.0};
    if (e == 1) return {b / std::sqrt(2.0), -b / std::sqrt(2.0)};
    if (e == 2) return {std::sin(3 * phi), 2.0};
    return {0.7, -0.4};
}

void expect_rel(double got, double want) { EXPECT_NEAR(got, want, 1e-12 * std::fabs(want)); }

// Worked out by hand: each harmonic at its own frequency, f and 5f, on the masses
// area·1e-6·0.05·0.95·7600 of elements 0 and 1; the steady element loses nothing.
TEST(CoreLoss, EachHarmonicAtItsOwnFrequencyAndNothingForASteadyField) {
    DebugSwitch debug;
    const double f = 100, mass = 30e-6 * 0.05 * 0.95 * 7600;
    const double density = 0.02 * f * std::pow(kB1, 1.8) + 1e-4 * f * f * kB1 * kB1 + 0.02 * 5 * f * std::pow(kB5, 1.8) +
                           1e-4 * 25 * f * f * kB5 * kB5;
    for (const char* locale : {"C", "de_DE.UTF-8"}) {
        SCOPED_TRACE(locale);
        const std::string old = std::setlocale(LC_NUMERIC, nullptr);
        if (!std::setlocale(LC_NUMERIC, locale)) GTEST_SKIP() << "no " << locale << " locale";
        Json rec;
        const auto lines = printed_lines(
            [&] { rec = pmsm::calculate_core_loss_mesh(kElements, history(24, kField), kCoeffs, 1500, 8, 0.05, "Stator NL"); });
        std::setlocale(LC_NUMERIC, old.c_str());
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("[CoreLoss Stator NL] 4 elements | f=100.0 Hz | B_peak mean=", 0), 0u) << lines[0];
        expect_rel(rec["total_core_loss_W"], density * mass);
        expect_rel(rec["mass_kg"], (35e-6) * 0.05 * 0.95 * 7600);
        EXPECT_NEAR(rec["max_B_peak_T"].get<double>(), std::hypot(1.0, 2.0), 1e-12);
        EXPECT_EQ(rec["electrical_freq_Hz"], 100.0);
        ASSERT_EQ(rec["per_step_loss_W"].size(), 24u);
        double mean = 0;
        for (const auto& p : rec["per_step_loss_W"]) mean += p.get<double>() / 24;
        expect_rel(mean, density * mass);
        EXPECT_TRUE(rec["num_elements"].is_number_integer());
    }
    // A steady field everywhere: no loss at all.
    const Json steady = pmsm::calculate_core_loss_mesh(kElements, history(24, [](std::size_t, double) {
                                                            return std::pair{1.1, 0.3};
                                                        }),
                                                        kCoeffs, 1500, 8, 0.05, "Rotor NL");
    EXPECT_EQ(steady["total_core_loss_W"], 0.0);
    EXPECT_NEAR(steady["mean_B_peak_T"].get<double>(), std::hypot(1.1, 0.3), 1e-12);
}

TEST(CoreLoss, ZeroRecords) {
    DebugSwitch debug;
    pmsm::PeriodHistory none;
    none.plan = pmsm::period_plan(24, 4, 4);
    pmsm::PeriodHistory ragged = history(24, kField);
    ragged.x[3].pop_back();
    struct Case {
        const char* what;
        pmsm::PeriodHistory history;
        double rpm;
    };
    const Case cases[] = {{"standstill", history(24, kField), 0.0},
                          {"no samples", none, 1500.0},
                          {"one value per step", history(24, kField, 1), 1500.0},
                          {"ragged", ragged, 1500.0}};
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
    EXPECT_THROW(pmsm::calculate_core_loss_mesh(kElements, history(24, kField), missing, 1500, 8, 0.05, "x"),
                 std::out_of_range);
}

// B^n of a zero field: 1 for n = 0 (the hysteresis term kh·f of each element's mass), 0
// for n = 1.8; never NaN, which used to reach the results file.
TEST(CoreLoss, AZeroFieldWithAndWithoutTheSteinmetzExponent) {
    const pmsm::FieldSample zero(4, 0.0);
    const double mass = 35e-6 * 0.05 * 0.95 * 7600;
    Json n0 = kCoeffs;
    n0["n"] = 0.0;
    expect_rel(pmsm::_compute_per_step_core_loss(kElements, zero, n0, 100.0, 0.05), 0.02 * 100 * mass);
    EXPECT_EQ(pmsm::_compute_per_step_core_loss(kElements, zero, kCoeffs, 100.0, 0.05), 0.0);
    const auto parts = pmsm::iron_loss_at_peaks(kElements, {zero}, n0, 100.0, 0.05);
    expect_rel(parts.hysteresis_W, 0.02 * 100 * mass);
    EXPECT_EQ(parts.eddy_W, 0.0);
    // Over a period a field that does not change has no harmonic to lose, whatever n.
    const Json steady = pmsm::calculate_core_loss_mesh(
        kElements, history(12, [](std::size_t, double) { return std::pair{0.0, 0.0}; }), n0, 1500, 8, 0.05, "x");
    EXPECT_EQ(steady["total_core_loss_W"], 0.0);
    for (const auto& p : steady["per_step_loss_W"]) EXPECT_TRUE(std::isfinite(p.get<double>()));
    EXPECT_EQ(pmsm::_compute_per_step_core_loss(kElements, zero, kCoeffs, 0.0, 0.05), 0.0);
    EXPECT_EQ(pmsm::_compute_per_step_core_loss({}, {}, kCoeffs, 100.0, 0.05), 0.0);
}

TEST(CoreLoss, CombinedSummaryPadsTheRotorAndCutsTheAngles) {
    DebugSwitch debug;
    const Json stator = pmsm::calculate_core_loss_mesh(kElements, history(36, kField), kCoeffs, 1500, 8, 0.05, "Stator L");
    Json rotor_coeffs = kCoeffs;
    rotor_coeffs["kh"] = 0.05;
    pmsm::PeriodHistory none;
    const Json rotor = pmsm::calculate_core_loss_mesh(kElements, none, rotor_coeffs, 1500, 8, 0.05, "Rotor L");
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
        rec = pmsm::calculate_stator_core_loss_mesh(kElements, history(12, kField), Json{{"Corelength", "50"}}, 1500, 8);
    });
    EXPECT_FALSE(rec.contains("mass_kg"));
    EXPECT_EQ(rec.items().begin().key(), "total_core_loss_W");
    EXPECT_EQ(std::prev(rec.end()).key(), "stator_mass_kg");
    EXPECT_EQ(rec["core_length_m"], 0.05);
    EXPECT_EQ(rec["kh"], 0.0275);  // the M-19 fallback: no library here
}

}  // namespace
