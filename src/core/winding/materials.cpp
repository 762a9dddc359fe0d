/*
 * Chooses the conductor material of a coil-side label from the project data and loads materials
 * ahead of labelling. Both public functions read the main and auxiliary names through set_text, so
 * an empty or non-text name counts as absent in the choice and in the loading alike.
 */
#include "core/winding/materials.h"

#include <algorithm>

#include "core/materials/manager.hpp"

namespace winding {

namespace {
// The pointer refers into d, so it must not outlive it.
const Json* member(const Json& d, const char* key) {
    if (!d.is_object()) return nullptr;
    auto it = d.find(key);
    return it == d.end() ? nullptr : &*it;
}
// A non-empty text; blanks only count as set and are kept.
const std::string* set_text(const Json& d, const char* key) {
    const Json* v = member(d, key);
    if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) return nullptr;
    return &v->get_ref<const std::string&>();
}
std::string winding_or_copper(const Json& d) {
    const Json* w = member(d, "Winding");
    if (!w) return "Copper";
    // Present whatever it holds: a text as it is, anything else in its JSON form.
    return w->is_string() ? w->get<std::string>() : w->dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace

std::string _spim_material_for_phase(const Json& all_data, const std::string& phase) {
    if (phase == "Main")
        if (const auto* m = set_text(all_data, "Winding_Main")) return *m;
    if (phase == "Aux")
        if (const auto* a = set_text(all_data, "Winding_Aux")) return *a;
    return winding_or_copper(all_data);
}

std::vector<std::string> _load_spim_winding_materials(const Json& all_data) {
    std::vector<std::string> loaded;
    const auto* main = set_text(all_data, "Winding_Main");
    const auto* aux = set_text(all_data, "Winding_Aux");
    if (main || aux) {
        for (const auto* name : {main, aux}) {
            // When main and auxiliary share one name, the second pass skips it and a single load
            // serves both.
            if (!name || std::find(loaded.begin(), loaded.end(), *name) != loaded.end()) continue;
            materials::load_material_femm(*name);
            loaded.push_back(*name);
        }
        return loaded;
    }
    // Reached only with neither name set. The "Copper" fallback of the label choice is not loaded
    // here, so the returned list can be empty.
    if (const auto* w = set_text(all_data, "Winding")) {
        materials::load_material_femm(*w);
        loaded.push_back(*w);
    }
    return loaded;
}

}  // namespace winding
