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

// The coil table's sides placed in the imported stator's slots; one circuit per distinct
// phase. Where the project's drawing ("_CadPayloadSerialized") has the coil regions of its
// slots marked, the sides go into them: slot 1 the first slot counter-clockwise from +x
// (winding/drawn_slots.h), one side a region (stacked regions from the air-gap end in table
// order, regions side by side each to the side whose coil runs its way), or a region cut
// across into equal areas for several sides; a drawing whose marked regions make another
// number of slots than NumSlots, or a slot whose sides and regions do not pair up, is
// refused naming it. Otherwise one rectangle and label per coil side from the measured
// region, the sides of a slot stacked from the air-gap end of the region in table order,
// and a side that would lie in the drawing's stator steel is refused naming its slot. An
// empty table saves temp_rotor.FEM unchanged as temp_wdg.FEM. A drawn phase whose region
// is not measured (start radius or depth not positive) fails before anything is drawn.
// Returns the warnings.
std::vector<std::string> Drw_Wdg_custom(const Json& all_data);

}  // namespace winding
