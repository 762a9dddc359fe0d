#include "fem/solve/reference_hints.hpp"

#include <utility>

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

ReferenceHints reference_hints(const model::Document& doc, double minAngleDeg) {
    model::Document ref = reference_drawing(doc, minAngleDeg);
    ReferenceHints out;
    out.key = io::write_fem(ref);
    out.hints = recall_hints(out.key);
    if (!out.hints) {
        BandReach band;
        const AnalyzeOutcome solved = analyze_unrefined(ref, &band);
        std::vector<mesh::SizeHint> found;
        if (solved.solution) found = error_hints(*solved.solution, kAdaptShare, kAdaptShrink, band);
        out.hints = remember_hints(out.key, std::move(found));
    }
    if (out.hints->empty()) out.hints = nullptr;
    return out;
}

void refuse_reference_hints(const std::string& key) { replace_hints(key, {}); }

}  // namespace fem::solve
