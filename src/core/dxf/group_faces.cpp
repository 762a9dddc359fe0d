#include "core/dxf/group_faces.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <utility>

#include "core/dxf/apart_batches.hpp"
#include "core/dxf/disjoint_sets.hpp"
#include "core/dxf/segments.hpp"

namespace dxf {

namespace {

std::size_t mix(std::size_t h, double v) {
    // +0.0 folds -0.0 into 0.0, which compare equal
    const auto bits = std::bit_cast<std::uint64_t>(v + 0.0);
    return h ^ (static_cast<std::size_t>(bits) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

struct PointHash {
    std::size_t operator()(const Point& p) const { return mix(mix(0, p.x), p.y); }
};

struct Segment {
    Point a, b;
    bool operator==(const Segment&) const = default;
};

struct SegmentHash {
    std::size_t operator()(const Segment& s) const { return mix(mix(mix(mix(0, s.a.x), s.a.y), s.b.x), s.b.y); }
};

// The piece a ring's edge runs along, from the edge's first segment (the ring's next two
// points): polygonize builds each ring of whole pieces, each forward or reversed.
struct EdgeStart {
    std::size_t piece;
    bool reversed;
};
using EdgeStarts = std::unordered_map<Segment, EdgeStart, SegmentHash>;

// The line each piece comes from. The union gives the pieces of its first line in order
// along it, then those of the next, an edge drawn twice among the pieces of the first line
// that draws it; so a piece's line is the first, from that of the piece before, that the
// middle of its first segment lies on.
std::vector<std::size_t> piece_lines(const std::vector<PointList>& pieces, const std::vector<const PointList*>& lines,
                                     const std::vector<std::size_t>& line_ids, double snap_tol) {
    std::vector<std::size_t> out(pieces.size(), line_ids.front());
    std::size_t j = 0, k = 0;
    int misses = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const PointList& p = pieces[i];
        const Point q{0.5 * (p[0].x + p[1].x), 0.5 * (p[0].y + p[1].y)};
        // the precision reduction moves a point by up to 0.71 snap_tol
        const double tol = 2.0 * std::max(snap_tol, 0.0) + 1e-9 * (1.0 + std::fabs(q.x) + std::fabs(q.y));
        std::size_t jj = j, kk = k;
        bool found = false;
        while (!found && jj < lines.size() && misses < 16) {
            const PointList& l = *lines[jj];
            for (; kk + 1 < l.size(); ++kk)
                if (segment_distance(q, l[kk], l[kk + 1]) <= tol) {
                    found = true;
                    break;
                }
            if (!found) ++jj, kk = 0;
        }
        if (found) {
            j = jj, k = kk;
        } else {
            ++misses;  // the order of faces across groups only; a rescan per piece would cost the square
        }
        out[i] = line_ids[j];
    }
    return out;
}

// Which pieces are bridges of the graph whose nodes are the pieces' ends: dangles and the
// edges joining two parts, whose two sides lie in one face.
std::vector<char> bridges(const std::vector<std::size_t>& from, const std::vector<std::size_t>& to, std::size_t nodes) {
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> adj(nodes);
    for (std::size_t e = 0; e < from.size(); ++e)
        if (from[e] != to[e]) {
            adj[from[e]].push_back({to[e], e});
            adj[to[e]].push_back({from[e], e});
        }
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> disc(nodes, none), low(nodes, 0);
    std::vector<char> out(from.size(), 0);
    struct Frame {
        std::size_t node, via, next;
    };
    std::vector<Frame> stack;
    std::size_t clock = 0;
    for (std::size_t s = 0; s < nodes; ++s) {
        if (disc[s] != none) continue;
        disc[s] = low[s] = clock++;
        stack.push_back({s, none, 0});
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next < adj[f.node].size()) {
                const auto [w, e] = adj[f.node][f.next++];
                if (e == f.via) continue;
                if (disc[w] == none) {
                    disc[w] = low[w] = clock++;
                    stack.push_back({w, e, 0});
                } else {
                    low[f.node] = std::min(low[f.node], disc[w]);
                }
                continue;
            }
            const Frame done = f;
            stack.pop_back();
            if (stack.empty()) break;
            const std::size_t up = stack.back().node;
            low[up] = std::min(low[up], low[done.node]);
            if (low[done.node] > disc[up]) out[done.via] = 1;
        }
    }
    return out;
}

// Taken about the ring's first point, so that a small ring far from the origin keeps its sign.
double signed_area(const PointList& ring) {
    double twice = 0.0;
    const Point o = ring.front();
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
        twice += (ring[i].x - o.x) * (ring[i + 1].y - o.y) - (ring[i + 1].x - o.x) * (ring[i].y - o.y);
    return 0.5 * twice;
}

// Marks the segments of `ring` that have `face` right below them: walked piece by piece,
// the face lies left of a ring running counter-clockwise (a hole: clockwise).
void mark_below(const PointList& ring, bool hole, int face, const EdgeStarts& starts, const std::vector<PointList>& pieces,
                const std::vector<std::size_t>& edge_of_piece, std::vector<std::vector<int>>& below) {
    const bool face_left = (signed_area(ring) > 0.0) != hole;
    std::size_t i = 0;
    while (i + 1 < ring.size()) {
        const auto it = starts.find({ring[i], ring[i + 1]});
        if (it == starts.end()) return;
        const PointList& p = pieces[it->second.piece];
        std::vector<int>& marks = below[edge_of_piece[it->second.piece]];
        const std::size_t n = p.size();
        for (std::size_t t = 0; t + 1 < n && i + t + 1 < ring.size(); ++t) {
            const Point a = ring[i + t], b = ring[i + t + 1];
            if (a.x == b.x || face_left != (b.x < a.x)) continue;  // vertical, or the face lies above
            marks[it->second.reversed ? n - 2 - t : t] = face;
        }
        i += n - 1;
    }
}

}  // namespace

