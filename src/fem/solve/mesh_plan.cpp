// How mi_analyze meshes a drawing: the refusals before meshing, the mesher input, the
// fingerprint that tells a drawing again, the plan of settings and hints, periodic edges
// meshed alike and a band's circles cut evenly.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <stdexcept>

#include "fem/airgap/band.hpp"
#include "fem/geom/geometry.hpp"
#include "fem/solve/analyze_parts.hpp"
#include "fem/text/excerpt.hpp"
#include "fem/text/number_text.hpp"

namespace fem::solve {

namespace detail {

namespace {

// Limits of a model, checked before meshing.
constexpr double kMaxArcPieces = 100000;        // pieces of one arc
constexpr double kMaxArcPiecesTotal = 1000000;  // pieces of all arcs
// A linear material above this relative permeability is iron to the mesher.
constexpr double kIronPermeability = 10;

// Without smart meshing the elements beside a band's circles may grow this fast: the iron's
// feature sizes and the field's hints set what lies beyond them.
constexpr double kPlainBandGrading = 0.55;

// At most this many even cuts of each drawn piece of a band's arcs, to keep the mesher from
// adding nodes to the band's circles.
constexpr int kMaxBandCuts = 8;

// Parameter in [0, 1] of a point along a drawn segment or arc.
double param_on(const model::Document& doc, std::pair<int, int> obj, mesh::Vec2 p) {
    if (obj.first == 0) {
        const auto& sg = doc.segments[obj.second];
        auto p0 = doc.node_point(sg.n0), p1 = doc.node_point(sg.n1);
        double ux = p1.x - p0.x, uy = p1.y - p0.y;
        return ((p.x - p0.x) * ux + (p.y - p0.y) * uy) / (ux * ux + uy * uy);
    }
    const auto& arc = doc.arcs[obj.second];
    auto sh = geom::arc_shape(doc.node_point(arc.n0), doc.node_point(arc.n1), arc.angle_deg);
    double sw = geom::ccw_sweep(sh.a0, geom::polar_angle(sh.c, {p.x, p.y}));
    if (sw > sh.sweep + 1e-9) sw = sw > sh.sweep / 2 + std::numbers::pi ? 0 : sh.sweep;
    return sw / sh.sweep;
}

std::pair<geom::Point, geom::Point> ends(const model::Document& doc, std::pair<int, int> obj) {
    if (obj.first == 0) return {doc.node_point(doc.segments[obj.second].n0), doc.node_point(doc.segments[obj.second].n1)};
    return {doc.node_point(doc.arcs[obj.second].n0), doc.node_point(doc.arcs[obj.second].n1)};
}

// Geometry fingerprint of a mesher input: everything the mesh depends on except the
// smallest angle and smart meshing (two independent 64-bit hashes).
std::string fingerprint(const mesh::MeshInput& in) {
    std::uint64_t h1 = 1469598103934665603ull, h2 = 0x9E3779B97F4A7C15ull;
    auto mix = [&](const void* p, std::size_t n) {
        const unsigned char* c = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h1 = (h1 ^ c[i]) * 1099511628211ull;
            h2 = (h2 + c[i] + 1) * 0xBF58476D1CE4E5B9ull;
            h2 ^= h2 >> 31;
        }
    };
    for (const auto& q : in.points) {
        mix(&q.x, 8);
        mix(&q.y, 8);
    }
    for (const auto& e : in.edges) mix(e.data(), 8);
    for (int g : in.gradeFrom) mix(&g, sizeof g);
    mix(in.keepPieces.data(), in.keepPieces.size());
    for (const auto& sd : in.seeds) {
        mix(&sd.at.x, 8);
        mix(&sd.at.y, 8);
        char f[4] = {static_cast<char>(sd.noMesh), static_cast<char>(sd.automesh), static_cast<char>(sd.iron),
                     static_cast<char>(sd.magnet)};
        mix(f, 4);
        mix(&sd.meshSize, 8);
    }
    std::string out(16, '\0');
    std::memcpy(out.data(), &h1, 8);
    std::memcpy(out.data() + 8, &h2, 8);
    return out;
}

// Pieces of a drawn arc as discretised.
int drawn_pieces(const model::Document& doc, const model::Arc& arc) {
    return static_cast<int>(geom::discretise_arc(doc.node_point(arc.n0), doc.node_point(arc.n1), arc.angle_deg,
                                                 arc.maxseg_deg).size()) - 1;
}

// A band's circles should stay evenly divided: where the ring beside the band is thinner than
// about half an arc piece, the mesher splits some pieces of a circle and not others, and the
// band's coupling of an uneven circle reaches far along the gap (slow to factorise). The
// cuts per drawn piece (2, 4 or 8) each band of uneven circles on `mesh` calls for; so does a
// band split alike but off the even angles, when it has more nodes than a dense band
// preparation takes. `bandCuts`: the cuts each band's arcs were meshed with.
std::map<std::string, int> uneven_band_cuts(const model::Document& doc, const Cache& cache,
                                          const std::map<std::string, int>& bandCuts) {
    std::map<std::string, int> need;
    struct BandCount {
        std::size_t nodes = 0;  // on all the band's arcs
        int cuts = 0;           // the cuts that would make them even, if they are off
    };
    std::map<std::string, BandCount> counted;
    for (std::size_t a = 0; a < doc.arcs.size(); ++a) {
        auto it = bandCuts.find(doc.arcs[a].boundary);
        if (it == bandCuts.end() || it->second >= kMaxBandCuts) continue;
        const auto along = nodes_along(doc, cache.mesh.mesh, cache.edge_owner, {1, static_cast<int>(a)});
        if (along.size() < 2) continue;
        const std::size_t pieces = along.size() - 1;
        double shortest = 1, longest = 0;
        for (std::size_t k = 1; k < along.size(); ++k) {
            shortest = std::min(shortest, along[k].first - along[k - 1].first);
            longest = std::max(longest, along[k].first - along[k - 1].first);
        }
        const auto& arc = doc.arcs[a];
        const std::size_t drawn = static_cast<std::size_t>(drawn_pieces(doc, arc));
        int cuts = 2 * it->second;
        while (cuts < kMaxBandCuts && static_cast<std::size_t>(cuts) * drawn < pieces) cuts *= 2;
        cuts = std::min(cuts, kMaxBandCuts);
        BandCount& c = counted[arc.boundary];
        c.nodes += pieces;
        // Split alike, but more than once at the middles: the later nodes lie on the
        // chords, a little off the even angles. The band takes that, with a dense
        // preparation, up to its limit of nodes.
        if (pieces > drawn && longest > (1 + 1e-9) * shortest) c.cuts = std::max(c.cuts, cuts);
        if (longest <= 1.01 * shortest) continue;  // every piece split alike, or none
        need[arc.boundary] = std::max(need[arc.boundary], cuts);
    }
    // Past that limit the circles are cut evenly on the arcs instead of being refused.
    for (const auto& [name, c] : counted)
        if (c.cuts > 0 && c.nodes > airgap::kMaxDenseBandNodes) need[name] = std::max(need[name], c.cuts);
    return need;
}

// The mesh of the drawing made with `hints` into the cache: "" or what failed. Both edges of
// a periodic pair must carry the same nodes: mesh, add each side's nodes to the other as
// fixed points, and mesh again until they agree; an uneven band's arcs are cut evenly and
// meshed again.
std::string make_mesh(const model::Document& doc, Cache& cache, const std::vector<PeriodicPair>& pairs,
                     const MeshPlan& plan, const Hints& hints) {
    std::map<std::pair<int, int>, std::vector<double>> splits;
    std::map<std::string, int> bandCuts;  // boundary name -> pieces per drawn piece
    for (const auto& arc : doc.arcs) {
        const model::BoundaryProp* bp = arc.boundary.empty() ? nullptr : doc.find_boundary(arc.boundary);
        if (bp && (bp->format == 6 || bp->format == 7)) bandCuts.emplace(arc.boundary, 1);
    }
    // A hint asks no finer than a quarter of the band's longest drawn piece there: finer,
    // the refinement beside it splits the circles' pieces unevenly past their finest even
    // cut, and the band's coupling is refused as too dense.
    double piece = 0;
    for (const auto& arc : doc.arcs) {
        if (!bandCuts.count(arc.boundary)) continue;
        const auto pts = geom::discretise_arc(doc.node_point(arc.n0), doc.node_point(arc.n1), arc.angle_deg, arc.maxseg_deg);
        for (std::size_t k = 1; k < pts.size(); ++k)
            piece = std::max(piece, std::hypot(pts[k].x - pts[k - 1].x, pts[k].y - pts[k - 1].y));
    }
    const double hintFloor = 2 * piece / kMaxBandCuts;
    for (int round = 0;; ++round) {
        cache.edge_owner.clear();
        cache.input = mesh_input_split(doc, &cache.edge_owner, splits);
        cache.input.minAngleDeg = plan.min_angle;
        cache.input.smartMesh = plan.smart;
        if (!plan.smart) {
            cache.input.grading = kPlainBandGrading;
            if (hints) cache.input.sizeHints = *hints;
            cache.input.hintFloorAtBand = hintFloor;
        }
        cache.mesh = mesh::generate(cache.input);
        cache.revision = doc.mesh_revision;
        cache.pair_key = plan.pair_key;
        cache.settings_key = plan.settings_key;
        cache.hints = hints;
        if (!cache.mesh.ok) {
            cache.revision = ~0ull;
            return "meshing failed: " + cache.mesh.error;
        }
        bool match = true;
        for (const auto& pp : pairs) {
            auto na = nodes_along(doc, cache.mesh.mesh, cache.edge_owner, pp.a);
            auto nb = nodes_along(doc, cache.mesh.mesh, cache.edge_owner, pp.b);
            std::vector<double> ta, tb;
            for (auto [t, n] : na) ta.push_back(t);
            for (auto [t, n] : nb) tb.push_back(pp.reversed ? 1 - t : t);
            std::sort(tb.begin(), tb.end());
            bool same = ta.size() == tb.size();
            for (std::size_t k = 0; same && k < ta.size(); ++k) same = std::fabs(ta[k] - tb[k]) < 1e-7;
            if (same) continue;
            match = false;
            for (double t : tb)
                if (t > 1e-9 && t < 1 - 1e-9) splits[pp.a].push_back(t);
            for (double t : ta)
                if (t > 1e-9 && t < 1 - 1e-9) splits[pp.b].push_back(pp.reversed ? 1 - t : t);
        }
        bool bandUneven = false;
        for (const auto& [name, cuts] : uneven_band_cuts(doc, cache, bandCuts)) {
            bandCuts[name] = cuts;
            bandUneven = true;
            for (std::size_t a = 0; a < doc.arcs.size(); ++a) {
                const auto& arc = doc.arcs[a];
                if (arc.boundary != name) continue;
                const int drawn = drawn_pieces(doc, arc);
                std::vector<double>& ts = splits[{1, static_cast<int>(a)}];
                ts.clear();
                for (int j = 1; j < drawn * cuts; ++j)
                    if (j % cuts != 0) ts.push_back(static_cast<double>(j) / (drawn * cuts));
            }
        }
        if (match && !bandUneven) break;
        if (match) continue;
        if (round == 6) {
            cache.revision = ~0ull;
            return "the mesh nodes on the two sides of a periodic boundary do not match";
        }
        for (auto& [obj, ts] : splits) {
            std::sort(ts.begin(), ts.end());
            std::vector<double> u;
            for (double t : ts)
                if (u.empty() || t - u.back() > 1e-9) u.push_back(t);
            ts = u;
        }
    }
    return {};
}

}  // namespace

std::vector<PeriodicPair> periodic_pairs(const model::Document& doc) {
    std::map<std::string, std::vector<std::pair<int, int>>> users;
    for (std::size_t i = 0; i < doc.segments.size(); ++i) users[doc.segments[i].boundary].push_back({0, static_cast<int>(i)});
    for (std::size_t i = 0; i < doc.arcs.size(); ++i) users[doc.arcs[i].boundary].push_back({1, static_cast<int>(i)});
    std::vector<PeriodicPair> out;
    for (const auto& [name, objs] : users) {
        if (name.empty()) continue;
        const model::BoundaryProp* bp = doc.find_boundary(name);
        if (!bp || (bp->format != 4 && bp->format != 5)) continue;
        if (objs.size() != 2 || objs[0].first != objs[1].first)
            throw std::runtime_error("boundary \"" + text::excerpt(name) + "\" needs exactly two segments or two arcs, found " +
                                     std::to_string(objs.size()) + " edges");
        PeriodicPair pp;
        pp.name = name;
        pp.anti = bp->format == 5;
        pp.a = objs[0];
        pp.b = objs[1];
        // Plain variables: clang 14 cannot capture structured bindings in a lambda.
        const std::pair<geom::Point, geom::Point> ea = ends(doc, pp.a), eb = ends(doc, pp.b);
        const geom::Point a0 = ea.first, a1 = ea.second, b0 = eb.first, b1 = eb.second;
        auto len = [](geom::Point p) { return std::hypot(p.x, p.y); };
        auto fits = [&](geom::Point q0, geom::Point q1) {
            double tol = 1e-6 * (1 + len(a0) + len(a1));
            bool turn = std::fabs(len(a0) - len(q0)) < tol && std::fabs(len(a1) - len(q1)) < tol;
            bool shift = std::hypot((a0.x - q0.x) - (a1.x - q1.x), (a0.y - q0.y) - (a1.y - q1.y)) < tol;
            return turn || shift;
        };
        if (fits(b0, b1))
            pp.reversed = false;
        else if (fits(b1, b0))
            pp.reversed = true;
        else
            throw std::runtime_error("boundary \"" + text::excerpt(name) + "\": its two edges are not images of each other");
        out.push_back(pp);
    }
    return out;
}

std::vector<std::pair<double, int>> nodes_along(const model::Document& doc, const mesh::Mesh& m,
                                                const std::vector<std::pair<int, int>>& owner, std::pair<int, int> obj) {
    std::map<int, double> seen;
    for (const auto& ce : m.constrainedEdges) {
        if (ce.inputEdge < 0 || owner[ce.inputEdge] != obj) continue;
        for (int n : {ce.n1, ce.n2}) seen.emplace(n, param_on(doc, obj, m.nodes[n]));
    }
    std::vector<std::pair<double, int>> out;
    for (auto [n, t] : seen) out.emplace_back(t, n);
    std::sort(out.begin(), out.end());
    return out;
}

std::string encode_fingerprint(const std::string& fp, double min_angle, bool smart) {
    std::string s = fp;
    s.append(reinterpret_cast<const char*>(&min_angle), 8);
    s.push_back(static_cast<char>(smart));
    return s;
}

mesh::MeshInput mesh_input_split(const model::Document& doc, std::vector<std::pair<int, int>>* edgeOwner,
                                 const std::map<std::pair<int, int>, std::vector<double>>& splits) {
    mesh::MeshInput in;
    for (const auto& n : doc.nodes) in.points.push_back({n.x, n.y});
    // The pieces of an edge with a boundary condition are meshed as drawn; the mesher
    // chooses the others' (mesh::meshedEdges). A potential held at zero asks nothing of its
    // pieces (no other edge must match them, no value varies along them), so its edges are
    // cut like those without: the outer circle drawn in degrees would otherwise set fine
    // elements through the whole outer air.
    auto keeps = [](const std::string& boundary, const model::BoundaryProp* bp) -> char {
        if (boundary.empty()) return 0;
        return bp && bp->format == 0 && bp->a0 == 0 && bp->a1 == 0 && bp->a2 == 0 ? 0 : 1;
    };
    auto own = [&](int kind, int idx, char keep) {
        if (edgeOwner) edgeOwner->emplace_back(kind, idx);
        in.keepPieces.push_back(keep);
    };
    for (std::size_t s = 0; s < doc.segments.size(); ++s) {
        const auto& sg = doc.segments[s];
        const char keep = keeps(sg.boundary, sg.boundary.empty() ? nullptr : doc.find_boundary(sg.boundary));
        auto it = splits.find({0, static_cast<int>(s)});
        int prev = sg.n0;
        if (it != splits.end()) {
            auto p0 = doc.node_point(sg.n0), p1 = doc.node_point(sg.n1);
            for (double t : it->second) {
                int idx = static_cast<int>(in.points.size());
                in.points.push_back({p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y)});
                in.edges.push_back({prev, idx});
                own(0, static_cast<int>(s), keep);
                prev = idx;
            }
        }
        in.edges.push_back({prev, sg.n1});
        own(0, static_cast<int>(s), keep);
    }
    for (std::size_t a = 0; a < doc.arcs.size(); ++a) {
        const auto& arc = doc.arcs[a];
        auto pts = geom::discretise_arc(doc.node_point(arc.n0), doc.node_point(arc.n1), arc.angle_deg, arc.maxseg_deg);
        auto it = splits.find({1, static_cast<int>(a)});
        if (it != splits.end()) {
            // the pieces' points plus the extra ones, in order along the arc
            auto shape = geom::arc_shape(doc.node_point(arc.n0), doc.node_point(arc.n1), arc.angle_deg);
            std::vector<double> ts;
            const int n = static_cast<int>(pts.size()) - 1;
            for (int k = 1; k < n; ++k) ts.push_back(static_cast<double>(k) / n);
            for (double t : it->second) ts.push_back(t);
            std::sort(ts.begin(), ts.end());
            std::vector<geom::Point> merged{pts.front()};
            double last = 0;
            for (double t : ts) {
                if (t - last < 1e-9 || 1 - t < 1e-9) continue;
                merged.push_back(geom::arc_point(shape, t));
                last = t;
            }
            merged.push_back(pts.back());
            pts = std::move(merged);
        }
        const model::BoundaryProp* bp = arc.boundary.empty() ? nullptr : doc.find_boundary(arc.boundary);
        const bool band = bp && (bp->format == 6 || bp->format == 7);
        const char keep = keeps(arc.boundary, bp);
        if (band) in.gradeFrom.push_back(arc.n0);
        int prev = arc.n0;
        for (std::size_t k = 1; k + 1 < pts.size(); ++k) {
            int idx = static_cast<int>(in.points.size());
            if (band) in.gradeFrom.push_back(idx);
            in.points.push_back({pts[k].x, pts[k].y});
            in.edges.push_back({prev, idx});
            own(1, static_cast<int>(a), keep);
            prev = idx;
        }
        in.edges.push_back({prev, arc.n1});
        own(1, static_cast<int>(a), keep);
    }
    for (const auto& l : doc.labels) {
        mesh::Seed s;
        s.at = {l.x, l.y};
        s.noMesh = l.no_mesh();
        s.automesh = l.automesh;
        s.meshSize = l.meshsize;
        if (const model::Material* m = s.noMesh ? nullptr : doc.find_material(l.material)) {
            s.magnet = m->h_c != 0;
            s.iron = !s.magnet && (m->nonlinear() || std::max(m->mu_x, m->mu_y) > kIronPermeability);
        }
        in.seeds.push_back(s);
    }
    in.minAngleDeg = doc.problem.minangle;
    in.smartMesh = doc.problem.smartmesh;
    return in;
}

