#include "core/dxf/polygons.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "core/dxf/import_limits.hpp"
#include "core/dxf/records.hpp"
#include "core/infra/text_form.hpp"

namespace dxf {

namespace {

struct SegmentRef {
    std::size_t line;
    std::size_t k;  // segment from point k to point k + 1
};

[[noreturn]] void refuse_crowded(std::size_t pairs) {
    throw DxfValidationError("Geometry too complex to stitch: more than " + std::to_string(pairs) +
                             " pairs of its segments lie close together. Check that the drawing holds the "
                             "machine's outlines only.");
}

struct Insertion {
    std::size_t k;
    double t;
    Point p;
};

// A grid of cells over the drawing, each listing the segments that pass within tol of it
// (only the cells a segment crosses, not its whole box: a long diagonal line stays cheap).
class SegmentGrid {
public:
    SegmentGrid(const std::vector<PointList>& lines, double tol) : tol_(tol) {
        double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
        for (const auto& l : lines)
            for (const Point& p : l) {
                minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
                miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
            }
        if (!(maxx >= minx)) return;
        x0_ = minx, y0_ = miny;
        cell_ = std::max({(maxx - minx) / 128.0, (maxy - miny) / 128.0, 8.0 * tol, 1e-9});
        for (std::size_t i = 0; i < lines.size(); ++i)
            for (std::size_t k = 0; k + 1 < lines[i].size(); ++k) add({i, k}, lines[i][k], lines[i][k + 1]);
    }

    const std::vector<SegmentRef>* near(Point p) const {
        if (cells_.empty()) return nullptr;
        auto it = cells_.find(key_of(p));
        return it == cells_.end() ? nullptr : &it->second;
    }

    std::int64_t key_of(Point p) const {
        const auto [cx, cy] = cell_of(p.x, p.y);
        return key(cx, cy);
    }
    const std::unordered_map<std::int64_t, std::vector<SegmentRef>>& cells() const { return cells_; }

private:
    // Column by column, the y range the segment covers there (both grown by tol).
    void add(SegmentRef s, Point a, Point b) {
        if (b.x < a.x) std::swap(a, b);
        const std::int64_t cx0 = cell_of(a.x - tol_, 0.0).first, cx1 = cell_of(b.x + tol_, 0.0).first;
        for (std::int64_t cx = cx0; cx <= cx1; ++cx) {
            const double left = std::max(a.x, x0_ + static_cast<double>(cx) * cell_ - tol_);
            const double right = std::min(b.x, x0_ + static_cast<double>(cx + 1) * cell_ + tol_);
            if (left > right) continue;
            double y_left = a.y, y_right = b.y;
            if (b.x > a.x) {
                const double slope = (b.y - a.y) / (b.x - a.x);
                y_left = a.y + (left - a.x) * slope;
                y_right = a.y + (right - a.x) * slope;
            }
            const std::int64_t cy0 = cell_of(0.0, std::min(y_left, y_right) - tol_).second;
            const std::int64_t cy1 = cell_of(0.0, std::max(y_left, y_right) + tol_).second;
            for (std::int64_t cy = cy0; cy <= cy1; ++cy) cells_[key(cx, cy)].push_back(s);
        }
    }

    std::pair<std::int64_t, std::int64_t> cell_of(double x, double y) const {
        return {static_cast<std::int64_t>(std::floor((x - x0_) / cell_)),
                static_cast<std::int64_t>(std::floor((y - y0_) / cell_))};
    }
    static std::int64_t key(std::int64_t cx, std::int64_t cy) { return (cx << 32) ^ (cy & 0xffffffff); }

