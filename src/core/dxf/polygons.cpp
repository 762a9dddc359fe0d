#include "core/dxf/polygons.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "core/dxf/records.hpp"
#include "core/infra/text_form.hpp"

namespace dxf {

namespace {

struct SegmentRef {
    std::size_t line;
    std::size_t k;  // segment from point k to point k + 1
};

struct Insertion {
    std::size_t k;
    double t;
    Point p;
};

// A grid of cells over the drawing, each listing the segments whose box (grown by tol)
// reaches it.
class SegmentGrid {
public:
    SegmentGrid(const std::vector<PointList>& lines, double tol) {
        double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
        for (const auto& l : lines)
            for (const Point& p : l) {
                minx = std::min(minx, p.x), maxx = std::max(maxx, p.x);
                miny = std::min(miny, p.y), maxy = std::max(maxy, p.y);
            }
        if (!(maxx >= minx)) return;
        x0_ = minx, y0_ = miny;
        cell_ = std::max({(maxx - minx) / 128.0, (maxy - miny) / 128.0, 8.0 * tol});
        for (std::size_t i = 0; i < lines.size(); ++i)
            for (std::size_t k = 0; k + 1 < lines[i].size(); ++k) {
                const Point a = lines[i][k], b = lines[i][k + 1];
                const auto [cx0, cy0] = cell_of(std::min(a.x, b.x) - tol, std::min(a.y, b.y) - tol);
                const auto [cx1, cy1] = cell_of(std::max(a.x, b.x) + tol, std::max(a.y, b.y) + tol);
                for (std::int64_t cx = cx0; cx <= cx1; ++cx)
                    for (std::int64_t cy = cy0; cy <= cy1; ++cy) cells_[key(cx, cy)].push_back({i, k});
            }
    }

    const std::vector<SegmentRef>* near(Point p) const {
        if (cells_.empty()) return nullptr;
        const auto [cx, cy] = cell_of(p.x, p.y);
        auto it = cells_.find(key(cx, cy));
        return it == cells_.end() ? nullptr : &it->second;
    }

private:
    std::pair<std::int64_t, std::int64_t> cell_of(double x, double y) const {
        return {static_cast<std::int64_t>(std::floor((x - x0_) / cell_)),
                static_cast<std::int64_t>(std::floor((y - y0_) / cell_))};
    }
    static std::int64_t key(std::int64_t cx, std::int64_t cy) { return (cx << 32) ^ (cy & 0xffffffff); }

    double x0_ = 0.0, y0_ = 0.0, cell_ = 1.0;
    std::unordered_map<std::int64_t, std::vector<SegmentRef>> cells_;
};

// An open line's end that stops (or runs on) a rounding error away from the inside of
// another segment touches nothing, so the union would not split the face there. Each such
// end within `tol` of a segment's interior is moved onto it, and the point is added to that
// segment as a vertex, so both lines share it exactly.
void snap_ends_onto_segments(std::vector<PointList>& lines, double tol) {
    const SegmentGrid grid(lines, tol);
    std::vector<std::vector<Insertion>> inserts(lines.size());
    struct Move {
        std::size_t line, index;
        Point p;
    };
    std::vector<Move> moves;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const PointList& l = lines[i];
        if (l.size() < 2 || l.front() == l.back()) continue;
        for (const std::size_t end : {std::size_t{0}, l.size() - 1}) {
            const Point p = l[end];
            const std::vector<SegmentRef>* candidates = grid.near(p);
            if (!candidates) continue;
            double best = tol;
            std::optional<std::pair<SegmentRef, Insertion>> hit;
            for (const SegmentRef& s : *candidates) {
                // The end's own segment is no target.
                if (s.line == i && (end == 0 ? s.k == 0 : s.k + 2 == l.size())) continue;
                const Point a = lines[s.line][s.k], b = lines[s.line][s.k + 1];
                const double dx = b.x - a.x, dy = b.y - a.y;
                const double len = std::hypot(dx, dy);
                if (len == 0.0) continue;
                const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (len * len);
                // Near a segment's end the grid snapping joins the points; only the inside counts.
                if (t * len <= tol || (1.0 - t) * len <= tol) continue;
                const Point q{a.x + t * dx, a.y + t * dy};
                const double d = std::hypot(p.x - q.x, p.y - q.y);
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

// The line work with near-miss ends joined; other geometries pass as they are.
std::vector<Geometry> join_near_ends(const std::vector<Geometry>& lines, double snap_tol) {
    if (!(snap_tol > 0.0)) return lines;
    std::vector<PointList> pts;
    std::vector<std::size_t> where;  // index in `lines` of each entry of `pts`
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] && lines[i].type_name() == "LineString") {
            pts.push_back(lines[i].coordinates());
            where.push_back(i);
        }
    snap_ends_onto_segments(pts, END_JOIN_FACTOR * snap_tol);
    std::vector<Geometry> out(lines);
    for (std::size_t j = 0; j < pts.size(); ++j) out[where[j]] = Geometry::line_string(pts[j]);
    return out;
}

}  // namespace

std::vector<Geometry> polygons_from_linework(const std::vector<Geometry>& lines, double snap_tol) {
    std::vector<Geometry> faces;
    if (!lines.empty()) {
        Geometry merged = Geometry::multi_line_string(join_near_ends(lines, snap_tol)).unary_union();
        try {
            merged = merged.with_precision(snap_tol);
        } catch (const GeosError&) {
            // The unreduced union still polygonizes.
        }
        faces = merged.polygonize();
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
