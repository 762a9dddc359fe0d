// The rotor iron and magnet loss of the no-load and on-load studies on motors the builders
// draw, at step counts that share their factors with the slot count and at ones that do
// not, against the engine's own solves over one period of the rotor side's field at 16
// places a slot pitch, post-processed here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "core/pmsm/bemf_study.hpp"
#include "core/pmsm/losses/magnet_loss.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/losses/steel_coeffs.hpp"
#include "core/pmsm/torque_ripple_study.hpp"
#include "loss_fixture.hpp"
#include "pm_motor_fixture.hpp"
#include "pmsm_test_support.hpp"
#include "support/engine_folder.hpp"
#include "support/motor_table_rotors.hpp"

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRpm = 3000;
constexpr double kIq = 20;  // A peak on the q-axis, the 0° advanced drive's
constexpr int kPerPitch = 16;
const char* const kPhases[3] = {"Phase A", "Phase B", "Phase C"};

Json study_data(const test_support::PmMotor& m) {
    Json data = test_support::pm_motor_data(m);
    data["InnerOuter"] = "Inner Rotor";
    data["CoreLoss_Enabled"] = true;
    data["MagnetEddyLoss_Enabled"] = true;
    data["phase_resistance"] = "Phase A: 0.2, Phase B: 0.2, Phase C: 0.2";
    data["Speed_RPM"] = kRpm;
    data["Drive_Method"] = "0deg advanced angle";
    data["Current (A)"] = kIq;
    return data;
}

struct Losses {
    double iron = 0, magnet = 0;
};

// The engine's solves at `places` positions over `period` degrees from band angle 0, the
// currents of (0, iq) turned with the rotor, and the rotor iron and magnet loss of their
// samples at kRpm: each element's waveform in harmonics of the period, iron by the
// Bertotti density of each harmonic, magnets by the eddy current of each harmonic less
// its piece's mean.
Losses resolved(const Json& data, int pole_pairs, int places, double period, double iq) {
    femm::openfemm(1);
    femm::opendocument("motor.FEM");
    pmsm::ElementList iron, magnets;
    std::vector<std::vector<double>> bx, by, a;  // [element][position]
    for (int k = 0; k < places; ++k) {
        const double angle = period * k / places;
        femm::mi_modifyboundprop("SlidingBand", 10, angle);
        const std::vector<double> abc = modelprep::dq::InvClarkePark(0.0, iq, angle * pole_pairs, 3);
        for (int j = 0; j < 3; ++j) femm::mi_setcurrent(kPhases[j], abc[static_cast<std::size_t>(j)]);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        if (k == 0) {
            iron = pmsm::iron_elements(pmsm::collect_group_elements(2));
            magnets = pmsm::collect_group_elements(21);
            bx.assign(iron.size(), std::vector<double>(places));
            by = bx;
            a.assign(magnets.size(), std::vector<double>(places));
        }
        for (std::size_t e = 0; e < iron.size(); ++e) std::tie(bx[e][k], by[e][k]) = femm::mo_getb(iron[e].cx, iron[e].cy);
        for (std::size_t e = 0; e < magnets.size(); ++e) a[e][k] = femm::mo_geta(magnets[e].cx, magnets[e].cy);
    }
    femm::closefemm();
    auto harmonic = [places](const std::vector<double>& x, int h) {
        std::complex<double> s = 0;
        for (int k = 0; k < places; ++k) s += x[static_cast<std::size_t>(k)] * std::polar(1.0, -2 * kPi * h * k / places);
        return s * ((2 * h == places ? 1.0 : 2.0) / places);
    };
    const double L = 0.05, f0 = 360.0 / period * kRpm / 60;
    Losses out;
    const Json steel = pmsm::_get_steel_coreloss_coeffs(data, "RotorSteel", "Rotor");
    const double kh = steel["kh"], kc = steel["kc"], n = steel["n"];
    const double per_area = 1e-6 * L * steel["lam_fill_factor"].get<double>() * steel["density"].get<double>();
    for (std::size_t e = 0; e < iron.size(); ++e)
        for (int h = 1; 2 * h <= places; ++h) {
            const double b = std::hypot(std::abs(harmonic(bx[e], h)), std::abs(harmonic(by[e], h))), f = h * f0;
            out.iron += (kh * f * std::pow(b, n) + kc * f * f * b * b) * iron[e].area * per_area;
        }
    const double sigma = pmsm::_get_magnet_coreloss_coeffs(data)["conductivity"];
    const std::vector<int> piece = pmsm::connected_pieces(magnets);
    const std::size_t pieces = static_cast<std::size_t>(*std::max_element(piece.begin(), piece.end()) + 1);
    for (int h = 1; 2 * h <= places; ++h) {
        std::vector<std::complex<double>> c(magnets.size()), mean(pieces);
        std::vector<double> area(pieces, 0.0);
        for (std::size_t e = 0; e < magnets.size(); ++e) {
            c[e] = harmonic(a[e], h);
            mean[static_cast<std::size_t>(piece[e])] += magnets[e].area * c[e];
            area[static_cast<std::size_t>(piece[e])] += magnets[e].area;
        }
        const double w = 2 * kPi * h * f0;
        for (std::size_t e = 0; e < magnets.size(); ++e) {
            const std::size_t p = static_cast<std::size_t>(piece[e]);
            out.magnet += sigma * w * w / 2 * std::norm(c[e] - mean[p] / area[p]) * magnets[e].area * 1e-6 * L;
        }
    }
    return out;
}

