#include "core/dxf/group_faces.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>

#include "core/dxf/apart_batches.hpp"
#include "core/dxf/disjoint_sets.hpp"
#include "core/dxf/segments.hpp"

namespace dxf {

namespace {

bool before(Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }

// The pieces' ends as the nodes of their graph, and each node's edges out of it: a piece
// forward from its first point, reversed from its last.
class PieceGraph {
public:
    explicit PieceGraph(const std::vector<PointList>& pieces) : pieces_(pieces) {
        for (const PointList& p : pieces) nodes_.push_back(p.front()), nodes_.push_back(p.back());
        std::sort(nodes_.begin(), nodes_.end(), before);
        nodes_.erase(std::unique(nodes_.begin(), nodes_.end()), nodes_.end());
        from_.resize(pieces.size());
        to_.resize(pieces.size());
        out_start_.assign(nodes_.size() + 1, 0);
        for (std::size_t e = 0; e < pieces.size(); ++e) {
            from_[e] = *node(pieces[e].front());
            to_[e] = *node(pieces[e].back());
            ++out_start_[from_[e] + 1], ++out_start_[to_[e] + 1];
        }
        for (std::size_t n = 0; n < nodes_.size(); ++n) out_start_[n + 1] += out_start_[n];
        out_.resize(out_start_.back());
        std::vector<std::size_t> fill(out_start_.begin(), out_start_.end() - 1);
        for (std::size_t e = 0; e < pieces.size(); ++e) {
            out_[fill[from_[e]]++] = {e, false};
            out_[fill[to_[e]]++] = {e, true};
        }
    }

