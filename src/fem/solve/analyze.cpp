// mi_analyze's work in order: the refusals before meshing, the frozen-permeability solution,
// the mesh, the problem on it, the extensions, the solve (static here, time-harmonic in
// harmonic_assembly.cpp) and the solution stored.
#include "fem/solve/analyze.hpp"

#include <algorithm>

#include "fem/solve/analyze_parts.hpp"
#include "fem/solve/hint_store.hpp"
#include "fem/solve/said_once.hpp"

namespace fem::solve {

namespace {

std::vector<ProblemExtension>& extensions() {
    static std::vector<ProblemExtension> list;
    return list;
}

}  // namespace

void register_problem_extension(ProblemExtension ext) { extensions().push_back(std::move(ext)); }

namespace detail {

std::string extensions_before(AnalyzeContext& ctx, std::vector<std::shared_ptr<void>>& states) {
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

std::string extensions_after(AnalyzeContext& ctx, const std::vector<std::shared_ptr<void>>& states, const Solution& s,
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

}  // namespace detail

namespace {

using namespace detail;

// `refine`: a static drawing without smart meshing is meshed with its reference hints
// (`hinted` tells whether it was); otherwise with none. `reach`: the band's neighbourhood
// on the mesh made. The steps: refusals before meshing, the frozen-permeability solution,
// the mesh, the problem on it, the solve and the solution stored.
AnalyzeOutcome analyze_with(model::Document& doc, const std::string& previous, bool refine, BandReach* reach,
                           bool* hinted) {
    AnalyzeOutcome out;
    auto fail = [&](std::string msg) {
        out.error = std::move(msg);
        out.solution.reset();
        return out;
    };
    if (std::string why = refuse_before_meshing(doc); !why.empty()) return fail(why);
    const bool harmonic = doc.problem.frequency > 0;

    auto cache = cache_of(doc);
    std::vector<PeriodicPair> pairs;
    try {
        pairs = periodic_pairs(doc);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    std::shared_ptr<post::Solution> prev;
    if (!previous.empty())
        if (std::string why = read_previous(*cache, previous, prev); !why.empty()) return fail(why);
    MeshPlan plan = plan_mesh(doc, *cache, prev.get(), refine, pairs);
    if (hinted) *hinted = plan.hints != nullptr && plan.hints == plan.reference.hints;
    if (std::string why = ensure_mesh(doc, *cache, pairs, plan, hinted, out.warnings); !why.empty()) return fail(why);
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
    if (std::string why = problem_materials(doc, p, matIndex, out.warnings); !why.empty()) return fail(why);
    std::vector<const model::Circuit*> regCircuit;
    std::map<int, double> weight;  // region -> share of the circuit current x sign (parallel)
    if (std::string why = problem_regions(doc, m, matIndex, harmonic, p, regCircuit, weight, out.warnings); !why.empty())
        return fail(why);
    std::vector<std::string> edgeBoundary;
    if (std::string why = problem_boundaries(doc, *cache, pairs, p, edgeBoundary); !why.empty()) return fail(why);
    AnalyzeContext ctx{doc, cache->input, m, edgeBoundary, cache->edge_owner, p, out.warnings, nullptr};
    std::vector<std::shared_ptr<void>> states;
    if (std::string why = extensions_before(ctx, states); !why.empty()) return fail(why);

    // Without a fixed value somewhere (a Dirichlet boundary, or an anti-periodic pair, which
    // pins A = 0 between its sides) A is only known up to a constant: the system is singular.
    const bool pinned = !p.fixed.empty() || std::any_of(p.links.begin(), p.links.end(), [](const NodeLink& l) { return l.sign < 0; });
    if (!pinned) return fail("no boundary fixes the vector potential; add an A = 0 boundary");

    if (harmonic) {
        if (std::string why = analyze_harmonic(doc, p, m, prev.get(), plan.same_geometry, regCircuit, weight, states, ctx, out);
            !why.empty())
            return fail(why);
        out.solution->extra[kFingerprintTag] = encode_fingerprint(plan.fp, plan.min_angle, plan.smart);
        out.solution->prepare();
        return out;
    }
    // Frozen permeability: the nonlinear materials keep the previous solution's secant
    // permeability element by element, and the problem is linear. A solve of the same
    // sources then gives that solution again, and the field splits into the parts of each
    // source (the magnets' alone, the currents' alone) at that operating point.
    if (prev)
        p.frozenMu = previous_mu(*prev, m, plan.same_geometry, [&](std::size_t e) { return nonlinear_of(p, m, e) != nullptr; },
                                 "their own B-H curves", out.warnings);
    SolveResult sr = cache->solver.solve(p);
    for (auto& w : sr.warnings) out.warnings.push_back(w);
    if (!sr.ok) return fail(sr.error);
    out.iterations = sr.solution.iterations;
    out.factorizations = sr.solution.factorizations;
    auto sol = store_static(doc, p, m, cache->input, sr.solution, regCircuit, weight);
    if (std::string why = extensions_after(ctx, states, sr.solution, *sol); !why.empty()) return fail(why);
    sol->extra[kFingerprintTag] = encode_fingerprint(plan.fp, plan.min_angle, plan.smart);
    if (plan.hints) sol->extra[kHintsTag] = encode_hints(*plan.hints);
    sol->prepare();
    out.solution = std::move(sol);
    return out;
}

}  // namespace

AnalyzeOutcome analyze(model::Document& doc, const std::string& previous) {
    bool hinted = false;
    AnalyzeOutcome out = analyze_with(doc, previous, true, nullptr, &hinted);
    if (out.solution || !hinted) return out;
    // The solve failed on the refined mesh: this solve on the drawing's own mesh.
    AnalyzeOutcome plain = analyze_with(doc, previous, false, nullptr, nullptr);
    if (!plain.solution) return out;
    plain.warnings.push_back("the mesh refined where the drawing's reference field asked could not be used (" + out.error +
                             "); this solve uses the drawing's own mesh");
    return plain;
}

AnalyzeOutcome analyze_unrefined(model::Document& doc, BandReach* band) {
    return analyze_with(doc, {}, false, band, nullptr);
}

}  // namespace fem::solve
