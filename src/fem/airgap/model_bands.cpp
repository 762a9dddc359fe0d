/*
 * Builds one MeshBand per used boundary property of format 6 or 7, in document order, and then
 * checks across the finished bands that no mesh node is claimed twice. Any failure throws, so the
 * caller gets the full list or none.
 */
#include "fem/airgap/model_bands.hpp"
#include "fem/text/excerpt.hpp"

#include <stdexcept>

namespace fem::airgap {

bool is_band_format(int format) { return format == 6 || format == 7; }

std::vector<ModelBand> model_bands(const model::Document& doc, const MeshView& mesh) {
    if (mesh.edgeBoundary.size() != mesh.edges.size())
        throw std::logic_error("air-gap bands: one boundary name per edge expected");
    std::vector<ModelBand> out;
    for (const model::BoundaryProp& prop : doc.boundaries) {
        if (!is_band_format(prop.format)) continue;
        BandMeshInput in{.name = prop.name, .antiperiodic = prop.format == 7, .x = mesh.x, .y = mesh.y,
                         .tris = mesh.tris, .elemGroup = mesh.elemGroup, .edges = {},
                         .unitToMetre = mesh.unitToMetre, .depth = mesh.depth};
        // Edges are matched by exact boundary name and handed over unordered; sorting them into
        // two circles is left to MeshBand.
        for (std::size_t e = 0; e < mesh.edges.size(); ++e)
            if (mesh.edgeBoundary[e] == prop.name) in.edges.push_back(mesh.edges[e]);
        if (in.edges.empty()) continue;  // defined but not used: nothing to couple
        out.push_back({prop.name, prop.format, prop.inner_angle, prop.outer_angle, MeshBand(in)});
    }
    // A node may sit on one band only.
    std::vector<char> used(mesh.x.size(), 0);
    // nodes() has to list a node once, or a band would clash with itself here. The error names the
    // later band of the two.
    for (const ModelBand& b : out)
        for (int n : b.band.nodes()) {
            if (used[n]) throw std::invalid_argument("air-gap boundary \"" + text::excerpt(b.name) + "\": shares nodes with another band");
            used[n] = 1;
        }
    return out;
}

}  // namespace fem::airgap
