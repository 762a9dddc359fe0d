/*
 * Derives d-q inductances from the phase currents and flux linkages of a finished run, without any
 * further solving. Both quantities are turned into the rotor frame at each step with the same
 * electrical angle, then divided either as changes along the run or as values at each step.
 * Undefined quotients stay NaN during the calculation, so period_average can leave them out and
 * _jsonify can write them as null.
 */
#include "core/modelprep/dq/trajectory.hpp"

#include <cmath>
#include <limits>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "core/modelprep/dq/series.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "core/waveform/period_samples.hpp"

namespace modelprep::dq {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The least share of the current amplitude an axis must carry for its secant inductance.
constexpr double kAxisShare = 0.01;

// A series longer than the angles is accepted and its tail ignored; a shorter one throws at the
// first missing step.
double at(const std::vector<double>& v, std::size_t k, const std::string& phase) {
    return step_value(v, k, phase, "values");
}

// Step derivative over the index: central inside, one-sided at both ends.
std::vector<double> gradient(const std::vector<double>& x) {
    // Needs at least two entries, which the caller checks; with fewer, x[1] and x[n - 2] lie
    // outside the vector. For 0, 2, 6 the result is 2, 3, 4.
    const std::size_t n = x.size();
    std::vector<double> g(n);
    g[0] = x[1] - x[0];
    g[n - 1] = x[n - 1] - x[n - 2];
    for (std::size_t k = 1; k + 1 < n; ++k) g[k] = (x[k + 1] - x[k - 1]) / 2.0;
    return g;
}

// A thousandth of the largest step, but never below 1e-9; a NaN anywhere leaves 1e-9.
double threshold(const std::vector<double>& d) {
    double m = 0.0;
    for (double v : d) {
        // The early return is needed because std::max(m, NaN) keeps m and would hide the NaN.
        if (std::isnan(v)) return 1e-9;
        m = std::max(m, std::fabs(v));
    }
    return std::max(1e-9, 0.001 * m);
}

}  // namespace

Json period_average(const std::vector<double>& a) {
    const std::optional<double> mean = waveform::period_mean_of_finite(a);
    return mean ? Json(*mean) : Json();
}

Json _jsonify(const std::vector<double>& a) {
    Json out = Json::array();
    for (double v : a) {
        if (std::isfinite(v))
            out.push_back(v);
        else
            out.push_back(nullptr);
    }
    return out;
}

Json _compute_dq_inductance(const std::vector<double>& angles, const PhaseSeries& phase_currents,
                            const PhaseSeries& flux_linkages, const std::vector<std::string>& phases,
                            double NumPoles, const std::string& ind_type, double psi_m_d,
                            const MagnetFluxSteps* magnets) {
    if (phases.size() != 3) return error_record("d/q inductance requires a 3-phase winding", ind_type);
    const std::size_t n = angles.size();
    if (n == 0) return error_record("no time-stepping data", ind_type);
    // The incremental method works on flux changes, so supplied magnet fluxes are neither
    // size-checked nor recorded for it.
    const bool per_step = magnets && ind_type != "Incremental";
    if (per_step && (magnets->d.size() != n || magnets->q.size() != n))
        throw std::out_of_range("the magnet flux linkage has " + std::to_string(magnets->d.size()) + " d- and " +
                                std::to_string(magnets->q.size()) + " q-axis values for " + std::to_string(n) +
                                " steps");

    const std::string &pa = phases[0], &pb = phases[1], &pc = phases[2];
    const auto &ia = phase_series(phase_currents, pa, "currents"), &ib = phase_series(phase_currents, pb, "currents"),
               &ic = phase_series(phase_currents, pc, "currents");
    const auto &fa = phase_series(flux_linkages, pa, "flux linkages"), &fb = phase_series(flux_linkages, pb, "flux linkages"),
               &fc = phase_series(flux_linkages, pc, "flux linkages");

    std::vector<double> id(n), iq(n), psid(n), psiq(n);
    for (std::size_t k = 0; k < n; ++k) {
        // Pole pairs turn mechanical into electrical degrees: 15 degrees with 8 poles is 60.
        const double theta_e = angles[k] * NumPoles / 2.0;
        std::tie(id[k], iq[k]) = ClarkePark(at(ia, k, pa), at(ib, k, pb), at(ic, k, pc), theta_e);
        std::tie(psid[k], psiq[k]) = ClarkePark(at(fa, k, pa), at(fb, k, pb), at(fc, k, pc), theta_e);
    }

    std::vector<double> Ld(n, kNaN), Lq(n, kNaN);
    if (ind_type == "Incremental") {
        if (n < 2) throw std::invalid_argument("incremental inductance needs at least two steps");
        // Current and flux gradients use the same index spacing, so it cancels in the quotient and
        // no time step is needed.
        const auto did = gradient(id), diq = gradient(iq);
        const auto dpsid = gradient(psid), dpsiq = gradient(psiq);
        const double eps_d = threshold(did), eps_q = threshold(diq);
        for (std::size_t k = 0; k < n; ++k) {
            // A step where the current hardly changes stays NaN. If the largest change is 0.5 A,
            // changes up to 0.0005 A are left out; a NaN difference also fails the comparison.
            if (std::fabs(did[k]) > eps_d) Ld[k] = dpsid[k] / did[k];
            if (std::fabs(diq[k]) > eps_q) Lq[k] = dpsiq[k] / diq[k];
        }
    } else {
        // An axis carrying next to none of the current gives a quotient of solver noise (a
        // surface-magnet motor on its MTPA point has id of a thousandth of the amplitude):
        // the secant inductance is undefined there.
        for (std::size_t k = 0; k < n; ++k) {
            // With id = -0.05 A and iq = 10 A the floor is about 0.1 A, so Ld stays undefined
            // while Lq is computed. The fixed minimum covers steps with almost no current at all.
            const double floor = std::max(1e-9, kAxisShare * std::hypot(id[k], iq[k]));
            // Without per-step values the magnets are taken to lie wholly on the d axis, so
            // nothing is subtracted on q.
            const double m_d = per_step ? magnets->d[k] : psi_m_d, m_q = per_step ? magnets->q[k] : 0.0;
            if (std::fabs(id[k]) > floor) Ld[k] = (psid[k] - m_d) / id[k];
            if (std::fabs(iq[k]) > floor) Lq[k] = (psiq[k] - m_q) / iq[k];
        }
    }

    Json r = Json::object();
    r["type"] = ind_type;
    r["Ld_H"] = _jsonify(Ld);
    r["Lq_H"] = _jsonify(Lq);
    r["Ld_avg_H"] = period_average(Ld);
    r["Lq_avg_H"] = period_average(Lq);
    r["id_A"] = plain_list(id);
    r["iq_A"] = plain_list(iq);
    r["psid_Wb"] = plain_list(psid);
    r["psiq_Wb"] = plain_list(psiq);
    if (per_step) {
        const Json mean = period_average(magnets->d);
        // If no magnet value on d is finite there is no mean, and the caller's psi_m_d is recorded
        // instead.
        r["psi_m_Wb"] = mean.is_null() ? Json(psi_m_d) : mean;
        r["psi_m_d_Wb"] = _jsonify(magnets->d);
        r["psi_m_q_Wb"] = _jsonify(magnets->q);
    } else {
        r["psi_m_Wb"] = psi_m_d;
    }
    return r;
}

}  // namespace modelprep::dq
