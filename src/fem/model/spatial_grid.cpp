/*
 * Buckets nodes, segments and arcs by index into square cells, so that box queries and
 * nearest-object searches touch only part of the drawing. The grid is cached on the document and
 * fetched through of(), which builds it on first use and again when object counts disagree. The
 * add functions extend it one object at a time and must run after the object is in the document.
 * Queries return candidates by cell, so exact geometric tests are left to the caller. Edges with
 * very large boxes live outside the cells and are considered in each query of their kind.
 */
#include "fem/model/spatial_grid.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fem/geom/geometry.hpp"

namespace fem::model {
namespace {

// An edge whose box covers more cells than this goes to the always-visited list.
constexpr long long kMaxEdgeCells = 64;
// A query box covering more cells than this walks the occupied cells instead.
constexpr long long kMaxQueryCells = 4096;

Box point_box(Point p) { return {p.x, p.y, p.x, p.y}; }

void grow(Box& b, Point p) {
    b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
    b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
}

}  // namespace

// Staleness is judged by counts alone, so a change that leaves them equal, such as moving a node,
// goes unnoticed here. Outgrowing the node count at build time also forces a rebuild, because the
// cell size was fitted to the old extent: a grid built with 100 nodes is replaced at 265. A
// reference from an earlier call may dangle after a rebuild.
SpatialGrid& SpatialGrid::of(const Document& doc) {
    auto* g = dynamic_cast<SpatialGrid*>(doc.edit_cache.ptr.get());
    if (!g || g->n_nodes_ != doc.nodes.size() || g->n_segments_ != doc.segments.size() ||
        g->n_arcs_ != doc.arcs.size() || doc.nodes.size() > 2 * g->built_nodes_ + 64) {
        // Built completely before it replaces the cached grid, so an exception during the build
        // leaves the old one in place.
        auto fresh = std::make_unique<SpatialGrid>();
        fresh->build(doc);
        g = fresh.get();
        doc.edit_cache.ptr = std::move(fresh);
    }
    return *g;
}

long long SpatialGrid::ix(double x) const {
    // floor, not truncation, keeps cells equal in width across zero: with h_ = 0.5, x = -0.2 gives
    // cell -1, not 0. The clamp keeps the index within 32 bits, which the packed cell key relies
    // on.
    double c = std::floor(x / h_);
    return static_cast<long long>(std::clamp(c, -2e9, 2e9));
}
long long SpatialGrid::iy(double y) const { return ix(y); }

void SpatialGrid::build(const Document& doc) {
    // Cell size from the drawing's extent: about 256 cells across.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool first = true;
    for (const Node& n : doc.nodes) {
        // Starting from the first node keeps the origin out of the extent when the drawing lies
        // far from it.
        if (first) x0 = x1 = n.x, y0 = y1 = n.y, first = false;
        x0 = std::min(x0, n.x), x1 = std::max(x1, n.x), y0 = std::min(y0, n.y), y1 = std::max(y1, n.y);
    }
    double extent = std::max(x1 - x0, y1 - y0);
    // A drawing with no nodes, or with all of them at one point, has zero extent and gets unit
    // cells. The lower bound below stops tiny drawings from producing minute cells.
    h_ = extent > 0 ? extent / 256 : 1.0;
    h_ = std::max(h_, 1e-4);
    built_nodes_ = doc.nodes.size();
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) add_node(doc, static_cast<int>(i));
    for (std::size_t i = 0; i < doc.segments.size(); ++i) add_segment(doc, static_cast<int>(i));
    for (std::size_t i = 0; i < doc.arcs.size(); ++i) add_arc(doc, static_cast<int>(i));
    auto note = [&](int kind, const auto& list) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].selected) selected_.push_back({kind, static_cast<int>(i)});
    };
    note(0, doc.nodes);
    note(1, doc.segments);
    note(2, doc.arcs);
    note(3, doc.labels);
}

void SpatialGrid::note_cell(long long i, long long j) {
    // hi below lo marks a grid with no occupied cells. The range only grows, and queries use it to
    // skip empty space.
    if (hi_i_ < lo_i_) {
        lo_i_ = hi_i_ = i, lo_j_ = hi_j_ = j;
        return;
    }
    lo_i_ = std::min(lo_i_, i), hi_i_ = std::max(hi_i_, i);
    lo_j_ = std::min(lo_j_, j), hi_j_ = std::max(hi_j_, j);
}

