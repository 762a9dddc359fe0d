/*
 * Turns the user's loosely typed project data into checked numbers and texts for a motor run. The
 * run check first refuses blank required fields and an empty coil table, then reads the values
 * through the tolerant readers, and changes the project data last, so a refused run leaves it as
 * it was. Integers get a range check before they are cast. The count checks at the end are
 * separate calls, because the run check itself lets a pole or slot count of zero through.
 */
#include "core/im/inputs.hpp"

#include <cmath>
#include <stdexcept>

#include "core/infra/num.hpp"
#include "core/infra/rounding.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/modelprep/readers.hpp"

namespace im {

namespace {

constexpr std::string_view kBlanks = " \t\n\r\f\v";

// Absent, null, "" or the number zero: a wire size the user did not give.
bool empty_field(const Json* v) {
    if (!v || v->is_null()) return true;
    if (v->is_string()) return v->get_ref<const std::string&>().empty();
    if (v->is_number()) return v->get<double>() == 0.0;
    return false;
}

struct Required {
    const char* key;
    const char* label;
};

// Checked in this order, so with several fields blank the message names the first one listed.
constexpr Required kRequired[] = {
    {"NumPoles", "number of poles"},
    {"NumSlots", "number of stator slots"},
    {"NumSlots_r", "number of rotor slots"},
    {"Corelength", "core (stack) length [mm]"},
    {"StatorID", "stator inner diameter [mm]"},
    {"Line_Voltage_V", "supply line voltage [V]"},
    {"Supply_Frequency_Hz", "supply frequency [Hz]"},
};

void require(const Json& all_data, const Required& r) {
    // Blankness is judged on the text, so a stored 0 or a word such as "abc" passes here; the word
    // later reads as the reader's default.
    const Json* v = modelprep::find_member(all_data, r.key);
    if (v && !v->is_null() && !trimmed(value_text(*v)).empty()) return;
    throw std::invalid_argument(std::string("[SimulateIM] Missing required input '") + r.key + "' (" + r.label +
                                "). Fill in this field before running the simulation.");
}

bool empty_table(const Json* t) {
    if (!t || t->is_null()) return true;
    if (t->is_string()) return t->get_ref<const std::string&>().empty();
    if (t->is_array() || t->is_object()) return t->empty();
    return false;
}

[[noreturn]] void too_few(const char* key, const char* label, const char* need) {
    throw std::invalid_argument(std::string("[SimulateIM] Invalid input '") + key + "' (" + label + "): at least " +
                                need + " needed.");
}

}  // namespace

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    // A text of blanks has to leave here, since substr with npos as its start would throw.
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(kBlanks) - first + 1));
}

// Works byte by byte on a to z, so the bytes of non-ASCII UTF-8 letters stay unchanged whatever
// the locale.
std::string ascii_upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string ascii_lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

double _fget(const Json& d, std::string_view key, double def) { return modelprep::_fget(d, key, def); }

std::int64_t _iget(const Json& d, std::string_view key, std::int64_t def) {
    // NaN stands for "no usable number": it passes the range tests below, and the second reading
    // then returns def. The upper bound is 2^63 with >=, because the largest 64-bit integer has no
    // exact double, while -2^63 itself still fits.
    const double r = modelprep::_fget(d, key, std::nan(""));
    // Nothing is cast out of range: an infinity or a value beyond 64 bits is refused.
    if (std::isinf(r) || (std::isfinite(r) && (r >= 9223372036854775808.0 || r < -9223372036854775808.0)))
        throw std::invalid_argument("[SimulateIM] '" + std::string(key) +
                                    "' is out of range: " + value_text(d.at(std::string(key))));
    return modelprep::_iget(d, key, def);
}

std::string value_text(const Json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_null()) return {};
    return infra::plain_form(v);
}

std::string text_or(const Json& d, std::string_view key, std::string_view def) {
    const Json* v = modelprep::find_member(d, key);
    return v ? value_text(*v) : std::string(def);
}

