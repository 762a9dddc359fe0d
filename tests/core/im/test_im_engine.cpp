// The engine stages on the reference small cage motor and its deep-bar variant, drawn by the
// project's builders and solved by the real engine.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <numbers>

#include "core/analytic/im/parameters.hpp"
#include "core/im/coil_table.hpp"
#include "core/im/im_materials.hpp"
#include "core/im/iron_loss.hpp"
#include "core/im/material_weights.hpp"
#include "core/im/precompute.hpp"
#include "core/im/rotor_params.hpp"
#include "core/im/run.hpp"
#include "core/im/saturation_map.hpp"
#include "core/infra/json/reader.hpp"
#include "fem/io/ans_file.hpp"
#include "im_fixture.hpp"
#include "core/modelprep/prepare.hpp"
#include "support/band_spacing.hpp"
#include "support/engine_folder.hpp"
#include "support/im_motors.hpp"
#include "support/region_audit.hpp"

using namespace im;
using im_test::console_of;
using im_test::DebugSwitch;
using test_support::ImBars;

namespace {

using std::numbers::pi;

struct Solved {
    Json data, precomp, map;
    RotorCurves rotor;
    std::string out, err;
};

// Stages 1 to 3 of the motor in the current folder (drawn first).
Solved solve_motor(ImBars bars) {
    Solved s;
    s.data = test_support::im_reference_data(bars);
    test_support::draw_im_motor(s.data);
    testing::internal::CaptureStderr();
    s.out = console_of([&] {
        DebugSwitch off(std::nullopt);
        s.precomp = precompute_all(s.data);
        s.map = MagnetostaticLmMap(s.data, s.precomp);
        s.rotor = HarmonicRotorParams(s.data, s.precomp);
    });
    s.err = testing::internal::GetCapturedStderr();
    return s;
}

}  // namespace

