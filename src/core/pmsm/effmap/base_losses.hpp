#pragma once
// Losses of one look-up-table point at the base speed, kept in their parts, and their
// scaling to any speed of the map: hysteresis in proportion to the electrical frequency,
// eddy-current and magnet loss to its square; copper recomputed from the current.
#include <cstdint>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"
#include "core/pmsm/losses/period_history.hpp"

namespace pmsm {

// The base-loss record (eight reals): P_hyst_stator_base_W, P_eddy_stator_base_W,
// P_hyst_rotor_base_W, P_eddy_rotor_base_W, P_mag_base_W, P_cu_base_W, P_core_base_W,
// freq_base_Hz, from the sweep's samples over the periods the elements see (iron from
// its waveforms, magnets without net current per piece) and the circuit currents of the
// solution still loaded. Switched-off losses arrive as empty histories.
Json _lut_base_losses_swept(const Json& all_data, const ElementList& stator_elements, const ElementList& rotor_elements,
                            const ElementList& magnet_elements, const PeriodHistory& B_s, const PeriodHistory& B_r,
                            const PeriodHistory& A_m, double RPM_base, double NumPoles, std::int64_t parallel_paths,
                            const std::vector<std::string>& phases, double R_dc);

// The share of the stator's loss over the history's places in the harmonics they hardly
// resolve (share_above_resolved); 0 without elements or samples.
double stator_unresolved_share(const Json& all_data, const ElementList& stator_elements, const PeriodHistory& B_s,
                               double RPM_base);

// The single-solution variant: the samples are the amplitudes. One solution has no time
// variation, so its magnet term is 0.
Json _extract_base_losses_lut(const Json& all_data, const ElementList& stator_elements,
                              const ElementList& rotor_elements, const ElementList& magnet_elements,
                              const FieldSample& B_stator, const FieldSample& B_rotor, const FieldSample& B_magnet,
                              const FieldSample& A_magnet, double RPM_base, double NumPoles,
                              std::int64_t parallel_paths, const std::vector<std::string>& phases, double R_dc);

// What the scaling reads of a base-loss record.
struct BaseLossParts {
    double hysteresis = 0.0;  // stator + rotor, W at the base frequency
    double eddy = 0.0;        // stator + rotor
    double magnet = 0.0;
    double rotor_hysteresis = 0.0, rotor_eddy = 0.0;  // the rotor's parts of the two above
};
// Missing keys count as 0.
BaseLossParts base_loss_parts(const Json& base_losses);

struct ScaledLosses {
    double P_hyst_W, P_eddy_W, P_mag_W, P_cu_W, P_fw_W, P_total_W;
    double P_rotor_iron_W;  // the rotor's part of P_hyst_W + P_eddy_W
};

// Peak phase currents of an amplitude-invariant transform: the r.m.s. square is half.
inline constexpr double kRmsSquarePerPeakSquare = 0.5;

// The losses at freq_target; copper = phases_count · |I|²/2 · R_ac with |I| the
// winding current (the line current divided by the connection factor).
ScaledLosses scale_losses(const BaseLossParts& base, double freq_base, double freq_target, double R_ac_target,
                          double I_d, double I_q, double phases_count, double P_fw, double conn_factor = 1.0);

// The scaled-loss record (six reals). R_dc and parallel_paths are not used.
Json _scale_losses_to_speed(const Json& base_losses, double freq_base, double freq_target, double R_dc,
                            double R_ac_target, std::int64_t parallel_paths, double I_d, double I_q,
                            double phases_count, double P_fw, double conn_factor = 1.0);

}  // namespace pmsm
