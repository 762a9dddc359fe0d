/*
 * Finds the closed regions of a drawing by walking round the faces of its planar graph.
 * build_graph joins segments and arc pieces into one vertex and edge list; find_regions splits
 * each edge into two directed halves and follows them into loops. Loops of positive area become
 * regions, and the remaining ones, the outlines of connected parts, become holes of the smallest
 * face around them. Labels are placed last, and region_issues reads the finished map. Crossings
 * are not split here, so lines have to meet at shared vertices for the faces to come out right.
 */
#include "fem/geom/regions.hpp"

#include "fem/text/number_text.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>

namespace fem::geom {
namespace {

std::string fmt(Point p) { return text::point(p.x, p.y); }

// Starts inverted, from plus to minus infinity, so the first point added sets all four sides and
// an empty box contains nothing.
struct Box {
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
    double x1 = -x0, y1 = -x0;
    void add(Point p) {
        x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    }
    bool contains(Point p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
};

int find_root(std::vector<int>& parent, int v) {
    while (parent[static_cast<std::size_t>(v)] != v) {
        // Each step hangs v on its grandparent, which shortens the path for later lookups.
        parent[static_cast<std::size_t>(v)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(v)])];
        v = parent[static_cast<std::size_t>(v)];
    }
    return v;
}

// A point strictly inside the region: the middle of the widest inside stretch of a
// horizontal line, tried at heights between the loops' vertex heights.
Point inside_point(const Region& r, const std::vector<Point>& v) {
    std::vector<const std::vector<int>*> loops{&r.outer};
    for (const auto& h : r.holes) loops.push_back(&h);
    std::vector<double> ys;
    for (auto* l : loops)
        for (int i : *l) ys.push_back(v[static_cast<std::size_t>(i)].y);
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<std::pair<double, double>> cands;  // (gap, y)
    // Heights midway between neighbouring distinct vertex heights never run through a vertex, so
    // the line crosses each loop an even number of times.
    for (std::size_t i = 0; i + 1 < ys.size(); ++i) cands.push_back({ys[i + 1] - ys[i], 0.5 * (ys[i] + ys[i + 1])});
    std::sort(cands.begin(), cands.end(), [](auto& a, auto& b) { return a.first > b.first; });
    Point best{};
    double best_w = -1;
    std::size_t tries = 0;
    for (auto [gap, y] : cands) {
        // Tall bands come first, so 64 tries normally suffice; the search goes on beyond that only
        // while no stretch of positive width has been found.
        if (++tries > 64 && best_w > 0) break;
        std::vector<double> xs;
        for (auto* l : loops) {
            std::size_t n = l->size();
            for (std::size_t k = 0; k < n; ++k) {
                Point a = v[static_cast<std::size_t>((*l)[k])], b = v[static_cast<std::size_t>((*l)[(k + 1) % n])];
                if ((a.y > y) != (b.y > y)) xs.push_back(a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y));
            }
        }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings alternate between entering and leaving. A square from 0 to 10 with a
        // hole from 4 to 6 gives 0, 4, 6, 10, so the stretches are 0 to 4 and 6 to 10; the first
        // wins the tie and x becomes 2.
        for (std::size_t k = 0; k + 1 < xs.size(); k += 2) {
            // Bands lower than 1 are marked down: a stretch 10 wide in a band 0.01 high scores
            // only 0.1, as its middle would lie very close to an edge.
            double w = (xs[k + 1] - xs[k]) * std::min(1.0, gap);
            if (w > best_w) best_w = w, best = {0.5 * (xs[k] + xs[k + 1]), y};
        }
    }
    return best;
}

}  // namespace

PlanarGraph build_graph(const model::Document& doc) {
    PlanarGraph g;
    for (const auto& n : doc.nodes) g.vertices.push_back(n.p());
    std::map<std::pair<int, int>, bool> seen;
    auto add = [&](int a, int b, bool arc, int src) {
        if (a == b) return;
        auto key = std::minmax(a, b);
        // The key puts the smaller index first, so 3-5 and 5-3 are the same edge. The first one
        // added stays, which lets a segment win over an arc piece with the same ends.
        if (!seen.emplace(std::pair<int, int>(key.first, key.second), true).second) return;
        g.edges.push_back({a, b, arc, src});
    };
    for (std::size_t i = 0; i < doc.segments.size(); ++i)
        add(doc.segments[i].n0, doc.segments[i].n1, false, static_cast<int>(i));
    for (std::size_t i = 0; i < doc.arcs.size(); ++i) {
        const auto& a = doc.arcs[i];
        std::vector<Point> pts = discretise_arc(doc.node_point(a.n0), doc.node_point(a.n1), a.angle_deg, a.maxseg_deg);
        int prev = a.n0;
        for (std::size_t k = 1; k < pts.size(); ++k) {
            int cur;
            if (k + 1 == pts.size()) {
                // The last piece ends on the arc's own end node; a new vertex there would leave
                // the loop open.
                cur = a.n1;
            } else {
                g.vertices.push_back(pts[k]);
                cur = static_cast<int>(g.vertices.size() - 1);
            }
            add(prev, cur, true, static_cast<int>(i));
            prev = cur;
        }
    }
    return g;
}