void SpatialGrid::add_node(const Document& doc, int i) {
    const Node& n = doc.nodes[static_cast<std::size_t>(i)];
    long long a = ix(n.x), b = iy(n.y);
    cells_[key(a, b)].nodes.push_back(i);
    if (n.selected) note_selected(0, i);
    note_cell(a, b);
    n_nodes_ = std::max(n_nodes_, static_cast<std::size_t>(i) + 1);
}

Box SpatialGrid::segment_box(const Document& doc, const Segment& s) {
    Box b = point_box(doc.node_point(s.n0));
    grow(b, doc.node_point(s.n1));
    return b;
}

Box SpatialGrid::arc_box(const Document& doc, const Arc& a) {
    Point p0 = doc.node_point(a.n0), p1 = doc.node_point(a.n1);
    Box b = point_box(p0);
    grow(b, p1);
    geom::ArcShape sh = geom::arc_shape(p0, p1, a.angle_deg);
    // Besides its ends, an arc can reach furthest only at 0, 90, 180 or 270 degrees, so those
    // points are added when the sweep passes them. A unit half circle from (1,0) counter-clockwise
    // to (-1,0) passes 90, raising the top to y = 1, but not 270.
    for (int k = 0; k < 4; ++k) {
        double phi = k * geom::kPi / 2;
        if (geom::ccw_sweep(sh.a0, phi) <= sh.sweep)
            grow(b, {sh.c.x + sh.r * std::cos(phi), sh.c.y + sh.r * std::sin(phi)});
    }
    return b;
}

void SpatialGrid::insert_edge(int kind, int i, const Box& b) {
    double pad = kEps;
    long long i0 = ix(b.x0 - pad), i1 = ix(b.x1 + pad), j0 = iy(b.y0 - pad), j1 = iy(b.y1 + pad);
    // Counted in double because indices of up to 2e9 either way could give a product near 1.6e19,
    // beyond long long. A box of 8 by 8 cells is still stored in cells; 9 by 8 is not.
    if (static_cast<double>(i1 - i0 + 1) * static_cast<double>(j1 - j0 + 1) > kMaxEdgeCells) {
        (kind == 1 ? big_segments_ : big_arcs_).push_back(i);
        return;
    }
    // Every cell of the box gets the edge, even those a diagonal misses, so one edge can appear in
    // many cells.
    for (long long a = i0; a <= i1; ++a)
        for (long long c = j0; c <= j1; ++c) {
            Cell& cell = cells_[key(a, c)];
            (kind == 1 ? cell.segments : cell.arcs).push_back(i);
            note_cell(a, c);
        }
}

void SpatialGrid::add_segment(const Document& doc, int i) {
    if (doc.segments[static_cast<std::size_t>(i)].selected) note_selected(1, i);
    insert_edge(1, i, segment_box(doc, doc.segments[static_cast<std::size_t>(i)]));
    n_segments_ = std::max(n_segments_, static_cast<std::size_t>(i) + 1);
}

void SpatialGrid::add_arc(const Document& doc, int i) {
    if (doc.arcs[static_cast<std::size_t>(i)].selected) note_selected(2, i);
    insert_edge(2, i, arc_box(doc, doc.arcs[static_cast<std::size_t>(i)]));
    n_arcs_ = std::max(n_arcs_, static_cast<std::size_t>(i) + 1);
}

template <class F>
void SpatialGrid::visit_cells(const Box& b, F f) const {
    double pad = kEps;
    long long i0 = std::max(ix(b.x0 - pad), lo_i_), i1 = std::min(ix(b.x1 + pad), hi_i_);
    long long j0 = std::max(iy(b.y0 - pad), lo_j_), j1 = std::min(iy(b.y1 + pad), hi_j_);
    // Also catches the empty grid, since i0 is at least lo_i_, i1 at most hi_i_, and lo_i_ then
    // exceeds hi_i_.
    if (i0 > i1 || j0 > j1) return;
    if (static_cast<double>(i1 - i0 + 1) * static_cast<double>(j1 - j0 + 1) > kMaxQueryCells) {
        for (const auto& [k, cell] : cells_) {
            // The casts to 32-bit signed restore negative cell indices from the two halves of the
            // key.
            long long a = static_cast<std::int32_t>(k >> 32), c = static_cast<std::int32_t>(k & 0xffffffffu);
            if (a >= i0 && a <= i1 && c >= j0 && c <= j1) f(cell);
        }
        return;
    }
    for (long long a = i0; a <= i1; ++a)
        for (long long c = j0; c <= j1; ++c) {
            auto it = cells_.find(key(a, c));
            if (it != cells_.end()) f(it->second);
        }
}

