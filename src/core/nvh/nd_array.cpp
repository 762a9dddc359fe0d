/*
 * Reads nested JSON in two recursive walks: shape_of proves that the value is a regular grid of
 * numbers, then flatten copies the numbers in row-major order. nested_lists goes the other way,
 * rebuilding the lists from a shape and a flat vector.
 */
#include "core/nvh/nd_array.hpp"
#include "fem/text/excerpt.hpp"

#include <stdexcept>

namespace nvh {

namespace {

// The first element sets the shape its siblings must match: [[1,2],[3,4]] gives {2,2}, while
// [[1,2],[3]] is refused.
std::vector<std::size_t> shape_of(const Json& v, std::string_view what) {
    if (v.is_number()) return {};
    if (!v.is_array()) throw std::invalid_argument(std::string(what) + " holds a value that is not a number: " + fem::text::excerpt(v.dump()));
    std::vector<std::size_t> shape{v.size()};
    if (v.empty()) return shape;
    const std::vector<std::size_t> inner = shape_of(v.front(), what);
    for (const Json& e : v)
        if (shape_of(e, what) != inner)
            throw std::invalid_argument(std::string(what) + " is not a grid: its rows differ in shape");
    shape.insert(shape.end(), inner.begin(), inner.end());
    return shape;
}

// Relies on shape_of having refused everything but numbers and lists.
void flatten(const Json& v, std::vector<double>& out) {
    if (v.is_number()) {
        out.push_back(v.get<double>());
        return;
    }
    for (const Json& e : v) flatten(e, out);
}

// p is shared by reference, so each number moves it on for the siblings that follow.
Json build(const std::vector<std::size_t>& shape, std::size_t dim, const double*& p) {
    if (dim == shape.size()) return *p++;
    Json out = Json::array();
    for (std::size_t i = 0; i < shape[dim]; ++i) out.push_back(build(shape, dim + 1, p));
    return out;
}

}  // namespace

NdArray to_nd_array(const Json& value, std::string_view what) {
    NdArray a;
    a.shape = shape_of(value, what);
    std::size_t n = 1;
    for (const std::size_t s : a.shape) n *= s;
    a.values.reserve(n);
    flatten(value, a.values);
    return a;
}

std::string shape_text(const std::vector<std::size_t>& shape) {
    std::string t = "(";
    for (std::size_t i = 0; i < shape.size(); ++i) t += (i ? ", " : "") + std::to_string(shape[i]);
    return t + (shape.size() == 1 ? ",)" : ")");
}

Json nested_lists(const std::vector<std::size_t>& shape, const std::vector<double>& values) {
    std::size_t n = 1;
    for (const std::size_t s : shape) n *= s;
    // Keeps build from reading past the values; an empty shape asks for exactly one, so front()
    // exists.
    if (n != values.size()) throw std::invalid_argument("nested_lists: the values do not fill the shape");
    const double* p = values.data();
    if (shape.empty()) return values.front();
    return build(shape, 0, p);
}

}  // namespace nvh