TEST(ImEngineStages, ReferenceMotorWeightsMapAndIronLoss) {
    test_support::EngineFolder folder("im_engine");
    const Json data = test_support::im_reference_data();
    test_support::draw_im_motor(data);

    // Volumes: the drawn steel regions of groups 1 and 2 (their gap air, slot openings and
    // shaft left out) and the bars of group 21 of the prepared model, times the depth.
    Json weights;
    console_of([&] { weights = materialweightIM(data); });
    const auto audit = test_support::audit_file("temp_material_weight_IM.FEM");
    std::map<int, double> area, drawn_steel;
    for (const auto& f : audit.faces)
        if (f.labels.size() == 1) {
            area[f.labels[0].group] += f.area;
            if (f.labels[0].material == "M-19 Steel") drawn_steel[f.labels[0].group] += f.area;
        }
    ASSERT_LT(drawn_steel[1], 0.99 * area[1]) << "the stator group holds air too";
    ASSERT_LT(drawn_steel[2], 0.95 * area[2]) << "and the rotor's";
    const double depth = 0.06;
    EXPECT_NEAR(weights["stator_iron_kg"].get<double>(), drawn_steel[1] * 1e-6 * depth * 7650.0 * 0.97,
                1e-3 * weights["stator_iron_kg"].get<double>());
    EXPECT_NEAR(weights["rotor_iron_kg"].get<double>(), drawn_steel[2] * 1e-6 * depth * 7650.0 * 0.97,
                1e-3 * weights["rotor_iron_kg"].get<double>());
    EXPECT_NEAR(weights["rotor_bar_kg"].get<double>(), area[21] * 1e-6 * depth * 2700.0,
                1e-3 * weights["rotor_bar_kg"].get<double>());
    EXPECT_EQ(weights["filename"], femm::_femm_path("temp_material_weight_IM.FEM"));

    Json d = data, pre;
    Json map;
    const std::string out = console_of([&] {
        DebugSwitch off(std::nullopt);
        pre = precompute_all(d);
        map = MagnetostaticLmMap(d, pre);
    });
    EXPECT_EQ(out.find("[warning]"), std::string::npos) << out;  // no bracket, low or high line
    const Json& L = map["Ld_table"];
    ASSERT_EQ(L.size(), 15u);
    double largest = 0;
    for (const Json& l : L) largest = std::max(largest, l.get<double>());
    EXPECT_LT(L[14].get<double>(), 0.95 * largest) << "the iron saturates along the sweep";
    EXPECT_GT(map["I_m_rated"].get<double>(), map["I_table"][0].get<double>());
    EXPECT_LT(map["I_m_rated"].get<double>(), map["I_table"][14].get<double>());
    ASSERT_TRUE(map["ans_path"].is_string());
    femm::openfemm(1);
    femm::opendocument(femm::_femm_path("temp_IM_rated.FEM"));
    femm::mi_loadsolution();
    const std::int64_t n = femm::mo_numelements();
    std::int64_t stator = 0, rotor = 0;
    for (std::int64_t k = 1; k <= n; ++k) {
        const auto e = femm::mo_getelement(k);
        stator += e.group == 1;
        rotor += e.group == 2;
    }
    femm::closefemm();

    Json loss;
    console_of([&] {
        loss = _iron_loss_from_ans(map["ans_path"], _get_steel_props("M-19 Steel", _load_mat_lib()), depth, {1}, {2},
                                   50.0, pre["skin_rated"]["slip_rated"].get<double>() * 50.0);
    });
    // Only the iron loses: the elements of the steel regions, their mass the weights'.
    EXPECT_LT(loss["stator_n_elem"].get<std::int64_t>(), stator);
    EXPECT_LT(loss["rotor_n_elem"].get<std::int64_t>(), rotor);
    EXPECT_NEAR(loss["stator_mass_kg"].get<double>(), weights["stator_iron_kg"].get<double>(),
                1e-3 * weights["stator_iron_kg"].get<double>());
    EXPECT_NEAR(loss["rotor_mass_kg"].get<double>(), weights["rotor_iron_kg"].get<double>(),
                1e-3 * weights["rotor_iron_kg"].get<double>());
    EXPECT_GT(loss["stator_B_rms_T"].get<double>(), 0.3);
    EXPECT_LT(loss["stator_B_rms_T"].get<double>(), 1.8);
    EXPECT_GT(loss["P_iron_stator_W"].get<double>(), 0.0);
    EXPECT_LT(loss["P_iron_rotor_W"].get<double>(), loss["P_iron_stator_W"].get<double>());

    // The rated solution is one instant of a rotating field. Solved again at six instants of
    // a half period, each stator iron element's largest |B| (its own) is its peak. The three-phase reading
    // gives the loss at those peaks (about 5 % high: near the yoke's back the field turns
    // rather than pulses); the instant read as a peak gives about half of it.
    const Json steel = _get_steel_props("M-19 Steel", _load_mat_lib());
    Json rotating;
    console_of([&] { rotating = _iron_loss_rotating_field(map["ans_path"], steel, depth, {1}, {2}, 50.0, 1.0); });
    const std::vector<std::string> ph = phase_circuits(d);
    const double I = map["I_m_rated"].get<double>();
    std::map<std::int64_t, std::pair<double, double>> peak;  // element: area, largest |B|
    for (int k = 0; k < 6; ++k) {
        const double th = k * pi / 6;
        femm::openfemm(1);
        femm::opendocument(femm::_femm_path("temp_IM_rated.FEM"));
        for (int j = 0; j < 3; ++j) femm::mi_modifycircprop(ph[j], 1, I * std::cos(th - j * 2 * pi / 3));
        femm::mi_saveas(femm::_femm_path("temp_IM_instant.FEM"));
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        femm::call("mo_smooth", {"off"});
        ASSERT_EQ(femm::mo_numelements(), n);
        for (std::int64_t e = 1; e <= n; ++e) {
            const auto el = femm::mo_getelement(e);
            if (el.group != 1) continue;
            const femm::Reply v = femm::mo_getpointvalues(el.x, el.y);
            if (v.real(5) == 1.0) continue;  // the gap air and the slot openings
            auto& [a, b] = peak[e];
            a = el.area;
            b = std::max(b, std::hypot(v.real(1), v.real(2)));
        }
        femm::closefemm();
    }
    double at_peaks = 0;
    for (const auto& [e, ab] : peak) {
        const double f = 50.0, B = ab.second, fb = f * B;
        const double w = steel["k_h"].get<double>() * f * std::pow(B, steel["alpha"].get<double>()) +
                         steel["k_e"].get<double>() * fb * fb + steel["k_exc"].get<double>() * std::pow(fb, 1.5);
        at_peaks += w * steel["density"].get<double>() * steel["lam_fill_factor"].get<double>() * ab.first * 1e-6 * depth;
    }
    const double P = rotating["P_iron_stator_W"].get<double>();
    EXPECT_NEAR(P, at_peaks, 0.1 * at_peaks);
    EXPECT_LT(loss["P_iron_stator_W"].get<double>(), 0.6 * at_peaks);
}

