/*
 * Turns a custom geometry payload into three kinds of map and reads one of them back. each_field
 * holds the single list of stored names, so to_serializable and from_serialized go through the
 * same keys and a saved payload returns as it was. to_dict and to_page2_vars are one-way views:
 * the first nests the records whole, the second flattens them into page keys and drops the nulls.
 * The views build new maps and leave the payload unchanged.
 */
#include "core/dxf/cad_payload.hpp"

#include <cstdint>
#include <stdexcept>
#include <utility>
#include <string>

namespace dxf {

namespace {

// The fields in their stored order, for both directions.
template <class Payload, class Visit>
void each_field(Payload& p, Visit visit) {
    // Each key is the name a saved project holds: after a rename, from_serialized would not find
    // the old key and would keep the default without a word. Payload is deduced as const when
    // saving and as non-const when loading, so one list gives the visitor a read-only or a
    // writable field.
    visit("source_type", p.source_type);
    visit("topology", p.topology);
    visit("motor_family", p.motor_family);
    visit("motor_type", p.motor_type);
    visit("stator", p.stator);
    visit("rotor", p.rotor);
    visit("magnets", p.magnets);
    visit("end_ring_geometry", p.end_ring_geometry);
    visit("air_gap_radius", p.air_gap_radius);
    visit("region_outlines", p.region_outlines);
}

}  // namespace

namespace {

// A record counts as present when it is a non-empty map.
bool filled(const Json& record) { return record.is_object() && !record.empty(); }

// record[key], or null when the record or the key is missing.
Json read(const Json& record, const char* key) {
    if (!record.is_object()) return nullptr;
    auto it = record.find(key);
    return it == record.end() ? Json(nullptr) : *it;
}

// A material name: "" when absent.
Json material(const Json& record, const char* key) {
    Json v = read(record, key);
    return v.is_null() ? Json("") : v;
}

bool nonempty_list(const Json& v) { return v.is_array() && !v.empty(); }

}  // namespace

Json CadPayload::to_dict() const {
    Json out = Json::object();
    out["source_type"] = source_type;
    out["topology"] = topology;
    out["stator"] = stator;
    out["rotor"] = rotor;
    out["magnets"] = magnets;
    if (filled(end_ring_geometry)) out["end_ring_geometry"] = end_ring_geometry;
    return out;
}

Json CadPayload::to_page2_vars() const {
    Json v = Json::object();
    // The same value goes out under each spelling of its key, so a change to one must reach its
    // twins.
    v["Mot_Family"] = motor_family;
    v["MotorFamily"] = motor_family;
    v["Inner_Outer"] = topology;
    v["InnerOuter"] = topology;
    v["Mot_Type"] = motor_type;
    v["Motor_Type"] = motor_type;
    v["MotorType"] = motor_type;
    v["GeometrySource"] = "custom_dxf";

    // An empty record must add no keys: material would give an empty StatorSteel, which the null
    // sweep at the end does not remove.
    if (filled(stator)) {
        v["NumSlots"] = read(stator, "slot_count");
        v["StatorOD"] = read(stator, "stator_outer_diameter");
        v["StatorID"] = read(stator, "stator_inner_diameter");
        v["StatorSteel"] = material(stator, "material_assigned");
        v["SlotDepth"] = read(stator, "slot_depth");
        v["SlotOpeningWidth"] = read(stator, "slot_opening_width");
        v["SlotArea"] = read(stator, "slot_area");
        v["ToothWidth"] = read(stator, "tooth_width");
        v["YokeThickness"] = read(stator, "yoke_thickness");
        // Empty lists are held back here because the sweep at the end removes nulls only.
        const auto list = [&](const char* flat, const char* key) {
            Json l = read(stator, key);
            if (nonempty_list(l)) v[flat] = std::move(l);
        };
        const auto area = [&](const char* flat, const char* key) {
            Json a = read(stator, key);
            if (!a.is_null()) v[flat] = std::move(a);
        };
        list("SlotLabelPointsL1", "slot_label_points_l1");
        list("SlotLabelPointsL2", "slot_label_points_l2");
        area("SlotArea_m", "slot_area_main");
        area("SlotArea_a", "slot_area_aux");
        list("SlotLabelPointsL1_m", "slot_label_points_l1_main");
        list("SlotLabelPointsL2_m", "slot_label_points_l2_main");
        list("SlotLabelPointsL1_a", "slot_label_points_l1_aux");
        list("SlotLabelPointsL2_a", "slot_label_points_l2_aux");
    }
    if (filled(rotor)) {
        v["RotorOD"] = read(rotor, "rotor_outer_diameter");
        v["RotorID"] = read(rotor, "rotor_inner_diameter");
        v["RotorSteel"] = material(rotor, "material_assigned");
        v["AirGap"] = read(rotor, "air_gap");
        // Twice a number; a pole-pair value that is no number gives no pole count.
        const Json pp = read(rotor, "pole_pairs");
        // An integer stays an integer: 4 pole pairs give 8, while 4.0 gives 8.0.
        if (pp.is_number_integer())
            v["NumPoles"] = 2 * pp.get<std::int64_t>();
        else if (pp.is_number())
            v["NumPoles"] = 2.0 * pp.get<double>();
        for (const auto& [flat, key] : {std::pair{"NumSlots_r", "bar_count"}, std::pair{"RotorBarArea", "bar_area"}}) {
            Json x = read(rotor, key);
            if (!x.is_null()) v[flat] = std::move(x);
        }
    }
    const Json elements = read(magnets, "elements");
    if (filled(magnets) && nonempty_list(elements)) {
        v["Magnet"] = material(magnets, "magnet_material");
        // Replaces the count taken from the rotor: with 3 pole pairs and 8 magnet elements,
        // NumPoles ends as 8. This block must therefore stay after the rotor's.
        v["NumPoles"] = static_cast<std::int64_t>(elements.size());
        v["MagThickness"] = read(magnets, "mag_thickness");
        v["Embrace"] = read(magnets, "embrace");
    }
    if (filled(end_ring_geometry)) {
        v["EndRingHeight"] = read(end_ring_geometry, "ring_height");
        v["EndRingThickness"] = read(end_ring_geometry, "ring_thickness");
    }

    // read gives null for a missing key, so the blocks above assign without testing and the nulls
    // are dropped in this one place. A zero or an empty string is a value and stays.
    Json out = Json::object();
    for (auto it = v.begin(); it != v.end(); ++it)
        if (!it.value().is_null()) out[it.key()] = it.value();
    return out;
}

Json CadPayload::to_serializable() const {
    Json out = Json::object();
    each_field(*this, [&](const char* key, const Json& value) { out[key] = value; });
    return out;
}

CadPayload CadPayload::from_serialized(const Json& data) {
    if (!data.is_object())
        throw std::invalid_argument(std::string("a serialized CadPayload must be a map, not ") + data.type_name());
    CadPayload p;
    // No value is checked for its type: a null or a list stored in place of a record is taken as
    // it is, and filled and read later treat it as absent. Keys outside the list are ignored.
    each_field(p, [&](const char* key, Json& field) {
        if (auto it = data.find(key); it != data.end()) field = *it;
    });
    return p;
}

}  // namespace dxf
