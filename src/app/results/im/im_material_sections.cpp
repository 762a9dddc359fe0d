// Materials, active weights and rotor inertia of an induction-motor record: the
// finite-element layout's section and the single-phase one, which splits the winding into
// main and auxiliary and adds the two slot fill factors.
#include <optional>

#include "app/results/im/im_reading.hpp"
#include "app/results/im/im_sections.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"

namespace results::im {

namespace {

constexpr const char* kDash = "\u2014";

// The weights both sections show, in their order, from the same keys.
void write_weights(const Json& mw, ImSection section, double cage_wt, bool with_winding, RowSink& rows) {
    auto w = [&](const char* key) { return _f(get(mw, key, "material_weights")); };
    rows.set_value(section, "stator_wt", w("stator_iron_kg"));
    rows.set_value(section, "rotor_wt", w("rotor_iron_kg"));
    if (with_winding) rows.set_value(section, "winding_wt", w("stator_copper_kg"));
    rows.set_value(section, "cage_wt", cage_wt);
    rows.set_value(section, "total_wt", w("total_kg"));
    rows.set_value(section, "rotor_inertia", w("rotor_inertia_kgm2"));
}

double cage_weight(const Json& mw) {
    return _f(get(mw, "rotor_bar_kg", "material_weights")) + _f(get(mw, "end_ring_kg", "material_weights"));
}

// A fill factor as a number: a number, a truth value or a text holding one.
std::optional<double> fill_factor(const Json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1.0 : 0.0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return num::parse_real(v.get_ref<const std::string&>());
    return std::nullopt;
}

}  // namespace

void _populate_im_material_section(const Json& mw, RowSink& rows) {
    const double cage_wt = cage_weight(mw);
    static constexpr std::pair<const char*, const char*> kNames[] = {
        {"stator_mat", "stator_material"},
        {"rotor_mat", "rotor_material"},
        {"winding_mat", "winding_material"},
        {"bar_mat", "bar_material"},
    };
    // A name the map lacks leaves the row as it is.
    for (const auto& [field, key] : kNames)
        if (const Json& v = get(mw, key, "material_weights"); !is_empty(v))
            rows.set_text(ImSection::im_fea_material_section, field, name_text(v));
    write_weights(mw, ImSection::im_fea_material_section, cage_wt, true, rows);
}

void _populate_im_1ph_material_section(const Json& mw, RowSink& rows) {
    using S = ImSection;
    const double cage_wt = cage_weight(mw);
    auto name = [&](const char* key) -> const Json& { return get(mw, key, "material_weights"); };
    rows.set_text(S::im_1ph_material_section, "stator_mat", name_text(name("stator_material")));
    rows.set_text(S::im_1ph_material_section, "rotor_mat", name_text(name("rotor_material")));
    rows.set_text(S::im_1ph_material_section, "bar_mat", name_text(name("bar_material")));
    rows.set_text(S::im_1ph_material_section, "winding_mat_main",
                  name_text(either(name("winding_material_main"), name("winding_material"))));
    rows.set_text(S::im_1ph_material_section, "winding_mat_aux",
                  name_text(either(name("winding_material_aux"), name("winding_material"))));
    write_weights(mw, S::im_1ph_material_section, cage_wt, false, rows);
    // Only the main winding's weight decides whether the pair is known.
    if (name("stator_copper_main_kg").is_null()) {
        rows.set_text(S::im_1ph_material_section, "winding_wt_main", kDash);
        rows.set_text(S::im_1ph_material_section, "winding_wt_aux", kDash);
    } else {
        rows.set_value(S::im_1ph_material_section, "winding_wt_main", _f(name("stator_copper_main_kg")));
        rows.set_value(S::im_1ph_material_section, "winding_wt_aux", _f(name("stator_copper_aux_kg")));
    }
}

void _populate_im_1ph_fill_factors(const Json& data, RowSink& rows) {
    using S = ImSection;
    const Json& main_value = get(data, "fill_factor_main", "record");
    const Json& aux_value = get(data, "fill_factor_aux", "record");
    const std::optional<double> main_ff = main_value.is_null() ? std::nullopt : fill_factor(main_value);
    std::optional<double> aux_ff;
    if (main_ff) {
        rows.set_text(S::im_1ph_material_section, "ff_main", infra::format_fixed(*main_ff, 4));
        aux_ff = fill_factor(aux_value);
        if (aux_ff) rows.set_text(S::im_1ph_material_section, "ff_aux", infra::format_fixed(*aux_ff, 4));
    }
    if (!main_ff || !aux_ff) {
        rows.set_text(S::im_1ph_material_section, "ff_main", kDash);
        rows.set_text(S::im_1ph_material_section, "ff_aux", kDash);
    }
}

}  // namespace results::im
