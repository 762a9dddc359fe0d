/*
 * Builds the no-load record from closed formulas instead of a field solution. Winding factor,
 * turns and pole flux set each phase's peak linkage; sampling cosine and sine over one electrical
 * period gives the flux and voltage lists, from which the per-phase figures are taken. The air-gap
 * density also feeds the iron densities, the gap lists and the two loss entries. The sampled lists
 * built here share the length of the angle list, so they can be plotted against it.
 */
#include "core/analytic/pmsm/back_emf.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/analytic/pmsm/airgap.hpp"
#include "core/analytic/pmsm/inputs.hpp"
#include "core/analytic/pmsm/iron.hpp"
#include "core/analytic/pmsm/loss_entries.hpp"
#include "core/analytic/pmsm/series.hpp"
#include "core/analytic/pmsm/winding.hpp"
#include "core/waveform/period_samples.hpp"

namespace analytic::mec {

Json _calc_back_emf(const Json& all_data) {
    using std::numbers::pi;
    const std::int64_t NumPoles = _iget(all_data, "NumPoles", 4);
    // The floor of 4 keeps the step angle finite and leaves at least five samples for the
    // statistics below.
    const std::int64_t NumSteps = std::max<std::int64_t>(4, _iget(all_data, "Num Steps_BEMF", 60));
    const double RPM = _fget(all_data, "Speed_RPM", 1000.0);

    const std::vector<std::string> phases = _get_phases(all_data);
    const double kw = _calc_winding_factor(all_data);
    const TurnsMap turns_map = _get_turns_per_phase(all_data);
    const double N_ref = reference_turns(phases, turns_map);
    const AirgapFlux gap = _calc_peak_airgap_flux(all_data);
    const double B_g = gap.B_g, Phi_p = gap.Phi_pole;

    const double p = static_cast<double>(pole_pairs(NumPoles));
    const double omega_m = RPM * 2.0 * pi / 60.0;
    const double omega_e = p * omega_m;
    // One electrical period in mechanical degrees: 4 poles give 180°, so 60 steps are 3° each.
    const double Total_Angle = 720.0 / nonzero(static_cast<double>(NumPoles), "NumPoles");
    const double Step_Angle = Total_Angle / static_cast<double>(NumSteps);
    // One sample more than the steps, so that the list closes the period at Total_Angle.
    const std::size_t count = static_cast<std::size_t>(NumSteps) + 1;
    const std::vector<double> offsets = phase_offsets(phases.size());

    std::vector<double> angles(count);
    for (std::size_t i = 0; i < count; ++i) angles[i] = static_cast<double>(i) * Step_Angle;

    std::vector<std::vector<double>> psi(phases.size()), emf(phases.size());
    for (double theta_deg : angles) {
        // Pole pairs turn the mechanical angle into the electrical one, so the sweep covers 2π
        // here.
        const double theta_e = p * (theta_deg * (pi / 180.0));
        for (std::size_t k = 0; k < phases.size(); ++k) {
            const double* n = turns_of(turns_map, phases[k]);
            // A phase without an entry of its own in the turns map takes the reference turns.
            const double psi_pk = (n ? *n : N_ref) * kw * Phi_p;
            psi[k].push_back(psi_pk * std::cos(theta_e + offsets[k]));
            // The voltage is -dψ/dt: differentiating cos(p·θ + offset) brings out omega_e and a
            // sine, so the voltage peaks where the linkage crosses zero.
            emf[k].push_back(omega_e * psi_pk * std::sin(theta_e + offsets[k]));
        }
    }

    Json flux = Json::object(), back = Json::object(), analysis = Json::object();
    for (std::size_t k = 0; k < phases.size(); ++k) {
        flux[phases[k]] = json_list(psi[k]);
        back[phases[k]] = json_list(emf[k]);
    }
    for (std::size_t k = 0; k < phases.size(); ++k) {
        double peak = 0.0;
        // This is the largest sample, not the formula's amplitude, so with few steps it can lie a
        // little below omega_e·psi_pk when no sample hits the crest.
        for (double e : emf[k]) peak = std::max(peak, std::fabs(e));
        // Dereferencing lo and hi needs a non-empty list, which count guarantees.
        const auto [lo, hi] = std::minmax_element(emf[k].begin(), emf[k].end());
        // Over the period's distinct steps: the last repeats the first.
        analysis[phases[k]] = Json{{"RMS_V", waveform::period_rms(emf[k], "the back-EMF")},
                                   {"Max_V", peak},
                                   {"Peak_to_Peak_V", *hi - *lo},
                                   {"THD_percent", 0.0}};
    }

    const IronDensities iron = _flux_densities(all_data, B_g);
    const GapDensityLists gap_lists = gap_density_lists(B_g, angles);
    // Stands for torque, which is zero in this model without current, and for the Bx, By and Bt
    // lists that the model does not resolve, at the same length as the angles.
    const std::vector<double> zeros(count, 0.0);

    Json params = Json::object();
    params["NumPoles"] = NumPoles;
    params["NumSteps"] = NumSteps;
    params["RPM"] = RPM;
    params["Total_Angle"] = Total_Angle;
    params["Step_Angle"] = Step_Angle;
    params["Inner_Outer"] = value_or(all_data, "Inner_Outer", "Inner Rotor");
    params["solver"] = "MEC";

    Json out = Json::object();
    out["simulation_parameters"] = params;
    out["angles_degrees"] = json_list(angles);
    out["flux_linkages_Wb"] = flux;
    out["torque_Nm"] = json_list(zeros);
    out["back_emf_V"] = back;
    out["back_emf_analysis"] = analysis;
    out["core_loss_NL"] = core_loss_entry(all_data, iron.Bs_tooth, iron.Bs_yoke, iron.Br_yoke, RPM, static_cast<double>(NumPoles));
    out["magnet_loss_NL"] = magnet_loss_entry(all_data, B_g, RPM, static_cast<double>(NumPoles));
    out["Bn_NL"] = json_list(gap_lists.Bn);
    // The RMS of a sine with amplitude B_g; Bmag_avg_NL below carries the same value.
    out["Bn_rms_NL"] = B_g / std::sqrt(2.0);
    out["Bmax_NL"] = B_g;
    out["Bs_tooth_NL"] = iron.Bs_tooth;
    out["Bs_yoke_NL"] = iron.Bs_yoke;
    out["Br_yoke_NL"] = iron.Br_yoke;
    out["Bx_NL"] = json_list(zeros);
    out["By_NL"] = json_list(zeros);
    out["Bt_NL"] = json_list(zeros);
    out["Bmag_NL"] = json_list(gap_lists.Bmag);
    out["Bt_rms_NL"] = 0.0;
    out["Bmag_avg_NL"] = B_g / std::sqrt(2.0);
    return out;
}

}  // namespace analytic::mec
