#pragma once
// The size hints a static drawing is meshed with when smart meshing is off: where the field
// of the drawing's magnets alone (without magnets: of each of its circuits alone at one
// ampere) is too coarsely resolved on the mesh its features size. Those fields are the
// drawing's own (the other circuits' currents and every material's source density zero, the
// air-gap bands at angle zero, a unit depth), so every study point, every worker and a replay
// of a saved model mesh a drawing alike, whatever was solved before.
#include <string>

#include "fem/model/document.hpp"
#include "fem/solve/hint_store.hpp"

namespace fem::solve {

struct ReferenceHints {
    std::string key;  // the reference drawing as model text: what the hints are a function of
    Hints hints;      // null: the drawing's own mesh (no magnet field, or it could not be refined)
};

// The drawing `doc` reduced to its reference: what its hints are computed from.
model::Document reference_drawing(const model::Document& doc, double minAngleDeg);

// The hints of `doc` at the smallest angle `minAngleDeg`, computed on the first call for its
// reference drawing and kept for the process.
ReferenceHints reference_hints(const model::Document& doc, double minAngleDeg);

// A drawing whose hinted mesh cannot be made is meshed without hints from then on.
void refuse_reference_hints(const std::string& key);

}  // namespace fem::solve
