/*
 * Computes one loaded operating point from closed formulas and samples it over one electrical
 * period. The current split (Id, Iq) comes first and feeds the average torque, the phase currents
 * and the copper loss; the air-gap result feeds the flux linkages, the iron densities and the
 * magnet loss. Every list in the record has NumSteps entries, and index k means the same rotor
 * angle in each of them. The per-phase objects are keyed by the names from the winding table,
 * whose order also decides each phase's electrical offset.
 */
#include "core/analytic/pmsm/torque_ripple.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include "core/analytic/pmsm/airgap.hpp"
#include "core/analytic/pmsm/dq_model.hpp"
#include "core/analytic/pmsm/inputs.hpp"
#include "core/analytic/pmsm/iron.hpp"
#include "core/analytic/pmsm/loss_entries.hpp"
#include "core/analytic/pmsm/resistance.hpp"
#include "core/analytic/pmsm/series.hpp"
#include "core/analytic/pmsm/winding.hpp"
#include "core/waveform/period_samples.hpp"

namespace analytic::mec {

Json _calc_torque_ripple(const Json& all_data, double psi_pm, double Ld, double Lq, std::int64_t p) {
    using std::numbers::pi;
    const std::int64_t NumPoles = _iget(all_data, "NumPoles", 4);
    const std::int64_t NumSlots = _iget(all_data, "NumSlots", 12);
    // Four steps are the minimum: three distinct rotor positions plus the end point that repeats
    // the first.
    const std::int64_t NumSteps = std::max<std::int64_t>(4, _iget(all_data, "Num Steps_TorqueSim", 30));
    const double RPM = _fget(all_data, "Speed_RPM", 1000.0);
    const double I_max = _fget(all_data, "Current (A)", 1.0);
    const Json drive_method = value_or(all_data, "Drive_Method", "MTPA");
    // Only reported in this record. The turns map has already divided by the same value, read from
    // the same two keys, so dividing by it again here would count the paths twice.
    const std::int64_t pp =
        std::max<std::int64_t>(1, _iget(all_data, "Parallel_Paths", _iget(all_data, "parallel_paths", 1)));

    const double R_phase = _get_resistance_at_temp(all_data);
    const std::vector<std::string> phases = _get_phases(all_data);
    const double kw = _calc_winding_factor(all_data);
    const TurnsMap turns_map = _get_turns_per_phase(all_data);
    const AirgapFlux gap = _calc_peak_airgap_flux(all_data);
    const double pd = static_cast<double>(p);

    double Id = 0.0, Iq = I_max;
    if (drive_method.is_string() && drive_method.get_ref<const std::string&>() == "MTPA") {
        const MtpaPoint m = _mtpa_search(I_max, pd, psi_pm, Ld, Lq);
        Id = m.Id;
        Iq = m.Iq;
    }
    const double T_avg = _dq_torque(pd, psi_pm, Ld, Lq, Id, Iq);

    // Mechanical degrees of one electrical period, 360 / (NumPoles / 2). Four poles give 180°, and
    // 30 steps then lie 180 / 29 ≈ 6.21° apart, because both ends belong to the axis.
    const double Total_Angle = 720.0 / nonzero(static_cast<double>(NumPoles), "NumPoles");
    const double Step_Angle = Total_Angle / static_cast<double>(std::max<std::int64_t>(1, NumSteps - 1));
    const std::size_t count = static_cast<std::size_t>(NumSteps);
    std::vector<double> angles(count);
    for (std::size_t k = 0; k < count; ++k) angles[k] = static_cast<double>(k) * Step_Angle;

    // Cogging periods per revolution: the least common multiple of poles and slots.
    const std::int64_t LCM_QP = (NumPoles * NumSlots) / std::gcd(NumPoles, std::max<std::int64_t>(1, NumSlots));
    // Both ripple amplitudes follow |T_avg|, so a point without average torque has a flat curve.
    // For 4 poles and 12 slots LCM_QP is 48 / 4 = 12, which puts six cogging periods on the 180°
    // axis. With 0 slots it is 0 and the cogging sine vanishes.
    const double T_cog_pk = 0.02 * std::fabs(T_avg);
    const double T_rel_pk = 0.01 * std::fabs(T_avg);
    std::vector<double> torque(count);
    for (std::size_t k = 0; k < count; ++k) {
        const double r = angles[k] * (pi / 180.0);
        // LCM_QP is a multiple of NumPoles, so the cogging sine completes whole periods over the
        // axis. The second term does so too, twice, when p is half of NumPoles. The mean over the
        // period relies on this closure.
        torque[k] = T_avg + T_cog_pk * std::sin(static_cast<double>(LCM_QP) * r) + T_rel_pk * std::sin(2.0 * pd * r);
    }
    // Over the period's distinct steps: the last repeats the first.
    const double average = waveform::period_mean(torque, "the torque");
    // Ripple is peak to peak in percent of the mean; a zero mean yields 0 instead of a division by
    // zero. At T_avg = 10 Nm the two sines span at most 2·(0.2 + 0.1) = 0.6 Nm, so the ripple is
    // at most 6 %.
    const auto [lo, hi] = std::minmax_element(torque.begin(), torque.end());
    const double ripple = average != 0.0 ? (*hi - *lo) / std::fabs(average) * 100.0 : 0.0;

    const std::vector<double> offsets = phase_offsets(phases.size());
    std::vector<std::vector<double>> psi(phases.size()), current(phases.size());
    for (double theta : angles) {
        const double te = pd * (theta * (pi / 180.0));
        for (std::size_t k = 0; k < phases.size(); ++k) {
            const double* n = turns_of(turns_map, phases[k]);
            // Both the phase list and the turns map are built from _get_phases, so the lookup
            // normally succeeds; 100 turns stand in for a phase the map lacks.
            const double psi_p = (n ? *n : 100.0) * kw * gap.Phi_pole;
            psi[k].push_back(psi_p * std::cos(te + offsets[k]));
            // Inverse Park transform with amplitudes kept: the phase peak is √(Id² + Iq²). With Id
            // = 0 the current is Iq·cos(te + offset + 90°), a quarter period ahead of the flux
            // linkage above.
            current[k].push_back(Id * std::cos(te + offsets[k]) - Iq * std::sin(te + offsets[k]));
        }
    }
    Json currents = Json::object(), flux = Json::object();
    for (std::size_t k = 0; k < phases.size(); ++k) {
        currents[phases[k]] = json_list(current[k]);
        flux[phases[k]] = json_list(psi[k]);
    }

    // Amplitude currents: half of I² is the square of the RMS value.
    const double P_cu_ph = 0.5 * (Id * Id + Iq * Iq) * R_phase;
    // At 10 A and 0.1 Ω each phase loses 0.5·100·0.1 = 5 W, and three phases lose 15 W.
    const double P_cu_tot = static_cast<double>(phases.size()) * P_cu_ph;
    Json per_phase = Json::object();
    for (const std::string& ph : phases) per_phase[ph] = P_cu_ph;
    Json copper = Json::object();
    copper["R_dc_per_phase_Ohm"] = R_phase;
    // No frequency effect is modelled: the AC and effective resistances repeat the
    // temperature-corrected value, which matches k_ac = 1.
    copper["R_ac_per_phase_Ohm"] = R_phase;
    copper["k_ac"] = 1.0;
    copper["R_eff_per_phase_Ohm"] = R_phase;
    copper["parallel_paths"] = pp;
    copper["avg_total_copper_loss_W"] = P_cu_tot;
    // Constant d-q currents give the same total loss at each step, so the per-step list is one
    // value repeated.
    copper["per_step_total_copper_loss_W"] = json_list(std::vector<double>(count, P_cu_tot));
    copper["per_phase_avg_copper_loss_W"] = per_phase;

    const IronDensities iron = _flux_densities(all_data, gap.B_g);
    // The load raises the tooth density by 5 %; the yokes stay at no load.
    const Json core = core_loss_entry(all_data, iron.Bs_tooth * 1.05, iron.Bs_yoke, iron.Br_yoke, RPM,
                                      static_cast<double>(NumPoles));
    const Json magnet = magnet_loss_entry(all_data, gap.B_g, RPM, static_cast<double>(NumPoles));

    const GapDensityLists gap_lists = gap_density_lists(gap.B_g, angles);
    // The model yields only the normal component. The other density lists are filled with zeros at
    // full length so that they stay aligned with the angles.
    const std::vector<double> zeros(count, 0.0);

    Json params = Json::object();
    params["NumPoles"] = NumPoles;
    params["NumSteps"] = NumSteps;
    params["RPM"] = RPM;
    params["Total_Angle"] = Total_Angle;
    params["Step_Angle"] = Step_Angle;
    params["Inner_Outer"] = value_or(all_data, "Inner_Outer", "Inner Rotor");
    params["Drive_Method"] = drive_method;
    params["parallel_paths"] = pp;
    params["solver"] = "MEC";

    Json out = Json::object();
    out["simulation_parameters"] = params;
    out["angles_degrees"] = json_list(angles);
    out["phase_currents_A"] = currents;
    out["flux_linkages_Wb"] = flux;
    out["torque_Nm"] = json_list(torque);
    out["torque_statistics"] = Json{{"average_Nm", average}, {"maximum_Nm", *hi}, {"minimum_Nm", *lo}, {"ripple_percent", ripple}};
    out["copper_loss"] = copper;
    out["core_loss_L"] = core;
    out["magnet_loss_L"] = magnet;
    out["Bn_rms_L"] = gap.B_g / std::sqrt(2.0);
    out["Bmax_L"] = gap.B_g;
    out["Bs_tooth_L"] = iron.Bs_tooth;
    out["Bs_yoke_L"] = iron.Bs_yoke;
    out["Br_yoke_L"] = iron.Br_yoke;
    out["Bx_L"] = json_list(zeros);
    out["By_L"] = json_list(zeros);
    out["Bn_L"] = json_list(gap_lists.Bn);
    out["Bt_L"] = json_list(zeros);
    out["Bmag_L"] = json_list(gap_lists.Bmag);
    out["Bt_rms_L"] = 0.0;
    out["Bmag_avg_L"] = gap.B_g / std::sqrt(2.0);
    return out;
}

}  // namespace analytic::mec