double loop_area(const std::vector<int>& loop, const std::vector<Point>& v) {
    if (loop.size() < 3) return 0;
    // Coordinates are taken relative to the first vertex, which keeps the products small for a
    // loop far from the origin. The triangles are signed, so concave loops add up correctly too.
    Point o = v[static_cast<std::size_t>(loop[0])];
    double s = 0;
    for (std::size_t k = 1; k + 1 < loop.size(); ++k)
        s += cross(v[static_cast<std::size_t>(loop[k])] - o, v[static_cast<std::size_t>(loop[k + 1])] - o);
    return 0.5 * s;
}

bool point_in_loop(Point p, const std::vector<int>& loop, const std::vector<Point>& v) {
    bool in = false;
    std::size_t n = loop.size();
    for (std::size_t k = 0, j = n - 1; k < n; j = k++) {
        Point a = v[static_cast<std::size_t>(loop[k])], b = v[static_cast<std::size_t>(loop[j])];
        // Counts the edges crossed by a ray to the right of p; an odd count means inside. The
        // one-sided height test counts a vertex on the ray once and skips horizontal edges, which
        // would otherwise divide by zero.
        if ((a.y > p.y) != (b.y > p.y) && p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) in = !in;
    }
    return in;
}

RegionMap find_regions(const model::Document& doc) {
    RegionMap out;
    out.graph = build_graph(doc);
    const auto& V = out.graph.vertices;
    const auto& E = out.graph.edges;

    // Half-edges 2e (v0->v1) and 2e+1 (v1->v0); outgoing lists sorted by angle.
    std::size_t nh = 2 * E.size();
    auto from = [&](std::size_t h) { return h % 2 ? E[h / 2].v1 : E[h / 2].v0; };
    auto to = [&](std::size_t h) { return h % 2 ? E[h / 2].v0 : E[h / 2].v1; };
    std::vector<std::vector<std::size_t>> out_edges(V.size());
    for (std::size_t h = 0; h < nh; ++h) out_edges[static_cast<std::size_t>(from(h))].push_back(h);
    std::vector<double> ang(nh);
    for (std::size_t h = 0; h < nh; ++h) {
        Point d = V[static_cast<std::size_t>(to(h))] - V[static_cast<std::size_t>(from(h))];
        ang[h] = std::atan2(d.y, d.x);
    }
    std::vector<std::size_t> pos(nh);  // position of h in its vertex's list
    for (auto& l : out_edges) {
        // Equal angles are ordered by index, so the result does not depend on the sort.
        std::sort(l.begin(), l.end(), [&](std::size_t a, std::size_t b) { return ang[a] < ang[b] || (ang[a] == ang[b] && a < b); });
        for (std::size_t k = 0; k < l.size(); ++k) pos[l[k]] = k;
    }
    // Face on the left: at the head vertex take the outgoing edge next clockwise from the twin.
    auto next = [&](std::size_t h) {
        // Flipping the lowest bit gives the opposite direction: 6 and 7 are the two halves of edge
        // 3.
        std::size_t twin = h ^ 1;
        const auto& l = out_edges[static_cast<std::size_t>(to(h))];
        std::size_t k = pos[twin];
        // One place back in the ascending list is the next edge clockwise. At a dead end the twin
        // is the only entry, so the walk turns round and returns along the same edge.
        return l[(k + l.size() - 1) % l.size()];
    };

    std::vector<int> parent(V.size());
    std::iota(parent.begin(), parent.end(), 0);
    // Merges the ends of each edge, so that vertices of one connected part share a root.
    for (const auto& e : E) parent[static_cast<std::size_t>(find_root(parent, e.v0))] = find_root(parent, e.v1);

    struct Cycle {
        std::vector<int> loop;
        double area;
        int comp;
        Box box;
    };
    std::vector<Cycle> cycles;
    std::vector<bool> used(nh, false);
    for (std::size_t h0 = 0; h0 < nh; ++h0) {
        if (used[h0]) continue;
        Cycle c;
        double perim = 0;
        std::size_t h = h0;
        // next() maps the half-edges one to one, so the walk closes at h0 and each half-edge lands
        // in exactly one cycle.
        while (!used[h]) {
            used[h] = true;
            c.loop.push_back(from(h));
            perim += dist(V[static_cast<std::size_t>(from(h))], V[static_cast<std::size_t>(to(h))]);
            h = next(h);
        }
        c.area = loop_area(c.loop, V);
        c.comp = find_root(parent, c.loop[0]);
        for (int i : c.loop) c.box.add(V[static_cast<std::size_t>(i)]);
        // A line walked out and back encloses nothing but may sum to a tiny positive area. The
        // limit grows with the perimeter squared, so it does not depend on the drawing's scale.
        if (c.area <= 1e-12 * perim * perim) c.area = std::min(c.area, 0.0);  // rounding: not a face
        cycles.push_back(std::move(c));
    }

    std::vector<int> face_of_cycle(cycles.size(), -1);
    for (std::size_t i = 0; i < cycles.size(); ++i) {
        if (cycles[i].area <= 0) continue;
        face_of_cycle[i] = static_cast<int>(out.regions.size());
        Region r;
        r.outer = cycles[i].loop;
        r.area = cycles[i].area;
        out.regions.push_back(std::move(r));
    }
    // Smallest face (of another component) around a point.
    auto enclosing = [&](Point p, int skip_comp) {
        int best = -1;
        double ba = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < cycles.size(); ++i) {
            const Cycle& c = cycles[i];
            // Loop areas are compared before holes come off. Components are vertex indices, so a
            // skip_comp of -1 skips none.
            if (c.area <= 0 || c.comp == skip_comp || c.area >= ba || !c.box.contains(p)) continue;
            if (point_in_loop(p, c.loop, V)) best = static_cast<int>(i), ba = c.area;
        }
        return best;
    };
    for (std::size_t i = 0; i < cycles.size(); ++i) {
        if (cycles[i].area > 0) continue;
        // One vertex can stand for the whole part, since separate parts do not cross.
        int f = enclosing(V[static_cast<std::size_t>(cycles[i].loop[0])], cycles[i].comp);
        if (f < 0) continue;  // outer boundary of a part in the unbounded face
        Region& r = out.regions[static_cast<std::size_t>(face_of_cycle[static_cast<std::size_t>(f)])];
        // The outline's area is zero or negative, so adding it takes the hole off: a 2 by 2 square
        // inside a 10 by 10 one leaves 96, while the small square remains a region of 4.
        r.area += cycles[i].area;
        r.holes.push_back(cycles[i].loop);
    }
    // Has to wait until the holes are attached, or the point could fall inside one.
    for (Region& r : out.regions) r.inside = inside_point(r, V);

    out.label_region.assign(doc.labels.size(), kLabelOutside);
    for (std::size_t li = 0; li < doc.labels.size(); ++li) {
        Point p = doc.labels[li].p();
        // Edges are tested first, because a label within kEps of one cannot be assigned reliably
        // to either side.
        bool on_edge = false;
        for (const auto& e : E)
            if (point_segment_distance(p, V[static_cast<std::size_t>(e.v0)], V[static_cast<std::size_t>(e.v1)]) < model::kEps) {
                on_edge = true;
                break;
            }
        if (on_edge) {
            out.label_region[li] = kLabelOnEdge;
            continue;
        }
        // A label in an enclosed part lies inside both loops; the smaller face wins, so it goes to
        // the inner part.
        int f = enclosing(p, -1);
        if (f < 0) continue;
        int ri = face_of_cycle[static_cast<std::size_t>(f)];
        out.label_region[li] = ri;
        out.regions[static_cast<std::size_t>(ri)].labels.push_back(static_cast<int>(li));
    }
    return out;
}

