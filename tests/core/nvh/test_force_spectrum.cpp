// The force spectrum: waves of known order and amplitude, the record's layout and limits,
// the ranking, and the force orders of slotted machines from a permeance model.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/infra/json/writer.hpp"
#include "core/nvh/airgap_sampling.hpp"
#include "core/nvh/dominant.hpp"
#include "core/nvh/force_spectrum.hpp"

namespace {

constexpr double kPi = std::numbers::pi;
using Rows = std::vector<std::vector<double>>;

// A call that does not throw gives "(no error)", so a missing refusal shows up as a plain
// difference between two texts.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// Br with Br²/(2 μ0) = stress(m, n) and Bt = 0.
template <class Stress>
std::pair<Json, Json> field_of(int rows, int cols, Stress stress) {
    Json br = Json::array(), bt = Json::array();
    for (int m = 0; m < rows; ++m) {
        Json r = Json::array(), t = Json::array();
        for (int n = 0; n < cols; ++n) {
            // Solves the stress formula for Br, so the spectrum under test gets back exactly the
            // stress asked for. The stress must not be negative, or the root is NaN and the field
            // is refused.
            r.push_back(std::sqrt(2 * nvh::MU0 * stress(m, n)));
            t.push_back(0.0);
        }
        br.push_back(std::move(r));
        bt.push_back(std::move(t));
    }
    return {br, bt};
}

// Rows of one constant value, for the tests where the shape or the scalar arguments matter and the
// field does not.
Json flat_field(int rows, int cols, double b = 0.0) {
    return Json(std::vector<std::vector<double>>(std::size_t(rows), std::vector<double>(std::size_t(cols), b)));
}

double at(const Json& rec, std::size_t k, std::size_t r) { return rec["magnitude_Pa"][k][r].get<double>(); }

}  // namespace

// Each shape must put the whole amplitude a into the one entry (k0, r0). A travelling wave fills
// two bins of the full transform with a/2 each; a standing one is two opposite waves of half the
// size and fills four with a/4. Folding the signs of k and r together adds them up to a in both
// cases, so the direction of travel is not visible in the record.
TEST(ForceSpectrum, ATravellingOrStandingWaveGivesItsOrderAndAmplitude) {
    struct Case {
        int M, N, k0, r0;
    };
    // P0 is larger than a, which keeps the stress positive, at 8e4 or more, as field_of needs.
    const double P0 = 1e5, a = 2e4;
    // The sizes cover an even and an odd number of steps, and orders close to the upper edge: k0 =
    // 14 where the last row is 15, and r0 = 31 where the last column is 32.
    for (const Case c : {Case{12, 512, 3, 4}, Case{35, 100, 5, 7}, Case{30, 64, 14, 31}})
        for (const char* shape : {"forward", "backward", "standing"})
            for (const bool drop_last : {false, true}) {
                SCOPED_TRACE(std::to_string(c.M) + "x" + std::to_string(c.N) + " " + shape + (drop_last ? " drop" : ""));
                const std::string s = shape;
                auto stress = [&](int m, int n) {
                    m %= c.M;  // the extra row repeats the first
                    const double tm = 2 * kPi * c.k0 * m / c.M, sn = 2 * kPi * c.r0 * n / c.N;
                    if (s == "forward") return P0 + a * std::cos(tm - sn);
                    if (s == "backward") return P0 + a * std::cos(tm + sn);
                    return P0 + a * std::cos(tm) * std::cos(sn);
                };
                const auto [br, bt] = field_of(drop_last ? c.M + 1 : c.M, c.N, stress);
                const Json rec = nvh::compute_nvh_spectrum(br, bt, 3000, 8, drop_last);
                ASSERT_EQ(rec["n_time"], c.M);
                // Rows run up to half the steps, so 12 steps give 7 and 35 give 18. Columns run up
                // to half the points but not beyond order 32, so 100 points give 33 columns and
                // not 51.
                const std::size_t K = std::size_t(c.M / 2 + 1), R = std::size_t(std::min(c.N / 2, 32) + 1);
                ASSERT_EQ(rec["magnitude_Pa"].size(), K);
                ASSERT_EQ(rec["magnitude_Pa"][0].size(), R);
                // The entry (0, 0) is the mean stress itself, not doubled like a wave's amplitude.
                EXPECT_NEAR(at(rec, 0, 0), P0, 1e-9 * P0);
                EXPECT_NEAR(at(rec, std::size_t(c.k0), std::size_t(c.r0)), a, 1e-9 * a);
                for (std::size_t k = 0; k < K; ++k)
                    for (std::size_t r = 0; r < R; ++r)
                        if ((k != 0 || r != 0) && (k != std::size_t(c.k0) || r != std::size_t(c.r0))) {
                            EXPECT_LT(at(rec, k, r), 1e-9 * a) << k << "," << r;
                        }
                EXPECT_NEAR(rec["mean_radial_stress_Pa"].get<double>(), P0, 1e-9 * P0);
                // P0 is five times the wave, yet it is not listed, because the static row takes no
                // part in the ranking.
                ASSERT_EQ(rec["dominant"].size(), 1u);
                const Json& d = rec["dominant"][0];
                EXPECT_EQ(d["temporal_harmonic"], c.k0);
                EXPECT_EQ(d["spatial_order"], c.r0);
                // 3000 rpm is 50 turns a second, and 8 poles are 4 pole pairs, so f_elec is 200 Hz
                // and the mechanical order is 4 per temporal harmonic.
                EXPECT_DOUBLE_EQ(d["freq_Hz"].get<double>(), 200.0 * c.k0);
                EXPECT_DOUBLE_EQ(d["mech_order"].get<double>(), 4.0 * c.k0);
                EXPECT_NEAR(d["magnitude_Pa"].get<double>(), a, 1e-9 * a);
            }
}

