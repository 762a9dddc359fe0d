/*
 * Estimates where a solved mesh is too coarse and turns that into size requests for the next one.
 * element_errors() compares each element's constant flux density with the smoothed field at its
 * corners; error_hints() ranks those errors and asks for smaller elements until the chosen share
 * is covered. In between, nearBand() marks elements close to the air-gap circles, which are set
 * aside while the others hold enough of the error. Empty results mean missing data or nothing to
 * refine.
 */
#include "fem/solve/error_hints.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <unordered_map>

#include "fem/post/smoothing.hpp"
#include "fem/post/solution.hpp"

namespace fem::solve {

namespace {

// Per element, whether its centroid lies within the band's reach (a grid of the pieces'
// sample points, a cell the reach wide).
std::vector<char> nearBand(const post::Solution& s, const BandReach& band) {
    std::vector<char> near(s.tris.size(), 0);
    const double r = band.reach;
    // Also catches a NaN reach, and keeps the divisions by r below from seeing zero.
    if (!(r > 0) || band.pieces.empty()) return near;
    std::unordered_map<std::uint64_t, std::vector<mesh::Vec2>> grid;
    auto cell = [](long long ix, long long iy) {
        // Packs both indices into one key; the mask stops the sign bits of a negative iy from
        // overwriting ix.
        return (static_cast<std::uint64_t>(ix) << 32) ^ (static_cast<std::uint64_t>(iy) & 0xffffffffull);
    };
    auto key = [&](double x, double y) {
        return cell(static_cast<long long>(std::floor(x / r)), static_cast<long long>(std::floor(y / r)));
    };
    for (const auto& [a, b] : band.pieces) {
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        // A piece 3 long with a reach of 1 gets 6 steps of 0.5. The minimum of 1 keeps a piece of
        // zero length from dividing by zero.
        const int steps = std::max(1, static_cast<int>(std::ceil(2 * len / r)));
        for (int k = 0; k <= steps; ++k) {
            const double t = static_cast<double>(k) / steps;
            const mesh::Vec2 p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
            grid[key(p.x, p.y)].push_back(p);
        }
    }
    // Samples half a reach apart: a point within the reach of a piece lies within 1.031 reach
    // of one (the root of 1 + 1/16).
    const double r2 = 1.031 * 1.031 * r * r;
    for (std::size_t e = 0; e < s.tris.size(); ++e) {
        const mesh::Vec2& c = s.centroid[e];
        const long long ix = static_cast<long long>(std::floor(c.x / r)), iy = static_cast<long long>(std::floor(c.y / r));
        // Two cells each way, since the search radius slightly exceeds a cell: with r = 1, a
        // centroid at x = 0.99 and a sample at 2.01 are 1.02 apart but in cells 0 and 2.
        for (long long dx = -2; dx <= 2 && !near[e]; ++dx)
            for (long long dy = -2; dy <= 2 && !near[e]; ++dy) {
                auto it = grid.find(cell(ix + dx, iy + dy));
                if (it == grid.end()) continue;
                for (const auto& p : it->second)
                    if ((p.x - c.x) * (p.x - c.x) + (p.y - c.y) * (p.y - c.y) < r2) {
                        near[e] = 1;
                        break;
                    }
            }
    }
    return near;
}

}  // namespace

std::vector<double> element_errors(const post::Solution& s) {
    const std::size_t n = s.tris.size();
    if (n == 0 || s.bx.size() != n || s.by.size() != n || s.area.size() != n || s.centroid.size() != n) return {};
    std::vector<double> error(n, 0.0);
    // A potential uniform but for the solver's rounding (a rim held at a value, no source)
    // has no field to refine for.
    if (!s.a.empty()) {
        const auto [lo, hi] = std::minmax_element(s.a.begin(), s.a.end());
        // The negated test also stops on an all-zero potential, where both sides are 0.
        if (!(*hi - *lo > 1e-6 * std::max(std::fabs(*lo), std::fabs(*hi)))) return error;
    }
    const post::Recovered& rec = s.recovered();
    if (rec.bx.size() != 3 * n || rec.by.size() != 3 * n) return {};
    for (std::size_t e = 0; e < n; ++e) {
        double d2 = 0;
        // The recovered field has three values per element, one for each corner, and each corner
        // weighs a third in the mean.
        for (std::size_t k = 0; k < 3; ++k) {
            const double dx = rec.bx[3 * e + k] - s.bx[e], dy = rec.by[3 * e + k] - s.by[e];
            d2 += (dx * dx + dy * dy) / 3;
        }
        // A missing or non-positive permeability counts as 1.
        const double mu = e < s.muX.size() && s.muX[e] > 0 ? s.muX[e] : 1;
        error[e] = s.area[e] * d2 / mu;
    }
    return error;
}

std::vector<mesh::SizeHint> error_hints(const post::Solution& s, double share, double shrink, const BandReach& band) {
    return error_hints(s, element_errors(s), share, shrink, band);
}

std::vector<mesh::SizeHint> error_hints(const post::Solution& s, const std::vector<double>& errors, double share,
                                        double shrink, const BandReach& band) {
    const std::size_t n = s.tris.size();
    if (n == 0 || errors.size() != n || s.area.size() != n || s.centroid.size() != n) return {};
    // The index travels with the error, so the element is still known after filtering and sorting.
    std::vector<std::pair<double, std::size_t>> error(n);
    double total = 0;
    for (std::size_t e = 0; e < n; ++e) {
        error[e] = {errors[e], e};
        total += errors[e];
    }
    if (!(total > 0) || !std::isfinite(total)) return {};
    const std::vector<char> near = nearBand(s, band);
    double away = 0;
    for (std::size_t e = 0; e < n; ++e)
        if (!near[e]) away += error[e].first;
    double target = share * total;
    // With share 0.5 and a total of 10, an error of 6 away from the band passes the 5 needed, and
    // the far elements are marked up to 3. With 4 away, all elements compete for 5.
    if (away >= share * total) {
        error.erase(std::remove_if(error.begin(), error.end(), [&](const auto& v) { return near[v.second] != 0; }), error.end());
        target = share * away;
    }
    std::sort(error.begin(), error.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<mesh::SizeHint> hints;
    double held = 0;
    for (const auto& [v, e] : error) {
        // Tested before adding, so the element that crosses the target is still included.
        if (held >= target) break;
        held += v;
        // The side of an equilateral triangle of the element's area.
        const double size = std::sqrt(4 * s.area[e] / std::sqrt(3.0));
        hints.push_back({s.centroid[e], shrink * size});
    }
    return hints;
}

}  // namespace fem::solve
