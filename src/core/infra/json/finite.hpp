#pragma once
// Where a record holds a number that is not finite. A results file is read by other
// programs and by the project archive, and NaN or Infinity is no JSON number: a record
// that holds one is a fault of whatever computed it, told where it lies.
#include <optional>
#include <string>

#include "core/infra/json/json.hpp"

namespace infra {

// The first NaN or infinity in `value`, depth first in member order, as its path and value
// ("material_weights.stator_weight is Infinity", "emf[3] is NaN"; an empty path for a
// bare number); nothing when every number is finite.
std::optional<std::string> first_non_finite(const Json& value);

}  // namespace infra
