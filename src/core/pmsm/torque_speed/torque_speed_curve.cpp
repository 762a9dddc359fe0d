#include "core/pmsm/torque_speed/torque_speed_curve.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/readers.hpp"
#include "core/modelprep/time_stepping.hpp"
#include "core/pmsm/current_angle_scan.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/losses/phase_resistance.hpp"
#include "core/pmsm/torque_speed/dq_voltage.hpp"

namespace pmsm {

namespace {

constexpr int kSpeeds = 50;
constexpr double kFineStepDeg = 0.05;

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
    double base = 0.0;
    std::string empty_because;  // why no speed holds a point, when none does
};

// What the envelope needs besides the curve.
struct Limits {
    double V_max, R_phase, conn_factor;
    std::int64_t pole_pairs;
};

// One angle of the curve at the current limit: its torque and the highest electrical
// speed at which its voltage stays within V_max (negative when not even standstill).
struct AnglePoint {
    DqPoint p;
    double omega_limit;
};

DqState state_of(const DqPoint& p) { return {p.I_d, p.I_q, p.psi_d, p.psi_q}; }

double voltage(const Limits& L, const DqPoint& p, double w) { return dq_voltage(state_of(p), L.R_phase, L.conn_factor, w); }

double omega_limit(const Limits& L, const DqPoint& p) {
    return dq_speed_limit(state_of(p), L.R_phase, L.conn_factor, L.V_max);
}

// Torque and power over speed: at each speed the feasible angle of most torque, from
// standstill to the speed at which the last angle of non-negative torque meets the
// voltage limit; the base speed is where the angle of most torque meets it.
Envelope envelope_of(const AngleCurve& curve, const Limits& L) {
    std::vector<AnglePoint> grid;
    const int n = static_cast<int>(std::lround(90.0 / kFineStepDeg));
    for (int j = 0; j <= n; ++j) {
        const DqPoint p = curve.at(90.0 + j * kFineStepDeg);
        grid.push_back({p, omega_limit(L, p)});
    }
    Envelope e;
    double w_top = -1.0;
    for (const AnglePoint& a : grid)
        if (a.p.torque >= 0 && a.omega_limit >= 0) w_top = std::max(w_top, a.omega_limit);
    if (w_top < 0) {  // not even standstill within the voltage limit
        double least = std::numeric_limits<double>::infinity();
        for (const AnglePoint& a : grid)
            if (a.p.torque >= 0) least = std::min(least, voltage(L, a.p, 0.0));
        e.empty_because = std::isfinite(least)
                              ? "no speed keeps within the voltage limit: at standstill the current limit needs " +
                                    infra::format_general(least, 4) + " V per phase, more than the " +
                                    infra::format_general(L.V_max, 4) + " V the DC bus gives"
                              : "no current angle gives a motoring torque at the current limit";
        return e;
    }
    const double w_mtpa = omega_limit(L, curve.at(curve.mtpa_angle()));
    const double to_rpm = 60.0 / (2.0 * std::numbers::pi * static_cast<double>(L.pole_pairs));
    // An angle without flux linkage would need no voltage at any speed: the curve stops at
    // ten base speeds.
    if (!std::isfinite(w_top)) w_top = 10 * std::max(w_mtpa, 1.0);
    e.base = std::max(0.0, std::min(w_mtpa, w_top)) * to_rpm;
    for (int s = 0; s < kSpeeds; ++s) {
        const double w = s == kSpeeds - 1 ? w_top : w_top * s / (kSpeeds - 1);
        const AnglePoint* best = nullptr;
        for (const AnglePoint& a : grid)
            if (a.omega_limit >= w * (1 - 1e-12) && (!best || a.p.torque > best->p.torque)) best = &a;
        if (!best) break;
        const double n_rpm = w * to_rpm;
        e.speed.push_back(n_rpm);
        e.torque.push_back(best->p.torque);
        e.power.push_back(best->p.torque * n_rpm * 2.0 * std::numbers::pi / 60.0);
        e.id.push_back(best->p.I_d);
        e.iq.push_back(best->p.I_q);
        e.gamma.push_back(best->p.gamma_deg);
        // What the point needs, never clipped to the limit: the choice above keeps it within.
        e.volt.push_back(voltage(L, best->p, w));
    }
    return e;
}

Json candidates_json(const std::vector<DqPoint>& points) {
    Json out = Json::array();
    for (const DqPoint& c : points)
        out.push_back(Json{{"gamma", c.gamma_deg}, {"I_d", c.I_d}, {"I_q", c.I_q}, {"psi_d", c.psi_d},
                           {"psi_q", c.psi_q}, {"torque", c.torque}});
    return out;
}

std::vector<DqPoint> candidates_of(const Json& list) {
    std::vector<DqPoint> out;
    for (const Json& c : list)
        out.push_back({c.at("gamma").get<double>(), c.at("I_d").get<double>(), c.at("I_q").get<double>(),
                       c.at("psi_d").get<double>(), c.at("psi_q").get<double>(), c.at("torque").get<double>()});
    return out;
}

Json curve_record(Json params, const Envelope& e, const std::vector<DqPoint>& points) {
    Json record{{"simulation_parameters", std::move(params)},
                {"speed_rpm", reals(e.speed)},
                {"torque_Nm", reals(e.torque)},
                {"power_W", reals(e.power)},
                {"I_d", reals(e.id)},
                {"I_q", reals(e.iq)},
                {"gamma_deg", reals(e.gamma)},
                {"voltage_V", reals(e.volt)},
                {"base_speed_rpm", e.base},
                {"max_speed_rpm", e.speed.empty() ? 0.0 : e.speed.back()},
                {"mtpa_candidates", candidates_json(points)}};
    // An empty curve is a study that failed, for its reason.
    if (e.speed.empty()) record["error"] = e.empty_because.empty() ? std::string("the curve holds no point") : e.empty_because;
    return record;
}

void log_summary(const Envelope& e) {
    const auto& engine = pmsm_engine();
    const double max_torque = e.torque.empty() ? 0.0 : *std::max_element(e.torque.begin(), e.torque.end());
    engine.log.info("  Base speed: " + infra::format_fixed(e.base, 2) + " RPM");
    engine.log.info("  Max torque: " + infra::format_fixed(max_torque, 4) + " Nm");
}

}  // namespace

