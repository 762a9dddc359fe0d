/*
 * Turns the cage's material and section sizes into two resistances per rotor bar: the bar's own,
 * and the end rings' share as seen from one bar. Both functions ask bar_conductivity for the
 * material anew, so they agree on temperature and fallback. Sizes come ready in metres from the
 * Dimensions record, and a section or length that is not positive yields 0 instead of a division
 * by zero.
 */
#include "core/analytic/im/cage.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "core/analytic/im/inputs.hpp"
#include "core/infra/log.hpp"
#include "core/infra/text_form.hpp"
#include "core/winding/resistance.h"

namespace analytic::mec_im {

using std::numbers::pi;
using infra::format_fixed;

BarConductivity bar_conductivity(const Json& all_data) {
    const Json* name = member(all_data, "RotorBar");
    const double T = _fget(all_data, "Motor_Temperature", 20.0);
    const winding::Conductor c = winding::resolve_conductor(name ? text_of(*name) : std::string(), T);
    if (c.source == winding::ConductorSource::Record || c.source == winding::ConductorSource::Copper)
        return {c.source == winding::ConductorSource::Record, c.source == winding::ConductorSource::Copper, 1.0 / c.rho};
    // An unnamed or unknown cage is taken as the usual cast aluminium.
    return {false, false, 1.0 / winding::resolve_conductor("Aluminium", T).rho};
}

// The fallback line is printed before the geometry check, so it appears even when the result is 0.
// The end-ring function stays silent about the fallback, which keeps the message to one per pair
// of calls.
double _rotor_bar_dc_resistance(const Json& all_data, const Dimensions& geom) {
    const BarConductivity c = bar_conductivity(all_data);
    if (!c.found) {
        const Json* name = member(all_data, "RotorBar");
        infra::print_line("[MEC_IM] RotorBar '" + (name ? text_of(*name) : std::string()) + "' not found \u2014 using " +
                          (c.copper ? "copper" : "aluminium") + " fallback.");
    }
    if (geom.A_bar <= 0.0 || geom.L_stk <= 0.0) return 0.0;
    const double rho = 1.0 / c.sigma_T;
    const double R_bar = rho * geom.L_stk / geom.A_bar;
    infra::print_line("[MEC_IM] Bar: \u03c1=" + infra::format_sci(rho, 3) + "\u03a9\u00b7m, A=" +
                      infra::format_sci(geom.A_bar, 3) + "m\u00b2, L=" + format_fixed(geom.L_stk, 3) +
                      "m, R_bar=" + format_fixed(R_bar, 6) + "\u03a9");
    return R_bar;
}

double _end_ring_contribution(const Json& all_data, const Dimensions& geom) {
    const double rho = 1.0 / bar_conductivity(all_data).sigma_T;
    if (geom.A_ring <= 0.0 || geom.D_ring_mean <= 0.0) return 0.0;
    const double Nr = static_cast<double>(geom.NumSlots_r);
    // One segment is the ring's mean circumference divided among the bars.
    const double R_ring_seg = rho * pi * geom.D_ring_mean / (Nr * geom.A_ring);
    // With 28 bars and 2 pole pairs sin_val is 0.2225, so R_end is 2 / 0.445² = 10.1 times the
    // segment resistance.
    const double sin_val = std::sin(pi * static_cast<double>(geom.p_pairs) / Nr);
    // The sine vanishes when the pole pairs are a multiple of the bar count, where the division
    // below would blow up.
    if (std::fabs(sin_val) < 1e-09) return 0.0;
    const double R_end = 2.0 * R_ring_seg / ((2.0 * sin_val) * (2.0 * sin_val));
    infra::print_line("[MEC_IM] EndRing: R_seg=" + format_fixed(R_ring_seg, 6) + "\u03a9, R_end_contrib=" +
                      format_fixed(R_end, 6) + "\u03a9");
    return R_end;
}

}  // namespace analytic::mec_im
