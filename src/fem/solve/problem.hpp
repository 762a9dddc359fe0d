#pragma once
// Planar magnetostatic problem for A_z on first-order triangles, in the form the solver
// takes it: a mesh (drawing units), per-region material and sources, and constraints.
#include <string>
#include <vector>

#include "fem/mesh/mesh.hpp"
#include "fem/solve/bh_curve.hpp"

namespace fem::solve {

struct Material {
    bool nonlinear = false;
    double muX = 1, muY = 1;  // relative, effective (lamination already applied) when linear
    BHCurve curve;            // effective curve when nonlinear (for magnets: the shifted curve)
    double hc = 0;            // coercivity, A/m
    double sigma = 0;         // S/m
};

struct RegionLoad {
    int material = -1;      // index into Problem::materials; -1 is air
    double magDirDeg = 0;   // magnetisation direction, degrees ccw from +x
    double jz = 0;          // source current density, A/m^2
};

struct FixedNode {
    int node = 0;
    double value = 0;  // A in Wb/m
};

// A_slave = sign * A_master.
struct NodeLink {
    int slave = 0;
    int master = 0;
    double sign = 1;
};

// A symmetric linear block added to the global system over a set of mesh nodes:
// residual += matrix * A[nodes] - rhs, Jacobian += matrix. The air-gap band uses it.
// The node list (and so the matrix pattern) should stay the same across solves that
// reuse the factorisation; the values may change freely.
struct CouplingBlock {
    std::vector<int> nodes;
    std::vector<double> matrix;  // nodes.size()^2, row-major, SI (A/m per Wb/m, full depth-free)
    std::vector<double> rhs;     // nodes.size() or empty
};

// One entry of a symmetric coupling between two mesh nodes: the same as a CouplingBlock over
// {i, j} with the matrix {0, v; v, 0}, or over {i} with {v} where i == j, without a block's
// storage (the air-gap band adds tens of thousands of them to every solve).
struct CouplingEntry {
    int i = 0, j = 0;
    double v = 0;
};

struct Problem {
    const mesh::Mesh* mesh = nullptr;
    double unitToMetre = 1e-3;
    std::vector<Material> materials;
    std::vector<RegionLoad> regions;  // one per mesh region
    std::vector<FixedNode> fixed;
    std::vector<NodeLink> links;
    std::vector<CouplingBlock> couplings;
    std::vector<CouplingEntry> couplingEntries;  // added after the blocks
    double precision = 1e-8;
    int maxIterations = 60;
    // Per element: the relative permeability that stands for a nonlinear material's curve
    // (a frozen-permeability solve); empty, or an entry not above 0, keeps the curve.
    std::vector<double> frozenMu;
};

struct Solution {
    std::vector<double> a;                  // nodal A_z, Wb/m
    std::vector<double> bx, by;             // per element, T
    std::vector<double> hx, hy;             // per element, A/m
    std::vector<double> muX, muY;           // per element, relative (secant for nonlinear)
    std::vector<double> energy;             // per element, stored energy density J/m^3
    int iterations = 0;                     // Newton iterations
    int factorizations = 0;                 // numeric factorisations among them
    double residual = 0;                    // relative residual at the end
};

struct SolveResult {
    bool ok = false;
    std::string error;
    std::vector<std::string> warnings;
    Solution solution;
};

}  // namespace fem::solve

#include <complex>

namespace fem::solve {

// Time-harmonic data (peak phasors, e^{jwt}): the problem is linear. Conductors carry
// J = Jsrc + sigma (-jw A + u_g) where u_g = jw phi_g is the applied field of their
// group; each group's total current is imposed (one unknown phi_g per group).
struct HarmonicData {
    double omega = 0;
    std::vector<std::complex<double>> nuX, nuY;  // per element reluctivity, m/H (complex for laminations)
    std::vector<std::complex<double>> jz;        // per region source current density, A/m^2
    std::vector<double> sigma;                   // per region conductivity carrying induced current, S/m (0: none)
    std::vector<int> group;                      // per region conductor group, -1: none
    std::vector<std::complex<double>> groupCurrent;  // imposed total current per group, A
};

struct HarmonicSolution {
    std::vector<std::complex<double>> a;    // nodal A_z, Wb/m
    std::vector<std::complex<double>> phi;  // per group, Wb/m (u_g = jw phi_g)
};

}  // namespace fem::solve
