/*
 * Outlines are plain point lists, and the code here measures distances between them and finds
 * points inside them. Arcs are flattened by arc_points, the distance functions reduce to
 * segment_distance plus a crossing test, and label_point falls back on inside_point when
 * well_inside rejects the preferred place. Polygons are stored without repeating the first point,
 * so the closing edge is supplied either by closed() or by loops that start with the last index as
 * the previous corner.
 */
#include "core/builders/outline.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace builders {

std::vector<Point> arc_points(Point a, Point b, double angle) {
    const double half = 0.5 * angle * std::numbers::pi / 180;
    const double cx = 0.5 * (a.x + b.x), cy = 0.5 * (a.y + b.y);
    // The centre lies left of the chord a-b, at half the chord over tan(half the angle).
    const double dx = b.x - a.x, dy = b.y - a.y;
    // For a = (1, 0), b = (0, 1) and 90 degrees, k is 0.5 and the centre comes out at (0, 0).
    // Beyond 180 degrees the tangent turns negative, which moves the centre to the right of the
    // chord.
    const double k = 0.5 / std::tan(half);
    const Point c{cx - k * dy, cy + k * dx};
    // Written as a negation so that a NaN angle also yields the bare chord. The centre computed
    // above is not used in that case.
    if (!(angle > 1e-9 && angle < 360)) return {a, b};
    // The small subtraction keeps an angle that is a whole multiple of kMaxSegDeg from gaining a
    // piece through rounding: a quotient of 3.0000000000001 still gives 3.
    const int n = std::max(1, static_cast<int>(std::ceil(angle / kMaxSegDeg - 1e-9)));
    std::vector<Point> out{a};
    for (int i = 1; i < n; ++i) {
        // Each point is turned from a itself, not from the point before, so rounding does not
        // build up along the arc.
        const Point p = rotated_point(a.x - c.x, a.y - c.y, angle * i / n);
        out.push_back({c.x + p.x, c.y + p.y});
    }
    out.push_back(b);
    return out;
}

double segment_distance(Point p, Point a, Point b) {
    const double ux = b.x - a.x, uy = b.y - a.y, l2 = ux * ux + uy * uy;
    // t is the foot of the perpendicular as a share of a-b, clamped so that points beyond an end
    // measure to that end. A segment of zero length measures to a.
    const double t = l2 > 0 ? std::clamp(((p.x - a.x) * ux + (p.y - a.y) * uy) / l2, 0.0, 1.0) : 0.0;
    return std::hypot(p.x - a.x - t * ux, p.y - a.y - t * uy);
}

namespace {

// Whether segments a-b and c-d cross, each end strictly on its own side of the other.
bool cross(Point a, Point b, Point c, Point d) {
    const auto side = [](Point p, Point q, Point r) { return (q.x - p.x) * (r.y - p.y) - (q.y - p.y) * (r.x - p.x); };
    const double d1 = side(c, d, a), d2 = side(c, d, b), d3 = side(a, b, c), d4 = side(a, b, d);
    // Touching or collinear segments give a zero product and do not count as crossing;
    // polylines_apart still finds their distance through the end points.
    return d1 * d2 < 0 && d3 * d4 < 0;
}

std::vector<Point> closed(std::vector<Point> loop) {
    if (!loop.empty()) loop.push_back(loop.front());
    return loop;
}

}  // namespace

double polylines_apart(const std::vector<Point>& a, const std::vector<Point>& b) {
    double least = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < a.size(); ++i)
        for (std::size_t j = 0; j + 1 < b.size(); ++j) {
            if (cross(a[i], a[i + 1], b[j], b[j + 1])) return 0;
            // Two segments that do not cross are closest at an end of one of them, so four
            // end-to-segment distances are enough. A polyline with fewer than two points has no
            // segments and leaves the result infinite.
            least = std::min({least, segment_distance(a[i], b[j], b[j + 1]), segment_distance(a[i + 1], b[j], b[j + 1]),
                              segment_distance(b[j], a[i], a[i + 1]), segment_distance(b[j + 1], a[i], a[i + 1])});
        }
    return least;
}

double polygons_apart(const std::vector<Point>& a, const std::vector<Point>& b) {
    if (a.size() < 3 || b.size() < 3) return polylines_apart(closed(a), closed(b));
    // One corner of each is enough to detect nesting: if the outlines do not meet, a polygon lies
    // wholly inside or wholly outside the other.
    if (well_inside(a.front(), b, 0) || well_inside(b.front(), a, 0)) return 0;
    return polylines_apart(closed(a), closed(b));
}

bool well_inside(Point p, const std::vector<Point>& loop, double clearance) {
    bool in = false;
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        const Point a = loop[i], b = loop[j];
        if (segment_distance(p, a, b) < clearance) return false;
        // Counts the edges to the right of p; an odd count means inside. The one-sided comparison
        // counts a corner level with p consistently and skips horizontal edges, so the division
        // never sees a zero height.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

Point inside_point(const std::vector<Point>& loop) {
    double y0 = loop.front().y, y1 = y0;
    for (const Point& p : loop) y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    Point best = loop.front();
    double widest = -1;
    constexpr int kLevels = 16;
    for (int k = 0; k < kLevels; ++k) {
        // Levels sit at the middle of 16 equal bands, so they miss the extreme top and bottom: for
        // heights 0 to 16 they are 0.5, 1.5 and so on up to 15.5.
        const double y = y0 + (y1 - y0) * (k + 0.5) / kLevels;
        std::vector<double> xs;
        for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
            const Point a = loop[i], b = loop[j];
            if ((a.y > y) != (b.y > y)) xs.push_back(a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y));
        }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings alternate between entering and leaving, so only the pairs 0-1, 2-3 and
        // so on lie inside. Without any crossing, as in an outline of no height, the first corner
        // is returned.
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
            if (xs[i + 1] - xs[i] > widest) widest = xs[i + 1] - xs[i], best = {0.5 * (xs[i] + xs[i + 1]), y};
    }
    return best;
}

Point label_point(Point preferred, const std::vector<Point>& loop) {
    double x0 = loop.front().x, x1 = x0, y0 = loop.front().y, y1 = y0;
    for (const Point& p : loop) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    // Scales with the region: a 30 by 40 bounding box gives 5e-5. The loop must not be empty,
    // since front() is read above.
    const double clearance = 1e-6 * std::hypot(x1 - x0, y1 - y0);
    return well_inside(preferred, loop, clearance) ? preferred : inside_point(loop);
}

}  // namespace builders
