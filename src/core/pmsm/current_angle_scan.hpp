#pragma once
// The current vector of one amplitude turned from the q-axis (90°) to the −d-axis (180°):
// solved at a few current angles on the open model, each point the mean over rotor
// positions half a torque-ripple period apart, and the smooth curve through them that the
// MTPA choice and the torque-speed envelope read.
//
// A point's flux linkages ψd, ψq are per parallel path, in the rotor's d-q frame. Its
// torque is the d-q flux-linkage torque (m/2)·p·(ψd·iq − ψq·id) of the winding currents
// for a three-phase winding: the mean of the band torque over a whole period is exactly
// that (the co-energy's part averages out), and the flux linkages ripple far less than
// the band torque. Other phase counts keep the band torque's mean.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace pmsm {

// The rotor turn after which a machine of `slots` slots and `poles` poles with a balanced
// winding of `phases` phases repeats its torque: 360°/gcd(lcm(slots, poles), 2·phases·p),
// the cogging and the 2m·f ripple together. Without a slot count, the electrical ripple's.
double torque_ripple_period_deg(std::int64_t slots, std::int64_t poles, std::size_t phases);

struct AngleScanSetup {
    std::vector<std::string> phases;
    double circuit_divisor = 1.0;  // phase current → circuit current (paths × connection)
    double paths = 1.0;            // circuit flux linkage → per path
    double conn_factor = 1.0;      // line current → winding current
    int band_index = 10;
    std::int64_t pole_pairs = 1;
    std::vector<double> positions;  // rotor turns from the scan's start, mechanical degrees
};

// From the project data: phases, paths, connection, rotor side, pole pairs (NumPoles / 2,
// at least 1) and the two positions 0 and half the ripple period. Fewer than one phase is
// refused (std::invalid_argument).
AngleScanSetup angle_scan_setup(const Json& all_data);

struct DqPoint {
    double gamma_deg = 90, I_d = 0, I_q = 0;  // line-current amplitude's d and q parts, A
    double psi_d = 0, psi_q = 0;              // Wb per path
    double torque = 0;                        // N·m
};

// The scan's current angles: Chebyshev–Lobatto points of 90 … 180° (both ends), where a
// polynomial through the points follows a smooth curve closely.
const std::vector<double>& scan_angles();

// The point of current (I_d, I_q): one solve per position (the rotor from `start_deg` on,
// the current vector turned with it), flux linkages averaged, the torque as the scan's.
DqPoint solve_dq_point(const AngleScanSetup& s, double I_d, double I_q, double start_deg,
                       const std::function<void()>& each_solve = {});

// One solve per position and angle (the rotor from `start_deg` on, currents turned with
// it); `each_solve` runs after every solve (progress, stop checks). The rotor is left at
// `start_deg`, the phase circuits with the last currents.
std::vector<DqPoint> scan_current_angles(const AngleScanSetup& s, double I, double start_deg,
                                         const std::function<void()>& each_solve = {});

// The points of several models of one machine (skew slices, same angles) as one machine:
// flux linkages and torques added.
std::vector<DqPoint> summed_points(const std::vector<std::vector<DqPoint>>& slices);

// The smooth curve through points at scan_angles() of one current amplitude.
class AngleCurve {
public:
    // Throws std::invalid_argument unless the points are at scan_angles().
    AngleCurve(std::vector<DqPoint> points, std::int64_t pole_pairs, double conn_factor, std::size_t phases);

    DqPoint at(double gamma_deg) const;
    // The angle of most torque (90° when no angle gives a positive torque).
    double mtpa_angle() const;
    const std::vector<DqPoint>& points() const { return points_; }
    double current() const { return current_; }

private:
    double torque_of(double gamma_deg, double psi_d, double psi_q) const;
    std::vector<DqPoint> points_;
    double current_;
    double torque_factor_;  // (m/2)·p / cf, or 0 for the band torque's mean
};

// The MTPA current angle of amplitude I on the open model, the rotor scanned from
// start_deg and left there: the scan's curve at its torque's maximum (90° without phases
// or without a positive torque).
double mtpa_current_angle(const Json& all_data, double I, double start_deg);

// The d-q flux-linkage torque of a three-phase winding: 1.5·p·(ψd·iq − ψq·id)/cf.
double dq_torque(std::int64_t pole_pairs, double conn_factor, double psi_d, double psi_q, double I_d, double I_q);

}  // namespace pmsm