TEST(ImEngineStages, FrozenPermeabilityRotorOfBothCages) {
    double ratio[2] = {0, 0};
    for (const ImBars bars : {ImBars::Shallow, ImBars::Deep}) {
        test_support::EngineFolder folder(bars == ImBars::Deep ? "im_deep" : "im_shallow");
        const Solved s = solve_motor(bars);
        const auto& rows = s.rotor.rotor_table;
        ASSERT_EQ(rows.size(), 8u);
        const double w_sync = 2 * pi * 50 / 2;
        for (const RotorRow& r : rows) {
            EXPECT_EQ(r.source, "FEA_frozen_mu") << r.s;
            EXPECT_GE(r.re_Zfea, 0.0) << r.s;
            EXPECT_GT(r.im_Zfea, 0.0) << r.s;
            // The air-gap power is the bars' and rings' loss, the rings' share that of their
            // resistance in the rotor branch the impedance gave: loss and impedance agree.
            const double R_ring = end_ring_terms(s.precomp).R;
            EXPECT_NEAR(r.T_fea * w_sync * r.s / r.P_bars, r.R_r / (r.R_r - R_ring), 0.02 * r.R_r / (r.R_r - R_ring))
                << r.s;
        }
        const double R_DC = s.precomp["R_r_ref"].get<double>();
        EXPECT_GT(rows.back().R_r, rows.front().R_r);
        EXPECT_GT(rows.front().R_r, 0.5 * R_DC);
        EXPECT_LT(rows.front().R_r, 2.0 * R_DC);
        EXPECT_NE(test_support::file_bytes("temp_IM_harmonic.FEM").find("temp_IM_rated.ans"), std::string::npos);
        EXPECT_EQ(s.err.find("[fem] warning"), std::string::npos) << s.err;
        ratio[bars == ImBars::Deep] = rows.back().R_r / rows.front().R_r;
    }
    EXPECT_GT(ratio[1], ratio[0]) << "deep bars crowd their current more";
}

