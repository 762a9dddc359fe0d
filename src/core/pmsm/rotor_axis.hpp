#pragma once
// The own d-q frame of a rotor drawn without a known magnet axis (the synchronous-reluctance
// and PM-assisted reluctance families, whose geometry comes from a drawing in any
// orientation). The studies put the d-axis on phase A's axis at band angle 0; for these
// rotors the turn that does so is found from solves on the prepared model.
//
// The d-axis is taken along the flux barriers, the axis of greatest reluctance, where the
// magnets of a PM-assisted rotor point: the d-axis current is then the demagnetising one,
// ψd at zero current is the magnet flux linkage, Ld < Lq, and the current angles of
// positive torque lie between the q-axis (90°) and the −d-axis (180°), as for interior
// magnets. The q-axis is the axis of least reluctance.
//   magnets: the direction of the flux linkage at zero current;
//   no magnets: the minor axis of the flux-linkage tensor of two orthogonal currents,
//   refined until the current along it draws no flux across it (no torque).
#include <functional>
#include <string>

#include "core/infra/json/json.hpp"
#include "core/pmsm/current_angle_scan.hpp"
#include "core/pmsm/families.hpp"

namespace pmsm {

struct RotorAxis {
    double electrical_deg = 0;  // the d-axis from phase A's axis at band angle 0
    double turn_deg = 0;        // mechanical turn of the rotor that puts it there
    bool magnet_axis = false;   // found from the magnet flux, else from the saliency
    double psi_magnet = 0;      // Wb per path at zero current
    double L_d = 0, L_q = 0;    // apparent inductances of the test current, H per path
    int solves = 0;
};

// On the open prepared model, the rotor at band angle 0: the rotor's d-axis at test
// current I (A, line amplitude). The turn is the smallest one: within half a pole pair
// with magnets, within a quarter of one without (either barrier direction serves).
RotorAxis find_rotor_axis(const AngleScanSetup& s, double I, const std::function<void()>& each_solve = {});

// The record the results keep: the frame's convention and the turn found.
Json rotor_axis_record(const RotorAxis& a);

}  // namespace pmsm