std::vector<int> SpatialGrid::nodes_in(const Box& b) const {
    std::vector<int> out;
    visit_cells(b, [&](const Cell& c) { out.insert(out.end(), c.nodes.begin(), c.nodes.end()); });
    // Each node sits in a single cell, so no duplicates need removing; sorting makes the result
    // independent of the order in which cells are visited.
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<int> SpatialGrid::segments_in(const Box& b) {
    std::vector<int> out(big_segments_);
    visit_cells(b, [&](const Cell& c) { out.insert(out.end(), c.segments.begin(), c.segments.end()); });
    std::sort(out.begin(), out.end());
    // An edge spanning several visited cells was collected once for each; sorting has made the
    // copies adjacent.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<int> SpatialGrid::arcs_in(const Box& b) {
    std::vector<int> out(big_arcs_);
    visit_cells(b, [&](const Cell& c) { out.insert(out.end(), c.arcs.begin(), c.arcs.end()); });
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// dist must return a true distance in drawing units, not a squared one, since it is compared with
// multiples of the cell size. Considering an object twice is harmless.
int SpatialGrid::nearest(const Document& doc, int kind, Point p, const std::function<double(int)>& dist) {
    std::size_t count = kind == 0 ? doc.nodes.size() : kind == 1 ? doc.segments.size() : doc.arcs.size();
    if (count == 0) return -1;
    int best = -1;
    double bd = std::numeric_limits<double>::infinity();
    auto consider = [&](int i) {
        double d = dist(i);
        if (d < bd || (d == bd && i < best)) bd = d, best = i;
    };
    if (kind == 1)
        for (int i : big_segments_) consider(i);
    if (kind == 2)
        for (int i : big_arcs_) consider(i);
    long long ci = ix(p.x), cj = iy(p.y);
    // Rings of cells around p's cell; everything outside ring k is at least k*h away.
    long long k0 = 0;
    // Rings that cannot reach the occupied range are skipped: with ci = 10 and occupied columns 0
    // to 4, the search starts at ring 6.
    if (hi_i_ >= lo_i_)
        k0 = std::max({0LL, lo_i_ - ci, ci - hi_i_, lo_j_ - cj, cj - hi_j_});
    long long kmax = std::max({ci - lo_i_, hi_i_ - ci, cj - lo_j_, hi_j_ - cj, 0LL});
    for (long long k = k0; k <= kmax; ++k) {
        if (k - k0 > 64) {  // far from everything or sparse: a plain scan is cheaper
            for (std::size_t i = 0; i < count; ++i) consider(static_cast<int>(i));
            return best;
        }
        auto visit = [&](long long a, long long c) {
            if (a < lo_i_ || a > hi_i_ || c < lo_j_ || c > hi_j_) return;
            auto it = cells_.find(key(a, c));
            if (it == cells_.end()) return;
            for (int i : list(it->second, kind)) consider(i);
        };
        if (k == 0) {
            visit(ci, cj);
        } else {
            for (long long a = ci - k; a <= ci + k; ++a) visit(a, cj - k), visit(a, cj + k);
            // The rows above already cover the corners, so the columns leave them out.
            for (long long c = cj - k + 1; c <= cj + k - 1; ++c) visit(ci - k, c), visit(ci + k, c);
        }
        // Unvisited cells start at ring k + 1, at least k * h_ away. With h_ = 2 and a best of 3,
        // ring 1 is not enough (3 < 2 fails) but ring 2 is. The strict comparison lets an equally
        // distant object with a lower index still win.
        if (best >= 0 && bd < static_cast<double>(k) * h_) break;
    }
    return best;
}

}  // namespace fem::model
