/*
 * Edits the drawing so that edges meet at nodes. add_segment and add_arc first turn their ends
 * into nodes, then add nodes at the crossings and join neighbouring nodes along the new edge;
 * add_node splits the edges it lands on. Copying and mirroring take a snapshot of the selection
 * and feed its images through the same functions. Moving and filleting change nodes and edges in
 * place instead, so they drop the spatial grid, which is then rebuilt on demand. The grid must
 * match the vectors whenever it is queried, and edits that can alter the mesh bump mesh_revision.
 */
#include "fem/model/edit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "fem/geom/geometry.hpp"
#include "fem/model/spatial_grid.hpp"
#include "fem/text/number_text.hpp"

namespace fem::model {
namespace {

using namespace fem::geom;

std::string fmt_point(Point p) { return text::point(p.x, p.y); }

// Worked out anew from the current end nodes, so the centre and radius follow when a node moves.
ArcShape shape_of(const Document& doc, const Arc& a) {
    return arc_shape(doc.node_point(a.n0), doc.node_point(a.n1), a.angle_deg);
}

// Query box for everything within d of p; it also takes in the corners, so callers still test the
// true distance.
Box around(Point p, double d) { return {p.x - d, p.y - d, p.x + d, p.y + d}; }

// New objects go through these, so that the spatial grid stays in step.
void push_segment(Document& doc, const Segment& s) {
    // Fetched before the append: a grid built on demand afterwards could already hold the new
    // segment, which would then be added a second time.
    SpatialGrid& g = SpatialGrid::of(doc);
    doc.segments.push_back(s);
    g.add_segment(doc, static_cast<int>(doc.segments.size() - 1));
}

void push_arc(Document& doc, const Arc& a) {
    SpatialGrid& g = SpatialGrid::of(doc);
    doc.arcs.push_back(a);
    g.add_arc(doc, static_cast<int>(doc.arcs.size() - 1));
}

// Appends without looking for a node at the same place and without splitting edges; add_node does
// both around this call.
int push_node(Document& doc, const Node& n) {
    SpatialGrid& g = SpatialGrid::of(doc);
    doc.nodes.push_back(n);
    int v = static_cast<int>(doc.nodes.size() - 1);
    g.add_node(doc, v);
    return v;
}

// Splits every edge whose interior holds node v.
void split_edges_at(Document& doc, int v) {
    Point p = doc.node_point(v);
    // The candidates are held in a vector of their own, so the pieces pushed below do not disturb
    // the loop. Those pieces end at v and need no visit.
    std::vector<int> segs = SpatialGrid::of(doc).segments_in(around(p, kEps));
    for (int si : segs) {
        std::size_t i = static_cast<std::size_t>(si);
        Segment& s = doc.segments[i];
        if (s.n0 == v || s.n1 == v) continue;
        Point a = doc.node_point(s.n0), b = doc.node_point(s.n1);
        if (outside_box(p, a, b, kEps)) continue;
        double t = 0;
        if (point_segment_distance(p, a, b, &t) >= kEps) continue;
        // A node within kEps of an end does not split the edge, since that would leave a piece
        // shorter than the tolerance at which nodes count as one.
        if (t <= 0 || t >= 1 || dist(p, a) < kEps || dist(p, b) < kEps) continue;
        // The copy carries boundary, group and flags to the second half. The first half must be
        // shortened before push_segment, because the append may reallocate the vector and leave s
        // dangling.
        Segment piece = s;
        piece.n0 = v;
        s.n1 = v;
        push_segment(doc, piece);
    }
    std::vector<int> arcs = SpatialGrid::of(doc).arcs_in(around(p, kEps));
    for (int ai : arcs) {
        std::size_t i = static_cast<std::size_t>(ai);
        Arc& a = doc.arcs[i];
        if (a.n0 == v || a.n1 == v) continue;
        Point p0 = doc.node_point(a.n0), p1 = doc.node_point(a.n1);
        ArcShape sh = arc_shape(p0, p1, a.angle_deg);
        // A cheap test against the full circle; whether the node lies within the arc's span is
        // settled by the sweep below.
        if (std::abs(dist(p, sh.c) - sh.r) >= kEps) continue;
        if (dist(p, p0) < kEps || dist(p, p1) < kEps) continue;
        double s = ccw_sweep(sh.a0, polar_angle(sh.c, p));
        if (s <= 0 || s >= sh.sweep) continue;
        // The two angles add up to the old one: a 90 degree arc with the node 30 degrees after its
        // start becomes 30 and 60. Both halves keep the centre, as it follows from ends and angle.
        double first = rad2deg(s);
        Arc piece = a;
        piece.n0 = v;
        piece.angle_deg = a.angle_deg - first;
        a.n1 = v;
        a.angle_deg = first;
        push_arc(doc, piece);
    }
}

// An edge's box holds its end nodes, so the cells at node u list every edge at u.
bool segment_exists(const Document& doc, int u, int w) {
    for (int i : SpatialGrid::of(doc).segments_in(around(doc.node_point(u), kEps))) {
        const Segment& s = doc.segments[static_cast<std::size_t>(i)];
        // A segment has no direction, so either order of the ends counts as the same one.
        if ((s.n0 == u && s.n1 == w) || (s.n0 == w && s.n1 == u)) return true;
    }
    return false;
}

// Direction matters here: arcs run counter-clockwise, so the same two nodes in reverse order
// describe a different arc. Arcs of different angle may also share both ends, hence the comparison
// to within 1e-6 degrees.
bool arc_exists(const Document& doc, int u, int w, double angle) {
    for (int i : SpatialGrid::of(doc).arcs_in(around(doc.node_point(u), kEps))) {
        const Arc& a = doc.arcs[static_cast<std::size_t>(i)];
        if (a.n0 == u && a.n1 == w && std::abs(a.angle_deg - angle) <= 1e-6) return true;
    }
    return false;
}

// Works in two passes: nodes are placed at the crossings, then the nodes found on the line are
// sorted and joined in pairs. A line from (0,0) to (10,0) crossing an edge at x = 4 gets stops 0,
// 0.4 and 1, and so two segments.
void insert_segment(Document& doc, int na, int nb, const Segment& props) {
    Point A = doc.node_point(na), B = doc.node_point(nb);
    std::vector<Point> cross_pts;
    const double x0 = std::min(A.x, B.x), x1 = std::max(A.x, B.x), y0 = std::min(A.y, B.y), y1 = std::max(A.y, B.y);
    auto disjoint = [&](Point c, Point d) {
        return std::max(c.x, d.x) < x0 - kEps || std::min(c.x, d.x) > x1 + kEps || std::max(c.y, d.y) < y0 - kEps ||
               std::min(c.y, d.y) > y1 + kEps;
    };
    const Box box{x0, y0, x1, y1};
    SpatialGrid& grid = SpatialGrid::of(doc);
    for (int i : grid.segments_in(box)) {
        const Segment& s = doc.segments[static_cast<std::size_t>(i)];
        // Straight segments that share an end meet nowhere else unless they overlap, and then the
        // inner end node is picked up as a stop. Arcs get no such skip below, since a line through
        // an arc's end can cross it again.
        if (s.n0 == na || s.n1 == na || s.n0 == nb || s.n1 == nb) continue;
        Point c = doc.node_point(s.n0), d = doc.node_point(s.n1);
        if (disjoint(c, d)) continue;
        for (Point q : segment_segment_intersections(A, B, c, d)) cross_pts.push_back(q);
    }
    for (int i : grid.arcs_in(box))
        for (Point q : segment_arc_intersections(A, B, shape_of(doc, doc.arcs[static_cast<std::size_t>(i)])))
            cross_pts.push_back(q);
    // Done after both searches, because add_node splits the crossed edges and so changes the
    // vectors and the grid being read above. Points found twice, or at an existing node, give the
    // same node.
    for (Point q : cross_pts) add_node(doc, q);

    // Position along the line, 0 at na and 1 at nb, with the node there. The nodes found below lie
    // strictly between, so sorting keeps na first and nb last.
    std::vector<std::pair<double, int>> stops{{0.0, na}, {1.0, nb}};
    for (int vi : SpatialGrid::of(doc).nodes_in(box)) {
        std::size_t v = static_cast<std::size_t>(vi);
        if (vi == na || vi == nb) continue;
        double t = 0;
        Point p = doc.nodes[v].p();
        if (outside_box(p, A, B, kEps)) continue;
        if (point_segment_distance(p, A, B, &t) < kEps && t > 0 && t < 1) stops.push_back({t, vi});
    }
    std::sort(stops.begin(), stops.end());
    for (std::size_t k = 0; k + 1 < stops.size(); ++k) {
        int u = stops[k].second, w = stops[k + 1].second;
        // Where the new line runs over an existing segment, that segment stays with its own
        // properties and just the gaps are filled.
        if (u == w || segment_exists(doc, u, w)) continue;
        Segment s = props;
        s.n0 = u;
        s.n1 = w;
        push_segment(doc, s);
    }
}

// The same two passes as insert_segment, with the place of a node measured as the sweep from the
// arc's start in radians.
void insert_arc(Document& doc, int na, int nb, double angle, const Arc& props) {
    Point A = doc.node_point(na), B = doc.node_point(nb);
    ArcShape sh = arc_shape(A, B, angle);
    // Exists just to ask the grid for the arc's box; it never enters the document.
    Arc probe;
    probe.n0 = na, probe.n1 = nb, probe.angle_deg = angle;
    const Box box = SpatialGrid::arc_box(doc, probe);
    std::vector<Point> cross_pts;
    SpatialGrid& grid = SpatialGrid::of(doc);
    for (int i : grid.segments_in(box)) {
        const Segment& s = doc.segments[static_cast<std::size_t>(i)];
        // Edges that share an end node are tested too, as they may meet the arc a second time. A
        // hit at the shared end itself finds the existing node in add_node.
        for (Point q : segment_arc_intersections(doc.node_point(s.n0), doc.node_point(s.n1), sh)) cross_pts.push_back(q);
    }
    for (int i : grid.arcs_in(box))
        for (Point q : arc_arc_intersections(sh, shape_of(doc, doc.arcs[static_cast<std::size_t>(i)]))) cross_pts.push_back(q);
    for (Point q : cross_pts) add_node(doc, q);

    std::vector<std::pair<double, int>> stops{{0.0, na}, {sh.sweep, nb}};
    for (int vi : SpatialGrid::of(doc).nodes_in(box)) {
        std::size_t v = static_cast<std::size_t>(vi);
        if (vi == na || vi == nb) continue;
        Point p = doc.nodes[v].p();
        if (std::abs(dist(p, sh.c) - sh.r) >= kEps || dist(p, A) < kEps || dist(p, B) < kEps) continue;
        double s = ccw_sweep(sh.a0, polar_angle(sh.c, p));
        if (s > 0 && s < sh.sweep) stops.push_back({s, vi});
    }
    std::sort(stops.begin(), stops.end());
    for (std::size_t k = 0; k + 1 < stops.size(); ++k) {
        int u = stops[k].second, w = stops[k + 1].second;
        if (u == w) continue;
        // An undivided arc keeps the given angle untouched by conversion. Otherwise the last piece
        // takes what is left, so the pieces add up to the angle: 90 degrees with stops at 30 and
        // 50 gives 30, 20 and 90 - 50 = 40.
        double piece = stops.size() == 2 ? angle : rad2deg(stops[k + 1].first - stops[k].first);
        if (k + 2 == stops.size() && stops.size() > 2) piece = angle - rad2deg(stops[k].first);
        // Written as a negation so that a NaN angle is dropped along with the vanishing ones.
        if (!(piece > 1e-9) || arc_exists(doc, u, w, piece)) continue;
        Arc a = props;
        a.n0 = u;
        a.n1 = w;
        a.angle_deg = piece;
        push_arc(doc, a);
    }
}

// Removes nodes flagged in `gone`, renumbering edges; edges must not refer to them.
void compact_nodes(Document& doc, const std::vector<bool>& gone) {
    // New index per old node, with -1 for a removed one. With four nodes and node 1 gone it reads
    // 0, -1, 1, 2; an edge still at node 1 would end up with -1, so callers redirect their edges
    // first.
    std::vector<int> remap(doc.nodes.size(), -1);
    std::vector<Node> kept;
    for (std::size_t i = 0; i < doc.nodes.size(); ++i)
        if (!gone[i]) {
            remap[i] = static_cast<int>(kept.size());
            kept.push_back(doc.nodes[i]);
        }
    doc.nodes = std::move(kept);
    // The grid holds node indices, which have just shifted.
    doc.edit_cache.ptr.reset();
    for (Segment& s : doc.segments) s.n0 = remap[static_cast<std::size_t>(s.n0)], s.n1 = remap[static_cast<std::size_t>(s.n1)];
    for (Arc& a : doc.arcs) a.n0 = remap[static_cast<std::size_t>(a.n0)], a.n1 = remap[static_cast<std::size_t>(a.n1)];
}

// Edges are kept with the coordinates of their ends rather than node indices, because adding the
// first images can split the selected edges themselves. Later images still start from the drawing
// as it was before the command.
struct Snapshot {
    std::vector<Node> nodes;
    std::vector<std::pair<Segment, std::pair<Point, Point>>> segments;
    std::vector<std::pair<Arc, std::pair<Point, Point>>> arcs;
    std::vector<BlockLabel> labels;
};

Snapshot snapshot_selection(const Document& doc) {
    Snapshot s;
    for (const Node& n : doc.nodes)
        if (n.selected) s.nodes.push_back(n);
    // An edge brings its end points along even when its nodes are not selected.
    for (const Segment& g : doc.segments)
        if (g.selected) s.segments.push_back({g, {doc.node_point(g.n0), doc.node_point(g.n1)}});
    for (const Arc& a : doc.arcs)
        if (a.selected) s.arcs.push_back({a, {doc.node_point(a.n0), doc.node_point(a.n1)}});
    for (const BlockLabel& l : doc.labels)
        if (l.selected) s.labels.push_back(l);
    return s;
}

// Scans in index order and gives the first label closer than kEps, or -1.
int find_label(const Document& doc, Point p) {
    for (std::size_t i = 0; i < doc.labels.size(); ++i)
        if (dist(doc.labels[i].p(), p) < kEps) return static_cast<int>(i);
    return -1;
}

// Adds the images of a snapshot under a point map; `mirror_ends` swaps arc ends.
template <class Map>
void add_images(Document& doc, const Snapshot& snap, Map map, bool mirror_ends, auto label_dir) {
    // Nodes go first so that they can take their group. Had an edge image created the node
    // already, add_node would return that one and the group would stay 0.
    for (const Node& n : snap.nodes) {
        std::size_t before = doc.nodes.size();
        int v = add_node(doc, map(n.p()));
        // A growing vector shows that the node is new; one that was there before keeps its own
        // group.
        if (doc.nodes.size() > before) doc.nodes[static_cast<std::size_t>(v)].group = n.group;
    }
    for (const auto& [g, ends] : snap.segments) {
        Segment props = g;
        // Images come out unselected, so the selection remains on the source objects.
        props.selected = false;
        add_segment(doc, map(ends.first), map(ends.second), props);
    }
    for (const auto& [a, ends] : snap.arcs) {
        Arc props = a;
        props.selected = false;
        Point p0 = map(ends.first), p1 = map(ends.second);
        // A reflection turns counter-clockwise into clockwise, and swapping the ends restores the
        // rule. The quarter arc from (1,0) to (0,1) about the origin, mirrored in the x axis, must
        // run from (0,-1) to (1,0).
        if (mirror_ends) std::swap(p0, p1);
        add_arc(doc, p0, p1, a.angle_deg, props);
    }
    for (const BlockLabel& l : snap.labels) {
        Point p = map(l.p());
        // A label already at that place stays as it is, with its own material and settings.
        if (find_label(doc, p) >= 0) continue;
        BlockLabel c = l;
        c.x = p.x;
        c.y = p.y;
        c.magdir = label_dir(l.magdir);
        c.selected = false;
        doc.labels.push_back(c);
    }
}

// Counts an edge as three objects: itself and two end nodes. Shared ends are counted repeatedly,
// so a selected square with its four nodes gives 4 + 12 = 16 although its image adds 8. Pieces
// made by crossings are not included.
std::size_t snapshot_size(const Snapshot& s) {
    return s.nodes.size() + 3 * s.segments.size() + 3 * s.arcs.size() + s.labels.size();
}

}  // namespace

// Reaching the limit exactly is allowed. copy_rotate and mirror call this before their first
// change, so a refusal leaves the drawing as it was.
void check_room(const Document& doc, std::size_t extra) {
    if (doc.object_count() + extra > doc.object_limit)
        throw std::invalid_argument("the model would exceed " + std::to_string(doc.object_limit) + " objects");
}

// Gives the nearest node closer than kEps if there is one, leaving the document and its revision
// alone. Otherwise it creates a node in group 0 and splits the edges passing through it.
int add_node(Document& doc, Point p) {
    int best = -1;
    // Squared distances are compared, so the starting bound is the squared tolerance; a node
    // exactly kEps away does not count.
    double bd = kEps * kEps;
    for (int i : SpatialGrid::of(doc).nodes_in(around(p, kEps))) {
        const Node& n = doc.nodes[static_cast<std::size_t>(i)];
        double dx = n.x - p.x, dy = n.y - p.y;
        double d = dx * dx + dy * dy;
        if (d < bd) bd = d, best = i;
    }
    if (best >= 0) return best;
    Node n;
    n.x = p.x;
    n.y = p.y;
    int v = push_node(doc, n);
    split_edges_at(doc, v);
    ++doc.mesh_revision;
    return v;
}

// The node indices in props are ignored; its other fields go to every piece created. When both
// ends fall on one node no segment is made, but a node created for them stays.
void add_segment(Document& doc, Point a, Point b, const Segment& props) {
    int na = add_node(doc, a);
    int nb = add_node(doc, b);
    if (na == nb) return;
    insert_segment(doc, na, nb, props);
    ++doc.mesh_revision;
}

void add_arc(Document& doc, Point a, Point b, double angle_deg, const Arc& props) {
    // Tested before any node is created, so a refused angle changes nothing. The negated form also
    // refuses NaN.
    if (!(angle_deg >= 1e-9) || !(angle_deg < 360)) return;
    int na = add_node(doc, a);
    int nb = add_node(doc, b);
    if (na == nb) return;
    insert_arc(doc, na, nb, angle_deg, props);
    ++doc.mesh_revision;
}

// An existing label at p is returned unchanged; a new one starts with the default settings.
int add_label(Document& doc, Point p) {
    int i = find_label(doc, p);
    if (i >= 0) return i;
    BlockLabel l;
    l.x = p.x;
    l.y = p.y;
    doc.labels.push_back(l);
    ++doc.mesh_revision;
    return static_cast<int>(doc.labels.size() - 1);
}

int nearest_node(const Document& doc, Point p) {
    // The number names the kind of object, 0 node, 1 segment, 2 arc, as in for_selected. The grid
    // proposes candidates and the callback measures them.
    return SpatialGrid::of(doc).nearest(doc, 0, p, [&](int i) { return dist(doc.node_point(i), p); });
}

int nearest_segment(const Document& doc, Point p) {
    return SpatialGrid::of(doc).nearest(doc, 1, p, [&](int i) {
        const Segment& s = doc.segments[static_cast<std::size_t>(i)];
        // Distance to the segment itself, not to the endless line through it.
        return point_segment_distance(p, doc.node_point(s.n0), doc.node_point(s.n1));
    });
}

int nearest_arc(const Document& doc, Point p) {
    return SpatialGrid::of(doc).nearest(doc, 2, p, [&](int i) {
        const Arc& a = doc.arcs[static_cast<std::size_t>(i)];
        return point_arc_distance(p, shape_of(doc, a), doc.node_point(a.n0), doc.node_point(a.n1));
    });
}

// Labels are scanned directly rather than through the grid. On equal distance the lower index
// wins; without labels the result is -1.
int nearest_label(const Document& doc, Point p) {
    int best = -1;
    double bd = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < doc.labels.size(); ++i) {
        double d = dist(doc.labels[i].p(), p);
        if (d < bd) bd = d, best = static_cast<int>(i);
    }
    return best;
}