Json TorqueSpeedCurve(Json& all_data, const std::string& filename, const infra::StopCheck& stop_check_callback,
                      infra::ProgressTracker* progress, const std::string& progress_prefix) {
    const auto& engine = pmsm_engine();
    engine.log.debug("=== Starting Torque-Speed Curve ===");
    const Json* drive = modelprep::find_member(all_data, "Drive_Method");
    const Json drive_method = drive ? *drive : Json("MTPA");
    const double I_max = modelprep::_fget(all_data, inputs::pm::current.key, inputs::pm::current.blank.value);
    const double V_DC = modelprep::_fget(all_data, "DC Bus Voltage (V)", 300.0);
    const double cf = modelprep::_conn_factor(all_data);
    const double V_max = phase_voltage_limit(all_data);
    const double R_phase = Resistance_at_temp(all_data);
    const std::int64_t pole_pairs = pole_pairs_of(all_data);
    const std::vector<std::string> phases = modelprep::phase_list(all_data);
    if (phases.size() < 2)
        throw std::invalid_argument("the d-q flux linkages need at least two phases; the winding table has " +
                                    std::to_string(phases.size()));
    AngleScanSetup setup = angle_scan_setup(all_data);
    setup.pole_pairs = pole_pairs;

    // The stop is seen before every solve; each solve moves the bar.
    const std::size_t solves = scan_angles().size() * setup.positions.size();
    std::size_t done = 0;
    infra::throw_if_stopped(stop_check_callback);
    const std::vector<DqPoint> points = scan_current_angles(setup, I_max, 0.0, [&] {
        ++done;
        if (progress)
            progress->tick(progress_prefix + "Torque-speed curve \u2014 MTPA scan " + std::to_string(done) + "/" +
                           std::to_string(solves));
        if (done < solves) infra::throw_if_stopped(stop_check_callback);
    });
    for (const DqPoint& c : points)
        engine.log.debug("  gamma=" + infra::format_fixed(c.gamma_deg, 2) + " deg -> Torque=" +
                         infra::format_fixed(c.torque, 4) + " Nm");
    femm::mo_close();

    const Json params{{"filename", filename},
                      {"I_max", I_max},
                      {"V_max", V_max},
                      {"V_DC", V_DC},
                      {"R_phase", R_phase},
                      {"pole_pairs", pole_pairs},
                      {"parallel_paths", static_cast<std::int64_t>(setup.paths)},
                      {"Drive_Method", drive_method},
                      {"conn_factor", cf},
                      {"num_phases", phases.size()}};
    const Envelope e = envelope_of(AngleCurve(points, pole_pairs, cf, phases.size()), {V_max, R_phase, cf, pole_pairs});
    log_summary(e);
    engine.log.debug("=== Torque-Speed Curve Complete ===\n");
    return curve_record(params, e, points);
}

Json combine_skewed_TorqueSpeedCurve(const std::vector<Json>& slice_results, const std::string& /*base_filename*/) {
    if (slice_results.empty()) return Json{{"error", "skew combine received no slice results"}};
    // One machine of the whole stack: the slices' flux linkages and torques added at each
    // current angle, then one envelope under the voltage limit.
    std::vector<std::vector<DqPoint>> slices;
    for (const Json& s : slice_results) slices.push_back(candidates_of(s.at("mtpa_candidates")));
    const std::vector<DqPoint> points = summed_points(slices);
    Json params = slice_results.front().at("simulation_parameters");
    const auto number = [&](const char* key) { return params.at(key).get<double>(); };
    const double cf = number("conn_factor");
    const std::int64_t pole_pairs = params.at("pole_pairs").get<std::int64_t>();
    const Envelope e = envelope_of(AngleCurve(points, pole_pairs, cf, params.at("num_phases").get<std::size_t>()),
                                   {number("V_max"), number("R_phase"), cf, pole_pairs});
    params["num_slices"] = slice_results.size();
    log_summary(e);
    return curve_record(params, e, points);
}

}  // namespace pmsm
