/*
 * Reads the winding's phase resistance from the form data and corrects it for temperature and for
 * frequency. Resistance_at_temp starts from get_average_phase_resistance and scales that mean with
 * the library's coefficient, or with one picked by the material's name. Resistance_at_freq takes a
 * DC value from its caller, works out the skin depth at the winding temperature and returns the
 * raised resistance with its factor. The two treat a failing library differently: the temperature
 * correction lets the exception out, the frequency one prints a warning and goes on.
 */
#include "core/inputs/run_inputs.hpp"
#include "core/pmsm/losses/phase_resistance.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/materials/manager.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/electrical_frequency.hpp"
#include "core/pmsm/losses/console.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/winding/resistance.h"
#include "core/winding/table_cells.h"
#include "fem/text/excerpt.hpp"

namespace pmsm {

namespace {

constexpr double kCopperAlpha = 0.00393;
constexpr double kAluminiumAlpha = 0.00403;

// A linear temperature coefficient for materials the library gives none for. The key is searched
// for inside the lower-cased material name, so it must be lower case itself.
struct FallbackAlpha {
    const char* key;
    double alpha;
    double t_ref;
};
// The first key found wins, so the order matters for a name holding two metals. Both spellings of
// aluminium are needed, as neither contains the other.
constexpr FallbackAlpha FALLBACK_ALPHA[] = {
    {"copper", kCopperAlpha, 20.0}, {"aluminium", kAluminiumAlpha, 20.0}, {"aluminum", kAluminiumAlpha, 20.0}};

// Keeps empty pieces: "a,b," gives "a", "b" and "", and an empty text gives one empty piece. A
// trailing comma in the resistance list is therefore refused as an item without a value.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t pos; (pos = s.find(sep, start)) != std::string::npos; start = pos + 1)
        out.push_back(s.substr(start, pos - start));
    out.push_back(s.substr(start));
    return out;
}

// Changes ASCII letters only, so the bytes of a UTF-8 sign such as Ω pass through and still
// compare equal.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The winding material's name as stored (absent: "Copper").
Json winding_name(const Json& all_data) {
    const Json* v = modelprep::find_member(all_data, "Winding");
    return v ? *v : Json("Copper");
}

// The first winding record whose stripped name equals the stripped `name`, or null.
const Json* find_winding(const Json& lib, const Json& name) {
    // The comparison keeps letter case, so "copper" does not find "Copper". The pointer returned
    // points into lib, which must outlive it. Entries are checked as they are passed: one that is
    // no map, or whose name is no text, throws if it comes before the match.
    const std::string wanted = stripped_text(name, "the winding material name");
    for (const Json& entry : library_list(lib, "winding"))
        if (stripped_text(entry_value(entry, "name", ""), "a library winding name") == wanted) return &entry;
    return nullptr;
}

double member_or(const Json& entry, const char* key, double def) {
    auto it = entry.find(key);
    return it == entry.end() ? def : num::to_real(*it);
}

// Conductors per slot: the largest sum of coil turns entering one slot, else Turns.
double turns_per_slot(const Json& all_data) {
    const Json* table = modelprep::find_member(all_data, "WindingTable");
    if (!table || !table->is_array() || table->empty()) return static_cast<double>(modelprep::_iget(all_data, "Turns", 10));
    std::map<std::string, std::int64_t> slot_turns;
    for (const Json& row : *table) {
        const Json in = row.is_object() ? row.value("in slot", Json()) : Json();
        const Json slot = truthy(in) ? in : (row.is_object() ? row.value("Out slot", Json()) : Json());
        const auto t = row.is_object() ? row.find("Turns") : row.end();
        const std::int64_t turns = (row.is_object() && t != row.end()) ? winding::cells::whole(*t, "Turns") : 0;
        // Rows of one slot add up: 10 and 12 turns in slot 1 and 10 in slot 2 give 22. A row
        // without Turns adds 0 but still makes an entry, so the map is not empty when begin() is
        // read below.
        slot_turns[slot.dump()] += turns;
    }
    std::int64_t most = slot_turns.begin()->second;
    for (const auto& [slot, turns] : slot_turns) most = std::max(most, turns);
    return static_cast<double>(most);
}

// A value in ohms: a finite decimal number, alone or followed by its unit ("Ω" or "ohm").
std::optional<double> ohms(const std::string& text) {
    std::string t = stripped(text);
    // The Greek capital omega and the ohm sign look alike but are different characters, so both
    // are listed.
    for (const char* unit : {"\u03a9", "\u2126", "ohms", "ohm"}) {
        const std::string u = unit;
        // The text must be longer than the unit, so a bare "ohm" keeps its letters and fails to
        // parse. "0.45 Ohm" matches in lower case and leaves "0.45". At most one unit is taken
        // off.
        if (t.size() > u.size() && lower(t.substr(t.size() - u.size())) == u) {
            t = stripped(t.substr(0, t.size() - u.size()));
            break;
        }
    }
    const std::optional<double> r = num::parse_real(t);
    if (!r || !std::isfinite(*r)) return std::nullopt;
    return r;
}

// Throws instead of letting a NaN run on into the results. Zero passes, so a caller that divides
// by the root has to check for it.
double checked_sqrt(double x, const char* what) {
    if (x < 0) throw std::domain_error(std::string("math domain error: square root of a negative ") + what);
    return std::sqrt(x);
}

}  // namespace

