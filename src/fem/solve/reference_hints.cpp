#include "fem/solve/reference_hints.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "fem/io/fem_file.hpp"
#include "fem/solve/analyze.hpp"
#include "fem/solve/error_hints.hpp"

namespace fem::solve {
namespace {

// The worst elements holding this share of the estimated error are asked for this share of
// their size.
constexpr double kAdaptShare = 0.4;
constexpr double kAdaptShrink = 0.5;

}  // namespace

model::Document reference_drawing(const model::Document& doc, double minAngleDeg) {
    model::Document ref;
    ref.nodes = doc.nodes;
    ref.segments = doc.segments;
    ref.arcs = doc.arcs;
    ref.labels = doc.labels;
    ref.materials = doc.materials;
    ref.boundaries = doc.boundaries;
    ref.circuits = doc.circuits;
    ref.problem = doc.problem;
    ref.object_limit = doc.object_limit;
    for (auto& n : ref.nodes) n.selected = false;
    for (auto& s : ref.segments) s.selected = false;
    for (auto& a : ref.arcs) a.selected = false;
    for (auto& l : ref.labels) l.selected = false;
    for (auto& c : ref.circuits) c.current = 0;
    for (auto& m : ref.materials) m.j = 0;
    for (auto& b : ref.boundaries)
        if (b.format == 6 || b.format == 7) b.inner_angle = b.outer_angle = 0;
    // The field of magnets in a plane does not depend on the depth, nor on what file a
    // time-harmonic model would read.
    ref.problem.depth = 1;
    ref.problem.frequency = 0;
    ref.problem.previous.clear();
    ref.problem.previous_type = 0;
    ref.problem.minangle = minAngleDeg;
    ref.problem.smartmesh = false;
    return ref;
}

namespace {

// The flux density at which a B-H curve's secant permeability is largest: where its iron
// begins to saturate (0 for a linear material).
double kneeOf(const model::Material& m) {
    double knee = 0, best = 0;
    for (const auto& p : m.bh)
        if (p.h > 0 && p.b / p.h > best) best = p.b / p.h, knee = p.b;
    return knee;
}

// The root mean square over the nonlinear iron, by area, of each element's flux density over
// its curve's knee (0 without nonlinear iron).
double ironLevel(const post::Solution& s, const model::Document& ref) {
    std::vector<double> knee(s.regions.size(), 0);
    for (std::size_t r = 0; r < s.regions.size(); ++r)
        if (const model::Material* m = s.regions[r].labelled ? ref.find_material(s.regions[r].material) : nullptr)
            knee[r] = m->nonlinear() ? kneeOf(*m) : 0;
    double sum = 0, area = 0;
    for (std::size_t e = 0; e < s.tris.size(); ++e) {
        const double k = knee[static_cast<std::size_t>(s.elemRegion[e])];
        if (!(k > 0)) continue;
        sum += s.area[e] * (s.bx[e] * s.bx[e] + s.by[e] * s.by[e]) / (k * k);
        area += s.area[e];
    }
    return area > 0 ? std::sqrt(sum / area) : 0;
}

// Per circuit, the turns it drives through the drawing at one ampere (a parallel circuit: one).
std::vector<double> ampereTurns(const model::Document& ref) {
    std::vector<double> turns(ref.circuits.size(), 0);
    for (const auto& l : ref.labels) {
        if (l.no_mesh() || !ref.find_material(l.material)) continue;
        for (std::size_t c = 0; c < ref.circuits.size(); ++c)
            if (ref.circuits[c].name == l.circuit)
                turns[c] = ref.circuits[c].type == 0 ? 1 : turns[c] + std::fabs(static_cast<double>(l.turns));
    }
    return turns;
}

}  // namespace

ReferenceHints reference_hints(const model::Document& doc, double minAngleDeg) {
    model::Document ref = reference_drawing(doc, minAngleDeg);
    ReferenceHints out;
    out.key = io::write_fem(ref);
    out.hints = recall_hints(out.key);
    if (!out.hints) {
        bool magnets = false;
        for (const auto& l : ref.labels)
            if (const model::Material* m = l.no_mesh() ? nullptr : ref.find_material(l.material)) magnets = magnets || m->h_c != 0;
        // The field of the magnets. Without any, that of each winding alone, the errors summed
        // (the mean error over currents drawn independently, as the fields add): the circuits
        // that drive at least a tenth of the most turns (a cage's bars add a hundredth of the
        // error of a phase of many turns, or less), all at the current that brings the iron
        // of the strongest to the knees of its curves, where a machine works.
        std::vector<std::size_t> windings;
        if (!magnets) {
            const std::vector<double> turns = ampereTurns(ref);
            const double most = turns.empty() ? 0 : *std::max_element(turns.begin(), turns.end());
            for (std::size_t c = 0; c < turns.size() && most > 0; ++c)
                if (turns[c] >= 0.1 * most) windings.push_back(c);
        }
        BandReach band;
        auto solve = [&](std::size_t k, double amps) -> std::shared_ptr<post::Solution> {
            for (auto& c : ref.circuits) c.current = 0;
            if (!windings.empty()) ref.circuits[windings[k]].current = amps;
            return analyze_unrefined(ref, &band).solution;
        };
        const std::size_t fields = std::max<std::size_t>(1, windings.size());
        double amps = 1;
        if (!windings.empty()) {
            double level = 0;
            for (std::size_t k = 0; k < fields; ++k)
                if (const auto s = solve(k, 1)) level = std::max(level, ironLevel(*s, ref));
            if (level > 0) amps = 1 / level;
        }
        std::shared_ptr<post::Solution> last;
        std::vector<double> sum;
        for (std::size_t k = 0; k < fields; ++k) {
            const auto s = solve(k, amps);
            const std::vector<double> errors = s ? element_errors(*s) : std::vector<double>{};
            if (!s || errors.size() != s->tris.size() || (last && s->tris != last->tris)) {
                last = nullptr;
                break;
            }
            sum.resize(errors.size(), 0.0);
            for (std::size_t e = 0; e < errors.size(); ++e) sum[e] += errors[e];
            last = s;
        }
        std::vector<mesh::SizeHint> found;
        if (last) found = error_hints(*last, sum, kAdaptShare, kAdaptShrink, band);
        out.hints = remember_hints(out.key, std::move(found));
    }
    if (out.hints->empty()) out.hints = nullptr;
    return out;
}

void refuse_reference_hints(const std::string& key) { replace_hints(key, {}); }

}  // namespace fem::solve
