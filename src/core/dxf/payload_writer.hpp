#pragma once
// Drawing a custom DXF geometry into the solver. The DXF backend registers the real
// writer at start-up; until then (or in a build without it) a call fails with a
// runtime error that the caller shows.
#include <functional>

#include "core/dxf/cad_payload.hpp"

namespace femm {
class FemmClient;
}

namespace dxf {

// Draws `payload` through `femm_module` (null: the calling thread's connection),
// starting a new magnetics document first when `new_document` is true; saves nothing.
// Returns a summary map (regions_drawn, magnets_drawn, materials_loaded).
using PayloadWriter =
    std::function<Json(const CadPayload& payload, bool new_document, femm::FemmClient* femm_module)>;

// Installs the writer (an empty function removes it) and returns the one it replaced.
PayloadWriter set_payload_writer(PayloadWriter writer);
PayloadWriter payload_writer();

// Runs the installed writer; throws std::runtime_error when none is installed.
Json write_payload_to_femm(const CadPayload& payload, bool new_document = true,
                           femm::FemmClient* femm_module = nullptr);

}  // namespace dxf
