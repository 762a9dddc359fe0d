// Skew slices: which slices count, the averages, the re-ranking, the fallbacks, and one
// slice's spectrum computed in a pool worker against the same in this process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <numbers>

#include "core/infra/pool/run_parallel.hpp"
#include "core/infra/pool/task_registry.hpp"
#include "core/nvh/combine_slices.hpp"
#include "core/nvh/force_spectrum.hpp"

namespace {

// A slice record as the spectrum gives it, cut down to what combining needs. The order of the
// assignments matters, because the tests check the position of keys: force_map_kPa is the fifth
// entry, index 4. A null force_map stands for the default 2×2 map.
Json slice(Json magnitude, Json force_map = Json()) {
    Json s = Json::object();
    s["n_spatial"] = 16;
    s["rpm"] = 1500.0;
    s["num_poles"] = 8;
    s["f_elec_Hz"] = 100.0;
    s["force_map_kPa"] = force_map.is_null() ? Json{{1.0, 2.0}, {3.0, 4.0}} : force_map;
    s["mean_radial_stress_Pa"] = 123.0;
    s["magnitude_Pa"] = std::move(magnitude);
    s["dominant"] = Json::array();
    return s;
}

Json zeros(int rows, int cols) { return Json(std::vector<std::vector<double>>(rows, std::vector<double>(cols, 0.0))); }

std::string captured(const std::function<void()>& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

}  // namespace

// Matrices are averaged entry by entry, (10 + 20)/2 = 15 and (6 + 2)/2 = 4, and the ranking is
// made anew from the averages instead of merged from the slices' own lists, which are empty here.
// The 15 sits in the row k = 0, the static part, and is therefore not ranked. With 8 poles, k = 1
// has the mechanical order 1 · 8/2 = 4.
TEST(CombineSlices, TwoSlicesAverageAndRankAgain) {
    const Json a = slice(Json{{10, 0, 0}, {0, 6, 2}}, Json{{1.0, 2.0}, {3.0, 4.0}});
    const Json b = slice(Json{{20, 0, 0}, {0, 2, 2}}, Json{{3.0, 2.0}, {1.0, 0.0}});
    const Json inputs = Json{a, b};
    const Json c = nvh::combine_slices(inputs);
    EXPECT_EQ(c["magnitude_Pa"], (Json{{15.0, 0.0, 0.0}, {0.0, 4.0, 2.0}}));
    EXPECT_EQ(c["dominant"], (Json{{{"temporal_harmonic", 1}, {"spatial_order", 1}, {"freq_Hz", 100.0},
                                    {"mech_order", 4.0}, {"magnitude_Pa", 4.0}},
                                   {{"temporal_harmonic", 1}, {"spatial_order", 2}, {"freq_Hz", 100.0},
                                    {"mech_order", 4.0}, {"magnitude_Pa", 2.0}}}));
    EXPECT_EQ(c["force_map_kPa"], (Json{{2.0, 2.0}, {2.0, 2.0}}));
    EXPECT_EQ(c["num_slices_combined"], 2);
    EXPECT_EQ(c["mean_radial_stress_Pa"], 123.0);
    std::vector<std::string> keys;
    for (const auto& [k, v] : c.items()) keys.push_back(k);
    EXPECT_EQ(keys.back(), "num_slices_combined");
    EXPECT_EQ(keys[4], "force_map_kPa");  // replaced entries keep their place
    // Combining works on a copy; the caller's slices stay as they were.
    EXPECT_EQ(inputs, (Json{a, b}));

    // Without f_elec_Hz and num_poles: 0 Hz and four poles.
    Json bare_a = a, bare_b = b;
    bare_a.erase("f_elec_Hz");
    bare_a.erase("num_poles");
    // The missing values are looked up in the first slice, though the second still has both:
    // mech_order is 1 · 4/2 = 2.
    const Json d = nvh::combine_slices(Json{bare_a, bare_b})["dominant"];
    EXPECT_EQ(d[0]["freq_Hz"], 0.0);
    EXPECT_EQ(d[0]["mech_order"], 2.0);
    EXPECT_EQ(nvh::combine_slices(Json{slice(zeros(3, 3)), slice(zeros(3, 3))})["dominant"], Json::array());
}

// A slice counts when it is an object with no error text and a magnitude matrix that is not empty.
// Null, the number 7, a failed slice and one without a spectrum are passed over. With none left
// the result is an empty object, and with one left it is that slice as it stands.
TEST(CombineSlices, WhichSlicesCount) {
    const Json good = slice(Json{{1.0, 0.0}, {0.0, 1.0}});
    Json empty_error = good;
    empty_error["error"] = "";
    Json failed = good;
    failed["error"] = "Too few sampled steps for NVH FFT";
    const Json no_spectrum = slice(Json::array());
    EXPECT_EQ(nvh::combine_slices(Json()), Json::object());
    EXPECT_EQ(nvh::combine_slices(Json::array()), Json::object());
    EXPECT_EQ(nvh::combine_slices(Json{nullptr, Json{{"error", "Too few sampled steps for NVH FFT"}}, no_spectrum}),
              Json::object());
    EXPECT_EQ(nvh::combine_slices(Json{failed, good, 7}), good);  // the record itself, no count
    EXPECT_EQ(nvh::combine_slices(Json{empty_error, good})["num_slices_combined"], 2);
    // The braces make the object {"a": 1} here, not a list of slices, and anything but a list or
    // null is refused.
    EXPECT_THROW(nvh::combine_slices(Json{{"a", 1}}), std::invalid_argument);
}

TEST(CombineSlices, ShapesThatDisagreeKeepTheFirstSlices) {
    const Json base = slice(zeros(5, 33));
    const Json other = slice(zeros(4, 33), Json{{5.0, 6.0}, {7.0, 8.0}});
    // Each matrix is compared and averaged by itself. The 5×33 and 4×33 magnitudes cannot be
    // averaged, so the first slice's matrix and ranking stay, while the 2×2 force maps still give
    // (1 + 5)/2 = 3. Both slices remain in the count.
    const Json c = nvh::combine_slices(Json{base, other});
    EXPECT_EQ(c["magnitude_Pa"], base["magnitude_Pa"]);
    EXPECT_EQ(c["dominant"], base["dominant"]);
    EXPECT_EQ(c["force_map_kPa"], (Json{{3.0, 4.0}, {5.0, 6.0}}));
    EXPECT_EQ(c["num_slices_combined"], 2);

    // Only the second and third slices carry a force map: their mean.
    Json first = slice(zeros(3, 3));
    first.erase("force_map_kPa");
    // The divisor is the number of slices that carry a map: (2 + 4)/2 = 3, not 6/3 = 2.
    const Json m = nvh::combine_slices(Json{first, slice(zeros(3, 3), Json{{2.0}}), slice(zeros(3, 3), Json{{4.0}})});
    EXPECT_EQ(m["force_map_kPa"], (Json{{3.0}}));
    std::vector<std::string> keys;
    for (const auto& [k, v] : m.items()) keys.push_back(k);
    // Entries the first slice lacked come after its own, in a fixed order.
    EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
              (std::vector<std::string>{"dominant", "force_map_kPa", "num_slices_combined"}));