void select(Document& doc, Kind kind, int index) {
    // A negative index turns into a huge unsigned one, so at() throws for it as for an index past
    // the end.
    std::size_t i = static_cast<std::size_t>(index);
    bool* flag = kind == Kind::Node      ? &doc.nodes.at(i).selected
                 : kind == Kind::Segment ? &doc.segments.at(i).selected
                 : kind == Kind::Arc     ? &doc.arcs.at(i).selected
                                         : &doc.labels.at(i).selected;
    // Keeps an object that is already selected from being listed again.
    if (*flag) return;
    *flag = true;
    SpatialGrid::of(doc).note_selected(static_cast<int>(kind), index);
}

namespace {
// Visits every selected object through the selection list.
template <class F>
void for_selected(Document& doc, F f) {
    // The list may hold entries that are out of date after edits, so the index range and the
    // selected flag are both checked before f is called.
    for (auto [kind, index] : SpatialGrid::of(doc).selected()) {
        std::size_t i = static_cast<std::size_t>(index);
        switch (kind) {
            case 0: if (i < doc.nodes.size() && doc.nodes[i].selected) f(doc.nodes[i]); break;
            case 1: if (i < doc.segments.size() && doc.segments[i].selected) f(doc.segments[i]); break;
            case 2: if (i < doc.arcs.size() && doc.arcs[i].selected) f(doc.arcs[i]); break;
            default: if (i < doc.labels.size() && doc.labels[i].selected) f(doc.labels[i]); break;
        }
    }
}
}  // namespace

