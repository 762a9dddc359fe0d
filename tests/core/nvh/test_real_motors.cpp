// The force analysis on two real eight-pole surface-magnet motors drawn by the builders and
// solved by the engine: a 12-slot tooth-coil motor and a 24-slot full-pitch distributed
// winding. Checked against what a hand gives from the same field: the tangential Maxwell
// stress −Br·Bt/μ0 (Bt clockwise) integrated round the gap is the engine's torque; the 2-D
// spectrum's (k = 2, r = 2p) entry is the order-2p amplitude of one instant's radial stress;
// and the force orders are the textbook ones, multiples of gcd(Qs, 2p) at even time harmonics.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>
#include <string>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/nvh/airgap_sampling.hpp"
#include "core/nvh/force_spectrum.hpp"
#include "core/pmsm/bemf_study.hpp"
#include "core/pmsm/pm_motor_fixture.hpp"
#include "support/engine_folder.hpp"

namespace {

constexpr double kPi = std::numbers::pi;
using Rows = std::vector<std::vector<double>>;

// Complex amplitude of order r of one row: x(θ) = Σ |c| cos(rθ + arg c).
std::complex<double> order_of(const std::vector<double>& x, int r) {
    std::complex<double> s = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
        s += x[i] * std::polar(1.0, -2 * kPi * r * double(i) / double(x.size()));
    return 2.0 * s / double(x.size());
}

struct Case {
    const char* name;
    test_support::PmMotor motor;
};

Case tooth_coils() { return {"12-slot tooth-coil", pmsmtest::tooth_coil_motor()}; }

Case distributed() {
    test_support::PmMotor m;  // 24 slots, full-pitch belts A+ C- B+ A- C+ B-
    m.rotor = test_support::PmRotor::Surface;
    return {"24-slot distributed", m};
}

}  // namespace