    double tol_;
    double x0_ = 0.0, y0_ = 0.0, cell_ = 1.0;
    std::unordered_map<std::int64_t, std::vector<SegmentRef>> cells_;
};

// An open line's end that stops (or runs on) a rounding error away from the inside of
// another segment touches nothing, so the union would not split the face there. Each such
// end within `tol` of a segment's interior is moved onto it, and the point is added to that
// segment as a vertex, so both lines share it exactly.
void snap_ends_onto_segments(std::vector<PointList>& lines, const SegmentGrid& grid, double tol) {
    std::vector<std::vector<Insertion>> inserts(lines.size());
    struct Move {
        std::size_t line, index;
        Point p;
    };
    std::vector<Move> moves;
    std::size_t checks = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i % 1024 == 0) check_import_cancel();
        const PointList& l = lines[i];
        if (l.size() < 2 || l.front() == l.back()) continue;
        for (const std::size_t end : {std::size_t{0}, l.size() - 1}) {
            const Point p = l[end];
            const std::vector<SegmentRef>* candidates = grid.near(p);
            if (!candidates) continue;
            checks += candidates->size();
            if (checks > MAX_JOIN_CHECKS) refuse_crowded(MAX_JOIN_CHECKS);
            double best = tol;
            std::optional<std::pair<SegmentRef, Insertion>> hit;
            for (const SegmentRef& s : *candidates) {
                // The end's own segment is no target.
                if (s.line == i && (end == 0 ? s.k == 0 : s.k + 2 == l.size())) continue;
                const Point a = lines[s.line][s.k], b = lines[s.line][s.k + 1];
                const double dx = b.x - a.x, dy = b.y - a.y;
                const double len = std::sqrt(dx * dx + dy * dy);
                if (len == 0.0) continue;
                const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (len * len);
                // Near a segment's end the grid snapping joins the points; only the inside counts.
                if (t * len <= tol || (1.0 - t) * len <= tol) continue;
                const Point q{a.x + t * dx, a.y + t * dy};
                const double d = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
                if (d <= best) {
                    best = d;
                    hit = {s, Insertion{s.k, t, q}};
                }
            }
            if (!hit) continue;
            moves.push_back({i, end, hit->second.p});
            inserts[hit->first.line].push_back(hit->second);
        }
    }
    for (const Move& m : moves) lines[m.line][m.index] = m.p;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (inserts[i].empty()) continue;
        auto& ins = inserts[i];
        std::sort(ins.begin(), ins.end(), [](const Insertion& a, const Insertion& b) {
            return a.k != b.k ? a.k < b.k : a.t < b.t;
        });
        PointList out;
        out.reserve(lines[i].size() + ins.size());
        std::size_t next = 0;
        for (std::size_t k = 0; k < lines[i].size(); ++k) {
            out.push_back(lines[i][k]);
            for (; next < ins.size() && ins[next].k == k; ++next)
                if (!(out.back() == ins[next].p)) out.push_back(ins[next].p);
        }
        lines[i] = std::move(out);
    }
}

