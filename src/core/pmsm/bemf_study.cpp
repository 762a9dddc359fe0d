/*
 * Turns the rotor through one electrical period without current, solves the field at each step and
 * derives the back-EMF, its metrics, losses and force spectrum from the readings. getbemf fills a
 * BemfRun step by step, and bemf_record then builds the result from it while the last solution is
 * still loaded. The back-EMF is the slope of the flux linkage ψ times the speed. The slope comes
 * from harmonics when ψ closes on itself over the period, and from finite differences otherwise;
 * the waveform, the metrics and the fundamental apply the same test, spectral().
 */
#include "core/pmsm/bemf_study.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <numeric>
#include <stdexcept>

#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/families.hpp"
#include "core/pmsm/periodic_series.hpp"
#include "core/pmsm/study_record_marks.hpp"
#include "core/pmsm/switches.hpp"
#include "core/waveform/period_samples.hpp"

namespace pmsm {

namespace {

// Must run before getbemf derives its angles, which divide by both counts.
void refuse_setup(std::int64_t NumPoles, std::int64_t NumSteps, double RPM) {
    if (NumPoles == 0) throw std::invalid_argument("NumPoles is 0: the electrical period 720/NumPoles is undefined");
    if (NumSteps <= 0)
        throw std::invalid_argument("Num Steps_BEMF must be at least 1, not " + std::to_string(NumSteps));
    if (!std::isfinite(RPM))
        throw std::invalid_argument("the speed " + infra::format_real(RPM) + " rpm is not a number");
}

}  // namespace

// The tag ends every key, so with "NL" the normal component is stored as Bn_NL.
void put_flux_densities(Json& r, const StudyFlux& f, const std::string& tag) {
    r["Bx_" + tag] = json_of(f.gap.Bx);
    r["By_" + tag] = json_of(f.gap.By);
    r["Bn_" + tag] = json_of(f.gap.Bn);
    r["Bt_" + tag] = json_of(f.gap.Bt);
    r["Bmag_" + tag] = json_of(f.gap.Bmag);
    r["Bn_rms_" + tag] = f.gap.Bn_rms;
    r["Bt_rms_" + tag] = f.gap.Bt_rms;
    r["Bmag_avg_" + tag] = f.gap.Bmag_avg;
    r["Bmax_" + tag] = f.gap.Bmax;
    r["Bs_tooth_" + tag] = f.iron.Bs_tooth;
    r["Bs_yoke_" + tag] = f.iron.Bs_yoke;
    r["Br_yoke_" + tag] = f.iron.Br_yoke;
}

StudyFlux sample_study_flux(const Json& all_data, const std::string& filename) {
    StudyFlux f;
    f.gap = get_ag_fluxdensity(all_data, filename);
    f.iron = get_stator_rotor_fluxdensity(all_data, filename);
    return f;
}

// Total harmonic distortion in percent from a direct DFT. The signal must be one period without
// the repeated end sample, which would smear the harmonics. The reference is the largest harmonic,
// not necessarily the first: amplitudes 10, 3 and 4 give sqrt(9 + 16)/10 = 50 %.
double calculate_thd(const std::vector<double>& signal) {
    const std::size_t n = signal.size();
    if (n < 3) return 0.0;
    // Bins 0 to n/2 - 1, so for an even n the Nyquist bin is left out. At least four samples are
    // needed to reach bin 1; fewer give 0.
    const std::size_t bins = n / 2;
    if (bins < 2) return 0.0;
    std::vector<double> a(bins);
    for (std::size_t m = 0; m < bins; ++m) {
        double re = 0.0, im = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            // (j·m) mod N keeps the twiddle angle small and exact.
            const double phi = 2.0 * std::numbers::pi * static_cast<double>((j * m) % n) / static_cast<double>(n);
            re += signal[j] * std::cos(phi);
            im -= signal[j] * std::sin(phi);
        }
        // Scaled so that a sine of peak A reads A. Bin 0, the mean, comes out doubled, but the
        // sums below start at 1.
        a[m] = std::hypot(re, im) * 2.0 / static_cast<double>(n);
    }
    std::size_t m1 = 1;
    for (std::size_t m = 2; m < bins; ++m)
        if (a[m] > a[m1]) m1 = m;
    // A waveform that is practically zero has no distortion, instead of a ratio of rounding
    // errors.
    if (a[m1] <= 1e-10) return 0.0;
    double distortion = 0.0;
    for (std::size_t m = 1; m < bins; ++m)
        if (m != m1) distortion += a[m] * a[m];
    return std::sqrt(distortion) / a[m1] * 100.0;
}