TEST(EngineGapForces, RealMotorsByHand) {
    for (const Case& c : {tooth_coils(), distributed()}) {
        SCOPED_TRACE(c.name);
        test_support::EngineFolder folder("nvh_motor");
        const test_support::PmMotor& m = c.motor;
        const Json data = test_support::pm_motor_data(m);
        test_support::build_pm_motor(m, "motor.FEM");
        femm::openfemm(1);
        femm::opendocument("motor.FEM");
        const int p = m.poles / 2;
        const double r_mid = 0.25 * (pm_rotor_od(m) + m.stator_id) * 1e-3;  // the band's mid radius, m

        // On load, half-way between the axes: T = −L·r²·∮ Br·Bt/μ0 dθ from the sampled field,
        // counter-clockwise torque from the clockwise Bt.
        femm::mi_setcurrent("Phase A", 10);
        femm::mi_setcurrent("Phase B", -5);
        femm::mi_setcurrent("Phase C", -5);
        femm::mi_modifyboundprop("SlidingBand", 10, 45.0 / p);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        const double torque = femm::mo_gapintegral("SlidingBand", 0);
        // Finer than the studies' 512 points: the product of two harmonics above 256 would
        // alias into the mean at 512.
        const std::size_t fine = 4096;
        const auto [br_on, bt_on] = nvh::sample_airgap_flux(data, double(fine));
        double sum = 0;
        for (std::size_t i = 0; i < fine; ++i) sum += br_on[i] * bt_on[i] / nvh::MU0 * (2 * kPi / double(fine));
        const double by_hand = -0.05 * r_mid * r_mid * sum;
        EXPECT_GT(std::fabs(torque), 0.2);
        EXPECT_NEAR(by_hand, torque, 1e-4 * std::fabs(torque));

        // No load: one electrical period (360/p degrees) in 12 steps, both ends.
        for (const char* ph : {"Phase A", "Phase B", "Phase C"}) femm::mi_setcurrent(ph, 0);
        const int M = 12;
        Rows br, bt;
        for (int k = 0; k <= M; ++k) {
            femm::mi_modifyboundprop("SlidingBand", 10, 360.0 / p / M * k);
            femm::mi_analyze(1);
            femm::mi_loadsolution();
            auto [r, t] = nvh::sample_airgap_flux(data, 512);
            br.push_back(std::move(r));
            bt.push_back(std::move(t));
        }
        femm::closefemm();
        const Json rec = nvh::spectrum_from_rows(br, bt, 1500, m.poles);
        if (m.winding == test_support::PmWinding::ToothCoils) {
            // The no-load study with NVH on turns the rotor through the same positions and
            // stores the same record.
            Json on = data;
            on["NVH_Enabled_BEMF"] = true;
            femm::openfemm(1);
            femm::opendocument("motor.FEM");
            const Json study = pmsm::getbemf("motor.FEM", m.poles, M, false, "Inner Rotor", data["WindingTable"], 1500, 1, on);
            EXPECT_EQ(study["nvh_NL"], rec);  // the study has closed the connection
        }
        const Json& mag = rec["magnitude_Pa"];
        const double a = mag[2][std::size_t(2 * p)].get<double>();

        // The stress point by point, and the (2, 2p) waves by hand from 1-D transforms: the
        // order-2p amplitude z_m of each instant is a·e^{-2iωt} + b·e^{2iωt} for a forward wave
        // a and a backward wave b; the spectrum holds a + b.
        std::complex<double> fwd = 0, bwd = 0;
        double mean = 0;
        for (int k = 0; k < M; ++k) {
            std::vector<double> stress(512);
            for (std::size_t i = 0; i < 512; ++i)
                stress[i] = (br[k][i] * br[k][i] - bt[k][i] * bt[k][i]) / (2 * nvh::MU0);
            for (std::size_t j = 0; j < rec["theta_deg"].size(); ++j)
                EXPECT_NEAR(rec["force_map_kPa"][k][j].get<double>() * 1000, stress[j * 2],
                            1e-9 * std::fabs(stress[j * 2]));
            const std::complex<double> z = order_of(stress, 2 * p);
            fwd += z * std::polar(1.0, 2 * kPi * 2 * k / M) / double(M);
            bwd += z * std::polar(1.0, -2 * kPi * 2 * k / M) / double(M);
            for (const double v : stress) mean += v / (512.0 * M);
        }
        EXPECT_NEAR(std::abs(fwd) + std::abs(bwd), a, 1e-9 * a);
        EXPECT_NEAR(mag[0][0].get<double>(), mean, 1e-9 * mean);
        EXPECT_NEAR(rec["mean_radial_stress_Pa"].get<double>(), mean, 1e-9 * mean);

        // From the gap field's own harmonics at one instant: Br = Σ b_ν cos νpθ, Bt likewise;
        // the order-2p part of Br² − Bt² is ½b1² + b̄1·b3 + b̄3·b5 − ½t1² (complex amplitudes).
        const std::complex<double> b1 = order_of(br[0], p), b3 = order_of(br[0], 3 * p),
                                   b5 = order_of(br[0], 5 * p), t1 = order_of(bt[0], p);
        const double estimate = std::abs(0.5 * b1 * b1 + std::conj(b1) * b3 + std::conj(b3) * b5 - 0.5 * t1 * t1) /
                                (2 * nvh::MU0);
        EXPECT_NEAR(a, estimate, 0.08 * estimate);
        // The magnet circuit: Br·hm/(hm + μr·g) under a pole, 0.8 of the pole arc covered.
        const double b_gap = 1.3 * 3 / (3 + 1.05 * 0.5 * (m.stator_id - pm_rotor_od(m)));
        EXPECT_NEAR(std::abs(b1), b_gap * 4 / kPi * std::sin(0.8 * kPi / 2), 0.25 * b_gap);

        // The force orders: even time harmonics only (the field's own poles pair up), and
        // space orders multiples of gcd(Qs, 2p): 4 for the tooth coils, 8 for the belts.
        const int lowest = std::gcd(m.slot_count, m.poles);
        const double top = rec["dominant"][0]["magnitude_Pa"].get<double>();
        for (std::size_t k = 1; k < mag.size(); ++k)
            for (std::size_t r = 0; r < mag[k].size(); ++r)
                if (mag[k][r].get<double>() > 0.01 * top) {
                    EXPECT_EQ(k % 2, 0u) << "k=" << k << " r=" << r;
                    EXPECT_EQ(int(r) % lowest, 0) << "k=" << k << " r=" << r;
                }
        EXPECT_EQ(rec["dominant"][0]["temporal_harmonic"], 2);
        EXPECT_EQ(rec["dominant"][0]["spatial_order"], 2 * p);
        EXPECT_EQ(rec["dominant"][0]["freq_Hz"], 200.0);
        if (lowest == 4) {
            EXPECT_GT(mag[2][4].get<double>(), 0.05 * top);  // r = Qs − 2p, the tooth coils' slot-pole wave
        } else {
            EXPECT_LT(mag[2][4].get<double>(), 0.002 * top);
        }
    }
}
