#pragma once
// Sliding-band air-gap macro-element for A_z.
//
// The unmeshed ring r_inner < r < r_outer couples the nodes on its two circles through the
// exact Laplace solution of the ring, expanded in angular harmonics of the two boundary
// traces (first-order, piecewise linear between the nodes). Turning a side by an angle only
// multiplies that side's harmonics by a phase, so the meshes on the two sides need not match
// and the element's pattern (all band nodes coupled with each other) never changes.
// See README.md beside this file for the derivation and the conventions.
//
// Units: lengths in metres, angles in radians (counter-clockwise), A in Wb/m, B in T.
#include <cmath>
#include <complex>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <numbers>
#include <span>
#include <utility>
#include <vector>

namespace fem::airgap {

inline constexpr double kMu0 = 4e-7 * std::numbers::pi;

// A band angle given in degrees, in radians: reduced modulo a turn first, on the degrees,
// where the remainder is exact, so that 2e15 whole turns are no turn at all.
inline double band_radians(double deg) { return std::fmod(deg, 360.0) * std::numbers::pi / 180; }
// Nodes on both circles of a band whose preparation is dense (see SlidingBand::dense_blocks):
// memory grows with their square.
inline constexpr std::size_t kMaxDenseBandNodes = 8000;

struct BandSpec {
    double r_inner = 0;          // radius of the inner band circle
    double r_outer = 0;          // radius of the outer band circle
    double depth = 1;            // axial length, multiplies energy and torque
    double sector = 0;           // angular span modelled; 0 or 2*pi means the full circle
    bool antiperiodic = false;   // A(phi + sector) = -A(phi) instead of +A(phi)
    int harmonics = 0;           // number of harmonics kept; 0 = as many as nodes on the finer side
    bool uniform_shortcut = true;  // use the circulant form when both sides are evenly spaced
};

// Field of the ring for one solution: harmonics of both traces in the fixed (stator) frame.
class BandField {
public:
    // Torque on everything inside the ring (the inner side), counter-clockwise positive,
    // N*m for the depth. The outer side carries the opposite torque.
    double torque_inner() const;
    // Magnetic energy stored in the ring for the depth, J.
    double energy() const;
    // [Br, Bt] at radius r (inside the ring) and fixed-frame angle psi; Br outward,
    // Bt counter-clockwise.
    std::pair<double, double> b_at(double r, double psi) const;
    // [Br, Bt] at the mid radius; uses coefficients prepared once per solution.
    std::pair<double, double> gap_b(double psi) const;
    // A_z at radius r and fixed-frame angle psi.
    double potential(double r, double psi) const;

    double r_inner() const { return r1_; }
    double r_outer() const { return r2_; }
    double r_mid() const { return 0.5 * (r1_ + r2_); }

private:
    friend class SlidingBand;
    double r1_ = 0, r2_ = 0, L_ = 0, depth_ = 1, sector_ = 0;
    double nu_step_ = 0, nu_first_ = 0;   // nu_k = nu_first_ + k * nu_step_
    double a0_ = 0, b0_ = 0;              // mean values (periodic only)
    std::vector<double> nu_;
    std::vector<std::complex<double>> a_, b_;    // inner / outer trace harmonics
    std::vector<std::complex<double>> br_mid_, bt_mid_;
    double bt0_mid_ = 0;
};

// One entry of a symmetric matrix (i <= j).
struct MatrixEntry {
    int i = 0, j = 0;
    double v = 0;
};

class SlidingBand {
public:
    // inner_angles / outer_angles: drawn-frame angles of the distinct nodes on each circle,
    // in any order, all within one period (spread below the sector). Local unknowns are the
    // inner nodes in the given order, then the outer nodes in the given order.
    SlidingBand(const BandSpec& spec, std::vector<double> inner_angles,
                std::vector<double> outer_angles);

    int num_inner() const { return static_cast<int>(in_.angle.size()); }
    int num_outer() const { return static_cast<int>(out_.angle.size()); }
    int size() const { return num_inner() + num_outer(); }
    int harmonics() const { return static_cast<int>(nu_.size()); }
    const BandSpec& spec() const { return spec_; }
    const std::vector<double>& inner_angles() const { return in_.angle; }   // as given
    const std::vector<double>& outer_angles() const { return out_.angle; }

