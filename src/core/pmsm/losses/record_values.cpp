/*
 * Reads texts, numbers and lists out of JSON entries and records, with two levels of strictness.
 * The library readers and required_number throw on a wrong shape and name what was wrong, while
 * real_or, reals_or_empty and not_resolved_of fall back to a default or an empty result. padded
 * and first_n fit a list to a length.
 */
#include "core/pmsm/losses/record_values.hpp"

#include <algorithm>
#include <stdexcept>

#include "core/infra/text_form.hpp"

namespace pmsm {

std::string stripped(std::string_view s) {
    constexpr const char* kBlanks = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    // A character that is no blank exists at this point, so the search from the end finds one too:
    // " ab " gives first 1, last 2 and a length of 2.
    return std::string(s.substr(first, s.find_last_not_of(kBlanks) - first + 1));
}

std::string stripped_text(const Json& v, std::string_view what) {
    if (!v.is_string()) throw std::invalid_argument(std::string(what) + " is not a text: " + infra::quoted_excerpt(v));
    return stripped(v.get_ref<const std::string&>());
}

// Returns a reference into lib, which must outlive its use; the static empty list gives an absent
// category something lasting to refer to.
const std::vector<Json>& library_list(const Json& lib, std::string_view category) {
    static const std::vector<Json> kEmpty;
    if (!lib.is_object()) throw std::invalid_argument("the material library is not a map");
    auto it = lib.find(std::string(category));
    if (it == lib.end()) return kEmpty;
    if (!it->is_array())
        throw std::invalid_argument("the library's '" + std::string(category) + "' entry is not a list");
    return it->get_ref<const Json::array_t&>();
}

// def stands in for an absent key only: a key stored as null comes back as null.
Json entry_value(const Json& entry, std::string_view key, const Json& def) {
    if (!entry.is_object()) throw std::invalid_argument("a library entry is not a map: " + infra::quoted_excerpt(entry));
    auto it = entry.find(std::string(key));
    return it == entry.end() ? def : *it;
}

double real_or(const Json& record, std::string_view key, double def) {
    if (!record.is_object()) return def;
    auto it = record.find(std::string(key));
    if (it == record.end() || !it->is_number()) return def;
    return it->get<double>();
}

std::vector<double> reals_or_empty(const Json& record, std::string_view key) {
    std::vector<double> out;
    if (!record.is_object()) return out;
    auto it = record.find(std::string(key));
    if (it == record.end() || !it->is_array()) return out;
    out.reserve(it->size());
    // A member that is no number becomes 0.0 instead of being dropped, so the others keep their
    // index: [1, null, 3] reads as 1, 0, 3.
    for (const Json& v : *it) out.push_back(v.is_number() ? v.get<double>() : 0.0);
    return out;
}

std::vector<double> padded(std::vector<double> v, std::size_t n) {
    if (v.size() < n) v.resize(n, 0.0);
    return v;
}

std::vector<double> first_n(const std::vector<double>& v, std::size_t n) {
    // The smaller of n and the size keeps the end iterator inside v.
    return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size()))};
}

std::string not_resolved_of(const Json& record, std::string_view key) {
    if (!record.is_object()) return {};
    const auto notes = record.find("not_resolved");
    if (notes == record.end() || !notes->is_object()) return {};
    const auto note = notes->find(std::string(key));
    return note != notes->end() && note->is_string() ? note->get<std::string>() : std::string();
}

double required_number(const Json& record, std::string_view key) {
    auto it = record.is_object() ? record.find(std::string(key)) : record.end();
    // A record that is no map is reported as a missing key as well.
    if (!record.is_object() || it == record.end()) throw std::out_of_range("missing key '" + std::string(key) + "'");
    if (!it->is_number())
        throw std::invalid_argument("'" + std::string(key) + "' is not a number: " + infra::quoted_excerpt(*it));
    return it->get<double>();
}

}  // namespace pmsm
