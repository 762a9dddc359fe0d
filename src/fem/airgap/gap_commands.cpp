#include "fem/airgap/gap_commands.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "fem/airgap/model_bands.hpp"
#include "fem/interp/command.hpp"
#include "fem/post/solution.hpp"
#include "fem/session.hpp"
#include "fem/solve/analyze.hpp"
#include "fem/text/excerpt.hpp"
#include "fem/text/number_text.hpp"

namespace fem::airgap {

const GapPost* gap_post(const post::Solution& sol) {
    if (!sol.gapCache) {
        auto it = sol.extra.find(kSectionTag);
        auto gp = std::make_shared<GapPost>();
        if (it != sol.extra.end()) *gp = GapPost(decode_bands(it->second), sol.a);
        sol.gapCache = gp;
    }
    const auto* gp = static_cast<const GapPost*>(sol.gapCache.get());
    return gp->empty() ? nullptr : gp;
}

double selected_ring_energy(const post::Solution& sol) {
    const GapPost* gp = gap_post(sol);
    if (!gp) return 0;
    double w = 0;
    for (const StoredBand& b : gp->bands()) {
        for (std::size_t r = 0; r < sol.regions.size() && r < sol.blockSelected.size(); ++r) {
            const post::RegionInfo& ri = sol.regions[r];
            if (!sol.blockSelected[r] || !ri.labelled || ri.material != "<No Mesh>") continue;
            const double rr = std::hypot(ri.x, ri.y) * sol.unitToMetre;
            if (rr > b.r_inner && rr < b.r_outer) {
                w += gp->field(b.name).energy();
                break;
            }
        }
    }
    return w;
}

double selected_band_torque(const post::Solution& sol) {
    const GapPost* gp = gap_post(sol);
    if (!gp) return 0;
    // the weight of the stress-tensor integral: 1 on the nodes of the selected blocks
    std::vector<char> g(sol.nodes.size(), 0);
    for (std::size_t e = 0; e < sol.tris.size(); ++e)
        if (sol.elemRegion[e] < static_cast<int>(sol.blockSelected.size()) && sol.blockSelected[sol.elemRegion[e]])
            for (int n : sol.tris[e]) g[n] = 1;
    auto share = [&](const std::vector<int>& nodes) {
        std::size_t on = 0;
        for (int n : nodes) on += n >= 0 && static_cast<std::size_t>(n) < g.size() && g[n];
        return on == 0 ? 0 : on == nodes.size() ? 1 : -1;
    };
    double t = 0;
    for (const StoredBand& b : gp->bands()) {
        const int in = share(b.inner_nodes), out = share(b.outer_nodes);
        // The weight falls across the ring from one circle to the other; with a weight of
        // the radius alone, the integral over the ring is the stress torque through it,
        // which is the same at every radius: the band's own torque.
        if (in == 1 && out == 0) t += gp->field(b.name).torque_inner();
        else if (in == 0 && out == 1) t -= gp->field(b.name).torque_inner();
    }
    return t;
}

namespace {

// Bands found by the analysis in progress on this thread, kept from before the solve to
// after it (one analysis runs on one thread from start to end).
thread_local std::vector<StoredBand> pending;
// Bands of recent analyses on this thread: a rotor step re-analyses the same mesh, and the
// band's angle-independent blocks are then taken over instead of being made again.
thread_local std::vector<MeshBand> recent;
// Entries k_ij below this fraction of sqrt(k_ii k_jj) are folded onto the diagonal.
constexpr double kCouplingTolerance = 1e-6;
// Limits of one band: unless its circles are evenly divided alike, its preparation holds dense
// blocks of the circles' nodes (memory grows with their square); even circles need rows only.
// The factorisation slows with the couplings kept between them (an unevenly divided circle
// couples far along the gap), and that limit grows with the mesh.
constexpr std::size_t kMaxEvenBandNodes = 200'000;   // on both circles together, even circles
constexpr std::size_t kMinCouplingLimit = 2'000'000;  // kept entries of one band, at least
constexpr std::size_t kCouplingsPerElement = 20;      // and at most this many per mesh element

// The bands of the last analysis on this thread and what they were found from: a rotor step
// re-analyses the same mesh, where walking the circles again finds the same bands (only
// their turns, taken from the model, differ).
struct FoundBands {
    std::vector<double> x, y;
    std::vector<std::array<int, 3>> tris;
    std::vector<int> group;
    std::vector<std::array<int, 2>> edges;
    std::vector<std::string> names;
    double unitToMetre = 0, depth = 0;
    std::vector<std::pair<std::string, int>> props;  // band boundaries: name, format
    std::vector<ModelBand> bands;
    bool valid = false;
};
thread_local FoundBands found;

void before_solve(solve::AnalyzeContext& ctx) {
    pending.clear();
    const mesh::Mesh& m = ctx.mesh;
    std::vector<double> x(m.nodes.size()), y(m.nodes.size());
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        x[i] = m.nodes[i].x;
        y[i] = m.nodes[i].y;
    }
    std::vector<int> group(m.tris.size(), 0);
    for (std::size_t e = 0; e < m.tris.size(); ++e) {
        int seed = m.regions[m.elemRegion[e]].seed;
        if (seed >= 0) group[e] = ctx.doc.labels[seed].group;
    }
    std::vector<std::array<int, 2>> edges;
    std::vector<std::string> names;
    for (const auto& ce : m.constrainedEdges) {
        if (ce.inputEdge < 0) continue;
        const std::string& bn = ctx.edgeBoundary[ce.inputEdge];
        if (bn.empty()) continue;
        edges.push_back({ce.n1, ce.n2});
        names.push_back(bn);
    }
    MeshView view{.x = x, .y = y, .tris = m.tris, .elemGroup = group, .edges = edges, .edgeBoundary = names,
                  .unitToMetre = ctx.problem.unitToMetre, .depth = ctx.doc.problem.depth * 1e-3};
    std::vector<std::pair<std::string, int>> props;
    for (const model::BoundaryProp& prop : ctx.doc.boundaries)
        if (is_band_format(prop.format)) props.emplace_back(prop.name, prop.format);
    std::vector<ModelBand> bands;
    if (found.valid && found.x == x && found.y == y && found.tris == m.tris && found.group == group &&
        found.edges == edges && found.names == names && found.unitToMetre == view.unitToMetre &&
        found.depth == view.depth && found.props == props) {
        bands = found.bands;
        for (ModelBand& b : bands) {
            const model::BoundaryProp* prop = ctx.doc.find_boundary(b.name);
            b.inner_deg = prop->inner_angle;
            b.outer_deg = prop->outer_angle;
        }
    } else {
        found.valid = false;
        try {
            bands = model_bands(ctx.doc, view);
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error(e.what());
        }
        found = {std::move(x), std::move(y), m.tris, std::move(group), std::move(edges), std::move(names),
                 view.unitToMetre, view.depth, std::move(props), bands, true};
    }
    for (const ModelBand& b : bands) {
        const bool dense = b.band.band().dense_blocks();
        const std::size_t limit = dense ? kMaxDenseBandNodes : kMaxEvenBandNodes;
        if (b.band.nodes().size() > limit)
            throw std::runtime_error("air-gap boundary \"" + text::excerpt(b.name) + "\" has " + std::to_string(b.band.nodes().size()) +
                                     " mesh nodes on its two circles; the limit is " + std::to_string(limit) +
                                     (dense ? " unless both circles are evenly divided into as many pieces" : "") +
                                     " (a coarser mesh beside the band, or longer arc pieces)");
    }
    for (ModelBand& b : bands) {
        for (const MeshBand& r : recent) b.band.reuse(r);
    }
    for (const ModelBand& b : bands) {
        // Windowed coupling: a coupling entry per kept pair and per diagonal. The kept pairs
        // depend on the turn only through its bin, so within a bin the solver keeps its
        // pattern and symbolic factorisation and only the values change.
        const auto& nodes = b.band.nodes();
        const std::vector<MatrixEntry> entries = b.band.coupling(b.inner_deg, b.outer_deg, kCouplingTolerance);
        const std::size_t limit = std::max(kMinCouplingLimit, kCouplingsPerElement * m.tris.size());
        if (entries.size() > limit)
            throw std::runtime_error("air-gap boundary \"" + text::excerpt(b.name) + "\" keeps " + std::to_string(entries.size()) +
                                     " couplings between its mesh nodes, more than the limit of " + std::to_string(limit) +
                                     " for this mesh; divide the band's circles evenly (arcs of equal pieces)");
        auto& out = ctx.problem.couplingEntries;
        out.reserve(out.size() + entries.size());
        for (const MatrixEntry& e : entries) out.push_back({nodes[e.i], nodes[e.j], e.v});
        for (const BandImage& im : b.band.images()) {
            bool linked = false;
            for (const auto& l : ctx.problem.links) linked = linked || l.slave == im.image;
            if (!linked) ctx.problem.links.push_back({im.image, im.node, im.sign});
        }
        pending.push_back(b.stored());
    }
    for (const ModelBand& b : bands) {
        recent.insert(recent.begin(), b.band);
        if (recent.size() > 4) recent.pop_back();
    }
}

void after_solve(solve::AnalyzeContext&, const solve::Solution&, post::Solution& sol) {
    if (!pending.empty()) sol.extra[kSectionTag] = encode_bands(pending);
    pending.clear();
}

}  // namespace
}  // namespace fem::airgap

