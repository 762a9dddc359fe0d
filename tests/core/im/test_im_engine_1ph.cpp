// The single-phase run of the capacitor-run fixture motor, drawn by the project's builders and
// solved by the real engine.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "core/im/run.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/infra/json/reader.hpp"
#include "im_fixture.hpp"
#include "support/engine_folder.hpp"
#include "support/im_motors.hpp"

using namespace im;
using im_test::console_of;
using im_test::DebugSwitch;

namespace {

struct EngineRun {
    Json record;
    std::string out;
    std::size_t solves = 0;
};

EngineRun run(Json d) {
    EngineRun r;
    auto rec = femm::ScopedRecording::wrapping_previous();
    testing::internal::CaptureStderr();
    r.out = console_of([&] {
        DebugSwitch off(std::nullopt);
        r.record = SimulateIM(d);
    });
    testing::internal::GetCapturedStderr();
    for (const auto& e : rec.endpoints())
        for (const std::string& c : e->commands()) r.solves += c == "mi_analyze(1)" || c == "mi_analyze()";
    return r;
}

double at(const Json& ts, const char* col, std::size_t i) { return ts[col][i].get<double>(); }

}  // namespace

TEST(ImEngine1ph, CapacitorRunMotorEndToEnd) {
    test_support::EngineFolder folder("im1ph");
    Json data = test_support::im_1ph_data();
    data["Pfw"] = "6";
    test_support::draw_im_motor(data, test_support::ImTable::Custom);
    const EngineRun a = run(data);
    const Json& r = a.record;
    ASSERT_EQ(r["simulation_metadata"]["completed_phases"].size(), 4u) << a.out;
    EXPECT_EQ(a.solves, 17u);
    EXPECT_EQ(a.out.find("root search"), std::string::npos) << a.out;
    // The log gives this motor's figures and none of an outside benchmark motor's.
    EXPECT_NE(a.out.find("  eff FL    = "), std::string::npos) << a.out;
    EXPECT_NE(a.out.find(" mH  Xm_main="), std::string::npos) << a.out;
    EXPECT_EQ(a.out.find("target"), std::string::npos) << a.out;

    // Saturation: L_d falls from its largest value to the last point; the rated model holds
    // the operating current in "Main" and nothing in "Aux".
    const Json& map = r["magnetostatic_Lm_map"];
    double L_max = 0.0;
    for (const Json& L : map["L_d_sweep"]) L_max = std::max(L_max, L.get<double>());
    EXPECT_LT(map["L_d_sweep"][14].get<double>(), 0.95 * L_max);
    EXPECT_GT(r["Lm_FEMM"].get<double>(), 0.0);
    // The measured inductance beside the analytical one of the unsaturated winding (the iron's
    // own reluctance keeps the field solution a little below it).
    const double Lm_low = map["L_d_sweep"][0].get<double>() - r["precompute"]["L_ls_main_inplane"].get<double>();
    const double Lm_an = r["Lm_main_analytical"].get<double>();
    EXPECT_GT(Lm_low / Lm_an, 0.8) << Lm_low << " " << Lm_an;
    EXPECT_LT(Lm_low / Lm_an, 1.0) << Lm_low << " " << Lm_an;
    {
        femm::openfemm(1);
        femm::opendocument(femm::_femm_path("temp_IM1ph_rated.FEM"));
        femm::mi_loadsolution();
        const double I_main = femm::mo_getcircuitproperties("Main").current.real();
        const double I_aux = femm::mo_getcircuitproperties("Aux").current.real();
        femm::mo_close();
        femm::closefemm();
        EXPECT_NEAR(I_main, map["I_rated_peak"].get<double>(), 1e-9);
        EXPECT_EQ(I_aux, 0.0);
    }

    // The core loss, the stator iron's of the rated solution and the rotor iron's at the
    // forward rotor frequency, is drawn from the supply on top of the windings' input; the
    // shaft gives the mechanical power less friction and windage (6 W at 1400 rpm, in
    // proportion to the speed's size): every watt of the input is the shaft's or a loss, at
    // standstill and with the rotor driven backwards too.
    const Json& ts = r["ts_curve"];
    const auto core_drawn = [&](std::size_t i) {
        return at(ts, "P_in_W", i) - (at(ts, "P_cu_main_W", i) + at(ts, "P_cu_aux_W", i) + at(ts, "P_forward_W", i) +
                                      at(ts, "P_backward_W", i));
    };
    EXPECT_GT(core_drawn(0), 0.0);
    for (std::size_t i = 0; i < 206; ++i) {
        EXPECT_NEAR(core_drawn(i), at(ts, "P_core_W", i), 1e-9 * at(ts, "P_in_W", i)) << i;
        EXPECT_GE(at(ts, "P_core_W", i), at(ts, "P_core_W", 0) - 1e-9) << i;
        EXPECT_NEAR(at(ts, "P_fw_W", i), 6.0 * std::abs(at(ts, "speed_rpm", i)) / 1400.0, 1e-12) << i;
        EXPECT_NEAR(at(ts, "P_in_W", i), at(ts, "P_out_W", i) + at(ts, "P_cu_main_W", i) + at(ts, "P_cu_aux_W", i) +
                                             at(ts, "P_cu_rotor_W", i) + at(ts, "P_core_W", i) + at(ts, "P_fw_W", i),
                    1e-9)
            << i;
    }
    EXPECT_EQ(at(ts, "P_out_W", 186), 0.0) << "standstill";
    // The line's power factor is of that whole input, the core loss's current in the line:
    // P_in = V·I_line·PF on the 230 V supply, and PF at most 1.
    for (std::size_t i = 0; i < 206; ++i) {
        EXPECT_NEAR(230.0 * at(ts, "I_line_A", i) * at(ts, "power_factor", i), at(ts, "P_in_W", i),
                    1e-9 * at(ts, "P_in_W", i))
            << i;
        EXPECT_LE(at(ts, "power_factor", i), 1.0) << i;
    }
    // A capacitor-run motor: it starts, breaks down between standstill and synchronism,
    // runs nearly torque-free at synchronism, draws more at standstill than at full load.
    const double T_bd = ts["breakdown"]["torque_Nm"].get<double>();
    EXPECT_GT(ts["starting"]["torque_Nm"].get<double>(), 0.0);
    EXPECT_GT(ts["breakdown"]["slip"].get<double>(), 0.0);
    EXPECT_LT(ts["breakdown"]["slip"].get<double>(), 1.0);
    EXPECT_LT(std::abs(at(ts, "torque_Nm", 0)), 0.1 * T_bd);
    EXPECT_GT(ts["starting"]["current_A"].get<double>(), ts["full_load"]["I_line_A"].get<double>());
    EXPECT_GT(ts["full_load"]["efficiency"].get<double>(), 20.0);
    EXPECT_LT(ts["full_load"]["efficiency"].get<double>(), 95.0);
    // The file is the record, and a second run writes the same bytes.
    const std::string first = test_support::file_bytes("im_simulation_results.json");
    EXPECT_TRUE(im_test::same_json(infra::read_json(first), r));
    run(data);
    EXPECT_EQ(test_support::file_bytes("im_simulation_results.json"), first);

    // Capacitor start starts too; the main winding alone has no starting torque at all.
    Json cs = data;
    cs["Drive_Type"] = "Capacitor Start";
    EXPECT_GT(run(cs).record["ts_curve"]["starting"]["torque_Nm"].get<double>(), 0.0);
    Json main_only = data;
    Json table = Json::array();
    for (const Json& row : data["WindingTable"])
        if (row["Phase"] == "Main") table.push_back(row);
    main_only["WindingTable"] = table;
    main_only["Drive_Type"] = "Split Phase";
    main_only["phase_resistance"] = "Main: 12.0";
    test_support::draw_im_motor(main_only, test_support::ImTable::Custom);
    EXPECT_EQ(run(main_only).record["ts_curve"]["starting"]["torque_Nm"].get<double>(), 0.0);
}
