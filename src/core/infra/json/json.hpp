#pragma once
// The one JSON value type of the system: insertion-ordered objects, integers,
// unsigned integers and reals kept apart, null its own kind.
#include <nlohmann/json.hpp>

using Json = nlohmann::ordered_json;
