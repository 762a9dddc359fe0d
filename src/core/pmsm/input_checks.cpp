/*
 * Gathers what stands in the way of a PMSM run into one list of text lines and hands it back
 * joined, so the user sees the problems together. The public function reads the study switches,
 * then lets the geometry, material, winding and run-input checks add to the same list, and last
 * the resistance check when a study needs it. Lines added by one check do not keep the later ones
 * from running. A library that cannot be read, or a resistance that is refused, becomes a line of
 * its own.
 */
#include "core/pmsm/input_checks.hpp"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/builders/check/geometry_check.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/geometry_inputs.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/materials/library.hpp"
#include "core/materials/manager.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/families.hpp"
#include "core/pmsm/losses/phase_resistance.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/switches.hpp"

namespace pmsm {

namespace {

using Problems = std::vector<std::string>;

// A number counts as filled in, even 0; it goes on to the name lookup in its plain text form.
bool blank(const Json* v) {
    return !v || v->is_null() || (v->is_string() && stripped(v->get_ref<const std::string&>()).empty());
}

// The value as the user sees it: a text as typed, a number in its plain form.
std::string shown(const Json& v) { return v.is_string() ? v.get<std::string>() : infra::plain_form(v); }

void check_materials(const Json& d, Problems& out) {
    struct Need {
        const char *key, *category, *kind;
    };
    std::vector<Need> needs = {{"StatorSteel", "steel", "steel"}, {"RotorSteel", "steel", "steel"}};
    if (!magnet_free_family(d)) needs.push_back({"Magnet", "magnet", "magnet"});
    Json lib;
    try {
        lib = materials::_load_lib();
    } catch (const std::exception& e) {
        // One line stands for the whole check: without the list each name would be reported as
        // unknown.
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
        // The blank test above has ruled out an absent member, so v can be dereferenced here.
        const std::string wanted = stripped(shown(*v));
        bool found = false;
        for (const std::string& name : materials::material_names(lib, n.category)) found = found || stripped(name) == wanted;
        if (!found)
            out.push_back(std::string(n.key) + " " + infra::quote_excerpt(shown(*v)) + " is not a " + n.kind +
                          " of the material library (material_lib.json)");
    }
}

void check_resistance(const Json& d, Problems& out) {
    try {
        const double r = get_average_phase_resistance(d);
        // Written as not above 0 so that a NaN is refused as well as 0 and negative values.
        if (!(r > 0))
            out.push_back("phase_resistance gives " + infra::format_real(r) +
                          " \u03a9 per phase; a phase resistance must be above 0");
    } catch (const std::invalid_argument& e) {
        // The exception's own text becomes the line; other exception types pass on to the caller.
        out.push_back(e.what());
    }
}

}  // namespace

std::optional<std::string> pmsm_input_problems(const Json& all_data) {
    const bool ripple = switch_on(all_data, "TorqueRipple_Enabled");
    const bool curve = switch_on(all_data, "TorqueSpeedCurve_Enabled");
    const bool map = switch_on(all_data, "EfficiencyMap_Enabled");

    Problems out;
    if (const builders::GeometryProblem g = builders::check_model_geometry(all_data)) out.push_back(*g);
    for (std::string& line : inputs::pm_geometry_refusals(all_data)) out.push_back(std::move(line));
    check_materials(all_data, out);
    for (std::string& line : inputs::winding_refusals(all_data, false)) out.push_back(std::move(line));
    for (std::string& line : inputs::pm_run_refusals(all_data)) out.push_back(std::move(line));
    if (ripple || curve || map) check_resistance(all_data, out);
    return inputs::joined(out);
}

}  // namespace pmsm
