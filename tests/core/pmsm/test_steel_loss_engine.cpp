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
};

// (Bx, By) of every steel element of groups 1 and 2 at the study's rotor positions, from
// solves of the study's own model. The groups also hold the gap layers' air, told from the
// steel by B = μ0·H.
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
                elements.push_back({e.area, static_cast<int>(e.group), {}});
                centres.emplace_back(e.x, e.y);
            }
        }
        for (std::size_t j = 0; j < elements.size(); ++j) elements[j].b.push_back(femm::mo_getb(centres[j].first, centres[j].second));
    }
    femm::closefemm();
    return elements;
}

struct Coefficients {
    double kh, kc, n, density;
};

// Two steps over the period put the rotor at 0, half a period and a period: the stator's
// field repeats after the period, the rotor's after a slot pitch (30°, so 45° is its half
// too). Each element's only harmonic is then half the swing between the two places, at
// the stator's electrical frequency f or the rotor's 12 slots passing (f_rotor):
// Σ m·(kh·f·B^n + kc·f²·B²), the masses at the laminations' 0.97.
double loss_W(const std::vector<Element>& elements, const Coefficients& c, double f, double f_rotor, double depth_m) {
    double p = 0;
    for (const Element& e : elements) {
        const double m = e.area_mm2 * 1e-6 * depth_m * 0.97 * c.density;
        const double x0 = 0.5 * (e.b[0].first + e.b[2].first), y0 = 0.5 * (e.b[0].second + e.b[2].second);
        const double B = 0.5 * std::hypot(x0 - e.b[1].first, y0 - e.b[1].second);
        const double fe = e.group == 1 ? f : f_rotor;
        if (B > 0) p += m * (c.kh * fe * std::pow(B, c.n) + c.kc * fe * fe * B * B);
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
