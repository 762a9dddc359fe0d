#include "core/pmsm/input_checks.hpp"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/builders/check/geometry_check.hpp"
#include "core/infra/text_form.hpp"
#include "core/materials/library.hpp"
#include "core/materials/manager.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/losses/phase_resistance.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/switches.hpp"

namespace pmsm {

namespace {

using Problems = std::vector<std::string>;

bool blank(const Json* v) {
    return !v || v->is_null() || (v->is_string() && stripped(v->get_ref<const std::string&>()).empty());
}

// The value as the user sees it: a text as typed, a number in its plain form.
std::string shown(const Json& v) { return v.is_string() ? v.get<std::string>() : infra::plain_form(v); }

// A drive quantity the studies read as a real: present, a number as they read it,
// finite and above 0. The wording is the simulation page's, with the key for its label.
void positive(const Json& d, const char* key, Problems& out) {
    const std::string k = key;
    const Json* v = modelprep::find_member(d, key);
    if (!v || v->is_null()) {
        out.push_back(k + " is missing.");
        return;
    }
    if (blank(v)) {
        out.push_back(k + " must not be empty.");
        return;
    }
    std::optional<double> x;
    if (v->is_number()) x = v->get<double>();
    else if (v->is_string()) x = modelprep::number_text(v->get_ref<const std::string&>());
    if (!x) out.push_back(k + " must be a number, not " + infra::quote_text(shown(*v)) + ".");
    else if (!std::isfinite(*x)) out.push_back(k + " must be a finite number, not " + infra::quote_text(shown(*v)) + ".");
    else if (*x <= 0) out.push_back(k + " must be greater than zero.");
}

std::string drive_method(const Json& d) {
    const Json* v = modelprep::find_member(d, "Drive_Method");
    return v ? shown(*v) : std::string("MTPA");
}

void check_drive_method(const Json& d, Problems& out) {
    const std::string m = drive_method(d);
    if (m != "MTPA" && m != "0deg advanced angle" && m != "custom")
        out.push_back("Drive_Method " + infra::quote_text(m) +
                      " is not a drive method: choose MTPA, 0deg advanced angle or custom");
}

bool has_magnets(const Json& d) {
    for (const char* key : {"Mot_Family", "MotorFamily"})
        if (const Json* v = modelprep::find_member(d, key); v && v->is_string()) {
            const std::string& f = v->get_ref<const std::string&>();
            return f != "SynRM" && f != "SRM";
        }
    return true;
}

void check_materials(const Json& d, Problems& out) {
    struct Need {
        const char *key, *category, *kind;
    };
    std::vector<Need> needs = {{"StatorSteel", "steel", "steel"}, {"RotorSteel", "steel", "steel"}};
    if (has_magnets(d)) needs.push_back({"Magnet", "magnet", "magnet"});
    Json lib;
    try {
        lib = materials::_load_lib();
    } catch (const std::exception& e) {
        out.push_back(std::string("The material library cannot be read, so the materials cannot be checked: ") +
                      e.what());
        return;
    }
    for (const Need& n : needs) {
        const Json* v = modelprep::find_member(d, n.key);
        if (blank(v)) {
            out.push_back(std::string(n.key) + " is empty: choose a " + n.kind + " of the material library");
            continue;
        }
        const std::string wanted = stripped(shown(*v));
        bool found = false;
        for (const std::string& name : materials::material_names(lib, n.category)) found = found || stripped(name) == wanted;
        if (!found)
            out.push_back(std::string(n.key) + " " + infra::quote_text(shown(*v)) + " is not a " + n.kind +
                          " of the material library (material_lib.json)");
    }
}

void check_resistance(const Json& d, Problems& out) {
    try {
        const double r = get_average_phase_resistance(d);
        if (!(r > 0))
            out.push_back("phase_resistance gives " + infra::format_real(r) +
                          " \u03a9 per phase; a phase resistance must be above 0");
    } catch (const std::invalid_argument& e) {
        out.push_back(e.what());
    }
}

}  // namespace

std::optional<std::string> pmsm_input_problems(const Json& all_data) {
    const bool bemf = switch_on(all_data, "BackEMF_Enabled");
    const bool ripple = switch_on(all_data, "TorqueRipple_Enabled");
    const bool curve = switch_on(all_data, "TorqueSpeedCurve_Enabled");
    const bool map = switch_on(all_data, "EfficiencyMap_Enabled");

    Problems out;
    if (const builders::GeometryProblem g = builders::check_model_geometry(all_data)) out.push_back(*g);
    check_materials(all_data, out);
    if (bemf || ripple || map) positive(all_data, "Speed_RPM", out);
    if (ripple || curve) check_drive_method(all_data, out);
    const std::string method = drive_method(all_data);
    if ((ripple && (method == "MTPA" || method == "0deg advanced angle")) || curve)
        positive(all_data, "Current (A)", out);
    if (map) positive(all_data, "Max Current (A)", out);
    if (curve || map) positive(all_data, "DC Bus Voltage (V)", out);
    if (ripple || curve || map) check_resistance(all_data, out);

    if (out.empty()) return std::nullopt;
    std::string text;
    for (const std::string& line : out) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace pmsm