// Checks the fold on a random field, where the bins are unrelated and a wrong partner cannot go
// unnoticed as it might with a single wave. The reference is a plain double sum that shares no
// transform code with the function under test.
TEST(ForceSpectrum, EveryFoldedEntryIsTheSumOfItsFourBinsOfTheDoubleSum) {
    const int M = 8, N = 20;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.2, 1.2);
    Rows br(M, std::vector<double>(N)), bt(M, std::vector<double>(N));
    for (auto* g : {&br, &bt})
        for (auto& row : *g)
            for (double& x : row) x = u(rng);
    // The rows are random, so the last does not repeat the first and has to be kept.
    const Json rec = nvh::compute_nvh_spectrum(Json(br), Json(bt), 1200, 4, false);
    // F[k][q] = 1/(MN) Σ P e^{-2πi(km/M + qn/N)}, summed directly.
    auto F = [&](int k, int q) {
        std::complex<double> s = 0;
        for (int m = 0; m < M; ++m)
            for (int n = 0; n < N; ++n) {
                const double p = (br[m][n] * br[m][n] - bt[m][n] * bt[m][n]) / (2 * nvh::MU0);
                // The products are reduced modulo M and N before the division. Whole turns do not
                // change the term, and a small angle loses less to rounding.
                s += p * std::polar(1.0, -2 * kPi * (double((k * m) % M) / M + double((q * n) % N) / N));
            }
        // The absolute value is taken per bin, before the fold adds them, so phases cannot cancel
        // between a bin and its partners.
        return std::abs(s) / (M * N);
    };
    ASSERT_EQ(rec["magnitude_Pa"].size(), 5u);
    ASSERT_EQ(rec["magnitude_Pa"][0].size(), 11u);
    // The stress of a 1 T radial field, about 4e5 Pa, which makes the tolerance below relative to
    // the size of the data.
    const double scale = 1.0 / (2 * nvh::MU0);
    for (int k = 0; k < 5; ++k)
        for (int r = 0; r < 11; ++r) {
            // On the edges some of the four bins are the same one and must count once: (4, 10) is
            // its own partner in both directions and has a single bin, while (0, 3) has two, (0,
            // 3) and (0, 17). Adding without this check would double or quadruple the edges.
            std::vector<std::pair<int, int>> bins;
            for (const auto& b : {std::pair{k, r}, std::pair{k, (N - r) % N}, std::pair{(M - k) % M, r},
                                 std::pair{(M - k) % M, (N - r) % N}})
                if (std::find(bins.begin(), bins.end(), b) == bins.end()) bins.push_back(b);
            double expected = 0;
            for (const auto& [kk, qq] : bins) expected += F(kk, qq);
            EXPECT_NEAR(at(rec, std::size_t(k), std::size_t(r)), expected, 1e-12 * scale) << k << "," << r;
        }
}

