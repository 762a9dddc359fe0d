#include "fem/solve/analyze.hpp"

#include <cmath>
#include <filesystem>
#include <functional>
#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>

#include "fem/airgap/band.hpp"
#include "fem/geom/geometry.hpp"
#include "fem/io/ans_file.hpp"
#include "fem/solve/error_hints.hpp"
#include "fem/solve/harmonic.hpp"
#include "fem/solve/hint_store.hpp"
#include "fem/solve/reference_hints.hpp"
#include "fem/solve/said_once.hpp"
#include "fem/solve/solver.hpp"
#include "fem/text/number_text.hpp"
#include "fem/text/excerpt.hpp"
#include <cstring>

namespace fem::solve {

mesh::MeshInput mesh_input_split(const model::Document& doc, std::vector<std::pair<int, int>>* edgeOwner,
                                 const std::map<std::pair<int, int>, std::vector<double>>& splits);

namespace {

// Limits of a model, checked before meshing.
constexpr double kMaxArcPieces = 100000;        // pieces of one arc
constexpr double kMaxArcPiecesTotal = 1000000;  // pieces of all arcs
// A linear material above this relative permeability is iron to the mesher.
constexpr double kIronPermeability = 10;

std::vector<ProblemExtension>& extensions() {
    static std::vector<ProblemExtension> list;
    return list;
}

std::string pt(double x, double y) { return text::point(x, y); }

// Without smart meshing the elements beside a band's circles may grow this fast: the iron's
// feature sizes and the field's hints set what lies beyond them.
constexpr double kPlainBandGrading = 0.55;

// Mesh and solver state kept with the document between solves.
struct Cache : model::Attachment {
    std::uint64_t revision = ~0ull;
    mesh::MeshInput input;
    std::vector<std::pair<int, int>> edgeOwner;
    mesh::MeshResult mesh;
    Solver solver;
    HarmonicSolver harmonicSolver;
    std::string pairKey;
    std::string settingsKey;  // smallest angle and smart meshing the mesh was made with
    Hints hints;  // the size hints the mesh was made with (none: null)
    // the frozen-permeability solution last read, and the hints its mesh was made with
    Hints prevHints;
    std::string prevPath;
    std::filesystem::file_time_type prevTime;
    std::shared_ptr<post::Solution> prev;
    std::string lastPath;
    std::filesystem::file_time_type lastTime;
    std::shared_ptr<post::Solution> last;
};

std::shared_ptr<Cache> cacheOf(model::Document& doc) {
    auto cache = std::dynamic_pointer_cast<Cache>(doc.solver_data);
    if (!cache) {
        cache = std::make_shared<Cache>();
        doc.solver_data = cache;
    }
    return cache;
}

// At most this many even cuts of each drawn piece of a band's arcs, to keep the mesher from
// adding nodes to the band's circles.
constexpr int kMaxBandCuts = 8;

// The two drawn edges of a periodic (format 4) or anti-periodic (format 5) boundary.
struct PeriodicPair {
    std::string name;
    bool anti = false;
    std::pair<int, int> a, b;  // (kind, index) of the drawn segment or arc
    bool reversed = false;     // b runs the other way round
};

// Parameter in [0, 1] of a point along a drawn segment or arc.
double paramOn(const model::Document& doc, std::pair<int, int> obj, mesh::Vec2 p) {
    if (obj.first == 0) {
        const auto& sg = doc.segments[obj.second];
        auto p0 = doc.node_point(sg.n0), p1 = doc.node_point(sg.n1);
        double ux = p1.x - p0.x, uy = p1.y - p0.y;
        return ((p.x - p0.x) * ux + (p.y - p0.y) * uy) / (ux * ux + uy * uy);
    }
    const auto& arc = doc.arcs[obj.second];
    auto sh = geom::arc_shape(doc.node_point(arc.n0), doc.node_point(arc.n1), arc.angle_deg);
    double sw = geom::ccw_sweep(sh.a0, geom::polar_angle(sh.c, {p.x, p.y}));
    if (sw > sh.sweep + 1e-9) sw = sw > sh.sweep / 2 + 3.14159265358979323846 ? 0 : sh.sweep;
    return sw / sh.sweep;
}

std::pair<geom::Point, geom::Point> ends(const model::Document& doc, std::pair<int, int> obj) {
    if (obj.first == 0) return {doc.node_point(doc.segments[obj.second].n0), doc.node_point(doc.segments[obj.second].n1)};
    return {doc.node_point(doc.arcs[obj.second].n0), doc.node_point(doc.arcs[obj.second].n1)};
}

// Pairs every periodic boundary's two edges; the orientation is the one under which the
// ends correspond by a turn about the origin or by a shift.
std::vector<PeriodicPair> periodicPairs(const model::Document& doc) {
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

// Mesh nodes along a drawn edge with their parameters, in order.
std::vector<std::pair<double, int>> nodesAlong(const model::Document& doc, const mesh::Mesh& m,
                                               const std::vector<std::pair<int, int>>& owner, std::pair<int, int> obj) {
    std::map<int, double> seen;
    for (const auto& ce : m.constrainedEdges) {
        if (ce.inputEdge < 0 || owner[ce.inputEdge] != obj) continue;
        for (int n : {ce.n1, ce.n2}) seen.emplace(n, paramOn(doc, obj, m.nodes[n]));
    }
    std::vector<std::pair<double, int>> out;
    for (auto [n, t] : seen) out.emplace_back(t, n);
    std::sort(out.begin(), out.end());
    return out;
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

// "MFPR" section: fingerprint, then f64 smallest angle and u8 smart meshing used.
constexpr const char* kFingerprintTag = "MFPR";
// The size hints a mesh was made with, so that a solve on this solution's permeabilities (a
// frozen-permeability harmonic solve of the same drawing) meshes alike.
constexpr const char* kHintsTag = "MHNT";

std::string encodeFingerprint(const std::string& fp, double minAngle, bool smart) {
    std::string s = fp;
    s.append(reinterpret_cast<const char*>(&minAngle), 8);
    s.push_back(static_cast<char>(smart));
    return s;
}

}  // namespace

void register_problem_extension(ProblemExtension ext) { extensions().push_back(std::move(ext)); }

void remember_solution(model::Document& doc, const std::string& path, std::shared_ptr<post::Solution> sol) {
    auto c = cacheOf(doc);
    std::error_code ec;
    c->lastTime = std::filesystem::last_write_time(path, ec);
    c->lastPath = ec ? std::string() : path;
    c->last = ec ? nullptr : std::move(sol);
}

std::shared_ptr<post::Solution> take_remembered_solution(model::Document& doc, const std::string& path) {
    auto c = std::dynamic_pointer_cast<Cache>(doc.solver_data);
    if (!c || !c->last || c->lastPath != path) return nullptr;
    std::error_code ec;
    auto t = std::filesystem::last_write_time(path, ec);
    if (ec || t != c->lastTime) return nullptr;
    c->lastPath.clear();
    return std::move(c->last);
}

std::string solution_path(const std::string& modelName) {
    std::string stem = modelName;
    if (stem.size() >= 4) {
        std::string tail = stem.substr(stem.size() - 4);
        for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail == ".fem") stem.resize(stem.size() - 4);
    }
    return stem + ".ans";
}

mesh::MeshInput mesh_input(const model::Document& doc, std::vector<std::pair<int, int>>* edgeOwner) {
    return mesh_input_split(doc, edgeOwner, {});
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

namespace {

using cplx = std::complex<double>;
constexpr double kPiH = 3.14159265358979323846;

bool laminatedSteel(const model::Material& m) {
    return m.lam_type <= 2 && (m.lam_d > 0 || (m.lam_fill > 0 && m.lam_fill < 1));
}

// Relative permeability of a laminated stack with in-plane eddy currents in its sheets:
// each sheet of thickness d sees mu tanh(kd/2)/(kd/2), k = (1+j)/delta; the stack mixes
// that with the non-magnetic fill.
cplx laminationMu(double muIron, double fill, double dMetre, double sigma, double omega) {
    if (!(dMetre > 0) || !(sigma > 0) || !(muIron > 0)) return fill * muIron + (1 - fill);
    const double delta = std::sqrt(2 / (omega * kMu0 * muIron * sigma));
    const cplx z = cplx(1, 1) / delta * (dMetre / 2);
    const cplx f = std::abs(z) < 1e-6 ? cplx(1) - z * z / 3.0 : std::tanh(z) / z;
    return fill * muIron * f + (1 - fill);
}

// The blocks of each circuit, in region order.
std::map<const model::Circuit*, std::vector<int>> circuitBlocks(const std::vector<const model::Circuit*>& regCircuit) {
    std::map<const model::Circuit*, std::vector<int>> blocks;
    for (std::size_t r = 0; r < regCircuit.size(); ++r)
        if (regCircuit[r]) blocks[regCircuit[r]].push_back(static_cast<int>(r));
    return blocks;
}

// What a static and a time-harmonic solution hold alike: units, the mesh and the drawn
// outline, each region's label.
std::shared_ptr<post::Solution> newSolution(const model::Document& doc, const Problem& p, const mesh::Mesh& m,
                                            const mesh::MeshInput& in, const std::vector<const model::Circuit*>& regCircuit) {
    auto sol = std::make_shared<post::Solution>();
    sol->unitToMetre = p.unitToMetre;
    sol->depth = doc.problem.depth * 1e-3;
    sol->frequency = doc.problem.frequency;
    sol->nodes = m.nodes;
    sol->tris = m.tris;
    sol->elemRegion = m.elemRegion;
    sol->regions.resize(m.regions.size());
    for (std::size_t r = 0; r < m.regions.size(); ++r) {
        post::RegionInfo& ri = sol->regions[r];
        const int sd = m.regions[r].seed;
        ri.x = m.regions[r].inside.x;
        ri.y = m.regions[r].inside.y;
        if (sd < 0) continue;
        const auto& l = doc.labels[sd];
        ri.labelled = true;
        ri.group = l.group;
        ri.material = l.material;
        ri.circuit = regCircuit[r] ? regCircuit[r]->name : "";
        ri.turns = l.turns;
        const int mi = p.regions[r].material;
        ri.sigma = mi >= 0 ? p.materials[mi].sigma : 0;
    }
    for (const auto& e : in.edges) sol->outline.push_back({in.points[e[0]], in.points[e[1]]});
    return sol;
}

// Each extension before the solve, keeping its state; "" or what one threw.
std::string extensionsBefore(AnalyzeContext& ctx, std::vector<std::shared_ptr<void>>& states) {
    states.assign(extensions().size(), nullptr);
    try {
        for (std::size_t k = 0; k < extensions().size(); ++k) {
            ctx.state = nullptr;
            if (extensions()[k].before) extensions()[k].before(ctx);
            states[k] = ctx.state;
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Each extension with the finished solution; "" or what one threw.
std::string extensionsAfter(AnalyzeContext& ctx, const std::vector<std::shared_ptr<void>>& states, const Solution& s,
                            post::Solution& sol) {
    try {
        for (std::size_t k = 0; k < extensions().size(); ++k) {
            ctx.state = states[k];
            if (extensions()[k].after) extensions()[k].after(ctx, s, sol);
        }
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The time-harmonic sources: each region's imposed current density (the material's own,
// stranded or parallel circuits' share), and the groups of solid and free conductors that
// carry induced current. "" or why the problem is not solved.
std::string harmonicSources(const model::Document& doc, const Problem& p, const mesh::Mesh& m,
                            const std::vector<const model::Material*>& docMat,
                            const std::vector<const model::Circuit*>& regCircuit, const std::map<int, double>& weight,
                            HarmonicData& h) {
    const double unit = p.unitToMetre;
    const std::size_t nr = m.regions.size();
    h.jz.assign(nr, 0.0);
    h.sigma.assign(nr, 0.0);
    h.group.assign(nr, -1);
    int freeGroup = -1;
    for (std::size_t r = 0; r < nr; ++r) {
        const int mi = p.regions[r].material;
        if (mi < 0) continue;
        const model::Material& dm = *docMat[mi];
        const double sigma = dm.cduct * 1e6;
        const bool lam = laminatedSteel(dm);
        const double areaM = m.regions[r].area * unit * unit;
        h.jz[r] = dm.j * 1e6;  // the material's own source, zero phase
        if (const model::Circuit* c = regCircuit[r]) {
            const int turns = doc.labels[m.regions[r].seed].turns;
            const bool solid = dm.lam_type != 3 && sigma > 0 && !lam;
            if (c->type == 0) {
                if (solid)
                    return "parallel circuit \"" + text::excerpt(c->name) + "\" with solid conductors is not supported in time-harmonic problems";
                h.jz[r] += weight.at(static_cast<int>(r)) * c->current / areaM;
            } else if (solid) {
                h.sigma[r] = sigma;
                h.group[r] = static_cast<int>(h.groupCurrent.size());
                h.groupCurrent.push_back(static_cast<double>(turns) * c->current);
            } else {
                h.jz[r] += static_cast<double>(turns) * c->current / areaM;
            }
        } else if (sigma > 0 && !lam) {
            // Free conductors are joined at their ends (ideal end rings): each carries induced
            // current only, and together they carry none.
            if (freeGroup < 0) {
                freeGroup = static_cast<int>(h.groupCurrent.size());
                h.groupCurrent.push_back(0.0);
            }
            h.sigma[r] = sigma;
            h.group[r] = freeGroup;
        }
    }
    return {};
}

// The previous solution's relative permeability (secant for nonlinear materials) of each
// element of `m` that `wanted` names: its own element's where the mesh is the one that
// solution was made on, else the one at the element's centroid, with a warning; -1 where
// the previous mesh does not reach (`fate` says what they take then).
std::vector<double> previousMu(const post::Solution& prev, const mesh::Mesh& m, bool sameGeometry,
                               const std::function<bool(std::size_t)>& wanted, const char* fate,
                               std::vector<std::string>& warnings) {
    const std::size_t ne = m.tris.size();
    bool sameMesh = sameGeometry && prev.tris == m.tris && prev.nodes.size() == m.nodes.size();
    for (std::size_t k = 0; sameMesh && k < m.nodes.size(); ++k)
        sameMesh = prev.nodes[k].x == m.nodes[k].x && prev.nodes[k].y == m.nodes[k].y;
    if (!sameMesh)
        warnings.push_back("the mesh differs from the previous solution's; permeabilities are mapped by element centroid");
    std::vector<double> mu(ne, -1.0);
    int unmapped = 0;
    for (std::size_t e = 0; e < ne; ++e) {
        if (!wanted(e)) continue;
        int pe = static_cast<int>(e);
        if (!sameMesh) {
            const auto& t = m.tris[e];
            pe = prev.locate((m.nodes[t[0]].x + m.nodes[t[1]].x + m.nodes[t[2]].x) / 3,
                             (m.nodes[t[0]].y + m.nodes[t[1]].y + m.nodes[t[2]].y) / 3);
        }
        if (pe >= 0) mu[e] = prev.muX[static_cast<std::size_t>(pe)];
        else ++unmapped;
    }
    if (unmapped > 0)
        warnings.push_back(std::to_string(unmapped) + " elements lie outside the previous solution's mesh; they take " + fate);
    return mu;
}

// The element's material when it is nonlinear, else null.
const Material* nonlinearOf(const Problem& p, const mesh::Mesh& m, std::size_t e) {
    const int mi = p.regions[m.elemRegion[e]].material;
    return mi >= 0 && p.materials[mi].nonlinear ? &p.materials[mi] : nullptr;
}

// Element permeabilities of the time-harmonic problem: linear materials their own, nonlinear
// ones frozen from the previous static solution (secant), or their initial permeability
// without one; laminations with their sheets' eddy currents.
void harmonicReluctivities(const Problem& p, const mesh::Mesh& m, const std::vector<const model::Material*>& docMat,
                           const post::Solution* prev, bool sameGeometry, HarmonicData& h,
                           std::vector<std::string>& warnings) {
    const double omega = h.omega;
    const std::size_t ne = m.tris.size();
    std::vector<double> frozen;
    if (prev)
        frozen = previousMu(*prev, m, sameGeometry, [&](std::size_t e) { return nonlinearOf(p, m, e) != nullptr; },
                            "their initial permeability", warnings);
    else
        for (std::size_t e = 0; e < ne; ++e)
            if (nonlinearOf(p, m, e)) {
                warnings.push_back("time-harmonic problem without a previous solution: nonlinear materials take their initial permeability");
                break;
            }
    h.nuX.assign(ne, 1 / kMu0);
    h.nuY.assign(ne, 1 / kMu0);
    for (std::size_t e = 0; e < ne; ++e) {
        const int mi = p.regions[m.elemRegion[e]].material;
        if (mi < 0) continue;
        const Material& sm = p.materials[mi];
        const model::Material& dm = *docMat[mi];
        const double fill = (dm.lam_type == 0 && dm.lam_fill > 0 && dm.lam_fill < 1) ? dm.lam_fill : 1.0;
        const bool lamEddy = laminatedSteel(dm) && dm.lam_d > 0 && dm.cduct > 0;
        cplx mux, muy;
        if (sm.nonlinear) {
            double mu = frozen.empty() ? -1 : frozen[e];
            if (!(mu > 0)) {
                double hv, dh;
                sm.curve.eval(0, hv, dh);
                mu = dh > 0 ? 1 / (kMu0 * dh) : 1;
            }
            if (lamEddy) {
                const double iron = (mu - (1 - fill)) / fill;
                mux = muy = laminationMu(iron, fill, dm.lam_d * 1e-3, dm.cduct * 1e6, omega);
            } else {
                mux = muy = mu;
            }
        } else if (lamEddy) {
            mux = laminationMu(dm.mu_x, fill, dm.lam_d * 1e-3, dm.cduct * 1e6, omega);
            muy = laminationMu(dm.mu_y, fill, dm.lam_d * 1e-3, dm.cduct * 1e6, omega);
        } else {
            mux = sm.muX;
            muy = sm.muY;
        }
        h.nuX[e] = 1.0 / (kMu0 * mux);
        h.nuY[e] = 1.0 / (kMu0 * muy);
    }
}

// The time-harmonic solution: the complex field of every element, and each circuit's flux
// linkage and voltage (jw lambda plus the resistive drop of its solid blocks).
std::shared_ptr<post::Solution> storeHarmonic(const model::Document& doc, const Problem& p, const mesh::Mesh& m,
                                              const mesh::MeshInput& in, const HarmonicData& h, const HarmonicSolution& hs,
                                              const std::vector<const model::Circuit*>& regCircuit,
                                              const std::map<int, double>& weight) {
    const double unit = p.unitToMetre, omega = h.omega;
    const std::size_t nr = m.regions.size(), ne = m.tris.size();
    auto sol = newSolution(doc, p, m, in, regCircuit);
    for (std::size_t r = 0; r < nr; ++r) {
        post::RegionInfo& ri = sol->regions[r];
        ri.jz = h.jz[r].real();
        ri.jzi = h.jz[r].imag();
        if (h.group[r] >= 0) {
            ri.eddy = true;
            ri.phiRe = hs.phi[h.group[r]].real();
            ri.phiIm = hs.phi[h.group[r]].imag();
        }
    }
    sol->a.resize(m.nodes.size());
    sol->ai.resize(m.nodes.size());
    for (std::size_t k = 0; k < m.nodes.size(); ++k) {
        sol->a[k] = hs.a[k].real();
        sol->ai[k] = hs.a[k].imag();
    }
    for (auto* v : {&sol->bx, &sol->by, &sol->hx, &sol->hy, &sol->muX, &sol->muY, &sol->energy, &sol->bxi, &sol->byi,
                    &sol->hxi, &sol->hyi, &sol->muXi, &sol->muYi})
        v->resize(ne);
    std::vector<cplx> intA(nr, 0.0), intJ(nr, 0.0);
    for (std::size_t e = 0; e < ne; ++e) {
        const auto& t = m.tris[e];
        cplx sb = 0, sc = 0, sa = 0;
        for (int i = 0; i < 3; ++i) {
            const auto& pj = m.nodes[t[(i + 1) % 3]];
            const auto& pk = m.nodes[t[(i + 2) % 3]];
            sb += (pj.y - pk.y) * unit * hs.a[t[i]];
            sc += (pk.x - pj.x) * unit * hs.a[t[i]];
            sa += hs.a[t[i]];
        }
        const double area = mesh::triangleArea(m.nodes[t[0]], m.nodes[t[1]], m.nodes[t[2]]);
        const double areaM = area * unit * unit;
        const cplx bxv = sc / (2 * areaM), byv = -sb / (2 * areaM);
        const cplx hxv = h.nuX[e] * bxv, hyv = h.nuY[e] * byv;
        const cplx mux = 1.0 / (kMu0 * h.nuX[e]), muy = 1.0 / (kMu0 * h.nuY[e]);
        sol->bx[e] = bxv.real();
        sol->bxi[e] = bxv.imag();
        sol->by[e] = byv.real();
        sol->byi[e] = byv.imag();
        sol->hx[e] = hxv.real();
        sol->hxi[e] = hxv.imag();
        sol->hy[e] = hyv.real();
        sol->hyi[e] = hyv.imag();
        sol->muX[e] = mux.real();
        sol->muXi[e] = mux.imag();
        sol->muY[e] = muy.real();
        sol->muYi[e] = muy.imag();
        sol->energy[e] = 0.25 * (bxv * std::conj(hxv) + byv * std::conj(hyv)).real();
        const int r = m.elemRegion[e];
        intA[r] += area * sa / 3.0;
        cplx j = h.jz[r];
        if (h.group[r] >= 0) j += -cplx(0, omega) * h.sigma[r] * (sa / 3.0 - hs.phi[h.group[r]]);
        intJ[r] += area * j;
    }
    const auto blocks = circuitBlocks(regCircuit);
    for (const auto& c : doc.circuits) {
        post::CircuitResult cr;
        cr.name = c.name;
        cplx lambda = 0, drop = 0;
        auto it = blocks.find(&c);
        if (it != blocks.end())
            for (int r : it->second) {
                lambda += weight.at(r) * sol->depth * intA[r] / m.regions[r].area;
                // the conducted part only: an imposed source density drives no field along the block
                if (h.group[r] >= 0)
                    drop += weight.at(r) * sol->depth * (intJ[r] / m.regions[r].area - h.jz[r]) / h.sigma[r];
            }
        const cplx v = cplx(0, omega) * lambda + drop;
        cr.current = c.current.real();
        cr.currentIm = c.current.imag();
        cr.voltage = v.real();
        cr.voltageIm = v.imag();
        cr.fluxLinkage = lambda.real();
        cr.fluxLinkageIm = lambda.imag();
        sol->circuits.push_back(cr);
    }
    return sol;
}

// A frequency whose induced-current terms outweigh the field's own by more than rounding
// resolves (or overflow them) is refused: the skin depth is then a vanishing share of the
// elements, and the factorisation meets a matrix of rounding alone. "" or why.
std::string refuseFrequency(const model::Document& doc, const Problem& p, const mesh::Mesh& m, const HarmonicData& h) {
    const std::string what = "the frequency " + text::general(doc.problem.frequency, 6) + " Hz is beyond what the solver resolves";
    if (!std::isfinite(h.omega)) return what;
    const double unit = p.unitToMetre;
    double worst = 0;
    int worstElement = -1;
    for (std::size_t e = 0; e < m.tris.size(); ++e) {
        const int r = m.elemRegion[e];
        if (!(h.sigma[r] > 0)) continue;
        const auto& t = m.tris[e];
        const double areaM = mesh::triangleArea(m.nodes[t[0]], m.nodes[t[1]], m.nodes[t[2]]) * unit * unit;
        const double nu = std::max(std::abs(h.nuX[e]), std::abs(h.nuY[e]));
        const double ratio = h.omega * h.sigma[r] * areaM / nu;  // induced-current term / stiffness term
        if (!(ratio <= worst)) worst = ratio, worstElement = static_cast<int>(e);
        if (std::isnan(ratio)) break;
    }
    if (worstElement < 0 || worst <= 1 / std::numeric_limits<double>::epsilon()) return {};
    const int r = m.elemRegion[worstElement];
    const auto& t = m.tris[worstElement];
    const double areaM = mesh::triangleArea(m.nodes[t[0]], m.nodes[t[1]], m.nodes[t[2]]) * unit * unit;
    const double nu = std::max(std::abs(h.nuX[worstElement]), std::abs(h.nuY[worstElement]));
    const double depth = std::sqrt(2 * nu / h.omega / h.sigma[r]) / unit;  // no overflow on the way
    return what + ": the skin depth in the conductor of material \"" +
           text::excerpt(doc.labels[m.regions[r].seed].material) + "\" around " + pt(m.regions[r].inside.x, m.regions[r].inside.y) +
           " (about " + text::general(depth, 3) + " mm) is so small against its elements (about " +
           text::general(std::sqrt(areaM) / unit, 3) + " mm) that the field's own terms round away";
}

// The time-harmonic solve of the problem set up; "" or why it failed.
std::string analyzeHarmonic(model::Document& doc, Problem& p, const mesh::Mesh& m, const post::Solution* prev,
                            bool sameGeometry, const std::vector<const model::Circuit*>& regCircuit,
                            const std::map<int, double>& weight, const std::vector<std::shared_ptr<void>>& states,
                            AnalyzeContext& ctx, AnalyzeOutcome& out) {
    // materials of the problem, in p.materials order
    std::vector<const model::Material*> docMat(p.materials.size(), nullptr);
    for (std::size_t r = 0; r < m.regions.size(); ++r) {
        int sd = m.regions[r].seed;
        if (sd < 0 || p.regions[r].material < 0) continue;
        docMat[p.regions[r].material] = doc.find_material(doc.labels[sd].material);
    }
    HarmonicData h;
    h.omega = 2 * kPiH * doc.problem.frequency;
    if (std::string why = harmonicSources(doc, p, m, docMat, regCircuit, weight, h); !why.empty()) return why;
    harmonicReluctivities(p, m, docMat, prev, sameGeometry, h, out.warnings);
    if (std::string why = refuseFrequency(doc, p, m, h); !why.empty()) return why;

    auto cache = std::dynamic_pointer_cast<Cache>(doc.solver_data);
    HarmonicSolution hs;
    std::string error;
    if (!cache->harmonicSolver.solve(p, h, hs, error)) return error;

    auto sol = storeHarmonic(doc, p, m, ctx.input, h, hs, regCircuit, weight);
    Solution real;  // extensions see the real part
    real.a = sol->a;
    if (std::string why = extensionsAfter(ctx, states, real, *sol); !why.empty()) return why;
    out.solution = std::move(sol);
    return {};
}

// What is refused before any meshing: a problem the engine does not solve, a label of an
// undefined material, arcs cut into hopelessly many pieces. "" or why.
std::string refuseBeforeMeshing(const model::Document& doc) {
    const auto& pd = doc.problem;
    if (pd.type != "planar") return "problem type \"" + text::excerpt(pd.type) + "\" is not supported (planar only)";
    if (pd.units != "millimeters") return "units \"" + text::excerpt(pd.units) + "\" are not supported (millimeters only)";
    if (!(pd.depth > 0)) return "the problem depth must be positive";
    if (!(pd.frequency >= 0)) return "the frequency must not be negative";
    // Labels: materials must exist (the region test comes with the mesh).
    for (const auto& l : doc.labels) {
        if (l.no_mesh()) continue;
        if (!doc.find_material(l.material))
            return "material \"" + text::excerpt(l.material) + "\" of the label at " + pt(l.x, l.y) + " is not defined";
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
                       "\" are closer than the mesher can separate: its unmeshed label at " + pt(l.x, l.y) + " lies " +
                       text::general(off, 3) + " mm from its circle of radius " + text::general(sh.r, 9) +
                       " mm, and nodes closer than " + text::general(model::kEps, 3) + " mm are one; draw the circles further apart";
        }
    }
    // Arc pieces become mesh edges: refuse a hopeless split before any meshing.
    double total = 0;
    for (const auto& arc : doc.arcs) {
        const double q = arc.maxseg_deg > 0 ? arc.angle_deg / arc.maxseg_deg : 1;
        if (q > kMaxArcPieces)
            return "the arc from " + pt(doc.node_point(arc.n0).x, doc.node_point(arc.n0).y) + " to " +
                   pt(doc.node_point(arc.n1).x, doc.node_point(arc.n1).y) + " would be split into " + text::general(q, 3) +
                   " pieces (maximum segment " + text::general(arc.maxseg_deg, 6) + " degrees); the limit is " +
                   text::fixed(kMaxArcPieces, 0) + " pieces per arc";
        total += std::max(1.0, std::ceil(q - 1e-9));
    }
    if (total > kMaxArcPiecesTotal)
        return "the arcs would be split into " + text::general(total, 3) + " pieces; the limit is " +
               text::fixed(kMaxArcPiecesTotal, 0);
    return {};
}

// The frozen-permeability solution named by a time-harmonic model, on its own mesh (kept on
// the document while the file is unchanged); "" or why it cannot be used.
std::string readPrevious(Cache& cache, const std::string& previous, std::shared_ptr<post::Solution>& prev) {
    std::error_code ec;
    auto t = std::filesystem::last_write_time(previous, ec);
    if (cache.prev && cache.prevPath == previous && !ec && t == cache.prevTime) {
        prev = cache.prev;
    } else {
        prev = std::make_shared<post::Solution>();
        try {
            io::read_ans(previous, *prev);
        } catch (const std::exception& e) {
            return "previous solution \"" + text::excerpt(previous) + "\": " + e.what();
        }
        cache.prev = prev;
        auto hinted = prev->extra.find(kHintsTag);
        cache.prevHints = nullptr;
        if (hinted != prev->extra.end()) {
            // At most one hint an element, inside the solution's mesh: a section written by
            // anything else asks for no refinement the solve could not have asked for.
            std::vector<mesh::SizeHint> read = decode_hints(hinted->second);
            double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
            for (const auto& q : prev->nodes) x0 = std::min(x0, q.x), x1 = std::max(x1, q.x), y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
            std::erase_if(read, [&](const mesh::SizeHint& h) { return h.at.x < x0 || h.at.x > x1 || h.at.y < y0 || h.at.y > y1; });
            if (read.size() > prev->tris.size()) read.resize(prev->tris.size());
            cache.prevHints = std::make_shared<const std::vector<mesh::SizeHint>>(std::move(read));
        }
        cache.prevPath = previous;
        cache.prevTime = t;
    }
    if (prev->harmonic()) return "previous solution \"" + text::excerpt(previous) + "\" is not a magnetostatic solution";
    return {};
}

// How the drawing is meshed: its geometry's fingerprint, the smallest angle and smart meshing
// (a frozen-permeability solve of the same drawing takes the previous solution's), and the
// size hints.
struct MeshPlan {
    std::string fp;
    double minAngle = 0;
    bool smart = false;
    bool sameGeometry = false;  // the previous solution's drawing is this one
    std::string settingsKey;
    std::string pairKey;
    Hints hints;
    ReferenceHints reference;
};

// Without smart meshing, a static drawing is meshed with the hints of its reference field
// (when `refine`); a frozen-permeability solve, with those of the solution it reads.
MeshPlan planMesh(const model::Document& doc, const Cache& cache, const post::Solution* prev, bool refine,
                  const std::vector<PeriodicPair>& pairs) {
    MeshPlan plan;
    plan.fp = fingerprint(mesh_input(doc));
    plan.minAngle = doc.problem.minangle;
    plan.smart = doc.problem.smartmesh;
    if (prev) {
        auto it = prev->extra.find(kFingerprintTag);
        if (it != prev->extra.end() && it->second.size() == 25 && it->second.compare(0, 16, plan.fp) == 0) {
            std::memcpy(&plan.minAngle, it->second.data() + 16, 8);
            plan.smart = it->second[24] != 0;
            plan.sameGeometry = true;
        }
    }
    plan.settingsKey = text::shortest(plan.minAngle) + (plan.smart ? "s" : "n");
    if (!plan.smart) {
        if (prev && plan.sameGeometry) {
            plan.hints = cache.prevHints;
        } else if (!(doc.problem.frequency > 0) && refine) {
            plan.reference = reference_hints(doc, plan.minAngle);
            plan.hints = plan.reference.hints;
        }
    }
    for (const auto& pp : pairs)
        plan.pairKey += std::to_string(pp.a.first) + ":" + std::to_string(pp.a.second) + "-" + std::to_string(pp.b.first) +
                        ":" + std::to_string(pp.b.second) + ";";
    return plan;
}

// Pieces of a drawn arc as discretised.
int drawnPieces(const model::Document& doc, const model::Arc& arc) {
    return static_cast<int>(geom::discretise_arc(doc.node_point(arc.n0), doc.node_point(arc.n1), arc.angle_deg,
                                                 arc.maxseg_deg).size()) - 1;
}

// A band's circles should stay evenly divided: where the ring beside the band is thinner than
// about half an arc piece, the mesher splits some pieces of a circle and not others, and the
// band's coupling of an uneven circle reaches far along the gap (slow to factorise). The
// cuts per drawn piece (2, 4 or 8) each band of uneven circles on `mesh` calls for; so does a
// band split alike but off the even angles, when it has more nodes than a dense band
// preparation takes. `bandCuts`: the cuts each band's arcs were meshed with.
std::map<std::string, int> unevenBandCuts(const model::Document& doc, const Cache& cache,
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
        const auto along = nodesAlong(doc, cache.mesh.mesh, cache.edgeOwner, {1, static_cast<int>(a)});
        if (along.size() < 2) continue;
        const std::size_t pieces = along.size() - 1;
        double shortest = 1, longest = 0;
        for (std::size_t k = 1; k < along.size(); ++k) {
            shortest = std::min(shortest, along[k].first - along[k - 1].first);
            longest = std::max(longest, along[k].first - along[k - 1].first);
        }
        const auto& arc = doc.arcs[a];
        const std::size_t drawn = static_cast<std::size_t>(drawnPieces(doc, arc));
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
std::string makeMesh(const model::Document& doc, Cache& cache, const std::vector<PeriodicPair>& pairs,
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
        cache.edgeOwner.clear();
        cache.input = mesh_input_split(doc, &cache.edgeOwner, splits);
        cache.input.minAngleDeg = plan.minAngle;
        cache.input.smartMesh = plan.smart;
        if (!plan.smart) {
            cache.input.grading = kPlainBandGrading;
            if (hints) cache.input.sizeHints = *hints;
            cache.input.hintFloorAtBand = hintFloor;
        }
        cache.mesh = mesh::generate(cache.input);
        cache.revision = doc.mesh_revision;
        cache.pairKey = plan.pairKey;
        cache.settingsKey = plan.settingsKey;
        cache.hints = hints;
        if (!cache.mesh.ok) {
            cache.revision = ~0ull;
            return "meshing failed: " + cache.mesh.error;
        }
        bool match = true;
        for (const auto& pp : pairs) {
            auto na = nodesAlong(doc, cache.mesh.mesh, cache.edgeOwner, pp.a);
            auto nb = nodesAlong(doc, cache.mesh.mesh, cache.edgeOwner, pp.b);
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
        for (const auto& [name, cuts] : unevenBandCuts(doc, cache, bandCuts)) {
            bandCuts[name] = cuts;
            bandUneven = true;
            for (std::size_t a = 0; a < doc.arcs.size(); ++a) {
                const auto& arc = doc.arcs[a];
                if (arc.boundary != name) continue;
                const int drawn = drawnPieces(doc, arc);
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

// The cache's mesh made anew when the drawing, its periodic pairs, the settings or the hints
// changed since it was made; "" or what failed. A drawing whose hinted mesh cannot be made is
// meshed without its hints (`plan.hints` cleared, `hinted` told).
std::string ensureMesh(const model::Document& doc, Cache& cache, const std::vector<PeriodicPair>& pairs, MeshPlan& plan,
                       bool* hinted, std::vector<std::string>& warnings) {
    // The hints as read from a previous solution are a copy of the ones the mesh was made
    // with when that solution is this drawing's own last one (a frozen-permeability solve
    // of it): the same mesh, kept.
    const auto sameHints = [](const Hints& a, const Hints& b) {
        if (a == b) return true;
        if (!a || !b || a->size() != b->size()) return false;
        for (std::size_t k = 0; k < a->size(); ++k)
            if ((*a)[k].at.x != (*b)[k].at.x || (*a)[k].at.y != (*b)[k].at.y || (*a)[k].size != (*b)[k].size)
                return false;
        return true;
    };
    if (cache.revision == doc.mesh_revision && cache.mesh.ok && cache.pairKey == plan.pairKey &&
        cache.settingsKey == plan.settingsKey && sameHints(cache.hints, plan.hints)) {
        plan.hints = cache.hints;
        return {};
    }
    std::string error = makeMesh(doc, cache, pairs, plan, plan.hints);
    if (!error.empty() && plan.hints && plan.hints == plan.reference.hints) {
        // The mesh a drawing's hints ask for cannot be made (past the element limit, say):
        // the drawing is meshed without them from now on, in every solve of the process.
        refuse_reference_hints(plan.reference.key);
        warnings.push_back("the mesh refined where the drawing's reference field asked could not be made (" + error +
                           "); the drawing's own mesh is used");
        plan.hints = nullptr;
        if (hinted) *hinted = false;
        error = makeMesh(doc, cache, pairs, plan, plan.hints);
    }
    return error;
}

// The problem's materials, one for each material the labels use (`matIndex`: name ->
// index); "" or why one cannot be used.
std::string problemMaterials(const model::Document& doc, Problem& p, std::map<std::string, int>& matIndex,
                             std::vector<std::string>& warnings) {
    for (const auto& l : doc.labels) {
        if (l.no_mesh() || matIndex.count(l.material)) continue;
        const model::Material& dm = *doc.find_material(l.material);
        Material sm;
        sm.hc = dm.h_c;
        sm.sigma = dm.cduct * 1e6;
        double fill = (dm.lam_type == 0 && dm.lam_fill > 0 && dm.lam_fill < 1) ? dm.lam_fill : 1.0;
        if (dm.nonlinear()) {
            std::vector<std::pair<double, double>> pts;
            for (const auto& q : dm.bh) pts.emplace_back(q.b, q.h);
            bool repaired = false;
            BHCurve c;
            if (!c.build(pts, &repaired)) return "nonlinear material \"" + text::excerpt(dm.name) + "\" has no usable B-H points";
            if (repaired)
                warnings.push_back("B-H points of \"" + text::excerpt(dm.name) + "\" were repaired (sorted, non-increasing points dropped)");
            sm.nonlinear = true;
            sm.curve = fill < 1 ? c.laminated(fill) : c;
        } else {
            if (!(dm.mu_x > 0) || !(dm.mu_y > 0))
                return "material \"" + text::excerpt(dm.name) + "\" has a non-positive permeability";
            sm.muX = fill * dm.mu_x + (1 - fill);
            sm.muY = fill * dm.mu_y + (1 - fill);
        }
        matIndex[l.material] = static_cast<int>(p.materials.size());
        p.materials.push_back(std::move(sm));
    }
    return {};
}

// Each region's material, magnetisation and current density: the material's own source, and
// its circuit's current (`regCircuit`, `weight`: each block's share of it). Series circuits
// put turns x I through every block; parallel circuits share I among their blocks in
// proportion to conductance (area x sigma, or area when no block conducts). "" or why.
std::string problemRegions(const model::Document& doc, const mesh::Mesh& m, const std::map<std::string, int>& matIndex,
                           bool harmonic, Problem& p, std::vector<const model::Circuit*>& regCircuit,
                           std::map<int, double>& weight, std::vector<std::string>& warnings) {
    const double unit = p.unitToMetre;
    const std::size_t nr = m.regions.size();
    p.regions.resize(nr);
    regCircuit.assign(nr, nullptr);
    std::set<std::string> warnedCircuits;
    for (std::size_t r = 0; r < nr; ++r) {
        int s = m.regions[r].seed;
        if (s < 0) continue;
        const auto& l = doc.labels[s];
        if (l.no_mesh()) continue;
        p.regions[r].material = matIndex.at(l.material);
        p.regions[r].magDirDeg = l.magdir;
        p.regions[r].jz = doc.find_material(l.material)->j * 1e6;
        if (l.circuit.empty()) continue;
        const model::Circuit* c = doc.find_circuit(l.circuit);
        if (!c) {
            if (warnedCircuits.insert(l.circuit).second)
                warnings.push_back("circuit \"" + text::excerpt(l.circuit) + "\" is not defined; its blocks carry no current");
            continue;
        }
        if (!harmonic && c->current.imag() != 0)
            return "circuit \"" + text::excerpt(c->name) + "\" has a complex current in a magnetostatic problem";
        regCircuit[r] = c;
    }
    for (auto& [c, regs] : circuitBlocks(regCircuit)) {
        const double I = c->current.real();
        if (c->type == 0) {
            double tot = 0, totArea = 0;
            for (int r : regs) {
                int mi = p.regions[r].material;
                tot += m.regions[r].area * (mi >= 0 ? p.materials[mi].sigma : 0);
                totArea += m.regions[r].area;
            }
            for (int r : regs) {
                int mi = p.regions[r].material;
                double g = tot > 0 ? m.regions[r].area * p.materials[mi].sigma / tot : m.regions[r].area / totArea;
                int turns = doc.labels[m.regions[r].seed].turns;
                double sign = turns < 0 ? -1 : 1;
                weight[r] = sign * g;
                p.regions[r].jz += sign * g * I / (m.regions[r].area * unit * unit);
            }
        } else {
            for (int r : regs) {
                int turns = doc.labels[m.regions[r].seed].turns;
                weight[r] = turns;
                p.regions[r].jz += turns * I / (m.regions[r].area * unit * unit);
            }
        }
    }
    return {};
}

// The boundaries of the drawn edges: fixed potentials, and the links of periodic and
// anti-periodic pairs (`edgeBoundary`: each input edge's boundary name). "" or why.
std::string problemBoundaries(const model::Document& doc, const Cache& cache, const std::vector<PeriodicPair>& pairs,
                              Problem& p, std::vector<std::string>& edgeBoundary) {
    const mesh::Mesh& m = cache.mesh.mesh;
    edgeBoundary.assign(cache.input.edges.size(), std::string());
    for (std::size_t e = 0; e < edgeBoundary.size(); ++e) {
        auto [kind, idx] = cache.edgeOwner[e];
        edgeBoundary[e] = kind == 0 ? doc.segments[idx].boundary : doc.arcs[idx].boundary;
    }
    std::map<int, double> fixed;
    for (const auto& ce : m.constrainedEdges) {
        if (ce.inputEdge < 0) continue;
        const std::string& bn = edgeBoundary[ce.inputEdge];
        if (bn.empty()) continue;
        const model::BoundaryProp* bp = doc.find_boundary(bn);
        if (!bp) continue;  // an unknown name is a natural boundary
        if (bp->format == 0) {
            for (int n : {ce.n1, ce.n2}) {
                const auto& q = m.nodes[n];
                fixed[n] = bp->a0 + bp->a1 * q.x + bp->a2 * q.y;
            }
        } else if (bp->format == 4 || bp->format == 5) {
            continue;  // linked below
        } else if (bp->format != 6 && bp->format != 7) {
            return "boundary \"" + text::excerpt(bn) + "\" has unsupported format " + std::to_string(bp->format);
        }
    }
    for (const auto& pp : pairs) {
        auto na = nodesAlong(doc, m, cache.edgeOwner, pp.a);
        auto nb = nodesAlong(doc, m, cache.edgeOwner, pp.b);
        if (pp.reversed) std::reverse(nb.begin(), nb.end());
        for (std::size_t k = 0; k < na.size() && k < nb.size(); ++k) {
            int ma = na[k].second, sb = nb[k].second;
            if (ma == sb) {
                if (pp.anti) fixed[ma] = 0;  // a node on both sides of an anti-periodic pair
                continue;
            }
            p.links.push_back({sb, ma, pp.anti ? -1.0 : 1.0});
        }
    }
    for (const auto& [n, v] : fixed) p.fixed.push_back({n, v});
    return {};
}

// The static solution: the solver's field on the mesh, and each circuit's flux linkage (sum
// over its blocks of weight x (depth / A_b) x integral of A).
std::shared_ptr<post::Solution> storeStatic(const model::Document& doc, const Problem& p, const mesh::Mesh& m,
                                            const mesh::MeshInput& in, const Solution& s,
                                            const std::vector<const model::Circuit*>& regCircuit,
                                            const std::map<int, double>& weight) {
    const std::size_t nr = m.regions.size();
    auto sol = newSolution(doc, p, m, in, regCircuit);
    for (std::size_t r = 0; r < nr; ++r) sol->regions[r].jz = p.regions[r].jz;
    sol->a = s.a;
    sol->bx = s.bx;
    sol->by = s.by;
    sol->hx = s.hx;
    sol->hy = s.hy;
    sol->muX = s.muX;
    sol->muY = s.muY;
    sol->energy = s.energy;
    std::vector<double> intA(nr, 0.0);
    for (std::size_t e = 0; e < m.tris.size(); ++e) {
        const auto& t = m.tris[e];
        double ar = mesh::triangleArea(m.nodes[t[0]], m.nodes[t[1]], m.nodes[t[2]]);
        intA[m.elemRegion[e]] += ar * (s.a[t[0]] + s.a[t[1]] + s.a[t[2]]) / 3;
    }
    const auto blocks = circuitBlocks(regCircuit);
    for (const auto& c : doc.circuits) {
        post::CircuitResult cr;
        cr.name = c.name;
        cr.current = c.current.real();
        auto it = blocks.find(&c);
        if (it != blocks.end())
            for (int r : it->second) cr.fluxLinkage += weight.at(r) * sol->depth * intA[r] / m.regions[r].area;
        sol->circuits.push_back(cr);
    }
    return sol;
}

// `refine`: a static drawing without smart meshing is meshed with its reference hints
// (`hinted` tells whether it was); otherwise with none. `reach`: the band's neighbourhood
// on the mesh made. The steps: refusals before meshing, the frozen-permeability solution,
// the mesh, the problem on it, the solve and the solution stored.
AnalyzeOutcome analyzeWith(model::Document& doc, const std::string& previous, bool refine, BandReach* reach,
                           bool* hinted) {
    AnalyzeOutcome out;
    auto fail = [&](std::string msg) {
        out.error = std::move(msg);
        out.solution.reset();
        return out;
    };
    if (std::string why = refuseBeforeMeshing(doc); !why.empty()) return fail(why);
    const bool harmonic = doc.problem.frequency > 0;

    auto cache = cacheOf(doc);
    std::vector<PeriodicPair> pairs;
    try {
        pairs = periodicPairs(doc);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    std::shared_ptr<post::Solution> prev;
    if (!previous.empty())
        if (std::string why = readPrevious(*cache, previous, prev); !why.empty()) return fail(why);
    MeshPlan plan = planMesh(doc, *cache, prev.get(), refine, pairs);
    if (hinted) *hinted = plan.hints != nullptr && plan.hints == plan.reference.hints;
    if (std::string why = ensureMesh(doc, *cache, pairs, plan, hinted, out.warnings); !why.empty()) return fail(why);
    // A hint re-cuts the band's circles where its floor binds, up to floor / growth from them;
    // the elements with corners there have centroids up to about 1.2 times that.
    if (reach) *reach = {mesh::bandPieces(cache->input), 1.2 * cache->input.hintFloorAtBand / mesh::featureGrowth()};
    const mesh::Mesh& m = cache->mesh.mesh;
    for (const auto& w : cache->mesh.warnings)
        if (first_saying(w)) out.warnings.push_back(w);

    Problem p;
    p.mesh = &m;
    p.unitToMetre = 1e-3;
    p.precision = doc.problem.precision > 0 ? doc.problem.precision : 1e-8;
    std::map<std::string, int> matIndex;
    if (std::string why = problemMaterials(doc, p, matIndex, out.warnings); !why.empty()) return fail(why);
    std::vector<const model::Circuit*> regCircuit;
    std::map<int, double> weight;  // region -> share of the circuit current x sign (parallel)
    if (std::string why = problemRegions(doc, m, matIndex, harmonic, p, regCircuit, weight, out.warnings); !why.empty())
        return fail(why);
    std::vector<std::string> edgeBoundary;
    if (std::string why = problemBoundaries(doc, *cache, pairs, p, edgeBoundary); !why.empty()) return fail(why);
    AnalyzeContext ctx{doc, cache->input, m, edgeBoundary, cache->edgeOwner, p, out.warnings, nullptr};
    std::vector<std::shared_ptr<void>> states;
    if (std::string why = extensionsBefore(ctx, states); !why.empty()) return fail(why);

    // Without a fixed value somewhere (a Dirichlet boundary, or an anti-periodic pair, which
    // pins A = 0 between its sides) A is only known up to a constant: the system is singular.
    const bool pinned = !p.fixed.empty() || std::any_of(p.links.begin(), p.links.end(), [](const NodeLink& l) { return l.sign < 0; });
    if (!pinned) return fail("no boundary fixes the vector potential; add an A = 0 boundary");

    if (harmonic) {
        if (std::string why = analyzeHarmonic(doc, p, m, prev.get(), plan.sameGeometry, regCircuit, weight, states, ctx, out);
            !why.empty())
            return fail(why);
        out.solution->extra[kFingerprintTag] = encodeFingerprint(plan.fp, plan.minAngle, plan.smart);
        out.solution->prepare();
        return out;
    }
    // Frozen permeability: the nonlinear materials keep the previous solution's secant
    // permeability element by element, and the problem is linear. A solve of the same
    // sources then gives that solution again, and the field splits into the parts of each
    // source (the magnets' alone, the currents' alone) at that operating point.
    if (prev)
        p.frozenMu = previousMu(*prev, m, plan.sameGeometry, [&](std::size_t e) { return nonlinearOf(p, m, e) != nullptr; },
                                "their own B-H curves", out.warnings);
    SolveResult sr = cache->solver.solve(p);
    for (auto& w : sr.warnings) out.warnings.push_back(w);
    if (!sr.ok) return fail(sr.error);
    out.iterations = sr.solution.iterations;
    out.factorizations = sr.solution.factorizations;
    auto sol = storeStatic(doc, p, m, cache->input, sr.solution, regCircuit, weight);
    if (std::string why = extensionsAfter(ctx, states, sr.solution, *sol); !why.empty()) return fail(why);
    sol->extra[kFingerprintTag] = encodeFingerprint(plan.fp, plan.minAngle, plan.smart);
    if (plan.hints) sol->extra[kHintsTag] = encode_hints(*plan.hints);
    sol->prepare();
    out.solution = std::move(sol);
    return out;
}

}  // namespace

AnalyzeOutcome analyze(model::Document& doc, const std::string& previous) {
    bool hinted = false;
    AnalyzeOutcome out = analyzeWith(doc, previous, true, nullptr, &hinted);
    if (out.solution || !hinted) return out;
    // The solve failed on the refined mesh: this solve on the drawing's own mesh.
    AnalyzeOutcome plain = analyzeWith(doc, previous, false, nullptr, nullptr);
    if (!plain.solution) return out;
    plain.warnings.push_back("the mesh refined where the drawing's reference field asked could not be used (" + out.error +
                             "); this solve uses the drawing's own mesh");
    return plain;
}

AnalyzeOutcome analyze_unrefined(model::Document& doc, BandReach* band) {
    return analyzeWith(doc, {}, false, band, nullptr);
}

}  // namespace fem::solve
