#pragma once
// Project data is merged from the pages' own copies, and a key the geometry record no longer
// writes survives in them: after a return to the parametric forms, the imported geometry's
// source, payload and derived values would still select the custom slot and placement.
#include "core/infra/json/json.hpp"

namespace geom {

// Removes from `data` what a custom geometry left there when `geometry_record` (the geometry
// page's record, merged into `data`) is parametric: `GeometrySource`, `_CadPayloadSerialized`
// and the wizard's values the record does not hold. Data without a custom source is left as
// it is.
void drop_custom_leftovers(Json& data, const Json& geometry_record);

}  // namespace geom
