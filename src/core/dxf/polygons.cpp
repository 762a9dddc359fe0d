#include "core/dxf/polygons.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include "core/dxf/import_limits.hpp"
#include "core/dxf/records.hpp"
#include "core/dxf/segments.hpp"
#include "core/infra/text_form.hpp"

namespace dxf {

namespace {

struct SegmentRef {
    std::uint32_t line;
    std::uint32_t k;  // segment from point k to point k + 1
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

struct Cell {
    std::int64_t cx, cy;
    bool operator==(const Cell&) const = default;
    bool operator<(const Cell& o) const { return cx != o.cx ? cx < o.cx : cy < o.cy; }
};

// A grid of cells, each listing the segments (of those given) that pass within tol of it
// (only the cells a segment crosses, not its whole box: a long diagonal line stays cheap).
class SegmentGrid {
public:
    SegmentGrid() = default;
    SegmentGrid(const std::vector<PointList>& lines, std::vector<SegmentRef> segs, double tol, Point origin, double cell)
        : tol_(tol), x0_(origin.x), y0_(origin.y), cell_(cell), segs_(std::move(segs)) {
        std::vector<std::pair<Cell, std::uint32_t>> entries;
        entries.reserve(3 * segs_.size());
        for (std::size_t s = 0; s < segs_.size(); ++s) {
            const auto& l = lines[segs_[s].line];
            add(entries, static_cast<std::uint32_t>(s), l[segs_[s].k], l[segs_[s].k + 1]);
        }
        std::sort(entries.begin(), entries.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first || (a.first == b.first && a.second < b.second); });
        ids_.reserve(entries.size());
        for (const auto& [c, id] : entries) {
            if (cells_.empty() || !(cells_.back().first == c)) cells_.push_back({c, ids_.size()});
            ids_.push_back(id);
        }
    }

    std::size_t cell_count() const { return cells_.size(); }
    Cell cell(std::size_t c) const { return cells_[c].first; }
    // The segments listed in cell number c.
    std::span<const std::uint32_t> in_cell(std::size_t c) const {
        const std::size_t end = c + 1 < cells_.size() ? cells_[c + 1].second : ids_.size();
        return {ids_.data() + cells_[c].second, end - cells_[c].second};
    }
    // The number of the cell `key`, or cell_count() when no segment passes it.
    std::size_t find(Cell key) const {
        const auto it = std::lower_bound(cells_.begin(), cells_.end(), key,
                                         [](const auto& c, const Cell& k) { return c.first < k; });
        return it == cells_.end() || !(it->first == key) ? cells_.size() : static_cast<std::size_t>(it - cells_.begin());
    }
    // The segments listed in the cell holding p (all those within tol of p among them).
    std::span<const std::uint32_t> near(Point p) const {
        const std::size_t c = find(key_of(p));
        return c == cells_.size() ? std::span<const std::uint32_t>() : in_cell(c);
    }
    std::size_t segment_count() const { return segs_.size(); }
    SegmentRef segment(std::uint32_t id) const { return segs_[id]; }

    Cell key_of(Point p) const {
        return {static_cast<std::int64_t>(std::floor((p.x - x0_) / cell_)),
                static_cast<std::int64_t>(std::floor((p.y - y0_) / cell_))};
    }

private:
    // Column by column, the y range the segment covers there (both grown by tol).
    void add(std::vector<std::pair<Cell, std::uint32_t>>& out, std::uint32_t s, Point a, Point b) const {
        if (b.x < a.x) std::swap(a, b);
        const std::int64_t cx0 = key_of({a.x - tol_, y0_}).cx, cx1 = key_of({b.x + tol_, y0_}).cx;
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
            const std::int64_t cy0 = key_of({x0_, std::min(y_left, y_right) - tol_}).cy;
            const std::int64_t cy1 = key_of({x0_, std::max(y_left, y_right) + tol_}).cy;
            for (std::int64_t cy = cy0; cy <= cy1; ++cy) out.push_back({{cx, cy}, s});
        }
    }

