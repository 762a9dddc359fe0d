#pragma once
// Squirrel-cage rotors of induction motors, drawn onto the stator model
// (temp_stator.FEM) on the calling thread's solver connection and saved as
// temp_rotor.FEM. One bar slot is drawn on +x and copied round; every bar gets a series
// circuit of its own, "Bar_0", "Bar_1", ..., which the induction-motor engine and the
// winding placement address by name. Bar objects go into group 21, rotor iron and its
// surfaces into group 2.
//
// Arguments by position, lengths in mm. NumSlots_r sets the copy pitch 360 / NumSlots_r
// and the copy count NumSlots_r - 1 as given; its integer part counts the circuits and
// the bar labels. Hs01_r 0 opens the slots onto the air-gap surface.
#include <string>

namespace builders {

// Inner rotor: the slots grow inwards from the surface at RotorOD; shaft circle at
// RotorID with "Air" inside when RotorID > 0.
void Geo_Rotor_IR_IM(double NumSlots_r, double RotorOD, double RotorID, double Hs01_r, double Hs0_r, double Hs1_r,
                     double Hs2_r, double Bs0_r, double Bs1_r, double Bs2_r, double R1_r, double R2_r,
                     const std::string& RotorBar, const std::string& RotorSteel);

// Outer rotor: a ring between RotorID (the air-gap face) and RotorOD, the slots growing
// outwards from RotorID; no air label.
void Geo_Rotor_OR_IM(double NumSlots_r, double RotorOD, double RotorID, double Hs01_r, double Hs0_r, double Hs1_r,
                     double Hs2_r, double Bs0, double Bs1_r, double Bs2_r, double R1, double R2,
                     const std::string& RotorBar, const std::string& RotorSteel);

}  // namespace builders
