#pragma once
// The air-gap bands of a model at mi_analyze: every boundary of format 6 (periodic) or 7
// (anti-periodic) that lies on mesh edges becomes one MeshBand, checked on the way.
#include <array>
#include <span>
#include <string>
#include <vector>

#include "fem/airgap/gap_store.hpp"
#include "fem/airgap/mesh_band.hpp"
#include "fem/model/document.hpp"

namespace fem::airgap {

struct MeshView {
    std::span<const double> x, y;               // node coordinates, drawing units
    std::span<const std::array<int, 3>> tris;
    std::span<const int> elemGroup;             // group of each element's label (0 unlabelled)
    std::span<const std::array<int, 2>> edges;  // mesh edges on drawn segments and arcs
    std::span<const std::string> edgeBoundary;  // boundary name of each of those edges ("" none)
    double unitToMetre = 1e-3;
    double depth = 1;                           // m
};

struct ModelBand {
    std::string name;
    int format = 6;
    double inner_deg = 0, outer_deg = 0;
    MeshBand band;
    // The coupling over band.nodes() at the band's angles, per metre of depth.
    void stiffness(std::vector<double>& k) const { band.stiffness(inner_deg, outer_deg, k); }
    StoredBand stored() const { return store_band(band, name, format, inner_deg, outer_deg); }
};

// Throws std::invalid_argument with a message naming the boundary when a band is broken
// (one circle missing, circles of two names, not concentric, ring meshed, ...).
std::vector<ModelBand> model_bands(const model::Document& doc, const MeshView& mesh);

bool is_band_format(int format);

}  // namespace fem::airgap