std::string refuse_before_meshing(const model::Document& doc) {
    const auto& pd = doc.problem;
    if (pd.type != "planar") return "problem type \"" + text::excerpt(pd.type) + "\" is not supported (planar only)";
    if (pd.units != "millimeters") return "units \"" + text::excerpt(pd.units) + "\" are not supported (millimeters only)";
    if (!(pd.depth > 0)) return "the problem depth must be positive";
    if (!(pd.frequency >= 0)) return "the frequency must not be negative";
    // Labels: materials must exist (the region test comes with the mesh).
    for (const auto& l : doc.labels) {
        if (l.no_mesh()) continue;
        if (!doc.find_material(l.material))
            return "material \"" + text::excerpt(l.material) + "\" of the label at " + text::point(l.x, l.y) + " is not defined";
    }
    // Circles drawn closer than nodes are told apart are one circle: the label of an air-gap
    // band's ring between them lies on it, where the mesher cannot place it.
    for (const auto& l : doc.labels) {
        if (!l.no_mesh()) continue;
        for (const auto& arc : doc.arcs) {
            const model::BoundaryProp* bp = arc.boundary.empty() ? nullptr : doc.find_boundary(arc.boundary);
            if (!bp || (bp->format != 6 && bp->format != 7)) continue;
            const auto sh = geom::arc_shape(doc.node_point(arc.n0), doc.node_point(arc.n1), arc.angle_deg);
            const double off = std::fabs(std::hypot(l.x - sh.c.x, l.y - sh.c.y) - sh.r);
            if (off < model::kEps)
                return "the circles of air-gap boundary \"" + text::excerpt(arc.boundary) +
                       "\" are closer than the mesher can separate: its unmeshed label at " + text::point(l.x, l.y) + " lies " +
                       text::general(off, 3) + " mm from its circle of radius " + text::general(sh.r, 9) +
                       " mm, and nodes closer than " + text::general(model::kEps, 3) + " mm are one; draw the circles further apart";
        }
    }
    // Arc pieces become mesh edges: refuse a hopeless split before any meshing.
    double total = 0;
    for (const auto& arc : doc.arcs) {
        const double q = arc.maxseg_deg > 0 ? arc.angle_deg / arc.maxseg_deg : 1;
        if (q > kMaxArcPieces)
            return "the arc from " + text::point(doc.node_point(arc.n0).x, doc.node_point(arc.n0).y) + " to " +
                   text::point(doc.node_point(arc.n1).x, doc.node_point(arc.n1).y) + " would be split into " + text::general(q, 3) +
                   " pieces (maximum segment " + text::general(arc.maxseg_deg, 6) + " degrees); the limit is " +
                   text::fixed(kMaxArcPieces, 0) + " pieces per arc";
        total += std::max(1.0, std::ceil(q - 1e-9));
    }
    if (total > kMaxArcPiecesTotal)
        return "the arcs would be split into " + text::general(total, 3) + " pieces; the limit is " +
               text::fixed(kMaxArcPiecesTotal, 0);
    return {};
}