// The map must come from this same document, as its label indices are looked up in doc. Region
// issues come first, then those of single labels, which carry region -1.
std::vector<RegionIssue> region_issues(const RegionMap& map, const model::Document& doc) {
    std::vector<RegionIssue> issues;
    for (std::size_t i = 0; i < map.regions.size(); ++i) {
        const Region& r = map.regions[i];
        if (r.labels.empty()) {
            issues.push_back({RegionIssue::Kind::Unlabelled, static_cast<int>(i), {},
                              "the region at " + fmt(r.inside) + " holds no label"});
        } else if (r.labels.size() > 1) {
            std::string m = "one region holds " + std::to_string(r.labels.size()) + " labels, at";
            for (std::size_t k = 0; k < r.labels.size(); ++k)
                m += (k ? ", " : " ") + fmt(doc.labels[static_cast<std::size_t>(r.labels[k])].p());
            issues.push_back({RegionIssue::Kind::SeveralLabels, static_cast<int>(i), r.labels, m});
        }
    }
    for (std::size_t li = 0; li < map.label_region.size(); ++li) {
        int k = map.label_region[li];
        Point p = doc.labels[li].p();
        if (k == kLabelOnEdge)
            issues.push_back({RegionIssue::Kind::LabelOnEdge, -1, {static_cast<int>(li)}, "the label at " + fmt(p) + " lies on an edge"});
        else if (k == kLabelOutside)
            issues.push_back({RegionIssue::Kind::LabelOutside, -1, {static_cast<int>(li)},
                              "the label at " + fmt(p) + " lies outside every closed region"});
    }
    return issues;
}

}  // namespace fem::geom
