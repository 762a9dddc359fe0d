#pragma once
#include <map>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace modelprep::dq {

using PhaseSeries = std::map<std::string, std::vector<double>, std::less<>>;

// How results, graphs, workbook and report name an apparent inductance that has no value.
inline constexpr const char* kLdUndefined = "Undefined (Id \u2248 0)";
inline constexpr const char* kLqUndefined = "Undefined (Iq \u2248 0)";

// The magnets' own flux linkage on the d and q axes at each step's operating point (the
// step's field with its permeabilities frozen and the currents taken away), Wb.
struct MagnetFluxSteps {
    std::vector<double> d, q;
};

// d-q inductance at every step of a stepped run, from its phase currents and flux
// linkages. `ind_type` "Incremental" (exactly) takes dpsi/di along the run; anything
// else the apparent inductance, (psi_d - psi_m_d)/i_d and psi_q/i_q, null at a step
// whose current on that axis is within 1 % of the step's current amplitude (or 1e-9 A)
// of zero; Ld_avg_H and Lq_avg_H by period_average. With `magnets` (one value a step on
// each axis) the apparent method takes each step's own magnet flux off both axes instead
// of psi_m_d, and the record keeps them (psi_m_d_Wb, psi_m_q_Wb; psi_m_Wb their mean on
// d). Returns the record, or {"error", "type"} for a winding without exactly three phases
// or no steps. A phase missing from a map or with fewer values than `angles`, or magnet
// fluxes not one a step, throws std::out_of_range; the incremental method with one step
// throws std::invalid_argument.
Json _compute_dq_inductance(const std::vector<double>& angles, const PhaseSeries& phase_currents,
                            const PhaseSeries& flux_linkages, const std::vector<std::string>& phases,
                            double NumPoles, const std::string& ind_type = "Apparent",
                            double psi_m_d = 0.0, const MagnetFluxSteps* magnets = nullptr);

// The mean of the finite entries over a stepped run's distinct steps (its last step repeats
// its first, the end of the period), or null when there is none.
Json period_average(const std::vector<double>& a);
// The entries as numbers, null where not finite.
Json _jsonify(const std::vector<double>& a);

}  // namespace modelprep::dq