TEST(ImEngineRun, ReferenceMotorEndToEnd) {
    test_support::EngineFolder folder("im_run");
    Json data = test_support::im_reference_data();
    data["Pfw"] = "25";
    test_support::draw_im_motor(data);
    Json first;
    std::string bytes;
    for (int run = 0; run < 2; ++run) {
        Json d = data;
        Json record;
        console_of([&] {
            testing::internal::CaptureStderr();
            record = im::SimulateIM(d);
            testing::internal::GetCapturedStderr();
        });
        const std::string file = test_support::file_bytes("im_simulation_results.json");
        if (run == 0) {
            first = record;
            bytes = file;
            EXPECT_TRUE(im_test::same_json(infra::read_json(file), record));
        } else {
            EXPECT_EQ(file, bytes) << "solves are history-free: the second run writes the same file";
        }
    }
    EXPECT_EQ(first["simulation_metadata"]["completed_phases"],
              Json::array({"material_weights", "analytical_precompute", "lm_saturation_map", "rotor_params", "ts_curve"}));
    for (const Json& row : first["rotor_params"]["table"]) EXPECT_EQ(row["source"], "FEA_frozen_mu");
    EXPECT_EQ(first["rotor_params"]["bridges"], "None: open slots");
    const Json& ts = first["results"]["ts_curve"];
    const auto T = ts["torque_Nm"].get<std::vector<double>>();
    const double T_max = ts["breakdown"]["torque_Nm"].get<double>();
    EXPECT_LT(T.front(), 0.05 * T_max);
    EXPECT_GT(ts["breakdown"]["slip"].get<double>(), 0.001);
    EXPECT_LT(ts["breakdown"]["slip"].get<double>(), 1.0);
    for (double t : T) EXPECT_GT(t, 0.0);
    EXPECT_GT(ts["starting"]["torque_Nm"].get<double>(), 0.0);
    EXPECT_LT(ts["starting"]["torque_Nm"].get<double>(), T_max);
    const Json& fl = first["results"]["rated_torque"];
    EXPECT_GT(ts["starting"]["current_A"].get<double>(), fl["I_phase_A"].get<double>());
    EXPECT_GT(fl["efficiency"].get<double>(), 50.0);
    EXPECT_LT(fl["efficiency"].get<double>(), 97.0);
    EXPECT_GT(fl["power_factor"].get<double>(), 0.3);
    EXPECT_LE(fl["power_factor"].get<double>(), 1.0);
    // The power factor is of the input power, core loss included: P_in = √3·V·I·PF with the
    // project's 400 V line voltage and the star winding's line current, at every point.
    const auto P_in_pf = [](double I, double pf) { return std::sqrt(3.0) * 400.0 * I * pf; };
    const auto I_s = ts["current_rms_A"].get<std::vector<double>>(), PF = ts["power_factor"].get<std::vector<double>>();
    for (std::size_t i = 0; i < I_s.size(); ++i)
        EXPECT_NEAR(P_in_pf(I_s[i], PF[i]), ts["P_in_W"][i].get<double>(), 1e-3 * ts["P_in_W"][i].get<double>()) << i;
    EXPECT_NEAR(P_in_pf(fl["I_line_A"].get<double>(), fl["power_factor"].get<double>()), fl["P_in_W"].get<double>(),
                1e-3 * fl["P_in_W"].get<double>());
    const auto P_in = ts["P_in_W"].get<std::vector<double>>(), P_cu_s = ts["P_cu_stator_W"].get<std::vector<double>>();
    const auto P_gap = ts["P_gap_W"].get<std::vector<double>>(), P_mech = ts["P_mech_W"].get<std::vector<double>>();
    const auto P_cu_r = ts["P_cu_rotor_W"].get<std::vector<double>>();
    const auto P_core = ts["P_core_W"].get<std::vector<double>>();
    const auto P_out = ts["P_out_W"].get<std::vector<double>>(), P_fw = ts["P_fw_W"].get<std::vector<double>>();
    const auto S_speed = ts["speed_rpm"].get<std::vector<double>>();
    // The supply pays the core loss, the stator's (the same at every slip) and the rotor's at
    // the slip frequency; the shaft gives the mechanical power less friction and windage,
    // which go with the speed from the project's 25 W at 1420 rpm: every watt of the input is
    // the output or a loss, standstill included.
    const double stator_iron = P_in[0] - P_cu_s[0] - P_gap[0];
    EXPECT_GT(stator_iron, 0.0);
    for (std::size_t i = 0; i < T.size(); ++i) {
        const double scale = std::max(1.0, P_in[i]);
        EXPECT_NEAR(P_in[i], P_out[i] + P_cu_s[i] + P_cu_r[i] + P_core[i] + P_fw[i], 1e-9) << i;
        EXPECT_NEAR(P_in[i] - P_core[i], P_cu_s[i] + P_gap[i], 1e-9 * scale) << i;
        EXPECT_NEAR(P_gap[i], P_mech[i] + P_cu_r[i], 1e-9 * scale) << i;
        EXPECT_NEAR(T[i] * 2 * pi * 50 / 2, P_gap[i], 1e-9 * scale) << i;
        EXPECT_NEAR(P_fw[i], 25.0 * S_speed[i] / 1420.0, 1e-12) << i;
        EXPECT_GE(P_core[i], stator_iron - 1e-9);
    }
    EXPECT_EQ(P_out.back(), 0.0) << "a rotor at standstill gives no power";
    EXPECT_EQ(P_fw.back(), 0.0);

    const Json& pc = first["precomputed"];
    const auto num = [](const Json& rec, const char* key) { return rec.at(key).get<double>(); };
    // The circuit's leakage, its differential part at the rated field as Stage 2 left it.
    const double w = 2 * pi * 50, V = num(pc, "V_phase"), L_ls = num(first["equivalent_circuit"], "Lls_H");
    const double L_in = L_ls - num(pc, "L_ew"), Lm = num(first["lm_saturation_map"], "Lm_rated_mH") * 1e-3;
    const double nk = num(pc, "N_eff") * num(pc, "k_ws");
    const double R_ring = 4 * 3 * nk * nk * num(pc["rotor_resistance"], "R_end") / 28;
    const Json& table = first["rotor_params"]["table"];
    // The curve's torque at slip s: linear between its 200 points.
    const auto S = ts["slip"].get<std::vector<double>>();
    const auto curve_torque = [&](double s) {
        std::size_t i = 1;
        while (i + 1 < S.size() && S[i] < s) ++i;
        return T[i - 1] + (T[i] - T[i - 1]) * (s - S[i - 1]) / (S[i] - S[i - 1]);
    };
    for (const std::size_t k : {std::size_t{0}, table.size() - 1}) {
        const Json& row = table[k];
        const double s = num(row, "s");
        SCOPED_TRACE(s);
        // The rotor branch taken out of the stored field impedance by the T-circuit: the
        // in-plane leakage off, the magnetising branch off in parallel, the rings on.
        using C = std::complex<double>;
        const C Z(num(row, "Re_Zfea_Ohm"), num(row, "Im_Zfea_Ohm"));
        const C Z_r = 1.0 / (1.0 / (Z - C(0, w * L_in)) - 1.0 / C(0, w * Lm));
        EXPECT_NEAR(num(row, "R_r_mOhm") * 1e-3, s * Z_r.real() + R_ring, 0.02 * num(row, "R_r_mOhm") * 1e-3);
        // The bars' and rings' own loss drives the curve's torque.
        EXPECT_NEAR(num(row, "T_fea_Nm"), curve_torque(s), 0.03 * curve_torque(s));
    }
    // At 2.5 Hz the cage is the DC hand value of its bars and rings.
    EXPECT_NEAR(num(table[0], "R_r_mOhm"), num(first["rotor_params"], "R_r_DC_mOhm"),
                0.01 * num(first["rotor_params"], "R_r_DC_mOhm"));

    // The stored circuit and frequency table rebuild the curve.
    const Json& ec = first["equivalent_circuit"];
    const Json& ft = ec["rotor_frequency_table"];
    const auto f_tab = ft["f_Hz"].get<std::vector<double>>(), R_tab = ft["R_r_ohm"].get<std::vector<double>>();
    const auto L_tab = ft["L_lr_H"].get<std::vector<double>>();
    const auto at = [&](const std::vector<double>& y, double f) {
        if (f >= f_tab.back()) return y.back();
        std::size_t i = 1;
        while (f_tab[i] < f) ++i;
        return y[i - 1] + (y[i] - y[i - 1]) * (f - f_tab[i - 1]) / (f_tab[i] - f_tab[i - 1]);
    };
    const double slip_rated = num(ec, "slip_rated");
    EXPECT_DOUBLE_EQ(num(ec, "Rr_prime_ohm"), at(R_tab, slip_rated * 50));
    EXPECT_DOUBLE_EQ(num(ec, "Llr_prime_H"), at(L_tab, slip_rated * 50));
    EXPECT_EQ(ec["R_r_DC"], pc["R_r_ref"]);
    EXPECT_GT(num(ec["goodness_of_fit"], "R2"), 0.99);
    EXPECT_EQ(ec["goodness_of_fit"]["points"], 8);
    for (const double s_want : {0.04, 1.0}) {
        std::size_t i = 0;
        for (std::size_t j = 1; j < S.size(); ++j)
            if (std::abs(S[j] - s_want) < std::abs(S[i] - s_want)) i = j;
        const double s = S[i];
        const std::complex<double> Zr(at(R_tab, s * 50) / s, w * at(L_tab, s * 50)), jXm(0, w * num(ec, "Lm_H"));
        const std::complex<double> I = V / (std::complex<double>(num(ec, "Rs_ohm"), w * num(ec, "Lls_H")) +
                                            jXm * Zr / (jXm + Zr));
        const double I2 = std::abs(I * jXm / (jXm + Zr));
        const double T_rebuilt = 3 * I2 * I2 * at(R_tab, s * 50) / s / (w / 2);
        EXPECT_NEAR(T_rebuilt, T[i], 0.005 * T[i]) << s;
    }

    // The rotor iron at standstill, element by element from the rated solution: each steel
    // element's own |B| read as the snapshot's crest (× √2), 7650 kg/m³ × 0.97 of its area,
    // with the steel's coefficients.
    const Json k = _get_steel_props("M-19 Steel", _load_mat_lib());
    fem::post::Solution sol;
    fem::io::read_ans("temp_IM_rated.ans", sol);
    double rotor_iron = 0;
    for (std::size_t e = 0; e < sol.tris.size(); ++e) {
        const auto& reg = sol.regions[sol.elemRegion[e]];
        if (reg.group != 2 || reg.material != "M-19 Steel") continue;
        const double B = std::sqrt(2.0) * std::hypot(sol.bx[e], sol.by[e]), fb = 50 * B;
        const double loss = num(k, "k_h") * 50 * std::pow(B, num(k, "alpha")) + num(k, "k_e") * fb * fb +
                            num(k, "k_exc") * std::pow(fb, 1.5);
        rotor_iron += loss * 7650 * 0.97 * sol.area[e] * 1e-6 * 0.06;
    }
    EXPECT_NEAR(P_core.back() - stator_iron, rotor_iron, 0.02 * rotor_iron);

    // The analytical set beside the saturation map of the same motor.
    Json a = data;
    Json par;
    console_of([&] { par = analytic::mec_im::compute_im_parameters(a, V, 50.0); });
    EXPECT_NEAR(num(par, "Xm"), w * Lm, 0.15 * w * Lm);
    const Json& dg = par["diagnostics"];
    const double k_sat = 1 / (1 - num(dg, "saturation_factor_yoke") - num(dg, "saturation_factor_tooth"));
    EXPECT_NEAR(k_sat, num(pc, "Lm") / Lm, 0.15 * num(pc, "Lm") / Lm) << "the unsaturated gap's over the map's";
}