double get_average_phase_resistance(const Json& all_data) {
    const Json* v = modelprep::find_member(all_data, "phase_resistance");
    const std::string text = v && !v->is_null() ? infra::plain_form(*v) : std::string();
    // Declared to return double, though it only throws, so that callers can write it as a return
    // statement.
    const auto refuse = [&](const std::string& what) -> double {
        throw std::invalid_argument(what + ": give the phase resistance in ohms (such as 0.45) or one value per "
                                           "phase (Phase A: 0.45, Phase B: 0.45, Phase C: 0.45); previewing the "
                                           "winding computes it");
    };
    if (stripped(text).empty()) return refuse("phase_resistance is empty");
    const auto bad = [&] { return refuse("phase_resistance " + infra::quote_excerpt(text) + " is not a resistance"); };

    std::vector<double> values;
    // A colon anywhere selects the list form, in which each item must then have a name and exactly
    // one colon.
    if (text.find(':') == std::string::npos) {
        const std::optional<double> r = ohms(text);
        if (!r) return bad();
        values.push_back(*r);
    } else {
        for (const std::string& item : split(text, ',')) {
            const auto pieces = split(item, ':');
            const std::optional<double> r = pieces.size() == 2 && !stripped(pieces[0]).empty()
                                                ? ohms(pieces[1])
                                                : std::nullopt;
            if (!r) return bad();
            values.push_back(*r);
        }
    }
    double sum = 0.0;
    for (double x : values) sum += x;
    // The divisor is at least 1, as both branches either add a value or throw. "Phase A: 0.4,
    // Phase B: 0.5" gives 0.45.
    const double mean = sum / static_cast<double>(values.size());
    engine_print("Average phase resistance: " + infra::format_fixed(mean, 4) + " Ohm");
    return mean;
}

namespace {

// The winding temperature, °C: the form's value, its default when blank.
double winding_temperature(const Json& all_data) {
    return modelprep::_fget(all_data, inputs::pm::temperature.key, inputs::pm::temperature.blank.value);
}

}  // namespace

// The resistance is read before the library, so a bad phase_resistance is reported first. Where
// neither the library nor the name gives a coefficient, the mean is returned as it is.
double Resistance_at_temp(const Json& all_data) {
    const double r_20 = get_average_phase_resistance(all_data);
    const Json name = winding_name(all_data);
    const std::string shown = infra::plain_form(name);
    const double T = winding_temperature(all_data);
    const Json lib = materials::_load_lib();
    if (const Json* rec = find_winding(lib, name)) {
        // An absent coefficient and a stored null both arrive here as null and lead to the
        // fallback by name; a stored 0 counts as given and leaves the resistance unchanged.
        const Json alpha = entry_value(*rec, "temp_coeff_resistance");
        if (!alpha.is_null()) {
            const Json t_ref = entry_value(*rec, "temp_coeff_ref_temp", 20.0);
            // The mean is taken as the value at t_ref, whatever that is. With 0.45 Ω, alpha
            // 0.00393, t_ref 20 and T = 120 the factor is 1.393 and R = 0.62685 Ω.
            const double R = r_20 * (1.0 + num::to_real(alpha) * (T - num::to_real(t_ref)));
            engine_print("Resistance at " + infra::format_real(T) + "°C (" + shown + "): " + infra::format_fixed(R, 6) +
                         " Ω  [R_ref=" + infra::format_fixed(r_20, 6) + " Ω @ " + infra::plain_form(t_ref) +
                         "°C, alpha=" + infra::plain_form(alpha) + "]");
            return R;
        }
        engine_print("Warning: 'temp_coeff_resistance' not found for '" + shown +
                     "' in material_lib.json. Trying name-based fallback.");
    } else {
        engine_print("Material '" + fem::text::excerpt(shown) + "' not found in material_lib.json. Trying name-based fallback.");
    }
    const std::string key_text = lower(shown);
    for (const auto& fb : FALLBACK_ALPHA) {
        if (key_text.find(fb.key) == std::string::npos) continue;
        const double R = r_20 * (1.0 + fb.alpha * (T - fb.t_ref));
        engine_print("Resistance at " + infra::format_real(T) + "°C (fallback '" + fb.key +
                     "'): " + infra::format_fixed(R, 6) + " Ω");
        return R;
    }
    engine_print("Warning: No temperature coefficient found for '" + shown +
                 "'. Returning base resistance unchanged: " + infra::format_fixed(r_20, 6) + " Ω");
    return r_20;
}

