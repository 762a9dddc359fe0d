/*
 * Runs the motor's finite-element studies one by one and stores each result, or the reason for its
 * failure, in run.results. A study first saves its own model file from the common wound model; it
 * then solves that file directly or, with skew on in the studies that support it, solves one file
 * per slice and combines the slice records. find_rotor_frame has to come before the studies that
 * are to use its result, because it leaves the rotor position and turn in run.all_data, where
 * prepare_study_file reads them. The studies share one FEMM connection style: whoever opens a
 * model must see that it is closed.
 */
#include "core/inputs/run_inputs.hpp"
#include "core/pmsm/study_sequence.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <optional>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/dq/sweeps.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/modelprep/readers.hpp"
#include "core/modelprep/skew.hpp"
#include "core/modelprep/time_stepping.hpp"
#include "core/pmsm/current_angle_scan.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/rotor_axis.hpp"
#include "core/pmsm/skew_parallel.hpp"
#include "core/pmsm/srm_static_study.hpp"
#include "core/pmsm/study_common.hpp"
#include "core/pmsm/study_table.hpp"
#include "core/pmsm/switches.hpp"
#include "core/pmsm/task_folder.hpp"

namespace pmsm {

namespace {

using modelprep::_fget;
using modelprep::_iget;

// The test current of the rotor's axes: the drive's, else the map's largest, else 1 A.
double axis_test_current(const Json& d) {
    // Zero, negative, infinite and NaN currents are passed over, so a blank drive current falls
    // through to the map's largest and then to 1 A. The axis search thus gets a positive, finite
    // current.
    for (const inputs::Field* f : {&inputs::pm::current, &inputs::pm::max_current}) {
        const double I = _fget(d, f->key, 0.0);
        if (std::isfinite(I) && I > 0) return I;
    }
    return 1.0;
}

// The slice count is kept with the values given to SetSkew because the callers loop over it to
// name and open the slice files; a count read anew from elsewhere could ask for a file that was
// not written.
struct SkewValues {
    double corelength;
    Json type, side;
    double angle;
    std::int64_t slices;
    Json mesh;
};

// Reads the six skew values and writes the slice models of `filename`; the connection
// stays open on the last slice.
SkewValues prepare_slices(const Json& all_data, const std::string& filename) {
    SkewValues s{_fget(all_data, "Corelength", 100),
                 stored_or(all_data, "Skew Type", nullptr),
                 stored_or(all_data, "Stator/Rotor", nullptr),
                 _fget(all_data, "Skew Angle (degrees)", 0),
                 _iget(all_data, "Number of Slices", 1),
                 stored_or(all_data, "Mesh_Density", "Medium")};
    // The unskewed study model must already be saved under this name, since the slices are made
    // from it.
    femm::openfemm(1);
    femm::opendocument(filename);
    modelprep::SetSkew(s.corelength, s.type, s.side, s.angle, s.slices, s.mesh, filename);
    return s;
}

// Opens a connection and leaves it open; closing it is up to the caller or the study that runs on
// it.
void open_model(const std::string& filename) {
    femm::openfemm(1);
    femm::opendocument(filename);
}

// Unlike a mere test for the key, this lets an "error" member that is not truthy pass as no error.
bool has_error(const Json& record) {
    const Json* e = modelprep::find_member(record, "error");
    return e != nullptr && truthy(*e);
}

// A missing or non-numeric figure prints as 0, so callers that must tell the two apart check for
// an error or a note first.
double number_or_zero(const Json& record, const char* key) {
    const Json* v = modelprep::find_member(record, key);
    return v && v->is_number() ? v->get<double>() : 0.0;
}

// Read once per run, so that the direct call, the parallel slices and the serial slices all work
// from the same inputs.
struct BemfValues {
    std::int64_t poles, steps;
    Json save_steps, inner_outer, winding_table;
    double rpm;
    std::int64_t paths;
};

// Adds the inductance to a back-EMF record that is already stored, so run_back_emf_study must
// assign its result first. A failure here costs the inductance alone: a thrown error is printed
// and the back-EMF figures stay as they are.
void noload_inductance(StudyRun& run, const BemfValues& v) {
    if (switched_reluctance_family(run.all_data)) {
        const std::string why = srm_refusal("The d-q inductance");
        // The refusal is stored in the shape of a failed inductance record, so a reader of the
        // results finds a reason instead of a gap.
        if (run.results["back_emf"].is_object())
            run.results["back_emf"]["inductance"] = Json{{"error", why}, {"type", "Incremental (perturbation)"}};
        print_line("[Inductance NL] " + why);
        return;
    }
    try {
        const std::vector<std::string> phases = modelprep::phase_list(run.all_data);
        const double delta = _fget(run.all_data, inputs::pm::perturbation.key, inputs::pm::perturbation.blank.value);
        Json ind = modelprep::dq::_noload_incremental_inductance(kBemfFile, static_cast<double>(v.poles), v.steps,
                                                                 text_of(v.inner_outer), phases, v.paths, delta,
                                                                 run.stop_check);
        Json& section = run.results["back_emf"];
        // The record is stored with its error, if it has one, before the printed line is chosen; a
        // back-EMF result that is not an object is left untouched.
        if (section.is_object()) section["inductance"] = ind;
        if (!has_error(ind))
            print_line("[Inductance NL] " + infra::plain_form(stored_or(ind, "type", nullptr)) +
                       "  Ld_avg=" + infra::plain_form(stored_or(ind, "Ld_avg_H", nullptr)) +
                       "  Lq_avg=" + infra::plain_form(stored_or(ind, "Lq_avg_H", nullptr)));
        else
            print_line("[Inductance NL] " + infra::plain_form(ind["error"]));
    } catch (const std::exception& e) {
        print_line(std::string("[Inductance NL] failed: ") + e.what());
    }
}

// The project data the slices of a skewed on-load study run on. With the MTPA drive the
// current is chosen once, for the whole stack (each slice model scanned at the same
// angles, their flux linkages added), written into all_data and given to every slice,
// so that the slices of one stator carry one current.
Json slice_data_of(StudyRun& run, std::int64_t slices) {
    Json& d = run.all_data;
    Json out = d;
    const Json method = stored_or(d, "Drive_Method", "MTPA");
    // With another drive method, or without phases to scan, the slices run on an unchanged copy. A
    // project that stores no method counts as MTPA.
    if (method != "MTPA" || modelprep::phase_list(d).empty()) return out;
    // prepare_slices left its last slice open, and the loop opens a connection of its own for each
    // slice.
    close_connection_quietly();
    const double I = _fget(d, inputs::pm::current.key, inputs::pm::current.blank.value);
    const AngleScanSetup setup = angle_scan_setup(d);
    std::vector<std::vector<DqPoint>> scans;
    // Slice files are numbered from 1. The scans are gathered first and summed afterwards because
    // the best angle of the stack is not in general the best angle of any one slice.
    for (std::int64_t j = 1; j <= slices; ++j) {
        open_model(modelprep::slice_file_name(kTorqueRippleFile, static_cast<int>(j)));
        scans.push_back(scan_current_angles(setup, I, 0.0, [&] { infra::throw_if_stopped(run.stop_check); }));
        close_connection_quietly();
    }
    const double gamma =
        AngleCurve(summed_points(scans), setup.pole_pairs, setup.conn_factor, setup.phases.size()).mtpa_angle();
    // The angle is measured from the d-axis: 100 A at 120 degrees gives Id = -50 A and Iq = 86.6
    // A. Both copies get the currents, so the run's own data show what the slices carried.
    d["_Id_best"] = out["_Id_best"] = I * std::cos(gamma * std::numbers::pi / 180.0);
    d["_Iq_best"] = out["_Iq_best"] = I * std::sin(gamma * std::numbers::pi / 180.0);
    // The flag goes into the slices' copy alone; run.all_data keeps the currents without it.
    out["_MTPA_fixed"] = true;
    print_line("[MTPA] whole stack of " + std::to_string(slices) + " slices: current angle " +
               infra::format_fixed(gamma, 2) + " deg for every slice");
    return out;
}

}  // namespace

// Each study starts again from the same wound model and saves it under its own name, so the rotor
// angle and boundaries set here do not build up from one study to the next. With keep_open the
// saved model stays open for a caller that solves it at once; otherwise the caller has to open the
// file itself.
void prepare_study_file(const Json& all_data, const std::string& filename, bool keep_open) {
    femm::openfemm(1);
    femm::opendocument("temp_wdg.FEM");
    // The stored position and the turn found by find_rotor_frame are added here: 15 and -2.5
    // degrees set the rotor at 12.5. Without a stored turn the position stands alone.
    modelprep::SetInitialAngle(
        _fget(all_data, inputs::pm::rotor_position.key, inputs::pm::rotor_position.blank.value) +
        _fget(all_data, kRotorAxisTurnKey, 0.0));
    modelprep::AddBoundaryCondition(all_data);
    femm::mi_saveas(filename);
    if (!keep_open) femm::closefemm();
}

std::string slice_prefix(std::int64_t j, std::int64_t n) {
    return "(slice " + std::to_string(j) + "/" + std::to_string(n) + ") ";
}

// Finds the rotor's d-axis and stores the result as two values, the start angle under the rotor
// position's key and the turn under its own. They must stay apart, because prepare_study_file adds
// them; writing the sum into the position as well would count the turn twice.
void find_rotor_frame(StudyRun& run) {
    Json& d = run.all_data;
    // A turn left by an earlier run would be added to the search model by prepare_study_file and
    // shift the start of the search.
    d.erase(kRotorAxisTurnKey);
    const double I = axis_test_current(d);
    const char* const key = inputs::pm::rotor_position.key;
    const double given = _fget(d, key, inputs::pm::rotor_position.blank.value);
    // The search starts where the winding puts phase A's axis on the rotor's x-axis, whatever
    // the form holds: the rotor's position is the one its own d-axis takes, so a typed angle
    // would only pick another of its equal positions, and the run would depend on it.
    double start = given;
    try {
        start = modelprep::SetRotortoIq(d);
    } catch (const std::exception&) {
        // Without a winding to align to, the typed angle is the start.
    }
    // Has to be set before prepare_study_file, which takes the rotor's position from the project
    // data and not from an argument.
    d[key] = start;
    try {
        const AngleScanSetup setup = angle_scan_setup(d);
        prepare_study_file(d, kRotorAxisFile, true);
        const RotorAxis axis = find_rotor_axis(setup, I, [&] { infra::throw_if_stopped(run.stop_check); });
        close_connection_quietly();
        d[kRotorAxisTurnKey] = axis.turn_deg;
        Json record = rotor_axis_record(axis);
        record["test_current_A"] = I;
        record["search_start_deg"] = start;
        // The record gives the sum, the angle at which the studies really run, while the project
        // data keep its two parts.
        record["rotor_position_deg"] = start + axis.turn_deg;
        // The form may hold the angle an earlier run of this rotor ended at: that is no other.
        const bool replaced = std::fabs(given - start) > 1e-6 && std::fabs(given - (start + axis.turn_deg)) > 1e-6;
        // With a start of 15 and a turn of -2.5, a typed 15 or 12.5 is not reported, but a typed
        // 20 is. The tolerance of 1e-6 degrees absorbs rounding in the stored angle.
        if (replaced) record["rotor_position_replaced_deg"] = given;
        run.results["rotor_axes"] = std::move(record);
        print_line("[Rotor axes] d-axis " + std::string(axis.magnet_axis ? "(magnet axis) " : "(flux-barrier axis) ") +
                   infra::format_fixed(axis.electrical_deg, 3) + " electrical deg from phase A's axis; rotor turned by " +
                   infra::format_fixed(axis.turn_deg, 4) + " deg from " + infra::format_real(start) +
                   " to Rotor Position " + infra::format_real(start + axis.turn_deg) + " deg");
        if (replaced)
            print_line("[Rotor axes] the Rotor Position of " + infra::format_real(given) +
                       " deg in the form is not used: the studies run with the rotor's d-axis on phase A's axis");
    } catch (const std::exception& e) {
        close_connection_quietly();
        // Puts the typed angle back, so the later studies still run. When the search itself fails
        // no turn has been stored, and the position counts alone.
        d[key] = given;
        run.results["rotor_axes"] = Json{{"error", e.what()}};
        print_line(std::string("[Rotor axes] not found, the rotor stays at Rotor_Position: ") + e.what());
    }
}

std::string srm_refusal(const std::string& study) {
    return study + " is not computed for a switched-reluctance motor: it assumes a synchronous machine driven by "
                   "sine-wave currents in d-q axes, and the program does not model the switched phase pulses "
                   "such a motor runs on";
}

// The result is a single record or, with skew, the combination of the slice records; the loss
// lines are printed from whichever was stored. The no-load inductance belongs to the unskewed path
// alone.
void run_back_emf_study(StudyRun& run) {
    Json& d = run.all_data;
    prepare_study_file(d, kBemfFile);
    const BemfValues v{_iget(d, "NumPoles", 1),
                       _iget(d, inputs::pm::bemf_steps.key, std::int64_t(inputs::pm::bemf_steps.blank.value)),
                       stored_or(d, "Save Steps_BEMF", false),
                       stored_or(d, "Inner_Outer", "Inner Rotor"),
                       stored_or(d, "WindingTable", Json::array()),
                       _fget(d, inputs::pm::speed.key, inputs::pm::speed.blank.value),
                       parallel_paths_of(d)};
    if (!modelprep::_skew_active(d)) {
        open_model(kBemfFile);
        run.results["back_emf"] = studies::getbemf(kBemfFile, v.poles, v.steps, v.save_steps, v.inner_outer,
                                                   v.winding_table, v.rpm, v.paths, d, run.stop_check, &run.tracker);
        if (switch_on(d, "Inductance_NoLoad_Enabled")) noload_inductance(run, v);
    } else {
        const SkewValues s = prepare_slices(d, kBemfFile);
        // Carries the values of v by name to the parallel runner, matching the arguments of the
        // serial call below; a value added to one has to be added to the other.
        const Json extra{{"NumPoles", v.poles},       {"NumSteps", v.steps}, {"SaveSteps", v.save_steps},
                         {"Inner_Outer", v.inner_outer}, {"winding_table", v.winding_table},
                         {"RPM", v.rpm},              {"parallel_paths", v.paths}};
        // The count passed is one above the form's, as this study solves both ends of the period:
        // 60 steps make 61 solves. The ripple study passes its count unchanged.
        std::optional<std::vector<Json>> slices = _run_skew_slices_parallel(
            "bemf", kBemfFile, s.slices, d, &run.tracker, run.stop_check, v.steps + 1, extra);
        // No value means that the slices were not run in parallel, so they are solved here in
        // turn. The prefix, such as "(slice 2/5) ", tells their progress apart.
        if (!slices) {
            slices.emplace();
            for (std::int64_t j = 1; j <= s.slices; ++j) {
                const std::string file = modelprep::slice_file_name(kBemfFile, static_cast<int>(j));
                open_model(file);
                slices->push_back(studies::getbemf(file, v.poles, v.steps, v.save_steps, v.inner_outer,
                                                   v.winding_table, v.rpm, v.paths, d, run.stop_check, &run.tracker,
                                                   slice_prefix(j, s.slices)));
            }
        }
        run.results["back_emf"] = studies::combine_skewed_bemf(*slices, kBemfFile);
    }
    print_line("  Back-EMF simulation complete.");
    print_loss_lines(run.results["back_emf"], "NL");
}

// A switched-reluctance motor takes a static sweep and returns early; the others step the rotor
// under current, whole or slice by slice. The model file is prepared in either case before
// anything opens it.
void run_torque_ripple_study(StudyRun& run) {
    Json& d = run.all_data;
    if (switched_reluctance_family(d)) {
        // Thrown before any model is written, so a refused run leaves no study file or result
        // behind; the caller has to catch it.
        if (modelprep::_skew_active(d))
            throw std::invalid_argument("the switched-reluctance static sweep takes no skew: switch Skew off");
        prepare_study_file(d, kTorqueRippleFile);
        open_model(kTorqueRippleFile);
        run.results["torque_ripple"] = SrmStaticSweep(d, kTorqueRippleFile, run.stop_check, &run.tracker);
        close_connection_quietly();
        // The sweep's record is stored by now, so the refusal is added to it, and only when the
        // inductance was asked for.
        if (switch_on(d, "Inductance_Enabled"))
            run.results["torque_ripple"]["inductance"] =
                Json{{"error", srm_refusal("The d-q inductance")}, {"type", stored_or(d, "Inductance_Type", "Apparent")}};
        print_line("  Switched-reluctance static sweep complete.");
        return;
    }
    prepare_study_file(d, kTorqueRippleFile);
    if (!modelprep::_skew_active(d)) {
        open_model(kTorqueRippleFile);
        run.results["torque_ripple"] = studies::CurrentStepping(d, kTorqueRippleFile, run.stop_check, &run.tracker);
    } else {
        const SkewValues s = prepare_slices(d, kTorqueRippleFile);
        // Needs the slice files that prepare_slices has just written, since an MTPA drive scans
        // each of them. Both the parallel and the serial runs below take this copy, not the run's
        // data, and so carry the same current.
        Json slice_data = slice_data_of(run, s.slices);
        std::optional<std::vector<Json>> slices =
            _run_skew_slices_parallel("torque", kTorqueRippleFile, s.slices, slice_data, &run.tracker, run.stop_check,
                                      _iget(d, inputs::pm::ripple_steps.key,
                                            std::int64_t(inputs::pm::ripple_steps.blank.value)));
        if (!slices) {
            slices.emplace();
            for (std::int64_t j = 1; j <= s.slices; ++j) {
                const std::string file = modelprep::slice_file_name(kTorqueRippleFile, static_cast<int>(j));
                open_model(file);
                slices->push_back(studies::CurrentStepping(slice_data, file, run.stop_check, &run.tracker,
                                                           slice_prefix(j, s.slices)));
            }
        }
        run.results["torque_ripple"] = studies::combine_skewed_CurrentStepping(*slices, kTorqueRippleFile);
    }
    print_line("  Torque-ripple simulation complete.");
    print_loss_lines(run.results["torque_ripple"], "L");
}

void run_torque_speed_study(StudyRun& run) {
    Json& d = run.all_data;
    prepare_study_file(d, kTorqueSpeedFile);
    if (!modelprep::_skew_active(d)) {
        open_model(kTorqueSpeedFile);
        run.results["torque_speed_curve"] =
            studies::TorqueSpeedCurve(d, kTorqueSpeedFile, run.stop_check, &run.tracker);
        // The study leaves its connection open; a failing close must not turn the stored
        // curve into an error entry.
        close_connection_quietly();
    } else {
        const SkewValues s = prepare_slices(d, kTorqueSpeedFile);
        // prepare_slices leaves a connection open, and each pass of the loop opens and closes one
        // itself. The slices of this study run one after another, with no parallel attempt.
        close_connection_quietly();
        std::vector<Json> slices;
        for (std::int64_t j = 1; j <= s.slices; ++j) {
            const std::string file = modelprep::slice_file_name(kTorqueSpeedFile, static_cast<int>(j));
            open_model(file);
            slices.push_back(
                studies::TorqueSpeedCurve(d, file, run.stop_check, &run.tracker, slice_prefix(j, s.slices)));
            close_connection_quietly();
        }
        run.results["torque_speed_curve"] = studies::combine_skewed_TorqueSpeedCurve(slices, kTorqueSpeedFile);
    }
    print_line("  Torque-Speed Curve complete.");
}

// The model stays open from its preparation, so there is no open_model call here, and closing
// comes after the map. There is no slice branch: the map runs on this one model.
void run_efficiency_map_study(StudyRun& run) {
    prepare_study_file(run.all_data, kEffMapFile, true);
    run.results["efficiency_map"] =
        studies::EfficiencyMap(run.all_data, kEffMapFile, run.progress_callback, run.stop_check, &run.tracker);
    close_connection_quietly();
    if (!has_error(run.results["efficiency_map"])) print_efficiency_peak(run.results["efficiency_map"]);
    print_line("  Efficiency Map complete.");
}

// A loss figure with its unit, or the note of one that is not resolved.
std::string loss_text(const Json& record, const char* key, int decimals) {
    // The note takes the place of the number, so a figure the steps do not resolve is not printed
    // as if it held.
    const std::string note = not_resolved_of(record, key);
    return note.empty() ? infra::format_fixed(number_or_zero(record, key), decimals) + " W" : note;
}

// The tag picks the record's keys: "NL" reads core_loss_NL and magnet_loss_NL, "L" the on-load
// pair. A section that is absent, empty or failed prints nothing.
void print_loss_lines(const Json& section, const std::string& tag) {
    const Json core = stored_or(section, ("core_loss_" + tag).c_str(), Json::object());
    // The shorter tag gets the extra space, which lines up the two core-loss lines in the output.
    const std::string pad = tag == "L" ? "  " : " ";
    if (truthy(core) && core.is_object() && !has_error(core))
        print_line("  Core Loss " + tag + ":" + pad + "stator=" + loss_text(core, "stator_core_loss_W", 3) +
                   "  rotor=" + loss_text(core, "rotor_core_loss_W", 3) + "  total=" +
                   loss_text(core, "total_core_loss_W", 3) + "  @ " +
                   infra::format_fixed(number_or_zero(core, "electrical_freq_Hz"), 1) + " Hz");
    const Json magnet = stored_or(section, ("magnet_loss_" + tag).c_str(), Json::object());
    if (truthy(magnet) && magnet.is_object() && !has_error(magnet))
        print_line("  Magnet Loss " + tag + ": " + loss_text(magnet, "total_magnet_loss_W", 4) + "  @ " +
                   infra::format_fixed(number_or_zero(magnet, "electrical_freq_Hz"), 1) + " Hz");
}

void print_efficiency_peak(const Json& section) {
    const Json grid = stored_or(section, "efficiency_pct", Json::array({Json::array()}));
    std::optional<double> peak;
    std::int64_t above_90 = 0;
    if (grid.is_array())
        for (const Json& row : grid) {
            if (!row.is_array()) continue;
            for (const Json& cell : row) {
                if (!cell.is_number()) continue;
                const double x = cell.get<double>();
                // Cells without a valid working point, NaN, zero or negative, count neither for
                // the peak nor for the total. Rows of 0, 88.5, NaN and of 91.2, 90.0 give a peak
                // of 91.20 and two points, as 90.0 itself is counted.
                if (std::isnan(x) || !(x > 0)) continue;
                peak = peak ? std::max(*peak, x) : x;
                if (x >= 90.0) ++above_90;
            }
        }
    // A map without a single positive cell prints no line, rather than a peak of 0.
    if (peak)
        print_line("  Peak \u03b7 = " + infra::format_fixed(*peak, 2) +
                   "%  |  Points above 90% = " + std::to_string(above_90));
}

}  // namespace pmsm
