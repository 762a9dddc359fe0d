#pragma once
// What the assembled model was built from, so Simulate can tell whether temp_wdg.FEM is
// still the motor pages 2 and 3 describe.
#include <cstdint>
#include <optional>
#include <string>

#include "core/infra/json/json.hpp"
#include "core/infra/model_file_stamp.hpp"

namespace simulation {

// The geometry page's record and the winding page's own inputs (layers, overhangs, wire,
// paths and coil table).
Json model_inputs(const Json& geometry_values, const Json& winding_values);

// A model file as written (core/infra/model_file_stamp.hpp, shared with the geometry page).
using infra::ModelFile;
using infra::model_file_stamp;

}  // namespace simulation
