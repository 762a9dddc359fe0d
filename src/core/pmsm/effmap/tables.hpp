#pragma once
// Point maps turned into what the map and the results file use: skew slices combined,
// the LUT list with its flux and torque grids, and numeric grids as lists with null.
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/pmsm/effmap/point_map.hpp"

namespace pmsm {

// Rows of values, NaN where there is none.
using Grid = std::vector<std::vector<double>>;

// A cell present in every slice: {I_d, I_q, I_mag, gamma_deg} of slice 1, torque and
// flux linkages summed, psi_total of the sums, each base loss the mean over the slices.
PointMap _combine_pt_maps(const std::vector<PointMap>& maps);

struct LutAndMaps {
    std::vector<Json> lut;  // present points, row-major
    Grid psi_d_map, psi_q_map, torque_map;
};
LutAndMaps _lut_and_maps(const PointMap& pm);

// [[v, …], …] with null for NaN and every other value a real.
Json _grid_to_list(const Grid& arr);

}  // namespace pmsm
