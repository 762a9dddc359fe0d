#pragma once
// Flux densities of a study's last solved step, read from its solution on connections of
// their own (each replaces the calling thread's connection and closes it at a normal
// end; after a failure it stays open):
//
//   get_ag_fluxdensity            1000 angles round the gap: the band's mid-gap field, or
//                                 without a band points on a circle in the gap air beside
//                                 the rotor, a third of the gap from its surface
//   get_stator_rotor_fluxdensity  100 points along the middle of a stator tooth, 1000 on
//                                 the stator-yoke circle and 1000 on the rotor circle
//
// A point query that fails counts as zero. Points on the rotor side are answered in the
// rotor's drawn frame.
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace pmsm {

// Σ values with Neumaier's compensation, in order.
double neumaier_sum(const std::vector<double>& values);

struct AirGapFlux {
    std::vector<double> Bx, By;
    std::vector<double> Bn;  // radial, outward positive
    std::vector<double> Bt;  // tangential, clockwise positive
    std::vector<double> Bmag;
    double Bn_rms = 0.0;
    double Bt_rms = 0.0;
    double Bmag_avg = 0.0;
    double Bmax = 0.0;
};

struct IronFlux {
    double Bs_tooth = 0.0;  // mean |B| along the tooth line
    double Bs_yoke = 0.0;   // RMS |B| on the stator-yoke circle
    double Br_yoke = 0.0;   // RMS |B| on the rotor circle
};

// Radius of the point circle in mm (a model without a band).
double airgap_sampling_radius(const Json& all_data);

AirGapFlux get_ag_fluxdensity(const Json& all_data, const std::string& filename);
// NumSlots 0 throws std::invalid_argument after the solution is loaded.
IronFlux get_stator_rotor_fluxdensity(const Json& all_data, const std::string& filename);

// |B| at num points from r_start toward r_end (not reached) at theta_deg, on the loaded
// solution of the calling thread's connection.
std::vector<double> sample_bmag_radial(double r_start, double r_end, double theta_deg, int num = 100);
// |B| at num points around the circle of radius r, from (r, 0) counter-clockwise.
std::vector<double> sample_bmag_ring(double r, int num = 1000);

}  // namespace pmsm
