#pragma once
// Evenly spaced axes and number lists as the studies store them.
#include <cmath>
#include <cstddef>
#include <numbers>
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

// B_g·sin(θ) at each mechanical position θ (degrees), and its magnitudes: the air-gap
// normal density lists of the waveform studies.
struct GapDensityLists {
    std::vector<double> Bn, Bmag;
};
inline GapDensityLists gap_density_lists(double B_g, const std::vector<double>& angles_deg) {
    GapDensityLists out{std::vector<double>(angles_deg.size()), std::vector<double>(angles_deg.size())};
    for (std::size_t i = 0; i < angles_deg.size(); ++i) {
        out.Bn[i] = B_g * std::sin(angles_deg[i] * (std::numbers::pi / 180.0));
        out.Bmag[i] = std::fabs(out.Bn[i]);
    }
    return out;
}

inline Json json_list(const std::vector<double>& values) {
    Json out = Json::array();
    for (double v : values) out.push_back(v);
    return out;
}

}  // namespace analytic::mec
