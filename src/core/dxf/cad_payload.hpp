#pragma once
// The custom geometry built from DXF drawings, as the CAD import wizard hands it over and
// as the project data stores it. The geometry page keeps it whole and never reads its
// fields; the DXF writer draws it.
#include "core/infra/json/json.hpp"

namespace dxf {

struct CadPayload {
    // Plain JSON data throughout, so a stored payload comes back exactly as it was saved.
    Json source_type = "custom_dxf";
    Json topology = "Inner Rotor";
    Json motor_family = "PMSM";
    Json motor_type = "Custom DXF";
    Json stator = Json::object();
    Json rotor = Json::object();
    Json magnets = Json::object();
    Json end_ring_geometry = Json::object();
    Json air_gap_radius = nullptr;  // null: none measured
    Json region_outlines = Json::array();

    // A new map of the ten fields, in declaration order, under their own names.
    Json to_serializable() const;
    // The nested form: source_type, topology, stator, rotor, magnets, and
    // end_ring_geometry when that record is not empty.
    Json to_dict() const;
    // The flat geometry-page keys (Mot_Family ... EndRingThickness) of the records, numbers
    // as numbers; keys whose value would be null are left out.
    Json to_page2_vars() const;
    // Takes the map's values under the same keys unchanged; a missing key keeps its
    // default. Throws std::invalid_argument when `data` is not a map.
    static CadPayload from_serialized(const Json& data);
};

}  // namespace dxf
