#pragma once
// What a solution keeps of its air-gap bands, and the answers built from it:
// - StoredBand: the band's circles (mesh nodes and drawn angles), radii, angles and rotor side,
//   enough to rebuild the ring field from the nodal potentials alone;
// - encode_bands / decode_bands: the payload of the solution file's band section;
// - GapPost: torque and gap field of every band of one solution, prepared once.
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fem/airgap/band.hpp"
#include "fem/airgap/mesh_band.hpp"

namespace fem::airgap {

struct StoredBand {
    std::string name;
    int format = 6;              // 6 periodic, 7 anti-periodic
    bool rotor_outer = false;
    double r_inner = 0, r_outer = 0;   // m
    double depth = 1;                  // m
    double sector = 0;                 // rad
    int harmonics = 0;
    double inner_deg = 0, outer_deg = 0;   // the band's angles at the solve
    std::vector<int> inner_nodes, outer_nodes;
    std::vector<double> inner_angles, outer_angles;   // drawn frame, rad
};

StoredBand store_band(const MeshBand& band, std::string name, int format, double inner_deg,
                      double outer_deg);

// Section tag of the solution file and its payload (little-endian binary, versioned).
inline constexpr const char* kSectionTag = "GAPB";
std::string encode_bands(const std::vector<StoredBand>& bands);
// Throws std::runtime_error for a damaged payload.
std::vector<StoredBand> decode_bands(std::string_view bytes);

class GapPost {
public:
    GapPost() = default;
    // a: nodal potentials of the whole mesh. Throws std::runtime_error when a stored node
    // is outside it.
    GapPost(std::vector<StoredBand> bands, std::span<const double> a);

    bool empty() const { return bands_.empty(); }
    const std::vector<StoredBand>& bands() const { return bands_; }
    // Throws std::invalid_argument when the solution has no air-gap boundary of that name.
    const StoredBand& band(std::string_view name) const;
    // Torque on the rotor side, counter-clockwise positive, N*m for the depth.
    double torque(std::string_view name) const;
    // [Br, Bt] at the band's mid radius at a fixed-frame angle in degrees.
    std::pair<double, double> gap_b(std::string_view name, double deg) const;
    const BandField& field(std::string_view name) const;

private:
    int index(std::string_view name) const;
    std::vector<StoredBand> bands_;
    std::vector<BandField> fields_;
};

}  // namespace fem::airgap
