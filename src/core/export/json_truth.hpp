#pragma once
// The one emptiness rule of the exports: null, false, 0, 0.0, "", [] and {} are false,
// every other value true (NaN included, as it is not zero).
#include "core/infra/json/json.hpp"

namespace export_util {

inline bool truthy(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
        case Json::value_t::discarded:
            return false;
        case Json::value_t::boolean:
            return v.get<bool>();
        case Json::value_t::number_integer:
            return v.get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned:
            return v.get<std::uint64_t>() != 0;
        case Json::value_t::number_float:
            return v.get<double>() != 0.0;
        case Json::value_t::string:
            return !v.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
        case Json::value_t::binary:
            return !v.empty();
    }
    return false;
}

}  // namespace export_util