MeshPlan plan_mesh(const model::Document& doc, const Cache& cache, const post::Solution* prev, bool refine,
                  const std::vector<PeriodicPair>& pairs) {
    MeshPlan plan;
    plan.fp = fingerprint(mesh_input(doc));
    plan.min_angle = doc.problem.minangle;
    plan.smart = doc.problem.smartmesh;
    if (prev) {
        auto it = prev->extra.find(kFingerprintTag);
        if (it != prev->extra.end() && it->second.size() == 25 && it->second.compare(0, 16, plan.fp) == 0) {
            std::memcpy(&plan.min_angle, it->second.data() + 16, 8);
            plan.smart = it->second[24] != 0;
            plan.same_geometry = true;
        }
    }
    plan.settings_key = text::shortest(plan.min_angle) + (plan.smart ? "s" : "n");
    if (!plan.smart) {
        if (prev && plan.same_geometry) {
            plan.hints = cache.prev_hints;
        } else if (!(doc.problem.frequency > 0) && refine) {
            plan.reference = reference_hints(doc, plan.min_angle);
            plan.hints = plan.reference.hints;
        }
    }
    for (const auto& pp : pairs)
        plan.pair_key += std::to_string(pp.a.first) + ":" + std::to_string(pp.a.second) + "-" + std::to_string(pp.b.first) +
                        ":" + std::to_string(pp.b.second) + ";";
    return plan;
}