// The analytical parameter set beside the saturation map of a 4 kW motor with a double-layer
// winding pitched 7/9: its magnetising reactance, and its saturation factor against the
// unsaturated gap's inductance over the map's rated one.
TEST(ImEngineStages, AnalyticalMagnetisingOfADoubleLayerMotor) {
    test_support::EngineFolder folder("im_4kw");
    Json data = test_support::im_4kw_data();
    for (const auto& [k, v] : {std::pair{"Mesh_Density", "Coarse"}, {"StatorSteel", "M-19 Steel"},
                               {"RotorSteel", "M-19 Steel"}, {"Inner_Outer", "Inner Rotor"}, {"R1", "0"},
                               {"R2", "0"}, {"R1_r", "0"}, {"R2_r", "0"}})
        data[k] = v;
    test_support::draw_im_motor(data, test_support::ImTable::Custom);
    Json d = data, pre, map, par;
    console_of([&] {
        DebugSwitch off(std::nullopt);
        pre = precompute_all(d);
        map = MagnetostaticLmMap(d, pre);
        Json a = data;
        par = analytic::mec_im::compute_im_parameters(a, pre["V_phase"].get<double>(), 50.0);
    });
    const double Xm_fe = 2 * pi * 50 * map["Lm_rated"].get<double>();
    EXPECT_NEAR(par["Xm"].get<double>(), Xm_fe, 0.15 * Xm_fe);
    const Json& dg = par["diagnostics"];
    const double k_sat = 1 / (1 - dg["saturation_factor_yoke"].get<double>() - dg["saturation_factor_tooth"].get<double>());
    const double k_map = pre["Lm"].get<double>() / map["Lm_rated"].get<double>();
    EXPECT_NEAR(k_sat, k_map, 0.15 * k_map);
}

