// The shipped steels' own loss coefficients reach a run: two back-EMF runs of one drawn
// motor, one naming M-36 (fitted coefficients) and one M-15 (none, so the fallback), give
// the core losses of the two loss formulas for the flux-density waveforms of the motor's
// own solves.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/infra/json/reader.hpp"
#include "core/materials/library.hpp"
#include "core/materials/manager.hpp"
#include "core/pmsm/driver.hpp"
#include "pm_motor_fixture.hpp"
#include "pmsm_test_support.hpp"
#include "support/engine_folder.hpp"

namespace {

using pmsmtest::captured;

struct Element {
    double area_mm2;
    int group;
    std::vector<std::pair<double, double>> b;  // (Bx, By) at each position
    // A stator element's (Bx, By) at the six places of the electrical period that the two
    // positions give through the motor's symmetry (see iron_fields).
    std::vector<std::pair<double, double>> stator_places;
};

// Without current the field of 12 slots and 8 poles repeats every 15° of rotor turn,
// turned by 60° (two slot pitches) and of the other sign; six of those make an electrical
// period. A solve at place i of the two thus gives the stator's field at places 3i + t of
// six: the field at the centroid turned back by t·60°, turned forward and signed (−1)^t.
constexpr int kStatorPlaces = 6;
constexpr double kTurnDeg = 60.0;

std::pair<double, double> turned(std::pair<double, double> v, double deg) {
    const double c = std::cos(deg * std::numbers::pi / 180), s = std::sin(deg * std::numbers::pi / 180);
    return {c * v.first - s * v.second, s * v.first + c * v.second};
}

// (Bx, By) of every steel element of groups 1 and 2 at the study's rotor positions, from
// solves of the study's own model, and the stator's at its places. The groups also hold
// the gap layers' air, told from the steel by B = μ0·H.
std::vector<Element> iron_fields(int poles, int steps) {
    femm::openfemm(1);
    femm::opendocument("temp_Bemf.FEM");
    std::vector<Element> elements;
    std::vector<std::pair<double, double>> centres;
    for (int i = 0; i <= steps; ++i) {
        femm::mi_modifyboundprop("SlidingBand", 10, i * (720.0 / poles) / steps);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        if (elements.empty()) {
            const std::int64_t n = femm::mo_numelements();
            for (std::int64_t k = 1; k <= n; ++k) {
                const femm::MeshElement e = femm::mo_getelement(k);
                if (e.group != 1 && e.group != 2) continue;
                const femm::Reply v = femm::mo_getpointvalues(e.x, e.y);
                const double b = std::hypot(v.real(1), v.real(2)), h = std::hypot(v.real(3), v.real(4));
                if (!(b > 1.001 * 4e-7 * std::numbers::pi * h)) continue;
                elements.push_back({e.area, static_cast<int>(e.group), {}, {}});
                centres.emplace_back(e.x, e.y);
            }
        }
        for (std::size_t j = 0; j < elements.size(); ++j) {
            Element& e = elements[j];
            e.b.push_back(femm::mo_getb(centres[j].first, centres[j].second));
            if (e.group != 1 || i >= steps) continue;
            // Each solve reads all six turns: a place two solves give is their mean.
            e.stator_places.resize(kStatorPlaces);
            for (int t = 0; t < kStatorPlaces; ++t) {
                const auto [x, y] = turned(centres[j], -t * kTurnDeg);
                const auto b = turned(femm::mo_getb(x, y), t * kTurnDeg);
                const double share = (t % 2 ? -1.0 : 1.0) / steps;  // each place from every solve
                auto& at = e.stator_places[static_cast<std::size_t>((kStatorPlaces / steps * i + t) % kStatorPlaces)];
                at.first += share * b.first;
                at.second += share * b.second;
            }
        }
    }
    femm::closefemm();
    return elements;
}

// The amplitude of harmonic h of six samples over the period (the last, 3, the Nyquist
// cosine the samples show).
std::pair<double, double> harmonic(const std::vector<std::pair<double, double>>& v, int h) {
    double xr = 0, xi = 0, yr = 0, yi = 0;
    const int M = static_cast<int>(v.size());
    for (int q = 0; q < M; ++q) {
        const double phi = 2 * std::numbers::pi * h * q / M;
        xr += v[q].first * std::cos(phi);
        xi -= v[q].first * std::sin(phi);
        yr += v[q].second * std::cos(phi);
        yi -= v[q].second * std::sin(phi);
    }
    const double scale = (2 * h == M ? 1.0 : 2.0) / M;
    return {scale * std::hypot(xr, xi), scale * std::hypot(yr, yi)};
}

struct Coefficients {
    double kh, kc, n, density;
};

// Two steps over the period put the rotor at 0, half a period and a period. The rotor's
// field repeats after a slot pitch (30°, so 45° is its half too): its only harmonic is half
// the swing between the two places, at the 12 slots passing (f_rotor). The stator's is read
// at six places of the electrical period: harmonics 1 and 3 of f. Each harmonic B at
// its frequency fh loses m·(kh·fh·B^n + kc·fh²·B²), the masses at the laminations' 0.97.
double loss_W(const std::vector<Element>& elements, const Coefficients& c, double f, double f_rotor, double depth_m) {
    double p = 0;
    auto add = [&](double m, double B, double fh) {
        if (B > 0) p += m * (c.kh * fh * std::pow(B, c.n) + c.kc * fh * fh * B * B);
    };
    for (const Element& e : elements) {
        const double m = e.area_mm2 * 1e-6 * depth_m * 0.97 * c.density;
        if (e.group == 1) {
            // Odd harmonics only: half a period on, the field is its own negative.
            for (int h = 1; h <= kStatorPlaces / 2; h += 2) {
                const auto [bx, by] = harmonic(e.stator_places, h);
                add(m, std::hypot(bx, by), h * f);
            }
            continue;
        }
        const double x0 = 0.5 * (e.b[0].first + e.b[2].first), y0 = 0.5 * (e.b[0].second + e.b[2].second);
        add(m, 0.5 * std::hypot(x0 - e.b[1].first, y0 - e.b[1].second), f_rotor);
    }
    return p;
}

TEST(SteelLossEngine, FittedAndFallbackCoefficientsGiveTheirFormulasLosses) {
    test_support::EngineFolder folder("steel_loss");
    test_support::PmMotor motor = pmsmtest::tooth_coil_motor();
    motor.steel = "M-36 Steel";
    femm::openfemm(1);
    test_support::build_pm_assembly(motor);
    femm::closefemm();

    const int steps = 2;
    std::map<std::string, double> run_loss;
    for (const char* steel : {"M-36 Steel", "M-15 Steel"}) {
        Json data = test_support::pm_motor_data(motor);
        data["StatorSteel"] = steel;
        data["RotorSteel"] = steel;
        data["Rotor_Position"] = "15";
        data["BackEMF_Enabled"] = true;
        data["CoreLoss_Enabled"] = true;
        data["Num Steps_BEMF"] = std::to_string(steps);
        data["Speed_RPM"] = "3000";
        data["Mesh_Density"] = "Coarse";
        Json r;
        captured([&] { r = pmsm::SimulatePMSM(data, {}, "."); });
        const Json& core = r["back_emf"]["core_loss_NL"];
        ASSERT_TRUE(core.contains("total_core_loss_W")) << core;
        EXPECT_EQ(core["electrical_freq_Hz"], 200.0);
        run_loss[steel] = core["total_core_loss_W"].get<double>();
    }

    // The library's M-36 record and the fallback of a steel without coefficients.
    const Json m36 = materials::_find_material("M-36 Steel");
    ASSERT_FALSE(m36["kh"].is_null());
    EXPECT_TRUE(materials::_find_material("M-15 Steel")["kh"].is_null());
    const Coefficients fitted{m36["kh"].get<double>(), m36["kc"].get<double>(), m36["n"].get<double>(),
                              m36["density"].get<double>()};
    const Coefficients fallback{0.0275, 0.000183, 1.83, 7650.0};

    const std::vector<Element> iron = iron_fields(motor.poles, steps);
    const double f = 3000.0 * motor.poles / 120.0, f_rotor = 3000.0 * motor.slot_count / 60.0;
    const double want_fitted = loss_W(iron, fitted, f, f_rotor, 0.05);
    const double want_fallback = loss_W(iron, fallback, f, f_rotor, 0.05);
    EXPECT_NEAR(run_loss["M-36 Steel"], want_fitted, 0.01 * want_fitted);
    EXPECT_NEAR(run_loss["M-15 Steel"], want_fallback, 0.01 * want_fallback);
    const double ratio = run_loss["M-36 Steel"] / run_loss["M-15 Steel"];
    EXPECT_NEAR(ratio, want_fitted / want_fallback, 0.01 * want_fitted / want_fallback);
    EXPECT_LT(ratio, 0.9);  // the fitted steel loses visibly less than the fallback says
}

}  // namespace