// The no-load study of `steps` back-EMF steps, or the on-load one of `steps` ripple steps.
struct StudyRun {
    int steps;
    bool on_load;
};

Losses study(Json data, const test_support::PmMotor& m, const StudyRun& run, std::string* log = nullptr) {
    femm::openfemm(1);
    femm::opendocument("motor.FEM");
    Json r;
    const std::string out = pmsmtest::captured([&] {
        if (run.on_load) {
            data["Num Steps_TorqueSim"] = run.steps;
            r = pmsm::CurrentStepping(data, "motor.FEM");
        } else {
            r = pmsm::getbemf("motor.FEM", m.poles, run.steps, false, "Inner Rotor", data["WindingTable"], kRpm, 1,
                              data);
        }
    });
    if (log) *log = out;
    const char* tag = run.on_load ? "L" : "NL";
    const Json& core = r[std::string("core_loss_") + tag];
    const Json& magnet = r[std::string("magnet_loss_") + tag];
    // The rotor side is resolved (the stator's figures may carry their own marks).
    EXPECT_TRUE(pmsm::not_resolved_of(core, "rotor_core_loss_W").empty()) << core["not_resolved"];
    EXPECT_FALSE(magnet.contains("not_resolved")) << magnet["not_resolved"];
    EXPECT_GT(core["stator_core_loss_W"].get<double>(), 0.0);
    return {core["rotor_core_loss_W"].is_number() ? core["rotor_core_loss_W"].get<double>() : -1.0,
            magnet["total_magnet_loss_W"].is_number() ? magnet["total_magnet_loss_W"].get<double>() : -1.0};
}

void expect_close(const Losses& got, const Losses& want) {
    ASSERT_GT(want.iron, 0.0);
    ASSERT_GT(want.magnet, 0.0);
    EXPECT_NEAR(got.iron, want.iron, 0.03 * want.iron);
    EXPECT_NEAR(got.magnet, want.magnet, 0.03 * want.magnet);
}

// 12 back-EMF steps put every step on one place of the slot pitch the rotor sees (it read
// 0 W); 23 fold onto 23 places, each from another tooth of the mesh (the magnets read 6 %
// high, at 47 steps a quarter); 13 ripple steps fall on two places of the 30° the
// currents and slots repeat in.
TEST(RotorSideEngine, SurfaceMagnetMotorWhateverTheStepCount) {
    losstest::DebugSwitch debug(false);
    test_support::EngineFolder folder("rotor_side_spm");
    const test_support::PmMotor m = pmsmtest::surface_24_4();
    test_support::build_pm_motor(m, "motor.FEM");
    const Json data = study_data(m);
    const Losses no_load = resolved(data, 2, kPerPitch, 15, 0), on_load = resolved(data, 2, 2 * kPerPitch, 30, kIq);
    for (const StudyRun& run : {StudyRun{12, false}, StudyRun{23, false}, StudyRun{13, true}}) {
        SCOPED_TRACE(std::to_string(run.steps) + (run.on_load ? " on load" : " no load"));
        std::string log;
        const Losses got = study(data, m, run, &log);
        expect_close(got, run.on_load ? on_load : no_load);
        if (run.steps == 12) {
            EXPECT_NE(log.find("[RotorSide NL] 11 extra rotor positions: the rotor-side field repeats every 15.00\u00b0 "
                               "and its iron and magnet loss take 12 places of it, the steps fall on 1.\n"),
                      std::string::npos)
                << log;
        }
    }
}

// 18 back-EMF steps put every step on one place of the 10° slot pitch (it read 0 W).
TEST(RotorSideEngine, VMagnetMotorAtEighteenSteps) {
    losstest::DebugSwitch debug(false);
    test_support::EngineFolder folder("rotor_side_v");
    const test_support::PmMotor m = pmsmtest::v_36_4();
    test_support::build_pm_motor(m, "motor.FEM");
    const Json data = study_data(m);
    expect_close(study(data, m, {18, false}), resolved(data, 2, kPerPitch, 10, 0));
}

// 12 slots and 10 poles on load: the currents and slots repeat every 60°, two slot
// pitches; seven ripple steps fall on five of its places.
TEST(RotorSideEngine, FractionalSlotMotorOnLoad) {
    losstest::DebugSwitch debug(false);
    test_support::EngineFolder folder("rotor_side_frac");
    const test_support::PmMotor m = pmsmtest::ten_pole_tooth_coil_motor();
    test_support::build_pm_motor(m, "motor.FEM");
    const Json data = study_data(m);
    expect_close(study(data, m, {7, true}), resolved(data, 5, 2 * kPerPitch, 60, kIq));
}

}  // namespace