namespace fem::interp {

namespace {

const airgap::GapPost& gap_of(Session& s, const std::string& name) {
    const auto* sol = dynamic_cast<const post::Solution*>(&s.post());
    if (sol && sol->harmonic()) throw CommandError("air-gap values of time-harmonic solutions are not available");
    const airgap::GapPost* gp = sol ? airgap::gap_post(*sol) : nullptr;
    if (!gp) throw CommandError("no air-gap boundary named \"" + text::excerpt(name) + "\" in the solution");
    gp->band(name);  // throws for an unknown name
    return *gp;
}

}  // namespace

void register_gap_commands() {
    solve::register_problem_extension({airgap::before_solve, airgap::after_solve});
    // The band's ring is a block without elements: its field energy (air, so also its
    // co-energy) joins the energy integrals when its label's block is selected, so the
    // co-energy of "all blocks" is the whole model's. And the stress-tensor torque (22)
    // finds no unselected elements where a selection ends at a band circle: the band's
    // torque stands in for the ring there.
    if (const Command* c = find_command("mo_blockintegral")) {
        Handler inner = c->handler;
        std::string signature = c->signature;
        register_command("mo_blockintegral", signature, [inner](Session& s, const Args& a) {
            std::string reply = inner(s, a);
            const int type = a.integer(0);
            if (type != 2 && type != 17 && type != 22) return reply;
            const auto* sol = dynamic_cast<const post::Solution*>(s.post_or_null());
            if (sol && sol->harmonic()) return reply;  // the ring's field is not summed for phasors
            const double ring = !sol ? 0.0
                                : type == 22 ? airgap::selected_band_torque(*sol)
                                             : airgap::selected_ring_energy(*sol);
            double v = 0;
            if (ring == 0 || reply.size() < 3 || reply.front() != '[' || reply.back() != ']' ||
                !text::parse(std::string_view(reply).substr(1, reply.size() - 2), v))
                return reply;
            return format_list({v + ring});
        });
    }
    register_command("mo_gapintegral", "ti", [](Session& s, const Args& a) {
        if (a.integer(1) != 0) throw CommandError("only integral type 0 (torque) is available");
        return format_list({gap_of(s, a.text(0)).torque(a.text(0))});
    });
    register_command("mo_getgapb", "tn", [](Session& s, const Args& a) {
        auto [br, bt] = gap_of(s, a.text(0)).gap_b(a.text(0), a.num(1));
        return format_list({br, bt});
    });
}

}  // namespace fem::interp
