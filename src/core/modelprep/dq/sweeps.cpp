/*
 * Finds d-q inductances by solving a FEMM model repeatedly with slightly shifted currents. Each
 * sweep checks its inputs, opens the model, then at each position turns the sliding band and has
 * perturb run its solves through solve_at, which sets currents with _set_dq and reads flux back
 * with _read_dq. No handle is passed around: the helpers act on the thread's open connection and
 * document, so open_model must succeed before any of them runs. Once it has, CloseOnExit ends the
 * connection and standard exceptions from the loop become error records.
 */
#include "core/modelprep/dq/sweeps.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <tuple>

#include "core/infra/femm/femm.hpp"
#include "core/infra/num.hpp"
#include "core/modelprep/dq/series.hpp"
#include "core/modelprep/dq/trajectory.hpp"
#include "core/modelprep/dq/transforms.hpp"

namespace modelprep::dq {

namespace {

constexpr const char* kType = "Incremental (perturbation)";
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Json failure(const std::string& text) { return error_record(text, kType); }

// The number in a number or numeric text; `fallback` for anything else.
double number_or(const Json& v, double fallback) {
    try {
        return num::to_real(v);
    } catch (const std::exception&) {
        return fallback;
    }
}

// Opens a hidden connection and the model; on failure, the failure record's text.
bool open_model(const std::string& filename, std::string& error) {
    try {
        femm::openfemm(1);
        femm::opendocument(filename);
        return true;
    } catch (const std::exception& e) {
        error = "could not open FEMM model '" + filename + "': " + e.what();
        return false;
    }
}

// Closes the thread's connection when the sweep leaves, however it leaves.
struct CloseOnExit {
    // Declaring the copy constructor suppresses the implicit default one, so it is asked for here.
    // Copying is barred because each copy would close the connection again.
    CloseOnExit() = default;
    CloseOnExit(const CloseOnExit&) = delete;
    CloseOnExit& operator=(const CloseOnExit&) = delete;
    ~CloseOnExit() {
        // A destructor that lets an exception out ends the program, so a failing close is
        // swallowed and the sweep's own result or exception stands.
        try {
            femm::closefemm();
        } catch (...) {
        }
    }
};

// Solves the model with the d-q current set and reads back (psi_d, psi_q).
std::pair<double, double> solve_at(const std::vector<std::string>& phases, long long parallel_paths, double d,
                                   double q, double theta_e) {
    // The order matters: the solve uses the currents set just before it, and the flux can be read
    // only after the new solution is loaded. Otherwise the values would belong to the previous
    // solve.
    _set_dq(phases, parallel_paths, d, q, theta_e);
    femm::mi_analyze(1);
    femm::mi_loadsolution();
    return _read_dq(phases, parallel_paths, theta_e);
}

// Ld and Lq at one position by central differences about (id0, iq0).
std::pair<double, double> perturb(const std::vector<std::string>& phases, long long parallel_paths, double id0,
                                  double iq0, double delta, double theta_e) {
    // Only the shifted axis changes in each pair, so any flux that stays constant between the two
    // solves, such as a steady magnet share, drops out. With delta 0.5 A and psi_d of 0.105 and
    // 0.095 Wb, Ld is 0.01 / 1.0 = 0.01 H.
    const double psid_p = solve_at(phases, parallel_paths, id0 + delta, iq0, theta_e).first;
    const double psid_m = solve_at(phases, parallel_paths, id0 - delta, iq0, theta_e).first;
    const double Ld = (psid_p - psid_m) / (2.0 * delta);
    const double psiq_p = solve_at(phases, parallel_paths, id0, iq0 + delta, theta_e).second;
    const double psiq_m = solve_at(phases, parallel_paths, id0, iq0 - delta, theta_e).second;
    return {Ld, (psiq_p - psiq_m) / (2.0 * delta)};
}

void zero_currents(const std::vector<std::string>& phases) {
    for (const auto& p : phases) femm::mi_setcurrent(p, 0.0);
}

// Phase p's current at step k of the on-load run.
double current_at(const PhaseSeries& currents, std::size_t k, const std::string& p) {
    return step_value(phase_series(currents, p, "currents"), k, p, "currents");
}

}  // namespace

void _set_dq(const std::vector<std::string>& phases, long long parallel_paths, double d_val, double q_val,
             double theta_e) {
    // Phase currents are whole-phase values, split evenly over the paths. For d = 10, q = 0 at
    // angle 0 with three phases and two paths, 10, -5, -5 A become 5, -2.5, -2.5 A. A path count
    // below one is treated as one.
    const auto currents = InvClarkePark(d_val, q_val, theta_e, static_cast<int>(phases.size()));
    const double paths = static_cast<double>(std::max(parallel_paths, 1LL));
    for (std::size_t k = 0; k < phases.size(); ++k) femm::mi_setcurrent(phases[k], currents[k] / paths);
}

std::pair<double, double> _read_dq(const std::vector<std::string>& phases, long long parallel_paths,
                                   double theta_e) {
    // Tested by hand because a floating-point division by zero would not throw but yield infinity
    // or NaN. Within a sweep this exception ends as an error record.
    if (parallel_paths == 0) throw std::domain_error("float division by zero");
    double psi[3];
    // Reads phases[0] to phases[2] without a size check, so callers must pass at least three
    // names; both sweeps reject other counts first.
    for (int k = 0; k < 3; ++k)
        psi[k] = femm::mo_getcircuitproperties(phases[static_cast<std::size_t>(k)]).flux_linkage.real() /
                 static_cast<double>(parallel_paths);
    return ClarkePark(psi[0], psi[1], psi[2], theta_e);
}

Json _noload_incremental_inductance(const std::string& filename, double NumPoles, long long NumSteps,
                                    const std::string& Inner_Outer, const std::vector<std::string>& phases,
                                    long long parallel_paths, const Json& delta_in,
                                    const infra::StopCheck& stop_check_callback) {
    if (phases.size() != 3) return failure("d/q inductance requires a 3-phase winding");
    // Unreadable input becomes 0 and is therefore turned down by the next test, before a
    // connection is opened.
    const double delta = number_or(delta_in, 0.0);
    if (delta <= 0.0) return failure("perturbation current must be > 0 A");
    const int band_index = Inner_Outer == "Inner Rotor" ? 10 : 11;
    if (NumPoles == 0) throw std::domain_error("float division by zero");
    // Two pole pitches make one electrical period: 8 poles give 90 mechanical degrees, and 30
    // steps then advance 3 degrees each, or 12 electrical.
    const double total_angle = 720.0 / NumPoles;
    // With NumSteps 0 the loop still solves the single position at angle 0; the test only avoids
    // dividing by zero.
    const double step_angle = NumSteps != 0 ? total_angle / static_cast<double>(NumSteps) : total_angle;

    std::string error;
    if (!open_model(filename, error)) return failure(error);
    CloseOnExit close;
    try {
        std::vector<double> angles, Ld, Lq;
        // The upper bound is included, so the last position repeats the first one electrical
        // period later, which is the layout period_average expects.
        for (long long i = 0; i <= NumSteps; ++i) {
            infra::throw_if_stopped(stop_check_callback);
            const double angle = static_cast<double>(i) * step_angle;
            const double theta_e = angle * NumPoles / 2.0;
            femm::mi_modifyboundprop("SlidingBand", band_index, angle);
            const auto [ld, lq] = perturb(phases, parallel_paths, 0.0, 0.0, delta, theta_e);
            Ld.push_back(ld);
            Lq.push_back(lq);
            angles.push_back(angle);
        }
        // The last solve leaves a perturbed current in the circuits, so they are set back to zero
        // once all positions are done.
        zero_currents(phases);

        Json r = Json::object();
        r["type"] = kType;
        r["Ld_H"] = plain_list(Ld);
        r["Lq_H"] = plain_list(Lq);
        r["Ld_avg_H"] = period_average(Ld);
        r["Lq_avg_H"] = period_average(Lq);
        r["angles_degrees"] = plain_list(angles);
        r["perturbation_A"] = delta;
        return r;
    } catch (const std::exception& e) {
        return failure(e.what());
    }
}

Json _onload_incremental_inductance(const std::string& filename, double NumPoles, const std::string& Inner_Outer,
                                    const std::vector<double>& angles, const PhaseSeries& phase_currents,
                                    const std::vector<std::string>& phases, long long parallel_paths,
                                    const Json& frac_in, const infra::StopCheck& stop_check_callback) {
    if (phases.size() != 3) return failure("d/q inductance requires a 3-phase winding");
    // Unlike the no-load step, an unreadable fraction falls back to a usable 0.1 instead of
    // failing.
    const double frac = number_or(frac_in, 0.1);
    if (frac <= 0.0) return failure("perturbation fraction must be > 0");
    const std::string &pa = phases[0], &pb = phases[1], &pc = phases[2];
    const int band_index = Inner_Outer == "Inner Rotor" ? 10 : 11;

    std::string error;
    if (!open_model(filename, error)) return failure(error);
    CloseOnExit close;
    try {
        const std::size_t n = angles.size();
        // Starting from NaN lets a skipped step keep its place, so that both lists stay aligned
        // with angles; _jsonify later writes null there.
        std::vector<double> Ld(n, kNaN), Lq(n, kNaN);
        for (std::size_t k = 0; k < n; ++k) {
            infra::throw_if_stopped(stop_check_callback);
            const double theta_e = angles[k] * NumPoles / 2.0;
            femm::mi_modifyboundprop("SlidingBand", band_index, angles[k]);
            // A missing phase or a series shorter than angles throws here and ends the whole sweep
            // with an error record, discarding the steps already solved.
            const double ia = current_at(phase_currents, k, pa);
            const double ib = current_at(phase_currents, k, pb);
            const double ic = current_at(phase_currents, k, pc);
            const auto [id0, iq0] = ClarkePark(ia, ib, ic, theta_e);
            // The step scales with the operating point: id0 = -30 and iq0 = 40 have magnitude 50
            // A, so frac 0.1 gives 5 A, and Ld comes from solves at id -25 and -35.
            const double delta = frac * std::sqrt(id0 * id0 + iq0 * iq0);
            // Skipping also keeps perturb from dividing by a vanishing 2 * delta.
            if (delta < 1e-9) continue;  // no current to perturb about
            std::tie(Ld[k], Lq[k]) = perturb(phases, parallel_paths, id0, iq0, delta, theta_e);
        }
        zero_currents(phases);

        Json r = Json::object();
        r["type"] = kType;
        r["Ld_H"] = _jsonify(Ld);
        r["Lq_H"] = _jsonify(Lq);
        r["Ld_avg_H"] = period_average(Ld);
        r["Lq_avg_H"] = period_average(Lq);
        r["angles_degrees"] = plain_list(angles);
        r["perturbation_pct"] = frac * 100.0;
        return r;
    } catch (const std::exception& e) {
        return failure(e.what());
    }
}

}  // namespace modelprep::dq
