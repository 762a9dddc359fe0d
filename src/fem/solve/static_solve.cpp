// The magnetostatic problem on a mesh: its materials, each region's material, magnetisation
// and current, the boundaries and periodic links; and the static solution stored with each
// circuit's flux linkage.
#include <algorithm>
#include <map>
#include <set>

#include "fem/solve/analyze_parts.hpp"
#include "fem/solve/bh_curve.hpp"
#include "fem/text/excerpt.hpp"

namespace fem::solve::detail {

// Inverts the region-to-circuit list into the region indices of each circuit, in ascending order.
// Regions without a circuit are left out, so a block list is never empty. Keys are addresses
// inside the document, which must outlive the map.
std::map<const model::Circuit*, std::vector<int>> circuit_blocks(const std::vector<const model::Circuit*>& regCircuit) {
    std::map<const model::Circuit*, std::vector<int>> blocks;
    for (std::size_t r = 0; r < regCircuit.size(); ++r)
        if (regCircuit[r]) blocks[regCircuit[r]].push_back(static_cast<int>(r));
    return blocks;
}

// Fills the parts of a stored solution that don't depend on the solved field. It reads material
// indices and conductivities from p, so problem_materials and problem_regions must have run first.
std::shared_ptr<post::Solution> new_solution(const model::Document& doc, const Problem& p, const mesh::Mesh& m,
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
        // A region no label seeded keeps its inside point, set above, but stays unlabelled with
        // its other fields at their defaults.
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

// Adds one solver material for each distinct name used by a meshed label and records its index in
// matIndex. An empty return means success; after an error text, p may be partly filled. Each such
// name must exist in the document, because the lookup result is dereferenced unchecked.
std::string problem_materials(const model::Document& doc, Problem& p, std::map<std::string, int>& matIndex,
                             std::vector<std::string>& warnings) {
    for (const auto& l : doc.labels) {
        if (l.no_mesh() || matIndex.count(l.material)) continue;
        const model::Material& dm = *doc.find_material(l.material);
        Material sm;
        sm.hc = dm.h_c;
        sm.sigma = dm.cduct * 1e6;
        // A fill factor counts only for lam_type 0 and strictly between 0 and 1; otherwise the
        // material is treated as solid.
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
            // Iron and gaps lie in parallel along the flux, so their permeabilities average by
            // share: fill 0.95 with mu_x 1000 gives 950 + 0.05 = 950.05.
            sm.muX = fill * dm.mu_x + (1 - fill);
            sm.muY = fill * dm.mu_y + (1 - fill);
        }
        // The index is the size before the push, so these two statements must keep their order.
        matIndex[l.material] = static_cast<int>(p.materials.size());
        p.materials.push_back(std::move(sm));
    }
    return {};
}

// Gives each region its material, magnetisation direction and current density, then spreads
// circuit currents over their blocks. The weight stored for each block is reused by store_static
// for flux linkage. matIndex must already come from problem_materials, since at() throws on a
// missing name.
std::string problem_regions(const model::Document& doc, const mesh::Mesh& m, const std::map<std::string, int>& matIndex,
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
            // insert reports true only for a new name, so several blocks naming the same undefined
            // circuit give one warning. They keep the current density of their material.
            if (warnedCircuits.insert(l.circuit).second)
                warnings.push_back("circuit \"" + text::excerpt(l.circuit) + "\" is not defined; its blocks carry no current");
            continue;
        }
        // Only the real part enters the current density below, so a static problem refuses an
        // imaginary part instead of dropping it.
        if (!harmonic && c->current.imag() != 0)
            return "circuit \"" + text::excerpt(c->name) + "\" has a complex current in a magnetostatic problem";
        regCircuit[r] = c;
    }
    for (auto& [c, regs] : circuit_blocks(regCircuit)) {
        const double I = c->current.real();
        if (c->type == 0) {
            // Blocks of a type 0 circuit share its current like parallel conductors, in proportion
            // to area times conductivity. Equal areas with conductivities 3 and 1 take 0.75 and
            // 0.25 of it. If no block conducts, area alone decides.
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
                // Here only the sign of the turns matters: it sets the direction of the current,
                // not its size.
                double sign = turns < 0 ? -1 : 1;
                weight[r] = sign * g;
                // Added to the material's own current density, not assigned over it. The area is
                // in mesh units, hence the squared conversion to square metres.
                p.regions[r].jz += sign * g * I / (m.regions[r].area * unit * unit);
            }
        } else {
            for (int r : regs) {
                int turns = doc.labels[m.regions[r].seed].turns;
                // Every turn carries the full current, so 100 turns at 2 A put 200 ampere-turns
                // into the block.
                weight[r] = turns;
                p.regions[r].jz += turns * I / (m.regions[r].area * unit * unit);
            }
        }
    }
    return {};
}

