/*
 * Defines the run, winding and sound pages' entries as Field constants and decides, before a run
 * starts, which of them make it impossible. Each public check reads the project's switches or
 * drive type, applies just the fields that choice needs to a Refusals collector, and then tests
 * values against each other. An empty list means that nothing was refused. Values that pass a
 * single field's check are handed on as optionals, so a comparison between two fields is skipped
 * when either has no value. The waveform, rated speed and step limit checks are separate functions
 * that can be called on their own.
 */
#include "core/inputs/run_inputs.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/infra/num.hpp"
#include "core/infra/rounding.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/readers.hpp"
#include "core/modelprep/skew.hpp"
#include "core/modelprep/time_stepping.hpp"
#include "core/pmsm/excitation.hpp"
#include "core/pmsm/switches.hpp"
#include "core/waveform/payload.hpp"
#include "core/winding/pole_fit.h"

namespace inputs {

namespace {

// The flag makes the bound exclusive: zero itself is refused here, while not_negative lets it
// through.
constexpr Limit positive{0.0, true};
constexpr Limit not_negative{0.0};
// Above absolute zero, and below anything a winding survives.
constexpr Limit absolute_zero{-273.15, true, " (absolute zero)"};
constexpr Limit hottest{500.0};
// Far past any drive: a million rpm, amperes or volts is a slip, and squares of it in the
// losses must stay far inside a double.
constexpr Limit drive_limit{1e6};

}  // namespace

// Page 1's entry, taken off the shaft by every run.
const Field friction_windage{"Pfw", "Friction & Windage (W)", Kind::Real, not_negative, drive_limit, taken_as(0)};

namespace pm {
const Field speed{"Speed_RPM", "Motor Speed (RPM)", Kind::Real, positive, drive_limit, taken_as(1000)};
const Field rotor_position{"Rotor_Position", "Rotor Position (deg)", Kind::Real, {}, {}, taken_as(0)};
// Half the weight limit, because a step without skew weighs 2. most_study_steps divides the same
// limit by 2 plus the slice count, so the two must change together.
const Field bemf_steps{
    "Num Steps_BEMF", "Num Steps_BEMF", Kind::Count, Limit{1}, Limit{kMostStepWeight / 2}, taken_as(10)};
const Field perturbation{"Inductance_Perturbation_A", "Perturbation Current (A)", Kind::Real, positive, drive_limit,
                         taken_as(1.0, "1.0")};
// Starts at 2 steps where the BEMF study accepts 1; the upper bound follows the same weight rule.
const Field ripple_steps{
    "Num Steps_TorqueSim", "Num Steps_TorqueSim", Kind::Count, Limit{2}, Limit{kMostStepWeight / 2}, taken_as(10)};
// Shares its key and label with q_axis_current and differs only in having a default for a blank.
// pm::drive_current picks between them.
const Field current{"Current (A)", "Current (A)", Kind::Real, positive, drive_limit, taken_as(1.0, "1.0")};
// The 0deg drive's on-load study would send no current for a blank, and its torque-speed
// curve 1 A: no one default to show.
const Field q_axis_current{"Current (A)", "Current (A)", Kind::Real, positive, drive_limit};
// The curve and the map of both engines take a blank bus at 300 V.
const Field dc_bus{
    "DC Bus Voltage (V)", "DC Bus Voltage (V)", Kind::Real, positive, drive_limit, taken_as(300, "300 V")};
const Field max_current{"Max Current (A)", "Max Current (A)", Kind::Real, positive, drive_limit, taken_as(100)};
// The key and the label differ: data is looked up as "Current Step", while messages speak of "Step
// Current (A)".
const Field step_current{
    "Current Step", "Step Current (A)", Kind::Real, positive, drive_limit, derived("a tenth of Max Current (A)")};
const Field speed_steps{"Speed Step", "Speed Step", Kind::Count, Limit{2}, Limit{kMostMapSpeedSteps}, taken_as(50)};
const Field rotor_sweep{"Eff_Rotor_Steps", "Rotor Sweep Steps (2-10)", Kind::Count, Limit{2}, Limit{kMostRotorSweepSteps}, taken_as(5)};
const Field temperature{"Motor_Temperature", "Motor Temperature (\u00b0C)", Kind::Real, absolute_zero, hottest,
                        taken_as(20)};
const Field axial_segments{"Magnet_Axial_Segments", "Magnet Axial Segments", Kind::Count, Limit{1},
                           Limit{kMostMagnetSegments}, taken_as(1)};
const Field radial_segments{"Magnet_Radial_Segments", "Magnet Radial Segments", Kind::Count, Limit{1},
                            Limit{kMostMagnetSegments}, taken_as(1)};
}  // namespace pm

namespace im {
const Field temperature{"Motor_Temperature", "Operating Temperature (\u00b0C)", Kind::Real, absolute_zero, hottest,
                        taken_as(75)};
// This field and supply_voltage read the same key. Only the caption differs, line-to-line or
// phase, and im_run_refusals picks one by single_phase so that a message names the right quantity.
const Field line_voltage{"Line_Voltage_V", "Line Voltage, line-to-line RMS (V)", Kind::Real, positive};
const Field supply_voltage{"Line_Voltage_V", "Supply Voltage, phase RMS (V)", Kind::Real, positive};
// The stages refuse a run without a supply frequency; the rated-speed check alone would
// take 50 Hz.
const Field frequency{"Supply_Frequency_Hz", "Supply Frequency (Hz)", Kind::Real, positive};
const Field curve_points{"Num_TS_Points", "Number of T-S Curve Points", Kind::Count, Limit{2}, {}, taken_as(30)};
const Field run_capacitance{"Run_Capacitance_uF", "Run Capacitance (\u00b5F)", Kind::Real, positive};
const Field start_capacitance{"Start_Capacitance_uF", "Start Capacitance (\u00b5F)", Kind::Real, positive};
const Field capacitor_esr{"Capacitor_ESR_ohm", "Capacitor ESR (\u03a9)", Kind::Real, not_negative, {},
                          taken_as(0.0025)};
const Field split_resistance{"Split_Resistance_ohm", "Split Resistance (\u03a9)", Kind::Real, positive, {},
                             taken_as(5.0, "5.0")};
// Both ends are exclusive, so 99.9 passes and 100 is refused: an induction motor does not reach
// synchronous speed by itself, and a switch set there would not open.
const Field switch_speed{
    "Switch_Speed_Pct", "Switch Speed (% of sync. speed)", Kind::Real, positive, Limit{100.0, true}, taken_as(75)};
}  // namespace im

namespace winding {
const Field de_overhang{"de_overhang", "DE End Overhang", Kind::Real, not_negative, {}, taken_as(10, "10 mm")};
const Field nde_overhang{"nde_overhang", "NDE End Overhang", Kind::Real, not_negative, {}, taken_as(10, "10 mm")};
const Field parallel_paths{"parallel_paths", "No. of Parallel path", Kind::Count, Limit{1}};
// Every wire reader takes a blank size as one 1 mm strand, as the earlier pages stored it.
const Field wire_size{"wire_size", "Wire Size", Kind::RealList, positive, {}, taken_as(1, "1 mm")};
const Field num_wires{"num_wires", "Number of Wires", Kind::CountList, Limit{1}, {}, derived("1 strand per size")};
const Field wire_size_main{"wire_size_main", "Wire Size (Main)", Kind::RealList, positive, {}, taken_as(1, "1 mm")};
const Field wire_size_aux{"wire_size_aux", "Wire Size (Aux)", Kind::RealList, positive, {}, taken_as(1, "1 mm")};
const Field num_wires_main{
    "num_wires_main", "Number of Wires (Main)", Kind::CountList, Limit{1}, {}, derived("1 strand per size")};
const Field num_wires_aux{
    "num_wires_aux", "Number of Wires (Aux)", Kind::CountList, Limit{1}, {}, derived("1 strand per size")};
}  // namespace winding

namespace sound {
const Field duration{"Duration", "Duration (s)", Kind::Real, positive, Limit{600.0}, taken_as(30)};
const Field constant_speed{
    "Constant speed", "Constant speed (RPM)", Kind::Real, positive, {}, derived("the speed of the dataset")};
const Field sweep_speed{"Sweep speed", "Sweep 0 \u2192 max (RPM)", Kind::Real, positive, {}, taken_as(12000)};
}  // namespace sound

namespace {

const Json* member(const Json& data, const char* key) { return modelprep::find_member(data, key); }

// A missing key and a null both come back as an empty string, so callers can compare the text
// without testing for either.
std::string text_at(const Json& data, const char* key) {
    const Json* v = member(data, key);
    return !v || v->is_null() ? std::string() : typed_text(*v);
}

// Null and text made up of spaces and tabs count as blank. A numeric 0 does not, nor does text
// holding a line break.
bool blank_cell(const Json& v) {
    return v.is_null() ||
           (v.is_string() && v.get_ref<const std::string&>().find_first_not_of(" \t") == std::string::npos);
}

bool blank_at(const Json& data, const char* key) {
    const Json* v = member(data, key);
    return !v || blank_cell(*v);
}

// One phase with at least two time entries is enough. The currents are not looked at here;
// check_waveform_points and normalize_payload judge the contents afterwards.
bool waveform_loaded(const Json* record) {
    if (!record || !record->is_object()) return false;
    const auto phases = record->find("phases");
    if (phases == record->end() || !phases->is_object()) return false;
    for (const auto& [name, phase] : phases->items()) {
        if (!phase.is_object()) continue;
        const auto time = phase.find("time");
        if (time != phase.end() && time->is_array() && time->size() >= 2) return true;
    }
    return false;
}


// Each stored point as the wizard takes it when it is entered.
void check_waveform_points(Refusals& r, const Json& record) {
    // Used without a test for a missing key, so waveform_loaded must have returned true for this
    // record first.
    const auto phases = record.find("phases");
    for (const auto& [phase, table] : phases->items()) {
        if (!table.is_object()) continue;
        const auto t = table.find("time"), c = table.find("current");
        // A phase without both columns as arrays is passed over here and left to
        // normalize_payload.
        if (t == table.end() || c == table.end() || !t->is_array() || !c->is_array()) continue;
        // Checked before the rows are walked, which also bounds the work of the loop below.
        if (const auto why = waveform_length_refusal(phase, std::max(t->size(), c->size()))) {
            r.add(*why);
            return;
        }
        for (std::size_t i = 0; i < std::max(t->size(), c->size()); ++i) {
            // The shorter column is filled up with nulls. With 5 times and 3 currents, row 4 is
            // reported as having an empty current instead of being dropped.
            const Json time = i < t->size() ? (*t)[i] : Json(), current = i < c->size() ? (*c)[i] : Json();
            if (const auto why = waveform_point_refusal(phase, i + 1, time, current)) {
                // Stops at the first bad point, so a badly pasted column gives one message and not
                // one for each row.
                r.add(*why);
                return;
            }
        }
    }
}

// The custom drive's currents: a waveform that resamples, or a formula per phase that
// evaluates.
void check_custom_excitation(Refusals& r) {
    const Json& d = r.data();
    // Any mode other than "waveform", a missing one included, goes on to the formulas below.
    if (text_at(d, "Excitation_Mode") == "waveform") {
        const Json* record = member(d, "CustomWaveform");
        if (!waveform_loaded(record)) {
            r.add(
                "No current waveform is loaded: press \u201cImport / Edit Current Waveform\u2026\u201d and enter or "
                "import one, or choose the Expression input.");
            return;
        }
        // The collector may already hold refusals from earlier fields, so a bad point shows as
        // growth of the list, not as a list that is not empty.
        const std::size_t before = r.list().size();
        check_waveform_points(r, *record);
        if (r.list().size() != before) return;
        // Called only for what it throws; the resampled result is dropped. It runs after the point
        // checks so that a bad cell is named by phase and row before this more general message is
        // used.
        try {
            ::waveform::normalize_payload(*record);
        } catch (const std::exception& e) {
            r.add(std::string("The current waveform cannot be used: ") + e.what() +
                  ". Open \u201cImport / Edit Current Waveform\u2026\u201d and enter it again.");
        }
        return;
    }
    // The probe carries nothing but the winding table, so the phase names cannot be influenced by
    // any other entry of the project.
    Json probe = Json::object();
    if (const Json* table = member(d, "WindingTable")) probe["WindingTable"] = *table;
    if (!member(d, "WindingTable")) r.add("The winding has no phases: fill in the coil table on the Winding page.");
    for (const std::string& phase : modelprep::phase_list(probe)) {
        const std::string key = "Current Phase " + phase + " (A)";
        const Json* formula = member(d, key.c_str());
        try {
            // Each formula is evaluated once, at 0.0. An invalid_argument becomes a message under
            // the phase's own key, and the loop goes on, so several bad phases are reported
            // together. Other exceptions leave this function.
            pmsm::_eval_excitation(formula ? *formula : Json(""), 0.0);
        } catch (const std::invalid_argument& e) {
            r.add(key + ": " + e.what());
        }
    }
}

// A skewed study's steps, each recorded for every slice too: what a project file holds.
void check_skewed_steps(Refusals& r, const Field& steps, std::optional<double> n) {
    const Json& d = r.data();
    // Without a step count there is nothing to compare, and without skew the field's own upper
    // limit is enough.
    if (!n || !modelprep::_skew_active(d)) return;
    const std::int64_t slices = modelprep::_iget(d, "Number of Slices", 1);
    // The same slice range as in most_study_steps, so the message appears only where the slices
    // really lower the limit. Fewer than 2 slices add nothing to it.
    if (slices < 2 || slices > kMostStepWeight) return;
    const std::int64_t most = most_study_steps(d, steps);
    r.check(*n <= static_cast<double>(most),
            std::string(steps.label) + " must not exceed " + std::to_string(most) + " with " + std::to_string(slices) +
                " skew slices (Number of Slices): a project file holds no more of the study's results.");
}

// A missing or null method reads as MTPA, the same default for the choice of current field and for
// the method check.
std::string drive_method(const Json& d) {
    const Json* v = member(d, "Drive_Method");
    return v && !v->is_null() ? typed_text(*v) : std::string("MTPA");
}

}  // namespace

// Returns a reference to one of two namespace constants, so the caller has nothing to keep alive.
const Field& pm::drive_current(const Json& data) {
    return drive_method(data) == "0deg advanced angle" ? q_axis_current : current;
}

std::int64_t most_study_steps(const Json& d, const Field& steps) {
    // A field without an upper limit of its own falls back to the whole step weight.
    const std::int64_t most = steps.highest ? static_cast<std::int64_t>(steps.highest->value) : kMostStepWeight;
    if (!modelprep::_skew_active(d)) return most;
    const std::int64_t slices = modelprep::_iget(d, "Number of Slices", 1);
    // The upper guard keeps the quotient below from being driven to 0 by an absurd slice count,
    // which would forbid every step.
    if (slices < 2 || slices > kMostStepWeight) return most;
    // A step weighs 2 plus 1 for each slice. Were the limit 1200, a study without skew could have
    // 600 steps and one with 4 slices 1200 / 6 = 200. Integer division rounds down, so the total
    // stays within the limit.
    return std::min(most, kMostStepWeight / (2 + slices));
}

std::vector<std::string> pm_run_refusals(const Json& d) {
    using namespace pm;
    // The four switches decide which fields matter. An entry that only a disabled study uses is
    // not checked, so a bad value there does not block the others.
    const bool bemf = ::pmsm::switch_on(d, "BackEMF_Enabled"), ripple = ::pmsm::switch_on(d, "TorqueRipple_Enabled"),
               curve = ::pmsm::switch_on(d, "TorqueSpeedCurve_Enabled"),
               map = ::pmsm::switch_on(d, "EfficiencyMap_Enabled");
    Refusals r(d);
    r(friction_windage);
    if (bemf || ripple || map) {
        r(speed);
        // The on-load study would read a blank speed as the motor page's rated speed.
        if (ripple && read(d, speed).blank && !blank_at(d, "Rated_Speed"))
            r.add("Motor Speed (RPM) must not be empty while the motor page gives a Rated Speed: enter the speed "
                  "the studies run at.");
    }
    if (bemf || ripple || curve || map) r(rotor_position);
    if (bemf) {
        // The inner call checks the field by itself and yields its number; check_skewed_steps then
        // holds that number against the lower limit for skewed studies.
        check_skewed_steps(r, bemf_steps, r(bemf_steps));
        if (::pmsm::switch_on(d, "Inductance_NoLoad_Enabled")) r(perturbation);
    }
    if (ripple) check_skewed_steps(r, ripple_steps, r(ripple_steps));

    const std::string method = drive_method(d);
    // The two sine drives take their current from a single amplitude, while the custom drive
    // brings its own waveform or formulas.
    const bool sine = method == "MTPA" || method == "0deg advanced angle";
    // The method matters only to the ripple study and the curve, so the BEMF study or the map
    // alone runs with an unknown one.
    if ((ripple || curve) && !sine && method != "custom")
        r.add("Drive_Method " + infra::quote_excerpt(method) +
              " is not a drive method: choose MTPA, 0deg advanced angle or custom");
    std::optional<double> i;
    // Stays empty when neither case applies, for instance a custom ripple study without the curve.
    // The comparison with the maximum current further down is then skipped.
    if ((ripple && sine) || curve) i = r(drive_current(d));
    // Every run's weights show the voltage of the bus; the curve and the map work with it.
    if (curve || map)
        r(dc_bus);
    else if (sine)
        r.if_given(dc_bus);
    if (ripple && method == "custom") check_custom_excitation(r);

    if (map) {
        const std::optional<double> i_max = r(max_current);
        const std::optional<double> step = r(step_current);
        // Both numbers are needed for the comparisons. If one is missing, its own field check has
        // had its say and no second message follows from it.
        if (i_max && step) {
            r.check(*step <= *i_max, "Step Current (A) must not exceed Max Current (A), the drive's maximum (" +
                                         infra::format_general(*i_max, 12) + " A).");
            // The engine's grid takes the nearest whole number of steps.
            r.check(infra::round_half_even(*i_max / *step, 0) <= static_cast<double>(kMostMapCurrentSteps),
                    "Step Current (A) must be at least " +
                        infra::format_general(*i_max / static_cast<double>(kMostMapCurrentSteps), 12) +
                        " A, Max Current (A) over " + std::to_string(kMostMapCurrentSteps) +
                        ": the map's current grid holds at most " + std::to_string(kMostMapCurrentSteps) +
                        " steps on each axis.");
        }
        // Only when the map runs beside a study that uses the drive current, since i is empty
        // otherwise.
        if (i_max && i)
            r.check(*i <= *i_max, "Current (A) must not exceed Max Current (A), the drive's maximum (" +
                                      infra::format_general(*i_max, 12) + " A).");
        r(speed_steps);
        r(rotor_sweep);
    }
    // The copper loss of every on-load study is taken at the winding temperature.
    if (ripple || curve || map) r(temperature);
    // The curve alone does not call for the segment counts, unlike the temperature above.
    if (::pmsm::switch_on(d, "MagnetEddyLoss_Enabled") && (bemf || ripple || map)) {
        r(axial_segments);
        r(radial_segments);
    }
    return r.list();
}

std::optional<std::string> waveform_point_refusal(const std::string& phase, std::size_t row, const Json& time,
                                                  const Json& current) {
    // A row with both cells blank is accepted as unfilled. One blank cell beside a filled one is
    // refused below.
    if (blank_cell(time) && blank_cell(current)) return std::nullopt;
    // Time is looked at first, so a row with two bad cells is reported for its time.
    for (const auto& [cell, what] : {std::pair{&time, "time"}, std::pair{&current, "current"}}) {
        std::optional<double> x;
        // Numbers and text that parses as a number both count. Any other kind, such as a boolean
        // or null, leaves x empty and falls through to the message.
        if (cell->is_number())
            x = cell->get<double>();
        else if (cell->is_string())
            x = num::parse_real(cell->get_ref<const std::string&>());
        // An infinity or a NaN is refused like text that is no number.
        if (x && std::isfinite(*x)) continue;
        std::string why = phase + ", row " + std::to_string(row) + ": the " + what;
        if (blank_cell(*cell)) {
            why += " is empty.";
        } else {
            why += ' ';
            why += infra::quote_excerpt(typed_text(*cell));
            why += " is not a number.";
        }
        return why;
    }
    return std::nullopt;
}

std::optional<std::string> waveform_length_refusal(const std::string& phase, std::size_t points) {
    // The limit itself is allowed; only a longer column is refused.
    if (points <= kMostWaveformPoints) return std::nullopt;
    return phase + " holds " + std::to_string(points) + " points, more than the " +
           std::to_string(kMostWaveformPoints) +
           " a phase of the current waveform may hold (a project file keeps them all): enter or import it sampled "
           "more coarsely.";
}

std::optional<std::string> rated_speed_refusal(const std::string& rated, const std::string& frequency,
                                               const Json& data) {
    // Three outcomes: empty text gives the stand-by value, readable finite text its number, and
    // anything else nothing.
    const auto number = [](const std::string& text, double if_empty) -> std::optional<double> {
        if (text.empty()) return if_empty;
        const std::optional<double> v = num::parse_real(text);
        if (!v || !std::isfinite(*v)) return std::nullopt;
        return v;
    };
    // An empty rated speed becomes 0 and so fails the range test, whose message states the allowed
    // values, not the plainer one about an invalid number. An empty frequency counts as 50 Hz.
    const std::optional<double> n_rated = number(rated, 0.0), f_s = number(frequency, 50.0);
    // Four poles are assumed when the count is missing, null, empty text or a numeric 0.
    std::int64_t poles = 4;
    bool poles_read = true;
    if (const Json* v = member(data, "NumPoles"); v && !v->is_null()) {
        if (v->is_string()) {
            if (!v->get_ref<const std::string&>().empty()) {
                const std::optional<std::int64_t> n = num::parse_int_text(v->get_ref<const std::string&>());
                // Text that does not parse sets the flag, and the 0 stored beside it is not used,
                // since the function returns before the pole pairs are worked out.
                poles_read = n.has_value();
                poles = n.value_or(0);
            }
        } else if (v->is_number() && std::isfinite(v->get<double>())) {
            poles = v->get<double>() == 0.0 ? 4 : num::saturating_trunc(v->get<double>());
        } else {
            // Booleans, arrays, objects and numbers that are not finite end here.
            poles_read = false;
        }
    }
    if (!n_rated || !f_s || !poles_read) return std::string("Rated Speed must be a valid number.");
    // Integer division drops an odd pole, so 5 poles give 2 pairs. Anything under 2 counts as one
    // pair, which keeps the division below from meeting a zero.
    const double p_pairs = static_cast<double>(poles >= 2 ? poles / 2 : 1);
    // At 50 Hz with 4 poles this is 60 * 50 / 2 = 1500 rpm. A rated speed of 1450 passes, 1500 is
    // refused, since an induction motor needs slip to give torque.
    const double n_sync = 60.0 * *f_s / p_pairs;
    if (*n_rated <= 0 || *n_rated >= n_sync)
        return "Rated speed must be > 0 and strictly less than synchronous speed (n_sync = " +
               infra::format_fixed(n_sync, 0) + " RPM).\nPlease enter a value between 1 and " +
               infra::format_fixed(n_sync - 1, 0) + " RPM.";
    return std::nullopt;
}

std::vector<std::string> im_run_refusals(const Json& d, bool single_phase) {
    using namespace im;
    Refusals r(d);
    // The form writes every key it has; the stages keep their own defaults for data that
    // never held one.
    const auto present = [&](const Field& f) {
        // Fields passed straight to r are judged even when their key is missing; those passed
        // through here only when it is there.
        if (member(d, f.key)) r(f);
    };
    r(friction_windage);
    present(temperature);
    present(single_phase ? supply_voltage : line_voltage);
    // Read by itself and not through r, because the rated speed check below also needs to know
    // whether the frequency was blank or readable.
    const Reading f = read(d, frequency);
    if (member(d, frequency.key) && f.refusal) r.add(*f.refusal);
    // The page's field holds the rated speed; a project without one names an operating speed.
    const char* rated_key = blank_at(d, "Rated_Speed_RPM") && !blank_at(d, "Operating_Speed_RPM")
                                ? "Operating_Speed_RPM"
                                : "Rated_Speed_RPM";
    // Text of spaces and tabs alone has no first character to find, and the early return keeps
    // substr from being called with that position.
    const auto trimmed = [](std::string s) {
        const auto a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    // Without a frequency key the rated speed is checked at 50 Hz, as the page's check takes it.
    const bool hz_read = f.ok() || !member(d, frequency.key);
    // A frequency that is there but does not read has its own message already, so the rated speed
    // is not judged against it.
    if (hz_read && member(d, rated_key)) {
        // A blank is handed over as empty text, which rated_speed_refusal takes as 50 Hz.
        const std::string hz = f.blank ? std::string() : trimmed(text_at(d, "Supply_Frequency_Hz"));
        if (const auto why = rated_speed_refusal(trimmed(text_at(d, rated_key)), hz, d)) r.add(*why);
    }
    present(curve_points);
    if (!single_phase) return r.list();

    // The names must match exactly apart from outer spaces and tabs. A text that matches none
    // leaves all the flags below false, and no drive field is checked.
    const std::string drive = trimmed(text_at(d, "Drive_Type"));
    // "Capacitor Start Capacitor Run" sets this flag and the next, so it needs both capacitances.
    // PSC needs only the run value and has no switch speed.
    const bool run_cap = drive == "PSC" || drive == "Capacitor Start Capacitor Run";
    const bool start_cap = drive == "Capacitor Start" || drive == "Capacitor Start Capacitor Run";
    const bool switched = start_cap || drive == "Split Phase";
    // The capacitances a capacitor drive cannot do without, given or not.
    if (run_cap) r(run_capacitance);
    if (start_cap) r(start_capacitance);
    if (run_cap || start_cap) present(capacitor_esr);
    if (drive == "Split Phase") present(split_resistance);
    if (switched) present(switch_speed);
    return r.list();
}

std::vector<std::string> wire_refusals(const Json& d, bool single_phase) {
    using namespace winding;
    Refusals r(d);
    // Resolves one winding's size and count into a small object under the winding's own keys. The
    // field checks and wire_groups then see the same values, and messages carry that winding's
    // captions.
    const auto wires = [&](const Field& size, const Field& count, const char* size_fallback,
                           const char* count_fallback) {
        // A winding's own blank field takes the shared one, as the readers do.
        Json own = Json::object();
        for (const auto& [field, fallback] : {std::pair{&size, size_fallback}, std::pair{&count, count_fallback}}) {
            // The shared key is used only if the own one is blank and the shared one is not. With
            // wire_size_main blank and wire_size at 0.8, the main winding is checked at 0.8. Size
            // and count are resolved separately, so one may be shared while the other is the
            // winding's own.
            const char* key = blank_at(d, field->key) && fallback && !blank_at(d, fallback) ? fallback : field->key;
            if (const Json* v = member(d, key)) own[field->key] = *v;
        }
        // Data no winding page wrote (no wire field at all) keeps the readers' 1 mm strand.
        if (!member(own, size.key) && !member(own, count.key)) return;
        // Both are read before either is reported, so a bad size does not hide a bad count.
        const Reading sizes = read(own, size), counts = read(own, count);
        for (const Reading* got : {&sizes, &counts})
            if (got->refusal) r.add(*got->refusal);
        // The pair is weighed together only once each half reads by itself.
        if (!sizes.ok() || !counts.ok()) return;
        try {
            // Called for its exception alone: a size list and a count list that each read well can
            // still be refused as a pair.
            num::wire_groups(own, size.key, count.key);
        } catch (const std::invalid_argument& e) {
            r.add(e.what());
        }
    };
    if (single_phase) {
        wires(wire_size_main, num_wires_main, "wire_size", "num_wires");
        wires(wire_size_aux, num_wires_aux, "wire_size", "num_wires");
    } else {
        // A three-phase winding's fields are the shared ones already, so there is no fallback to
        // give.
        wires(wire_size, num_wires, nullptr, nullptr);
    }
    return r.list();
}

std::vector<std::string> coil_table_refusals(const Json& d) {
    std::vector<std::string> out;
    // At most one line comes back, and an empty list when no problem with the pole count is found.
    if (auto problem = ::winding::pole_count_problem(d)) out.push_back(std::move(*problem));
    return out;
}

std::vector<std::string> winding_refusals(const Json& d, bool single_phase) {
    using namespace winding;
    Refusals r(d);
    // These lines come from a collector of their own and are moved into this one first. They
    // therefore count in the emptiness test below, and a bad wire entry holds back the coil
    // table's message.
    for (std::string& line : wire_refusals(d, single_phase)) r.add(std::move(line));
    // The page always writes its fields; a key missing altogether takes the readers' default.
    for (const Field* f : {&de_overhang, &nde_overhang, &parallel_paths})
        if (member(d, f->key)) r(*f);
    // The coil table is weighed once the fields it is wound with read.
    if (r.list().empty())
        for (std::string& line : coil_table_refusals(d)) r.add(std::move(line));
    return r.list();
}

}  // namespace inputs