    double tol_ = 0.0;
    double x0_ = 0.0, y0_ = 0.0, cell_ = 1.0;
    std::vector<SegmentRef> segs_;
    std::vector<std::pair<Cell, std::size_t>> cells_;  // each cell and where its list starts in ids_
    std::vector<std::uint32_t> ids_;
};

// The line work's segments in two grids whose cells are sized by the segments, not by the
// drawing's extent, so that an entity far from the rest adds a few cells of its own and
// crowds none. Most segments go to cells of about the median segment's length; the few
// more than 8 times longer (a frame, a construction line) to a grid of their own, in cells
// sized by them, so that they neither coarsen the cells of the rest nor enter thousands.
// Each grid's cells grow where its segments' total length would otherwise make more than
// about 7 entries per segment (plus a fixed million); none is smaller than 8 tol, or than
// 2^-40 of the drawing's extent (cell numbers stay exact).
class SegmentIndex {
public:
    SegmentIndex(const std::vector<PointList>& lines, double tol) {
        std::vector<SegmentRef> all;
        std::vector<double> extent, manhattan;
        double minx = INFINITY, miny = INFINITY, maxx = -INFINITY, maxy = -INFINITY;
        for (std::size_t i = 0; i < lines.size(); ++i)
            for (std::size_t k = 0; k + 1 < lines[i].size(); ++k) {
                const Point a = lines[i][k], b = lines[i][k + 1];
                all.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(k)});
                const double dx = std::fabs(b.x - a.x), dy = std::fabs(b.y - a.y);
                extent.push_back(std::max(dx, dy));
                manhattan.push_back(dx + dy);
                minx = std::min({minx, a.x, b.x}), miny = std::min({miny, a.y, b.y});
                maxx = std::max({maxx, a.x, b.x}), maxy = std::max({maxy, a.y, b.y});
            }
        if (all.empty()) return;
        const Point origin{minx, miny};
        const double least = std::max({8.0 * tol, std::ldexp(std::max(maxx - minx, maxy - miny), -40), 1e-9});
        // A segment enters at most 2.25 (|dx| + |dy|) / cell + 6 cells when cell >= 8 tol.
        const auto cell_for = [&](std::vector<double> ext, double length, std::size_t n) {
            const auto mid = ext.begin() + static_cast<std::ptrdiff_t>(ext.size() / 2);
            std::nth_element(ext.begin(), mid, ext.end());
            return std::max({least, *mid, 2.25 * length / (static_cast<double>(n) + 1048576.0)});
        };
        double cell = cell_for(extent, 0.0, 0);
        std::vector<char> is_long(all.size());
        for (int round = 0; round < 64; ++round) {
            double length = 0.0;
            for (std::size_t s = 0; s < all.size(); ++s) {
                is_long[s] = extent[s] > 8.0 * cell;
                if (!is_long[s]) length += manhattan[s];
            }
            const double needed = 2.25 * length / (static_cast<double>(all.size()) + 1048576.0);
            if (needed <= cell) break;
            cell = needed;
        }
        std::vector<SegmentRef> short_segs, long_segs;
        std::vector<double> long_extent;
        double long_length = 0.0;
        for (std::size_t s = 0; s < all.size(); ++s)
            if (is_long[s]) {
                long_segs.push_back(all[s]);
                long_extent.push_back(extent[s]);
                long_length += manhattan[s];
            } else {
                short_segs.push_back(all[s]);
            }
        short_ = SegmentGrid(lines, std::move(short_segs), tol, origin, cell);
        if (!long_segs.empty()) {
            const double long_cell = cell_for(long_extent, long_length, long_segs.size());
            long_ = SegmentGrid(lines, std::move(long_segs), tol, origin, long_cell);
        }
    }

    const SegmentGrid& short_grid() const { return short_; }
    const SegmentGrid& long_grid() const { return long_; }

private:
    SegmentGrid short_, long_;
};

