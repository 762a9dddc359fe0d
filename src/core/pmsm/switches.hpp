#pragma once
// The on/off reading of study switches in the project data: false, null, zero, the
// empty text and an empty list or map are off; every other value is on, the text "0"
// included (it is a non-empty text).
#include <string_view>

#include "core/infra/json/json.hpp"

namespace pmsm {

bool truthy(const Json& value);
// all_data[key] by truthy; a missing key (or data that is no map) is off.
bool switch_on(const Json& all_data, std::string_view key);

}  // namespace pmsm
