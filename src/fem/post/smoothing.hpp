#pragma once
// Smoothed point values: B and H at each element corner recovered from the elements around
// that node which belong to blocks of the same material (area-weighted means), so a point
// value is interpolated within its element from these corner values and the jump across an
// iron-air or magnet-air boundary is kept. Made once per loaded solution.
#include <vector>

namespace fem::post {

struct Solution;

struct Recovered {
    // per element corner (3 per element): real parts, and imaginary parts for phasors
    std::vector<double> bx, by, hx, hy;
    std::vector<double> bxi, byi, hxi, hyi;
};

Recovered recover_field(const Solution& s);

}  // namespace fem::post
