#pragma once
// Two small surface-magnet motors for the model-preparation tests (and the d-q tests):
// 12 slots, 4 poles, closed slots with a single-layer winding in "Phase A", "Phase B"
// and "Phase C", arc magnets, a nonlinear or linear steel, inner or outer rotor, drawn in
// the group conventions of the builders (stator 1, winding 11, rotor 2, magnets 21).
// The band, the outer air ring and the problem definition are left to preparation.
#include <filesystem>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace modelprep::testing {

struct Machine {
    bool outer_rotor = false;
    bool linear_steel = false;
    double gap_mm = 1.5;  // radial air gap
};

// Draws the machine on the calling thread's open connection in a new document and saves
// it as `path` (the builders' temp_wdg.FEM).
void draw_machine(const Machine& m, const std::string& path);

// The project data that goes with it: diameters, Corelength, Inner_Outer, NumSlots,
// NumPoles and the coil table.
Json machine_data(const Machine& m);

// The region check of a saved model: one message per region without a label or with
// several, per label on an edge or outside every region. Empty when sound.
std::vector<std::string> region_audit(const std::filesystem::path& model);

// The labels of a saved model: (x, y, group, material).
struct LabelInfo {
    double x, y;
    int group;
    std::string material;
};
std::vector<LabelInfo> model_labels(const std::filesystem::path& model);

// The end points (x0, y0, x1, y1) of the arcs that carry a boundary.
std::vector<std::vector<double>> boundary_arcs(const std::filesystem::path& model);

}  // namespace modelprep::testing
