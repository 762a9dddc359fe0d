// The time-harmonic problem on the static one's mesh and regions: its sources, its element
// permeabilities (frozen from a previous solution, laminations with their sheets' eddy
// currents), the frequencies refused, the solve and the complex solution stored.
#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "fem/solve/analyze_parts.hpp"
#include "fem/solve/bh_curve.hpp"
#include "fem/text/excerpt.hpp"
#include "fem/text/number_text.hpp"

namespace fem::solve::detail {

namespace {

using cplx = std::complex<double>;

bool laminated_steel(const model::Material& m) {
    return m.lam_type <= 2 && (m.lam_d > 0 || (m.lam_fill > 0 && m.lam_fill < 1));
}

// Relative permeability of a laminated stack with in-plane eddy currents in its sheets:
// each sheet of thickness d sees mu tanh(kd/2)/(kd/2), k = (1+j)/delta; the stack mixes
// that with the non-magnetic fill.
cplx lamination_mu(double muIron, double fill, double dMetre, double sigma, double omega) {
    if (!(dMetre > 0) || !(sigma > 0) || !(muIron > 0)) return fill * muIron + (1 - fill);
    const double delta = std::sqrt(2 / (omega * kMu0 * muIron * sigma));
    const cplx z = cplx(1, 1) / delta * (dMetre / 2);
    const cplx f = std::abs(z) < 1e-6 ? cplx(1) - z * z / 3.0 : std::tanh(z) / z;
    return fill * muIron * f + (1 - fill);
}

// The time-harmonic sources: each region's imposed current density (the material's own,
// stranded or parallel circuits' share), and the groups of solid and free conductors that
// carry induced current. "" or why the problem is not solved.
std::string harmonic_sources(const model::Document& doc, const Problem& p, const mesh::Mesh& m,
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
        const bool lam = laminated_steel(dm);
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

// Element permeabilities of the time-harmonic problem: linear materials their own, nonlinear
// ones frozen from the previous static solution (secant), or their initial permeability
// without one; laminations with their sheets' eddy currents.
void harmonic_reluctivities(const Problem& p, const mesh::Mesh& m, const std::vector<const model::Material*>& docMat,
                           const post::Solution* prev, bool same_geometry, HarmonicData& h,
                           std::vector<std::string>& warnings) {
    const double omega = h.omega;
    const std::size_t ne = m.tris.size();
    std::vector<double> frozen;
    if (prev)
        frozen = previous_mu(*prev, m, same_geometry, [&](std::size_t e) { return nonlinear_of(p, m, e) != nullptr; },
                             "their initial permeability", warnings);
    else
        for (std::size_t e = 0; e < ne; ++e)
            if (nonlinear_of(p, m, e)) {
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
        const bool lamEddy = laminated_steel(dm) && dm.lam_d > 0 && dm.cduct > 0;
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
                mux = muy = lamination_mu(iron, fill, dm.lam_d * 1e-3, dm.cduct * 1e6, omega);
            } else {
                mux = muy = mu;
            }
        } else if (lamEddy) {
            mux = lamination_mu(dm.mu_x, fill, dm.lam_d * 1e-3, dm.cduct * 1e6, omega);
            muy = lamination_mu(dm.mu_y, fill, dm.lam_d * 1e-3, dm.cduct * 1e6, omega);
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
std::shared_ptr<post::Solution> store_harmonic(const model::Document& doc, const Problem& p, const mesh::Mesh& m,
                                              const mesh::MeshInput& in, const HarmonicData& h, const HarmonicSolution& hs,
                                              const std::vector<const model::Circuit*>& regCircuit,
                                              const std::map<int, double>& weight) {
    const double unit = p.unitToMetre, omega = h.omega;
    const std::size_t nr = m.regions.size(), ne = m.tris.size();
    auto sol = new_solution(doc, p, m, in, regCircuit);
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
    const auto blocks = circuit_blocks(regCircuit);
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
std::string refuse_frequency(const model::Document& doc, const Problem& p, const mesh::Mesh& m, const HarmonicData& h) {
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
           text::excerpt(doc.labels[m.regions[r].seed].material) + "\" around " + text::point(m.regions[r].inside.x, m.regions[r].inside.y) +
           " (about " + text::general(depth, 3) + " mm) is so small against its elements (about " +
           text::general(std::sqrt(areaM) / unit, 3) + " mm) that the field's own terms round away";
}

}  // namespace

std::string analyze_harmonic(model::Document& doc, Problem& p, const mesh::Mesh& m, const post::Solution* prev,
                            bool same_geometry, const std::vector<const model::Circuit*>& regCircuit,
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
    h.omega = 2 * std::numbers::pi * doc.problem.frequency;
    if (std::string why = harmonic_sources(doc, p, m, docMat, regCircuit, weight, h); !why.empty()) return why;
    harmonic_reluctivities(p, m, docMat, prev, same_geometry, h, out.warnings);
    if (std::string why = refuse_frequency(doc, p, m, h); !why.empty()) return why;

    auto cache = std::dynamic_pointer_cast<Cache>(doc.solver_data);
    HarmonicSolution hs;
    std::string error;
    if (!cache->harmonic_solver.solve(p, h, hs, error)) return error;

    auto sol = store_harmonic(doc, p, m, ctx.input, h, hs, regCircuit, weight);
    Solution real;  // extensions see the real part
    real.a = sol->a;
    if (std::string why = extensions_after(ctx, states, real, *sol); !why.empty()) return why;
    out.solution = std::move(sol);
    return {};
}

}  // namespace fem::solve::detail