void clear_selection(Document& doc) {
    // The flags must be cleared before the list, since the list is what leads to them.
    for_selected(doc, [](auto& o) { o.selected = false; });
    SpatialGrid::of(doc).selected().clear();
}

// Adds to the current selection; nothing is deselected first.
void select_group(Document& doc, int group) {
    for (std::size_t i = 0; i < doc.nodes.size(); ++i)
        if (doc.nodes[i].group == group) select(doc, Kind::Node, static_cast<int>(i));
    for (std::size_t i = 0; i < doc.segments.size(); ++i)
        if (doc.segments[i].group == group) select(doc, Kind::Segment, static_cast<int>(i));
    for (std::size_t i = 0; i < doc.arcs.size(); ++i)
        if (doc.arcs[i].group == group) select(doc, Kind::Arc, static_cast<int>(i));
    for (std::size_t i = 0; i < doc.labels.size(); ++i)
        if (doc.labels[i].group == group) select(doc, Kind::Label, static_cast<int>(i));
}

// Leaves mesh_revision alone, as group numbers are not among the mesh settings.
void set_group(Document& doc, int group) {
    for_selected(doc, [&](auto& o) { o.group = group; });
}

namespace {

// Points where the copies of a selection would cross each other: every crossing splits two
// edges, and copies that overlap at a small angle cross quadratically often (a small square
// copied 400 times by 0.1 degrees took half a minute). Counted exactly between the selection
// and each of its turned images; images k apart occur (copies + 1 - k) times.
constexpr double kCrossingLimit = 20000;

// All images turn about the same centre, so two of them k steps apart cross as often as the
// selection and its k-th image. With 3 copies there are 3 pairs one step apart, 2 two apart and 1
// three apart.
double copy_crossings(const Snapshot& snap, Point c, double angle_deg, int copies) {
    struct Edge {
        bool arc = false;
        Point p0, p1;
        ArcShape shape;
        Point lo, hi;  // bounding box (of the chord and, for arcs, the circle)
    };
    auto make = [&](bool arc, Point p0, Point p1, double ang) {
        Edge e;
        e.arc = arc;
        e.p0 = p0;
        e.p1 = p1;
        if (arc) {
            e.shape = arc_shape(p0, p1, ang);
            // The whole circle's box is larger than the arc needs, but it serves just to rule out
            // pairs that cannot meet.
            e.lo = {e.shape.c.x - e.shape.r, e.shape.c.y - e.shape.r};
            e.hi = {e.shape.c.x + e.shape.r, e.shape.c.y + e.shape.r};
        } else {
            e.lo = {std::min(p0.x, p1.x), std::min(p0.y, p1.y)};
            e.hi = {std::max(p0.x, p1.x), std::max(p0.y, p1.y)};
        }
        return e;
    };
    std::vector<Edge> base;
    for (const auto& [g, ends] : snap.segments) base.push_back(make(false, ends.first, ends.second, 0));
    for (const auto& [a, ends] : snap.arcs) base.push_back(make(true, ends.first, ends.second, a.angle_deg));
    const double n = static_cast<double>(base.size());
    if (base.empty() || n * n * copies > 5e7) return 0;  // too big to count here: the object limit decides
    auto crossings = [](const Edge& a, const Edge& b) -> std::size_t {
        // Strict comparisons let boxes that merely touch go on to the exact test.
        if (a.hi.x < b.lo.x || b.hi.x < a.lo.x || a.hi.y < b.lo.y || b.hi.y < a.lo.y) return 0;
        if (!a.arc && !b.arc) return segment_segment_intersections(a.p0, a.p1, b.p0, b.p1).size();
        if (!a.arc) return segment_arc_intersections(a.p0, a.p1, b.shape).size();
        if (!b.arc) return segment_arc_intersections(b.p0, b.p1, a.shape).size();
        return arc_arc_intersections(a.shape, b.shape).size();
    };
    double total = 0;
    // Stops once the limit is passed, so a result above it is a lower bound, which is enough for
    // the caller's comparison.
    for (int k = 1; k <= copies && total <= kCrossingLimit; ++k) {
        const double th = k * angle_deg;
        std::size_t x = 0;
        for (const Edge& e : base) {
            const Point p0 = rotate(e.p0, c, th), p1 = rotate(e.p1, c, th);
            // The shape is derived again from the turned ends and the same sweep, because make
            // works from the ends and the angle.
            const Edge t = make(e.arc, p0, p1, e.arc ? rad2deg(e.shape.sweep) : 0);
            for (const Edge& b : base) x += crossings(t, b);
        }
        total += static_cast<double>(x) * (copies + 1 - k);
    }
    return total;
}

}  // namespace

