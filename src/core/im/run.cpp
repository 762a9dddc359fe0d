/*
 * Runs the induction-motor simulation from the design data to the written record. After a
 * single-phase design has been handed off, precomp carries results from stage to stage: Stage 1
 * creates it, Stage 2 and the iron-loss pass may add to it, and the rotor and torque stages read
 * it. In parallel, master collects one section per stage, holding either its result or an error
 * form, and is what gets saved and returned. A failure in Stage 1 or 2 ends the run, while a
 * failed rotor stage is replaced by a skin-effect table so that the torque curve can still be
 * computed. The stages are called through RunStages, so their order and error handling here do not
 * depend on which functions are plugged in.
 */
#include "core/im/run.hpp"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <stdexcept>

#include "core/im/console_text.hpp"
#include "core/im/context.hpp"
#include "core/im/im_materials.hpp"
#include "core/im/inputs.hpp"
#include "core/im/iron_loss.hpp"
#include "core/im/magnetising.hpp"
#include "core/im/material_weights.hpp"
#include "core/im/no_load_point.hpp"
#include "core/im/precompute.hpp"
#include "core/im/record.hpp"
#include "core/im/record_fields.hpp"
#include "core/im/results_file.hpp"
#include "core/im/run_checks.hpp"
#include "core/im/run_support.hpp"
#include "core/im/saturation_map.hpp"
#include "core/im/single_phase/run_1ph.hpp"
#include "core/im/summary.hpp"
#include "core/infra/progress.hpp"
#include "core/infra/simlog.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/readers.hpp"
#include "fem/text/excerpt.hpp"

