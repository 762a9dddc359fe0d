// The permanent-magnet studies on motors the builders draw, each figure against an
// independent computation from the engine's own solves: a 12-slot ten-pole tooth-coil
// surface-magnet motor and a 36-slot six-pole distributed-winding interior-magnet motor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>
#include <string>
#include <tuple>

#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "core/pmsm/bemf_study.hpp"
#include "core/pmsm/driver.hpp"
#include "core/pmsm/effmap/efficiency_map.hpp"
#include "core/pmsm/flux_sampling.hpp"
#include "core/pmsm/losses/magnet_loss.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"
#include "core/pmsm/losses/steel_coeffs.hpp"
#include "core/pmsm/torque_ripple_study.hpp"
#include "core/pmsm/torque_speed/torque_speed_curve.hpp"
#include "loss_fixture.hpp"
#include "pm_motor_fixture.hpp"
#include "pmsm_test_support.hpp"
#include "support/engine_folder.hpp"

namespace {

using pmsmtest::captured;
constexpr double kPi = std::numbers::pi;
constexpr double kMu0 = 4e-7 * kPi;
const char* const kPhases[3] = {"Phase A", "Phase B", "Phase C"};

void open_model(const std::string& file) {
    femm::openfemm(1);
    femm::opendocument(file);
}

// The motor's study model "motor.FEM" (band angle 0 on the d-axis), open on the connection.
Json built(const test_support::PmMotor& m) {
    test_support::build_pm_motor(m, "motor.FEM");
    open_model("motor.FEM");
    Json data = test_support::pm_motor_data(m);
    data["InnerOuter"] = "Inner Rotor";
    data["phase_resistance"] = "Phase A: 0.2, Phase B: 0.2, Phase C: 0.2";
    return data;
}

// Amplitude of order r of one period of samples.
double order_amplitude(const std::vector<double>& x, int r) {
    std::complex<double> s = 0;
    for (std::size_t i = 0; i < x.size(); ++i) s += x[i] * std::polar(1.0, -2 * kPi * r * double(i) / double(x.size()));
    return 2 * std::abs(s) / double(x.size());
}

// The back-EMF of ten steps is the one of 36; the rotor iron, which sees a steady field
// with a ripple, loses a fraction of the stator's; and the magnets' loss is that of their
// own potentials over the 30° the slotting takes to pass them, worked out here from a
// sweep of that period with zero net current in each of the ten pieces.
TEST(PmPhysicsEngine, TenPoleBackEmfAndLosses) {
    losstest::DebugSwitch debug(false);
    test_support::EngineFolder folder("pm_phys_emf");
    const test_support::PmMotor m = pmsmtest::ten_pole_tooth_coil_motor();
    Json data = built(m);
    femm::closefemm();
    data["CoreLoss_Enabled"] = true;
    data["MagnetEddyLoss_Enabled"] = true;
    const double rpm = 3000;
    Json r[2];
    const int steps[2] = {10, 36};
    for (int k = 0; k < 2; ++k) {
        open_model("motor.FEM");
        captured([&] { r[k] = pmsm::getbemf("motor.FEM", 10, steps[k], false, "Inner Rotor", data["WindingTable"], rpm, 1, data); });
    }
    const double rms10 = r[0]["back_emf_analysis"]["Phase A"]["RMS_V"], rms36 = r[1]["back_emf_analysis"]["Phase A"]["RMS_V"];
    EXPECT_NEAR(rms10, rms36, 0.005 * rms36);
    const Json& core = r[1]["core_loss_NL"];
    EXPECT_GT(core["stator_core_loss_W"].get<double>(), 0.0);
    EXPECT_LT(core["rotor_core_loss_W"].get<double>(), 0.25 * core["stator_core_loss_W"].get<double>());
    EXPECT_FALSE(r[0]["warnings"].empty());  // ten steps cannot follow a 6° cogging period

    // Fifteen positions 2° apart over the magnets' 30° period.
    open_model("motor.FEM");
    const int M = 15;
    pmsm::ElementList magnets;
    std::vector<std::vector<double>> A;
    for (int k = 0; k < M; ++k) {
        femm::mi_modifyboundprop("SlidingBand", 10, 2.0 * k);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        if (k == 0) {
            magnets = pmsm::collect_group_elements(21);
            A.assign(magnets.size(), std::vector<double>(M));
        }
        for (std::size_t j = 0; j < magnets.size(); ++j) A[j][k] = femm::mo_geta(magnets[j].cx, magnets[j].cy);
    }
    const std::vector<int> piece = pmsm::connected_pieces(magnets);
    EXPECT_EQ(*std::max_element(piece.begin(), piece.end()) + 1, 10);
    femm::closefemm();
    const double sigma = pmsm::_get_magnet_coreloss_coeffs(data)["conductivity"], L = 0.05;
    double by_hand = 0;
    for (int h = 1; h < M / 2 + 1; ++h) {
        std::vector<std::complex<double>> c(magnets.size()), mean(10);
        std::vector<double> area(10, 0.0);
        for (std::size_t j = 0; j < magnets.size(); ++j) {
            for (int k = 0; k < M; ++k) c[j] += A[j][k] * std::polar(2.0 / M, -2 * kPi * h * k / M);
            mean[piece[j]] += magnets[j].area * c[j];
            area[piece[j]] += magnets[j].area;
        }
        const double w = 2 * kPi * h * 12 * rpm / 60;
        for (std::size_t j = 0; j < magnets.size(); ++j)
            by_hand += sigma * w * w / 2 * std::norm(c[j] - mean[piece[j]] / area[piece[j]]) * magnets[j].area * 1e-6 * L;
    }
    EXPECT_NEAR(r[0]["magnet_loss_NL"]["total_magnet_loss_W"].get<double>(), by_hand, 0.02 * by_hand);
    EXPECT_NEAR(r[1]["magnet_loss_NL"]["total_magnet_loss_W"].get<double>(), by_hand, 0.02 * by_hand);
    EXPECT_EQ(r[0]["magnet_loss_NL"]["num_pieces"], 10);
}

// The iron loss weighs the steel only: the stator's and rotor's groups also hold the gap
// layers, the pockets and the shaft, all air. The steel's area here is the group's area
// less what its "Air" blocks cover, measured by giving the air a source current of 1 A/m².
TEST(PmPhysicsEngine, IronLossWeighsTheSteelAndNotTheAirBesideIt) {
    losstest::DebugSwitch debug(false);
    for (const auto& m : {pmsmtest::ten_pole_tooth_coil_motor(), pmsmtest::six_pole_interior_motor()}) {
        SCOPED_TRACE(m.slot_count);
        test_support::EngineFolder folder("pm_phys_iron");
        Json data = built(m);
        femm::mi_modifymaterial("Air", 4, 1e-6);
        femm::mi_saveas("marked.FEM");
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        double steel_area[2];
        for (int g = 1; g <= 2; ++g) {
            femm::mo_groupselectblock(g);
            const double air = femm::mo_blockintegral(7).real();
            steel_area[g - 1] = femm::mo_blockintegral(5).real() - air;
            EXPECT_GT(air, 0.0);  // both groups hold air, so the check has something to leave out
            femm::mo_clearblock();
        }
        femm::closefemm();
        data["CoreLoss_Enabled"] = true;
        open_model("motor.FEM");
        Json r;
        captured([&] { r = pmsm::getbemf("motor.FEM", 10, 3, false, "Inner Rotor", data["WindingTable"], 3000, 1, data); });
        const Json steel = pmsm::_get_steel_coreloss_coeffs(data, "StatorSteel", "Stator");
        const double per_area = 0.05 * steel["lam_fill_factor"].get<double>() * steel["density"].get<double>();
        const Json& core = r["core_loss_NL"];
        EXPECT_NEAR(core["stator_mass_kg"].get<double>(), steel_area[0] * per_area, 0.002 * steel_area[0] * per_area);
        EXPECT_NEAR(core["rotor_mass_kg"].get<double>(), steel_area[1] * per_area, 0.002 * steel_area[1] * per_area);
    }
}

// The study's gap profile is the band's own field: its Maxwell stress carries the band
// torque, and its radial stress has the force wave the band's field has at 4000 angles.
TEST(PmPhysicsEngine, GapSamplesCarryTheBandTorqueAndForces) {
    for (const auto& m : {pmsmtest::ten_pole_tooth_coil_motor(), pmsmtest::six_pole_interior_motor()}) {
        SCOPED_TRACE(m.slot_count);
        test_support::EngineFolder folder("pm_phys_gap");
        Json data = built(m);
        femm::closefemm();
        const int p = m.poles / 2;
        const double r_mid = 0.25 * (test_support::pm_rotor_od(m) + m.stator_id) * 1e-3, L = 0.05;
        for (const double I : {5.0, 10.0, 20.0}) {
            SCOPED_TRACE(I);
            open_model("motor.FEM");
            const double turn = 7.0;  // off every symmetry of either motor
            femm::mi_modifyboundprop("SlidingBand", 10, turn);
            const auto abc = modelprep::dq::InvClarkePark(I * std::cos(1.8), I * std::sin(1.8), turn * p, 3);
            for (int k = 0; k < 3; ++k) femm::mi_setcurrent(kPhases[k], abc[k]);
            femm::mi_analyze(1);
            femm::mi_loadsolution();
            const double torque = femm::mo_gapintegral("SlidingBand", 0);
            std::vector<double> fine(4000);
            for (int i = 0; i < 4000; ++i) {
                const auto [br, bt] = femm::mo_getgapb("SlidingBand", i * 0.09);
                fine[i] = (br * br - bt * bt) / (2 * kMu0);
            }
            const pmsm::AirGapFlux f = pmsm::get_ag_fluxdensity(data, "motor.FEM");
            ASSERT_EQ(f.Bn.size(), 1000u);
            double stress = 0;
            std::vector<double> radial(1000);
            for (int k = 0; k < 1000; ++k) {
                stress += f.Bn[k] * f.Bt[k] * 2 * kPi / 1000;
                radial[k] = (f.Bn[k] * f.Bn[k] - f.Bt[k] * f.Bt[k]) / (2 * kMu0);
            }
            // Bt clockwise: the counter-clockwise torque is −L·r²/μ0·∮ Bn·Bt dθ.
            EXPECT_NEAR(-L * r_mid * r_mid / kMu0 * stress, torque, 0.01 * std::fabs(torque));
            int top = 1;
            for (int r = 2; r <= 64; ++r)
                if (order_amplitude(radial, r) > order_amplitude(radial, top)) top = r;
            const double a = order_amplitude(fine, top);
            EXPECT_NEAR(order_amplitude(radial, top), a, 0.02 * a) << "order " << top;
        }
    }
}

// The efficiency map's table between its solved nodes: bilinear across the cell of (id, iq)
// from the corners that weigh in (all of them solved), NaN when one is missing.
double solved_table_at(const Json& table, const char* key, double id, double iq) {
    const Json &d = table["Id_axis"], &q = table["Iq_axis"], &grid = table[key];
    const double x = (id - d[0].get<double>()) / (d[1].get<double>() - d[0].get<double>());
    const double y = (iq - q[0].get<double>()) / (q[1].get<double>() - q[0].get<double>());
    const auto i = static_cast<std::size_t>(std::clamp(std::floor(x), 0.0, double(d.size() - 2)));
    const auto j = static_cast<std::size_t>(std::clamp(std::floor(y), 0.0, double(q.size() - 2)));
    const double u = x - double(i), v = y - double(j);
    double sum = 0;
    for (const auto& [a, b, w] : {std::tuple{i, j, (1 - u) * (1 - v)}, std::tuple{i + 1, j, u * (1 - v)},
                                  std::tuple{i, j + 1, (1 - u) * v}, std::tuple{i + 1, j + 1, u * v}}) {
        if (std::fabs(w) < 1e-12) continue;
        if (grid[a][b].is_null()) return std::nan("");
        sum += w * grid[a][b].get<double>();
    }
    return sum;
}

// At rated current the torque-speed curve's low-speed torque is the mean torque of the
// on-load study run at the curve's own current and angle; and every cell of the efficiency
// map has an operating point that its solved table says makes the cell's torque within the
// current limit and, at the cell's speed, the voltage limit.
TEST(PmPhysicsEngine, InteriorMotorCurveAndMapAgreeWithItsSolves) {
    losstest::DebugSwitch debug(false);
    test_support::EngineFolder folder("pm_phys_ipm");
    const test_support::PmMotor m = pmsmtest::six_pole_interior_motor();
    Json data = built(m);
    const double I = 20, rpm = 1000;
    data["Current (A)"] = "20";
    data["DC Bus Voltage (V)"] = "300";
    data["Speed_RPM"] = "1000";
    Json curve;
    captured([&] { curve = pmsm::TorqueSpeedCurve(data, "motor.FEM"); });
    femm::closefemm();
    const double T0 = curve["torque_Nm"][0], gamma = curve["gamma_deg"][0].get<double>() * kPi / 180;

    Json ripple = data;
    ripple["Drive_Method"] = "custom";
    ripple["Num Steps_TorqueSim"] = "37";
    const double w = 2 * kPi * rpm / 60 * 3;  // electrical rad/s
    for (int k = 0; k < 3; ++k)
        ripple["Current Phase " + std::string(kPhases[k]) + " (A)"] =
            "20*cos(" + infra::format_real(w) + "*t + " + infra::format_real(gamma - 2 * kPi * k / 3) + ")";
    open_model("motor.FEM");
    Json on;
    captured([&] { on = pmsm::CurrentStepping(ripple, "motor.FEM"); });
    const double mean = on["torque_statistics"]["average_Nm"];
    EXPECT_NEAR(T0, mean, 0.01 * mean);
    EXPECT_NEAR(on["phase_currents_A"]["Phase A"][0].get<double>(), I * std::cos(gamma), 1e-3);

    Json map = data;
    map["Max Current (A)"] = "20";
    map["Current Step"] = "10";
    map["Eff_Rotor_Steps"] = "2";
    map["Speed Step"] = "12";
    open_model("motor.FEM");
    Json e;
    captured([&] { e = pmsm::EfficiencyMap(map, "motor.FEM"); });
    if (femm::default_client().is_open()) femm::closefemm();
    ASSERT_FALSE(e.contains("error")) << e.dump();
    const double V_max = e["simulation_parameters"]["V_max"], R = e["simulation_parameters"]["R_dc_Ohm"];
    const Json& table = e["flux_lut"];
    std::size_t reached = 0;
    for (std::size_t is = 0; is < e["speed_rpm_axis"].size(); ++is) {
        const double n = e["speed_rpm_axis"][is], wm = n * 2 * kPi / 60, we = wm * 3;
        for (std::size_t it = 1; it < e["torque_Nm_axis"].size(); ++it) {
            if (e["efficiency_pct"][is][it].is_null()) continue;
            ++reached;
            const double out = e["P_out_W"][is][it], loss = e["P_loss_W"][is][it];
            const double id = e["op_I_d_A"][is][it], iq = e["op_I_q_A"][is][it];
            // The cell's point, read off the solved table: it makes the cell's torque within
            // the current limit and, at this speed, the voltage limit.
            const double T = solved_table_at(table, "torque_map", id, iq);
            const double pd = solved_table_at(table, "psi_d_map", id, iq), pq = solved_table_at(table, "psi_q_map", id, iq);
            EXPECT_NEAR(T, e["torque_Nm_axis"][it].get<double>(), 0.01 * T) << n << " rpm";
            EXPECT_LE(std::hypot(id, iq), I * (1 + 1e-9));
            EXPECT_LE(std::hypot(R * id - we * pq, R * iq + we * pd), V_max * (1 + 1e-9)) << n << " rpm";
            if (n == 0.0) {
                // Standstill: no output, the current's copper loss.
                EXPECT_EQ(out, 0.0);
                EXPECT_EQ(e["efficiency_pct"][is][it], 0.0);
                EXPECT_GT(loss, 0.0);
                continue;
            }
            EXPECT_NEAR(out / wm, T, 1e-9 * T);
            EXPECT_NEAR(e["efficiency_pct"][is][it].get<double>(), 100 * out / (out + loss), 1e-9);
        }
    }
    EXPECT_GT(reached, 20u);
}

// The curve of the ten-pole motor runs to the classical top speed of its own flux
// linkage and inductances under the same limits; skewed in three slices by a cogging
// period it is one machine (its base speed the unskewed one's within the skew's small
// loss of flux, its power within the inverter's), and every slice of the on-load study
// carries the one MTPA current chosen for the whole stack.
TEST(PmPhysicsEngine, TenPoleCurveAndItsSkew) {
    losstest::DebugSwitch debug(false);
    test_support::EngineFolder folder("pm_phys_skew");
    const test_support::PmMotor m = pmsmtest::ten_pole_tooth_coil_motor();
    femm::openfemm(1);
    test_support::build_pm_assembly(m);
    femm::closefemm();
    Json data = test_support::pm_motor_data(m);
    data["InnerOuter"] = "Inner Rotor";
    data["Rotor_Position"] = "12";
    data["phase_resistance"] = "Phase A: 0.2, Phase B: 0.2, Phase C: 0.2";
    data["Current (A)"] = "10";
    data["DC Bus Voltage (V)"] = "60";
    data["Speed_RPM"] = "1000";
    data["TorqueSpeedCurve_Enabled"] = true;
    auto run = [](Json d) {
        Json r;
        captured([&] { r = pmsm::SimulatePMSM(d, {}, "."); });
        return r;
    };
    const Json whole = run(data)["torque_speed_curve"];
    ASSERT_FALSE(whole.contains("error")) << whole;

    // λm, Ld and Lq of the curve's own solves at 90° and 180°, then the classical machine.
    const Json& c = whole["mtpa_candidates"];
    const double I = 10, psi_m = c.front()["psi_d"], Lq = c.front()["psi_q"].get<double>() / I;
    const double Ld = (psi_m - c.back()["psi_d"].get<double>()) / I;
    const double R = whole["simulation_parameters"]["R_phase"], V = whole["simulation_parameters"]["V_max"];
    double top = 0;
    for (double g = 90; g <= 180; g += 0.01) {
        const double id = I * std::cos(g * kPi / 180), iq = I * std::sin(g * kPi / 180);
        if (psi_m * iq + (Ld - Lq) * id * iq < 0) continue;
        const double pd = psi_m + Ld * id, pq = Lq * iq;
        const double a = pd * pd + pq * pq, b = R * (iq * pd - id * pq), cc = R * R * I * I - V * V;
        top = std::max(top, (-b + std::sqrt(b * b - a * cc)) / a * 60 / (2 * kPi * 5));
    }
    EXPECT_NEAR(whole["max_speed_rpm"].get<double>(), top, 0.02 * top);

    Json skewed = data;
    skewed["Skew"] = "1";
    skewed["Number of Slices"] = "3";
    skewed["Skew Angle (degrees)"] = "6";
    skewed["Skew Type"] = "continuous skew";
    skewed["Stator/Rotor"] = "rotor skew";
    skewed["TorqueRipple_Enabled"] = true;
    skewed["Drive_Method"] = "MTPA";
    skewed["Num Steps_TorqueSim"] = "3";
    pmsmtest::ScopedCores cores(1);
    const Json r = run(skewed);
    const Json& curve = r["torque_speed_curve"];
    ASSERT_FALSE(curve.contains("error")) << curve;
    EXPECT_EQ(curve["simulation_parameters"]["num_slices"], 3);
    EXPECT_NEAR(curve["base_speed_rpm"].get<double>(), whole["base_speed_rpm"].get<double>(),
                0.03 * whole["base_speed_rpm"].get<double>());
    for (const Json& power : curve["power_W"]) EXPECT_LE(power.get<double>(), 1.5 * V * I);
    const Json& slices = r["torque_ripple"]["slices"];
    ASSERT_EQ(slices.size(), 3u);
    for (const Json& s : slices) EXPECT_EQ(s["phase_currents_A"], slices[0]["phase_currents_A"]);
}

}  // namespace