// Turns boundary properties into fixed node values and periodic links. edgeBoundary receives one
// name per input edge, in the same order, empty where none is set.
std::string problem_boundaries(const model::Document& doc, const Cache& cache, const std::vector<PeriodicPair>& pairs,
                              Problem& p, std::vector<std::string>& edgeBoundary) {
    const mesh::Mesh& m = cache.mesh.mesh;
    edgeBoundary.assign(cache.input.edges.size(), std::string());
    for (std::size_t e = 0; e < edgeBoundary.size(); ++e) {
        auto [kind, idx] = cache.edge_owner[e];
        edgeBoundary[e] = kind == 0 ? doc.segments[idx].boundary : doc.arcs[idx].boundary;
    }
    // Keyed by node because neighbouring edges share end nodes: each node is fixed once, and the
    // last value written wins.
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
                // The coordinates are in mesh units, not metres, so a1 and a2 are slopes per mesh
                // unit.
                fixed[n] = bp->a0 + bp->a1 * q.x + bp->a2 * q.y;
            }
        } else if (bp->format == 4 || bp->format == 5) {
            continue;  // linked below
        } else if (bp->format != 6 && bp->format != 7) {
            return "boundary \"" + text::excerpt(bn) + "\" has unsupported format " + std::to_string(bp->format);
        }
    }
    for (const auto& pp : pairs) {
        auto na = nodes_along(doc, m, cache.edge_owner, pp.a);
        auto nb = nodes_along(doc, m, cache.edge_owner, pp.b);
        // Nodes are paired by position, so a side that runs the other way must be flipped first.
        if (pp.reversed) std::reverse(nb.begin(), nb.end());
        for (std::size_t k = 0; k < na.size() && k < nb.size(); ++k) {
            int ma = na[k].second, sb = nb[k].second;
            if (ma == sb) {
                // Such a node would have to equal its own negative, which only zero satisfies;
                // this replaces any value a fixed boundary gave it.
                if (pp.anti) fixed[ma] = 0;  // a node on both sides of an anti-periodic pair
                continue;
            }
            p.links.push_back({sb, ma, pp.anti ? -1.0 : 1.0});
        }
    }
    for (const auto& [n, v] : fixed) p.fixed.push_back({n, v});
    return {};
}

// Copies the solved fields and adds each circuit's flux linkage. regCircuit and weight must come
// from the same problem_regions call, because weight.at throws for a block without an entry.
std::shared_ptr<post::Solution> store_static(const model::Document& doc, const Problem& p, const mesh::Mesh& m,
                                            const mesh::MeshInput& in, const Solution& s,
                                            const std::vector<const model::Circuit*>& regCircuit,
                                            const std::map<int, double>& weight) {
    const std::size_t nr = m.regions.size();
    auto sol = new_solution(doc, p, m, in, regCircuit);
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
        // The potential is linear in a triangle, so its integral is the area times the mean of the
        // corner values: area 2 with 1, 2 and 3 gives 4.
        intA[m.elemRegion[e]] += ar * (s.a[t[0]] + s.a[t[1]] + s.a[t[2]]) / 3;
    }
    const auto blocks = circuit_blocks(regCircuit);
    for (const auto& c : doc.circuits) {
        post::CircuitResult cr;
        cr.name = c.name;
        cr.current = c.current.real();
        // The lookup is by address, so c must stay a reference into the same document that
        // regCircuit points into.
        auto it = blocks.find(&c);
        if (it != blocks.end())
            for (int r : it->second) cr.fluxLinkage += weight.at(r) * sol->depth * intA[r] / m.regions[r].area;
        sol->circuits.push_back(cr);
    }
    return sol;
}

}  // namespace fem::solve::detail
