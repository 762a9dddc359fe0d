#pragma once
// Evenly spaced axes and number lists as the studies store them.
#include <cstddef>
#include <vector>

#include "core/infra/json/json.hpp"

namespace analytic::mec {

// `count` values from `start` to `stop`, both included: start + i·step, the last exactly stop.
inline std::vector<double> linspace(double start, double stop, std::size_t count) {
    std::vector<double> out(count);
    if (count == 0) return out;
    const double step = count > 1 ? (stop - start) / static_cast<double>(count - 1) : 0.0;
    for (std::size_t i = 0; i < count; ++i) out[i] = start + static_cast<double>(i) * step;
    if (count > 1) out.back() = stop;
    return out;
}

inline Json json_list(const std::vector<double>& values) {
    Json out = Json::array();
    for (double v : values) out.push_back(v);
    return out;
}

}  // namespace analytic::mec