    // Dense symmetric stiffness per metre of depth (reluctivity of air included), row-major
    // size() x size(), for the inner side turned by theta_inner and the outer side by
    // theta_outer. Only the inner-outer blocks depend on the angles.
    void stiffness(double theta_inner, double theta_outer, std::vector<double>& k) const;

    // The matrix above in windowed form for the solver: as a dense block it would make a
    // sparse Cholesky factorisation very slow, and it decays quickly away from nodes facing
    // each other (over a few ring thicknesses). Entries i <= j in local order, in a pattern
    // that depends on the turn only through its bin. Same-side entries k_ij are kept when
    // above rel_tol sqrt(k_ii k_jj) (they do not depend on the turn). The relative
    // turn is rounded to a multiple of `bin` radians, and an inner-outer pair is kept when
    // the two nodes are within reach() + bin/2 of facing each other at that rounded turn,
    // so every turn of one bin keeps the same pairs, every entry above rel_tol among them.
    // Dropped entries are moved onto the two diagonals (row sums kept, so the constant null
    // vector stays exact); the result is exactly symmetric. bin <= 0: no rounding.
    std::vector<MatrixEntry> coupling(double theta_inner, double theta_outer, double rel_tol, double bin) const;
    // Angular distance (radians) within which inner-outer entries exceed rel_tol
    // sqrt(k_ii k_jj), with one node spacing of margin; from the matrix at zero turn.
    double reach(double rel_tol) const;
    // Whether preparing the band holds matrices of the square of its node count: anti-periodic
    // bands and circles that are not evenly divided alike do; two evenly spaced circles of the
    // same count need rows only (their blocks are circulant).
    bool dense_blocks() const {
        return spec_.antiperiodic || !in_.uniform || !out_.uniform || num_inner() != num_outer();
    }
    // The bin the solver uses: two node spacings of the coarser circle, so a sweep in small
    // steps redoes the symbolic factorisation once per two node spacings of turn.
    double default_bin() const;

    // Another band over the same circles (same spec and node angles) may lend its
    // angle-independent blocks, so a new analysis of an unchanged mesh does not redo them.
    bool same_geometry(const SlidingBand& o) const;
    void share_blocks(const SlidingBand& o) {
        if (same_geometry(o)) self_ = o.self_;
    }

    // Harmonics of the ring field for nodal potentials (local order) at the given turns.
    BandField field(std::span<const double> a_inner, std::span<const double> a_outer,
                    double theta_inner, double theta_outer) const;

private:
    struct Side {
        std::vector<double> angle;     // as given
        std::vector<int> order;        // sorted position -> given index
        std::vector<double> sorted;    // sorted angles
        bool uniform = false;
        double step = 0;
    };
    void prepare_side(Side& s, std::vector<double> angles) const;
    // Harmonic coefficient of node (sorted position m) for harmonic k, unrotated.
    std::complex<double> coeff(const Side& s, int k, int m) const;
    double mean_coeff(const Side& s, int m) const;
    std::vector<std::complex<double>> trace_harmonics(const Side& s, std::span<const double> a,
                                                      double theta, double* mean) const;
    struct SideBlock;
    void self_block(const Side& s, SideBlock& blk) const;
    void prepare_blocks() const;  // the angle-independent blocks, once
    std::vector<double> uniform_cross(double dtheta, double mean_w) const;
    std::vector<double> cross_block(double dtheta) const;  // inner-outer block, sorted order

    BandSpec spec_;
    double sector_ = 0, L_ = 0;
    Side in_, out_;
    std::vector<double> nu_, w_self_, w_cross_;
    // Angle-independent blocks (sorted order), made on the first stiffness() call so that a
    // band built only to evaluate fields stays cheap.
    struct Kernel;
    Kernel kernel(const std::vector<double>& w) const;
    std::vector<double> sandwich(const Side& a, const std::function<void(int, double*)>& g_row, const Side& b) const;
    struct SelfBlocks;
    std::shared_ptr<SelfBlocks> self_;
};

}  // namespace fem::airgap
