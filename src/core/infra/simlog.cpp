/*
 * Turns printed values into console lines and decides which free-form lines are shown. The level
 * functions go straight to _real_print, so no phrase can drop their text, while a Printer from
 * install_print_filter goes through _filtered first. That path reads the debug switch, then tests
 * the lower-cased line against the keep, problem and hide tables in this order. The phrase tables
 * and the environment variable are the only things the decision depends on besides the line
 * itself.
 */
#include "core/infra/simlog.hpp"

#include <QString>
#include <cstdlib>
#include <stdexcept>

#include "core/infra/text_form.hpp"

namespace simlog {

// Written in lower case because debug_enabled lower-cases the variable before comparing.
const std::array<std::string_view, 4> TRUE_VALUES = {"yes", "true", "1", "on"};

// Phrases must be lower case, since the searched text is. The count must match the list: missing
// entries would become empty views, and an empty phrase is found in every text, so every line
// would be kept.
const std::array<std::string_view, 31> KEEP_PHRASES = {
    "t_start",
    "t_pullout",
    "t_on-load",
    "t-s curve",
    "t-s sweep",
    "eff fl",
    "i_line fl",
    "fl (s=",
    "fl:",
    "base speed",
    "max torque",
    "peak η",
    "peak eta",
    "lm_rated",
    "magnetizing inductance",
    "[copperloss]",
    "core loss nl",
    "core loss l",
    "magnet loss nl",
    "magnet loss l",
    "fea points used",
    "rated-point loss",
    "p_in",
    "p_out",
    "efficiency map complete",
    "curve complete",
    "stator  :",
    "rotor   :",
    "magnets :",
    "winding :",
    "total   :",
};

// Matched as parts of words: "fail" also covers "failed" and "failure".
const std::array<std::string_view, 9> PROBLEM_WORDS = {
    "error",
    "warning",
    "fail",
    "could not",
    "not found",
    "not yet implemented",
    "invalid",
    "abort",
    "unavailable",
};

// Blanks and punctuation count. "Winding: N_s=120" holds "winding: n_s" and is dropped, while
// "Winding : ..." holds the keep phrase "winding :" and stays.
const std::array<std::string_view, 82> HIDE_PHRASES = {
    "elements (group",
    "elements | f=",
    "coefficients for",
    "fallback coefficients",
    "using m-19",
    "using n42uh",
    "properties for",
    "mesh sampling failed at step",
    "dominant force",
    "skipped —",
    "not enabled",
    "no magnet elements",
    "pm flux psi_m",
    "psi_m solve",
    "=== currentstepping",
    "imported waveform resampled",
    "derived n_max",
    "speed axis:",
    "building efficiency map",
    "psi_pm",
    "saved ->",
    "result file written",
    "keys returned",
    "resistance at ",
    "average phase resistance",
    "lut point (id",
    "[lut",
    "ac resistance |",
    "[inductance] pm",
    "[waveform]",
    "[wf]",
    "[wf-1ph",
    "[rr]",
    "[rotor leakage]",
    "stator leakage",
    "analytical pre-computation summary",
    "[materialweightim]",
    "magnetostatic femm",
    "harmonic model saved",
    "path integrity",
    "mi_selectgroup",
    "[ironloss",
    "[iron loss",
    "results written to",
    "consolidated diagnostic",
    "b_peak=",
    "i_m_est_peak",
    "[rc]",
    "[1ph rc]",
    "λ_",
    "l_ls_",
    "l_lr_",
    "r_bar",
    "r_r @",
    "x_lr",
    "x_slot",
    "σ_d",
    "a_eff=",
    "n_main=",
    "n_aux=",
    "coil-side angles",
    "referred inductances",
    "richter slot permeance",
    "slot dimensions",
    "sub-terms",
    "referral",
    "l_d sweep",
    "brentq",
    "xm_apparent",
    "saturation effect",
    "[1ph stage1]",
    "[1ph stage2]",
    "[1ph stage3]",
    "[1ph rph]",
    "[1ph λ",
    "[1ph lls",
    "[1ph rotor referral]",
    "supply :",
    "winding: n_s",
    "inputs : numpoles",
    "n_s=",
    "ρ_bar",
};

namespace {

std::string joined(const PrintValues& values, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += sep;
        // Texts go in without quotes, so a phrase can match across two neighbouring values.
        out += infra::plain_form(values[i]);
    }
    return out;
}

template <std::size_t N>
bool holds_any(const std::string& text, const std::array<std::string_view, N>& phrases) {
    for (std::string_view p : phrases)
        if (text.find(p) != std::string::npos) return true;
    return false;
}

// Whether the filter drops this line while the debug switch is off. The decision text
// joins the values with one blank whatever the separator.
bool dropped(const PrintValues& values) {
    // QString lower-cases letters outside ASCII too, so "Λ_" matches the phrase "λ_". The values
    // "Resistance at" and 75 become "resistance at 75", which holds "resistance at " with its
    // closing blank.
    const std::string text = QString::fromStdString(joined(values, " ")).toLower().toStdString();
    if (holds_any(text, KEEP_PHRASES)) return false;
    if (holds_any(text, PROBLEM_WORDS)) return false;
    // A line that matches none of the tables is shown.
    return holds_any(text, HIDE_PHRASES);
}

void write_line(const std::string& line) { _real_print({line}); }

}  // namespace

void _real_print(const PrintValues& values, const PrintOptions& options) {
    // The line is complete before the stream is touched, so a failure while forming it leaves no
    // partial output.
    const std::string line = joined(values, options.sep) + options.end;
    std::FILE* f = options.file ? options.file : stdout;
    if (!line.empty() && std::fwrite(line.data(), 1, line.size(), f) != line.size())
        throw std::runtime_error("the console cannot be written");
    // With a buffered stream a write error may show only here, so it is noticed at once only when
    // a flush was asked for.
    if (options.flush && std::fflush(f) != 0) throw std::runtime_error("the console cannot be flushed");
}

bool debug_enabled() {
    const char* raw = std::getenv("VELDARO_DEBUG");
    std::string_view v = raw ? raw : "";
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto first = v.find_first_not_of(blanks);
    // Covers an unset, empty or all-blank variable, and keeps substr below from starting at npos,
    // which would throw.
    if (first == std::string_view::npos) return false;
    // For " on " first is 1 and the last non-blank is 2, giving a length of 2.
    v = v.substr(first, v.find_last_not_of(blanks) - first + 1);
    std::string lower(v);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::string_view t : TRUE_VALUES)
        if (lower == t) return true;
    return false;
}

void stage(const Json& title) { write_line("\n=== " + infra::plain_form(title) + " ==="); }
void info(const Json& msg) { write_line(infra::plain_form(msg)); }
void warn(const Json& msg) { write_line("[warning] " + infra::plain_form(msg)); }
void error(const Json& msg) { write_line("[error] " + infra::plain_form(msg)); }
void debug(const Json& msg) {
    // The switch is tested before the message is formatted.
    if (debug_enabled()) write_line(infra::plain_form(msg));
}

void _filtered(const PrintValues& values, const PrintOptions& options) {
    try {
        // With the switch on, the phrase search is skipped altogether.
        if (!debug_enabled() && dropped(values)) return;
        _real_print(values, options);
        return;
    } catch (const std::exception&) {
        // Fall through to one unfiltered attempt.
    }
    try {
        _real_print(values, options);
    } catch (const std::exception&) {
    }
}

// The Printer holds just a function pointer, so one taken early still follows a later change of
// the variable.
Printer install_print_filter() { return Printer(&_filtered); }

}  // namespace simlog