void copy_rotate(Document& doc, Point c, double angle_deg, int copies) {
    if (copies <= 0) return;
    // The snapshot and both checks come before the first image, so a refused command has changed
    // nothing.
    Snapshot snap = snapshot_selection(doc);
    check_room(doc, snapshot_size(snap) * static_cast<std::size_t>(copies));
    if (copy_crossings(snap, c, angle_deg, copies) > kCrossingLimit)
        throw std::invalid_argument("the copies would cross each other at more than " + text::fixed(kCrossingLimit, 0) +
                                    " points (the limit of one copy command)");
    for (int k = 1; k <= copies; ++k) {
        // Each image is turned from the snapshot by its full angle, so rounding does not build up
        // from copy to copy: 3 copies by 90 degrees stand at 90, 180 and 270.
        double th = k * angle_deg;
        add_images(doc, snap, [&](Point p) { return rotate(p, c, th); }, false, [&](double d) { return d + th; });
    }
    // Also covers labels, which add_images appends without bumping the revision.
    ++doc.mesh_revision;
}

void mirror(Document& doc, Point a, Point b) {
    if (dist(a, b) < kEps) throw std::invalid_argument("the mirror line needs two distinct points");
    // Direction of the mirror line in degrees. A direction d reflects to 2 phi - d: in a vertical
    // line, phi = 90, a magnetisation at 30 degrees becomes 150.
    double phi = rad2deg(std::atan2(b.y - a.y, b.x - a.x));
    Snapshot snap = snapshot_selection(doc);
    check_room(doc, snapshot_size(snap));
    add_images(doc, snap, [&](Point p) { return reflect(p, a, b); }, true, [&](double d) { return 2 * phi - d; });
    ++doc.mesh_revision;
}