namespace {

// The secant inductances of an on-load record worked out here from its own phase currents
// and flux linkages, with the magnets' flux linkage of each step from solves of this
// test's own: the step's currents solved at its rotor angle, then that field's
// permeabilities frozen and the currents taken away. The means over the steps where the
// axis carries current.
struct Secants {
    double psi_m = 0, Ld = 0, Lq = 0, id_share = 0;
};

Secants secants_of(const Json& rec, int poles) {
    // d and q of three phase values at electrical angle th: d on the magnet axis.
    const auto dq = [](const double x[3], double th) {
        const double a = 2 * kPi / 3;
        return std::pair{2.0 / 3 * (x[0] * std::cos(th) + x[1] * std::cos(th - a) + x[2] * std::cos(th + a)),
                         -2.0 / 3 * (x[0] * std::sin(th) + x[1] * std::sin(th - a) + x[2] * std::sin(th + a))};
    };
    Secants s;
    double ld = 0, lq = 0, share = 0, psi_m = 0;
    const std::size_t n = rec["angles_degrees"].size();
    femm::openfemm(1);
    for (std::size_t k = 0; k < n; ++k) {
        double i[3], f[3], m[3];
        for (int p = 0; p < 3; ++p) {
            i[p] = rec["phase_currents_A"][kPhases[p]][k];
            f[p] = rec["flux_linkages_Wb"][kPhases[p]][k];
        }
        const double angle = rec["angles_degrees"][k].get<double>();
        femm::opendocument("motor.FEM");
        femm::mi_saveas("secant.FEM");
        femm::mi_modifyboundprop("SlidingBand", 10, angle);
        for (int p = 0; p < 3; ++p) femm::mi_setcurrent(kPhases[p], i[p]);
        femm::mi_analyze(1);
        femm::mi_saveas("secant_magnets.FEM");
        femm::mi_setprevious("secant.ans", 2);
        for (const char* p : kPhases) femm::mi_setcurrent(p, 0.0);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        for (int p = 0; p < 3; ++p) m[p] = femm::mo_getcircuitproperties(kPhases[p]).flux_linkage.real();
        const double th = angle * poles / 2 * kPi / 180;
        const auto [id, iq] = dq(i, th);
        const auto [pd, pq] = dq(f, th);
        const auto [md, mq] = dq(m, th);
        ld += (pd - md) / id;
        lq += (pq - mq) / iq;
        // Over the distinct steps: the last repeats the first.
        if (k + 1 < n) psi_m += md / double(n - 1);
        share = std::max(share, std::abs(id) / std::hypot(id, iq));
    }
    femm::closefemm();
    s.psi_m = psi_m;
    s.Ld = ld / double(n);
    s.Lq = lq / double(n);
    s.id_share = share;
    return s;
}

// The on-load study with its apparent inductance: on the MTPA drive, or with `gamma_deg`
// the currents of that current angle (from the d-axis) as formulas of time.
Json on_load_with_inductance(Json data, int poles, std::optional<double> gamma_deg = std::nullopt) {
    data["Drive_Method"] = "MTPA";
    data["Current (A)"] = "20";
    if (gamma_deg) {
        data["Drive_Method"] = "custom";
        const double w = 2 * kPi * 1000 / 60 * poles / 2, g = *gamma_deg * kPi / 180;
        for (int k = 0; k < 3; ++k)
            data["Current Phase " + std::string(kPhases[k]) + " (A)"] =
                "20*cos(" + infra::format_real(w) + "*t + " + infra::format_real(g - 2 * kPi * k / 3) + ")";
    }
    data["Speed_RPM"] = "1000";
    data["Num Steps_TorqueSim"] = "4";
    data["Inductance_Enabled"] = true;
    data["Inductance_Type"] = "Apparent";
    Json r;
    captured([&] { r = pmsm::CurrentStepping(data, "motor.FEM"); });
    if (femm::default_client().is_open()) femm::closefemm();
    return r;
}

}  // namespace

