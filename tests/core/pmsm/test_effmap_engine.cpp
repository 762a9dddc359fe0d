// The torque-speed curve and the efficiency map on the engine, with the 12-slot, 4-pole
// fixture motor on its linear steel (the nonlinear one's magnet-saturated bridges make
// each solve several times slower), turned so that a north pole lies on phase A's axis
// at band angle 0: serial equals pooled, and the results make physical sense.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>

#include "core/infra/femm/femm.hpp"
#include "core/infra/json/writer.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/pmsm/effmap/efficiency_map.hpp"
#include "core/pmsm/torque_ripple_study.hpp"
#include "core/pmsm/torque_speed/torque_speed_curve.hpp"
#include "loss_fixture.hpp"
#include "pmsm_test_support.hpp"
#include "support/engine_folder.hpp"
#include "support/machine_fixture.hpp"
#include "pm_motor_fixture.hpp"

namespace {

const modelprep::testing::Machine kMotor{.linear_steel = true};

Json motor_data() {
    Json data = modelprep::testing::machine_data(kMotor);
    data["Max Current (A)"] = "10";
    data["Current Step"] = "2.5";
    data["Eff_Rotor_Steps"] = "3";
    data["CoreLoss_Enabled"] = true;
    data["MagnetEddyLoss_Enabled"] = true;
    data["phase_resistance"] = "Phase A: 0.5, Phase B: 0.5, Phase C: 0.5";
    data["Speed_RPM"] = "1500";
    data["Speed Step"] = "40";
    // Friction and windage given at a rated speed that is neither the map's base speed nor
    // one of its speeds.
    data["Pfw"] = "40";
    data["Rated_Speed"] = "2000";
    return data;
}

// Draws and prepares the fixture as `file`, left open on this thread's connection.
void prepare(const Json& data, const std::string& file) {
    femm::openfemm(1);
    modelprep::testing::draw_machine(kMotor, "temp_wdg.FEM");
    femm::opendocument("temp_wdg.FEM");
    modelprep::SetInitialAngle(150);  // phase A's axis at 60°, a north pole one pole pitch on
    modelprep::AddBoundaryCondition(data);
    femm::mi_saveas(file);
}

struct MapRun {
    Json record;
    std::vector<std::string> lines;
};

MapRun run_map(Json data, int cores, const std::optional<pool::TaskRef>& task = std::nullopt) {
    test_support::EngineFolder folder("qvl_effmap_engine");
    pmsmtest::ScopedCores c(cores);
    prepare(data, "temp_EffMap.FEM");
    MapRun r;
    r.lines = losstest::printed_lines(
        [&] { r.record = pmsm::EfficiencyMap(data, "temp_EffMap.FEM", {}, {}, nullptr, task); });
    return r;
}

bool has_line(const MapRun& r, const std::string& line) {
    return std::find(r.lines.begin(), r.lines.end(), line) != r.lines.end();
}

// The drawing solved once at load, off its drawn position, as another study would solve it
// before the map: the map's mesh must not follow it, since its workers start without it.
void solve_on_load(const Json& data) {
    test_support::EngineFolder folder("qvl_effmap_engine_load");
    prepare(data, "temp_Load.FEM");
    femm::mi_modifycircprop("Phase A", 1, 10);
    femm::mi_modifycircprop("Phase B", 1, -5);
    femm::mi_modifycircprop("Phase C", 1, -5);
    femm::mi_modifyboundprop("SlidingBand", 10, 7);
    femm::mi_analyze(1);
    femm::closefemm();
}

// The serial map of motor_data(), made once for the tests that read it, in a process that
// solved the drawing at load before.
const MapRun& serial_map() {
    static const MapRun run = [] {
        losstest::DebugSwitch debug(false);
        solve_on_load(motor_data());
        return run_map(motor_data(), 1);
    }();
    return run;
}

TEST(EffMapEngine, SerialEqualsPooled) {
    losstest::DebugSwitch debug(false);
    const Json data = motor_data();
    const MapRun& serial = serial_map();
    ASSERT_FALSE(serial.record.contains("error")) << serial.record.dump();
    ASSERT_EQ(serial.record["lut"].size(), 24u);
    const std::string text = infra::write_json(serial.record, 4);
    for (int cores : {2, 3}) {
        SCOPED_TRACE(cores);
        const MapRun pooled = run_map(data, cores);
        EXPECT_EQ(infra::write_json(pooled.record, 4), text);
        EXPECT_EQ(pooled.record["lut"], serial.record["lut"]);
        if (cores == 2) {
            EXPECT_TRUE(has_line(pooled, "[parallel] eff-map: 24 points and 7 rotor sweeps across 2 worker process(es)"));
        }
    }
    const MapRun failed = run_map(data, 2, pool::pool_task("effmap_test_engine_chunk"));
    EXPECT_TRUE(has_line(failed, "[parallel] eff-map: a chunk failed → running serially"));
    EXPECT_EQ(infra::write_json(failed.record, 4), text);

    Json skewed = data;
    skewed["Skew"] = "1";
    skewed["Number of Slices"] = "2";
    skewed["Skew Angle (degrees)"] = "15";
    const MapRun skew_serial = run_map(skewed, 1), skew_pooled = run_map(skewed, 2);
    ASSERT_FALSE(skew_serial.record.contains("error")) << skew_serial.record.dump();
    EXPECT_EQ(infra::write_json(skew_pooled.record, 4), infra::write_json(skew_serial.record, 4));
    EXPECT_TRUE(has_line(skew_pooled, "[parallel] eff-map (slice 2/2): 24 points and 7 rotor sweeps across 2 worker process(es)"));
}

TEST(EffMapEngine, MapMakesPhysicalSense) {
    losstest::DebugSwitch debug(false);
    const Json& r = serial_map().record;
    ASSERT_FALSE(r.contains("error")) << r.dump();
    const auto& f = r["flux_lut"];
    const double psi_pm = f["psi_pm_Wb"];
    EXPECT_GT(psi_pm, 0.0);
    const std::size_t last = f["Id_axis"].size() - 1;
    EXPECT_LT(std::fabs(f["psi_q_map"][last][0].get<double>()), 0.02 * psi_pm);
    for (std::size_t j = 1; j < f["Iq_axis"].size(); ++j)
        EXPECT_GT(f["torque_map"][last][j].get<double>(), f["torque_map"][last][j - 1].get<double>()) << j;

    // Three sweep steps give one place of the 30° the rotor side repeats in: the rotor sweeps
    // give its iron and magnet loss, and the record says where every loss comes from; no
    // slotting harmonic the 3 steps fold carries a thousandth of its flux linkages or torque.
    EXPECT_FALSE(r.contains("not_resolved")) << r["not_resolved"];
    EXPECT_EQ(r["loss_coverage"],
              "stator iron loss over 18 places of the electrical period (3 rotor sweep steps, each read at 6 through "
              "the motor's symmetry); rotor iron and magnet loss from 7 rotor sweeps of 12 places, taken between them "
              "by a quadratic in the d-q currents");
    const auto& speeds = r["speed_rpm_axis"];
    const auto& torques = r["torque_Nm_axis"];
    std::vector<double> top(speeds.size(), 0.0);
    std::size_t reached = 0;
    for (std::size_t i = 0; i < speeds.size(); ++i)
        for (std::size_t j = 1; j < torques.size(); ++j) {
            if (r["efficiency_pct"][i][j].is_null()) continue;
            ++reached;
            top[i] = torques[j].get<double>();
            const double eta = r["efficiency_pct"][i][j], loss = r["P_loss_W"][i][j], out = r["P_out_W"][i][j],
                         in = r["P_in_W"][i][j], cu = r["P_cu_W"][i][j], core = r["P_core_W"][i][j],
                         mag = r["P_mag_W"][i][j];
            const double n = speeds[i];
            EXPECT_GT(cu, 0.0);
            EXPECT_NEAR(in, out + loss, 1e-9 * in);
            // Friction and windage at the cell's own speed.
            EXPECT_NEAR(loss, cu + core + mag + 40.0 * n / 2000.0, 1e-9 * loss);
            if (i == 0) {
                // Standstill: the copper loss of the current, nothing else.
                EXPECT_EQ(eta, 0.0);
                EXPECT_EQ(out, 0.0);
                EXPECT_EQ(core, 0.0);
                continue;
            }
            EXPECT_GT(eta, 0.0);
            EXPECT_LT(eta, 100.0);
            EXPECT_GT(core, 0.0);
            EXPECT_GT(mag, 0.0);
            // The torque the chosen point makes, within 1 % of the command.
            EXPECT_NEAR(out, torques[j].get<double>() * 2 * std::numbers::pi * speeds[i].get<double>() / 60, 0.01 * out);
        }
    EXPECT_GT(reached, 40u);
    for (std::size_t i = 1; i < top.size(); ++i) EXPECT_LE(top[i], top[i - 1]) << i;
    EXPECT_LT(top.back(), top.front());

    // A column that keeps its point between two rows scales its losses by the laws.
    std::size_t compared = 0;
    for (std::size_t j = 1; j < torques.size(); ++j)
        for (std::size_t i = 2; i < speeds.size(); ++i) {
            const Json& a = r["op_I_d_A"][i - 1][j];
            const Json& b = r["op_I_d_A"][i][j];
            if (a.is_null() || b.is_null() || a != b || r["op_I_q_A"][i - 1][j] != r["op_I_q_A"][i][j]) continue;
            const double ratio = speeds[i].get<double>() / speeds[i - 1].get<double>();
            const double core = r["P_core_W"][i][j].get<double>() / r["P_core_W"][i - 1][j].get<double>();
            EXPECT_GE(core, ratio * (1 - 1e-12));
            EXPECT_LE(core, ratio * ratio * (1 + 1e-12));
            ++compared;
        }
    EXPECT_GT(compared, 0u);
}

// A cell's iron and magnet loss against the on-load run at its own currents and speed over
// 60 steps (120 give the same within 0.02 %), at low speed and in the field weakening, on
// the builders' 12-slot 8-pole surface-magnet motor: the map's stator over 18 places of the
// electrical period through the symmetry, its rotor side from the rotor sweeps' quadratic,
// both scaled from the base speed (iron 0.7 % and 1.5 % low, magnets 0.9 % and 1.7 % high;
// the stator 10 % low puts the cells' iron 11 % low).
TEST(EffMapEngine, CellLossesAreTheOnLoadRunsAtTheirCurrentsAndSpeed) {
    losstest::DebugSwitch debug(false);
    test_support::EngineFolder folder("qvl_effmap_cells");
    const test_support::PmMotor motor = pmsmtest::tooth_coil_motor();
    test_support::build_pm_motor(motor, "motor.FEM");
    Json data = test_support::pm_motor_data(motor);
    data["CoreLoss_Enabled"] = true;
    data["MagnetEddyLoss_Enabled"] = true;
    data["phase_resistance"] = "Phase A: 0.2, Phase B: 0.2, Phase C: 0.2";
    data["Speed_RPM"] = "1500";
    data["Max Current (A)"] = "20";
    data["Current Step"] = "4";
    data["Eff_Rotor_Steps"] = "3";
    data["DC Bus Voltage (V)"] = "60";
    data["Speed Step"] = "12";
    femm::openfemm(1);
    femm::opendocument("motor.FEM");
    femm::mi_saveas("temp_EffMap.FEM");
    Json map;
    {
        pmsmtest::ScopedCores cores(2);
        losstest::printed_lines([&] { map = pmsm::EfficiencyMap(data, "temp_EffMap.FEM"); });
    }
    if (femm::default_client().is_open()) femm::closefemm();
    ASSERT_FALSE(map.contains("error")) << map.dump().substr(0, 300);
    EXPECT_FALSE(map.contains("not_resolved")) << map["not_resolved"];
    const auto& speeds = map["speed_rpm_axis"];
    const auto& torques = map["torque_Nm_axis"];
    // The low-speed cell at a fifth of the top speed and half its row's torque; the
    // field-weakening one at nine tenths of it, half its row's torque.
    std::vector<std::pair<std::size_t, std::size_t>> cells;
    for (double at : {0.2, 0.9}) {
        const auto i = static_cast<std::size_t>(at * static_cast<double>(speeds.size() - 1));
        std::size_t top = 0;
        for (std::size_t j = 1; j < torques.size(); ++j)
            if (!map["efficiency_pct"][i][j].is_null()) top = j;
        ASSERT_GT(top, 0u) << i;
        cells.emplace_back(i, std::max<std::size_t>(1, top / 2));
    }
    EXPECT_LT(map["op_I_d_A"][cells[1].first][cells[1].second].get<double>(), -6.0);  // 0.3 of the current limit
    for (const auto& [i, j] : cells) {
        const double n = speeds[i], id = map["op_I_d_A"][i][j], iq = map["op_I_q_A"][i][j];
        SCOPED_TRACE(infra::format_fixed(n, 0) + " rpm, Id " + infra::format_fixed(id, 2) + ", Iq " + infra::format_fixed(iq, 2));
        Json d = data;
        d["Speed_RPM"] = infra::format_real(n);
        d["Drive_Method"] = "MTPA";
        d["_MTPA_fixed"] = true;
        d["_Id_best"] = id;
        d["_Iq_best"] = iq;
        d["Num Steps_TorqueSim"] = "60";
        femm::openfemm(1);
        femm::opendocument("motor.FEM");
        femm::mi_saveas("temp_TorqueRipple.FEM");
        Json onload;
        losstest::printed_lines([&] { onload = pmsm::CurrentStepping(d, "temp_TorqueRipple.FEM"); });
        if (femm::default_client().is_open()) femm::closefemm();
        ASSERT_FALSE(onload.contains("error")) << onload.dump().substr(0, 300);
        const double iron = onload["core_loss_L"]["total_core_loss_W"], magnet = onload["magnet_loss_L"]["total_magnet_loss_W"];
        const double core = map["P_core_W"][i][j], mag = map["P_mag_W"][i][j], cu = map["P_cu_W"][i][j];
        const double out = map["P_out_W"][i][j], friction = map["P_loss_W"][i][j].get<double>() - cu - core - mag;
        EXPECT_NEAR(core, iron, 0.03 * iron);
        EXPECT_NEAR(mag, magnet, 0.15 * magnet);
        EXPECT_NEAR(map["efficiency_pct"][i][j].get<double>(), 100 * out / (out + cu + iron + magnet + friction), 0.3);
    }
}

// The on-load run at the speed of one of the map's rows takes off the friction and windage
// that row's cells hold: one loss model, in proportion to speed from the rated figure.
TEST(EffMapEngine, FrictionOfACellIsTheOnLoadRunsAtItsSpeed) {
    losstest::DebugSwitch debug(false);
    const Json& map = serial_map().record;
    ASSERT_FALSE(map.contains("error")) << map.dump();
    const std::size_t row = map["speed_rpm_axis"].size() / 3;
    const double n = map["speed_rpm_axis"][row];
    ASSERT_NE(n, 2000.0);
    const double friction = map["P_loss_W"][row][0];  // the 0 Nm cell holds friction alone
    EXPECT_NEAR(friction, 40.0 * n / 2000.0, 1e-12 * friction);
    for (std::size_t j = 1; j < map["torque_Nm_axis"].size(); ++j) {
        if (map["P_loss_W"][row][j].is_null()) continue;
        // Magnet loss not resolved at this map's sweep steps is null and left out of the sum.
        const Json& mag = map["P_mag_W"][row][j];
        EXPECT_EQ(mag.is_null(), map.contains("not_resolved") && map["not_resolved"].contains("P_mag_W")) << j;
        const double rest = map["P_cu_W"][row][j].get<double>() + map["P_core_W"][row][j].get<double>() +
                            (mag.is_null() ? 0.0 : mag.get<double>());
        EXPECT_NEAR(map["P_loss_W"][row][j].get<double>() - rest, friction, 1e-9 * friction) << j;
    }

    test_support::EngineFolder folder("qvl_effmap_onload");
    Json data = motor_data();
    data["Speed_RPM"] = infra::format_real(n);
    data["Current (A)"] = "5";
    data["Num Steps_TorqueSim"] = "4";
    prepare(data, "temp_TorqueRipple.FEM");
    Json onload;
    losstest::printed_lines([&] { onload = pmsm::CurrentStepping(data, "temp_TorqueRipple.FEM"); });
    if (femm::default_client().is_open()) femm::closefemm();
    ASSERT_FALSE(onload.contains("error")) << onload.dump();
    EXPECT_EQ(onload["simulation_parameters"]["RPM"], n);
    EXPECT_NEAR(onload["simulation_parameters"]["Pfw_W"].get<double>(), friction, 1e-12 * friction);
}

// The on-load run says when its point needs more voltage than the bus gives, by the same
// voltage the torque-speed curve holds its points to: at the curve's own speeds the two
// agree, past its last speed the point is beyond the drive (and the run's results stand).
TEST(EffMapEngine, OnLoadSaysWhenTheBusCannotSupplyItsPoint) {
    losstest::DebugSwitch debug(false);
    test_support::EngineFolder folder("qvl_effmap_drive");
    Json data = motor_data();
    data["Current (A)"] = "5";
    data["Num Steps_TorqueSim"] = "7";
    prepare(data, "temp_TSCurve.FEM");
    const Json curve = pmsm::TorqueSpeedCurve(data, "temp_TSCurve.FEM");
    if (femm::default_client().is_open()) femm::closefemm();
    const double base = curve["base_speed_rpm"], top = curve["max_speed_rpm"];
    ASSERT_GT(base, 0.0);
    const auto onload_at = [&](double rpm) {
        Json d = data;
        d["Speed_RPM"] = infra::format_real(rpm);
        prepare(d, "temp_TorqueRipple.FEM");
        Json r;
        const auto lines = losstest::printed_lines([&] { r = pmsm::CurrentStepping(d, "temp_TorqueRipple.FEM"); });
        if (femm::default_client().is_open()) femm::closefemm();
        return std::pair{r, lines};
    };
    // At half the base speed the curve's point is the run's MTPA point.
    const auto [below, quiet] = onload_at(0.5 * base);
    const Json& v = below["drive_voltage"];
    ASSERT_TRUE(v.is_object()) << below.dump().substr(0, 300);
    EXPECT_FALSE(v["exceeds_dc_bus"].get<bool>());
    std::size_t k = 0;
    while (k + 1 < curve["speed_rpm"].size() && curve["speed_rpm"][k + 1].get<double>() <= 0.5 * base) ++k;
    const double n0 = curve["speed_rpm"][k], n1 = curve["speed_rpm"][k + 1];
    const double v0 = curve["voltage_V"][k], v1 = curve["voltage_V"][k + 1];
    const double on_curve = v0 + (v1 - v0) * (0.5 * base - n0) / (n1 - n0);
    EXPECT_NEAR(v["V_required_V"].get<double>(), on_curve, 0.03 * on_curve);
    for (const auto& l : quiet) EXPECT_EQ(l.find("[Drive]"), std::string::npos) << l;

    const auto [beyond, lines] = onload_at(1.5 * top);
    const Json& w = beyond["drive_voltage"];
    ASSERT_TRUE(w.is_object());
    EXPECT_TRUE(w["exceeds_dc_bus"].get<bool>());
    EXPECT_GT(w["V_required_V"].get<double>(), w["V_limit_V"].get<double>());
    EXPECT_TRUE(beyond["torque_statistics"].is_object());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("  [Drive] The on-load point needs a phase voltage of ", 0) == 0 &&
               l.find("the inverter cannot supply it.") != std::string::npos;
    }));
}

