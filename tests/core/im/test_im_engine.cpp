// The engine stages on the reference small cage motor and its deep-bar variant, drawn by the
// project's builders and solved by the real engine.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>

#include "core/im/coil_table.hpp"
#include "core/im/im_materials.hpp"
#include "core/im/iron_loss.hpp"
#include "core/im/material_weights.hpp"
#include "core/im/precompute.hpp"
#include "core/im/rotor_params.hpp"
#include "core/im/run.hpp"
#include "core/im/saturation_map.hpp"
#include "core/infra/json/reader.hpp"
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

    // Volumes: the drawn regions of groups 1, 2 and 21 of the prepared model, times the depth.
    Json weights;
    console_of([&] { weights = materialweightIM(data); });
    const auto audit = test_support::audit_file("temp_material_weight_IM.FEM");
    std::map<int, double> area;
    for (const auto& f : audit.faces)
        if (f.labels.size() == 1) area[f.labels[0].group] += f.area;
    const double depth = 0.06;
    EXPECT_NEAR(weights["stator_iron_kg"].get<double>(), area[1] * 1e-6 * depth * 7650.0 * 0.97,
                1e-3 * weights["stator_iron_kg"].get<double>());
    EXPECT_NEAR(weights["rotor_iron_kg"].get<double>(), area[2] * 1e-6 * depth * 7650.0 * 0.97,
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
    EXPECT_EQ(loss["stator_n_elem"], stator);
    EXPECT_EQ(loss["rotor_n_elem"], rotor);
    EXPECT_GT(loss["stator_B_rms_T"].get<double>(), 0.3);
    EXPECT_LT(loss["stator_B_rms_T"].get<double>(), 1.8);
    EXPECT_GT(loss["P_iron_stator_W"].get<double>(), 0.0);
    EXPECT_LT(loss["P_iron_rotor_W"].get<double>(), loss["P_iron_stator_W"].get<double>());

    // The rated solution is one instant of a rotating field. Solved again at six instants of
    // a half period, each stator element's largest |B| is its peak. The three-phase reading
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
        ASSERT_EQ(femm::mo_numelements(), n);
        for (std::int64_t e = 1; e <= n; ++e) {
            const auto el = femm::mo_getelement(e);
            if (el.group != 1) continue;
            const auto [bx, by] = femm::mo_getb(el.x, el.y);
            auto& [a, b] = peak[e];
            a = el.area;
            b = std::max(b, std::hypot(bx, by));
        }
        femm::closefemm();
    }
    double at_peaks = 0;
    for (const auto& [e, ab] : peak) {
        const double f = 50.0, B = ab.second, fb = f * B;
        const double w = steel["k_h"].get<double>() * f * std::pow(B, steel["alpha"].get<double>()) +
                         steel["k_e"].get<double>() * fb * fb + steel["k_exc"].get<double>() * std::pow(fb, 1.5);
        at_peaks += w * steel["density"].get<double>() * ab.first * 1e-6 * depth;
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
            EXPECT_NEAR(r.T_fea * w_sync * r.s, r.P_bars, 1e-12 * r.P_bars) << r.s;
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
    const auto P_in = ts["P_in_W"].get<std::vector<double>>(), P_cu_s = ts["P_cu_stator_W"].get<std::vector<double>>();
    const auto P_gap = ts["P_gap_W"].get<std::vector<double>>(), P_mech = ts["P_mech_W"].get<std::vector<double>>();
    const auto P_cu_r = ts["P_cu_rotor_W"].get<std::vector<double>>();
    const auto P_core = ts["P_core_W"].get<std::vector<double>>();
    // The stator iron is the core loss at s → 0 less the rotor's there, equal at every slip:
    // P_in - P_cu_s - P_gap is that constant.
    const double stator_iron = P_in[0] - P_cu_s[0] - P_gap[0];
    EXPECT_GT(stator_iron, 0.0);
    for (std::size_t i = 0; i < T.size(); ++i) {
        const double scale = std::max(1.0, P_in[i]);
        EXPECT_NEAR(P_in[i] - stator_iron, P_cu_s[i] + P_gap[i], 1e-9 * scale) << i;
        EXPECT_NEAR(P_gap[i], P_mech[i] + P_cu_r[i], 1e-9 * scale) << i;
        EXPECT_NEAR(T[i] * 2 * pi * 50 / 2, P_gap[i], 1e-9 * scale) << i;
        EXPECT_GE(P_core[i], stator_iron - 1e-9);
    }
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
