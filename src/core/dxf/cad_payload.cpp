#include "core/dxf/cad_payload.hpp"

#include <stdexcept>
#include <string>

namespace dxf {

namespace {

// The fields in their stored order, for both directions.
template <class Payload, class Visit>
void each_field(Payload& p, Visit visit) {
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

Json CadPayload::to_serializable() const {
    Json out = Json::object();
    each_field(*this, [&](const char* key, const Json& value) { out[key] = value; });
    return out;
}

CadPayload CadPayload::from_serialized(const Json& data) {
    if (!data.is_object())
        throw std::invalid_argument(std::string("a serialized CadPayload must be a map, not ") + data.type_name());
    CadPayload p;
    each_field(p, [&](const char* key, Json& field) {
        if (auto it = data.find(key); it != data.end()) field = *it;
    });
    return p;
}

}  // namespace dxf