TEST(ForceSpectrum, RecordLayoutAndLimits) {
    {
        // Thirteen rows lose the closing one by default, which leaves 12 steps and 12/2 + 1 = 7
        // rows of magnitude.
        const Json rec = nvh::compute_nvh_spectrum(flat_field(13, 512, 0.5), flat_field(13, 512), 3000, 8);
        EXPECT_EQ(rec["n_time"], 12);
        EXPECT_EQ(rec["n_spatial"], 512);
        EXPECT_EQ(rec["time_ms"].size(), 12u);
        EXPECT_EQ(rec["magnitude_Pa"].size(), 7u);
        EXPECT_EQ(rec["magnitude_Pa"][0].size(), 33u);
        EXPECT_EQ(rec["spatial_orders"].size(), 33u);
        EXPECT_EQ(rec["spatial_orders"][32], 32);
        // The stored map is thinned: of 512 columns every second stays, so the angles go in steps
        // of 2 · 360/512 = 1.40625 degrees. The spectrum is still reported up to order 32.
        EXPECT_EQ(rec["theta_deg"].size(), 256u);
        EXPECT_EQ(rec["theta_deg"][1], 1.40625);
        EXPECT_EQ(rec["theta_deg"][255], 358.59375);
        EXPECT_EQ(rec["force_map_kPa"].size(), 12u);
        EXPECT_EQ(rec["force_map_kPa"][0].size(), 256u);
        std::vector<std::string> keys;
        for (const auto& [k, v] : rec.items()) keys.push_back(k);
        // The order of the keys is part of the record, since the writer puts them out as they were
        // inserted.
        EXPECT_EQ(keys, (std::vector<std::string>{"n_spatial", "n_time", "rpm", "num_poles", "f_mech_Hz", "f_elec_Hz",
                                                  "dt_s", "time_ms", "theta_deg", "force_map_kPa",
                                                  "mean_radial_stress_Pa", "frequencies_Hz", "mech_orders",
                                                  "spatial_orders", "magnitude_Pa", "dominant"}));
        // Both numbers go in as integers, but the speed must be written as a float and the pole
        // count as an integer.
        const std::string text = infra::write_json(rec, 2);
        EXPECT_NE(text.find("\"rpm\": 3000.0,"), std::string::npos);
        EXPECT_NE(text.find("\"num_poles\": 8,"), std::string::npos);
    }
    EXPECT_EQ(nvh::compute_nvh_spectrum(flat_field(13, 512), flat_field(13, 512), 3000, 8, false)["n_time"], 13);
    // Five rows are the fewest accepted when the last is dropped: they leave 4 steps, and so 3
    // rows.
    EXPECT_EQ(nvh::compute_nvh_spectrum(flat_field(5, 16), flat_field(5, 16), 3000, 8)["magnitude_Pa"].size(), 3u);
    {
        const Json rec = nvh::compute_nvh_spectrum(flat_field(5, 16), flat_field(5, 16), 3000, 8);
        EXPECT_EQ(rec["spatial_orders"].size(), 9u);
        EXPECT_EQ(rec["theta_deg"].size(), 16u);
    }
    // 360 columns keep every second and 540 every third, while 16 columns above are few enough to
    // stay whole.
    for (const int n : {360, 540})
        EXPECT_EQ(nvh::compute_nvh_spectrum(flat_field(5, n), flat_field(5, n), 3000, 8)["theta_deg"].size(), 180u) << n;

    // The texts and limits of the refusals.
    struct Refusal {
        Json br, bt, rpm, poles;
        bool drop_last;
        std::string message;
    };
    Json ragged = flat_field(6, 20);
    ragged[3].erase(ragged[3].size() - 1);
    // At least 4 steps and 16 points are needed, counted after the closing row is dropped. Four
    // rows therefore report time=3, whereas two rows report time=2, as so short a field does not
    // lose its last row. Lists that are not two-dimensional are refused with the shape message,
    // even when both shapes agree.
    const Refusal refusals[] = {
        {flat_field(4, 512), flat_field(4, 512), 3000, 8, true, "Not enough samples for NVH FFT (time=3, space=512)"},
        {flat_field(2, 512), flat_field(2, 512), 3000, 8, true, "Not enough samples for NVH FFT (time=2, space=512)"},
        {flat_field(13, 15), flat_field(13, 15), 3000, 8, true, "Not enough samples for NVH FFT (time=12, space=15)"},
        {Json::array(), Json::array(), 3000, 8, true, "Br/Bt shape mismatch: (0,) vs (0,)"},
        {flat_field(13, 512), flat_field(13, 511), 3000, 8, true, "Br/Bt shape mismatch: (13, 512) vs (13, 511)"},
        {Json{1.0, 2.0}, Json{1.0, 2.0}, 3000, 8, true, "Br/Bt shape mismatch: (2,) vs (2,)"},
        {ragged, flat_field(6, 20), 3000, 8, true, "Br_matrix is not a grid: its rows differ in shape"},
        {flat_field(6, 20), flat_field(6, 20), 3000, "8.5", true, "NumPoles '8.5' is not a whole number"},
        {flat_field(6, 20), flat_field(6, 20), "nan", 8, true, "RPM 'nan' is not a finite number"},
        {flat_field(6, 20), flat_field(6, 20), "fast", 8, true, "RPM 'fast' is not a number"},
        {flat_field(6, 20), flat_field(6, 20), 3000, Json::array(), true, "NumPoles [] is not a whole number"},
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(error_of([&] { nvh::compute_nvh_spectrum(r.br, r.bt, r.rpm, r.poles, r.drop_last); }), r.message);
    // One bad value is enough to refuse the field; let through, it would turn the whole spectrum
    // into NaN.
    Json nan_field = flat_field(6, 20);
    nan_field[2][3] = std::nan("");
    EXPECT_EQ(error_of([&] { nvh::compute_nvh_spectrum(nan_field, flat_field(6, 20), 3000, 8); }),
              "Br_matrix holds a value that is not finite");
    // The typed entry point checks the speed as well. Its message has no quotation marks around
    // nan, because the speed was a number there and not a text.
    EXPECT_EQ(error_of([&] { nvh::spectrum_from_rows(Rows(6, std::vector<double>(20)), Rows(6, std::vector<double>(20)),
                                                     std::nan(""), 8); }),
              "RPM nan is not a finite number");
}

TEST(ForceSpectrum, SpeedAndPoleTexts) {
    // Speed and poles may come as texts and are stored as numbers. The 30 rows are kept and span
    // one electrical period of 1/200 s, so dt is 1/6000 s and the second time is 1/6 ms.
    const Json rec = nvh::compute_nvh_spectrum(flat_field(30, 16), flat_field(30, 16), "3000", "8", false);
    EXPECT_TRUE(rec["rpm"].is_number_float());
    EXPECT_EQ(rec["rpm"], 3000.0);
    EXPECT_TRUE(rec["num_poles"].is_number_integer());
    EXPECT_EQ(rec["f_mech_Hz"], 50.0);
    EXPECT_EQ(rec["f_elec_Hz"], 200.0);
    EXPECT_DOUBLE_EQ(rec["dt_s"].get<double>(), 1.0 / 6000);
    EXPECT_DOUBLE_EQ(rec["time_ms"][1].get<double>(), 1.0 / 6);
    EXPECT_EQ(rec["frequencies_Hz"][2], 400.0);
    EXPECT_EQ(rec["mech_orders"][2], 8.0);

    // At standstill there is no electrical period to divide, so a period of 1 s is used and dt is
    // 1/30 s; the frequencies are all zero.
    const Json still = nvh::compute_nvh_spectrum(flat_field(30, 16), flat_field(30, 16), 0, 8, false);
    EXPECT_DOUBLE_EQ(still["dt_s"].get<double>(), 1.0 / 30);
    for (const Json& f : still["frequencies_Hz"]) EXPECT_EQ(f, 0.0);
    // A pole count below 2 is raised to 2. A number with a fraction is cut, 9.7 giving 9, though
    // the text "8.5" is refused above.
    EXPECT_EQ(nvh::compute_nvh_spectrum(flat_field(30, 16), flat_field(30, 16), 3000, 1)["num_poles"], 2);
    EXPECT_EQ(nvh::compute_nvh_spectrum(flat_field(30, 16), flat_field(30, 16), 3000, 9.7)["num_poles"], 9);
}

TEST(ForceSpectrum, MeanStressCountsEveryColumnTheMapLeavesOut) {
    // Stress on the odd columns only: the stored map (every second column) is zero.
    const auto [br, bt] = field_of(5, 512, [](int, int n) { return n % 2 ? 4e4 : 0.0; });
    const Json rec = nvh::compute_nvh_spectrum(br, bt, 3000, 8);
    // Half the columns carry 4e4 Pa, so the mean over the full grid is 2e4; taken from the stored
    // map it would be 0.
    EXPECT_NEAR(rec["mean_radial_stress_Pa"].get<double>(), 2e4, 1e-6);
    for (const Json& row : rec["force_map_kPa"])
        for (const Json& v : row) EXPECT_NEAR(v.get<double>(), 0.0, 1e-12);
    // A field that is zero everywhere has nothing to rank.
    const Json zero = nvh::compute_nvh_spectrum(flat_field(5, 16), flat_field(5, 16), 3000, 8);
    EXPECT_EQ(zero["dominant"], Json::array());
    EXPECT_EQ(zero["mean_radial_stress_Pa"], 0.0);
}

TEST(ForceSpectrum, RankingKeepsTiesInOrderLeavesOutTheStaticRowAndStopsAtSixteen) {
    // K = 3 rows of R = 6 orders.
    std::vector<double> mag(18, 0.0);
    mag[0] = 1e9;  // a huge static component: neither ranked nor the floor's reference
    mag[1 * 6 + 2] = 5.0;
    mag[1 * 6 + 5] = 5.0;
    mag[2 * 6 + 0] = 5.0;
    // The floor is 0.1 % of the largest entry outside the static row, that is 0.005: 0.004 falls
    // below it and 0.0051 stays. Measured against the 1e9 of the static row, nothing would be
    // left.
    mag[2 * 6 + 3] = 0.004;  // below 0.1 % of 5
    mag[2 * 6 + 4] = 0.0051;
    const Json d = nvh::rank_dominant(mag, 3, 6, 100.0, 6);
    ASSERT_EQ(d.size(), 4u);
    // The three entries of 5.0 tie and keep the order of the matrix, row by row, which takes a
    // stable sort. Order 0 is ranked like any other once k is above 0.
    const std::vector<std::pair<int, int>> order = {{1, 2}, {1, 5}, {2, 0}, {2, 4}};
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(d[i]["temporal_harmonic"], order[i].first);
        EXPECT_EQ(d[i]["spatial_order"], order[i].second);
    }
    EXPECT_EQ(d[2], (Json{{"temporal_harmonic", 2}, {"spatial_order", 0}, {"freq_Hz", 200.0}, {"mech_order", 6.0},
                          {"magnitude_Pa", 5.0}}));

    std::vector<double> many(2 * 20);
    std::iota(many.begin() + 20, many.end(), 1.0);  // 20 candidates in row 1, all above the floor
    // The values 1 to 20 lie at orders 0 to 19. The sixteen largest are 20 down to 5, so the last
    // place goes to order 4.
    const Json top = nvh::rank_dominant(many, 2, 20, 50.0, 4);
    ASSERT_EQ(top.size(), 16u);
    EXPECT_EQ(top[0]["spatial_order"], 19);
    EXPECT_EQ(top[15]["spatial_order"], 4);
    EXPECT_EQ(nvh::rank_dominant(std::vector<double>(18, 0.0), 3, 6, 1, 2), Json::array());
}

