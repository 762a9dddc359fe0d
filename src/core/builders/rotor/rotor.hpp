#pragma once
// Permanent-magnet rotors, drawn onto the stator model (temp_stator.FEM) on the calling
// thread's solver connection and saved as temp_rotor.FEM for the winding placement.
// The pole drawn first is centred on +x; the engine's copies make the others. Magnet
// outlines and labels go into group 21, rotor iron, its outlines and rotor-side air into
// group 2. Lengths in mm, angles in degrees; pole counts are real divisors and copy counts
// go out as computed (fractional for an odd count).
//
// Errors: a stator model that does not open stops the build before drawing; a zero
// divisor or an argument outside arccos/sqrt's domain throws std::invalid_argument naming
// the builder; material and engine errors pass through. Nothing is saved after an error.
#include <string>

namespace builders {

// Inner rotor with surface magnets; each magnet's outer face is the arc through its two
// outer corners (MagReduction below RotorOD / 2) and the pole-centre point at RotorOD / 2.
void Geo_Rotor_IR_SPM(double NumPoles, double RotorOD, double RotorID, double MagThickness, double MagReduction,
                      double Embrace, const std::string& RotorSteel, const std::string& Magnet);

// The nine measures of one V layer.
struct VLayer {
    double MagVAngle = 0;      // opening angle of the V
    double MagCAngle = 0;      // angle at the centre between the arms' outer inner-face corners
    double BridgeLength = 0;   // steel between the pocket and the rotor surface
    double WebLength = 0;      // radial length of the web edge
    double WebThickness = 0;   // steel between neighbouring poles' pockets (arc length)
    double MagLength = 0;      // magnet length along its arm
    double MagThickness = 0;   // magnet thickness, the width of the arm
    double MagSeparation = 0;  // from the pocket's tip corner to the magnet
    double MagPost = 0;        // steel post between the two arms' tips
};

// One layer of V magnets into the open document: pockets (group 2) with their "Air"
// labels, magnets (group 21) with a label each, directions set per pole. Opens and saves
// nothing.
void Draw_V_Magnets(int NumPoles, double RotorOD, const VLayer& L, const std::string& Magnet);

// Inner rotor with one to three V layers: layer 1 always, layers 2 (and 3) only when
// NumMagnetLayers is 2 (or 3); the others are never read.
void Geo_Rotor_IR_VIPM(int NumPoles, double RotorOD, double RotorID, int NumMagnetLayers, const VLayer& L1,
                       const VLayer& L2, const VLayer& L3, const std::string& Magnet, const std::string& RotorSteel);

// Inner rotor with a flat magnet slab under every pole, split by a post and optionally
// held apart from it by an air separation.
void Geo_Rotor_IR_FlatIPM(double NumPoles, double RotorOD, double RotorID, double MagThickness, double MagWidth,
                          double BridgeThickness, double WebThickness, double WebLength, double MagnetSepration,
                          double MagnetPost, double MagnetCenterAngle, const std::string& RotorSteel,
                          const std::string& Magnet);

// Inner rotor with tangentially magnetised spokes and an optional air hole in every pole
// piece (hol_pos 0 or hol_r <= 0: none).
void Geo_Rotor_IR_SpokePM(double NumPoles, double RotorOD, double RotorID, double mag_ir, double mag_or,
                          double th_mag_ir, double th_mag_or, double mag_ir2, double hol_pos, double hol_r,
                          const std::string& Magnet, const std::string& RotorSteel);

// Outer rotor: arc magnets on the inner face (RotorID / 2) of a steel shell, the steel
// reaching RotSteelDepth into the gaps between them when Embrace < 1. No air label.
void Geo_Rotor_OR_PMSM(double NumPoles, double RotorOD, double RotorID, double MagThickness, double Embrace,
                       double RotSteelDepth, const std::string& Magnet, const std::string& RotorSteel);

}  // namespace builders
