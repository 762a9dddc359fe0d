#pragma once
// The on-load study: the rotor turns through one electrical period in NumSteps positions
// (both ends included) while the drive method's currents follow it; each step records the
// band torque, phase currents, flux linkages and copper loss. With iron or magnet loss
// on, the places of the rotor side's field the steps miss are solved after step 0 at
// their own rotor angles and currents (see rotor_sampling; not with an imported waveform,
// known at the steps only). Afterwards the torque statistics, copper loss, optional iron
// and magnet loss and force spectrum, the flux densities of the last step and the
// optional d-q inductances make the torque_ripple record (23 keys).
//
// Works on the model the caller opened on the calling thread's connection. The
// flux-density samplings and the incremental inductance replace that connection, so none
// is open after a normal return.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/infra/progress.hpp"
#include "core/infra/run_control.hpp"
#include "core/modelprep/dq/sweeps.hpp"
#include "core/modelprep/dq/trajectory.hpp"
#include "core/pmsm/bemf_study.hpp"
#include "core/pmsm/excitation.hpp"
#include "core/pmsm/study_common.hpp"

namespace pmsm {

using IncrementalInductanceFn = std::function<Json(
    const std::string& filename, double NumPoles, const std::string& Inner_Outer, const std::vector<double>& angles,
    const modelprep::dq::PhaseSeries& phase_currents, const std::vector<std::string>& phases,
    long long parallel_paths, const Json& frac, const infra::StopCheck& stop_check_callback)>;

// What the set-up and the step loop hand to the post-processing.
struct RippleRun {
    std::string filename;
    infra::StopCheck stop_check_callback;
    std::int64_t NumSteps = 10;
    std::int64_t NumPoles = 4;
    Json Inner_Outer = "Inner Rotor";
    std::int64_t parallel_paths = 1;
    double Total_Angle = 0.0;
    double Step_Angle = 0.0;
    std::vector<std::string> phases;
    std::vector<double> angles;
    std::vector<double> torques;
    modelprep::dq::PhaseSeries phase_currents;
    modelprep::dq::PhaseSeries flux_linkages;
    StudySamples samples;
    bool sine_currents = true;  // the drive sends balanced sine-wave currents (MTPA, the q-axis drive)
    double R_dc = 0.0;
    double RPM_for_Rac = 0.0;
    double R_ac = 0.0;
    double k_ac = 1.0;
    std::int64_t parallel_paths_R = 1;
    double R_eff = 0.0;
    std::vector<double> per_step_copper_loss;
    modelprep::dq::PhaseSeries per_phase_copper_loss;
    bool inductance_enabled = false;
    Json inductance_type = "Apparent";
    double psi_m_d = 0.0;  // the magnets' d-axis flux linkage: the steps' mean, 0 without magnets
    // The apparent inductance's magnet flux at every step, the step's field with its
    // permeabilities frozen and no current (a rotor with magnets).
    bool frozen_magnets = false;
    modelprep::dq::MagnetFluxSteps magnet_flux;
    FluxSampler sample_flux = sample_study_flux;
    IncrementalInductanceFn incremental_inductance = &modelprep::dq::_onload_incremental_inductance;
};

// The study. NumPoles 0, fewer than 2 steps and a speed that is not finite are refused
// (std::invalid_argument) before any command is sent.
Json CurrentStepping(Json& all_data, const std::string& filename, const infra::StopCheck& stop_check_callback = {},
                     infra::ProgressTracker* progress = nullptr, const std::string& progress_prefix = "");

// The post-processing of a finished loop: the record. An empty torque list is refused.
Json torque_ripple_record(const Json& all_data, RippleRun& run);

}  // namespace pmsm