    struct Out {
        std::size_t piece;
        bool reversed;
    };
    std::size_t node_count() const { return nodes_.size(); }
    Point at(std::size_t n) const { return nodes_[n]; }
    std::size_t from(std::size_t e) const { return from_[e]; }
    std::size_t to(std::size_t e) const { return to_[e]; }
    std::span<const Out> out(std::size_t n) const { return {out_.data() + out_start_[n], out_start_[n + 1] - out_start_[n]}; }
    std::optional<std::size_t> node(Point p) const {
        const auto it = std::lower_bound(nodes_.begin(), nodes_.end(), p, before);
        if (it == nodes_.end() || !(*it == p)) return std::nullopt;
        return static_cast<std::size_t>(it - nodes_.begin());
    }
    // The piece a ring runs along from a to b, its next two points: polygonize builds each
    // ring of whole pieces, each forward or reversed, starting on a node.
    std::optional<Out> edge(Point a, Point b) const {
        const auto n = node(a);
        if (!n) return std::nullopt;
        for (const Out& o : out(*n)) {
            const PointList& p = pieces_[o.piece];
            if ((o.reversed ? p[p.size() - 2] : p[1]) == b) return o;
        }
        return std::nullopt;
    }

private:
    const std::vector<PointList>& pieces_;
    std::vector<Point> nodes_;
    std::vector<std::size_t> from_, to_, out_start_;
    std::vector<Out> out_;
};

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

// Which pieces are bridges of their graph: dangles and the edges joining two parts, whose
// two sides lie in one face.
std::vector<char> bridges(const PieceGraph& g, std::size_t pieces) {
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    std::vector<std::size_t> disc(g.node_count(), none), low(g.node_count(), 0);
    std::vector<char> out(pieces, 0);
    struct Frame {
        std::size_t node, via, next;
    };
    std::vector<Frame> stack;
    std::size_t clock = 0;
    for (std::size_t s = 0; s < g.node_count(); ++s) {
        if (disc[s] != none) continue;
        disc[s] = low[s] = clock++;
        stack.push_back({s, none, 0});
        while (!stack.empty()) {
            Frame& f = stack.back();
            const std::span<const PieceGraph::Out> out_of = g.out(f.node);
            if (f.next < out_of.size()) {
                const PieceGraph::Out o = out_of[f.next++];
                const std::size_t w = o.reversed ? g.from(o.piece) : g.to(o.piece);
                if (o.piece == f.via || g.from(o.piece) == g.to(o.piece)) continue;  // the way in, a loop
                if (disc[w] == none) {
                    disc[w] = low[w] = clock++;
                    stack.push_back({w, o.piece, 0});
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

// What lies right below each segment of the parts' edges, for face_nesting.hpp. A face's
// exterior marks its segments that have the face below (left of a ring running
// counter-clockwise); a face's hole, every segment: polygonize holds what lies in a hole by
// the exterior ring alone. A ring around a part marks as the part's outside what no face
// has marked. Segments of no ring (of rings polygonize found invalid) stay unmarked, and
// the nesting looks through them, as polygonize does.
constexpr int kUnmarked = -2, kOutside = -1;

void mark(const PointList& ring, bool exterior, int value, const PieceGraph& graph, const std::vector<PointList>& pieces,
          const std::vector<std::size_t>& start_of_piece, std::vector<int>& below) {
    const bool left = signed_area(ring) > 0.0;
    std::size_t i = 0;
    while (i + 1 < ring.size()) {
        const auto e = graph.edge(ring[i], ring[i + 1]);
        if (!e) return;
        const std::size_t n = pieces[e->piece].size();
        for (std::size_t t = 0; t + 1 < n && i + t + 1 < ring.size(); ++t) {
            const Point a = ring[i + t], b = ring[i + t + 1];
            int& m = below[start_of_piece[e->piece] + (e->reversed ? n - 2 - t : t)];
            if (a.x != b.x && (exterior ? left != (b.x > a.x) : m == kUnmarked)) m = value;
        }
        i += n - 1;
    }
}

std::vector<Point> open_ends_of(const PieceGraph& g) {
    std::vector<Point> out;
    for (std::size_t n = 0; n < g.node_count(); ++n)
        if (g.out(n).size() == 1) out.push_back(g.at(n));
    return out;
}

}  // namespace

std::vector<Point> open_ends_of(const std::vector<PointList>& pieces) {
    std::vector<PointList> kept;
    for (const PointList& p : pieces)
        if (p.size() >= 2) kept.push_back(p);
    return open_ends_of(PieceGraph(kept));
}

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
    // The pieces polygonize takes, in its order.
    std::vector<PointList> pieces = merged.line_strings();
    std::erase_if(pieces, [](const PointList& p) { return p.size() < 2; });
    if (pieces.empty()) return out;
    const std::vector<std::size_t> line_of = piece_lines(pieces, lines, line_ids, snap_tol);
    const PieceGraph graph(pieces);
    out.open_ends = open_ends_of(graph);
    const std::vector<char> bridge = bridges(graph, pieces.size());
    DisjointSets joined(graph.node_count());
    for (std::size_t e = 0; e < pieces.size(); ++e)
        if (!bridge[e]) joined.join(graph.from(e), graph.to(e));

    // Parts numbered by their first piece; their pieces become the edges.
    std::vector<std::size_t> part_of_root(graph.node_count(), SIZE_MAX);
    std::vector<std::vector<std::size_t>> part_pieces;
    std::vector<Bounds> part_box;
    std::vector<std::size_t> start_of_piece(pieces.size(), 0);
    Bounds all{INFINITY, INFINITY, -INFINITY, -INFINITY};
    const auto grow = [](Bounds& b, Point p) {
        b = {std::min(b.minx, p.x), std::min(b.miny, p.y), std::max(b.maxx, p.x), std::max(b.maxy, p.y)};
    };
    for (std::size_t e = 0; e < pieces.size(); ++e) {
        for (const Point& p : pieces[e]) grow(all, p);
        if (bridge[e]) continue;
        std::size_t& part = part_of_root[joined.root(graph.from(e))];
        if (part == SIZE_MAX) {
            part = part_pieces.size();
            part_pieces.emplace_back();
            part_box.push_back({INFINITY, INFINITY, -INFINITY, -INFINITY});
            out.parts.push_back({{}, {}, {INFINITY, INFINITY}});
        }
        part_pieces[part].push_back(e);
        Point& leftmost = out.parts[part].leftmost;
        for (const Point& p : pieces[e]) {
            grow(part_box[part], p);
            if (p.x < leftmost.x || (p.x == leftmost.x && p.y < leftmost.y)) leftmost = p;
        }
        start_of_piece[e] = out.points.size();
        out.points.insert(out.points.end(), pieces[e].begin(), pieces[e].end());
        out.edge_start.push_back(out.points.size());
        out.edge_part.push_back(part);
    }
    out.below.assign(out.points.size(), kUnmarked);
    // A ring starts on a node; the node's part is the ring's.
    const auto part_of = [&](const PointList& ring) {
        const auto n = graph.node(ring.front());
        return n ? part_of_root[joined.root(*n)] : SIZE_MAX;
    };
    std::size_t unmatched = 0;
    const auto key_of = [&](const PointList& ring) {
        if (ring.size() >= 2)
            if (const auto e = graph.edge(ring[0], ring[1])) return RingKey{line_of[e->piece], e->piece, e->reversed};
        return RingKey{line_ids.back(), pieces.size() + unmatched++, false};
    };
    // A frame around `box`, met last: its face holds the rings around what it frames.
    const auto frame_around = [](const Bounds& box) {
        const double margin = 1.0 + (box.maxx - box.minx) + (box.maxy - box.miny);
        return Bounds{box.minx - margin, box.miny - margin, box.maxx + margin, box.maxy + margin};
    };
    const auto frame_line = [](const Bounds& f) {
        return Geometry::line_string({{f.minx, f.miny}, {f.maxx, f.miny}, {f.maxx, f.maxy}, {f.minx, f.maxy}, {f.minx, f.miny}});
    };
    std::vector<std::pair<PointList, int>> shells;
    std::vector<PointList> arounds;
    const auto take = [&](std::vector<Geometry> faces, const Bounds& frame) {
        for (Geometry& f : faces) {
            const Bounds b = f.bounds();
            if (b.minx == frame.minx && b.miny == frame.miny && b.maxx == frame.maxx && b.maxy == frame.maxy) {
                for (PointList& r : f.holes()) {
                    const std::size_t part = part_of(r);
                    if (part == SIZE_MAX) continue;
                    arounds.push_back(r);
                    out.parts[part].outer_keys.push_back(key_of(r));
                    out.parts[part].outer.push_back(std::move(r));
                }
                continue;
            }
            const int face = static_cast<int>(out.faces.size());
            const PointList shell = f.exterior();
            shells.push_back({shell, face});
            StitchedFace stitched{Geometry(), key_of(shell), {}};
            for (const PointList& h : f.holes()) {
                mark(h, false, face, graph, pieces, start_of_piece, out.below);
                stitched.hole_keys.push_back(key_of(h));
            }
            stitched.poly = std::move(f);
            out.faces.push_back(std::move(stitched));
        }
    };
    // After every hole: the rings around the parts, then the exteriors, which have the last word.
    const auto mark_rest = [&] {
        for (const PointList& ring : arounds) mark(ring, false, kOutside, graph, pieces, start_of_piece, out.below);
        for (const auto& [ring, face] : shells) mark(ring, true, face, graph, pieces, start_of_piece, out.below);
    };

    const std::vector<std::vector<std::size_t>> batches = apart_batches(part_box);
    if (batches.size() == 1) {
        // The parts lie apart: polygonize takes the union as it stands, dangles and all.
        const Bounds frame = frame_around(all);
        take(merged.polygonize_with(frame_line(frame)), frame);
        mark_rest();
        return out;
    }
    merged = Geometry();
    for (const std::vector<std::size_t>& batch : batches) {
        std::vector<std::size_t> members;
        Bounds box{INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (const std::size_t part : batch) {
            members.insert(members.end(), part_pieces[part].begin(), part_pieces[part].end());
            grow(box, {part_box[part].minx, part_box[part].miny});
            grow(box, {part_box[part].maxx, part_box[part].maxy});
        }
        std::sort(members.begin(), members.end());
        std::vector<Geometry> strings_of_batch;
        strings_of_batch.reserve(members.size() + 1);
        for (const std::size_t e : members) strings_of_batch.push_back(Geometry::line_string(pieces[e]));
        const Bounds frame = frame_around(box);
        strings_of_batch.push_back(frame_line(frame));
        take(Geometry::multi_line_string(std::move(strings_of_batch)).polygonize(), frame);
    }
    mark_rest();
    return out;
}

}  // namespace dxf
