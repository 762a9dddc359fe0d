/*
 * Reads fields by lookup alone, so a missing key is never added to the record, and a record that
 * is not an object counts as one without the field.
 */
#include "core/im/record_fields.hpp"

#include <stdexcept>
#include <string>

namespace im {

double required_number(const Json& rec, const char* key) {
    if (rec.is_object())
        if (auto it = rec.find(key); it != rec.end() && it->is_number()) return it->get<double>();
    throw std::invalid_argument(std::string("[SimulateIM] pre-computation field '") + key + "' is missing");
}

double optional_number(const Json& rec, const char* key, double def) {
    if (rec.is_object())
        if (auto it = rec.find(key); it != rec.end() && it->is_number()) return it->get<double>();
    return def;
}

const Json& sub_map(const Json& rec, const char* key) {
    // Static, so that the reference returned for a missing map stays valid after the call.
    static const Json empty = Json::object();
    if (rec.is_object())
        if (auto it = rec.find(key); it != rec.end() && it->is_object()) return *it;
    return empty;
}

}  // namespace im