void move_rotate(Document& doc, Point c, double angle_deg) {
    // Flags per node make sure that a node shared by several selected edges is turned once.
    // Unselected edges at a flagged node follow it at that end.
    std::vector<bool> moved(doc.nodes.size(), false);
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) moved[i] = doc.nodes[i].selected;
    for (const Segment& s : doc.segments)
        if (s.selected) moved[static_cast<std::size_t>(s.n0)] = moved[static_cast<std::size_t>(s.n1)] = true;
    for (const Arc& a : doc.arcs)
        if (a.selected) moved[static_cast<std::size_t>(a.n0)] = moved[static_cast<std::size_t>(a.n1)] = true;
    for (std::size_t i = 0; i < doc.nodes.size(); ++i)
        if (moved[i]) {
            Point p = rotate(doc.nodes[i].p(), c, angle_deg);
            doc.nodes[i].x = p.x;
            doc.nodes[i].y = p.y;
        }
    doc.edit_cache.ptr.reset();  // nodes moved in place
    for (BlockLabel& l : doc.labels)
        if (l.selected) {
            Point p = rotate(l.p(), c, angle_deg);
            l.x = p.x;
            l.y = p.y;
            // The magnetisation turns with its region; the angle is not reduced to one turn.
            l.magdir += angle_deg;
        }

    // Merge moved nodes into nodes they now meet.
    std::vector<int> target(doc.nodes.size());
    // target[i] is the node that i merges into, at first itself.
    for (std::size_t i = 0; i < target.size(); ++i) target[i] = static_cast<int>(i);
    std::vector<bool> gone(doc.nodes.size(), false);
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
        if (!moved[i] || gone[i]) continue;
        for (std::size_t j = 0; j < doc.nodes.size(); ++j) {
            // Skipping nodes already gone means a link always points to a node still present at
            // that moment.
            if (j == i || gone[j]) continue;
            if (dist(doc.nodes[i].p(), doc.nodes[j].p()) < kEps) {
                gone[i] = true;
                target[i] = static_cast<int>(j);
                break;
            }
        }
    }
    bool any_gone = std::find(gone.begin(), gone.end(), true) != gone.end();
    if (any_gone) {
        // Links can form a chain when a node that took in another is merged later. The walk ends
        // because each link leads to a node removed later or not at all, so there is no loop.
        auto root = [&](int v) {
            while (target[static_cast<std::size_t>(v)] != v) v = target[static_cast<std::size_t>(v)];
            return v;
        };
        // Redirected before compact_nodes, which would give an edge at a removed node the index
        // -1.
        for (Segment& s : doc.segments) s.n0 = root(s.n0), s.n1 = root(s.n1);
        for (Arc& a : doc.arcs) a.n0 = root(a.n0), a.n1 = root(a.n1);
        // Drop edges that became degenerate or duplicate (the earlier one stays).
        std::vector<Segment> segs;
        for (const Segment& s : doc.segments) {
            if (s.n0 == s.n1) continue;
            bool dup = std::any_of(segs.begin(), segs.end(), [&](const Segment& o) {
                // Segments match in either direction, whereas the arcs below need the same
                // direction and angle, as in segment_exists and arc_exists.
                return (o.n0 == s.n0 && o.n1 == s.n1) || (o.n0 == s.n1 && o.n1 == s.n0);
            });
            if (!dup) segs.push_back(s);
        }
        doc.segments = std::move(segs);
        std::vector<Arc> arcs;
        for (const Arc& a : doc.arcs) {
            if (a.n0 == a.n1) continue;
            bool dup = std::any_of(arcs.begin(), arcs.end(), [&](const Arc& o) {
                return o.n0 == a.n0 && o.n1 == a.n1 && std::abs(o.angle_deg - a.angle_deg) <= 1e-6;
            });
            if (!dup) arcs.push_back(a);
        }
        doc.arcs = std::move(arcs);
        // The flags must be thinned out in the same order as the nodes, or they would refer to the
        // wrong ones after renumbering.
        std::vector<bool> moved_kept;
        for (std::size_t i = 0; i < moved.size(); ++i)
            if (!gone[i]) moved_kept.push_back(moved[i]);
        compact_nodes(doc, gone);
        moved = std::move(moved_kept);
    }
    // A moved node that now lies on another edge splits it.
    for (std::size_t i = 0; i < doc.nodes.size() && i < moved.size(); ++i)
        if (moved[i]) split_edges_at(doc, static_cast<int>(i));
    ++doc.mesh_revision;
}

