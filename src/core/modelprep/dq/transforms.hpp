#pragma once
#include <utility>
#include <vector>

namespace modelprep::dq {

// Amplitude-invariant transforms between phase values and the rotor-fixed d-q frame.
// Angles are electrical degrees; at 0 the d-axis lies on phase a and positive angles
// turn it towards phase b.

// Phase values of the d-q vector (Id, Iq) at `angle_deg`. Three phases give [a, b, c],
// two give [alpha, beta]; any other count N gives N values
// sqrt(2)*(alpha*cos(theta + 2*pi*k/N) + beta*sin(theta + 2*pi*k/N)), none for 0.
std::vector<double> InvClarkePark(double Id, double Iq, double angle_deg, int num_phases = 3);

// (Id, Iq) of three phase values at `angle_deg`. Amplitude-invariant Clarke of all three
// phases, alpha = (2a - b - c)/3, beta = (b - c)/sqrt(3): a part common to the three (a
// zero sequence, as finite-element flux linkages carry) drops out.
std::pair<double, double> ClarkePark(double Ia, double Ib, double Ic, double angle_deg);

}  // namespace modelprep::dq
