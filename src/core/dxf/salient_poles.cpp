/*
 * Counts the teeth of a ring from its vertices' distances to the origin, and applies this to a
 * rotor core's outline or, for an outer rotor, its bore. Consecutive vertices on the tooth side of
 * the mid radius form a run, each run gives one direction, and the count stands only if the
 * directions are evenly spaced.
 */
#include "core/dxf/salient_poles.hpp"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/dxf/slots.hpp"

namespace dxf {

namespace {

// Below this share of its outer radius, a ring's radial extent is that of a round outline.
constexpr double kSalience = 0.03;

}  // namespace

std::optional<int> salient_tooth_count(const PointList& closed, bool outward) {
    PointList ring = closed;
    // The walk below wraps round by index, so a repeated closing point would be visited twice.
    if (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
    if (ring.size() < 4) return std::nullopt;
    std::vector<double> r;
    for (const Point& p : ring) r.push_back(std::hypot(p.x, p.y));
    const auto [lo, hi] = std::minmax_element(r.begin(), r.end());
    // With a largest radius of 50, a spread of 1 is below 1.5 and counts as round.
    if (!(*hi - *lo >= kSalience * *hi)) return std::nullopt;
    const double mid = 0.5 * (*lo + *hi);
    const auto tooth = [&](std::size_t i) { return outward ? r[i] > mid : r[i] < mid; };
    // Start the walk on a vertex between teeth, so that no tooth is cut in two.
    std::size_t start = 0;
    while (start < ring.size() && tooth(start)) ++start;
    if (start == ring.size()) return std::nullopt;
    std::vector<double> at;  // each tooth's direction
    PointList run;
    // Running k up to ring.size() ends the walk back on the start vertex, which is no tooth and so
    // closes the last run.
    for (std::size_t k = 1; k <= ring.size(); ++k) {
        const std::size_t i = (start + k) % ring.size();
        if (tooth(i)) {
            run.push_back(ring[i]);
            continue;
        }
        if (!run.empty()) at.push_back(mean_direction(run));
        run.clear();
    }
    const std::size_t n = at.size();
    if (n < 2) return std::nullopt;
    std::sort(at.begin(), at.end());
    const double pitch = 2 * std::numbers::pi / static_cast<double>(n);
    for (std::size_t k = 0; k < n; ++k) {
        // The last step wraps through a full turn to the first tooth. With four teeth, each step
        // must lie within 9 degrees of 90.
        const double step = k + 1 < n ? at[k + 1] - at[k] : at.front() + 2 * std::numbers::pi - at[k];
        if (std::abs(step - pitch) > 0.1 * pitch) return std::nullopt;
    }
    return static_cast<int>(n);
}

std::optional<int> salient_pole_count(const Geometry& rotor_core, bool outer_rotor) {
    if (!outer_rotor) return salient_tooth_count(rotor_core.exterior(), true);
    std::optional<PointList> bore;
    double bore_area = 0;
    for (const PointList& h : rotor_core.holes()) {
        const Geometry hole = Geometry::polygon(h);
        if (!hole.contains(Point{0.0, 0.0})) continue;
        const double a = hole.area();
        if (!bore || a > bore_area) bore = h, bore_area = a;
    }
    if (!bore) return std::nullopt;
    return salient_tooth_count(*bore, false);
}

}  // namespace dxf
