#pragma once
#include <string>
#include <utility>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/infra/run_control.hpp"
#include "core/modelprep/dq/trajectory.hpp"

namespace modelprep::dq {

// Incremental d-q inductances by perturbation: at each rotor position a small d-axis and
// then q-axis current step of +/- delta is solved (four solves) and the central difference
// of the d or q flux linkage is taken. Both sweeps open their own hidden connection on the
// calling thread, turn the rotor through the sliding band ("Inner Rotor" turns the inner
// angle, anything else the outer) and close the connection on every exit once the model
// is open. They return a record, or {"error", "type"} for any failure; only a stop
// request (infra::SimulationAborted) leaves them as an exception.

// About zero current over one electrical period: NumSteps + 1 positions from 0 to
// 720/NumPoles mechanical degrees. `delta` is a number or numeric text (A). NumPoles 0
// throws std::domain_error before anything is sent.
Json _noload_incremental_inductance(const std::string& filename, double NumPoles, long long NumSteps,
                                    const std::string& Inner_Outer, const std::vector<std::string>& phases,
                                    long long parallel_paths, const Json& delta,
                                    const infra::StopCheck& stop_check_callback = {});

// About the operating current of each step of an on-load run: the perturbation is
// `frac` (number or numeric text; 0.1 when unreadable) times the current's magnitude;
// a step without current is skipped and stays null.
Json _onload_incremental_inductance(const std::string& filename, double NumPoles, const std::string& Inner_Outer,
                                    const std::vector<double>& angles, const PhaseSeries& phase_currents,
                                    const std::vector<std::string>& phases, long long parallel_paths,
                                    const Json& frac = 0.1, const infra::StopCheck& stop_check_callback = {});

// Sets the phase circuits to the d-q current (d_val, q_val) at electrical angle theta_e,
// each circuit carrying one parallel path's share.
void _set_dq(const std::vector<std::string>& phases, long long parallel_paths, double d_val, double q_val,
             double theta_e);
// (psi_d, psi_q) of the loaded solution from the first three phases' flux linkages, each
// divided by parallel_paths (0 throws std::domain_error).
std::pair<double, double> _read_dq(const std::vector<std::string>& phases, long long parallel_paths,
                                   double theta_e);

}  // namespace modelprep::dq