TEST(EffMapEngine, TorqueSpeedCurveMakesPhysicalSense) {
    losstest::DebugSwitch debug(false);
    test_support::EngineFolder folder("qvl_tsc_engine");
    Json data = motor_data();
    data["Current (A)"] = "10";
    // R·I at 80 % of the voltage limit puts the base speed early in the sweep.
    const double V_max = 0.5 * 10 / 0.8;
    data["DC Bus Voltage (V)"] = infra::format_real(V_max * std::sqrt(3.0));
    prepare(data, "temp_TSCurve.FEM");
    const Json r = pmsm::TorqueSpeedCurve(data, "temp_TSCurve.FEM");
    const auto& n = r["speed_rpm"];
    const auto& t = r["torque_Nm"];
    const double base = r["base_speed_rpm"];
    ASSERT_GT(n.size(), 4u);
    std::size_t weakened = 0;
    for (const auto& s : n) weakened += s.get<double>() > base;
    EXPECT_GE(weakened, 3u) << "no field-weakening range";
    for (std::size_t k = 1; k < n.size(); ++k) {
        if (n[k].get<double>() < base) EXPECT_EQ(t[k], t[0]) << k;
        else EXPECT_LE(t[k].get<double>(), t[k - 1].get<double>() + 1e-12) << k;
    }
    for (std::size_t k = 0; k < n.size(); ++k) {
        EXPECT_LE(r["voltage_V"][k].get<double>(), V_max + 1e-9);
        EXPECT_LE(r["power_W"][k].get<double>(), 1.5 * V_max * 10 + 1e-9);
    }
}

}  // namespace