namespace {

// Spectral differentiation needs a period of at least three distinct samples that closes:
// the last sample back at the first within a hundredth of the swing (a mesh that is not
// symmetric about the rotor leaves a little), else the positions are no period of ψ.
bool spectral(const std::vector<double>& psi, bool whole_period) {
    if (!whole_period || psi.size() < 4) return false;
    const auto [lo, hi] = std::minmax_element(psi.begin(), psi.end());
    // With a swing of 0.2 Wb the ends may differ by 0.002 Wb. A constant ψ passes, since both
    // sides are 0.
    return std::fabs(psi.back() - psi.front()) <= 1e-2 * (*hi - *lo);
}

// e must hold at least one sample, because the extreme iterators are dereferenced. Max_V is the
// largest absolute value, while Peak_to_Peak_V spans the signed extremes.
Json metrics_record(double rms, const std::vector<double>& e, double thd) {
    double peak = 0.0;
    for (const double x : e) peak = std::max(peak, std::fabs(x));
    const auto [lo, hi] = std::minmax_element(e.begin(), e.end());
    return Json{{"RMS_V", rms}, {"Max_V", peak}, {"Peak_to_Peak_V", *hi - *lo}, {"THD_percent", thd}};
}

std::vector<double> one_period(const std::vector<double>& x) { return waveform::distinct_samples(x); }

}  // namespace

// Works from the sampled waveform alone: the RMS takes the series as given, while the peak values
// and the THD use only its distinct samples.
Json calculate_back_emf_matrics(const std::vector<double>& back_emf, double, double, double) {
    if (back_emf.empty()) throw std::invalid_argument("an empty waveform has no metrics");
    const std::vector<double> period = one_period(back_emf);
    return metrics_record(waveform::period_rms(back_emf, "the back-EMF"), period, calculate_thd(period));
}

// When ψ closes, the RMS and the THD come from its harmonics and only the peak values from the
// sampled waveform. Otherwise everything is measured on the finite-difference waveform.
Json back_emf_metrics(const std::vector<double>& psi, double step_angle_deg, double deg_per_s) {
    if (psi.empty()) throw std::invalid_argument("an empty waveform has no metrics");
    if (!spectral(psi, true)) return calculate_back_emf_matrics(back_emf_of(psi, step_angle_deg, deg_per_s));
    const std::vector<double> period = one_period(psi);
    const Harmonics c = harmonics_of(period);
    // Harmonic k of ψ over the period N·step gives k·(2π/(N·step))·ω times its amplitude in e.
    const double w = 2 * std::numbers::pi / (static_cast<double>(period.size()) * step_angle_deg) * deg_per_s;
    std::vector<double> amp(c.size(), 0.0);
    double squares = 0.0;
    std::size_t fundamental = 1;
    for (std::size_t k = 1; k < c.size(); ++k) {
        // The absolute value lets a negative speed give the same metrics as a positive one.
        amp[k] = static_cast<double>(k) * std::fabs(w) * std::abs(c[k]);
        // Harmonics are orthogonal over a whole period, so each adds half its squared peak to the
        // mean square: peaks of 10 V and 2 V give 50 + 2 = 52, an RMS of 7.21 V.
        squares += amp[k] * amp[k] / 2;
        // As in calculate_thd, the reference is the strongest harmonic, which need not be k = 1.
        if (amp[k] > amp[fundamental]) fundamental = k;
    }
    double thd = 0.0;
    if (amp[fundamental] > 1e-10) {
        double distortion = 0.0;
        for (std::size_t k = 1; k < amp.size(); ++k)
            if (k != fundamental) distortion += amp[k] * amp[k];
        thd = std::sqrt(distortion) / amp[fundamental] * 100.0;
    }
    return metrics_record(std::sqrt(squares), one_period(back_emf_of(psi, step_angle_deg, deg_per_s)), thd);
}

