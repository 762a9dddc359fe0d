/*
 * Turns classified polygons into machine dimensions, taking the origin as the machine's centre.
 * Radial sizes come from the radius range of a ring, and widths along the circumference from
 * angular_span, which the tooth width and the magnet embrace share. The scalar measures pass
 * through r4 as their last step, so intermediate values keep full precision. No state is kept
 * between calls.
 */
#include "core/dxf/measures.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/dxf/orientation.hpp"
#include "core/dxf/slots.hpp"
#include "core/infra/rounding.hpp"

namespace dxf {

namespace {

double r4(double x) { return infra::round_half_even(x, 4); }

double radius(Point p) { return std::hypot(p.x, p.y); }

}  // namespace

double angular_span(const PointList& pts) {
    if (pts.size() < 2) return 0.0;
    const double mean = mean_direction(pts);
    double lo = INFINITY, hi = -INFINITY;
    for (const Point& p : pts) {
        double a = std::atan2(p.y, p.x) - mean;
        // Wraps the difference into -pi to pi: with a mean of 180 degrees, a point at -170 gives
        // -350, which becomes 10, and one at 170 gives -10, so the span is 20 degrees.
        a = std::remainder(a, 2.0 * std::numbers::pi);
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    return hi - lo;
}

double _slot_area_avg(const std::vector<Geometry>& slot_polys) {
    if (slot_polys.empty()) return 0.0;
    double sum = 0.0;
    for (const auto& p : slot_polys) sum += p.area();
    return r4(sum / static_cast<double>(slot_polys.size()));
}

double _tooth_width_approx(const Geometry& core_poly, const std::vector<Geometry>& slot_polys,
                           const std::string& topology) {
    if (slot_polys.empty()) return 0.0;
    const bool outer = topology == "Outer Rotor";
    const double n = static_cast<double>(slot_polys.size());
    const double ref_r = outer ? max_radius(core_poly) : min_radius(core_poly);
    // The negated test also turns away a NaN radius.
    if (!(ref_r > 0.0)) return 0.0;
    std::vector<double> angles;
    for (const auto& slot : slot_polys) {
        const PointList near = mouth_vertices(slot, 0.05, outer);
        // A slot with fewer than two mouth vertices has no width to measure and drops out of the
        // mean opening, yet it still counts in n, which sets the pitch.
        if (near.size() >= 2) angles.push_back(std::min(angular_span(near), std::numbers::pi));
    }
    if (angles.empty()) return 0.0;
    double mean = 0.0;
    for (double a : angles) mean += a;
    mean /= static_cast<double>(angles.size());
    // With 12 slots at radius 50 the pitch arc is 26.18; a mean opening of 0.1 rad takes off 5 and
    // leaves 21.18.
    const double pitch_arc = 2.0 * std::numbers::pi * ref_r / n;
    return r4(std::max(0.0, pitch_arc - ref_r * mean));
}

double _yoke_thickness(const Geometry& core_poly, const std::vector<Geometry>& slot_polys, const std::string& topology) {
    const double od_r = max_radius(core_poly);
    const double id_r = min_radius(core_poly);
    // Without slots there is no slot bottom to measure from, so a quarter of the core's radial
    // depth stands in.
    if (slot_polys.empty()) return r4((od_r - id_r) * 0.25);
    double lo = INFINITY, hi = 0.0;
    for (const auto& s : slot_polys) {
        const auto [a, b] = radius_range(s.exterior());
        lo = std::min(lo, a);
        hi = std::max(hi, b);
    }
    // The yoke lies on the side of the slots away from their mouths: inside them for an outer
    // rotor, otherwise outside, where a core radius of 100 and slots reaching 85 give 15.
    if (topology == "Outer Rotor") return r4(std::max(0.0, lo - id_r));
    return r4(std::max(0.0, od_r - hi));
}

double _mag_thickness_avg(const std::vector<const Region*>& magnet_regs) {
    if (magnet_regs.empty()) return 0.0;
    double sum = 0.0;
    for (const Region* m : magnet_regs) {
        const auto [lo, hi] = radius_range(m->poly.exterior());
        sum += hi - lo;
    }
    return r4(sum / static_cast<double>(magnet_regs.size()));
}

double _mag_embrace(const std::vector<const Region*>& magnet_regs, int n_poles) {
    if (magnet_regs.empty() || n_poles < 2) return 0.0;
    const PointList v = open_ring(magnet_regs.front()->poly);
    const double r_max = radius_range(v).second;
    PointList outer;
    for (const Point& p : v)
        if (radius(p) >= 0.98 * r_max) outer.push_back(p);
    // Too few vertices near the outer radius would give a span of zero, so the whole outline is
    // measured instead.
    if (outer.size() < 2) outer = v;
    const double pitch = 2.0 * std::numbers::pi / n_poles;
    return r4(std::min(1.0, angular_span(outer) / pitch));
}

std::pair<Point, Point> _coil_label_points(const Geometry& poly) {
    const PointList v = poly.exterior();
    if (v.empty()) throw GeosError("label points of an empty polygon");
    const auto [r_min, r_max] = radius_range(v);
    const double r_mid = 0.5 * (r_min + r_max);
    const Point c = poly.centroid();
    const double theta = std::atan2(c.y, c.x);
    Point in_sum{0, 0}, out_sum{0, 0};
    int n_in = 0, n_out = 0;
    for (const Point& p : v) {
        if (radius(p) <= r_mid) {
            in_sum = {in_sum.x + p.x, in_sum.y + p.y};
            ++n_in;
        } else {
            out_sum = {out_sum.x + p.x, out_sum.y + p.y};
            ++n_out;
        }
    }
    Point l1{in_sum.x / n_in, in_sum.y / n_in};
    Point l2;
    if (n_out > 0) {
        l2 = {out_sum.x / n_out, out_sum.y / n_out};
    } else {
        // No vertex lies beyond the middle radius, as when all share one radius, so the point is
        // set at three quarters of the radial range in the centroid's direction.
        const double r_q3 = r_min + 0.75 * (r_max - r_min);
        l2 = {r_q3 * std::cos(theta), r_q3 * std::sin(theta)};
    }
    const Point rep = poly.representative_point();
    if (!poly.contains(l1)) {
        // The average of a curved outline's vertices can fall outside it; halfway to the
        // representative point is tried first, as it stays nearer the inner side.
        const Point half{0.5 * (rep.x + l1.x), 0.5 * (rep.y + l1.y)};
        l1 = poly.contains(half) ? half : rep;
    }
    if (!poly.contains(l2)) l2 = rep;
    const auto r6 = [](Point p) { return Point{infra::round_half_even(p.x, 6), infra::round_half_even(p.y, 6)}; };
    return {r6(l1), r6(l2)};
}

}  // namespace dxf
