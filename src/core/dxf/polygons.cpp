#include "core/dxf/polygons.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <numeric>
#include <optional>
#include <span>

#include "core/dxf/apart_batches.hpp"
#include "core/dxf/disjoint_sets.hpp"
#include "core/dxf/face_nesting.hpp"
#include "core/dxf/group_faces.hpp"
#include "core/dxf/import_limits.hpp"
#include "core/dxf/noding_work.hpp"
#include "core/dxf/records.hpp"
#include "core/dxf/segment_grid.hpp"
#include "core/dxf/segments.hpp"
#include "core/infra/text_form.hpp"

namespace dxf {

namespace {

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
                checks += grid->near(p, [&](std::uint32_t id) {
                    const SegmentRef s = grid->segment(id);
                    // The end's own segment is no target.
                    if (s.line == i && (end == 0 ? s.k == 0 : s.k + 2 == l.size())) return;
                    const Point a = lines[s.line][s.k], b = lines[s.line][s.k + 1];
                    const double dx = b.x - a.x, dy = b.y - a.y;
                    const double len = std::sqrt(dx * dx + dy * dy);
                    if (len == 0.0) return;
                    const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (len * len);
                    // Near a segment's end the grid snapping joins the points; only the inside counts.
                    if (t * len <= tol || (1.0 - t) * len <= tol) return;
                    const Point q{a.x + t * dx, a.y + t * dy};
                    const double d = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
                    if (d <= best) {
                        best = d;
                        hit = {s, Insertion{s.k, t, q}};
                    }
                });
                if (checks > MAX_JOIN_CHECKS) refuse_crowded(MAX_JOIN_CHECKS);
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

// Two open ends (or an end and another line's vertex) a rounding error apart can snap to
// neighbouring points of the grid, and the outline between them stays open. Ends within a
// grid step of one another (diagonal included) are moved onto the first of them; a lone end
// onto the nearest vertex that near. An end is not moved where that would leave its line a
// single point.
void join_near_ends(std::vector<PointList>& lines, double snap_tol) {
    const double tol = 1.5 * snap_tol;
    struct End {
        std::size_t line;
        bool back;
    };
    std::vector<End> ends;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const PointList& l = lines[i];
        if (l.size() < 2 || l.front() == l.back()) continue;
        ends.push_back({i, false});
        ends.push_back({i, true});
    }
    if (ends.empty()) return;
    const auto point = [&](const End& e) { return e.back ? lines[e.line].back() : lines[e.line].front(); };
    const auto cell_of = [&](Point p) {
        return std::pair{static_cast<std::int64_t>(std::floor(p.x / tol)),
                         static_cast<std::int64_t>(std::floor(p.y / tol))};
    };
    std::map<std::pair<std::int64_t, std::int64_t>, std::vector<std::size_t>> grid;
    for (std::size_t k = 0; k < ends.size(); ++k) grid[cell_of(point(ends[k]))].push_back(k);
    const auto near_ends = [&](Point p, auto&& visit) {
        const auto [cx, cy] = cell_of(p);
        for (std::int64_t dx = -1; dx <= 1; ++dx)
            for (std::int64_t dy = -1; dy <= 1; ++dy)
                if (const auto it = grid.find({cx + dx, cy + dy}); it != grid.end())
                    for (const std::size_t k : it->second) {
                        const Point q = point(ends[k]);
                        if (std::hypot(q.x - p.x, q.y - p.y) <= tol) visit(k);
                    }
    };
    DisjointSets clusters(ends.size());
    std::vector<std::size_t> members(ends.size(), 0);
    for (std::size_t k = 0; k < ends.size(); ++k) near_ends(point(ends[k]), [&](std::size_t j) { clusters.join(k, j); });
    for (std::size_t k = 0; k < ends.size(); ++k) ++members[clusters.root(k)];
    // A lone end's nearest vertex of the line work (not an open end itself) within tol.
    std::vector<std::optional<Point>> vertex(ends.size());
    std::vector<double> vertex_d(ends.size(), INFINITY);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const PointList& l = lines[i];
        const bool open = l.size() >= 2 && !(l.front() == l.back());
        for (std::size_t v = 0; v < l.size(); ++v) {
            if (open && (v == 0 || v + 1 == l.size())) continue;
            near_ends(l[v], [&](std::size_t k) {
                if (members[clusters.root(k)] != 1) return;
                const Point q = point(ends[k]);
                const double d = std::hypot(q.x - l[v].x, q.y - l[v].y);
                if (d > 0.0 && d < vertex_d[k]) vertex_d[k] = d, vertex[k] = l[v];
            });
        }
    }
    std::vector<std::pair<End, Point>> moves;
    for (std::size_t k = 0; k < ends.size(); ++k) {
        const std::size_t root = clusters.root(k);
        const std::optional<Point> to = members[root] > 1 ? std::optional<Point>(point(ends[root])) : vertex[k];
        if (!to) continue;
        const Point from = point(ends[k]);
        // Points a rounding error apart are one grid point, which the precision reduction joins.
        if (std::hypot(to->x - from.x, to->y - from.y) > 0.5 * snap_tol) moves.push_back({ends[k], *to});
    }
    for (const auto& [e, to] : moves) {
        PointList& l = lines[e.line];
        if (l.size() == 2 && (e.back ? l.front() : l.back()) == to) continue;
        (e.back ? l.back() : l.front()) = to;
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
// up to limit + 1; every two lines with segments that meet or come within tol are joined
// in `groups`. Each pair of segments is looked at in the cells both pass (a short and a
// long one in the long one's cells that the short one's box reaches) when their projections
// there come within tol; a pair that meets counts in the cell of its meeting, a pair within
// tol of each other in the cell halfway between their nearest points, so each counts once.
// Throws DxfValidationError when more than MAX_SEGMENT_PAIRS pairs lie within tol, or,
// before looking at any, when more than MAX_PAIR_CHECKS pairs would have to be looked at.
std::size_t count_meetings(const SegmentIndex& index, double tol, std::size_t limit, DisjointSets& groups) {
    const SegmentGrid &fine = index.short_grid(), &coarse = index.long_grid();
    const auto at = [&](const SegmentGrid& grid, std::uint32_t id, int end) {
        return end == 0 ? grid.start(id) : grid.end(id);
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
        for (std::size_t c = 0; c < grid->cell_count(); ++c) add_checks(grid->close_pair_count(c));
    for (std::uint32_t id = 0; id < fine.segment_count(); ++id) {
        const Point a = at(fine, id, 0), b = at(fine, id, 1);
        coarse_cells(a, b, [&](std::size_t k) { add_checks(coarse.near_count(k, a, b)); });
    }

    std::size_t count = 0, close = 0;
    // Looks at one pair, counted when `key` is the cell of its meeting or halfway point in
    // `grid`; true once the meetings pass the limit.
    const auto look = [&](Point a, Point b, Point p, Point q, const SegmentGrid& grid, Cell key, std::size_t line_ab,
                          std::size_t line_pq) {
        if (!boxes_near(a, b, p, q, tol)) return false;
        const auto met = meeting(a, b, p, q);
        Point halfway;
        if (met) {
            halfway = *met;
        } else if (gap_between(a, b, p, q, halfway) > tol) {
            return false;
        }
        groups.join(line_ab, line_pq);
        if (grid.key_of(halfway) == key && ++close > MAX_SEGMENT_PAIRS) refuse_crowded(MAX_SEGMENT_PAIRS);
        return met && grid.key_of(*met) == key && ++count > limit;
    };
    for (const SegmentGrid* grid : {&fine, &coarse})
        for (std::size_t c = 0; c < grid->cell_count(); ++c) {
            if (c % 1024 == 0) check_import_cancel();
            const Cell key = grid->cell(c);
            bool over = false;
            grid->close_pairs(c, [&](std::uint32_t u, std::uint32_t v) {
                over = look(grid->start(u), grid->end(u), grid->start(v), grid->end(v), *grid, key, grid->segment(u).line,
                            grid->segment(v).line);
                return over;
            });
            if (over) return count;
        }
    bool over = false;
    for (std::uint32_t id = 0; id < fine.segment_count() && !over; ++id) {
        if (id % 4096 == 0) check_import_cancel();
        const Point a = at(fine, id, 0), b = at(fine, id, 1);
        const std::size_t line = fine.segment(id).line;
        coarse_cells(a, b, [&](std::size_t k) {
            coarse.near(k, a, b, [&](std::uint32_t other) {
                if (!over && look(a, b, coarse.start(other), coarse.end(other), coarse, coarse.cell(k), line,
                                  coarse.segment(other).line))
                    over = true;
            });
        });
    }
    return count;
}

// The line strings of a drawing ready for the union: the drawing refused when its lines
// meet too often, else near-miss ends joined, and the lines in groups that reach one
// another (within the joining distance), numbered by their first line.
struct PreparedLines {
    std::vector<PointList> points;
    std::vector<std::size_t> where;  // index in the drawing's geometries of each entry of `points`
    std::vector<std::size_t> group;
    std::size_t groups = 0;
};

PreparedLines prepared_linework(const std::vector<Geometry>& lines, double snap_tol) {
    PreparedLines out;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] && lines[i].type_name() == "LineString") {
            out.points.push_back(lines[i].coordinates());
            out.where.push_back(i);
        }
    const double join_tol = snap_tol > 0.0 ? END_JOIN_FACTOR * snap_tol : 0.0;
    DisjointSets joined(out.points.size());
    {
        const SegmentIndex index(out.points, join_tol);
        if (count_meetings(index, join_tol, MAX_MEETINGS, joined) > MAX_MEETINGS)
            throw DxfValidationError("Geometry too complex to stitch: its lines cross or meet one another at more than " +
                                     std::to_string(MAX_MEETINGS) +
                                     " places. Check that the drawing holds the machine's outlines only.");
        if (snap_tol > 0.0) {
            snap_ends_onto_segments(out.points, index, join_tol);
            join_near_ends(out.points, snap_tol);
        }
    }
    out.group.resize(out.points.size());
    std::vector<std::size_t> number(out.points.size(), SIZE_MAX);
    for (std::size_t j = 0; j < out.points.size(); ++j) {
        std::size_t& n = number[joined.root(j)];
        if (n == SIZE_MAX) n = out.groups++;
        out.group[j] = n;
    }
    return out;
}

[[noreturn]] void refuse_noding(std::size_t curves, const PreparedLines& prep) {
    std::size_t points = 0;
    for (const PointList& l : prep.points) points += l.size();
    throw DxfValidationError("Geometry too complex to stitch: its " + std::to_string(curves) + " curves of " +
                             std::to_string(points) +
                             " points nest or run so close together while joined to one another that joining them "
                             "takes more than " +
                             std::to_string(MAX_NODING_WORK) +
                             " steps. Check that the drawing holds the machine's outlines only.");
}

[[noreturn]] void refuse_faces(std::size_t count) {
    throw DxfValidationError("Geometry too complex: its line work closes into more than " + std::to_string(count) +
                             " polygons, the limit. Check that the drawing holds the machine's outlines only.");
}

// Union, precision reduction and polygonize of the whole line work at once, for line work
// that holds other geometries than line strings.
std::vector<Geometry> faces_of_whole(const std::vector<Geometry>& lines, const PreparedLines& prep, double snap_tol,
                                     std::vector<Point>& open_ends) {
    std::vector<Geometry> all(lines);
    if (snap_tol > 0.0)
        for (std::size_t j = 0; j < prep.points.size(); ++j) all[prep.where[j]] = Geometry::line_string(prep.points[j]);
    Geometry merged = Geometry::multi_line_string(std::move(all)).unary_union();
    try {
        merged = merged.with_precision(snap_tol);
    } catch (const GeosWorkExceeded&) {
        throw;
    } catch (const GeosError&) {
        // The unreduced union still polygonizes.
    }
    open_ends = open_ends_of(merged.line_strings());
    return merged.polygonize();
}

// A stitched face and the rings around the parts it holds, to become its holes.
struct HoldingFace {
    Geometry poly;
    RingKey key;
    std::vector<RingKey> hole_keys;
    std::vector<PointList> held;
    std::vector<RingKey> held_keys;
};

// The faces in the order of their rings' keys, each with its own holes and those of the
// parts it holds in that order too.
std::vector<Geometry> in_ring_order(std::vector<HoldingFace>& faces) {
    const auto by_key = [](const std::vector<RingKey>& keys) {
        std::vector<std::size_t> order(keys.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        return order;
    };
    std::vector<RingKey> face_keys;
    for (const HoldingFace& f : faces) face_keys.push_back(f.key);
    std::vector<Geometry> out;
    out.reserve(faces.size());
    for (const std::size_t i : by_key(face_keys)) {
        HoldingFace& f = faces[i];
        if (f.held.empty()) {
            out.push_back(std::move(f.poly));
            continue;
        }
        std::vector<PointList> holes = f.poly.holes();
        std::vector<RingKey> keys = f.hole_keys;
        holes.insert(holes.end(), std::make_move_iterator(f.held.begin()), std::make_move_iterator(f.held.end()));
        keys.insert(keys.end(), f.held_keys.begin(), f.held_keys.end());
        std::vector<PointList> sorted;
        sorted.reserve(holes.size());
        for (const std::size_t h : by_key(keys)) sorted.push_back(std::move(holes[h]));
        out.push_back(Geometry::polygon(f.poly.exterior(), sorted));
    }
    return out;
}

// The faces of the line work as one union, precision reduction and polygonize of all of
// it give them, in the same order and with the same rings: groups of lines stitched
// (group_faces.hpp) in batches that lie apart (apart_batches.hpp), the rings around each
// part made holes of the face holding it (face_nesting.hpp), faces and holes in the order
// of their rings' keys.
std::vector<Geometry> stitched_faces(const std::vector<Geometry>& lines, double snap_tol, std::vector<Point>& open_ends) {
    const PreparedLines prep = prepared_linework(lines, snap_tol);
    if (prep.points.size() != lines.size()) return faces_of_whole(lines, prep, snap_tol, open_ends);

    std::vector<Bounds> group_box(prep.groups, Bounds{INFINITY, INFINITY, -INFINITY, -INFINITY});
    for (std::size_t j = 0; j < prep.points.size(); ++j) {
        Bounds& b = group_box[prep.group[j]];
        for (const Point& p : prep.points[j])
            b = {std::min(b.minx, p.x), std::min(b.miny, p.y), std::max(b.maxx, p.x), std::max(b.maxy, p.y)};
    }
    const std::vector<std::vector<std::size_t>> batches = apart_batches(group_box);
    std::vector<std::size_t> batch_of_group(prep.groups);
    for (std::size_t b = 0; b < batches.size(); ++b)
        for (const std::size_t g : batches[b]) batch_of_group[g] = b;
    std::vector<std::vector<std::size_t>> members(batches.size());  // lines of each batch, in order
    for (std::size_t j = 0; j < prep.points.size(); ++j) members[batch_of_group[prep.group[j]]].push_back(j);

    std::vector<HoldingFace> faces;
    std::vector<StitchedPart> parts;
    FaceNesting nesting;
    std::size_t noding = 0;
    for (std::size_t b = 0; b < members.size(); ++b) {
        if (b % 64 == 0) check_import_cancel();
        std::vector<const PointList*> batch_lines;
        batch_lines.reserve(members[b].size());
        for (const std::size_t j : members[b]) batch_lines.push_back(&prep.points[j]);
        noding += noding_work(batch_lines, MAX_NODING_WORK - noding);
        if (noding > MAX_NODING_WORK) refuse_noding(lines.size(), prep);
        StitchedGroups stitched = stitch_groups(batch_lines, members[b], snap_tol);
        open_ends.insert(open_ends.end(), stitched.open_ends.begin(), stitched.open_ends.end());
        const std::size_t face_base = faces.size(), part_base = parts.size();
        for (StitchedFace& f : stitched.faces) faces.push_back({std::move(f.poly), f.key, std::move(f.hole_keys), {}, {}});
        if (faces.size() > MAX_POLYGONS) refuse_faces(MAX_POLYGONS);
        for (StitchedPart& part : stitched.parts) {
            nesting.add_part(part.leftmost);
            parts.push_back(std::move(part));
        }
        for (std::size_t e = 0; e < stitched.edge_part.size(); ++e) {
            const std::size_t from = stitched.edge_start[e], n = stitched.edge_start[e + 1] - from;
            nesting.add_edge({stitched.points.data() + from, n}, {stitched.below.data() + from, n},
                             part_base + stitched.edge_part[e], face_base);
        }
    }
    check_import_cancel();

    const std::vector<std::optional<std::size_t>> holders = nesting.holders();
    for (std::size_t p = 0; p < holders.size(); ++p) {
        if (!holders[p]) continue;
        HoldingFace& f = faces[*holders[p]];
        for (std::size_t r = 0; r < parts[p].outer.size(); ++r) {
            f.held.push_back(std::move(parts[p].outer[r]));
            f.held_keys.push_back(parts[p].outer_keys[r]);
        }
    }
    return in_ring_order(faces);
}

}  // namespace

std::vector<Geometry> polygons_from_linework(const std::vector<Geometry>& lines, double snap_tol,
                                             std::vector<Point>* open_ends) {
    std::vector<Geometry> faces;
    std::vector<Point> ends;
    if (!lines.empty()) {
        check_import_cancel();
        std::size_t segments = 0, points = 0;
        for (const Geometry& l : lines)
            if (l) {
                const std::size_t n = l.num_points();
                points += n;
                segments += std::max<std::size_t>(n, 1) - 1;
            }
        const std::size_t budget = GEOS_WORK_BASE + GEOS_WORK_PER_SEGMENT * segments;
        const GeosWorkLimit limit(budget);
        try {
            faces = stitched_faces(lines, snap_tol, ends);
        } catch (const GeosWorkExceeded&) {
            // A drawing mostly of closed loops spends its steps on the loops, each a face of
            // its own; otherwise on lines crossing one another.
            std::size_t loops = 0;
            for (const Geometry& l : lines)
                if (l && l.type_name() == "LineString" && l.num_points() >= 4) {
                    const PointList pts = l.coordinates();
                    loops += pts.front() == pts.back();
                }
            const std::string limit = std::to_string(budget) + " steps of the polygon library allowed for its " +
                                      std::to_string(segments) + " segments (" + std::to_string(GEOS_WORK_BASE) + " and " +
                                      std::to_string(GEOS_WORK_PER_SEGMENT) + " a segment)";
            if (2 * loops >= lines.size())
                throw DxfValidationError("Geometry too complex to stitch: its " + std::to_string(loops) + " closed loops (of " +
                                         std::to_string(lines.size()) + " curves, " + std::to_string(points) +
                                         " points) take more than the " + limit +
                                         ": too many loops for the limit. Check that the drawing holds the machine's "
                                         "outlines only.");
            throw DxfValidationError("Geometry too complex to stitch: joining its " + std::to_string(lines.size()) +
                                     " curves of " + std::to_string(points) + " points takes more than the " + limit +
                                     " (lines crossing one another by the thousand). "
                                     "Check that the drawing holds the machine's outlines only.");
        }
        if (faces.size() > MAX_POLYGONS) refuse_faces(MAX_POLYGONS);
    }
    std::vector<std::pair<double, Geometry>> kept;
    for (auto& f : faces) {
        const double a = f.area();
        if (a > MIN_AREA) kept.emplace_back(a, std::move(f));
    }
    if (kept.empty()) {
        const std::string where = open_ends_text(ends);
        throw DxfValidationError("Geometry did not close into any polygon. Check that loops are continuous within the " +
                                 infra::format_real(snap_tol) + " mm snapping tolerance." +
                                 (where.empty() ? std::string() : " " + where + "."));
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<Geometry> out;
    out.reserve(kept.size());
    for (auto& k : kept) out.push_back(std::move(k.second));
    if (open_ends) *open_ends = std::move(ends);
    return out;
}

std::vector<Geometry> load_dxf_polygons(const std::string& path, double snap_tol, DxfReadInfo* info) {
    std::vector<Point> ends;
    std::vector<Geometry> out = polygons_from_linework(load_dxf_linework(path, snap_tol, info), snap_tol, &ends);
    // What an open outline should have bounded is merged into its neighbour or lost: the
    // drawing is refused, saying where, rather than imported without it.
    if (!ends.empty()) throw DxfValidationError(open_outline_refusal(ends, snap_tol));
    return out;
}

}  // namespace dxf