// Here the fundamental is strictly harmonic 1, unlike the reference of the THD. Without a closed
// period there is no value, and bemf_record then leaves the phase out of its fundamentals.
std::optional<double> back_emf_fundamental_rms(const std::vector<double>& psi, double step_angle_deg,
                                               double deg_per_s) {
    if (!spectral(psi, true)) return std::nullopt;
    const std::vector<double> period = one_period(psi);
    const Harmonics c = harmonics_of(period);
    // Its own harmonic only below the period's Nyquist one: at three places or more.
    if (period.size() < 3 || c.size() < 2) return std::nullopt;
    const double w = 2 * std::numbers::pi / (static_cast<double>(period.size()) * step_angle_deg) * deg_per_s;
    return std::fabs(w) * std::abs(c[1]) / std::sqrt(2.0);
}

// Returns one value per sample of ψ, with the sign of its slope times the speed. Fewer than two
// samples have no slope and give zeros.
std::vector<double> back_emf_of(const std::vector<double>& psi, double step_angle_deg, double deg_per_s,
                                bool whole_period) {
    const std::size_t n = psi.size();
    std::vector<double> e(n, 0.0);
    if (n < 2) return e;
    if (spectral(psi, whole_period)) {
        // The closing sample is taken off first because the derivative treats its input as
        // periodic and would otherwise count the start twice; slope thus has n - 1 values.
        const std::vector<double> slope = spectral_derivative(one_period(psi));
        // d/dφ over the period's phase φ, φ = 2π·θ/(N·step).
        const double scale = 2 * std::numbers::pi / (static_cast<double>(n - 1) * step_angle_deg) * deg_per_s;
        for (std::size_t j = 0; j + 1 < n; ++j) e[j] = slope[j] * scale;
        // The end repeats the start exactly, even where ψ itself left a small gap.
        e[n - 1] = e[0];
        return e;
    }
    // One-sided differences at the two ends, central ones between. At 1° steps and 18000°/s, ψ =
    // 0, 0.01, 0.04 Wb gives 180, 360 and 540 V.
    for (std::size_t j = 0; j < n; ++j) {
        double slope;
        if (j == 0)
            slope = (psi[1] - psi[0]) / step_angle_deg;
        else if (j == n - 1)
            slope = (psi[n - 1] - psi[n - 2]) / step_angle_deg;
        else
            slope = (psi[j + 1] - psi[j - 1]) / (2 * step_angle_deg);
        e[j] = slope * deg_per_s;
    }
    return e;
}

// Returns an empty text when the steps suffice or the counts cannot be judged. For 48 slots and 8
// poles the lcm is 48, so a study spans 2 * 48/8 = 12 cogging periods of 7.50° and needs 96 steps;
// 60 steps give the warning with 5.0 per period.
std::string cogging_warning(std::int64_t slots, std::int64_t poles, std::int64_t steps) {
    constexpr std::int64_t kSamples = 8;
    // The upper limits keep the lcm, at most 10^10 here, and its multiples well inside 64 bits.
    if (slots <= 0 || poles <= 0 || steps <= 0 || slots > 100000 || poles > 100000) return {};
    // The electrical period 720/poles holds lcm(slots, poles)·2/poles cogging periods.
    const std::int64_t periods = 2 * std::lcm(slots, poles) / poles;
    if (steps >= kSamples * periods) return {};
    const double samples = static_cast<double>(steps) / static_cast<double>(periods);
    return "Cogging torque is read from " + std::to_string(steps) + " steps: " + infra::format_fixed(samples, 1) +
           " per cogging period of " + infra::format_fixed(360.0 / static_cast<double>(std::lcm(slots, poles)), 2) +
           "\u00b0 (360\u00b0/lcm(slots, poles)), fewer than the " + std::to_string(kSamples) +
           " its shape and peak-to-peak need; use at least " + std::to_string(kSamples * periods) + " steps.";
}

