#pragma once
// The parametric slotted stators. Each opens the calling thread's solver connection
// (shown), starts a new magnetics document, draws the stator in group 1 and saves it as
// temp_stator.FEM in the connection's current folder, leaving the connection open on it.
//
// Numbers are used as received: no range checks, no defaults. NumSlots is a double, the
// divisor of the slot pitch and the copy count as it comes. Errors end the build where
// they happen and nothing is undone; the file is written only by the last step:
// - std::invalid_argument "<builder>: division by zero (<argument> is 0)" for a zero
//   diameter (right after the new document) or a zero NumSlots (after the first slot);
// - femm::FemmError for anything the engine refuses (a fillet it cannot make, ...);
// - the material library's errors for a steel it cannot find, and the connection's
//   refusal of a name holding a double quote or a control character.
#include <string>

namespace builders {

// Inner rotor: slots open to the bore (diameter StatorID), the yoke ends on StatorOD.
// Fillets R1 at the slot bottom corners and R2 at the wedge-to-body corners, each only
// when > 0.
void Geo_Stator_IR(double NumSlots, double StatorOD, double StatorID, double Hs0, double Hs1, double Hs2, double Bs0,
                   double Bs1, double Bs2, double R1, double R2, const std::string& StatorSteel);

// Outer rotor: slots open outwards on StatorOD, the yoke ends on StatorID; the central
// hole (StatorID > 0) is labelled "Air", in group 1 with the steel.
void Geo_Stator_OR(double NumSlots, double StatorOD, double StatorID, double Hs0, double Hs1, double Hs2, double Bs0,
                   double Bs1, double Bs2, double R1, double R2, const std::string& StatorSteel);

// Ceiling fan: NumSlots pairs of outward-opening slots, auxiliary slot k centred at
// (k - 1) 360/NumSlots degrees (the first on +x), main slot k half a pair pitch further.
// R3_a fillets the auxiliary slot's neck-to-wedge corners.
void Geo_Stator_CF(double NumSlots, double StatorOD, double StatorID, double Hs0_m, double Hs1_m, double Hs2_m,
                   double Bs0_m, double Bs1_m, double Bs2_m, double R1_m, double R2_m, double Hs0_a, double Hs1_a,
                   double Hs2_a, double Bs0_a, double Bs1_a, double Bs2_a, double R1_a, double R2_a, double R3_a,
                   const std::string& StatorSteel);

}  // namespace builders
