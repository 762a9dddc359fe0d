/*
 * Turns solved magnetostatic steps into period histories of the field, and those histories into
 * iron-loss, magnet-loss and force-spectrum records. study_samples comes first, because it fixes
 * the switches and the place each step takes in its period. sample_step then collects the element
 * lists and adds rows, solve_extra_positions fills the rotor-side places the steps leave open, and
 * the section functions only read the result. Sampling and sections catch standard exceptions and
 * print them, so a failed loss does not end the study, whereas a stop request or a failed extra
 * solve leaves solve_extra_positions as an exception. The remaining helpers read inputs and reduce
 * torque or per-index series.
 */
#include "core/pmsm/study_common.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/readers.hpp"
#include "core/modelprep/time_stepping.hpp"
#include "core/pmsm/electrical_frequency.hpp"
#include "core/pmsm/families.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/losses/core_loss.hpp"
#include "core/pmsm/losses/magnet_loss.hpp"
#include "core/pmsm/losses/steel_coeffs.hpp"
#include "core/pmsm/study_marks.hpp"
#include "core/pmsm/switches.hpp"
#include "core/waveform/period_samples.hpp"
#include "fem/text/excerpt.hpp"

namespace pmsm {

namespace {

// A missing or non-numeric member gives `def` instead of throwing, so a log line can be written
// from a record that holds no figure.
double number_or(const Json& record, const char* key, double def) {
    const Json* v = modelprep::find_member(record, key);
    return v && v->is_number() ? v->get<double>() : def;
}

}  // namespace

// The search resumes behind each hit in the source name, so the ".FEM" it inserts is not matched
// again. The match is case-sensitive and a name without ".FEM" comes back unchanged. For example
// "a.FEM" with tag "_BEMF_step" and k = 3 gives "a_BEMF_step3.FEM".
std::string step_copy_name(const std::string& filename, const std::string& tag, long long k) {
    static const std::string ext = ".FEM";
    const std::string with = tag + std::to_string(k) + ext;
    std::string out;
    std::size_t pos = 0;
    for (std::size_t hit; (hit = filename.find(ext, pos)) != std::string::npos; pos = hit + ext.size())
        out += filename.substr(pos, hit - pos) + with;
    return out + filename.substr(pos);
}

// The bare table is wrapped in a one-member record because phase_list looks for it under
// "WindingTable".
std::vector<std::string> table_phases(const Json& winding_table) {
    return modelprep::phase_list(Json{{"WindingTable", winding_table}});
}

std::int64_t parallel_paths_of(const Json& all_data) {
    using modelprep::_iget;
    return std::max<std::int64_t>(1, _iget(all_data, "Parallel_Paths", _iget(all_data, "parallel_paths", 1)));
}

// The zero check stands before the circuit query, so a bad path count is refused without a call to
// the solver. Only the real part is taken: a linkage of 0.12 at 2 paths gives 0.06.
double phase_flux_linkage(const std::string& phase, std::int64_t parallel_paths) {
    if (parallel_paths == 0)
        throw std::invalid_argument("parallel_paths is 0: the flux linkage per path is undefined");
    return femm::mo_getcircuitproperties(phase).flux_linkage.real() / static_cast<double>(parallel_paths);
}

// Tries the divisors of F from 1 upward and takes the first that gives enough places, so a study
// with enough steps of its own reads no extra images. With F = 18, 10 solves and order 19, more
// than 38 places are needed: f = 1 and 2 give 10, f = 3 and 6 give 30, and f = 9 gives 90 and is
// taken, with k = 2.
FieldSymmetry stator_reads_for(const FieldSymmetry& motor, int solve_places, int order) {
    const int F = std::max(1, motor.fold), S = std::max(1, solve_places);
    for (int f = 1; f < F; ++f) {
        // The bound is strict because M evenly spaced places tell harmonics apart only below M/2;
        // shape_resolved applies the same limit.
        if (F % f != 0 || std::lcm(S, f) <= 2 * order) continue;
        // Every k-th ripple period: the motor's map applied k times, its turn repeating
        // round the stator after as many images as it takes to come back.
        const int k = F / f;
        FieldSymmetry out;
        out.fold = f;
        out.span_deg = motor.span_deg * k;
        out.turn_deg = std::fmod(motor.turn_deg * k, 360.0);
        // Applying a sign-changing map an even number of times cancels the change, so the flip
        // survives only for odd k.
        out.flip = motor.flip && k % 2 != 0;
        out.images = 1;
        // Looks for the smallest number of turns that adds up to whole revolutions: a turn of 240°
        // comes back after 3 images (720°), a turn of 0° after 1. A map that returns after
        // motor.images applications needs no more than that when it is applied k times at once,
        // which bounds the search. The tolerance absorbs rounding in the degrees.
        for (int n = 1; n <= std::max(1, motor.images); ++n) {
            const double turns = n * out.turn_deg / 360.0;
            if (std::fabs(turns - std::round(turns)) < 1e-9) {
                out.images = n;
                break;
            }
        }
        return out;
    }
    // Reached when F is 1 or no smaller divisor gives enough places; the full fold is then the
    // best there is.
    return motor;
}

// Sets up everything the later calls rely on and solves nothing. The stator and the rotor side get
// separate plans, since their elements see fields of different periods: the stator gains places
// from symmetry, the rotor side from extra solves.
StudySamples study_samples(const Json& all_data, const char* nvh_key, int steps, int sampled, bool loaded,
                           bool sine_currents, bool extras, int shown_offset) {
    StudySamples s;
    s.core_loss_enabled = switch_on(all_data, "CoreLoss_Enabled");
    s.magnet_loss_enabled = switch_on(all_data, "MagnetEddyLoss_Enabled");
    // The engine may come without an NVH analysis; testing the pointer here lets sample_step and
    // nvh_section dereference it whenever nvh_enabled is set.
    s.nvh_enabled = switch_on(all_data, nvh_key) && pmsm_engine().NVH_PMSM != nullptr;
    s.nvh_points = static_cast<int>(modelprep::_iget(all_data, "NVH_Spatial_Points", 512));
    const FieldOrders orders = field_orders(all_data, loaded, sine_currents);
    const int p = orders.stator;
    // Without current or with balanced sine-wave currents a synchronous machine's field
    // repeats through its symmetry and a pole pitch on has the other sign; other currents
    // need not, nor a switched-reluctance motor's field, which strokes with its rotor poles.
    const std::int64_t poles = modelprep::_iget(all_data, "NumPoles", 4);
    const bool symmetric = (!loaded || sine_currents) && !switched_reluctance_family(all_data);
    const FieldSymmetry motor = symmetric ? field_symmetry(all_data, poles, loaded) : FieldSymmetry{};
    s.stator_fold = std::max(1, motor.fold);
    s.stator_solve_places = std::max(1, steps);
    const int order = shape_order(study_orders(all_data, poles, symmetric));
    s.stator_symmetry = stator_reads_for(motor, s.stator_solve_places, order);
    // The plan counts the distinct places that solves and symmetry reads reach together: 10 solves
    // read at fold 9 give lcm(10, 9) = 90.
    s.B_s.plan = period_plan(std::lcm(s.stator_solve_places, std::max(1, s.stator_symmetry.fold)), p, p);
    s.B_s.plan.half_wave = symmetric;
    // Places read in other slot pitches carry the mesh's noise: the series keeps the orders
    // the stator's loss needs (on 36 slots and 4 poles 10 steps read 90 places; all their
    // harmonics read the loss 4.6 % high, those to the 19th 0.5 % low).
    if (s.stator_symmetry.fold > 1) s.B_s.plan.max_harmonic = order;
    const std::int64_t slots = modelprep::_iget(all_data, "NumSlots", 0);
    // A slot count outside 1 to 100000 is passed on as 0, which also keeps the narrowing to int in
    // range.
    s.rotor = rotor_sampling(steps, p, orders.rotor, slots > 0 && slots <= 100000 ? static_cast<int>(slots) : 0,
                             sampled, extras);
    // Rotor iron and magnets share one plan, so place q means the same rotor angle in both
    // histories. missing_places and sample_extra depend on this.
    s.B_r.plan = s.A_m.plan = s.rotor.plan;
    s.sampled = sampled;
    // The note goes into the histories, where the loss sections look for it; the reason is kept
    // apart for the log. Its wording depends on whether extra solves were allowed at all or would
    // have exceeded the budget.
    if (!s.rotor.resolved) {
        s.B_r.not_resolved = s.A_m.not_resolved = not_resolved_note(s.rotor, shown_offset);
        s.rotor_reason = not_resolved_reason(
            s.rotor, extras ? "exceed the " + std::to_string(kExtraPositionBudget) + " a study solves at most"
                            : "cannot be solved: the currents are known at the steps only");
    }
    return s;
}

// Expects the solution of step k to be loaded already. Each of the three blocks has its own guard,
// so a failure in one leaves the others to run. Within the core-loss block the stator is read
// first, and an exception there also skips the rotor's sample of that step; missing_places can
// later offer that place again.
void StudySamples::sample_step(const Json& all_data, long long k, const std::string& tag) {
    const std::string at = " Mesh sampling failed at step " + std::to_string(k) + ": ";
    if (core_loss_enabled) {
        try {
            // The lists are collected once and reused, which keeps each element in the same
            // position of every row. When the collection throws, mesh_ready stays false and the
            // next step tries again.
            if (!mesh_ready) {
                auto lists = _collect_elements_by_groups({{1, "stator"}, {2, "rotor"}, {21, "magnet"}});
                stator_elements = iron_elements(lists.at(0));
                rotor_elements = iron_elements(lists.at(1));
                // The magnet list is kept even with the magnet loss off; with it on, the block
                // below uses this list rather than collecting a second time.
                magnet_elements = std::move(lists.at(2));
                mesh_ready = true;
                magnet_collected = true;
                if (!stator_elements.empty()) {
                    // One sector's elements stand for the stator (stator_read_elements).
                    stator_reads.emplace(stator_elements, stator_symmetry, stator_solve_places);
                    // The reads supply a history of their own, so the half-wave flag and the
                    // harmonic limit set by study_samples must be carried over or they would be
                    // lost. The swap has to come before the first stator row, because it replaces
                    // B_s as a whole.
                    PeriodHistory fresh = stator_reads->history(B_s.plan.pole_pairs);
                    fresh.plan.half_wave = B_s.plan.half_wave;
                    fresh.plan.max_harmonic = B_s.plan.max_harmonic;
                    B_s = std::move(fresh);
                }
            }
            for (auto [elements, history] : {std::pair{&stator_elements, &B_s}, std::pair{&rotor_elements, &B_r}}) {
                if (elements->empty()) continue;
                // The address of the history tells the stator from the rotor. The stator goes
                // through its symmetry reads, which add the rows of one solve themselves.
                if (history == &B_s && stator_reads) {
                    stator_reads->read(B_s, k);
                    continue;
                }
                if (history->plan.place(k) < 0) {  // a step the rotor side's series takes no sample of
                    history->pass_step(k);
                    continue;
                }
                FluxSample b = sample_B_components(*elements);
                history->add_step(k, std::move(b.Bx), std::move(b.By));
            }
        } catch (const std::exception& e) {
            print_line("[CoreLoss " + tag + "]" + at + e.what());
        }
    }
    if (magnet_loss_enabled) {
        try {
            // With core loss on, the magnets come from the block above; if its collection failed,
            // the list is still empty and this step adds no magnet row.
            if (!core_loss_enabled && !magnet_collected) {
                magnet_elements = _collect_elements_by_group(21, "magnet");
                magnet_collected = true;
            }
            if (!magnet_elements.empty()) {
                if (A_m.plan.place(k) < 0)
                    A_m.pass_step(k);
                else
                    A_m.add_step(k, _sample_A_mesh(magnet_elements));
            }
        } catch (const std::exception& e) {
            print_line("[MagnetLoss " + tag + "]" + at + e.what());
        }
    }
    if (nvh_enabled) {
        try {
            // Both components are taken before either is stored, so nvh_Br and nvh_Bt stay equally
            // long. A failed step adds to neither, hence a row's index is not always its step
            // number.
            auto [br, bt] = pmsm_engine().NVH_PMSM->sample_airgap_flux(all_data, nvh_points);
            nvh_Br.push_back(std::move(br));
            nvh_Bt.push_back(std::move(bt));
        } catch (const std::exception& e) {
            print_line("[NVH " + tag + "] Air-gap sampling failed at step " + std::to_string(k) + ": " + e.what());
        }
    }
}

// Collects no elements itself: with the lists empty it does nothing, so sample_step must have run
// before. Rows are filed by place q, as an extra position has no step number.
void StudySamples::sample_extra(int q, const std::string& tag) {
    const std::string at = " Mesh sampling failed at rotor-side position " + std::to_string(q) + ": ";
    if (core_loss_enabled && !rotor_elements.empty()) {
        try {
            FluxSample b = sample_B_components(rotor_elements);
            B_r.add_place(q, std::move(b.Bx), std::move(b.By));
        } catch (const std::exception& e) {
            print_line("[CoreLoss " + tag + "]" + at + e.what());
        }
    }
    if (magnet_loss_enabled && !magnet_elements.empty()) {
        try {
            A_m.add_place(q, _sample_A_mesh(magnet_elements));
        } catch (const std::exception& e) {
            print_line("[MagnetLoss " + tag + "]" + at + e.what());
        }
    }
}

// Cannot become true before sample_step has collected rotor or magnet elements, and stays false
// once solve_extra_positions has set extras_done.
bool StudySamples::extras_due() const {
    const bool rotor_side = (core_loss_enabled && mesh_ready && !rotor_elements.empty()) ||
                            (magnet_loss_enabled && magnet_collected && !magnet_elements.empty());
    return rotor_side && rotor.resolved && rotor.plan.first_period && !extras_done;
}

// A place counts as held only when every loss in use has a row for it. With 6 places, rotor rows
// at 0, 2, 4 and magnet rows at 0, 2, the result is 1, 3, 4, 5 unless a later step lands on one of
// them. With neither loss in use the list is empty.
std::vector<int> StudySamples::missing_places(long long k) const {
    const auto M = static_cast<std::size_t>(rotor.plan.places);
    // Starts at 1 because the histories are combined by AND; a history that is not in use then
    // changes nothing.
    std::vector<char> held(M, 1);
    for (const auto* h : {core_loss_enabled && !rotor_elements.empty() ? &B_r : nullptr,
                          magnet_loss_enabled && !magnet_elements.empty() ? &A_m : nullptr}) {
        if (!h) continue;
        std::vector<char> here(M, 0);
        for (const int q : h->place)
            if (q >= 0) here[static_cast<std::size_t>(q)] = 1;
        for (std::size_t q = 0; q < M; ++q) held[q] = held[q] && here[q];
    }
    // Places that steps still to come will reach are marked as held beforehand, so they are not
    // solved twice.
    for (long long later = k + 1; later < sampled; ++later)
        if (const int q = rotor.plan.place(later); q >= 0) held[static_cast<std::size_t>(q)] = 1;
    std::vector<int> out;
    for (std::size_t q = 0; q < M; ++q)
        if (!held[q]) out.push_back(static_cast<int>(q));
    return out;
}

// The band angle and the currents must both be set before the analysis, and the solution loaded
// before sample_extra reads it. Nothing is restored afterwards: the model keeps the last extra
// position's angle and currents, so a following step has to set its own.
void solve_extra_positions(StudySamples& s, long long k, int band, const std::function<void(double)>& set_currents,
                           const std::string& tag, const infra::StopCheck& stop, infra::ProgressTracker* progress,
                           const std::string& label) {
    // Marked before any work, so the pass is not repeated when no place is missing, when it is
    // stopped midway or when a sample fails.
    s.extras_done = true;
    const std::vector<int> places = s.missing_places(k);
    const auto n = static_cast<std::int64_t>(places.size());
    if (n == 0) return;
    print_line("[RotorSide " + tag + "] " + std::to_string(n) + " extra rotor positions: the rotor-side field repeats every " +
               infra::format_fixed(360.0 / s.rotor.plan.order, 2) + "\u00b0 and its iron and magnet loss take " +
               std::to_string(s.rotor.plan.places) + " places of it, the steps fall on " +
               std::to_string(s.rotor.plan.places - n) + ".");
    // The total grows before the first tick, which keeps the progress from running past its end.
    if (progress) progress->add_total(n);
    for (std::int64_t j = 0; j < n; ++j) {
        // Checked ahead of every solve, so a stop request waits for one position at most.
        infra::throw_if_stopped(stop);
        const int q = places[static_cast<std::size_t>(j)];
        const double angle = s.rotor.plan.angle(q);
        femm::mi_modifyboundprop("SlidingBand", band, angle);
        set_currents(angle);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        if (progress)
            progress->tick(label + " \u2014 rotor-side position " + std::to_string(j + 1) + "/" + std::to_string(n));
        s.sample_extra(q, tag);
    }
}

Json core_loss_section(const Json& all_data, const StudySamples& s, double RPM, double NumPoles,
                       const std::vector<double>& angles, const std::string& tag) {
    if (!s.core_loss_enabled) {
        print_line("[CoreLoss " + tag + "] Skipped \u2014 CoreLoss_Enabled is False.");
        return Json::object();
    }
    try {
        // Corelength is divided by 1000 to give metres; the default of 100 becomes 0.1 m.
        const double core_length_m = modelprep::_fget(all_data, "Corelength", 100.0) / 1000.0;
        const Json stator_coeffs = _get_steel_coreloss_coeffs(all_data, "StatorSteel", "Stator");
        const Json rotor_coeffs = _get_steel_coreloss_coeffs(all_data, "RotorSteel", "Rotor");
        const double poles = frequency_pole_count(all_data, NumPoles);
        // The element list must be the one the rows of B_s were made for. With symmetry reads that
        // is the list of the reads, which need not match stator_elements entry by entry.
        const Json stator = calculate_core_loss_mesh(s.stator_read_elements(), s.B_s, stator_coeffs, RPM, poles,
                                                     core_length_m, "Stator " + tag);
        const Json rotor = calculate_core_loss_mesh(s.rotor_elements, s.B_r, rotor_coeffs, RPM, poles,
                                                    core_length_m, "Rotor " + tag);
        Json combined = calculate_combined_core_loss(stator, rotor, angles);
        // An unresolved rotor side makes the total unresolved too, so the log shows the note in
        // place of both figures and keeps the stator's number. The combined record is returned
        // either way.
        if (!s.B_r.not_resolved.empty() && !s.rotor_elements.empty()) {
            print_line("[CoreLoss " + tag + "] Rotor iron loss " + s.B_r.not_resolved + ": " + s.rotor_reason + ".");
            print_line("[CoreLoss " + tag + "] Stator=" + infra::format_fixed(number_or(stator, "total_core_loss_W", 0), 3) +
                       " W  Rotor and Total " + s.B_r.not_resolved);
            return combined;
        }
        print_line("[CoreLoss " + tag + "] Stator=" +
                   infra::format_fixed(number_or(stator, "total_core_loss_W", 0), 3) + " W  Rotor=" + infra::format_fixed(number_or(rotor, "total_core_loss_W", 0), 3) +
                   " W  Total=" + infra::format_fixed(number_or(combined, "total_core_loss_W", 0), 3) + " W");
        return combined;
    } catch (const std::exception& e) {
        print_line("[CoreLoss " + tag + "] Core-loss calculation failed: " + e.what());
        return Json{{"error", e.what()}};
    }
}

// The result tells the cases apart: switched off or no magnets gives an empty object, while
// magnets without a single sample raise an exception that the handler below turns into {"error"}.
Json magnet_loss_section(const Json& all_data, const StudySamples& s, double RPM, double NumPoles,
                         const std::string& tag) {
    if (!s.magnet_loss_enabled) {
        print_line("[MagnetLoss " + tag + "] Skipped \u2014 MagnetEddyLoss_Enabled is False.");
        return Json::object();
    }
    try {
        if (s.magnet_elements.empty()) {
            print_line("[MagnetLoss " + tag + "] No magnet elements found in Group 21");
            return Json::object();
        }
        // Without magnet samples there is no magnet loss to compute; another region's
        // history would give a wrong one.
        if (s.A_m.empty()) throw std::runtime_error("no magnet samples");
        const Json coeffs = _get_magnet_coreloss_coeffs(all_data);
        const double core_length_m = modelprep::_fget(all_data, "Corelength", 100.0) / 1000.0;
        Json record =
            calculate_magnet_eddy_current_loss(s.magnet_elements, s.A_m, coeffs, RPM,
                                               frequency_pole_count(all_data, NumPoles), core_length_m);
        if (!s.A_m.not_resolved.empty()) {
            print_line("[MagnetLoss " + tag + "] Magnet loss " + s.A_m.not_resolved + ": " + s.rotor_reason + ".");
            return record;
        }
        print_line("[MagnetLoss " + tag + "] P_magnet=" +
                   infra::format_fixed(number_or(record, "total_magnet_loss_W", 0), 4) + " W");
        return record;
    } catch (const std::exception& e) {
        print_line("[MagnetLoss " + tag + "] Magnet loss calculation failed: " + e.what());
        return Json{{"error", e.what()}};
    }
}

Json nvh_section(const StudySamples& s, double RPM, double NumPoles, const std::string& tag) {
    if (!s.nvh_enabled) return Json::object();
    try {
        // Fewer than 4 sampled rows are refused here, before the transform, and this case is
        // recorded without a console line.
        if (s.nvh_Br.size() < 4) return Json{{"error", "Too few sampled steps for NVH FFT"}};
        Json spectrum = pmsm_engine().NVH_PMSM->compute_nvh_spectrum(s.nvh_Br, s.nvh_Bt, RPM,
                                                                     static_cast<std::int64_t>(NumPoles), true);
        const Json* dominant = modelprep::find_member(spectrum, "dominant");
        // The log line is optional: a spectrum without a dominant entry is still returned whole.
        if (dominant && dominant->is_array() && !dominant->empty()) {
            const Json& d0 = (*dominant)[0];
            print_line("[NVH " + tag + "] Dominant force: r=" + infra::plain_form(d0.value("spatial_order", Json())) +
                       " @ " + infra::format_fixed(number_or(d0, "freq_Hz", 0), 1) + " Hz  (" +
                       infra::format_fixed(number_or(d0, "magnitude_Pa", 0), 1) + " Pa)");
        }
        return spectrum;
    } catch (const std::exception& e) {
        print_line("[NVH " + tag + "] Spectrum calculation failed: " + e.what());
        return Json{{"error", e.what()}};
    }
}

// Shorter lists drop out at their end instead of counting as zeros: {1, 2, 3} and {3, 4} give {2,
// 3, 3}. The divisor is at least 1, since the longest list reaches every index, and no lists give
// an empty result.
std::vector<double> per_index_mean(const std::vector<std::vector<double>>& lists) {
    std::size_t longest = 0;
    for (const auto& l : lists) longest = std::max(longest, l.size());
    std::vector<double> out(longest, 0.0);
    for (std::size_t j = 0; j < longest; ++j) {
        double sum = 0.0;
        int count = 0;
        for (const auto& l : lists)
            if (l.size() > j) {
                sum += l[j];
                ++count;
            }
        out[j] = sum / count;
    }
    return out;
}

double ripple_percent(double mean, double max, double min) {
    if (mean == 0.0) return 0.0;
    return (max - min) / std::fabs(mean) * 100.0;
}

// period_mean goes first because it refuses an empty list; the iterators below would otherwise be
// dereferenced at the end. For {1, 3, 2, 1} the mean is 2, without the repeated last value, and
// the ripple is (3 − 1)/2 = 100 %.
Json torque_statistics(const std::vector<double>& torques, const char* what) {
    const double avg = waveform::period_mean(torques, what);
    const auto [lo, hi] = std::minmax_element(torques.begin(), torques.end());
    return Json{{"average_Nm", avg}, {"maximum_Nm", *hi}, {"minimum_Nm", *lo}, {"ripple_percent", ripple_percent(avg, *hi, *lo)}};
}

// One non-numeric entry refuses the whole list, so the result has as many entries as the input and
// indices still match the angles or steps. Messages quote only an excerpt of the value.
std::vector<double> reals_of(const Json& list) {
    if (!list.is_array()) throw std::invalid_argument("expected a list of numbers, got " + fem::text::excerpt(list.dump()));
    std::vector<double> out;
    out.reserve(list.size());
    for (const Json& v : list) {
        if (!v.is_number()) throw std::invalid_argument("expected a number, got " + fem::text::excerpt(v.dump()));
        out.push_back(v.get<double>());
    }
    return out;
}

Json phase_series_json(const std::vector<std::string>& phases, const modelprep::dq::PhaseSeries& m) {
    Json out = Json::object();
    for (const auto& p : phases) out[p] = json_of(m.at(p));
    return out;
}

Json stored_or(const Json& d, const char* key, const Json& def) {
    const Json* v = modelprep::find_member(d, key);
    return v ? *v : def;
}

double study_speed_of(const Json& all_data) {
    return modelprep::_fget(all_data, inputs::pm::speed.key,
                            modelprep::_fget(all_data, "Rated_Speed", inputs::pm::speed.blank.value));
}

// NaN stands for a blank figure, so a single finiteness test covers blank and non-finite input.
// The null it gives stays distinct from a real loss of 0.
Json friction_windage_entry(const Json& all_data, double speed_rpm) {
    const double p = modelprep::_fget(all_data, "Pfw", std::nan(""));
    return std::isfinite(p) ? Json(friction_windage_at(p, rated_speed_of(all_data), speed_rpm)) : Json();
}

std::string text_of(const Json& v) { return v.is_string() ? v.get<std::string>() : infra::plain_form(v); }

Json json_of(const std::vector<double>& values) {
    Json out = Json::array();
    for (const double v : values) out.push_back(v);
    return out;
}

}  // namespace pmsm
