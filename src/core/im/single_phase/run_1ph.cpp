/*
 * Runs the single-phase simulation from project data to a written results record. Stage 1 computes
 * the circuit analytically, Stage 2 refines the magnetising inductance from field solutions, Stage
 * 3 builds the rotor curves and Stage 4 sweeps slip for the torque curve. Two objects carry the
 * state: precomp feeds the following stages and record collects the output, so a refined value has
 * to be put in both. A Stage 1 failure ends the run with an exception, while most later failures
 * are printed and replaced by a fallback or a gap in the record.
 */
#include "core/im/single_phase/run_1ph.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "core/im/context.hpp"
#include "core/im/im_materials.hpp"
#include "core/im/inputs.hpp"
#include "core/im/iron_loss.hpp"
#include "core/im/material_weights.hpp"
#include "core/im/no_load_point.hpp"
#include "core/im/record.hpp"
#include "core/im/record_fields.hpp"
#include "core/im/results_file.hpp"
#include "core/im/run_checks.hpp"
#include "core/im/run_support.hpp"
#include "core/im/single_phase/benchmark_1ph.hpp"
#include "core/im/single_phase/drf_sweep_1ph.hpp"
#include "core/im/single_phase/lm_sweep_1ph.hpp"
#include "core/im/single_phase/precompute_1ph.hpp"
#include "core/im/single_phase/rc_estimate_1ph.hpp"
#include "core/infra/femm/paths.hpp"
#include "core/infra/num.hpp"
#include "core/infra/progress.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/readers.hpp"
#include "fem/text/excerpt.hpp"

namespace im {

namespace {

using infra::format_fixed;

constexpr const char* kSolver = "equivalent-circuit-1ph";

// A fill factor as a number: 0.0 for absent, null, "" or zero; a text that is no number
// ends the run.
double fill_factor(const Json& all_data, const char* key) {
    // Absent and blank entries give 0.0 before any conversion, so only a filled-in value can be
    // refused.
    const Json* v = modelprep::find_member(all_data, key);
    if (!v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty())) return 0.0;
    try {
        return num::to_real(*v);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument(std::string("[SimulateIM 1ph] '") + key + "' must be numeric; got '" +
                                    value_text(*v) + "'.");
    }
}

// Relies on the completed_phases array made at the start of the run. Callers add a phase after its
// stage has returned, so a stage that threw is not listed.
void add_phase(Json& record, const char* phase) { record["simulation_metadata"]["completed_phases"].push_back(phase); }

// Copies the headline figures out of the sweep's result. Entries read with at() must exist; a
// missing one throws into the Stage 4 handler. Only power_factor, which becomes null, and
// rated_operating_point, which becomes an empty object, may be absent.
Json results_summary(const Json& ts) {
    const Json& fl = ts.at("full_load");
    Json r = Json::object();
    r["torque_Nm"] = fl.at("torque_Nm");
    r["speed_rpm"] = fl.at("speed_rpm");
    r["efficiency"] = fl.at("efficiency");
    r["power_factor"] = fl.contains("power_factor") ? fl.at("power_factor") : Json();
    r["I_line_A"] = fl.at("I_line_A");
    r["I_main_A"] = fl.at("I_main_A");
    r["I_aux_A"] = fl.at("I_aux_A");
    r["T_start_Nm"] = ts.at("starting").at("torque_Nm");
    r["T_pullout_Nm"] = ts.at("breakdown").at("torque_Nm");
    r["s_pullout"] = ts.at("breakdown").at("slip");
    r["rated_operating_point"] = ts.contains("rated_operating_point") ? ts.at("rated_operating_point") : Json::object();
    return r;
}

}  // namespace

// The stages are held as replaceable callables, so the longer overload of the run can be given
// others without a change to its control flow.
RunStages1ph default_stages_1ph() {
    RunStages1ph s;
    s.material_weights = materialweightIM;
    s.precompute = precompute_all_1ph;
    s.lm_map = MagnetostaticLmMap_1ph;
    s.rotor_curves = _build_rotor_curves_1ph;
    s.iron_loss = _iron_loss_from_ans;
    s.rc_estimate = _estimate_Rc_1ph;
    s.slip_sweep = _drf_slip_sweep_1ph;
    return s;
}

