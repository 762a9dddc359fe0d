#pragma once
// One point of the efficiency map's d-q current grid, solved over a rotor sweep of one
// electrical period at a fixed rotor-frame current, with its base losses.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/pmsm/losses/element_sample.hpp"

namespace pmsm {

inline constexpr const char* kRotorSideNotResolved = "rotor_side_not_resolved";
// Where the stator was sampled: the share of its loss in the harmonics its places hardly
// resolve, which the table's build turns into the point's note (and drops).
inline constexpr const char* kStatorUnresolvedShare = "stator_unresolved_share";

// The LUT point record {I_mag, gamma_deg, I_d, I_q, torque, psi_d, psi_q, psi_total,
// base_losses}: means over n_rotor_steps positions spread over one period of the torque
// ripple (sweep_plan; the electrical period 720/NumPoles where the slot count is not
// known; band property 10 for "Inner Rotor", else 11), each with the phase currents of
// (I_d, I_q) at its electrical angle divided by paths and connection factor. The stator's
// field over the electrical period is read from the same solves at N × fold places through
// the motor's symmetry (StatorSymmetryReads), the point carrying kStatorUnresolvedShare. The
// model is the calling thread's active document; nothing is caught. NumPoles 0 and
// parallel_paths 0 throw std::invalid_argument before anything is sent.
//
// The rotor iron and magnet loss need the rotor side's period at enough places (see
// rotor_sampling), which the sweep's positions do not give on any slotted motor: the base
// losses then leave them out and the point carries the note under kRotorSideNotResolved,
// until the map's rotor sweeps give them (apply_rotor_sweeps).
Json _run_lut_point_swept(const std::string& filename, double I_d, double I_q, std::int64_t NumPoles,
                          const std::string& Inner_Outer, std::int64_t n_rotor_steps, const Json& all_data,
                          std::int64_t parallel_paths, const std::vector<std::string>& phases,
                          const ElementList& stator_elements, const ElementList& rotor_elements,
                          const ElementList& magnet_elements, bool core_loss_enabled, bool magnet_loss_enabled,
                          double RPM_base, double R_dc);

// (psi_d, psi_q) of the loaded solution's phase flux linkages (circuit values / paths) at
// electrical angle theta_e: three phases by the transform, two with the pair's balancing
// third, fewer (0, 0).
std::pair<double, double> phase_dq_flux(const std::vector<std::string>& phases, double paths, double theta_e);

// One static solve at (I_mag, gamma_deg) with the rotor where it is:
// {I_mag, gamma_deg, I_d, I_q, torque, psi_d, psi_q, psi_total, Ld_approx, Lq_approx}.
Json _run_lut_point(const std::string& femm_filename, double I_mag, double gamma_deg, const Json& all_data,
                    std::int64_t parallel_paths, const std::vector<std::string>& phases);

}  // namespace pmsm