// The stress orders of slotted machines: a magnet field of odd harmonics νp turning with the
// rotor, times a slot permeance 1 − λ cos(Qs θ). Every force wave then has r = |2pm ± jQs|
// and k = 2m; the lowest order that is not zero is gcd(Qs, 2p).
TEST(ForceSpectrum, SlottedMachinesGiveTheSlotPoleForceOrders) {
    struct Machine {
        int slots, poles;
        int lowest;
        std::pair<int, int> strongest;  // (k, r): the field's own wave, r = 2p at twice f_elec
    };
    // With 12 slots and 10 poles the slots bring out a low order: r = |10 − 12| = 2 at k = 2. With
    // 36 slots and 6 poles the same step gives |6 − 36| = 30, and the lowest order remains the
    // field's own 6.
    for (const Machine& mc : {Machine{12, 10, 2, {2, 10}}, Machine{36, 6, 6, {2, 6}}}) {
        SCOPED_TRACE(std::to_string(mc.slots) + " slots " + std::to_string(mc.poles) + " poles");
        // 512 points are far more than twice the highest order in this stress, 5 · 2p + 2 · slots
        // = 74 for the first machine, so no order folds back onto a false one.
        const int p = mc.poles / 2, M = 60, N = 512;
        Rows br(M + 1, std::vector<double>(N)), bt(M + 1, std::vector<double>(N));
        for (int m = 0; m <= M; ++m)
            for (int n = 0; n < N; ++n) {
                const double theta = 2 * kPi * n / N;
                // One electrical period is 1/p of a turn, and m % M makes row 60 an exact copy of
                // row 0, which the spectrum then drops.
                const double rotor = 2 * kPi * (m % M) / M / p;  // one electrical period
                double b = 0;
                for (const int nu : {1, 3, 5}) b += (0.9 / nu) * std::cos(nu * p * (theta - rotor));
                br[m][n] = b * (1 - 0.25 * std::cos(mc.slots * theta));
                bt[m][n] = 0.1 * std::sin(p * (theta - rotor));
            }
        const Json rec = nvh::spectrum_from_rows(br, bt, 1500, mc.poles);
        const Json& mag = rec["magnitude_Pa"];
        const double top = rec["dominant"][0]["magnitude_Pa"].get<double>();
        // Starts above any stored order, the largest being 32.
        int lowest = 1000;
        // The static row is left out because its waves stand still, such as the slots' own pattern
        // at k = 0.
        for (std::size_t k = 1; k < mag.size(); ++k)
            for (std::size_t r = 0; r < mag[k].size(); ++r) {
                // Entries this small are rounding noise, and their orders mean nothing.
                if (mag[k][r].get<double>() < 1e-6 * top) continue;
                // The stress is a product of two odd harmonics, and the sum or difference of two
                // odd numbers is even.
                EXPECT_EQ(k % 2, 0u) << "k=" << k << " r=" << r;
                bool explained = false;
                // The stress holds the permeance squared, which reaches twice the slot number, so
                // j up to 8 is more than enough. The absolute value covers waves running against
                // the rotor, whose sign the fold has removed.
                for (int j = 0; j <= 8 && !explained; ++j)
                    explained = int(r) == std::abs(2 * p * int(k / 2) - j * mc.slots) ||
                                int(r) == 2 * p * int(k / 2) + j * mc.slots;
                EXPECT_TRUE(explained) << "k=" << k << " r=" << r;
                if (r > 0) lowest = std::min(lowest, int(r));
            }
        EXPECT_EQ(lowest, mc.lowest);
        EXPECT_EQ(std::gcd(mc.slots, mc.poles), mc.lowest);
        EXPECT_EQ(rec["dominant"][0]["temporal_harmonic"], mc.strongest.first);
        EXPECT_EQ(rec["dominant"][0]["spatial_order"], mc.strongest.second);
    }
}