double orient(Point a, Point b, Point c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// q on segment ab (collinear with it), inside or at an end.
bool within(Point a, Point b, Point q) {
    return std::min(a.x, b.x) <= q.x && q.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= q.y &&
           q.y <= std::max(a.y, b.y);
}

// Where segments ab and cd meet other than at an end they share: a crossing, an end on the
// other's inside, or the start of an overlap.
std::optional<Point> meeting(Point a, Point b, Point c, Point d) {
    const double d1 = orient(c, d, a), d2 = orient(c, d, b), d3 = orient(a, b, c), d4 = orient(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) {
        const double t = d1 / (d1 - d2);
        return Point{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    }
    const auto shared = [&](Point q) { return q == a || q == b; };
    const auto own = [&](Point q) { return q == c || q == d; };
    // Ends lying on the other segment, apart from ends the two segments share.
    if (d1 == 0 && within(c, d, a) && !own(a)) return a;
    if (d2 == 0 && within(c, d, b) && !own(b)) return b;
    if (d3 == 0 && within(a, b, c) && !shared(c)) return c;
    if (d4 == 0 && within(a, b, d) && !shared(d)) return d;
    // Collinear and overlapping beyond one shared end: the same edge drawn twice.
    if (d1 == 0 && d2 == 0 && d3 == 0 && d4 == 0 && ((a == c && b == d) || (a == d && b == c))) return a;
    return std::nullopt;
}

// The places where the segments of the line work meet other than at shared ends, counted
// up to limit + 1. Throws DxfValidationError when the segments crowd too densely to tell.
std::size_t count_meetings(const std::vector<PointList>& lines, const SegmentGrid& grid, std::size_t limit) {
    std::size_t count = 0, pairs = 0;
    for (const auto& [key, segs] : grid.cells()) {
        check_import_cancel();
        for (std::size_t u = 0; u < segs.size(); ++u) {
            const SegmentRef s = segs[u];
            const Point a = lines[s.line][s.k], b = lines[s.line][s.k + 1];
            pairs += segs.size() - u - 1;
            if (pairs > MAX_SEGMENT_PAIRS) refuse_crowded(MAX_SEGMENT_PAIRS);
            for (std::size_t v = u + 1; v < segs.size(); ++v) {
                const SegmentRef o = segs[v];
                const auto at = meeting(a, b, lines[o.line][o.k], lines[o.line][o.k + 1]);
                // A pair sharing several cells counts in the cell of its meeting only.
                if (at && grid.key_of(*at) == key && ++count > limit) return count;
            }
        }
    }
    return count;
}

// The line work refused when its lines meet too often for the union, else with near-miss
// ends joined; other geometries pass as they are.
std::vector<Geometry> prepared_linework(const std::vector<Geometry>& lines, double snap_tol) {
    std::vector<PointList> pts;
    std::vector<std::size_t> where;  // index in `lines` of each entry of `pts`
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] && lines[i].type_name() == "LineString") {
            pts.push_back(lines[i].coordinates());
            where.push_back(i);
        }
    const double join_tol = snap_tol > 0.0 ? END_JOIN_FACTOR * snap_tol : 0.0;
    const SegmentGrid grid(pts, join_tol);
    if (count_meetings(pts, grid, MAX_MEETINGS) > MAX_MEETINGS)
        throw DxfValidationError("Geometry too complex to stitch: its lines cross or meet one another at more than " +
                                 std::to_string(MAX_MEETINGS) +
                                 " places. Check that the drawing holds the machine's outlines only.");
    if (!(snap_tol > 0.0)) return lines;
    snap_ends_onto_segments(pts, grid, join_tol);
    std::vector<Geometry> out(lines);
    for (std::size_t j = 0; j < pts.size(); ++j) out[where[j]] = Geometry::line_string(pts[j]);
    return out;
}

}  // namespace

std::vector<Geometry> polygons_from_linework(const std::vector<Geometry>& lines, double snap_tol) {
    std::vector<Geometry> faces;
    if (!lines.empty()) {
        check_import_cancel();
        std::size_t segments = 0;
        for (const Geometry& l : lines)
            if (l) segments += std::max<std::size_t>(l.num_points(), 1) - 1;
        const std::size_t budget = GEOS_WORK_BASE + GEOS_WORK_PER_SEGMENT * segments;
        const GeosWorkLimit limit(budget);
        try {
            Geometry merged = Geometry::multi_line_string(prepared_linework(lines, snap_tol)).unary_union();
            try {
                merged = merged.with_precision(snap_tol);
            } catch (const GeosWorkExceeded&) {
                throw;
            } catch (const GeosError&) {
                // The unreduced union still polygonizes.
            }
            faces = merged.polygonize();
        } catch (const GeosWorkExceeded&) {
            throw DxfValidationError("Geometry too complex to stitch: joining its " + std::to_string(segments) +
                                     " segments takes more than " + std::to_string(budget) +
                                     " steps of the polygon library (lines crossing one another by the thousand). "
                                     "Check that the drawing holds the machine's outlines only.");
        }
        if (faces.size() > MAX_POLYGONS)
            throw DxfValidationError("Geometry too complex: its line work closes into " + std::to_string(faces.size()) +
                                     " polygons, more than " + std::to_string(MAX_POLYGONS) +
                                     ". Check that the drawing holds the machine's outlines only.");
    }
    std::vector<std::pair<double, Geometry>> kept;
    for (auto& f : faces) {
        const double a = f.area();
        if (a > MIN_AREA) kept.emplace_back(a, std::move(f));
    }
    if (kept.empty())
        throw DxfValidationError("Geometry did not close into any polygon. Check that loops are continuous within the " +
                                 infra::format_real(snap_tol) + " mm snapping tolerance.");
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Geometry> out;
    out.reserve(kept.size());
    for (auto& k : kept) out.push_back(std::move(k.second));
    return out;
}

std::vector<Geometry> load_dxf_polygons(const std::string& path, double snap_tol, DxfReadInfo* info) {
    return polygons_from_linework(load_dxf_linework(path, snap_tol, info), snap_tol);
}

}  // namespace dxf