Json _SimulateIM_1ph(Json& all_data, const infra::ProgressCallback& progress_callback, const std::string& output_dir,
                     const infra::StopCheck& stop_check_callback) {
    return _SimulateIM_1ph(all_data, progress_callback, output_dir, stop_check_callback, default_stages_1ph());
}

Json _SimulateIM_1ph(Json& all_data, const infra::ProgressCallback& progress_callback, const std::string& output_dir,
                     const infra::StopCheck& stop_check_callback, const RunStages1ph& stages) {
    // Comes before any record, progress report or stage, so refused data leaves nothing half done.
    refuse_unrunnable(all_data);
    Json record = Json::object();
    record["schema_version"] = 1;
    record["motor_family"] = text_or(all_data, "Mot_Family", "Single phase Induction motor");
    record["solver"] = kSolver;
    record["simulation_metadata"] =
        Json{{"solver", kSolver}, {"schema_version", 1}, {"completed_phases", Json::array()}};

    infra::ProgressTracker tracker(infra::count_im_femm_runs(all_data), progress_callback);
    const RunReporter reporter(stop_check_callback, tracker);
    reporter.report(0, 0, "Starting 1ph IM simulation");

    // Weights are not essential: with an empty object the analytical Rc estimate finds no stator
    // mass and returns its 5000 Ω.
    try {
        record["material_weights"] = stages.material_weights(all_data);
    } catch (const std::exception& e) {
        say(std::string("[1ph Stage0] material weights failed: ") + e.what());
        record["material_weights"] = Json::object();
    }
    // Outside any handler on purpose of effect: a fill factor that is no number stops the run
    // here, before the stages begin.
    record["fill_factor_main"] = fill_factor(all_data, "fill_factor_main");
    record["fill_factor_aux"] = fill_factor(all_data, "fill_factor_aux");
    reporter.report(0, 0, "Stage 0 complete");
    reporter.report(0, 0, "Stage 1: analytical precompute");

    Json precomp;
    try {
        precomp = stages.precompute(all_data);
        add_phase(record, "stage1_analytical");
        // This is a copy. Later changes to precomp do not reach it, which is why Stage 2 writes
        // Lm_FEMM to both.
        record["precompute"] = precomp;
        for (const char* k : {"R1_main", "R1_aux", "X1_main", "X1_aux", "a_eff", "Lm_main_analytical",
                              "Xm_main_analytical", "R2_prime_main", "X2_prime_main", "R2_prime_aux", "X2_prime_aux",
                              "drive_type", "drive_params"}) {
            // The auxiliary resistance and reactance may be absent and are then recorded as null;
            // the other listed keys are required. The string_view makes == compare the text, where
            // two const char pointers would compare addresses.
            const bool nullable = std::string_view(k) == "R1_aux" || std::string_view(k) == "X1_aux";
            if (!precomp.contains(k) && !nullable)
                throw std::invalid_argument(std::string("[SimulateIM] pre-computation field '") + k + "' is missing");
            record[k] = precomp.contains(k) ? precomp.at(k) : Json();
        }
    } catch (const std::exception& e) {
        print_trace("Stage 1 (single-phase analytical precompute)", e);
        // Every later stage needs precomp, so there is nothing to fall back on. The nested throw
        // adds the stage name and keeps the original exception attached.
        std::throw_with_nested(std::runtime_error(std::string("[1ph Stage1] failed: ") + e.what()));
    }
    reporter.report(0, 0, "Stage 1 complete");
    reporter.report(0, 0, "Stage 2: magnetostatic Lm map");

    Json stage2;
    try {
        stage2 = stages.lm_map(all_data, precomp, tracker.child("Stage 2: Lm saturation map"), stop_check_callback);
    } catch (const MagnetisingNotPositive& e) {
        // No result of the run could stand on it, nor on the unsaturated value in its place:
        // the record ends with the stage's error, as the three-phase run's does.
        print_trace("Stage 2 (single-phase Lm sweep)", e);
        record["magnetostatic_Lm_map"] = stop_form(e.what(), kStoppedByMagnetising);
        // This path leaves early, so it has to write the results and finish the tracker itself.
        _write_results(record, output_dir);
        tracker.finalize("Stopped: the magnetising inductance is not positive");
        return record;
    } catch (const std::exception& e) {
        print_trace("Stage 2 (single-phase Lm sweep)", e);
        say(std::string("[1ph Stage2] WARNING: magnetostatic sweep failed (") + e.what() + "); using analytical Lm.");
        // Null marks the field solution as unavailable for the rest of the run: the record gets
        // the analytical values below, and Stage 4 does not look for a rated solution file.
        stage2 = Json();
    }
    if (stage2.is_object()) {
        add_phase(record, "stage2_magnetostatic");
        record["Lm_FEMM"] = stage2.at("Lm_rated");
        record["Xm_main"] = stage2.at("Xm_main");
        record["magnetostatic_Lm_map"] = stage2;
        // Must happen before Stage 3, which takes the differential leakage from this entry.
        precomp["Lm_FEMM"] = stage2.at("Lm_rated");
        record["precompute"]["Lm_FEMM"] = stage2.at("Lm_rated");
        // The leakage reactances at the rated field, which the slip sweep takes.
        for (const char* k : {"X1_main", "X1_aux"})
            if (stage2.contains(k) && stage2.at(k).is_number()) {
                // Only a number replaces the analytical reactance, so a motor without an auxiliary
                // winding keeps its null X1_aux.
                precomp[k] = stage2.at(k);
                record[k] = stage2.at(k);
            }
    } else {
        // A result that is not an object is treated like a failed sweep and made null, so the
        // later null test covers both cases.
        stage2 = Json();
        record["Lm_FEMM"] = precomp.at("Lm_main_analytical");
        record["Xm_main"] = precomp.at("Xm_main_analytical");
    }
    reporter.report(0, 0, "Stage 2 complete");
    reporter.report(0, 0, "Stage 3: rotor frequency curves");

    // Empty means that the curves could not be built; Stage 4 tests this before it dereferences
    // them.
    std::optional<RotorCurves1ph> curves;
    try {
        curves = stages.rotor_curves(all_data, precomp);
        add_phase(record, "stage3_rotor_curves");
    } catch (const std::exception& e) {
        print_trace("Stage 3 (single-phase rotor curves)", e);
        say(std::string("[1ph Stage3] WARNING: rotor curve build failed (") + e.what() + ")");
        curves.reset();
    }
    reporter.report(0, 0, "Stage 3 complete");
    reporter.report(0, 0, "Stage 4: DRF torque-speed curve");

    // The fallback argument is evaluated in any case, so precomp must hold Xm_main_analytical even
    // when the record has its own Xm_main.
    const double Xm_main = optional_number(record, "Xm_main", required_number(precomp, "Xm_main_analytical"));
    const Json mat_w = record.contains("material_weights") ? record.at("material_weights") : Json::object();
    // Zero is the sign that no field-based loss exists, and it selects the analytical estimate of
    // Rc below.
    double P_iron_stator = 0.0;
    Json rotor_iron_props;
    try {
        const Json lib = _load_mat_lib();
        const std::string steel = trimmed(stator_steel_name(all_data));
        const Json props = _get_steel_props(steel, lib);
        const double f_s = required_number(precomp, "f_s");
        const double L_core = _fget(all_data, "Corelength", 100.0) * 0.001;
        // The name is fixed, so a file from an earlier run may still be there. The test on stage2
        // below keeps such a file from being read after a sweep that failed in this run.
        const std::string ans = femm::_femm_path("temp_IM1ph_rated.ans");
        // Only this run's own rated solution may set its losses.
        if (!stage2.is_null() && std::filesystem::is_regular_file(ans)) {
            const Json r = stages.iron_loss(Json(ans), props, L_core, {1}, {2}, f_s, 0.03 * f_s);
            P_iron_stator = required_number(r, "P_iron_stator_W");
            // Collects the rotor's mass, flux density and steel coefficients for the slip sweep.
            // It stays null when there is no rated solution.
            rotor_iron_props = Json{{"mass_kg", r.at("rotor_mass_kg")}, {"B_rms_T", r.at("rotor_B_rms_T")}};
            if (r.contains("rotor_loss_sums")) rotor_iron_props["loss_sums"] = r.at("rotor_loss_sums");
            for (const char* k : {"k_h", "k_e", "k_exc", "alpha", "density"}) rotor_iron_props[k] = props.at(k);
            say("[IronLoss 1ph] P_stator=" + format_fixed(P_iron_stator, 1) + " W  P_rotor_rated=" +
                format_fixed(required_number(r, "P_iron_rotor_W"), 1) + " W  (mat='" + fem::text::excerpt(steel) + "')");
        } else {
            say("[IronLoss 1ph] temp_IM1ph_rated.ans not found — using analytical Rc fallback");
        }
    } catch (const std::exception& e) {
        say(std::string("[IronLoss 1ph] WARNING: iron-loss precompute failed (") + e.what() + ")");
    }
    const double V_phase = required_number(precomp, "V_phase");
    double Rc = 0.0;
    if (P_iron_stator > 0.0) {
        // The same limits as in the analytical estimate. At 230 V a stator loss of 20 W gives
        // 52900/20 = 2645 Ω; a loss above 529 W would fall below 100 Ω and is held there.
        Rc = std::max(100.0, std::min(10000.0, V_phase * V_phase / P_iron_stator));
        say("[IronLoss 1ph] Rc = " + format_fixed(Rc, 1) + " Ω  (from FEMM P_iron_stator=" +
            format_fixed(P_iron_stator, 1) + " W)");
    } else {
        Rc = stages.rc_estimate(all_data, precomp, mat_w);
    }

    Json ts_curve;
    // The sweep needs both the rotor curves and a positive magnetising reactance. If either is
    // lacking, ts_curve stays null and the record has no results entry.
    if (curves && Xm_main > 0.0) {
        try {
            ts_curve = stages.slip_sweep(all_data, precomp, Xm_main, Rc, *curves, P_iron_stator, rotor_iron_props,
                                         tracker.child("Stage 4: T-s curve (DRF)"), stop_check_callback);
            add_phase(record, "stage4_ts_curve");
            // The curve is stored before the summary is made, under two keys. If the summary then
            // throws, the record still holds the curve and the completed phase, but no results.
            record["ts_curve"] = ts_curve;
            record["torque_slip_curve"] = ts_curve;
            record["results"] = results_summary(ts_curve);
        } catch (const std::exception& e) {
            print_trace("Stage 4 (DRF slip sweep)", e);
            say(std::string("[1ph Stage4] WARNING: DRF sweep failed (") + e.what() + ")");
        }
    } else {
        say("[1ph Stage4] Skipped — rotor curves or Xm unavailable.");
    }
    reporter.report(0, 0, "Stage 4 complete");

    // The table is only printed, so a failure in it must not keep the record from being written.
    try {
        _print_benchmark_table_1ph(precomp, stage2, ts_curve);
    } catch (const std::exception& e) {
        say(std::string("[1ph Bench] WARNING: benchmark table failed (") + e.what() + ")");
    }
    reporter.report(0, 0, "Writing results");
    // Reached with whatever the stages produced, including a run without a torque curve. No
    // handler surrounds it, so an exception from the writing goes to the caller and the tracker is
    // not finalized.
    _write_results(record, output_dir);
    tracker.finalize("Done");
    return record;
}

}  // namespace im
