#include "core/pmsm/torque_speed/torque_speed_curve.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "core/modelprep/readers.hpp"
#include "core/modelprep/time_stepping.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/losses/phase_resistance.hpp"

namespace pmsm {

namespace {

constexpr int kAngles = 12;  // 90, 95, … 145 degrees
constexpr int kSpeeds = 50;

struct Candidate {
    int gamma;
    double I_d, I_q, psi_d, psi_q, torque;
};

// Pole pairs: Pole_Pairs when it reads as at least 1, else NumPoles // 2.
std::int64_t pole_pairs_of(const Json& all_data) {
    const std::int64_t given = modelprep::_iget(all_data, "Pole_Pairs", 0);
    if (given >= 1) return given;
    const std::int64_t poles = modelprep::_iget(all_data, "NumPoles", 4);
    const std::int64_t pp = poles / 2;
    if (pp < 1) throw std::invalid_argument("pole pairs is " + std::to_string(pp) + " (NumPoles " + std::to_string(poles) + ")");
    return pp;
}

Json reals(const std::vector<double>& v) {
    Json out = Json::array();
    for (double x : v) out.push_back(x);
    return out;
}

// The envelope's sequences, one entry per point.
struct Envelope {
    std::vector<double> speed, torque, power, id, iq, gamma, volt;
};

Json curve_record(Json params, Json speed_rpm, const Envelope& e, double base, Json mtpa) {
    double max_speed = 0.0;
    for (const auto& v : speed_rpm) max_speed = std::max(max_speed, v.get<double>());
    return Json{{"simulation_parameters", std::move(params)},
                {"speed_rpm", std::move(speed_rpm)},
                {"torque_Nm", reals(e.torque)},
                {"power_W", reals(e.power)},
                {"I_d", reals(e.id)},
                {"I_q", reals(e.iq)},
                {"gamma_deg", reals(e.gamma)},
                {"voltage_V", reals(e.volt)},
                {"base_speed_rpm", base},
                {"max_speed_rpm", max_speed},
                {"mtpa_candidates", std::move(mtpa)}};
}

}  // namespace

Json TorqueSpeedCurve(Json& all_data, const std::string& filename, const infra::StopCheck& stop_check_callback,
                      infra::ProgressTracker* progress, const std::string& progress_prefix) {
    const auto& engine = pmsm_engine();
    engine.log.debug("=== Starting Torque-Speed Curve ===");
    const Json* drive = modelprep::find_member(all_data, "Drive_Method");
    const Json drive_method = drive ? *drive : Json("MTPA");
    const double I_max = modelprep::_fget(all_data, "Current (A)", 1.0);
    const double V_DC = modelprep::_fget(all_data, "DC Bus Voltage (V)", 300.0);
    const double cf = modelprep::_conn_factor(all_data);
    const double V_max = V_DC / std::sqrt(3.0) * cf;
    const double R_phase = Resistance_at_temp(all_data);
    const std::int64_t pole_pairs = pole_pairs_of(all_data);
    const std::int64_t parallel_paths =
        std::max<std::int64_t>(1, modelprep::_iget(all_data, "Parallel_Paths", modelprep::_iget(all_data, "parallel_paths", 1)));
    const std::vector<std::string> phases = modelprep::phase_list(all_data);
    if (phases.size() < 2)
        throw std::invalid_argument("the d-q flux linkages need at least two phases; the winding table has " +
                                    std::to_string(phases.size()));
    const double divisor = static_cast<double>(parallel_paths) * cf;

    std::vector<Candidate> candidates;
    for (int k = 1; k <= kAngles; ++k) {
        infra::throw_if_stopped(stop_check_callback);
        const int gamma = 90 + 5 * (k - 1);
        const double g = gamma * std::numbers::pi / 180.0;
        const double I_d = I_max * std::cos(g), I_q = I_max * std::sin(g);
        const auto currents = modelprep::dq::InvClarkePark(I_d, I_q, 0.0, static_cast<int>(phases.size()));
        for (std::size_t j = 0; j < phases.size(); ++j)
            femm::mi_setcurrent(phases[j], (j < currents.size() ? currents[j] : 0.0) / divisor);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        if (progress)
            progress->tick(progress_prefix + "Torque-speed curve — MTPA scan " + std::to_string(k) + "/" +
                           std::to_string(kAngles));
        const double torque = femm::mo_gapintegral("SlidingBand", 0);
        std::vector<double> psi;
        for (const auto& p : phases)
            psi.push_back(femm::mo_getcircuitproperties(p).flux_linkage.real() / static_cast<double>(parallel_paths));
        // ψd = ψ1, ψq = (ψ1 + 2ψ2)/√3 for two phases (the third their balancing value).
        const auto [psi_d, psi_q] =
            modelprep::dq::ClarkePark(psi[0], psi[1], psi.size() > 2 ? psi[2] : -(psi[0] + psi[1]), 0.0);
        candidates.push_back({gamma, I_d, I_q, psi_d, psi_q, torque});
        engine.log.debug("  gamma=" + std::to_string(gamma) + " deg -> Torque=" + infra::format_fixed(torque, 4) + " Nm");
    }
    femm::mo_close();

    double omega_max_elec = 0.0;
    for (const auto& c : candidates) {
        const double mag = std::sqrt(c.psi_d * c.psi_d + c.psi_q * c.psi_q);
        omega_max_elec = std::max(omega_max_elec, mag > 1e-9 ? V_max / mag : 0.0);
    }
    const double n_max_rpm = omega_max_elec * 60.0 / (2.0 * std::numbers::pi * static_cast<double>(pole_pairs));

    Envelope env;
    auto& [speed, torque, power, id, iq, gam, volt] = env;
    std::optional<double> base_speed;
    const double step = 1.1 * n_max_rpm / (kSpeeds - 1);
    for (int s = 0; s < kSpeeds; ++s) {
        const double n = s == kSpeeds - 1 ? 1.1 * n_max_rpm : s * step;
        const double w = n * 2.0 * std::numbers::pi * static_cast<double>(pole_pairs) / 60.0;
        const Candidate* best = nullptr;
        double best_v = 0.0;
        for (const auto& c : candidates) {
            const double v_d = R_phase * c.I_d / cf - w * c.psi_q;
            const double v_q = R_phase * c.I_q / cf + w * c.psi_d;
            const double v = std::sqrt(v_d * v_d + v_q * v_q);
            if (v > V_max) continue;
            if (!best || c.torque > best->torque) best = &c, best_v = v;
        }
        if (!best) break;
        speed.push_back(n);
        torque.push_back(best->torque);
        power.push_back(best->torque * n * 2.0 * std::numbers::pi / 60.0);
        id.push_back(best->I_d);
        iq.push_back(best->I_q);
        gam.push_back(best->gamma);
        volt.push_back(best_v);
        if (!base_speed && best_v >= 0.95 * V_max) base_speed = n;
    }
    const double base = base_speed ? *base_speed : (speed.empty() ? 0.0 : speed.back());
    const double max_torque = torque.empty() ? 0.0 : *std::max_element(torque.begin(), torque.end());
    engine.log.info("  Base speed: " + infra::format_fixed(base, 2) + " RPM");
    engine.log.info("  Max torque: " + infra::format_fixed(max_torque, 4) + " Nm");
    engine.log.debug("=== Torque-Speed Curve Complete ===\n");

    Json mtpa = Json::array();
    for (const auto& c : candidates)
        mtpa.push_back(Json{{"gamma", c.gamma}, {"I_d", c.I_d}, {"I_q", c.I_q}, {"psi_d", c.psi_d},
                            {"psi_q", c.psi_q}, {"torque", c.torque}});
    const Json params{{"filename", filename}, {"I_max", I_max},           {"V_max", V_max},
                      {"V_DC", V_DC},         {"R_phase", R_phase},       {"pole_pairs", pole_pairs},
                      {"parallel_paths", parallel_paths}, {"Drive_Method", drive_method}};
    return curve_record(params, reals(speed), env, base, std::move(mtpa));
}

Json combine_skewed_TorqueSpeedCurve(const std::vector<Json>& slice_results, const std::string& /*base_filename*/) {
    if (slice_results.empty()) return Json{{"error", "skew combine received no slice results"}};
    const double N = static_cast<double>(slice_results.size());
    const Json& ref = slice_results.front();
    const Json ref_speed = ref.value("speed_rpm", Json::array());
    const std::size_t M = ref_speed.size();
    Envelope env;
    auto &torque = env.torque, &power = env.power, &id = env.id, &iq = env.iq, &gam = env.gamma, &volt = env.volt;
    for (auto* v : {&torque, &power, &id, &iq, &gam, &volt}) v->assign(M, 0.0);
    double base = 0.0;
    auto at = [](const Json& rec, const char* key, std::size_t i) { return rec.at(key).at(i).get<double>(); };
    for (const Json& s : slice_results) {
        const std::size_t m = std::min(M, s.value("torque_Nm", Json::array()).size());
        for (std::size_t i = 0; i < m; ++i) {
            torque[i] += at(s, "torque_Nm", i);
            power[i] += at(s, "power_W", i);
            id[i] += at(s, "I_d", i) / N;
            iq[i] += at(s, "I_q", i) / N;
            volt[i] += at(s, "voltage_V", i) / N;
            gam[i] += at(s, "gamma_deg", i) / N;
        }
        base += s.value("base_speed_rpm", 0.0) / N;
    }
    Json params = ref.value("simulation_parameters", Json::object());
    params["num_slices"] = slice_results.size();
    return curve_record(params, ref_speed, env, base, ref.value("mtpa_candidates", Json::array()));
}

}  // namespace pmsm