namespace im {

namespace {

using infra::format_fixed;



// The iron losses of Stage 2's rated solution, into `precomp` for Stage 4.
void iron_loss_pass(const Json& all_data, Json& precomp, const Json& stage2, const RunStages& stages) {
    // Iron loss is optional to the run: an exception in this block becomes a logged warning and
    // the stages after it still run. Nothing is stored in precomp until stages.iron_loss has
    // returned.
    try {
        const Json lib = _load_mat_lib();
        const std::string steel = trimmed(stator_steel_name(all_data));
        const Json props = _get_steel_props(steel, lib);
        const double slip_rated = optional_number(sub_map(precomp, "skin_rated"), "slip_rated", 0.04);
        const double f_line = required_number(precomp, "f_s");
        // Rotor iron sees the slip frequency, not the line frequency. With the default slip of
        // 0.04 and a 50 Hz line this is 2 Hz.
        const double f_rotor = slip_rated * f_line;
        // Corelength is in millimetres and the loss pass takes metres, so the default of 100
        // becomes 0.1.
        const double L_core = _fget(all_data, "Corelength", 100.0) * 0.001;
        const Json r = stages.iron_loss(stage2.value("ans_path", Json()), props, L_core, {1}, {2}, f_line, f_rotor);
        precomp["P_iron_stator_W"] = r.at("P_iron_stator_W");
        precomp["P_iron_rotor_W_rated"] = r.at("P_iron_rotor_W");
        precomp["f_rotor_rated_Hz"] = f_rotor;
        precomp["iron_loss_props"] = props;
        precomp["rotor_iron_B_rms_T"] = r.at("rotor_B_rms_T");
        precomp["rotor_iron_mass_kg"] = r.at("rotor_mass_kg");
        // This entry is copied only when the loss pass supplies it, so a reader of precomp must
        // allow for its absence.
        if (r.contains("rotor_loss_sums")) precomp["rotor_iron_loss_sums"] = r.at("rotor_loss_sums");
        say("[IronLoss 3ph] P_stator=" + format_fixed(r.at("P_iron_stator_W").get<double>(), 1) +
            " W  P_rotor_rated=" + format_fixed(r.at("P_iron_rotor_W").get<double>(), 1) + " W  f_rotor_base=" +
            format_fixed(f_rotor, 2) + " Hz  (mat='" + fem::text::excerpt(steel) + "' k_h=" + infra::plain_form(props.at("k_h")) +
            " k_e=" + infra::format_sci(props.at("k_e").get<double>(), 2) + ")");
    } catch (const std::exception& e) {
        say(std::string("[IronLoss 3ph] WARNING: iron-loss precompute failed (") + e.what() +
            ") — Stage 4 will fall back to legacy _compute_core_loss");
    }
}

// Formats a number with an explicit sign: 2.5 at one decimal gives +2.5. The sign is taken from x
// itself and not from the rounded text, and signbit also counts -0.0 as negative, so that value
// gets no plus.
std::string signed_fixed(double x, int decimals) {
    std::string t = format_fixed(x, decimals);
    return std::signbit(x) ? t : "+" + t;
}

// The equivalent-circuit parameters beside the outside tool's benchmark values (debug).
void parameter_table(const Json& precomp) {
    // Leaving here keeps a normal run from doing any of the lookups below, which serve only the
    // printout.
    if (!simlog::debug_enabled()) return;
    const double f_s = required_number(precomp, "f_s"), w = 2.0 * std::numbers::pi * f_s;
    const double R_s = required_number(precomp, "R_s"), L_ls = required_number(precomp, "L_ls");
    const double L_lr = required_number(precomp, "L_lr"), R_r = required_number(precomp, "R_r_ref");
    // The rated value wins, then Lm_FEMM, and 0 stands in when neither is present.
    const double Lm = optional_number(precomp, "Lm_rated", optional_number(precomp, "Lm_FEMM", 0.0));
    const Json& rr = sub_map(precomp, "rotor_resistance");
    const std::string hz = format_fixed(f_s, 0);
    simlog::debug("\n[SimulateIM] ── Pre-Stage 4: Equivalent-Circuit Parameter Table ──");
    simlog::debug("  " + ljust("Parameter", 25) + "  " + rjust("Computed", 12) + "  " + rjust("Veldaro", 12) + "  " +
                  rjust("%err", 7));
    const std::string divider = "  -------------------------  ------------  ------------  -------";
    simlog::debug(divider);
    // One compared row. The shown pair is in display units at the given decimals, while the SI
    // pair feeds the percentage; both pairs must describe the same quantity, as 16.24 mH and
    // 0.01624 H do.
    struct Compared {
        std::string label;
        double shown, ref_shown, si, ref_si;
        int decimals;
    };
    // The reference reactances are worked out at this design's own line frequency, so an X row has
    // the same percentage error as its inductance row. At 50 Hz, w is about 314.16 and the X_ls
    // reference is about 5.10 Ω.
    const Compared rows[] = {
        {"R_s (Ω)", R_s, 3.502, R_s, 3.502, 6},
        {"L_ls (mH)", L_ls * 1000, 16.24, L_ls, 0.01624, 4},
        {"Lm (mH)", Lm * 1000, 598.8, Lm, 0.5988, 4},
        {"L_lr (mH)", L_lr * 1000, 20.18, L_lr, 0.02018, 4},
        {"R_r_DC referred (Ω)", R_r, 0.967, R_r, 0.967, 6},
        {"X_ls @" + hz + "Hz (Ω)", w * L_ls, w * 0.01624, w * L_ls, w * 0.01624, 4},
        {"X_m  @" + hz + "Hz (Ω)", w * Lm, w * 0.5988, w * Lm, w * 0.5988, 4},
        {"X_lr @" + hz + "Hz (Ω)", w * L_lr, w * 0.02018, w * L_lr, w * 0.02018, 4},
    };
    for (const Compared& r : rows)
        simlog::debug("  " + ljust(r.label, 25) + "  " + rjust(format_fixed(r.shown, r.decimals), 12) + "  " +
                      rjust(format_fixed(r.ref_shown, r.decimals), 12) + "  " +
                      rjust(signed_fixed(_pct(r.si, r.ref_si), 2), 7));
    simlog::debug(divider);
    // Rows without a benchmark value fill the last two columns with dashes to keep the table
    // aligned.
    const auto info = [](const std::string& label, const std::string& value) {
        simlog::debug("  " + ljust(label, 25) + "  " + rjust(value, 12) + "  " + rjust("---", 12) + "  " + rjust("---", 7));
    };
    const auto whole = [&](const char* key) { return infra::plain_form(precomp.at(key)); };
    info("N_s", whole("N_s"));
    info("k_ws", format_fixed(required_number(precomp, "k_ws"), 4));
    info("p (pole pairs)", whole("p"));
    info("N_r (rotor slots)", whole("N_r"));
    info("A_bar (mm²)", format_fixed(optional_number(rr, "A_bar_mm2", std::nan("")), 4));
    // A missing resistance defaults to NaN, which stays NaN through the scaling to µΩ and so
    // cannot be mistaken for a real zero.
    info("R_bar_DC (µΩ)", format_fixed(optional_number(rr, "R_bar_DC", std::nan("")) * 1e6, 4));
    info("R_end (µΩ)", format_fixed(optional_number(rr, "R_end", std::nan("")) * 1e6, 4));
    simlog::debug("");
}

}  // namespace

RunStages default_stages() {
    RunStages s;
    s.single_phase = [](Json& all_data, const infra::ProgressCallback& progress, const std::string& output_dir,
                        const infra::StopCheck& stop) { return _SimulateIM_1ph(all_data, progress, output_dir, stop); };
    s.material_weights = materialweightIM;
    s.precompute = precompute_all;
    s.saturation_map = MagnetostaticLmMap;
    s.iron_loss = _iron_loss_rotating_field;  // Stage 2 saves A at its peak, B and C at −½
    s.rotor_params = HarmonicRotorParams;
    s.torque_slip = EquivalentCircuitCurve;
    return s;
}

// Splits the DC resistance and leakage into an end-ring part and a slot part, and applies the skin
// factors to the slot part alone, since the rings lie outside the slots. With R_DC 1.0, a ring
// share of 0.2 and k_r 1.5, the result is 0.8 · 1.5 + 0.2 = 1.4.
RotorCurves analytical_rotor_fallback(const Json& all_data, const Json& precomp) {
    const double f_s = required_number(precomp, "f_s");
    const double R_DC = required_number(precomp, "R_r_ref"), L_DC = required_number(precomp, "L_lr");
    const EndRing ring = end_ring_terms(precomp);
    const double R_ring = ring.R, L_ring = ring.L;
    const double L_slot = L_DC - L_ring;

    // The curves start at 0 Hz with the unscaled DC values, so slip frequencies below the first
    // row (0.25 Hz on a 50 Hz line) interpolate towards DC.
    std::vector<double> f{0.0}, R{R_DC}, L{L_DC};
    std::vector<RotorRow> rows;
    const double nan = std::nan("");
    // The slips ascend, which keeps the frequencies in f ascending behind the 0 Hz point; a new
    // slip must be inserted in order.
    for (const double s : {0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.35, 0.5, 0.7, 0.85, 1.0}) {
        const auto [k_r, k_x] = skin_effect_factors(s, all_data);
        // The row is filled by position, so it depends on the field order of RotorRow. The NaNs
        // mark the current, bar loss, impedance and torque that only a field solve could give.
        RotorRow r{s, s * f_s, nan, nan, nan, nan, (R_DC - R_ring) * k_r + R_ring, L_slot * k_x + L_ring, nan,
                   "FALLBACK"};
        rows.push_back(r);
        f.push_back(r.f_slip);
        R.push_back(r.R_r);
        L.push_back(r.L_lr);
    }
    const std::string n = std::to_string(rows.size());
    say("[Stage 3] FEA points used: 0 / " + n + " (fallback: " + n + ")");
    say("  " + rjust("s", 6) + "  " + rjust("f_Hz", 7) + "  " + rjust("R_r_mOhm", 10) + "  " + rjust("L_lr_uH", 9) +
        "  " + rjust("k_r_eff", 8) + "  source");
    for (const RotorRow& r : rows)
        say("  " + rjust(format_fixed(r.s, 3), 6) + "  " + rjust(format_fixed(r.f_slip, 2), 7) + "  " +
            rjust(format_fixed(r.R_r * 1000.0, 4), 10) + "  " + rjust(format_fixed(r.L_lr * 1e6, 3), 9) + "  " +
            rjust(format_fixed(R_DC > 1e-15 ? r.R_r / R_DC : nan, 4), 8) + "  " + r.source);
    // Clamped ends hold the value at slip 1.0 for higher frequencies. The empty last member leaves
    // the bridges text blank.
    return {PiecewiseLinear(f, R, PiecewiseLinear::Ends::Clamp), PiecewiseLinear(f, L, PiecewiseLinear::Ends::Clamp),
            rows, {}};
}

Json SimulateIM(Json& all_data, const infra::ProgressCallback& progress_callback, const std::string& output_dir,
                const infra::StopCheck& stop_check_callback) {
    return SimulateIM(all_data, progress_callback, output_dir, stop_check_callback, default_stages());
}

Json SimulateIM(Json& all_data, const infra::ProgressCallback& progress_callback, const std::string& output_dir,
                const infra::StopCheck& stop_check_callback, const RunStages& stages) {
    // This branch comes before the three-phase checks and the record, so the single-phase run is
    // responsible for its own output. The inner test turns an unset function into a readable
    // message.
    if (infra::is_single_phase_im(all_data)) {
        if (!stages.single_phase)
            throw std::runtime_error("[SimulateIM] The single-phase induction-motor run is not part of this build.");
        return stages.single_phase(all_data, progress_callback, output_dir, stop_check_callback);
    }
    refuse_unrunnable(all_data);

    Json master = new_master(all_data);
    infra::ProgressTracker tracker(infra::count_im_femm_runs(all_data), progress_callback);
    const RunReporter reporter(stop_check_callback, tracker);
    // Captures master by reference, so each call saves the record as it stands at that moment.
    const auto write = [&] { _write_results(master, output_dir); };
    // The boundary reports stand outside the try blocks, so a stop raised by one goes to the
    // caller and is not recorded as a stage failure.
    reporter.report(0, 6, "Starting IM simulation");

    try {
        master["material_weights"] = stages.material_weights(all_data);
        complete_phase(master, "material_weights");
    } catch (const std::exception& e) {
        // Later stages do not use the weights, so the error is recorded and the run goes on.
        master["material_weights"] = bare_error(e.what());
    }
    reporter.report(1, 6, "Material weights done");

    Json precomp;
    try {
        // Of the three-phase stages only this one receives all_data as mutable; the others take it
        // as const and see any change made here.
        precomp = stages.precompute(all_data);
        // The flat copy is made now, so the iron-loss entries added to precomp later do not appear
        // in this section.
        master["precomputed"] = precomp_to_flat_dict(precomp);
        complete_phase(master, "analytical_precompute");
        say("[SimulateIM] Stage 1 (analytical precompute) complete");
    } catch (const std::exception& e) {
        print_trace("Stage 1 (analytical precompute)", e);
        master["precomputed"] = bare_error(e.what());
        write();
        return master;
    }
    reporter.report(2, 6, "Analytical pre-computation done");

    if (!_FEMM_AVAILABLE()) {
        say("[SimulateIM] FEMM not available — skipping Stages 2–3");
        master["lm_saturation_map"] = bare_error("femm not available");
        master["rotor_params"] = bare_error("femm not available");
        write();
        tracker.finalize("Done (no FEMM)");
        return master;
    }

    Json stage2;
    // The first matching handler wins, so the two specific exception types must stay ahead of
    // std::exception for a stop or a non-positive inductance to keep its own form in the record.
    try {
        stage2 = stages.saturation_map(all_data, precomp, tracker.child("Stage 2: Lm saturation map"),
                                       stop_check_callback);
        master["lm_saturation_map"] = saturation_section(stage2);
        complete_phase(master, "lm_saturation_map");
        say("[SimulateIM] Stage 2 (Lm saturation map) complete");
    } catch (const infra::SimulationAborted&) {
        master["lm_saturation_map"] = aborted_form();
        write();
        return master;
    } catch (const MagnetisingNotPositive& e) {
        print_trace("Stage 2 (Lm saturation map)", e);
        master["lm_saturation_map"] = stop_form(e.what(), kStoppedByMagnetising);
        write();
        tracker.finalize("Stopped: the magnetising inductance is not positive");
        return master;
    } catch (const std::exception& e) {
        print_trace("Stage 2 (Lm saturation map)", e);
        master["lm_saturation_map"] = error_form(e.what());
        write();
        return master;
    }
    reporter.report(3, 6, "Lm saturation map done");

    // Must follow Stage 2, whose ans_path it reads, and precede Stage 4, which uses the losses it
    // leaves in precomp. It catches its own failures and needs no handler here.
    iron_loss_pass(all_data, precomp, stage2, stages);

    RotorCurves curves;
    try {
        curves = stages.rotor_params(all_data, precomp, tracker.child("Stage 3: rotor R(f)/L(f)"), stop_check_callback);
        master["rotor_params"] = rotor_section(curves.rotor_table, required_number(precomp, "R_r_ref"),
                                               required_number(precomp, "L_lr"));
        // Added after the section is assigned, because that assignment replaces the whole
        // rotor_params value.
        if (!curves.bridges.empty()) master["rotor_params"]["bridges"] = curves.bridges;
        complete_phase(master, "rotor_params");
        say("[SimulateIM] Stage 3 (harmonic rotor params) complete");
    } catch (const infra::SimulationAborted&) {
        master["rotor_params"] = aborted_form();
        write();
        return master;
    } catch (const std::exception& e) {
        print_trace("Stage 3 (harmonic rotor params)", e);
        say("[SimulateIM] Stage 3 failed — building analytical skin-model fallback table");
        const std::string error = e.what();
        // The substitute has the same form as the real result, so Stage 4 runs unchanged. The
        // section keeps the error text, and the phase is not marked complete.
        curves = analytical_rotor_fallback(all_data, precomp);
        master["rotor_params"] = rotor_section(curves.rotor_table, required_number(precomp, "R_r_ref"),
                                               required_number(precomp, "L_lr"), error);
    }
    reporter.report(4, 6, "Rotor params done");

    parameter_table(precomp);

    try {
        // Stage 4 has no stop-check argument; the reporter's callback is its only link to the
        // run's control.
        const TorqueSlip ts = stages.torque_slip(all_data, precomp, curves.R_r_curve, curves.L_lr_curve,
                                                 reporter.stage4_callback());
        const Json ec = equivalent_circuit_block(precomp, curves);
        master["results"] = results_block(ts, ec);
        master["equivalent_circuit"] = ec;
        complete_phase(master, "ts_curve");
        say("[SimulateIM] Stage 4 (T-s curve) complete");
    } catch (const infra::SimulationAborted&) {
        master["results"] = aborted_form();
        write();
        return master;
    } catch (const std::exception& e) {
        print_trace("Stage 4 (T-s curve)", e);
        // Unlike the abort case there is no return here, so the earlier sections are still written
        // and summarised.
        master["results"] = error_form(e.what());
    }

    // This last boundary comes before the write, so a stop seen here leaves the record unsaved.
    reporter.report(5, 6, "T-s curve done");
    write();
    tracker.finalize("Done");
    _print_consolidated_summary(master, precomp);
    return master;
}

}  // namespace im