Json _gather_inputs(Json& all_data) {
    for (const Required& r : kRequired) require(all_data, r);
    if (empty_table(modelprep::find_member(all_data, "WindingTable")))
        throw std::invalid_argument(
            "[SimulateIM] 'WindingTable' is empty or missing. Define the winding layout before running.");

    const std::int64_t num_poles = _iget(all_data, "NumPoles", 4);
    const std::int64_t p = pole_pairs(num_poles);
    const double L_core_mm = _fget(all_data, "Corelength", 100.0);
    const std::int64_t a_p = std::max<std::int64_t>(1, _iget(all_data, "parallel_paths", 1));
    const std::string bar_mat = text_or(all_data, "RotorBar", "Aluminium");
    const std::string connection = ascii_upper(trimmed(text_or(all_data, "Connection", "Y")));
    // The angle counts only while Skew, cut to an integer, is not zero; a Skew of 0.5 reads as 0
    // and gives no skew.
    const double skew = _iget(all_data, "Skew", 0) != 0 ? _fget(all_data, "Skew Angle (degrees)", 0.0) : 0.0;

    Json g = Json::object();
    g["num_poles"] = num_poles;
    g["p"] = p;
    g["Q_s"] = _iget(all_data, "NumSlots", 36);
    g["Q_r"] = _iget(all_data, "NumSlots_r", 28);
    g["L_core_mm"] = L_core_mm;
    g["L_core"] = L_core_mm * 0.001;
    g["T_op"] = _fget(all_data, inputs::im::temperature.key, inputs::im::temperature.blank.value);
    g["f_s"] = _fget(all_data, "Supply_Frequency_Hz", 50.0);
    g["V_line"] = _fget(all_data, "Line_Voltage_V", 400.0);
    g["StatorID"] = _fget(all_data, "StatorID", 100.0);
    g["StatorOD"] = _fget(all_data, "StatorOD", 200.0);
    g["RotorOD"] = _fget(all_data, "RotorOD", 150.0);
    g["RotorID"] = _fget(all_data, "RotorID", 0.0);
    g["a_p"] = a_p;
    g["bar_mat"] = bar_mat;
    g["connection"] = connection;
    g["skew"] = skew;
    g["wt"] = all_data["WindingTable"];

    // Write-back, after every check has passed.
    if (empty_field(modelprep::find_member(all_data, "wire_size"))) {
        // An empty wire_size takes the Wire Diameter as stored, or 1.0 when that is empty too.
        const Json* dia = modelprep::find_member(all_data, "Wire Diameter");
        all_data["wire_size"] = empty_field(dia) ? Json(1.0) : *dia;
    }
    all_data["RotorBar"] = bar_mat;
    return g;
}

double _get_v_phase(const Json& all_data) {
    const double v_line = _fget(all_data, "Line_Voltage_V", 400.0);
    const std::string c = ascii_upper(trimmed(text_or(all_data, "Connection", "Y")));
    if (c == "DELTA" || c == "D") return v_line;
    // Star connection: 400 V between lines gives about 230.9 V per phase. An unknown connection
    // text also ends here.
    return v_line / std::sqrt(3.0);
}

// C++ division cuts toward zero, so a negative a with a remainder needs one less: -5 / 2 gives -2
// with remainder -1, hence -3. Testing the sign of a alone is enough because b is positive.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

std::int64_t round_even_int(double x) { return num::saturating_trunc(infra::round_half_even(x, 0)); }

// The pole pairs are tested, but the message speaks of poles, the field the user fills in: 1 pole
// gives p = 0 and is refused.
void require_pole_pairs(std::int64_t p) {
    if (p < 1) too_few("NumPoles", "number of poles", "2 poles are");
}
void require_stator_slots(std::int64_t Q_s) {
    if (Q_s < 1) too_few("NumSlots", "number of stator slots", "1 slot is");
}
void require_rotor_slots(std::int64_t Q_r) {
    if (Q_r < 1) too_few("NumSlots_r", "number of rotor slots", "1 slot is");
}

}  // namespace im
