#pragma once
// What both induction-motor runs refuse before any stage, so that nothing impossible or
// stale runs to a "complete" record: operating values no motor runs at, a cage material
// with no resistivity, and a drawn model that is not the motor of the data.
#include "core/infra/json/json.hpp"

namespace im {

// std::invalid_argument naming the field when Line_Voltage_V or Supply_Frequency_Hz is
// given but is no positive finite number, Motor_Temperature is given but is no finite
// number above absolute zero, or Rated_Speed_RPM is given but does not lie strictly
// between 0 and the synchronous speed. Values left out keep the stages' own checks and
// defaults.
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