    // A ragged matrix: the console line and the first slice's record unchanged.
    const Json ragged = slice(Json{{1.0, 2.0}, {3.0}});
    Json result;
    // The failure is reported on the console and not thrown, so a caller still gets a usable
    // record; it bears no num_slices_combined.
    const std::string out = captured([&] { result = nvh::combine_slices(Json{ragged, slice(zeros(2, 2))}); });
    EXPECT_EQ(out, "[NVH] combine_slices failed (magnitude_Pa is not a grid: its rows differ in shape); using first "
                   "slice result\n");
    EXPECT_EQ(result, ragged);
}

TEST(CombineSlices, ASliceSpectrumFromAPoolWorkerEqualsTheOneComputedHere) {
    constexpr double kPi = std::numbers::pi;
    std::vector<Json> specs;
    for (int s = 0; s < 2; ++s) {
        // Thirteen rows are twelve steps of one electrical period and the closing row. The pattern
        // 4x moves on by 2π/12 per step, as four pole pairs do, and 0.1·s turns the second slice a
        // little. The sin(0.7·m·n) term fits no wave, so it spreads small values over the matrix
        // and gives the comparison many digits to differ in.
        std::vector<std::vector<double>> br(13, std::vector<double>(64)), bt = br;
        for (int m = 0; m < 13; ++m)
            for (int n = 0; n < 64; ++n) {
                const double x = 2 * kPi * n / 64 - 2 * kPi * m / 12 / 4 + 0.1 * s;
                br[m][n] = 0.8 * std::cos(4 * x) + 0.11 * std::cos(12 * x + 0.3) + 0.01 * std::sin(0.7 * m * n);
                bt[m][n] = 0.2 * std::sin(4 * x);
            }
        specs.push_back(Json{{"Br", br}, {"Bt", bt}, {"rpm", 1234.5}, {"poles", 8}});
    }
    const std::vector<Json> results = pool::run_parallel(pool::pool_task("_nvh_test_slice_spectrum"), specs, 2);
    ASSERT_EQ(results.size(), 2u);
    for (std::size_t s = 0; s < 2; ++s) {
        // Stops here with the returned text if a worker gave something other than a record, before
        // its keys are read.
        ASSERT_TRUE(results[s].is_object()) << results[s].dump();
        EXPECT_NE(results[s]["pid"], ::getpid());  // it did run in a worker
        const auto rows = [](const Json& m) { return m.get<std::vector<std::vector<double>>>(); };
        // The speed and pole count are written out again and must equal those in the specs. The
        // fifth argument is left to its default, which has to mean the same as the true passed by
        // the task.
        const Json here = nvh::spectrum_from_rows(rows(specs[s]["Br"]), rows(specs[s]["Bt"]), 1234.5, 8);
        // Same bits: compare the texts of every number at full precision.
        EXPECT_EQ(results[s]["record"].dump(), here.dump());
    }
}
