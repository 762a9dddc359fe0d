#pragma once
// The no-load (open-circuit) study: with no current the rotor turns through one
// electrical period in NumSteps steps, NumSteps + 1 solves with both ends included; each
// step records the phases' flux linkages and the band torque (cogging). With iron or
// magnet loss on, the places of the rotor side's field the steps miss are solved after
// step 0 (see rotor_sampling), for those losses only. Afterwards the back-EMF and its
// metrics, the optional iron loss, magnet loss and force spectrum, and the flux densities
// of the last step make the back_emf record (21 keys, then the study's warnings).
//
// Works on the model the caller opened on the calling thread's connection; the final
// flux-density samplings replace that connection, so none is open after a normal return.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/infra/progress.hpp"
#include "core/infra/run_control.hpp"
#include "core/modelprep/dq/trajectory.hpp"
#include "core/pmsm/flux_sampling.hpp"
#include "core/pmsm/study_common.hpp"

namespace pmsm {

// The flux densities of a study's last step: the two samplings, in order.
struct StudyFlux {
    AirGapFlux gap;
    IronFlux iron;
};
using FluxSampler = std::function<StudyFlux(const Json& all_data, const std::string& filename)>;
StudyFlux sample_study_flux(const Json& all_data, const std::string& filename);
// Bx_<tag> … Br_yoke_<tag>, the twelve flux-density entries of a study record, in order.
void put_flux_densities(Json& record, const StudyFlux& f, const std::string& tag);

// What the step loop leaves for the post-processing.
struct BemfRun {
    std::string filename;
    std::int64_t NumPoles = 1;
    std::int64_t NumSteps = 10;
    double RPM = 1000.0;
    Json Inner_Outer = "Inner Rotor";
    double Total_Angle = 0.0;
    double Step_Angle = 0.0;
    std::vector<std::string> phases;
    std::vector<double> angles;
    modelprep::dq::PhaseSeries flux_linkages;
    std::vector<double> torques;
    StudySamples samples;
    FluxSampler sample_flux = sample_study_flux;
};

// NumPoles 0, NumSteps 0 or below and a speed that is not finite are refused
// (std::invalid_argument) before any command is sent.
Json getbemf(const std::string& filename, std::int64_t NumPoles, std::int64_t NumSteps, const Json& SaveSteps,
             const Json& Inner_Outer, const Json& winding_table, double RPM, std::int64_t parallel_paths,
             const Json& all_data, const infra::StopCheck& stop_check_callback = {},
             infra::ProgressTracker* progress = nullptr, const std::string& progress_prefix = "");

// Back-EMF, metrics, losses, spectrum and flux densities of a finished loop: the record.
Json bemf_record(const Json& all_data, const BemfRun& run);

// The study's word when its steps sample the cogging torque too coarsely: fewer than 8
// steps per cogging period 360°/lcm(slots, poles) read its shape and peak-to-peak
// wrong. Empty when they suffice or the slot count is unknown.
std::string cogging_warning(std::int64_t slots, std::int64_t poles, std::int64_t steps);

// e = dψ/dθ · ω (V) at the positions, step_angle_deg apart. When the positions cover one
// whole period evenly (the last repeating the first) and there are at least three of
// them in the period, e comes from the Fourier series of the period's samples; otherwise
// from differences, central inside and one-sided at both ends.
std::vector<double> back_emf_of(const std::vector<double>& psi, double step_angle_deg, double deg_per_s,
                                bool whole_period = true);

// The RMS of the back-EMF's fundamental (V) from ψ over one whole period, by its series;
// none for fewer than three places or positions that do not close the period.
std::optional<double> back_emf_fundamental_rms(const std::vector<double>& psi, double step_angle_deg,
                                               double deg_per_s);

// {RMS_V, Max_V, Peak_to_Peak_V, THD_percent} of the back-EMF of ψ over one whole period
// (the last sample repeating the first): RMS and THD from the series of e, exact for a
// waveform the samples resolve; the peaks from the samples of e.
Json back_emf_metrics(const std::vector<double>& psi, double step_angle_deg, double deg_per_s);

// The same metrics of a sampled waveform whose last sample repeats the first position,
// over the period's distinct samples. RMS, THD and the peaks come from the samples.
// RPM, NumPoles and NumSteps are not used. An empty waveform is refused.
Json calculate_back_emf_matrics(const std::vector<double>& back_emf, double RPM = 0, double NumPoles = 0,
                                double NumSteps = 0);

// THD in % of the N samples: every DFT bin 1 … ⌊N/2⌋−1 but the largest counts as
// distortion of it; 0.0 for fewer than 3 samples or no fundamental above 1e-10.
double calculate_thd(const std::vector<double>& signal);

}  // namespace pmsm
