// Couples the air-gap bands of a model into the solve and stores them in the solution.
#include <set>

#include "fem/airgap/model_bands.hpp"
#include "fem/solve/analyze.hpp"

namespace fem::solve {

namespace {

// Carries the bands from before() to after() through ctx.state, so the ones stored with the
// solution are those whose stiffness went into the solve.
struct BandState {
    std::vector<airgap::ModelBand> bands;
};

void before(AnalyzeContext& ctx) {
    const mesh::Mesh& m = ctx.mesh;
    std::vector<double> x(m.nodes.size()), y(m.nodes.size());
    for (std::size_t n = 0; n < m.nodes.size(); ++n) {
        x[n] = m.nodes[n].x;
        y[n] = m.nodes[n].y;
    }
    std::vector<int> group(m.tris.size(), 0);
    for (std::size_t e = 0; e < m.tris.size(); ++e) {
        // A region with a negative seed belongs to no label, and its elements then get group 0.
        int seed = m.regions[m.elemRegion[e]].seed;
        group[e] = seed >= 0 ? ctx.doc.labels[seed].group : 0;
    }
    std::vector<std::array<int, 2>> edges;
    std::vector<std::string> names;
    for (const auto& ce : m.constrainedEdges) {
        edges.push_back({ce.n1, ce.n2});
        names.push_back(ce.inputEdge >= 0 ? ctx.edgeBoundary[ce.inputEdge] : std::string());
    }
    airgap::MeshView view;
    view.x = x;
    view.y = y;
    view.tris = m.tris;
    view.elemGroup = group;
    view.edges = edges;
    view.edgeBoundary = names;
    view.unitToMetre = ctx.problem.unitToMetre;
    view.depth = ctx.doc.problem.depth * 1e-3;
    auto state = std::make_shared<BandState>();
    state->bands = airgap::model_bands(ctx.doc, view);
    // Leaving ctx.state unset here is what after() reads as a model without bands.
    if (state->bands.empty()) return;
    // Nodes that already depend on a master before the bands are added. number_dofs() lets the
    // last link of a slave win, so a band's link for such a node would replace the existing one;
    // it is skipped instead. The set is filled once, ahead of the loop, and does not grow with the
    // links pushed there.
    std::set<int> slaves;
    for (const auto& l : ctx.problem.links) slaves.insert(l.slave);
    for (const auto& b : state->bands) {
        CouplingBlock c;
        c.nodes = b.band.nodes();
        b.stiffness(c.matrix);
        ctx.problem.couplings.push_back(std::move(c));
        for (const auto& im : b.band.images())
            if (!slaves.count(im.image)) ctx.problem.links.push_back({im.image, im.node, im.sign});
    }
    ctx.state = state;
}

void after(AnalyzeContext& ctx, const Solution&, post::Solution& sol) {
    auto state = std::static_pointer_cast<BandState>(ctx.state);
    // A null state means before() found no bands, and the solution then gets no band section.
    if (!state || state->bands.empty()) return;
    std::vector<airgap::StoredBand> stored;
    for (const auto& b : state->bands) stored.push_back(b.stored());
    sol.extra[airgap::kSectionTag] = airgap::encode_bands(stored);
}

}  // namespace

void register_band_extension() { register_problem_extension({before, after}); }

}  // namespace fem::solve