StitchedGroups stitch_groups(const std::vector<const PointList*>& lines, const std::vector<std::size_t>& line_ids,
                             double snap_tol) {
    StitchedGroups out;
    std::vector<Geometry> strings;
    strings.reserve(lines.size());
    for (const PointList* l : lines) strings.push_back(Geometry::line_string(*l));
    Geometry merged = Geometry::multi_line_string(std::move(strings)).unary_union();
    try {
        merged = merged.with_precision(snap_tol);
    } catch (const GeosWorkExceeded&) {
        throw;
    } catch (const GeosError&) {
        // The unreduced union still polygonizes.
    }

    std::vector<Geometry> piece_geoms;
    std::vector<PointList> pieces;
    for (Geometry& g : merged.parts()) {
        if (g.type_name() != "LineString" || g.is_empty()) continue;
        PointList pts = g.coordinates();
        if (pts.size() < 2) continue;
        pieces.push_back(std::move(pts));
        piece_geoms.push_back(std::move(g));
    }
    merged = Geometry();
    if (pieces.empty()) return out;
    const std::vector<std::size_t> line_of = piece_lines(pieces, lines, line_ids, snap_tol);

    std::unordered_map<Point, std::size_t, PointHash> node_of;
    const auto node = [&](Point p) { return node_of.try_emplace(p, node_of.size()).first->second; };
    std::vector<std::size_t> from(pieces.size()), to(pieces.size());
    for (std::size_t e = 0; e < pieces.size(); ++e) {
        from[e] = node(pieces[e].front());
        to[e] = node(pieces[e].back());
    }
    const std::vector<char> bridge = bridges(from, to, node_of.size());
    DisjointSets joined(node_of.size());
    for (std::size_t e = 0; e < pieces.size(); ++e)
        if (!bridge[e]) joined.join(from[e], to[e]);

    // Parts numbered by their first piece.
    std::vector<std::size_t> part_of_root(node_of.size(), SIZE_MAX);
    std::vector<std::vector<std::size_t>> part_pieces;
    std::vector<Bounds> part_box;
    std::vector<std::size_t> edge_of_piece(pieces.size(), 0);
    EdgeStarts starts;
    for (std::size_t e = 0; e < pieces.size(); ++e) {
        if (bridge[e]) continue;
        std::size_t& part = part_of_root[joined.root(from[e])];
        if (part == SIZE_MAX) {
            part = part_pieces.size();
            part_pieces.emplace_back();
            part_box.push_back({INFINITY, INFINITY, -INFINITY, -INFINITY});
            out.parts.push_back({{}, {}, {INFINITY, INFINITY}});
        }
        part_pieces[part].push_back(e);
        Bounds& box = part_box[part];
        Point& leftmost = out.parts[part].leftmost;
        for (const Point& p : pieces[e]) {
            box = {std::min(box.minx, p.x), std::min(box.miny, p.y), std::max(box.maxx, p.x), std::max(box.maxy, p.y)};
            if (p.x < leftmost.x || (p.x == leftmost.x && p.y < leftmost.y)) leftmost = p;
        }
        edge_of_piece[e] = out.edges.size();
        out.edges.push_back(pieces[e]);
        out.edge_part.push_back(part);
        out.below.emplace_back(pieces[e].size() - 1, -1);
        const PointList& p = pieces[e];
        starts.try_emplace({p[0], p[1]}, EdgeStart{e, false});
        starts.try_emplace({p[p.size() - 1], p[p.size() - 2]}, EdgeStart{e, true});
    }
    // A ring starts on a node; the node's part is the ring's.
    const auto part_of = [&](const PointList& ring) {
        const auto it = node_of.find(ring.front());
        return it == node_of.end() ? SIZE_MAX : part_of_root[joined.root(it->second)];
    };

    std::size_t unmatched = 0;
    const auto key_of = [&](const PointList& ring) {
        if (ring.size() >= 2)
            if (const auto it = starts.find({ring[0], ring[1]}); it != starts.end())
                return RingKey{line_of[it->second.piece], it->second.piece, it->second.reversed};
        return RingKey{line_ids.back(), pieces.size() + unmatched++, false};
    };

    for (const std::vector<std::size_t>& batch : apart_batches(part_box)) {
        std::vector<std::size_t> members;
        Bounds box{INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (const std::size_t part : batch) {
            members.insert(members.end(), part_pieces[part].begin(), part_pieces[part].end());
            const Bounds& b = part_box[part];
            box = {std::min(box.minx, b.minx), std::min(box.miny, b.miny), std::max(box.maxx, b.maxx),
                   std::max(box.maxy, b.maxy)};
        }
        std::sort(members.begin(), members.end());
        std::vector<Geometry> strings_of_batch;
        strings_of_batch.reserve(members.size() + 1);
        for (const std::size_t e : members) strings_of_batch.push_back(std::move(piece_geoms[e]));
        // A frame around the parts, met last: its face holds the rings around them.
        const double margin = 1.0 + (box.maxx - box.minx) + (box.maxy - box.miny);
        const Bounds frame{box.minx - margin, box.miny - margin, box.maxx + margin, box.maxy + margin};
        strings_of_batch.push_back(Geometry::line_string({{frame.minx, frame.miny},
                                                          {frame.maxx, frame.miny},
                                                          {frame.maxx, frame.maxy},
                                                          {frame.minx, frame.maxy},
                                                          {frame.minx, frame.miny}}));
        for (Geometry& f : Geometry::multi_line_string(std::move(strings_of_batch)).polygonize()) {
            const Bounds b = f.bounds();
            if (b.minx == frame.minx && b.miny == frame.miny && b.maxx == frame.maxx && b.maxy == frame.maxy) {
                for (PointList& r : f.holes()) {
                    const std::size_t part = part_of(r);
                    if (part == SIZE_MAX) continue;
                    out.parts[part].outer_keys.push_back(key_of(r));
                    out.parts[part].outer.push_back(std::move(r));
                }
                continue;
            }
            const int face = static_cast<int>(out.faces.size());
            const PointList shell = f.exterior();
            mark_below(shell, false, face, starts, pieces, edge_of_piece, out.below);
            StitchedFace stitched{Geometry(), key_of(shell), {}};
            for (const PointList& h : f.holes()) {
                mark_below(h, true, face, starts, pieces, edge_of_piece, out.below);
                stitched.hole_keys.push_back(key_of(h));
            }
            stitched.poly = std::move(f);
            out.faces.push_back(std::move(stitched));
        }
    }
    return out;
}

}  // namespace dxf
