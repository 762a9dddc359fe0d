#pragma once
// The kind of a value in words, for messages that say what was found instead ("Mot_Family
// is a number, not a text").
#include "core/infra/json/json.hpp"

namespace infra {

inline const char* kind_name(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a truth value";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float: return "a number";
        case Json::value_t::string: return "a text";
        case Json::value_t::array: return "a list";
        case Json::value_t::object: return "an object";
        default: return "a value";
    }
}

}  // namespace infra
