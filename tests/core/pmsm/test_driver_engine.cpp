/*
 * Runs a motor study end to end on the real FEMM engine and checks the figures against values
 * derived on their own: magnet mass from geometry, EMF from flux linkage, yoke field from the
 * air-gap field, torque from ψ and current. The fixture draws the motor once per test and closes
 * the engine, then each run hands a settings record to the driver, which works in the current
 * directory. A small Fourier helper turns sampled waveforms into amplitude and phase. The skewed
 * case compares the results files of a one-core and a three-core run byte for byte.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <complex>
#include <numbers>

#include "core/infra/femm/femm.hpp"
#include "core/pmsm/driver.hpp"
#include "core/pmsm/flux_sampling.hpp"
#include "pm_motor_fixture.hpp"
#include "pmsm_test_support.hpp"
#include "support/engine_folder.hpp"

namespace {

using pmsmtest::captured;
constexpr double kPi = std::numbers::pi;

// Bin k of the first n samples: amplitude and phase (degrees) of a·cos(kθ − φ).
std::pair<double, double> harmonic(const Json& list, std::size_t n, int k) {
    // For a·cos(kθ − φ) the sum is (n·a/2)·e^(−iφ), hence the factor 2/n and the sign change on
    // the angle. The n samples must cover whole periods without repeating the first, and k must
    // lie between 1 and below n/2: bin 0 would come out at twice the mean.
    std::complex<double> s = 0;
    for (std::size_t j = 0; j < n; ++j) s += list[j].get<double>() * std::polar(1.0, -2 * kPi * k * j / n);
    return {2 * std::abs(s) / n, -std::arg(s) * 180 / kPi};
}

// Brings an angle into −180…180, so that a phase of 359° compares as −1° and not as far from 0.
double wrap(double deg) { return std::remainder(deg, 360.0); }

// Members are built in declaration order before the constructor body runs, so the folder is there
// when the model is drawn, and it goes last. Tests copy data_ before changing it.
class DriverEngine : public ::testing::Test {
protected:
    DriverEngine() {
        femm::openfemm(1);
        test_support::build_pm_assembly(motor_);
        femm::closefemm();
        data_ = test_support::pm_motor_data(motor_);
        data_["Rotor_Position"] = "15";
        data_["Speed_RPM"] = "1500";
    }
    Json run(Json data) {
        Json r;
        captured([&] { r = pmsm::SimulatePMSM(data, {}, "."); });
        return r;
    }
    test_support::EngineFolder folder_{"pmsm_drv"};
    test_support::PmMotor motor_ = pmsmtest::tooth_coil_motor();
    Json data_;
};

TEST_F(DriverEngine, BackEmfAndTorqueOfTheToothCoilMotor) {
    Json data = data_;
    data["BackEMF_Enabled"] = true;
    data["Num Steps_BEMF"] = "36";
    data["Speed_RPM"] = "1500";
    const Json r = run(data);

    // 0.8 of the ring between radii 24 and 27 mm, 50 mm long: 384.5 mm² · 0.05 m = 1.92e-5 m³,
    // which at 7500 kg/m³ is about 0.144 kg.
    const double magnet_volume = 0.8 * kPi * (27.0 * 27 - 24.0 * 24) * 1e-6 * 0.05;
    EXPECT_NEAR(r["material_weights"]["magnet_weight"].get<double>(), magnet_volume * 7500, magnet_volume * 7500 * 1e-3);

    const Json& b = r["back_emf"];
    ASSERT_FALSE(b.contains("error")) << b;
    const auto [psi_a, phase_a] = harmonic(b["flux_linkages_Wb"]["Phase A"], 36, 1);
    const auto [psi_b, phase_b] = harmonic(b["flux_linkages_Wb"]["Phase B"], 36, 1);
    EXPECT_NEAR(wrap(phase_a), 0.0, 2.0);
    EXPECT_NEAR(wrap(phase_b - phase_a), 120.0, 2.0);  // B lags A
    EXPECT_NEAR(psi_b, psi_a, 0.02 * psi_a);
    // Four pole pairs at 1500 rpm give 628.3 rad/s electrical, and the EMF amplitude of a sine
    // flux linkage is ω·ψ.
    const double w = 1500 * 4 * 2 * kPi / 60;
    const auto [emf_a, unused] = harmonic(b["back_emf_V"]["Phase A"], 36, 1);
    EXPECT_NEAR(emf_a, w * psi_a, 0.02 * w * psi_a);

    // The study model stays in the folder: a solve of our own gives the study's value.
    femm::openfemm(1);
    femm::opendocument("temp_Bemf.FEM");
    // 36 steps over the 90° of one pole pair are 2.5° each, so step 7 stands at 17.5°. The
    // comparison below is exact, which needs the same model, angle and solver path as the study.
    femm::mi_modifyboundprop("SlidingBand", 10, 2.5 * 7);
    femm::mi_analyze(1);
    femm::mi_loadsolution();
    EXPECT_EQ(femm::mo_getcircuitproperties("Phase A").flux_linkage.real(), b["flux_linkages_Wb"]["Phase A"][7]);
    femm::closefemm();

    // Cogging: a period of 15°, six to the electrical period, around a zero mean.
    const Json& torque = b["torque_Nm"];
    double lo = 1e9, hi = -1e9, sum = 0;
    for (std::size_t j = 0; j < 36; ++j) {
        lo = std::min(lo, torque[j].get<double>());
        hi = std::max(hi, torque[j].get<double>());
        sum += torque[j].get<double>();
    }
    EXPECT_LT(std::fabs(sum / 36), 0.02 * (hi - lo));
    // Six steps of 2.5° make the 15° cogging period, so samples six apart must agree. The bound is
    // relative to the peak-to-peak value because the torque itself passes through zero.
    for (std::size_t j = 0; j + 6 < 36; ++j)
        EXPECT_NEAR(torque[j].get<double>(), torque[j + 6].get<double>(), 0.05 * (hi - lo)) << j;
    int largest = 1;
    // Bins stop at 17, below half of the 36 samples, beyond which the spectrum only mirrors
    // itself.
    for (int k = 2; k < 18; ++k)
        if (harmonic(torque, 36, k).first > harmonic(torque, 36, largest).first) largest = k;
    EXPECT_EQ(largest, 6);

    // Flux conservation: what enters the stator between two angles runs round the yoke,
    // 11 mm thick behind the slots.
    const Json& bn = b["Bn_NL"];
    const double r_gap = pmsm::airgap_sampling_radius(data), t_yoke = 50 - (27.5 + 0.5 + 1 + 10);
    std::vector<double> f(bn.size());
    double run_sum = 0, f_mean = 0, rms = 0;
    // Running integral of Bn over the angle: the flux per unit of radius and length that has
    // entered the stator up to sample k.
    for (std::size_t k = 0; k < bn.size(); ++k) f[k] = (run_sum += bn[k].get<double>() * 2 * kPi / bn.size());
    for (double v : f) f_mean += v / f.size();
    // Where the integral starts is arbitrary, so its mean is taken out first. Multiplying by
    // radius over yoke thickness turns the rest into the yoke's flux density.
    for (double v : f) rms += std::pow(r_gap / t_yoke * (v - f_mean), 2) / f.size();
    EXPECT_NEAR(b["Bs_yoke_NL"].get<double>(), std::sqrt(rms), 0.15 * std::sqrt(rms));

    // Torque at 10 A on the q-axis: the magnets turned half a pole pair reverse it, and
    // half the difference is 3/2 · pole pairs · ψ · I.
    double mean[2];
    // 45° between the two positions is 180° electrical with four pole pairs. Halving the
    // difference drops the torque that does not change sign with the magnets, and 3/2 · 4 gives
    // the factor 6 below.
    for (int k = 0; k < 2; ++k) {
        Json d = data_;
        d["Rotor_Position"] = k == 0 ? "15" : "60";
        d["TorqueRipple_Enabled"] = true;
        d["Drive_Method"] = "0deg advanced angle";
        d["Current (A)"] = "10";
        d["phase_resistance"] = "Phase A: 0.2, Phase B: 0.2, Phase C: 0.2";
        const Json t = run(d)["torque_ripple"];
        ASSERT_FALSE(t.contains("error")) << t;
        mean[k] = t["torque_statistics"]["average_Nm"].get<double>();
    }
    EXPECT_GT(mean[0], 0.0);
    EXPECT_LT(mean[1], 0.0);
    EXPECT_NEAR(0.5 * (mean[0] - mean[1]), 6 * psi_a * 10, 0.05 * 6 * psi_a * 10);
}

// A skewed rotor's back-EMF run in worker processes and one slice after another gives the
// same results file; the skew lowers the fundamental and all but cancels the cogging.
TEST_F(DriverEngine, SkewedRunsOnWorkersEqualTheSerialLoop) {
    Json data = data_;
    data["BackEMF_Enabled"] = true;
    data["Num Steps_BEMF"] = "18";
    data["Speed_RPM"] = "1500";
    const Json whole = run(data)["back_emf"];
    data["Skew"] = "1";
    data["Number of Slices"] = "3";
    data["Skew Angle (degrees)"] = "15";
    data["Skew Type"] = "continuous skew";
    data["Stator/Rotor"] = "rotor skew";
    std::string files[2];
    Json merged;
    // Each pass gets its own directory with the winding file, since the driver works in the
    // current one and both passes write results under the same name. The working directory belongs
    // to the whole process, so it is set back before the next pass.
    for (int k = 0; k < 2; ++k) {
        pmsmtest::ScopedCores cores(k == 0 ? 1 : 3);
        const auto dir = folder_.file(k == 0 ? "serial" : "pooled");
        std::filesystem::create_directories(dir);
        for (const char* f : {"temp_wdg.FEM"}) std::filesystem::copy_file(folder_.file(f), dir / f);
        std::filesystem::current_path(dir);
        merged = run(data)["back_emf"];
        std::filesystem::current_path(folder_.dir());
        files[k] = test_support::file_bytes(dir / "pmsm_simulation_results.json");
    }
    // Two empty reads would compare equal and prove nothing.
    ASSERT_FALSE(files[0].empty());
    EXPECT_TRUE(files[0] == files[1]) << "the pooled run's results file differs from the serial one's";
    ASSERT_EQ(merged["slices"].size(), 3u);
    const double e_whole = harmonic(whole["back_emf_V"]["Phase A"], 18, 1).first;
    const double e_skew = harmonic(merged["back_emf_V"]["Phase A"], 18, 1).first;
    // Three slices over 15° sit at −5°, 0° and 5°, or ±20° electrical, so the fundamental shrinks
    // to (1 + 2·cos 20°)/3 = 0.9598.
    EXPECT_NEAR(e_skew / e_whole, (1 + 2 * std::cos(20 * kPi / 180)) / 3, 0.01 * 0.9598);
    const auto p2p = [](const Json& t) {
        double lo = 1e9, hi = -1e9;
        for (const Json& v : t) {
            lo = std::min(lo, v.get<double>());
            hi = std::max(hi, v.get<double>());
        }
        return hi - lo;
    };
    // Slices 5° apart are a third of the 15° cogging period, so the fundamental of the cogging
    // cancels in their sum and just a remainder is left.
    EXPECT_LT(p2p(merged["torque_Nm"]), 0.3 * p2p(whole["torque_Nm"]));
}

}  // namespace
