/*
 * Looks up a steel's core-loss coefficients by name in the material library and returns a complete
 * record in either case, falling back to the M-19 figures. The steel name comes from the machine's
 * data under the key the caller gives; the stator lookup is the same search with its key and label
 * fixed. Progress and failures are reported through tagged log lines, not to the caller.
 */
#include "core/pmsm/losses/steel_coeffs.hpp"

#include <stdexcept>
#include <string>

#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/materials/manager.hpp"
#include "core/pmsm/losses/console.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "fem/text/excerpt.hpp"

namespace pmsm {

Json m19_fallback_coeffs() {
    return Json{{"kh", 0.0275}, {"kc", 0.000183}, {"n", 1.83}, {"density", 7650.0}, {"lam_fill_factor", 0.97}};
}

Json _get_steel_coreloss_coeffs(const Json& all_data, std::string_view material_key, std::string_view label) {
    Json mat_name = "";
    if (all_data.is_object()) {
        auto it = all_data.find(std::string(material_key));
        if (it != all_data.end()) mat_name = *it;
    }
    const std::string tag = "[CoreLoss " + std::string(label) + "] ";
    try {
        // Library, name and number conversions share one try, so a std::exception from any of them
        // ends in the fallback record.
        const Json lib = materials::_load_lib();
        const std::string wanted = stripped_text(mat_name, "the steel name");
        for (const Json& entry : library_list(lib, "steel")) {
            if (stripped_text(entry_value(entry, "name", ""), "a library steel name") != wanted) continue;
            const Json kh = entry_value(entry, "kh"), kc = entry_value(entry, "kc"), n = entry_value(entry, "n");
            // An entry of the right name without kh, kc or n does not end the search; a later
            // entry of that name can still match.
            if (kh.is_null() || kc.is_null() || n.is_null()) continue;
            engine_print(tag + "Coefficients for '" + fem::text::excerpt(infra::plain_form(mat_name)) + "': kh=" + infra::plain_form(kh) +
                         ", kc=" + infra::plain_form(kc) + ", n=" + infra::plain_form(n));
            const Json density = entry_value(entry, "density"), fill = entry_value(entry, "lam_fill_factor");
            Json rec = Json::object();
            rec["kh"] = num::to_real(kh);
            rec["kc"] = num::to_real(kc);
            rec["n"] = num::to_real(n);
            // Density and fill factor are optional: a null takes the default, while the entry's
            // own kh, kc and n are kept.
            rec["density"] = truthy(density) ? num::to_real(density) : 7650.0;
            rec["lam_fill_factor"] = truthy(fill) ? num::to_real(fill) : 0.97;
            return rec;
        }
    } catch (const std::exception& e) {
        engine_print(tag + "Could not read material_lib.json: " + e.what());
    }
    engine_print(tag + "Using M-19 fallback coefficients for '" + fem::text::excerpt(infra::plain_form(mat_name)) + "'.");
    return m19_fallback_coeffs();
}

Json _get_stator_coreloss_coeffs(const Json& all_data) {
    return _get_steel_coreloss_coeffs(all_data, "StatorSteel", "Stator");
}

}  // namespace pmsm
