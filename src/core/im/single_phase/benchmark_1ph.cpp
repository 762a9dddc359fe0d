/*
 * Prints a single-phase run's circuit values, and its operating points when there are any, beside
 * fixed target figures with the deviation in percent. Nothing is read or printed unless debug
 * output is on. Required entries throw when they are missing, while optional ones print as 0. The
 * figures are only displayed: no record is changed and no deviation is judged.
 */
#include "core/im/single_phase/benchmark_1ph.hpp"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/im/console_text.hpp"
#include "core/im/context.hpp"
#include "core/im/record_fields.hpp"
#include "core/infra/simlog.hpp"
#include "core/infra/text_form.hpp"

namespace im {

namespace {

using infra::format_fixed;

const std::string kRule(72, '=');

// One line of the table. A computed 23.0 against a target of 22.77 shows +1.0%. Without a target,
// or with one too close to zero to divide by, dashes and blanks fill the columns so that the lines
// still align.
void row(const std::string& label, double computed, std::optional<double> target = std::nullopt) {
    std::string line = "  " + ljust(label, 32) + "  " + rjust(format_fixed(computed, 4), 12) + "  ";
    if (target && std::abs(*target) > 1e-12) {
        const std::string dev = format_fixed((computed / *target - 1.0) * 100.0, 1);
        // A negative deviation already carries its sign, so a plus is added only to the others.
        line += rjust(format_fixed(*target, 4), 12) + "  " + rjust(dev.front() == '-' ? dev : "+" + dev, 8) + "%";
    } else {
        line += rjust("---", 12) + "  " + std::string(8, ' ');
    }
    say(line);
}

// Returns a reference into `rec`, so the record must outlive its use. An entry that exists but is
// not an object is refused like an absent one.
const Json& required_map(const Json& rec, const char* key) {
    if (!rec.is_object() || !rec.contains(key) || !rec.at(key).is_object())
        throw std::invalid_argument(std::string("[1ph Bench] record entry '") + key + "' is missing");
    return rec.at(key);
}

const Json& sub_or_empty(const Json& rec, const char* key) {
    // Static, so that the reference returned for an absent entry stays valid after the call.
    static const Json empty = Json::object();
    return rec.contains(key) && rec.at(key).is_object() ? rec.at(key) : empty;
}

}  // namespace

void _print_benchmark_table_1ph(const Json& precomp, const Json& stage2, const Json& ts_curve) {
    // Leaving before the first lookup means that an incomplete record cannot make a run without
    // debug output throw.
    if (!simlog::debug_enabled()) return;
    const Json& rr = required_map(precomp, "rotor_referred");
    const Json& lls_main = required_map(precomp, "Lls_main");
    // An empty auxiliary entry counts as no auxiliary winding, and its four reactance rows are
    // then left out.
    const bool have_aux = precomp.contains("Lls_aux") && precomp.at("Lls_aux").is_object() &&
                          !precomp.at("Lls_aux").empty();

    say("\n" + kRule);
    say("  1ph IM Benchmark -- Veldaro PSC 1-path (2-pole, 230V, 50Hz, 15uF)");
    say(kRule);
    say("  " + ljust("Parameter", 32) + "  " + rjust("Computed", 12) + "  " + rjust("Target", 12) + "  " +
        rjust("D%", 8));
    say(std::string(72, '-'));
    row("R1_main (Ohm)", required_number(precomp, "R1_main"));
    // Optional, unlike the main winding's resistance: a record without it prints 0.
    row("R1_aux (Ohm)", optional_number(precomp, "R1_aux", 0.0));
    row("a_eff", required_number(precomp, "a_eff"), 1.043);
    row("X1_main (Ohm)", required_number(lls_main, "X1"), 22.77);
    row("  X_slot_main (Ohm)", required_number(lls_main, "X_slot"), 5.615);
    row("  X_diff_main (Ohm)", required_number(lls_main, "X_diff"), 12.32);
    row("  X_end_main (Ohm)", required_number(lls_main, "X_end"), 4.834);
    if (have_aux) {
        const Json& a = precomp.at("Lls_aux");
        row("X1_aux (Ohm)", required_number(a, "X1"), 5.344);
        row("  X_slot_aux (Ohm)", required_number(a, "X_slot"), 1.477);
        row("  X_diff_aux (Ohm)", required_number(a, "X_diff"), 2.651);
        row("  X_end_aux (Ohm)", required_number(a, "X_end"), 1.217);
    }
    // Scaled to the unit of the label and the target: 108100 is printed as 10.81.
    row("transform_main (x1e4)", required_number(rr, "transform_main") / 10000.0, 10.81);
    row("transform_aux (x1e4)", required_number(rr, "transform_aux") / 10000.0, 2.941);
    row("R2'_main (Ohm)", required_number(rr, "R2_prime_main"), 9.628);
    row("R2'_aux (Ohm)", required_number(rr, "R2_prime_aux"), 2.619);
    row("X2'_main (Ohm)", required_number(rr, "X2_prime_main"), 11.36);
    // No target is given, so this row shows dashes.
    row("X2'_aux (Ohm)", required_number(rr, "X2_prime_aux"));
    // The saturated reactance of stage 2 is preferred. Without that stage the analytical one takes
    // its place against the same target, and the label tells which was printed.
    if (!stage2.is_null())
        row("Xm_main_sat (Ohm)", required_number(stage2, "Xm_main"), 932.4);
    else
        row("Xm_main_analytical (Ohm)", required_number(precomp, "Xm_main_analytical"), 932.4);
    if (!ts_curve.is_null()) {
        say(std::string(72, '-'));
        say("  T-s curve operating points vs Veldaro PSC 1-path targets:");
        const Json &st = sub_or_empty(ts_curve, "starting"), &bd = sub_or_empty(ts_curve, "breakdown"),
                   &fl = sub_or_empty(ts_curve, "full_load");
        // A missing operating point gives an empty object and so a value of 0, which appears as a
        // deviation of -100.0% and not as an error.
        row("T_start (Nm)", optional_number(st, "torque_Nm", 0.0), 0.164);
        row("T_pullout (Nm)", optional_number(bd, "torque_Nm", 0.0), 1.623);
        row("s_pullout", optional_number(bd, "slip", 0.0), 0.103);
        row("T_on-load (Nm)", optional_number(fl, "torque_Nm", 0.0), 0.904);
        row("I_line @ FL (A)", optional_number(fl, "I_line_A", 0.0), 1.54);
        row("Efficiency FL (%)", optional_number(fl, "efficiency", 0.0), 81.5);
    }
    say(kRule);
}

}  // namespace im
