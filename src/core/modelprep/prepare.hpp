#pragma once
// Turns an open assembled model into a solvable rotating-machine model, and places the
// rotor. Everything is sent over the calling thread's solver connection; errors of the
// solver and of the inputs go to the caller, nothing is undone.
//
//   AddBoundaryCondition(all_data, frequency)  boundary properties, problem definition,
//       the air-gap band over the middle third of the gap with its labels, the outer air
//       ring with its A = 0 circle. KeyError without Corelength (after the two boundary
//       properties); std::invalid_argument for unreadable numbers and for a gap that is
//       not positive, before any arc.
//   SetInitialAngle(angle)  turns ROTOR_SIDE_GROUPS about the origin; calls add up.
//   SetRotortoIq(all_data)  the magnetic axis of the first phase the table names, from
//       its winding phasor over NumPoles; of the angles one pole pair apart, the one
//       nearest that phase's first coil. A table with one coil group per phase gives the
//       mid-angle of the first phase's run of coils exactly. On an imported drawing the
//       slots are where it draws them, and the turn is counted from its magnets' pole
//       nearest +x (winding/drawn_frame.h).
//   GetStatorPhaseAxisAngle_IM(all_data)  mid-angle of the first coil, less a drawn
//       cage's bar nearest +x; 0 without data.
#include "core/infra/json/json.hpp"

namespace modelprep {

void AddBoundaryCondition(const Json& all_data, double frequency = 0);

// Smallest element angle of a mesh density text: 15 for "Coarse", 20 for "Medium", 30
// for anything else; skew slices mesh as the study model they are made from.
double smallest_angle_for(const std::string& mesh_density);

void SetInitialAngle(double Initial_angle);
double SetRotortoIq(const Json& all_data);
double GetStatorPhaseAxisAngle_IM(const Json& all_data);

}  // namespace modelprep