std::string ensure_mesh(const model::Document& doc, Cache& cache, const std::vector<PeriodicPair>& pairs, MeshPlan& plan,
                       bool* hinted, std::vector<std::string>& warnings) {
    // The hints as read from a previous solution are a copy of the ones the mesh was made
    // with when that solution is this drawing's own last one (a frozen-permeability solve
    // of it): the same mesh, kept.
    const auto same_hints = [](const Hints& a, const Hints& b) {
        if (a == b) return true;
        if (!a || !b || a->size() != b->size()) return false;
        for (std::size_t k = 0; k < a->size(); ++k)
            if ((*a)[k].at.x != (*b)[k].at.x || (*a)[k].at.y != (*b)[k].at.y || (*a)[k].size != (*b)[k].size)
                return false;
        return true;
    };
    if (cache.revision == doc.mesh_revision && cache.mesh.ok && cache.pair_key == plan.pair_key &&
        cache.settings_key == plan.settings_key && same_hints(cache.hints, plan.hints)) {
        plan.hints = cache.hints;
        return {};
    }
    std::string error = make_mesh(doc, cache, pairs, plan, plan.hints);
    if (!error.empty() && plan.hints && plan.hints == plan.reference.hints) {
        // The mesh a drawing's hints ask for cannot be made (past the element limit, say):
        // the drawing is meshed without them from now on, in every solve of the process.
        refuse_reference_hints(plan.reference.key);
        warnings.push_back("the mesh refined where the drawing's reference field asked could not be made (" + error +
                           "); the drawing's own mesh is used");
        plan.hints = nullptr;
        if (hinted) *hinted = false;
        error = make_mesh(doc, cache, pairs, plan, plan.hints);
    }
    return error;
}

}  // namespace detail

mesh::MeshInput mesh_input(const model::Document& doc, std::vector<std::pair<int, int>>* edgeOwner) {
    return detail::mesh_input_split(doc, edgeOwner, {});
}

}  // namespace fem::solve