std::pair<double, double> Resistance_at_freq(const Json& all_data, double speed_rpm, double r_dc) {
    constexpr double mu_0 = 4.0 * std::numbers::pi * 1e-07;
    // Read ahead of the frequency check, so wire fields that cannot be read throw at standstill
    // too.
    const auto groups = num::wire_groups(all_data, "wire_size", "num_wires");
    const double f = electrical_frequency_Hz(all_data, speed_rpm);
    if (f <= 0) {
        engine_print("Warning: frequency is zero or negative — returning R_dc unchanged.");
        return {r_dc, 1.0};
    }
    const Json name = winding_name(all_data);
    const double T = winding_temperature(all_data);
    double rho_20 = winding::COPPER_RESISTIVITY, alpha = kCopperAlpha, t_ref = 20.0;
    try {
        const Json lib = materials::_load_lib();
        if (const Json* rec = find_winding(lib, name)) {
            const Json sigma = entry_value(*rec, "conductivity");
            // The stored conductivity is in MS/m, hence the 1e6: 58 gives 1.724e-8 Ω·m.
            if (truthy(sigma)) rho_20 = 1.0 / (num::to_real(sigma) * 1e6);
            const Json a = entry_value(*rec, "temp_coeff_resistance");
            if (truthy(a)) alpha = num::to_real(a);
            t_ref = member_or(*rec, "temp_coeff_ref_temp", 20.0);
        } else if (lower(infra::plain_form(name)).find("alum") != std::string::npos) {
            rho_20 = winding::ALUMINIUM_FALLBACK_RESISTIVITY;
            alpha = kAluminiumAlpha;
        }
    } catch (const std::exception& e) {
        engine_print(std::string("Warning: Could not load material for skin depth — using copper defaults. (") +
                     e.what() + ")");
    }
    const double rho = rho_20 * (1.0 + alpha * (T - t_ref));
    // With rho = 1.724e-8 and f = 200 Hz the depth is 4.67 mm. A temperature so low that the
    // linear law turns rho negative, below about −234.5 °C for alpha 0.00393 from 20 °C, throws
    // here, outside the try block.
    const double skin_depth = checked_sqrt(rho / (std::numbers::pi * f * mu_0), "resistivity");
    // A zero resistivity gives a zero depth, by which ratio would divide below.
    if (skin_depth <= 0) {
        engine_print("Warning: skin depth is zero — returning R_dc unchanged.");
        return {r_dc, 1.0};
    }
    double k_fill = 0.4;
    if (const Json* ff = modelprep::find_member(all_data, "fill_factor")) {
        try {
            k_fill = num::to_real(*ff);
        } catch (const std::invalid_argument&) {
            throw std::invalid_argument("fill_factor " + infra::quoted_excerpt(*ff) + " is not a number");
        }
    }
    // k takes eta squared, so the fill factor enters it linearly; the root is also what refuses a
    // negative one.
    const double eta = checked_sqrt(k_fill, "fill factor");
    const double conductors = turns_per_slot(all_data);

    double a_tot = 0.0, cond_sum = 0.0;
    std::string items;
    for (const auto& g : groups) {
        const double count = static_cast<double>(g.strand_count);
        const double area = count * std::numbers::pi * (g.diameter_mm / 2) * (g.diameter_mm / 2);
        // The strands of this group in one slot stand for the square of Dowell's layer count. The
        // floor of 1 keeps the term in k from going negative, so k stays at least 1.
        const double layers2 = std::max(conductors * count, 1.0);
        const double ratio = (g.diameter_mm / 1000) / skin_depth;
        const double phi = (std::numbers::pi / 4) * ratio * ratio;
        // phi squared goes with the fourth power of diameter over skin depth, so doubling the
        // diameter makes k − 1 sixteen times as large. 40 strands of 1 mm, a fill factor of 0.4
        // and a depth of 4.67 mm give k = 1.0067.
        const double k = 1 + ((layers2 - 1) / 3) * eta * eta * phi * phi;
        a_tot += area;
        cond_sum += area / k;
        if (!items.empty()) items += ", ";
        items += std::to_string(g.strand_count) + "x" + infra::format_fixed(g.diameter_mm, 3) +
                 "mm:k=" + infra::format_fixed(k, 4);
    }
    // The groups conduct in parallel, so areas over k are added, not the k values averaged: equal
    // areas with k = 1.1 and 1.3 give 1.1917, not 1.2. Without any conducting area the factor is
    // 1.
    const double k_ac = cond_sum > 0 ? a_tot / cond_sum : 1.0;
    const double r_ac = r_dc * k_ac;
    engine_debug("AC Resistance | f=" + infra::format_fixed(f, 1) + " Hz  δ=" + infra::format_fixed(skin_depth * 1e6, 2) +
                 " µm  groups=[" + items + "]  η=" + infra::format_fixed(eta, 4) + "  k_ac=" +
                 infra::format_fixed(k_ac, 4) + "  R_dc=" + infra::format_fixed(r_dc, 6) + " Ω  R_ac=" +
                 infra::format_fixed(r_ac, 6) + " Ω");
    return {r_ac, k_ac};
}

}  // namespace pmsm
