#pragma once
// What a finished wizard hands to the geometry page: the confirmed values written into the
// payload's records, and the flat project-data map layered from the payload, the drawn
// slot templates and the confirmed values.
#include "core/dxf/cad_payload.hpp"
#include "core/infra/json/json.hpp"

namespace cad {

// Writes the confirmed `values` into the payload's stator, rotor, end-ring and magnet
// records (pole pairs from NumPoles). A confirmed material also replaces the material of
// the outlines of its role that were unnamed or held `form_fill`'s value for that key
// (the one the form offered); a deliberately different grade stays.
void write_back_values(dxf::CadPayload& payload, const Json& values, const Json& form_fill);

// The payload's flat values, then the slot-template values, then the confirmed ones, and
// GeometrySource "custom_dxf".
Json compose_values(const dxf::CadPayload& payload, const Json& coil_template_data, const Json& verified);

}  // namespace cad
