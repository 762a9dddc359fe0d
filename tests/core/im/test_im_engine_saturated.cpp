// The magnetising inductance of motors driven deep into saturation at their rated voltage
// (the reference laminations with too few turns), against the engine's own field: the
// rated solution's flux linkage over its current, and the fundamental of the air-gap field
// that the winding links, taken from the potential along the stator bore.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "core/im/precompute.hpp"
#include "core/im/saturation_map.hpp"
#include "core/im/single_phase/lm_sweep_1ph.hpp"
#include "core/im/single_phase/precompute_1ph.hpp"
#include "fem/io/ans_file.hpp"
#include "fem/post/solution.hpp"
#include "im_fixture.hpp"
#include "support/engine_folder.hpp"
#include "support/im_motors.hpp"

using namespace im;
using im_test::console_of;
using im_test::DebugSwitch;

namespace {

using std::numbers::pi;

struct Field {
    double flux_linkage = 0.0;  // of `circuit`, Wb
    double gap_fundamental = 0.0;  // the flux linkage of the bore potential's p-th harmonic, Wb
};

// From a solution file: `circuit`'s own flux linkage, and λ₁ = 2·k_w1·N·L·A_p of the p-th
// harmonic A_p of the potential on a circle 0.05 mm inside the bore (the flux per pole of
// that harmonic is 2·A_p·L). The reference windings have q = 2 at full pitch: k_w1 =
// sin(30°)/(2·sin 15°).
Field field_of(const std::string& ans, const std::string& circuit, double bore_mm, double series_turns) {
    fem::post::Solution s;
    fem::io::read_ans(ans, s);
    s.prepare();
    const double r = bore_mm / 2 - 0.05;
    const int M = 1440, p = 2;
    std::complex<double> harmonic = 0.0;
    for (int k = 0; k < M; ++k) {
        const double th = 2 * pi * k / M, x = r * std::cos(th), y = r * std::sin(th);
        const int e = s.locate(x, y);
        EXPECT_GE(e, 0) << th;
        if (e >= 0) harmonic += s.pointValues(e, x, y)[0] * std::polar(2.0 / M, -p * th);
    }
    Field f;
    for (const auto& c : s.circuits)
        if (c.name == circuit) f.flux_linkage = c.fluxLinkage;
    const double k_w1 = std::sin(pi / 6) / (2 * std::sin(pi / 12));
    f.gap_fundamental = 2 * k_w1 * series_turns * 0.06 * std::abs(harmonic);
    return f;
}

}  // namespace

TEST(ImEngineSaturated, ThreePhaseMagnetisingAgainstTheField) {
    // 50 turns a coil at 400 V: the no-load current is about 3.7 times the 0.7 T estimate,
    // past the 15 points of the sweep.
    test_support::EngineFolder folder("im_sat");
    Json data = test_support::im_reference_data();
    data["WindingTable"] = test_support::im_reference_table(50);
    test_support::draw_im_motor(data);
    Json pre, map;
    console_of([&] {
        DebugSwitch off(std::nullopt);
        pre = precompute_all(data);
        map = MagnetostaticLmMap(data, pre);
    });
    ASSERT_GT(map["I_table"].size(), 15u) << "solves added past the sweep";
    const double I_m = map["I_m_rated"].get<double>(), L_d = map["L_d_rated"].get<double>();
    const double Lm = map["Lm_rated"].get<double>();
    const Field f = field_of("temp_IM_rated.ans", "Phase A", 90.2, 4 * 50);
    // A separate solve at the current found: the table's L_d within 0.3 %.
    EXPECT_NEAR(L_d, f.flux_linkage / I_m, 0.003 * L_d);
    // The gap field's fundamental: Lm within 4 %. What is left is the slot and tooth-tip
    // leakage, estimated unsaturated from the slot dimensions while the model's teeth are
    // saturated (the subtraction of an unsaturated differential leakage left Lm 8 % low).
    const double Lm_field = f.gap_fundamental / I_m;
    EXPECT_NEAR(Lm, Lm_field, 0.04 * Lm_field);
    EXPECT_NEAR(pre["L_ls"].get<double>() + Lm, L_d + pre["L_ew"].get<double>(), 1e-12)
        << "the circuit's no-load impedance is the balance's";
}

TEST(ImEngineSaturated, SinglePhaseMagnetisingAgainstTheField) {
    // The capacitor-run motor with 50 turns a main coil at 230 V.
    test_support::EngineFolder folder("im1ph_sat");
    Json data = test_support::im_1ph_data();
    data["WindingTable"] = test_support::im_1ph_table(50, 180);
    test_support::draw_im_motor(data, test_support::ImTable::Custom);
    Json pre, map;
    console_of([&] {
        DebugSwitch off(std::nullopt);
        pre = precompute_all_1ph(data);
        map = MagnetostaticLmMap_1ph(data, pre);
    });
    ASSERT_TRUE(map.is_object());
    const double I_m = map["I_rated_peak"].get<double>(), L_d = map["L_d_rated"].get<double>();
    const double Lm = map["Lm_rated"].get<double>();
    const Field f = field_of("temp_IM1ph_rated.ans", "Main", 90.2, 4 * 50);
    EXPECT_NEAR(L_d, f.flux_linkage / I_m, 0.005 * L_d);
    // The main winding's differential leakage, σ_d ≈ 0.1, taken at the rated Lm: within 2 %
    // of the field's (at the analytical Lm it left Lm 8 % low).
    const double Lm_field = f.gap_fundamental / I_m;
    EXPECT_NEAR(Lm, Lm_field, 0.02 * Lm_field);
}
