/*
 * Merges the per-slice results of a skewed machine into one record of the same shape, for the
 * no-load and the load study. Flux linkages, back-EMF and torque are added step by step, while
 * losses and flux densities are averaged; figures that depend on a waveform's shape are worked out
 * again from the merged waveform. The first slice sets the phases, the step count and the angles,
 * so the slices must share their steps. The basic waveforms are required and throw when missing,
 * whereas the loss sections tolerate gaps and keep what could be merged. Notes on unresolved
 * figures are carried over after the figures they concern.
 */
#include "core/pmsm/skew_combine.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "core/modelprep/dq/trajectory.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/bemf_study.hpp"
#include "core/pmsm/drive_voltage.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/study_common.hpp"
#include "core/pmsm/study_record_marks.hpp"
#include "core/pmsm/switches.hpp"
#include "fem/text/excerpt.hpp"

namespace pmsm {

namespace {

const char* const kNoSlices = "skew combine received no slice results";

// A record's member or null.
const Json& member(const Json& record, const std::string& key) {
    // Static because a reference to it is returned. The other result points into `record`, so the
    // record must outlive the use of either.
    static const Json none;
    const Json* v = modelprep::find_member(record, key);
    return v ? *v : none;
}

double number(const Json& v) {
    // A null is refused as well. The waveform sums let this exception reach the caller, while the
    // loss merges catch it and return what they have.
    if (!v.is_number()) throw std::invalid_argument("expected a number, got " + fem::text::excerpt(v.dump()));
    return v.get<double>();
}

// Σ over the slices of slice[key][phase][i] for i < num_steps (a missing key, phase or
// step throws).
Json summed_phases(const std::vector<Json>& slices, const char* key, const std::vector<std::string>& phases,
                   std::size_t num_steps) {
    Json out = Json::object();
    for (const auto& p : phases) {
        std::vector<double> sum(num_steps, 0.0);
        for (const Json& s : slices) {
            const Json& list = s.at(key).at(p);
            // Entries beyond num_steps are ignored. Two slices with 0.02 and 0.03 Wb at a step
            // give 0.05 Wb for the stack.
            for (std::size_t i = 0; i < num_steps; ++i) sum[i] += number(list.at(i));
        }
        out[p] = json_of(sum);
    }
    return out;
}

std::vector<double> summed_list(const std::vector<Json>& slices, const char* key, std::size_t num_steps) {
    std::vector<double> sum(num_steps, 0.0);
    for (const Json& s : slices) {
        const Json& list = s.at(key);
        // The same rule as for the phases: a list shorter than num_steps throws through at(), a
        // longer one is cut.
        for (std::size_t i = 0; i < num_steps; ++i) sum[i] += number(list.at(i));
    }
    return sum;
}

// The flux-density entries ("B…" lists and numbers of the first slice), averaged over n.
void add_flux_densities(Json& out, const std::vector<Json>& slices) {
    const Json& first = slices.front();
    const double n = static_cast<double>(slices.size());
    std::vector<std::string> arrays, scalars;
    // The first slice decides which entries are merged and whether each is a list or a number; a
    // \"B\" entry found just in a later slice is not carried over.
    for (const auto& [key, value] : first.items()) {
        if (key.empty() || key[0] != 'B') continue;
        if (value.is_array()) arrays.push_back(key);
        if (value.is_number()) scalars.push_back(key);
    }
    for (const auto& key : arrays) {
        std::vector<double> mean(first.at(key).size(), 0.0);
        for (const Json& s : slices) {
            const Json* v = modelprep::find_member(s, key);
            if (!v) continue;
            if (!v->is_array()) throw std::invalid_argument(key + " of a slice is not a list");
            // Keeps mean[i] below in range. A shorter list passes and adds to the leading entries
            // alone.
            if (v->size() > mean.size())
                throw std::invalid_argument(key + " of a slice holds " + std::to_string(v->size()) +
                                            " values, the first slice's " + std::to_string(mean.size()));
            // The divisor is the number of slices, not of the lists found, unlike in store_mean.
            for (std::size_t i = 0; i < v->size(); ++i) mean[i] += number((*v)[i]) / n;
        }
        out[key] = json_of(mean);
    }
    for (const auto& key : scalars) {
        double mean = 0.0;
        for (const Json& s : slices)
            if (const Json* v = modelprep::find_member(s, key)) mean += number(*v) / n;
        out[key] = mean;
    }
}

// Mean of the slices' numeric section[key], or nothing when none holds a number.
void store_mean(Json& out, const std::vector<Json>& slices, const char* section, const char* key) {
    double sum = 0.0;
    int count = 0;
    for (const Json& s : slices) {
        const Json& v = member(member(s, section), key);
        // Slices without a number count in neither the sum nor the divisor: 10, 14 and a null give
        // 12, not 8. With no number at all the key stays absent, which readers can tell from a
        // loss of zero.
        if (v.is_number()) {
            sum += v.get<double>();
            ++count;
        }
    }
    if (count > 0) out[key] = sum / count;
}

// Per-index mean of the slices' section[key] lists (absent lists count as empty).
std::vector<double> list_mean(const std::vector<Json>& slices, const char* section, const char* key) {
    std::vector<std::vector<double>> lists;
    for (const Json& s : slices) {
        const Json& v = member(member(s, section), key);
        // An absent list still takes its place as an empty one; what an index missing from some
        // lists means for the mean is left to per_index_mean.
        lists.push_back(v.is_null() ? std::vector<double>{} : reals_of(v));
    }
    return per_index_mean(lists);
}

// The notes of `from` (a slice's record or section) on `out`, the merged one: a figure some
// slice marks is marked for the stack.
void carry_notes(Json& out, const Json& from) {
    // Notes map a figure's name to a text. Entries that are not texts are skipped, and a section
    // without notes leaves `out` as it was.
    const Json& notes = member(from, "not_resolved");
    if (!notes.is_object()) return;
    for (const auto& [key, note] : notes.items())
        if (note.is_string()) put_note(out, key, note.get<std::string>());
}

// A figure some slice could not resolve is not resolved for the stack, with that slice's
// note; one a slice left out (null) is left out of the stack too.
void keep_not_resolved(Json& out, const std::vector<Json>& slices, const char* section) {
    // Has to run after the averaging, because store_mean skips nulls and would otherwise leave a
    // mean of the remaining slices. If one of three slices has a note on total_core_loss_W and a
    // null for it, the mean of the other two is overwritten with null.
    for (const Json& s : slices) {
        const Json& part = member(s, section);
        carry_notes(out, part);
        const Json& notes = member(part, "not_resolved");
        if (!notes.is_object()) continue;
        // A noted figure that still has a value keeps its mean and just gains the note. A key
        // missing from the section counts as null here.
        for (const auto& [key, note] : notes.items())
            if (member(part, key).is_null()) out[key] = nullptr;
    }
}

Json core_loss_mean(const std::vector<Json>& slices, const char* section) {
    Json out = Json::object();
    try {
        // Masses and coefficients are averaged like the losses, so the record describes a mean
        // over the slices, not a sum.
        for (const char* key : {"stator_core_loss_W", "rotor_core_loss_W", "total_core_loss_W", "stator_mass_kg",
                                "rotor_mass_kg", "kh", "kc", "n", "electrical_freq_Hz"})
            store_mean(out, slices, section, key);
        for (const char* key : {"per_step_stator_loss_W", "per_step_rotor_loss_W", "per_step_total_loss_W"}) {
            const std::vector<double> mean = list_mean(slices, section, key);
            // An empty mean is left out, so a per-step key is present just when there are values
            // behind it.
            if (!mean.empty()) out[key] = json_of(mean);
        }
        // Angles are positions shared by the slices, so they are copied from the first one and not
        // averaged.
        const Json& angles = member(member(slices.front(), section), "per_step_angles_deg");
        out["per_step_angles_deg"] = angles.is_null() ? Json::array() : angles;
        keep_not_resolved(out, slices, section);
    } catch (const std::exception&) {
        // What was merged so far stays.
    }
    return out;
}

Json magnet_loss_mean(const std::vector<Json>& slices, const char* section) {
    Json out = Json::object();
    try {
        for (const char* key : {"total_magnet_loss_W", "magnet_mass_kg", "electrical_freq_Hz", "num_elements"})
            store_mean(out, slices, section, key);
        // The slices' per_step_loss_W is stored under another name here, and it is written even
        // when the mean is empty, unlike the core-loss lists.
        out["per_step_magnet_loss_W"] = json_of(list_mean(slices, section, "per_step_loss_W"));
        keep_not_resolved(out, slices, section);
    } catch (const std::exception&) {
    }
    return out;
}

// The slices' spectra merged by the NVH analysis; absent without one.
void add_nvh(Json& out, const std::vector<Json>& slices, const char* key) {
    const auto& nvh = pmsm_engine().NVH_PMSM;
    // The analysis is an optional hook of the engine; when it is not set, the key is not written.
    if (!nvh) return;
    try {
        Json list = Json::array();
        // A slice without a spectrum adds a null, so the list keeps one entry per slice in slice
        // order.
        for (const Json& s : slices) list.push_back(member(s, key));
        out[key] = nvh->combine_slices(list);
    } catch (const std::exception& e) {
        print_line(std::string("[combine_skewed] NVH averaging failed: ") + e.what());
        // After a failed merge the first slice's spectrum stands in for the stack, or an empty
        // object if it has none, so the key exists whenever the hook is set.
        const Json& first = member(slices.front(), key);
        out[key] = first.is_null() ? Json::object() : first;
    }
}

// Keeps one slice's own waveforms beside the merged ones. `second` names the waveform that differs
// between the studies, back_emf_V or phase_currents_A; a missing one becomes an empty list or
// object, so the layout stays the same.
Json slice_waveforms(const Json& s, const char* second) {
    const auto or_default = [&s](const char* key, Json def) {
        const Json& v = member(s, key);
        return v.is_null() ? def : v;
    };
    Json out = Json::object();
    out["angles_degrees"] = or_default("angles_degrees", Json::array());
    out[second] = or_default(second, Json::object());
    out["flux_linkages_Wb"] = or_default("flux_linkages_Wb", Json::object());
    out["torque_Nm"] = or_default("torque_Nm", Json::array());
    return out;
}

Json copper_loss_mean(const std::vector<Json>& slices) {
    Json out = Json::object();
    try {
        for (const char* key : {"R_dc_per_phase_Ohm", "R_ac_per_phase_Ohm", "k_ac", "R_eff_per_phase_Ohm",
                                "avg_total_copper_loss_W"})
            store_mean(out, slices, "copper_loss", key);
        // Notes alone are carried over here; unlike in the core and magnet losses, the averaged
        // values are not replaced by null.
        for (const Json& s : slices) carry_notes(out, member(s, "copper_loss"));
        const std::vector<double> per_step = list_mean(slices, "copper_loss", "per_step_total_copper_loss_W");
        if (!per_step.empty()) out["per_step_total_copper_loss_W"] = json_of(per_step);
        const Json& first_map = member(member(slices.front(), "copper_loss"), "per_phase_avg_copper_loss_W");
        // The phases are those of the first slice's map. Because that map is an object, the count
        // below reaches at least 1 and the division is defined.
        if (first_map.is_object() && !first_map.empty()) {
            Json avgs = Json::object();
            for (const auto& [phase, unused] : first_map.items()) {
                double sum = 0.0;
                int count = 0;
                for (const Json& s : slices) {
                    const Json& m = member(member(s, "copper_loss"), "per_phase_avg_copper_loss_W");
                    if (!m.is_object()) continue;
                    const Json& v = member(m, phase);
                    // A phase missing from a slice's map counts as 0 W and still raises the count,
                    // while a slice without a map is left out of both. Values of 30 W, a null and
                    // no map give 30 / 2 = 15 W.
                    sum += v.is_null() ? 0.0 : number(v);
                    ++count;
                }
                avgs[phase] = sum / count;
            }
            out["per_phase_avg_copper_loss_W"] = avgs;
        }
    } catch (const std::exception& e) {
        print_line(std::string("[combine_skewed] copper_loss averaging failed: ") + e.what());
    }
    return out;
}

std::vector<std::string> keys_of(const Json& map) {
    std::vector<std::string> out;
    for (const auto& [key, value] : map.items()) out.push_back(key);
    return out;
}

// Per step, the sum of the slices' entries; null where any slice has none.
Json summed_or_null(const std::vector<Json>& records, const char* key) {
    const Json& first = member(records.front(), key);
    Json out = Json::array();
    // The first record sets the length. A step is summed just when each slice has a number there:
    // 0.001 and 0.002 H give 0.003 H, but 0.001 H and a null give null, since a partial sum would
    // pass for the whole stack.
    for (std::size_t i = 0; i < first.size(); ++i) {
        double sum = 0.0;
        bool defined = true;
        for (const Json& r : records) {
            const Json& list = member(r, key);
            if (!list.is_array() || i >= list.size() || !list[i].is_number()) {
                defined = false;
                break;
            }
            sum += list[i].get<double>();
        }
        out.push_back(defined ? Json(sum) : Json());
    }
    return out;
}

// The slices' summed inductances over the run's distinct steps, as each slice's were.
Json period_average_of(const Json& list) {
    std::vector<double> values;
    // A null becomes NaN instead of being dropped, so the later values keep their step positions
    // for the period average.
    for (const Json& v : list) values.push_back(v.is_number() ? v.get<double>() : std::nan(""));
    return modelprep::dq::period_average(values);
}

}  // namespace

Json combine_skewed_inductance(const std::vector<Json>& slice_results) {
    std::vector<Json> records;
    for (const Json& s : slice_results) {
        const Json& ind = member(s, "inductance");
        // One slice without a usable record ends the merge, as a sum over the rest would be too
        // small. That slice's own record is returned, so its error text reaches the results; a
        // null becomes an empty object.
        if (!ind.is_object() || ind.empty() || truthy(member(ind, "error")))
            return ind.is_null() ? Json::object() : ind;
        records.push_back(ind);
    }
    if (records.empty()) return Json::object();
    // Starts as a copy of the first record, so entries not replaced below keep the first slice's
    // values.
    Json out = records.front();
    for (const char* key : {"Ld_H", "Lq_H", "psid_Wb", "psiq_Wb", "psi_m_d_Wb", "psi_m_q_Wb"})
        if (member(out, key).is_array()) out[key] = summed_or_null(records, key);
    if (member(out, "psi_m_Wb").is_number()) {
        double sum = 0.0;
        // The first record has this figure as a number, so the others must too; a slice without it
        // throws.
        for (const Json& r : records) sum += number(member(r, "psi_m_Wb"));
        out["psi_m_Wb"] = sum;
    }
    // Averaged again from the summed lists, so this must follow the loop that replaces Ld_H and
    // Lq_H in `out`.
    if (out.contains("Ld_avg_H")) out["Ld_avg_H"] = period_average_of(member(out, "Ld_H"));
    if (out.contains("Lq_avg_H")) out["Lq_avg_H"] = period_average_of(member(out, "Lq_H"));
    return out;
}

Json combine_skewed_bemf(const std::vector<Json>& slice_results, const std::string&) {
    if (slice_results.empty()) return Json{{"error", kNoSlices}};
    const Json& first = slice_results.front();
    // The phase names come from the first slice; a later slice that lacks one of them makes the
    // sums below throw.
    const std::vector<std::string> phases = keys_of(first.at("flux_linkages_Wb"));
    const std::size_t num_steps = first.at("angles_degrees").size();

    Json out = Json::object();
    out["simulation_parameters"] = first.at("simulation_parameters");
    // Written into the merged copy of the parameters; the slice's own record is unchanged.
    out["simulation_parameters"]["num_slices"] = slice_results.size();
    out["angles_degrees"] = first.at("angles_degrees");
    out["flux_linkages_Wb"] = summed_phases(slice_results, "flux_linkages_Wb", phases, num_steps);
    out["torque_Nm"] = json_of(summed_list(slice_results, "torque_Nm", num_steps));
    out["back_emf_V"] = summed_phases(slice_results, "back_emf_V", phases, num_steps);
    add_flux_densities(out, slice_results);
    // The metrics of the machine's summed flux linkages where the slices say how they were
    // stepped, else of the summed waveforms.
    const Json& params = first.at("simulation_parameters");
    const Json& step = member(params, "Step_Angle");
    const Json& rpm = member(params, "RPM");
    Json analysis = Json::object();
    // Worked out from the merged waveform, because the slices' peaks fall at different steps and
    // their metrics cannot simply be averaged. The speed is passed in mechanical degrees per
    // second: 1000 rpm × 6 = 6000°/s. A Step_Angle of zero or below takes the second way, from the
    // summed back-EMF.
    for (const auto& p : phases)
        analysis[p] = step.is_number() && rpm.is_number() && step.get<double>() > 0
                          ? back_emf_metrics(reals_of(out["flux_linkages_Wb"][p]), step.get<double>(),
                                             rpm.get<double>() * 6.0)
                          : calculate_back_emf_matrics(reals_of(out["back_emf_V"][p]));
    // Follows the metrics, since each phase's entry in `analysis` must exist before the slices'
    // notes can be put on it.
    for (const auto& p : phases)
        for (const Json& s : slice_results) carry_notes(analysis[p], member(member(s, "back_emf_analysis"), p));
    out["back_emf_analysis"] = analysis;
    for (const Json& s : slice_results) carry_notes(out, s);
    out["core_loss_NL"] = core_loss_mean(slice_results, "core_loss_NL");
    out["magnet_loss_NL"] = magnet_loss_mean(slice_results, "magnet_loss_NL");
    add_nvh(out, slice_results, "nvh_NL");
    Json slices = Json::array();
    for (const Json& s : slice_results) slices.push_back(slice_waveforms(s, "back_emf_V"));
    out["slices"] = slices;
    // The slices share their steps, so the first's word stands for the machine.
    const Json& warnings = member(first, "warnings");
    if (warnings.is_array()) out["warnings"] = warnings;
    return out;
}

Json combine_skewed_CurrentStepping(const std::vector<Json>& slice_results, const std::string&) {
    if (slice_results.empty()) return Json{{"error", kNoSlices}};
    const Json& first = slice_results.front();
    const std::vector<std::string> phases = keys_of(first.at("phase_currents_A"));
    const std::size_t num_steps = first.at("angles_degrees").size();

    Json out = Json::object();
    out["simulation_parameters"] = first.at("simulation_parameters");
    out["simulation_parameters"]["num_slices"] = slice_results.size();
    out["angles_degrees"] = first.at("angles_degrees");
    // Copied from the first slice and not summed: the slices' flux linkages add up, but the
    // current is common to them.
    out["phase_currents_A"] = first.at("phase_currents_A");
    out["flux_linkages_Wb"] = summed_phases(slice_results, "flux_linkages_Wb", phases, num_steps);
    const std::vector<double> torque = summed_list(slice_results, "torque_Nm", num_steps);
    out["torque_Nm"] = json_of(torque);
    add_flux_densities(out, slice_results);
    // Taken from the summed torque, because ripple that is out of step between slices partly
    // cancels and a mean of the slices' statistics would miss that.
    out["torque_statistics"] = torque_statistics(torque, "the merged torque");
    // The slices share their steps: a figure one marks is marked for the stack, beside the
    // stack's mean torque of the d-q flux linkages (the slices' sum) where each gave one.
    double dq = 0.0;
    bool every_dq = true;
    for (const Json& s : slice_results) {
        const Json& stats = member(s, "torque_statistics");
        carry_notes(out["torque_statistics"], stats);
        const Json& v = member(stats, "average_dq_Nm");
        // One slice without the figure rules out the sum for good, so a partial torque is not
        // stored as the stack's.
        every_dq = every_dq && v.is_number();
        if (v.is_number()) dq += v.get<double>();
    }
    // Reads the notes just carried over, so it must follow the loop. With average_Nm marked and
    // slices of 4.0, 4.2 and 4.1 Nm, average_dq_Nm becomes 12.3 Nm; with no mark it is not added.
    if (every_dq && !not_resolved_of(out["torque_statistics"], "average_Nm").empty())
        out["torque_statistics"]["average_dq_Nm"] = dq;
    out["core_loss_L"] = core_loss_mean(slice_results, "core_loss_L");
    out["magnet_loss_L"] = magnet_loss_mean(slice_results, "magnet_loss_L");
    out["copper_loss"] = copper_loss_mean(slice_results);
    add_nvh(out, slice_results, "nvh_L");
    out["inductance"] = combine_skewed_inductance(slice_results);
    // The whole stack's flux linkage against the slices' common limits.
    const Json& drive = member(first, "drive_voltage");
    const Json& rpm = member(out["simulation_parameters"], "RPM");
    if (drive.is_object() && rpm.is_number()) {
        // Is given the merged record, so the summed flux linkages must already be in `out`; the
        // limits come from the first slice. Without a drive record or a numeric RPM, neither the
        // record nor the warning is produced.
        out["drive_voltage"] = drive_voltage_record(out, rpm.get<double>(), limits_of(drive));
        warn_if_beyond_bus(out["drive_voltage"]);
    }
    Json slices = Json::array();
    for (const Json& s : slice_results) slices.push_back(slice_waveforms(s, "phase_currents_A"));
    out["slices"] = slices;
    const Json& warnings = member(first, "warnings");
    if (warnings.is_array()) out["warnings"] = warnings;
    return out;
}

}  // namespace pmsm
