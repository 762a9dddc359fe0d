#pragma once
// Windings in the slots of a stator imported from a drawing: no slot parameters, only the
// coil region the import wizard measured on slot 1 (on the +x axis), repeated at every
// slot's angle.
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace winding {

// The measured coil region of a phase: start radius, radial depth, half-width (mm).
struct CoilDims {
    double r_s = 0;
    double r_d = 0;
    double h_w = 0;
};

// "Main" reads the "_m" keys, "Aux" the "_a" keys, each scalar falling back on its own to
// the unsuffixed key when the suffixed one gives 0.0; other phases read the unsuffixed
// keys only.
CoilDims _coil_dims(const Json& all_data, const std::string& phase);

// One rectangle and label per coil side, the sides of a slot stacked from the air-gap end
// of the region in table order; one circuit per distinct phase. An empty table saves
// temp_rotor.FEM unchanged as temp_wdg.FEM. A drawn phase whose region is not measured
// (start radius or depth not positive) fails before anything is drawn. Returns the
// warnings.
std::vector<std::string> Drw_Wdg_custom(const Json& all_data);

}  // namespace winding