// On its MTPA point the 24-slot eight-pole surface-magnet motor carries next to no d-axis
// current: its apparent Ld is undefined there, never a quotient of the solver's noise. The
// six-pole interior-magnet motor's MTPA point has a real d-axis current, and its apparent
// Ld and Lq are the secants of its own solves, the magnets' flux taken at each step's
// operating point.
TEST(PmPhysicsEngine, ApparentInductanceIsTheSecantOrUndefined) {
    losstest::DebugSwitch debug(false);
    {
        test_support::EngineFolder folder("pm_phys_ld_spm");
        const test_support::PmMotor m{test_support::PmRotor::Surface};
        const Json data = built(m);
        femm::closefemm();
        // The drive's own point, and the one a scan a twentieth of a degree past the q-axis
        // gives (id of 0.09 % of the amplitude).
        for (const std::optional<double> gamma : {std::optional<double>(), std::optional<double>(90.05)}) {
            SCOPED_TRACE(gamma ? "at 90.05 degrees" : "MTPA");
            open_model("motor.FEM");
            const Json r = on_load_with_inductance(data, m.poles, gamma);
            const Json& ind = r["inductance"];
            ASSERT_FALSE(ind.contains("error")) << ind.dump();
            const double lq = ind["Lq_avg_H"];
            EXPECT_GT(lq, 0.0);
            for (const Json& ld : ind["Ld_H"]) {
                if (!ld.is_null()) {
                    EXPECT_TRUE(ld.get<double>() >= 0 && ld.get<double>() <= 10 * lq) << ld;
                }
            }
            EXPECT_TRUE(ind["Ld_avg_H"].is_null()) << ind["Ld_avg_H"];
            for (std::size_t k = 0; k < ind["id_A"].size(); ++k)
                EXPECT_LT(std::abs(ind["id_A"][k].get<double>()), 0.01 * 20) << k;
        }
    }
    {
        test_support::EngineFolder folder("pm_phys_ld_ipm");
        const test_support::PmMotor m = pmsmtest::six_pole_interior_motor();
        const Json r = on_load_with_inductance(built(m), m.poles);
        const Json& ind = r["inductance"];
        ASSERT_FALSE(ind.contains("error")) << ind.dump();
        const Secants s = secants_of(r, m.poles);
        ASSERT_GT(s.id_share, 0.1) << "the MTPA point should carry d-axis current";
        EXPECT_NEAR(ind["psi_m_Wb"].get<double>(), s.psi_m, 1e-9 + 1e-6 * std::abs(s.psi_m));
        EXPECT_NEAR(ind["Ld_avg_H"].get<double>(), s.Ld, 0.02 * std::abs(s.Ld));
        EXPECT_NEAR(ind["Lq_avg_H"].get<double>(), s.Lq, 0.02 * std::abs(s.Lq));
        EXPECT_GT(s.Lq, s.Ld);  // the flux barriers take d-axis permeance
    }
}
