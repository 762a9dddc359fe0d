/*
 * Reduces a JSON value of whichever type to on or off by its stored type, and a keyed lookup to
 * that same test.
 */
#include "core/pmsm/switches.hpp"

#include "core/modelprep/readers.hpp"

namespace pmsm {

bool truthy(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return false;
        case Json::value_t::boolean: return value.get<bool>();
        case Json::value_t::number_integer: return value.get<std::int64_t>() != 0;
        case Json::value_t::number_unsigned: return value.get<std::uint64_t>() != 0;
        case Json::value_t::number_float: return value.get<double>() != 0.0;  // NaN is on
        case Json::value_t::string: return !value.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object: return !value.empty();
        // Remaining kinds, such as binary data, count as on.
        default: return true;
    }
}

bool switch_on(const Json& all_data, std::string_view key) {
    const Json* v = modelprep::find_member(all_data, key);
    // The null test must come first, as it guards the dereference.
    return v != nullptr && truthy(*v);
}

}  // namespace pmsm