// A 0.5 mm gap with open rotor slots: the air beside the band is thinner than half an arc
// piece of the band's circles, and the mesher splits some pieces and not others. The motor
// solves (an uneven circle once coupled each node to hundreds on the other circle, and was
// refused), with the band's circles evenly divided.
TEST(ImEngineStages, HalfMillimetreGapWithOpenSlotsSolves) {
    test_support::EngineFolder folder("im_gap");
    Json data = test_support::im_reference_data();
    data["StatorID"] = "90";
    test_support::draw_im_motor(data);
    femm::openfemm(1);
    femm::opendocument("temp_wdg.FEM");
    modelprep::AddBoundaryCondition(data);
    femm::mi_saveas("gap.FEM");
    femm::mi_setcurrent("Phase A", 2);
    femm::mi_analyze(1);
    femm::mi_loadsolution();
    EXPECT_TRUE(std::isfinite(femm::mo_gapintegral("SlidingBand", 0)));
    EXPECT_GT(std::abs(femm::mo_getcircuitproperties("Phase A").flux_linkage.real()), 1e-3);
    femm::closefemm();
    EXPECT_LT(test_support::band_spacing_ratio("gap.ans"), 1.001);
}

// Closed rotor slots: the 0.5 mm bridge over each bar is not saturated by the no-load field
// the iron is frozen in, but by the bar's own current. Its permeance then is about
// B_sat·h/Î_bar (the bridge carries the saturation flux whatever the current), so the rotor
// leakage is the open slot's parts plus that saturated bridge, a few times the stator's
// leakage and falling with the current, not a hundred times it: over an opening and its
// neck, and over a pointed top without an opening (whose flanks carry some flux too).
TEST(ImEngineStages, ClosedSlotBridgeLeakageFollowsTheBarCurrent) {
    struct Case {
        const char* what;
        const char* Hs0_r;
        const char* Bs0_r;
    };
    for (const Case& c : {Case{"opening and neck", "0.5", "1"}, Case{"pointed top, no opening", "0", "0"}}) {
        SCOPED_TRACE(c.what);
        test_support::EngineFolder folder("im_closed");
        Json data = test_support::im_reference_data();
        data["Hs01_r"] = "0.5";
        data["Hs0_r"] = c.Hs0_r;
        data["Bs0_r"] = c.Bs0_r;
        test_support::draw_im_motor(data);
        Json pre, map;
        RotorCurves rotor;
        testing::internal::CaptureStderr();
        const std::string out = console_of([&] {
            DebugSwitch off(std::nullopt);
            pre = precompute_all(data);
            map = MagnetostaticLmMap(data, pre);
            rotor = HarmonicRotorParams(data, pre);
        });
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("[fem] warning"), std::string::npos) << "the bridges mesh alike in both stages: " << err;
        EXPECT_EQ(out.find("did not settle"), std::string::npos) << out;
        EXPECT_EQ(rotor.bridges, "Saturated by the bar current at each slip (28 closed slots)");
        const auto num = [](const Json& rec, const char* key) { return rec.at(key).get<double>(); };

        // Hand estimate: the rotor's analytical leakage with its air-bridge term taken out and
        // the saturated bridge put in, λ = B_sat·h/(μ0·Î_bar), Î_bar from the circuit's rotor
        // current.
        const Json& rl = pre["rotor_leakage"];
        const double pf_r = num(rl, "L_lr_slot") / num(rl, "lambda_slot_r");
        const double h = 0.5e-3, B_sat = 2.0, mu0 = 4e-7 * pi, w = 2 * pi * 50;
        const double L_without_bridge = num(pre, "L_lr") - pf_r * num(rl, "lambda_bridge");
        const double V = num(pre, "V_phase"), R_s = num(pre, "R_s"), L_ls = num(pre, "L_ls"), Lm = num(map, "Lm_rated");
        const double bars_per_ampere = 2 * 3 * num(pre, "N_eff") * num(pre, "k_ws") / 28;
        const auto& rows = rotor.rotor_table;
        ASSERT_EQ(rows.size(), 8u);
        double L_prev = 1e300;
        for (const std::size_t k : {std::size_t{0}, std::size_t{4}, rows.size() - 1}) {
            const RotorRow& r = rows[k];
            SCOPED_TRACE(r.s);
            EXPECT_EQ(r.source, "FEA_frozen_mu");
            using C = std::complex<double>;
            const C Z_r(r.R_r / r.s, w * r.L_lr), Z_m(0, w * Lm);
            const C I_s = V / (C(R_s, w * L_ls) + Z_m * Z_r / (Z_m + Z_r));
            const double I_bar = std::sqrt(2.0) * bars_per_ampere * std::abs(I_s * Z_m / (Z_m + Z_r));
            const double L_hand = L_without_bridge + pf_r * B_sat * h / (mu0 * I_bar);
            EXPECT_GT(r.L_lr, L_hand / 1.25) << "I_bar " << I_bar << " A";
            EXPECT_LT(r.L_lr, L_hand * 1.25) << "I_bar " << I_bar << " A";
            EXPECT_LT(r.L_lr, 3 * L_ls);
            EXPECT_LT(r.L_lr, L_prev) << "more bar current, a more saturated bridge";
            L_prev = r.L_lr;
        }
    }
}