namespace {

// One edge at the fillet corner, seen from the corner node.
struct CornerEdge {
    bool is_arc = false;
    // Index into the segments or the arcs, as is_arc says; valid while those vectors keep their
    // order.
    std::size_t index = 0;
    int far = 0;        // the edge's other node
    Point dir;          // unit tangent at the corner pointing along the edge
    Point centre;       // arcs
    double radius = 0;  // arcs
};

CornerEdge corner_edge(const Document& doc, bool is_arc, std::size_t i, int v) {
    CornerEdge e;
    e.is_arc = is_arc;
    e.index = i;
    Point V = doc.node_point(v);
    if (!is_arc) {
        const Segment& s = doc.segments[i];
        e.far = s.n0 == v ? s.n1 : s.n0;
        Point d = doc.node_point(e.far) - V;
        e.dir = d * (1.0 / norm(d));
    } else {
        const Arc& a = doc.arcs[i];
        ArcShape sh = shape_of(doc, a);
        e.centre = sh.c;
        e.radius = sh.r;
        e.far = a.n0 == v ? a.n1 : a.n0;
        // The tangent is at right angles to the radius. An arc starting at (1,0) about the origin
        // leaves along (0,1); if the corner is the arc's end instead, the edge is followed
        // backwards and the sign flips.
        Point radial = (V - sh.c) * (1.0 / sh.r);
        e.dir = a.n0 == v ? perp(radial) : perp(radial) * -1.0;
    }
    return e;
}

// Tangent point of the fillet circle (centre C) on the edge's line or circle.
Point tangent_point(const CornerEdge& e, Point V, Point C) {
    // On a line this is the foot of the perpendicular from C; on a circle, the point where the ray
    // from its centre through C meets it.
    if (!e.is_arc) return V + e.dir * dot(C - V, e.dir);
    Point d = C - e.centre;
    return e.centre + d * (e.radius / norm(d));
}

// Is the tangent point strictly inside the edge (between the corner and the far end)?
bool on_edge(const Document& doc, const CornerEdge& e, Point V, Point T) {
    Point F = doc.node_point(e.far);
    // A tangent point on the corner or the far node would leave an edge of no usable length, so it
    // is refused.
    if (dist(T, V) < kEps || dist(T, F) < kEps) return false;
    if (!e.is_arc) {
        double t = dot(T - V, e.dir);
        return t > 0 && t < dist(F, V);
    }
    const Arc& a = doc.arcs[e.index];
    ArcShape sh = shape_of(doc, a);
    // The point is on the circle by construction, so what remains to be tested is whether its
    // angle falls within the arc.
    return in_sweep(sh, polar_angle(sh.c, T));
}

}  // namespace