Json getbemf(const std::string& filename, std::int64_t NumPoles, std::int64_t NumSteps, const Json& SaveSteps,
             const Json& Inner_Outer, const Json& winding_table, double RPM, std::int64_t parallel_paths,
             const Json& all_data, const infra::StopCheck& stop_check_callback, infra::ProgressTracker* progress,
             const std::string& progress_prefix) {
    refuse_setup(NumPoles, NumSteps, RPM);
    BemfRun run;
    run.filename = filename;
    run.NumPoles = NumPoles;
    run.NumSteps = NumSteps;
    run.RPM = RPM;
    run.Inner_Outer = Inner_Outer;
    // Mechanical degrees of one electrical period: 8 poles give 90°, and 60 steps then give 1.5°
    // each.
    run.Total_Angle = 720.0 / static_cast<double>(NumPoles);
    run.Step_Angle = run.Total_Angle / static_cast<double>(NumSteps);
    run.phases = table_phases(winding_table);
    // Creates an empty series for each phase, so that the map has an entry for every name
    // bemf_record looks up.
    for (const auto& p : run.phases) run.flux_linkages[p];
    // Steps 0 … N are solved; without current the rotor side can take a position anywhere.
    run.samples = study_samples(all_data, "NVH_Enabled_BEMF", static_cast<int>(NumSteps),
                                static_cast<int>(NumSteps) + 1, false, false, true, 0);
    // The property of the SlidingBand boundary that the loop sets to the rotor angle; any value
    // other than "Inner Rotor" selects 11.
    const int band = Inner_Outer == "Inner Rotor" ? 10 : 11;
    const bool save_steps = truthy(SaveSteps);

    // Solves NumSteps + 1 positions: the last lies a full period after the first and supplies the
    // closing sample that spectral() tests.
    for (std::int64_t k = 0; k <= NumSteps; ++k) {
        // Leaves by an exception, so a stopped study returns no partial record.
        infra::throw_if_stopped(stop_check_callback);
        // Computed from k rather than summed step by step, so rounding errors do not build up over
        // the period.
        const double angle = static_cast<double>(k) * run.Step_Angle;
        // The order is fixed: the angle must be set before the solve, and the solution loaded
        // before the readings below.
        femm::mi_modifyboundprop("SlidingBand", band, angle);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        if (progress)
            progress->tick(progress_prefix + "Back-EMF \u2014 step " + std::to_string(k + 1) + "/" +
                           std::to_string(NumSteps + 1));
        run.angles.push_back(angle);
        // The linkages, torque and samples all belong to the solution just loaded, so they are
        // read before any extra positions are solved.
        for (const auto& p : run.phases) run.flux_linkages[p].push_back(phase_flux_linkage(p, parallel_paths));
        run.torques.push_back(femm::mo_gapintegral("SlidingBand", 0));
        run.samples.sample_step(all_data, k, "NL");
        if (save_steps) {
            femm::mi_saveas(step_copy_name(filename, "_BEMF_step", k));
            // Saving renames the document; the study goes on under its own name.
            femm::mi_saveas(filename);
        }
        // Before the last step, whose solution the flux-density samplings read.
        if (k < NumSteps && run.samples.extras_due())
            solve_extra_positions(run.samples, k, band, [](double) {}, "NL", stop_check_callback, progress,
                                  progress_prefix + "Back-EMF");
    }
    return bemf_record(all_data, run);
}

