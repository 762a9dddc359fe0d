/*
 * Carries confirmed values into the payload and into one flat map. The first function edits the
 * payload's records in place and then the materials of its outlines; the second only reads a
 * payload and layers two further maps over its values. Neither calls the other, so a caller who
 * wants the edited records behind the flat map has to write back before composing.
 */
#include "app/cad/hand_back.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "core/dxf/records.hpp"

namespace cad {

namespace {

// Sets record[field] from values[key] when the key was confirmed.
void set_from(Json& record, const char* field, const Json& values, const char* key) {
    // An unconfirmed key leaves the field as the record had it.
    if (values.contains(key)) record[field] = values[key];
}

bool present(const Json& section) { return section.is_object(); }

}  // namespace

void write_back_values(dxf::CadPayload& payload, const Json& values, const Json& form_fill) {
    if (present(payload.stator)) {
        set_from(payload.stator, "stator_outer_diameter", values, "StatorOD");
        set_from(payload.stator, "stator_inner_diameter", values, "StatorID");
        set_from(payload.stator, "slot_count", values, "NumSlots");
        set_from(payload.stator, "material_assigned", values, "StatorSteel");
    }
    if (present(payload.rotor)) {
        set_from(payload.rotor, "rotor_outer_diameter", values, "RotorOD");
        set_from(payload.rotor, "rotor_inner_diameter", values, "RotorID");
        set_from(payload.rotor, "material_assigned", values, "RotorSteel");
        // Whole pairs, never below one: 8 poles give 4, 7 give 3, and 1 or 0 still gives 1.
        if (values.contains("NumPoles"))
            payload.rotor["pole_pairs"] = std::max<std::int64_t>(1, values["NumPoles"].get<std::int64_t>() / 2);
        set_from(payload.rotor, "bar_count", values, "NumSlots_r");
        set_from(payload.rotor, "mag_reduction", values, "MagReduction");
    }
    // An empty record stays empty, so form values alone never add an end ring to the payload.
    if (present(payload.end_ring_geometry) && !payload.end_ring_geometry.empty()) {
        set_from(payload.end_ring_geometry, "ring_height", values, "EndRingHeight");
        set_from(payload.end_ring_geometry, "ring_thickness", values, "EndRingThickness");
    }
    if (values.contains("Magnet") && present(payload.magnets) && !payload.magnets.empty())
        payload.magnets["magnet_material"] = values["Magnet"];

    // The writer labels each outline with its own material: without this a steel
    // corrected on the form would never reach the model.
    const std::pair<const char*, const char*> roles[] = {{dxf::TAG_STATOR, "StatorSteel"},
                                                         {dxf::TAG_ROTOR, "RotorSteel"},
                                                         {dxf::TAG_MAGNET, "Magnet"},
                                                         {dxf::TAG_ROTOR_BAR, "RotorBar"}};
    if (!payload.region_outlines.is_array()) return;
    for (Json& rec : payload.region_outlines) {
        if (!rec.is_object()) continue;
        const std::string tag = rec.value("tag", std::string());
        for (const auto& [role, key] : roles) {
            if (tag != role || !values.contains(key)) continue;
            const std::string now = rec.contains("material") && rec["material"].is_string()
                                        ? rec["material"].get<std::string>()
                                        : std::string();
            const std::string offered = form_fill.is_object() ? form_fill.value(key, std::string()) : std::string();
            // With "A" offered and "B" confirmed, an outline holding "A" or nothing becomes "B",
            // while one holding "C" keeps it. A material that is not a string counts as nothing.
            if (now.empty() || now == offered) rec["material"] = values[key];
        }
    }
}

Json compose_values(const dxf::CadPayload& payload, const Json& coil_template_data, const Json& verified) {
    Json out = payload.to_page2_vars();
    // Later layers win: a confirmed value replaces a template value of the same key, which
    // replaces the payload's.
    for (const auto& [k, v] : coil_template_data.items()) out[k] = v;
    for (const auto& [k, v] : verified.items()) out[k] = v;
    // Set last, so no layer can override it.
    out["GeometrySource"] = "custom_dxf";
    return out;
}

}  // namespace cad