void create_radius(Document& doc, Point p, double r) {
    // A radius of zero, a negative one or NaN does nothing, without an error.
    if (!(r > 0)) return;
    int v = nearest_node(doc, p);
    // The pick distance is far wider than kEps, so p need not match the node's coordinates
    // exactly.
    if (v < 0 || dist(doc.node_point(v), p) > 1e-3)
        throw std::invalid_argument("no node at " + fmt_point(p));
    std::vector<CornerEdge> edges;
    for (std::size_t i = 0; i < doc.segments.size(); ++i)
        if (doc.segments[i].n0 == v || doc.segments[i].n1 == v) edges.push_back(corner_edge(doc, false, i, v));
    for (std::size_t i = 0; i < doc.arcs.size(); ++i)
        if (doc.arcs[i].n0 == v || doc.arcs[i].n1 == v) edges.push_back(corner_edge(doc, true, i, v));
    if (edges.size() != 2)
        throw std::invalid_argument("the node at " + fmt_point(p) + " does not join exactly two edges");
    Point V = doc.node_point(v);
    const CornerEdge& e1 = edges[0];
    const CornerEdge& e2 = edges[1];
    // Sine of the angle between the two unit tangents. Near zero the edges run straight on or fold
    // back on each other, and no fillet side can be told.
    double turn = cross(e1.dir, e2.dir);
    if (std::abs(turn) < 1e-9)
        throw std::invalid_argument("the edges at " + fmt_point(p) + " make no corner");

    // Offset loci of the fillet centre: lines shifted by r or circles of radius R -+ r,
    // each toward the inside of the corner.
    struct Locus {
        bool circle;
        Point a, d;     // line through a along d
        Point c;        // circle centre
        double rad;
    };
    auto locus = [&](const CornerEdge& e, const CornerEdge& other) {
        Locus l{};
        if (!e.is_arc) {
            Point n = perp(e.dir);
            // Picks the normal on the side of the other edge, which is the inside of the corner.
            if (dot(n, other.dir) < 0) n = n * -1.0;
            l.circle = false;
            l.a = V + n * r;
            l.d = e.dir;
        } else {
            Point m = (e.centre - V) * (1.0 / e.radius);
            l.circle = true;
            l.c = e.centre;
            // If the other edge sets off toward this arc's centre, the fillet lies inside the
            // circle, otherwise outside. With arc radius 10 and r = 2 its centre is 8 or 12 from
            // the arc's centre.
            l.rad = dot(m, other.dir) > 0 ? e.radius - r : e.radius + r;
        }
        return l;
    };
    Locus l1 = locus(e1, e2), l2 = locus(e2, e1);
    std::vector<Point> cand;
    auto line_circle = [&](const Locus& ln, const Locus& ci) {
        // The fillet is at least as large as the circle it would have to lie in, so there is no
        // candidate.
        if (ci.rad <= 0) return;
        Point w = ln.a - ci.c;
        // Solves for the distances along the line at which it is ci.rad from the centre. As ln.d
        // has unit length, they are -b plus or minus the root of b * b - c; both go on to the
        // selection below.
        double b = dot(w, ln.d), c = dot(w, w) - ci.rad * ci.rad;
        double disc = b * b - c;
        if (disc < 0) return;
        double s = std::sqrt(disc);
        cand.push_back(ln.a + ln.d * (-b - s));
        cand.push_back(ln.a + ln.d * (-b + s));
    };
    if (!l1.circle && !l2.circle) {
        // The same cross product as turn, so it cannot be near zero here. For edges along +x and
        // +y from the origin and r = 1, the lines pass through (0,1) and (1,0), t is 1 and the
        // centre is (1,1).
        double den = cross(l1.d, l2.d);
        double t = cross(l2.a - l1.a, l2.d) / den;
        cand.push_back(l1.a + l1.d * t);
    } else if (l1.circle != l2.circle) {
        line_circle(l1.circle ? l2 : l1, l1.circle ? l1 : l2);
    } else if (l1.rad > 0 && l2.rad > 0) {
        Point d = l2.c - l1.c;
        double dd = norm(d);
        if (dd > 0) {
            // Distance from the first centre to the common chord, with h half the chord's length.
            // Two radii of 5 with centres 6 apart give x = 3 and h = 4. A negative h2 means the
            // circles do not meet.
            double x = (dd * dd + l1.rad * l1.rad - l2.rad * l2.rad) / (2 * dd);
            double h2 = l1.rad * l1.rad - x * x;
            if (h2 >= 0) {
                Point u = d * (1.0 / dd);
                double h = std::sqrt(h2);
                cand.push_back(l1.c + u * x + perp(u) * h);
                cand.push_back(l1.c + u * x - perp(u) * h);
            }
        }
    }
    bool found = false;
    Point C, T1, T2;
    double best = std::numeric_limits<double>::infinity();
    for (Point q : cand) {
        Point a = tangent_point(e1, V, q), b = tangent_point(e2, V, q);
        // Both tangent points must lie within their edges; this throws out centres on the far side
        // as well as radii too large for the edges.
        if (!on_edge(doc, e1, V, a) || !on_edge(doc, e2, V, b)) continue;
        double d = dist(q, V);
        // If several centres fit, the one nearest the corner is taken.
        if (d < best) best = d, C = q, T1 = a, T2 = b, found = true;
    }
    // Nothing has been changed up to here, so a radius that does not fit leaves the drawing
    // intact.
    if (!found) {
        throw std::invalid_argument("the radius " + text::general(r, 6) + " does not fit at " + fmt_point(p));
    }

    // Fillet arc: counter-clockwise, the short way from one tangent point to the other.
    double sweep = ccw_sweep(polar_angle(C, T1), polar_angle(C, T2));
    // For the centre (1,1) with T1 = (1,0) and T2 = (0,1) the sweep is 270 degrees, so the fillet
    // starts at T2 and spans 90.
    bool t1_first = sweep < kPi;
    double angle = rad2deg(t1_first ? sweep : 2 * kPi - sweep);

    // Segments are listed before arcs, and each kind in index order.
    int group = e1.is_arc ? doc.arcs[e1.index].group : doc.segments[e1.index].group;
    // At most 1 degree, or finer if an adjoining arc is: a neighbour at 0.5 gives 0.5, one at 5
    // leaves 1.
    double maxseg = 1;
    for (const CornerEdge* e : {&e1, &e2})
        if (e->is_arc) maxseg = std::min(maxseg, doc.arcs[e->index].maxseg_deg);

    Node n1, n2;
    n1.x = T1.x, n1.y = T1.y;
    n2.x = T2.x, n2.y = T2.y;
    doc.edit_cache.ptr.reset();  // edges are trimmed and the corner removed below
    // Appended directly, because add_node would split the two edges at these points, while trim
    // has to shorten them.
    doc.nodes.push_back(n1);
    int i1 = static_cast<int>(doc.nodes.size() - 1);
    doc.nodes.push_back(n2);
    int i2 = static_cast<int>(doc.nodes.size() - 1);

    auto trim = [&](const CornerEdge& e, int ti) {
        if (!e.is_arc) {
            Segment& s = doc.segments[e.index];
            (s.n0 == v ? s.n0 : s.n1) = ti;
            return;
        }
        Arc& a = doc.arcs[e.index];
        Point c = e.centre;
        if (a.n0 == v) {
            // The centre stays, and the angle is measured again from the tangent point to the far
            // end: a 90 degree arc cut 20 degrees from the corner keeps 70.
            double s = ccw_sweep(polar_angle(c, doc.node_point(ti)), polar_angle(c, doc.node_point(a.n1)));
            a.n0 = ti;
            a.angle_deg = rad2deg(s);
        } else {
            double s = ccw_sweep(polar_angle(c, doc.node_point(a.n0)), polar_angle(c, doc.node_point(ti)));
            a.n1 = ti;
            a.angle_deg = rad2deg(s);
        }
    };
    trim(e1, i1);
    trim(e2, i2);
    // The fillet takes the first edge's group but no boundary property.
    Arc f;
    f.n0 = t1_first ? i1 : i2;
    f.n1 = t1_first ? i2 : i1;
    f.angle_deg = angle;
    f.maxseg_deg = maxseg;
    f.group = group;
    doc.arcs.push_back(f);

    std::vector<bool> gone(doc.nodes.size(), false);
    // The corner's two edges now end at the tangent nodes, so no edge refers to v when it is
    // removed; indices above it drop by one.
    gone[static_cast<std::size_t>(v)] = true;
    compact_nodes(doc, gone);
    ++doc.mesh_revision;
}

}  // namespace fem::model
