/*
 * Evaluates a fixed fan of full-current vectors once, then walks up an even speed axis and keeps,
 * at each speed, the vector with the highest torque whose voltage fits V_max. Torque and flux
 * linkage do not depend on speed, so only the voltage is worked out again per speed. The walk ends
 * at the first speed no vector can reach, so the seven envelope lists may hold fewer than fifty
 * entries but always have equal length.
 */
#include "core/analytic/pmsm/torque_speed.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "core/analytic/pmsm/dq_model.hpp"
#include "core/analytic/pmsm/inputs.hpp"
#include "core/analytic/pmsm/resistance.hpp"
#include "core/analytic/pmsm/series.hpp"

namespace analytic::mec {

namespace {

// One current vector at full current; gamma is its angle from the d axis in degrees, and nothing
// stored here depends on speed.
struct Candidate {
    int gamma;
    double I_d, I_q, torque, psi_d, psi_q;
};

}  // namespace

Json _calc_torque_speed_curve(const Json& all_data, double psi_pm, double Ld, double Lq, std::int64_t p) {
    using std::numbers::pi;
    const double I_max = _fget(all_data, "Current (A)", 1.0);
    const double V_DC = _fget(all_data, "DC Bus Voltage (V)", 300.0);
    const double V_max = V_DC / std::sqrt(3.0);
    const double R = _get_resistance_at_temp(all_data);
    const Json drive_method = value_or(all_data, "Drive_Method", "MTPA");
    const std::int64_t pp =
        std::max<std::int64_t>(1, _iget(all_data, "Parallel_Paths", _iget(all_data, "parallel_paths", 1)));
    const double pd = static_cast<double>(p);

    std::vector<Candidate> candidates;
    // 90° is pure q current; larger angles weaken the field. At 150° I_d is −0.866·I_max and I_q
    // is 0.5·I_max.
    for (int gamma = 90; gamma <= 150; gamma += 5) {
        const double g = gamma * (pi / 180.0);
        const double Id = I_max * std::cos(g), Iq = I_max * std::sin(g);
        candidates.push_back({gamma, Id, Iq, _dq_torque(pd, psi_pm, Ld, Lq, Id, Iq), Ld * Id + psi_pm, Lq * Iq});
    }

    // The highest speed the smallest stator flux of the scan allows.
    double psi_min = std::numeric_limits<double>::infinity();
    // A vector whose flux nearly cancels is left out, since dividing V_max by it would push the
    // speed axis towards infinity.
    for (const Candidate& c : candidates) {
        const double mag = std::sqrt(c.psi_d * c.psi_d + c.psi_q * c.psi_q);
        if (mag > 1e-9) psi_min = std::min(psi_min, mag);
    }
    // Neglects the resistance: voltage ≈ electrical speed × flux. With 173.2 V and 0.1 Wb that is
    // 1732 rad/s, or about 4135 rpm at 4 pole pairs. If each vector's flux was left out, the
    // magnet flux, held at 1e-9 or more, takes its place.
    const double omega_max_e = std::isinf(psi_min) ? V_max / std::max(std::fabs(psi_pm), 1e-9) : V_max / psi_min;
    const double n_max = omega_max_e * 60.0 / (2.0 * pi * nonzero(pd, "pole_pairs"));

    std::vector<double> speed_env, torque_env, power_env, id_env, iq_env, gamma_env, volt_env;
    bool have_base = false;
    double base_speed = 0.0;
    // The axis runs 10 % beyond the estimate, so the voltage test below, which includes the
    // resistance, can set the real end of the envelope.
    for (double n_rpm : linspace(0.0, 1.1 * n_max, 50)) {
        const double omega_e = n_rpm * 2.0 * pi * pd / 60.0;
        const Candidate* best = nullptr;
        double best_V = 0.0;
        for (const Candidate& c : candidates) {
            const DqVoltages v = _dq_voltages(R, omega_e, Ld, Lq, psi_pm, c.I_d, c.I_q);
            const double V_req = std::sqrt(v.Vd * v.Vd + v.Vq * v.Vq);
            // Written as a negation so that a NaN voltage is rejected as well; `V_req > V_max`
            // would let it through.
            if (!(V_req <= V_max)) continue;
            // The strict comparison keeps the smaller gamma when torques are equal. `best` points
            // into `candidates`, which must not grow during this loop.
            if (!best || c.torque > best->torque) {
                best = &c;
                best_V = V_req;
            }
        }
        if (!best) break;
        speed_env.push_back(n_rpm);
        torque_env.push_back(best->torque);
        power_env.push_back(best->torque * n_rpm * 2.0 * pi / 60.0);
        id_env.push_back(best->I_d);
        iq_env.push_back(best->I_q);
        gamma_env.push_back(static_cast<double>(best->gamma));
        volt_env.push_back(best_V);
        // Base speed is the first sampled speed whose chosen point needs 95 % of V_max, so it is
        // only as fine as one axis step. If no point gets there, the highest speed reached is used
        // below.
        if (!have_base && best_V >= 0.95 * V_max) {
            have_base = true;
            base_speed = n_rpm;
        }
    }
    const double max_speed = speed_env.empty() ? 0.0 : *std::max_element(speed_env.begin(), speed_env.end());
    if (!have_base) base_speed = max_speed;

    Json params = Json::object();
    params["I_max"] = I_max;
    params["V_max"] = V_max;
    params["V_DC"] = V_DC;
    params["R_phase"] = R;
    params["pole_pairs"] = p;
    params["parallel_paths"] = pp;
    params["Drive_Method"] = drive_method;
    params["solver"] = "MEC";

    // Lists the whole fan, including vectors that fit the voltage at no speed.
    Json mtpa = Json::array();
    for (const Candidate& c : candidates)
        mtpa.push_back(Json{{"gamma", c.gamma}, {"I_d", c.I_d}, {"I_q", c.I_q}, {"torque", c.torque},
                            {"psi_d", c.psi_d}, {"psi_q", c.psi_q}});

    Json out = Json::object();
    out["simulation_parameters"] = params;
    out["speed_rpm"] = json_list(speed_env);
    out["torque_Nm"] = json_list(torque_env);
    out["power_W"] = json_list(power_env);
    out["I_d"] = json_list(id_env);
    out["I_q"] = json_list(iq_env);
    out["gamma_deg"] = json_list(gamma_env);
    out["voltage_V"] = json_list(volt_env);
    out["base_speed_rpm"] = base_speed;
    out["max_speed_rpm"] = max_speed;
    out["mtpa_candidates"] = mtpa;
    return out;
}

}  // namespace analytic::mec
