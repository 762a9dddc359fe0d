// Sweeps of the efficiency map over motors the builders draw, too long for every run (about
// 40 minutes on 3 workers; bench/README.md records them):
//   test_core_pmsm --gtest_also_run_disabled_tests --gtest_filter='EffMapSweep.*'
// An integral-slot interior-magnet motor whose d-axis flux linkage passes zero within its
// current limit, a fractional-slot surface-magnet motor whose end lies far beyond ten q-axis
// base speeds and a surface-magnet motor that ends within them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/bemf_study.hpp"
#include "core/pmsm/effmap/efficiency_map.hpp"
#include "loss_fixture.hpp"
#include "pm_motor_fixture.hpp"
#include "pmsm_test_support.hpp"
#include "support/engine_folder.hpp"

namespace {

struct Motor {
    const char* name;
    test_support::PmMotor motor;
    double I_max;
};

std::vector<Motor> motors() {
    return {{"36 slots 6 poles, interior magnets", pmsmtest::six_pole_interior_motor(), 40},
            {"12 slots 10 poles, surface magnets", pmsmtest::ten_pole_tooth_coil_motor(), 60},
            {"24 slots 4 poles, surface magnets", pmsmtest::surface_24_4(), 30}};
}

Json map_data(const Motor& m) {
    Json d = test_support::pm_motor_data(m.motor);
    d["Max Current (A)"] = infra::format_real(m.I_max);
    d["DC Bus Voltage (V)"] = "300";
    d["Speed_RPM"] = "1500";
    d["CoreLoss_Enabled"] = true;
    d["MagnetEddyLoss_Enabled"] = true;
    d["phase_resistance"] = "Phase A: 0.2, Phase B: 0.2, Phase C: 0.2";
    return d;
}

// The map of `data` on 3 workers, the prepared motor in the current folder.
Json run_map(Json data) {
    pmsmtest::ScopedCores cores(3);
    Json out;
    pmsmtest::captured([&] {
        femm::openfemm(1);
        out = pmsm::EfficiencyMap(data, "temp_EffMap.FEM");
    });
    if (femm::default_client().is_open()) femm::closefemm();
    return out;
}

// The top speed at the largest current step the form allows (one step), the default
// (a tenth of Max Current) and a twentieth, and at Speed Step 2, 3, 10, 50 and 200.
TEST(EffMapSweep, DISABLED_TopSpeedWhateverTheGrids) {
    losstest::DebugSwitch debug(false);
    for (const Motor& m : motors()) {
        SCOPED_TRACE(m.name);
        test_support::EngineFolder folder("effmap_sweep_top");
        test_support::build_pm_motor(m.motor, "temp_EffMap.FEM");
        const auto top = [&](double step, int speeds) {
            Json data = map_data(m);
            data["Current Step"] = infra::format_real(step);
            data["Speed Step"] = std::to_string(speeds);
            const Json r = run_map(data);
            EXPECT_FALSE(r.contains("error")) << r.dump().substr(0, 300);
            const double n = r["simulation_parameters"]["speed_max_rpm"].get<double>();
            std::printf("[ sweep ] %s: Current Step %.2f A, Speed Step %d: top speed %.1f rpm (%s)\n", m.name, step,
                        speeds, n, r["simulation_parameters"]["top_speed_rule"].get<std::string>().c_str());
            return n;
        };
        const double base = top(m.I_max / 10, 50);
        for (const double step : {m.I_max, m.I_max / 20}) EXPECT_NEAR(top(step, 50), base, 0.003 * base);
        for (const int speeds : {2, 3, 10, 200}) EXPECT_NEAR(top(m.I_max / 10, speeds), base, 0.01 * base);
    }
}

// The zero-torque cells of the default map against the no-load run at their speed (120
// steps) below the speed at which the magnets alone need the whole voltage: iron and magnet
// loss within 10 %; a fifth above it the cell holds a d-current and its copper loss.
TEST(EffMapSweep, DISABLED_ZeroTorqueCellsAgainstNoLoadRuns) {
    losstest::DebugSwitch debug(false);
    for (const Motor& m : motors()) {
        SCOPED_TRACE(m.name);
        test_support::EngineFolder folder("effmap_sweep_idle");
        test_support::build_pm_motor(m.motor, "temp_EffMap.FEM");
        const Json data = map_data(m);
        const Json r = run_map(data);
        ASSERT_FALSE(r.contains("error")) << r.dump().substr(0, 300);
        const auto& sp = r["simulation_parameters"];
        const double V = sp["V_max"], p = sp["pole_pairs"];
        const double n0 = V / sp["psi_pm_Wb"].get<double>() * 60 / (2 * std::numbers::pi * p);
        const auto& speeds = r["speed_rpm_axis"];
        std::size_t low = 0, high = 0;
        for (std::size_t i = 1; i < speeds.size(); ++i) {
            const double n = speeds[i];
            if (!low && n > 0.3 * n0 && n < 0.8 * n0) low = i;
            if (!high && n > 1.2 * n0) high = i;
        }
        ASSERT_GT(low, 0u);
        ASSERT_GT(high, 0u);
        const auto value = [&](const char* key, std::size_t i) {
            const Json& v = r[key][i][0];
            return v.is_number() ? v.get<double>() : 0.0;
        };
        const double n = speeds[low];
        femm::openfemm(1);
        femm::opendocument("temp_EffMap.FEM");
        Json nl;
        pmsmtest::captured([&] {
            nl = pmsm::getbemf("temp_EffMap.FEM", m.motor.poles, 120, false, "Inner Rotor", data["WindingTable"], n, 1,
                               data);
        });
        if (femm::default_client().is_open()) femm::closefemm();
        const double nl_iron = nl["core_loss_NL"]["total_core_loss_W"].get<double>();
        const double nl_magnet = nl["magnet_loss_NL"]["total_magnet_loss_W"].get<double>();
        const double cell = value("P_core_W", low) + value("P_mag_W", low);
        std::printf("[ sweep ] %s: at %.1f rpm (n0 %.1f rpm) the zero-torque cell holds iron %.3f W, magnet %s W, "
                    "copper %.4f W at Id %.2f A; the no-load run iron %.3f W (stator %.3f W), magnet %.3f W\n",
                    m.name, n, n0, value("P_core_W", low), r["P_mag_W"][low][0].dump().c_str(), value("P_cu_W", low),
                    value("op_I_d_A", low), nl_iron, nl["core_loss_NL"]["stator_core_loss_W"].get<double>(),
                    nl_magnet);
        EXPECT_NEAR(cell, nl_iron + nl_magnet, 0.1 * (nl_iron + nl_magnet));
        std::printf("[ sweep ] %s: at %.1f rpm the zero-torque cell holds Id %.2f A, copper %.3f W, iron %.3f W\n",
                    m.name, speeds[high].get<double>(), value("op_I_d_A", high), value("P_cu_W", high),
                    value("P_core_W", high));
        EXPECT_LT(value("op_I_d_A", high), 0.0);
        EXPECT_GT(value("P_cu_W", high), 0.0);
    }
}

}  // namespace