Json bemf_record(const Json& all_data, const BemfRun& run) {
    // Mechanical degrees per second: 3000 rpm is 18000.
    const double deg_per_s = run.RPM * 360 / 60;
    Json back_emf = Json::object(), analysis = Json::object();
    for (const auto& p : run.phases) {
        const std::vector<double>& psi = run.flux_linkages.at(p);
        back_emf[p] = json_of(back_emf_of(psi, run.Step_Angle, deg_per_s));
        analysis[p] = back_emf_metrics(psi, run.Step_Angle, deg_per_s);
    }
    const double poles = static_cast<double>(run.NumPoles);
    Json core = core_loss_section(all_data, run.samples, run.RPM, poles, run.angles, "NL");
    Json magnet = magnet_loss_section(all_data, run.samples, run.RPM, poles, "NL");
    Json nvh = nvh_section(run.samples, run.RPM, poles, "NL");
    // Reads the field solution instead of the stored series, so nothing may solve another position
    // between the end of the loop and this call.
    const StudyFlux f = run.sample_flux(all_data, run.filename);

    Json r = Json::object();
    r["simulation_parameters"] = Json{{"filename", run.filename},
                                      {"NumPoles", run.NumPoles},
                                      {"NumSteps", run.NumSteps},
                                      {"RPM", run.RPM},
                                      {"Total_Angle", run.Total_Angle},
                                      {"Step_Angle", run.Step_Angle},
                                      {"Inner_Outer", run.Inner_Outer},
                                      {"CoreLoss_Enabled", run.samples.core_loss_enabled},
                                      {"MagnetEddyLoss_Enabled", run.samples.magnet_loss_enabled},
                                      {"Pfw_W", friction_windage_entry(all_data, run.RPM)}};
    r["angles_degrees"] = json_of(run.angles);
    r["flux_linkages_Wb"] = phase_series_json(run.phases, run.flux_linkages);
    r["torque_Nm"] = json_of(run.torques);
    r["back_emf_V"] = std::move(back_emf);
    r["back_emf_analysis"] = std::move(analysis);
    r["core_loss_NL"] = std::move(core);
    r["magnet_loss_NL"] = std::move(magnet);
    r["nvh_NL"] = std::move(nvh);
    put_flux_densities(r, f, "NL");
    Json warnings = Json::array();
    // A slot count of 0, the default asked for here, makes cogging_warning return nothing.
    const std::string cogging =
        cogging_warning(modelprep::_iget(all_data, "NumSlots", 0), run.NumPoles, run.NumSteps);
    if (!cogging.empty()) {
        print_line("[BEMF] Warning: " + cogging);
        warnings.push_back(cogging);
    }
    // A switched-reluctance motor's figures follow its strokes, not these orders.
    StudyGrid grid;
    grid.most_steps = inputs::most_study_steps(all_data, inputs::pm::bemf_steps);
    grid.stator_fold = run.samples.stator_fold;
    // Holds only the phases whose ψ closed over the period, so it may have fewer entries than
    // run.phases, or none.
    std::map<std::string, double> fundamentals;
    for (const auto& p : run.phases)
        if (const auto e1 = back_emf_fundamental_rms(run.flux_linkages.at(p), run.Step_Angle, deg_per_s))
            fundamentals[p] = *e1;
    // Takes the record itself, so it runs once the sections above are in place. The warnings are
    // stored after it so that its lines are among them.
    if (!switched_reluctance_family(all_data))
        for (const std::string& line :
             mark_bemf_record(r, study_orders(all_data, run.NumPoles, false), grid, run.NumSteps, fundamentals)) {
            print_line("[BEMF] Warning: " + line);
            warnings.push_back(line);
        }
    r["warnings"] = std::move(warnings);
    return r;
}

}  // namespace pmsm
