#pragma once
// What both induction-motor runs refuse before any stage, so that nothing impossible or
// stale runs to a "complete" record: operating values no motor runs at, a cage material
// with no resistivity, and a drawn model that is not the motor of the data.
#include "core/infra/json/json.hpp"

namespace im {

// std::invalid_argument, one line per refusal, when the geometry the stages' formulas read,
// the winding page's inputs or the simulation form's operating inputs
// (inputs::im_geometry_refusals, inputs::winding_refusals, inputs::im_run_refusals; the
// single-phase drive circuit too) are refused: the words the simulation page shows.
void check_operating_inputs(const Json& all_data);

// std::invalid_argument naming the first difference when the drawn model temp_wdg.FEM
// of the working folder does not hold the data's rotor bars (NumSlots_r), its stator
// slots (a parametric slotted stator with open slots: two corners per slot on the
// bore) or circles of its diameters (StatorOD, StatorID, RotorOD, RotorID when
// positive; not for an imported geometry). Nothing when no model is drawn. The stack
// depth is never read from the drawing: every stage sets it from Corelength.
void check_drawn_model(const Json& all_data);

// Both checks, and bar_resistivity (an unknown cage material), in that order.
void refuse_unrunnable(const Json& all_data);

}  // namespace im
