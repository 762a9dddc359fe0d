// Magnet eddy-current loss against closed forms, its guards and the magnet lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "core/infra/json/writer.hpp"
#include "core/pmsm/losses/magnet_loss.hpp"
#include "loss_fixture.hpp"

namespace {

using losstest::DebugSwitch;
using losstest::LibraryFolder;
using losstest::printed_lines;
using pmsm::ElementList;

constexpr double kSigma = 556000.0, kF = 100.0, kA = 0.001, kL = 0.01;
const double kOmega = 2 * std::numbers::pi * kF;

Json coeffs(std::int64_t axial = 1, std::int64_t radial = 1, double sigma = kSigma) {
    return Json{{"conductivity", sigma}, {"coercivity", 1007000}, {"rel_permeability", 1.0277}, {"density", 7600},
                {"axial_segments", axial}, {"radial_segments", radial}, {"name", "test"}};
}

// Elements of the given areas (mm²); with L = 0.01 m a total of 1000 mm² is V = 1e-5 m³.
// Elements of one piece share a node with the one before (piece k of `pieces` starts anew).
ElementList elements(const std::vector<double>& areas, const std::vector<int>& piece = {}) {
    ElementList out;
    for (std::size_t j = 0; j < areas.size(); ++j) {
        pmsm::ElementSample e{0, 0, areas[j]};
        const long long base = 10 * static_cast<long long>(j);
        const bool joined = j > 0 && (piece.empty() || piece[j] == piece[j - 1]);
        e.nodes = {joined ? base - 10 + 2 : base, base + 1, base + 2};
        out.push_back(e);
    }
    return out;
}

// N samples over one period of A_j(t) = amp_j · cos(2π f t) + extra(j, θ), f = 100 Hz.
pmsm::PeriodHistory history(int N, const std::vector<double>& amp,
                            const std::function<double(std::size_t, double)>& extra = {}) {
    pmsm::PeriodHistory h;
    h.plan = pmsm::period_plan(N, 4, 4);
    for (int n = 0; n < N; ++n) {
        const double th = 2 * std::numbers::pi * n / N;
        pmsm::FieldSample row;
        for (std::size_t j = 0; j < amp.size(); ++j) row.push_back(amp[j] * std::cos(th) + (extra ? extra(j, th) : 0.0));
        h.add_step(n, row);
    }
    return h;
}

Json loss(const ElementList& el, const pmsm::PeriodHistory& A, const Json& c = coeffs()) {
    return pmsm::calculate_magnet_eddy_current_loss(el, A, c, 1500, 8, kL);  // f = 100 Hz
}

double harmonic(const Json& rec, const char* key, int h) { return rec[key][std::to_string(h)].get<double>(); }

TEST(MagnetLoss, ClosedFormsOfTheFundamental) {
    DebugSwitch debug;
    // A uniform potential drives no current at all; its constraint current is σωa/√2.
    const Json uniform = loss(elements({250, 250, 250, 250}), history(41, {kA, kA, kA, kA}));
    EXPECT_EQ(uniform["num_pieces"], 1);
    EXPECT_LT(uniform["total_magnet_loss_W"].get<double>(), 1e-12);
    EXPECT_NEAR(harmonic(uniform, "constraint_current_density_A_m2", 1), kSigma * kOmega * kA / std::sqrt(2.0), 1e-6);
    EXPECT_NEAR(harmonic(uniform, "constraint_current_density_A_m2", 1), 2.470e5, 0.001e5);

    // Antiphase halves of equal area in one piece: each element's full eddy current, σω²a²V/2.
    const Json halves = loss(elements({250, 250, 250, 250}), history(41, {kA, kA, -kA, -kA}));
    const double p1 = kSigma * kOmega * kOmega * kA * kA * 1e-5 / 2;
    EXPECT_NEAR(p1, 1.0975, 1e-4);
    EXPECT_NEAR(harmonic(halves, "per_harmonic_loss_W", 1), p1, 1e-12 * p1);
    for (int h = 2; h <= 20; ++h) EXPECT_LT(std::fabs(harmonic(halves, "per_harmonic_loss_W", h)), 1e-12) << h;
    EXPECT_NEAR(halves["total_magnet_loss_W"].get<double>(), p1, 1e-12 * p1);
    EXPECT_LT(harmonic(halves, "constraint_current_density_A_m2", 1), 1e-6);

    // The same halves as two pieces: each carries its own uniform potential and no current;
    // one mean over both would claim the loss above.
    const Json pieces = loss(elements({250, 250, 250, 250}, {0, 0, 1, 1}), history(41, {kA, kA, -kA, -kA}));
    EXPECT_EQ(pieces["num_pieces"], 2);
    EXPECT_LT(pieces["total_magnet_loss_W"].get<double>(), 1e-12 * p1);
    EXPECT_NEAR(harmonic(pieces, "constraint_current_density_A_m2", 1), kSigma * kOmega * kA / std::sqrt(2.0), 1e-6);

    // Areas 1:3 in one piece: the mean the current is measured from is weighted, −a/2;
    // deviations 3a/2 (V1 = 2.5e-6) and a/2 (V2 = 7.5e-6). A plain mean would give p1.
    const Json uneven = loss(elements({250, 750}), history(41, {kA, -kA}));
    const double by_hand = kSigma * kOmega * kOmega / 2 * (2.25 * kA * kA * 2.5e-6 + 0.25 * kA * kA * 7.5e-6);
    EXPECT_NEAR(uneven["total_magnet_loss_W"].get<double>(), by_hand, 1e-12 * by_hand);
    EXPECT_GT(std::fabs(by_hand - p1), 0.1);
}

// The magnets of 12 slots and 10 poles at no load see the slotting pass once per slot
// pitch, 30° of rotor travel, while a study steps one electrical period of 72°. Placed in
// the 30° period their loss is the closed form at 12 times the rotation frequency, from
// ten steps (ten of the period's 25 places, fitted) as from 36 (all its 15); taken as
// periodic over the 72° the harmonics leak.
TEST(MagnetLoss, OverThePeriodTheMagnetsSee) {
    DebugSwitch debug;
    auto field = [](double deg) { return kA * std::cos(12 * deg * std::numbers::pi / 180) + 0.2 * kA; };
    const double w = 2 * std::numbers::pi * 12 * 1500 / 60.0;
    const double by_hand = kSigma * w * w * kA * kA * 1e-5 / 2;
    for (int steps : {10, 36}) {
        SCOPED_TRACE(steps);
        pmsm::PeriodHistory h;
        h.plan = pmsm::period_plan(steps, 5, 12);
        EXPECT_EQ(h.plan.places, steps == 10 ? 25 : 15);
        for (int k = 0; k <= steps; ++k) h.add_step(k, {field(k * 72.0 / steps), -field(k * 72.0 / steps)});
        const Json rec = pmsm::calculate_magnet_eddy_current_loss(elements({500, 500}), h, coeffs(), 1500, 10, kL);
        EXPECT_NEAR(rec["total_magnet_loss_W"].get<double>(), by_hand, 1e-9 * by_hand);
        EXPECT_EQ(rec["harmonic_base_freq_Hz"], 300.0);
        EXPECT_EQ(rec["electrical_freq_Hz"], 125.0);
        ASSERT_EQ(rec["per_step_loss_W"].size(), static_cast<std::size_t>(steps + 1));
        if (steps == 36) {  // two whole 30° periods in the first 30 steps
            double mean = 0;
            for (int k = 0; k < 30; ++k) mean += rec["per_step_loss_W"][k].get<double>() / 30;
            EXPECT_NEAR(mean, by_hand, 1e-9 * by_hand);
        }
    }
    // The study's own 72° taken as the period.
    pmsm::PeriodHistory one;
    one.plan = pmsm::period_plan(10, 5, 5);
    for (int k = 0; k < 10; ++k) one.add_step(k, {field(k * 7.2), -field(k * 7.2)});
    const Json leaky = pmsm::calculate_magnet_eddy_current_loss(elements({500, 500}), one, coeffs(), 1500, 10, kL);
    EXPECT_GT(std::fabs(leaky["total_magnet_loss_W"].get<double>() - by_hand), 0.05 * by_hand);
}

TEST(MagnetLoss, UnresolvedHarmonicsAreZeroAndTheStepsAverageToTheTotal) {
    DebugSwitch debug;
    // Eight samples resolve harmonics 1 to 3 and the cosine of 4; a fifth harmonic aliases
    // onto 3.
    auto extra = [](std::size_t j, double th) {
        return 0.3 * kA * std::sin(2 * th + static_cast<double>(j)) + 0.2 * kA * j * std::cos(3 * th) +
               0.1 * kA * std::cos(5 * th);
    };
    const Json rec = loss(elements({100, 200, 300, 400}), history(8, {kA, -kA, 0.5 * kA, 0.0}, extra));
    ASSERT_EQ(rec["per_harmonic_loss_W"].size(), 20u);
    for (int h = 1; h <= 3; ++h) EXPECT_GT(harmonic(rec, "per_harmonic_loss_W", h), 0.0) << h;
    for (int h = 4; h <= 20; ++h) {
        EXPECT_LT(harmonic(rec, "per_harmonic_loss_W", h), 1e-20) << h;
        if (h > 4) {
            EXPECT_EQ(harmonic(rec, "constraint_current_density_A_m2", h), 0.0) << h;
        }
    }
    ASSERT_EQ(rec["per_step_loss_W"].size(), 8u);
    double mean = 0;
    for (const auto& p : rec["per_step_loss_W"]) mean += p.get<double>() / 8;
    const double total = rec["total_magnet_loss_W"];
    EXPECT_NEAR(mean, total, 1e-12 * total);
    auto it = rec["per_harmonic_loss_W"].begin();
    for (int h = 1; h <= 20; ++h, ++it) EXPECT_EQ(it.key(), std::to_string(h));
}

TEST(MagnetLoss, SegmentsDivideEveryLossButNotTheMass) {
    DebugSwitch debug;
    const auto el = elements({250, 250, 250, 250});
    const auto A = history(41, {kA, kA, -kA, -kA});
    const Json one = loss(el, A);
    Json six;
    const auto lines = printed_lines([&] { six = loss(el, A, coeffs(2, 3)); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "[MagnetLoss] 4 elements | f=100.0 Hz | mass=0.0760 kg | P_magnet=0.1829 W | segmentation=2×3=6");
    EXPECT_EQ(six["magnet_mass_kg"], one["magnet_mass_kg"]);
    EXPECT_DOUBLE_EQ(six["total_magnet_loss_W"].get<double>() * 6, one["total_magnet_loss_W"].get<double>());
    EXPECT_DOUBLE_EQ(harmonic(six, "per_harmonic_loss_W", 1) * 6, harmonic(one, "per_harmonic_loss_W", 1));
    for (std::size_t n = 0; n < 41; ++n)
        EXPECT_NEAR(six["per_step_loss_W"][n].get<double>() * 6, one["per_step_loss_W"][n].get<double>(),
                    1e-12 * one["total_magnet_loss_W"].get<double>());
    EXPECT_EQ(six["segmentation_factor"], 6);
}

// Counts past any magnet, handed to the loss directly, are refused naming the count: their
// product (3,037,000,500 squared wraps a signed 64-bit integer; 2^32 squared is 0) never
// divides a volume. The largest the form allows divides it exactly.
TEST(MagnetLoss, SegmentCountsPastAnyMagnetAreRefusedBeforeTheyMultiply) {
    DebugSwitch debug;
    const auto el = elements({250, 250, 250, 250});
    const auto A = history(41, {kA, kA, -kA, -kA});
    for (const std::int64_t n : {std::int64_t{3037000500}, std::int64_t{1} << 32, std::int64_t{1000000000000000000}}) {
        SCOPED_TRACE(n);
        for (const auto& [c, named] : {std::pair{coeffs(n, n), "axial_segments"}, std::pair{coeffs(1, n), "radial_segments"}}) {
            try {
                loss(el, A, c);
                ADD_FAILURE() << "taken";
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(std::string(e.what()), std::string(named) + " is " + std::to_string(n) +
                                                     ": a magnet is cut into at most 10000 pieces each way");
            }
        }
        EXPECT_THROW(pmsm::_get_magnet_coreloss_coeffs(Json{{"Magnet_Axial_Segments", std::to_string(n)}}),
                     std::invalid_argument);
    }
    const Json one = loss(el, A);
    Json most;
    printed_lines([&] { most = loss(el, A, coeffs(10000, 10000)); });
    EXPECT_EQ(most["segmentation_factor"], 100000000);
    EXPECT_DOUBLE_EQ(most["total_magnet_loss_W"].get<double>() * 1e8, one["total_magnet_loss_W"].get<double>());
}

TEST(MagnetLoss, GuardsPrintTheirWarningAndGiveTheZeroRecord) {
    DebugSwitch debug;
    const auto el = elements({250, 250});
    const auto A = history(41, {kA, -kA});
    pmsm::PeriodHistory none;
    none.plan = A.plan;
    struct Case {
        const char* line;
        std::function<Json()> call;
        int elements;  // the count of the list handed in
    };
    const Case cases[] = {
        {"[MagnetLoss] Warning: electrical frequency ≤ 0 — returning zero.",
         [&] { return pmsm::calculate_magnet_eddy_current_loss(el, A, coeffs(), 0, 8, kL); }, 2},
        {"[MagnetLoss] Warning: empty A/B history or element list.", [&] { return loss(el, none); }, 2},
        {"[MagnetLoss] Warning: empty A/B history or element list.", [&] { return loss({}, A); }, 0},
        {"[MagnetLoss] Warning: A/B history has unexpected shape.", [&] { return loss(el, history(41, {kA})); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Json rec;
        EXPECT_EQ(printed_lines([&] { rec = c.call(); }), std::vector<std::string>{c.line});
        EXPECT_EQ(rec["total_magnet_loss_W"], 0.0);
        EXPECT_EQ(rec["num_elements"], c.elements);
        EXPECT_TRUE(rec["per_harmonic_loss_W"].empty());
        EXPECT_TRUE(rec["per_step_loss_W"].empty());
        EXPECT_EQ(rec.size(), 14u);
    }
}

Json magnet_library() {
    return Json{{"magnet",
                 {{{"name", "N42"}, {"conductivity", "0.667"}, {"density", 7500.0}},
                  {{"name", "Y30"}, {"conductivity", 0.0}, {"density", 4900.0}},
                  {{"name", "Blank"}, {"conductivity", ""}, {"density", 0}}}}};
}

TEST(MagnetLoss, LibraryConductivityIsInMegasiemensPerMetre) {
    DebugSwitch debug;
    LibraryFolder lib(magnet_library());
    Json rec;
    const auto lines = printed_lines([&] { rec = pmsm::_get_magnet_coreloss_coeffs(Json{{"Magnet", " N42 "}}); });
    EXPECT_EQ(lines, std::vector<std::string>{"[MagnetLoss] Properties for ' N42 ': σ=6.670e+05 S/m, axial_seg=1, radial_seg=1"});
    EXPECT_EQ(rec.dump(), R"({"conductivity":667000.0,"coercivity":1007000,"rel_permeability":1.0277,"density":7500.0,)"
                          R"("axial_segments":1,"radial_segments":1,"name":" N42 "})");
    const Json used = loss(elements({500, 500}), history(41, {kA, -kA}), rec);
    EXPECT_EQ(used["conductivity_S_m"], 667000.0);

    // An empty conductivity and a zero density take the defaults.
    const Json blank = pmsm::_get_magnet_coreloss_coeffs(Json{{"Magnet", "Blank"}});
    EXPECT_EQ(blank["conductivity"], 556000.0);
    EXPECT_EQ(blank["density"], 7600);
}

TEST(MagnetLoss, AZeroConductivityIsZeroLossNeverNaN) {
    DebugSwitch debug;
    LibraryFolder lib(magnet_library());
    const Json c = pmsm::_get_magnet_coreloss_coeffs(Json{{"Magnet", "Y30"}});
    EXPECT_EQ(c["conductivity"], 0.0);
    Json rec;
    const auto lines = printed_lines([&] { rec = loss(elements({500, 500}), history(41, {kA, -kA}), c); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[MagnetLoss] Warning: conductivity ≤ 0 — magnet loss taken as zero.");
    EXPECT_EQ(rec["total_magnet_loss_W"], 0.0);
    EXPECT_EQ(rec["per_step_loss_W"].size(), 41u);
    for (const auto& p : rec["per_step_loss_W"]) EXPECT_EQ(p, 0.0);
    for (const auto& [h, p] : rec["per_harmonic_loss_W"].items()) EXPECT_EQ(p, 0.0) << h;
    const std::string text = infra::write_json(rec, 4);
    EXPECT_EQ(text.find("NaN"), std::string::npos);
    EXPECT_GT(rec["magnet_mass_kg"].get<double>(), 0.0);
}

TEST(MagnetLoss, SegmentCountsAndTheFallbackRecord) {
    DebugSwitch debug;
    LibraryFolder lib(magnet_library());
    struct Case {
        Json axial, radial;
        std::int64_t n_ax, n_rad;
    };
    const Case cases[] = {{"2", " 3 ", 2, 3}, {"", nullptr, 1, 1}, {"0", "-4", 1, 1}, {2.7, "  ", 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.axial.dump() + " " + c.radial.dump());
        Json data{{"Magnet", "N42"}, {"Magnet_Axial_Segments", c.axial}};
        if (!c.radial.is_null()) data["Magnet_Radial_Segments"] = c.radial;
        const Json rec = pmsm::_get_magnet_coreloss_coeffs(data);
        EXPECT_EQ(rec["axial_segments"], c.n_ax);
        EXPECT_EQ(rec["radial_segments"], c.n_rad);
    }
    EXPECT_THROW(pmsm::_get_magnet_coreloss_coeffs(Json{{"Magnet_Axial_Segments", "2.5"}}), std::invalid_argument);

    Json rec;
    const auto lines = printed_lines([&] {
        rec = pmsm::_get_magnet_coreloss_coeffs(Json{{"Magnet", "Unknown"}, {"Magnet_Radial_Segments", "2"}});
    });
    EXPECT_EQ(lines, std::vector<std::string>{"[MagnetLoss] Using N42UH fallback for 'Unknown': axial_seg=1, radial_seg=2"});
    EXPECT_EQ(rec.dump(), R"({"conductivity":556000.0,"coercivity":1007000,"rel_permeability":1.0277,"density":7600,)"
                          R"("axial_segments":1,"radial_segments":2,"name":"N42UH_fallback"})");
}

TEST(MagnetLoss, CombinedRecordPadsTheShorterLists) {
    const Json stator{{"total_core_loss_W", 2.0}, {"mass_kg", 1.5}, {"electrical_freq_Hz", 100.0},
                      {"per_step_loss_W", {1.0, 2.0, 3.0, 4.0, 5.0}}};
    const Json magnet{{"total_magnet_loss_W", 0.5}, {"magnet_mass_kg", 0.2}, {"per_step_loss_W", {0.1, 0.2, 0.3}},
                      {"per_harmonic_loss_W", {{"1", 0.5}}}};
    const Json sum = pmsm::calculate_combined_losses_with_magnets(stator, Json::object(), magnet, {0, 10, 20, 30});
    EXPECT_EQ(sum["per_step_magnet_loss_W"], Json({0.1, 0.2, 0.3, 0.0, 0.0}));
    EXPECT_EQ(sum["per_step_total_loss_W"], Json({1.1, 2.2, 3.3, 4.0, 5.0}));
    EXPECT_EQ(sum["per_step_angles_deg"].size(), 4u);
    EXPECT_EQ(sum["total_loss_W"], 2.5);
    EXPECT_EQ(sum["rotor_mass_kg"], 0.0);
    EXPECT_EQ(sum["per_harmonic_magnet_loss_W"], magnet["per_harmonic_loss_W"]);
    EXPECT_EQ(sum.size(), 17u);
}

}  // namespace
