/*
 * Looks entries up in JSON and turns absent ones into defaults and entries of the wrong kind into
 * errors. The lookups by key go through find, which treats a null map as one without entries,
 * while wrong_kind words the errors with kind_of. Maps and lists come back as references into the
 * caller's JSON or to shared empty constants, so the source must outlive their use.
 */
#include "core/export/record_read.hpp"

#include <stdexcept>

#include "core/export/json_truth.hpp"

namespace export_util {

namespace {

const Json& empty_map() {
    static const Json e = Json::object();
    return e;
}

const Json& empty_list() {
    static const Json e = Json::array();
    return e;
}

// A where of "back_emf", a key of "rms" and a stored text give "back_emf.rms is a text, not a
// map"; an empty key leaves out the dot.
[[noreturn]] void wrong_kind(std::string_view where, std::string_view key, const Json& v, const char* wanted) {
    std::string text(where);
    if (!key.empty()) {
        if (!text.empty()) text += '.';
        text += key;
    }
    throw std::runtime_error(text + " is " + kind_of(v) + ", not " + wanted);
}

// A null pointer means that the key is missing; a stored null comes back as a pointer to it, which
// lets the callers treat the two differently.
const Json* find(const Json& m, std::string_view key, std::string_view where) {
    if (m.is_null()) return nullptr;
    if (!m.is_object()) wrong_kind(where, "", m, "a map");
    const auto it = m.find(key);
    return it == m.end() ? nullptr : &*it;
}

}  // namespace

const char* kind_of(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return "a truth value";
        case Json::value_t::array: return "a list";
        case Json::value_t::string: return "a text";
        case Json::value_t::object: return "a map";
        default: return "a number";
    }
}

const Json& as_map(const Json& m, std::string_view where) {
    if (m.is_null()) return empty_map();
    if (!m.is_object()) wrong_kind(where, "", m, "a map");
    return m;
}

const Json& map_at(const Json& m, std::string_view key, std::string_view where) {
    const Json* v = find(m, key, where);
    if (!v || v->is_null()) return empty_map();
    if (!v->is_object()) wrong_kind(where, key, *v, "a map");
    return *v;
}

const Json& list_at(const Json& m, std::string_view key, std::string_view where) {
    const Json* v = find(m, key, where);
    // A stored null fails the check below, unlike in map_at, where it counts as an empty map.
    if (!v) return empty_list();
    if (!v->is_array()) wrong_kind(where, key, *v, "a list");
    return *v;
}

Json value_at(const Json& m, std::string_view key, const Json& fallback, std::string_view where) {
    const Json* v = find(m, key, where);
    return v ? *v : fallback;
}

bool usable(const Json& section) {
    if (!section.is_object() || section.empty()) return false;
    const auto it = section.find("error");
    return it == section.end() || !truthy(*it);
}

std::string with_reason(std::string text, const Json& section) {
    if (!section.is_object()) return text;
    const auto e = section.find("error");
    if (e == section.end() || !e->is_string() || e->get_ref<const std::string&>().empty()) return text;
    // "No data." with the error "mesh failed" becomes "No data: mesh failed."
    if (!text.empty() && text.back() == '.') text.pop_back();
    std::string why = e->get<std::string>();
    if (why.back() != '.') why += '.';
    return text + ": " + why;
}

}  // namespace export_util
