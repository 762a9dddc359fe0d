#pragma once
// Nested JSON lists as a numeric array of any rank and back, for the force records:
// a number is rank 0, a list of numbers rank 1, a list of equal-shaped lists one rank
// more; an empty list is rank 1 of size 0. Rows of different shapes, texts, booleans
// and maps are refused (std::invalid_argument naming `what`).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/infra/json/json.hpp"

namespace nvh {

struct NdArray {
    std::vector<std::size_t> shape;
    std::vector<double> values;  // row-major
};

NdArray to_nd_array(const Json& value, std::string_view what);

// (13, 512); a lone size keeps its comma: (0,).
std::string shape_text(const std::vector<std::size_t>& shape);

// The nested lists of reals that to_nd_array reads back.
Json nested_lists(const std::vector<std::size_t>& shape, const std::vector<double>& values);

}  // namespace nvh