// An open line's end that stops (or runs on) a rounding error away from the inside of
// another segment touches nothing, so the union would not split the face there. Each such
// end within `tol` of a segment's interior is moved onto it, and the point is added to that
// segment as a vertex, so both lines share it exactly.
void snap_ends_onto_segments(std::vector<PointList>& lines, const SegmentIndex& index, double tol) {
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
            double best = tol;
            std::optional<std::pair<SegmentRef, Insertion>> hit;
            for (const SegmentGrid* grid : {&index.short_grid(), &index.long_grid()}) {
                const std::span<const std::uint32_t> candidates = grid->near(p);
                checks += candidates.size();
                if (checks > MAX_JOIN_CHECKS) refuse_crowded(MAX_JOIN_CHECKS);
                for (const std::uint32_t id : candidates) {
                    const SegmentRef s = grid->segment(id);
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

// Do the boxes of ab and cd, grown by tol, overlap?
bool boxes_near(Point a, Point b, Point c, Point d, double tol) {
    return std::max(a.x, b.x) + tol >= std::min(c.x, d.x) && std::max(c.x, d.x) + tol >= std::min(a.x, b.x) &&
           std::max(a.y, b.y) + tol >= std::min(c.y, d.y) && std::max(c.y, d.y) + tol >= std::min(a.y, b.y);
}

// The distance between segments ab and cd that do not meet (it is then taken at an end of
// one of them), and the point halfway between the nearest points, within half of it of both.
double gap_between(Point a, Point b, Point c, Point d, Point& halfway) {
    double best = INFINITY;
    const auto consider = [&](Point p, Point s0, Point s1) {
        const Point q = nearest_on_segment(p, s0, s1);
        const double g = std::hypot(p.x - q.x, p.y - q.y);
        if (g < best) best = g, halfway = {0.5 * (p.x + q.x), 0.5 * (p.y + q.y)};
    };
    consider(a, c, d);
    consider(b, c, d);
    consider(c, a, b);
    consider(d, a, b);
    return best;
}

// The places where the segments of the line work meet other than at shared ends, counted
// up to limit + 1. Each pair of segments is looked at in the cells both pass (a short and a
// long one in the long one's cells that the short one's box reaches); a pair that meets
// counts in the cell of its meeting, a pair within tol of each other in the cell halfway
// between their nearest points, so each counts once. Throws DxfValidationError when more
// than MAX_SEGMENT_PAIRS pairs lie within tol, or, before looking at any, when the cells
// hold so many segments that more than MAX_PAIR_CHECKS pairs would have to be.
std::size_t count_meetings(const std::vector<PointList>& lines, const SegmentIndex& index, double tol, std::size_t limit) {
    const SegmentGrid &fine = index.short_grid(), &coarse = index.long_grid();
    const auto at = [&](const SegmentGrid& grid, std::uint32_t id, int end) {
        const SegmentRef s = grid.segment(id);
        return lines[s.line][s.k + static_cast<std::size_t>(end)];
    };
    // The long grid's cells that a short segment's box, grown by tol, reaches.
    const auto coarse_cells = [&](Point a, Point b, auto&& visit) {
        if (coarse.cell_count() == 0) return;
        const Cell lo = coarse.key_of({std::min(a.x, b.x) - tol, std::min(a.y, b.y) - tol});
        const Cell hi = coarse.key_of({std::max(a.x, b.x) + tol, std::max(a.y, b.y) + tol});
        for (std::int64_t cx = lo.cx; cx <= hi.cx; ++cx)
            for (std::int64_t cy = lo.cy; cy <= hi.cy; ++cy)
                if (const std::size_t c = coarse.find({cx, cy}); c < coarse.cell_count()) visit(c);
    };

    std::size_t checks = 0;
    const auto add_checks = [&](std::size_t n) {
        checks += n;
        if (checks > MAX_PAIR_CHECKS)
            throw DxfValidationError("Geometry too complex to stitch: its segments crowd so densely that more than " +
                                     std::to_string(MAX_PAIR_CHECKS) +
                                     " pairs of them would need comparing. Check that the drawing holds the machine's "
                                     "outlines only.");
    };
    for (const SegmentGrid* grid : {&fine, &coarse})
        for (std::size_t c = 0; c < grid->cell_count(); ++c) {
            const std::size_t m = grid->in_cell(c).size();
            add_checks(m * (m - 1) / 2);
        }
    for (std::uint32_t id = 0; id < fine.segment_count(); ++id)
        coarse_cells(at(fine, id, 0), at(fine, id, 1), [&](std::size_t k) { add_checks(coarse.in_cell(k).size()); });

    std::size_t count = 0, close = 0;
    // Looks at one pair, counted when `key` is the cell of its meeting or halfway point in
    // `grid`; true once the meetings pass the limit.
    const auto look = [&](Point a, Point b, Point p, Point q, const SegmentGrid& grid, Cell key) {
        if (!boxes_near(a, b, p, q, tol)) return false;
        const auto met = meeting(a, b, p, q);
        Point halfway;
        if (met) {
            halfway = *met;
        } else if (gap_between(a, b, p, q, halfway) > tol) {
            return false;
        }
        if (grid.key_of(halfway) == key && ++close > MAX_SEGMENT_PAIRS) refuse_crowded(MAX_SEGMENT_PAIRS);
        return met && grid.key_of(*met) == key && ++count > limit;
    };
    for (const SegmentGrid* grid : {&fine, &coarse})
        for (std::size_t c = 0; c < grid->cell_count(); ++c) {
            if (c % 1024 == 0) check_import_cancel();
            const Cell key = grid->cell(c);
            const std::span<const std::uint32_t> segs = grid->in_cell(c);
            for (std::size_t u = 0; u < segs.size(); ++u) {
                const Point a = at(*grid, segs[u], 0), b = at(*grid, segs[u], 1);
                for (std::size_t v = u + 1; v < segs.size(); ++v)
                    if (look(a, b, at(*grid, segs[v], 0), at(*grid, segs[v], 1), *grid, key)) return count;
            }
        }
    bool over = false;
    for (std::uint32_t id = 0; id < fine.segment_count() && !over; ++id) {
        if (id % 4096 == 0) check_import_cancel();
        const Point a = at(fine, id, 0), b = at(fine, id, 1);
        coarse_cells(a, b, [&](std::size_t k) {
            for (const std::uint32_t other : coarse.in_cell(k))
                if (!over && look(a, b, at(coarse, other, 0), at(coarse, other, 1), coarse, coarse.cell(k))) over = true;
        });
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
    const SegmentIndex index(pts, join_tol);
    if (count_meetings(pts, index, join_tol, MAX_MEETINGS) > MAX_MEETINGS)
        throw DxfValidationError("Geometry too complex to stitch: its lines cross or meet one another at more than " +
                                 std::to_string(MAX_MEETINGS) +
                                 " places. Check that the drawing holds the machine's outlines only.");
    if (!(snap_tol > 0.0)) return lines;
    snap_ends_onto_segments(pts, index, join_tol);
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
