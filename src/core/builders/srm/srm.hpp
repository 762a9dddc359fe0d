#pragma once
// Switched-reluctance stators and rotors: a yoke ring carrying salient teeth with
// parallel sides, each face an arc on the air-gap circle and each gap between teeth
// closed by an arc on the root circle, 2 x YokeThickness from the yoke circle. Drawn on
// the calling thread's solver connection. NumTeeth is truncated to count the teeth; the
// face angle 360 * Embrace / NumTeeth divides by the value as passed.
#include <string>

namespace builders {

// A stator's teeth as drawn: faces on the air-gap circle face_r, roots (the slot
// bottoms) on root_r, sides parallel at half_width from each tooth's centre line.
struct SrmTeeth {
    double face_r = 0, root_r = 0, half_width = 0;
};
SrmTeeth srm_stator_teeth(bool inner_rotor, double NumTeeth, double StatorOD, double StatorID, double Embrace,
                          double YokeThickness);

// A new document with the stator in group 1, zoomed to fit, saved as temp_stator.FEM.
// Inner rotor: teeth point inwards to the bore at StatorID.
void Geo_Stator_IR_SRM(double NumTeeth, double StatorOD, double StatorID, double Embrace, double YokeThickness,
                       const std::string& StatorSteel);
// Outer rotor: teeth point outwards to StatorOD; "Air" in the hole when StatorID > 0.
void Geo_Stator_OR_SRM(double NumTeeth, double StatorOD, double StatorID, double Embrace, double YokeThickness,
                       const std::string& StatorSteel);

// The rotor in group 2 added to temp_stator.FEM, saved as temp_rotor.FEM. Note the
// argument order: YokeThickness before Embrace.
// Inner rotor: teeth point outwards to RotorOD; "Air" in the shaft bore when RotorID > 0.
void Geo_Rotor_IR_SRM(double NumTeeth, double RotorOD, double RotorID, double YokeThickness, double Embrace,
                      const std::string& RotorSteel);
// Outer rotor: teeth point inwards to RotorID, the yoke outside; no air label.
void Geo_Rotor_OR_SRM(double NumTeeth, double RotorOD, double RotorID, double YokeThickness, double Embrace,
                      const std::string& RotorSteel);

}  // namespace builders
