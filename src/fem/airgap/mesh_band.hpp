#pragma once
// The air-gap band of a meshed model: finds the two circles that carry one air-gap boundary,
// checks them, and couples their mesh nodes through a SlidingBand. Angles here are the
// boundary's inner/outer angle properties, in degrees.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "fem/airgap/band.hpp"

namespace fem::airgap {

struct BandMeshInput {
    std::string name;                          // boundary name, for error texts
    bool antiperiodic = false;                 // format 7
    std::span<const double> x, y;              // mesh node coordinates, drawing units
    std::span<const std::array<int, 3>> tris;  // mesh elements
    std::span<const int> elemGroup;            // group of each element's region label (or empty)
    std::vector<std::array<int, 2>> edges;     // mesh edges that carry this boundary
    double unitToMetre = 1e-3;
    double depth = 1;                          // m
    int harmonics = 0;                         // 0 = automatic
};

// Node at the far end of a sector band that is the image of a node at the near end:
// A[image] = sign * A[node]. Empty for full circles.
struct BandImage {
    int image = 0;
    int node = 0;
    double sign = 1;
};

class MeshBand {
public:
    // Throws std::invalid_argument naming the boundary when the edges are not two concentric
    // circles (full, or two arcs over the same sector) about the origin around an unmeshed ring.
    explicit MeshBand(const BandMeshInput& in);

    // Mesh nodes of the coupling block: the inner circle's, then the outer circle's.
    const std::vector<int>& nodes() const { return nodes_; }
    int num_inner() const { return band_.num_inner(); }
    // Dense coupling matrix over nodes(), per metre of depth.
    void stiffness(double inner_deg, double outer_deg, std::vector<double>& k) const;
    // Windowed coupling over nodes() for the solver (SlidingBand::coupling with its default
    // bin), so the pattern stays the same over two node spacings of turn.
    std::vector<MatrixEntry> coupling(double inner_deg, double outer_deg, double rel_tol) const;
    // Ring field from the nodal potentials of the whole mesh.
    BandField field(std::span<const double> a, double inner_deg, double outer_deg) const;
    // Torque on the rotor side (counter-clockwise positive, N*m for the depth).
    double rotor_torque(const BandField& f) const { return rotor_outer_ ? -f.torque_inner() : f.torque_inner(); }

    bool rotor_outer() const { return rotor_outer_; }
    double r_inner() const { return band_.spec().r_inner; }   // m
    double r_outer() const { return band_.spec().r_outer; }   // m
    double sector() const { return sector_; }                 // rad
    const std::vector<BandImage>& images() const { return images_; }
    const SlidingBand& band() const { return band_; }
    // Takes over the other band's prepared blocks when both lie on the same circles.
    void reuse(const MeshBand& other) { band_.share_blocks(other.band_); }

private:
    struct Built;
    explicit MeshBand(Built&& b);
    SlidingBand band_;
    std::vector<int> nodes_;
    std::vector<BandImage> images_;
    bool rotor_outer_ = false;
    double sector_ = 0;
};

bool is_rotor_group(int group);

}  // namespace fem::airgap
