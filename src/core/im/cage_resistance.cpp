/*
 * Works out the DC resistance of one rotor bar and of the ring segment beside it from a single
 * resistivity, folds the ring's loss into the bar, and refers the sum to a stator phase. The
 * resistivity is settled before any geometry is read, so an unknown conductor stops the run first.
 * Slot, ring and winding figures come as Json from helpers and are combined in metres and ohms;
 * the mm figures are only handed on.
 */
#include "core/im/cage_resistance.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#include "core/im/context.hpp"
#include "core/im/dimensions.hpp"
#include "core/im/inputs.hpp"
#include "core/im/winding_factor.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/winding/resistance.h"

namespace im {

std::string bar_material(const Json& all_data) { return text_or(all_data, "RotorBar", "Aluminium"); }

double bar_resistivity(const Json& all_data) {
    const std::string name = bar_material(all_data);
    const inputs::Field& t = inputs::im::temperature;
    const winding::Conductor c = winding::resolve_conductor(name, _fget(all_data, t.key, t.blank.value));
    // An unresolved name throws here, so its rho never reaches the resistances.
    if (c.source == winding::ConductorSource::Unknown)
        throw std::invalid_argument("[SimulateIM] Rotor bar material '" + name +
                                    "': the material library holds no conductivity for it, and its name is neither "
                                    "aluminium nor copper. Choose a conductor of the library for the bars, or add "
                                    "this one with its conductivity.");
    return c.rho;
}

Json compute_rotor_bar_resistance(Json& all_data) {
    using std::numbers::pi;
    if (!_WINDING_DESIGN_AVAILABLE())
        throw std::runtime_error(
            "[SimulateIM] WindingDesign module not available — cannot obtain rotor bar resistivity from material "
            "library.");
    const double rho = bar_resistivity(all_data);

    const Json rs = _get_rotor_slot_dims(all_data);
    const Json er = _get_endring_geometry(all_data);
    const Json wg = _get_winding_geometry(all_data);
    const std::int64_t N_r = _iget(all_data, "NumSlots_r", 28);
    // N_r divides the segment length, the sine's angle and the referral below, so it is checked
    // first.
    require_rotor_slots(N_r);
    const double p = wg["p"].get<double>();
    const double L_core = _fget(all_data, "Corelength", 100.0) * 0.001;

    const double A_bar = std::max(rs["A_bar"].get<double>(), 1e-06);
    const double R_bar_DC = rho * L_core / A_bar;
    // One segment is the ring's circumference shared among the bars: a 0.1 m ring with 28 bars
    // gives about 0.0112 m.
    const double l_seg = pi * er["D_ring"].get<double>() / static_cast<double>(N_r);
    const double A_ring = std::max(er["A_ring"].get<double>(), 1e-06);
    const double R_seg = rho * l_seg / A_ring;
    const double s = std::sin(pi * p / static_cast<double>(N_r));
    // The ring current is the bar current over 2·sin(πp/N_r): its loss lands on each bar
    // as R_seg / (2·sin²). A pole count that is a multiple of the bars has no ring current.
    const double denom = 2.0 * s * s;
    // With p = 2 and N_r = 28, sin is about 0.2225 and denom 0.099, so R_end is some 10 times
    // R_seg. When p is a multiple of N_r, rounding leaves the sine tiny but not exactly zero; the
    // threshold catches that and avoids an enormous quotient.
    const double R_end = denom > 1e-12 ? R_seg / denom : 0.0;
    const double R_bar_eff = R_bar_DC + R_end;

    const Json wf = compute_winding_factor(all_data);
    const double k_ws = wf["k_ws"].get<double>();
    const double N_eff = wg["N_eff"].get<double>();
    const double m = wg["m"].get<double>();
    const double nk = N_eff * k_ws;
    // For m = 3, nk = 100 and N_r = 28 the factor is about 4286. It grows with the square of nk,
    // so an error in k_ws counts twice.
    const double transform = 4.0 * m * nk * nk / static_cast<double>(N_r);
    const double R_r = transform * R_bar_eff;
    say("[Rr] referral 4·m·(N_s·k_ws)²/N_r = " + infra::format_fixed(transform, 2) +
        "  R_r_bar_ref = " + infra::format_fixed(transform * R_bar_DC * 1000.0, 4) +
        " mΩ  R_r_analytical = " + infra::format_fixed(R_r * 1000.0, 4) + " mΩ  (" + infra::format_fixed(R_r, 4) +
        " Ω)");

    Json r = Json::object();
    r["R_bar_DC"] = R_bar_DC;
    r["R_seg"] = R_seg;
    r["R_end"] = R_end;
    r["R_bar_eff"] = R_bar_eff;
    r["R_r_analytical"] = R_r;
    r["R_ring_per_bar"] = R_end;
    r["rho_al"] = rho;
    // The areas go out as the geometry helpers gave them, without the lower limit applied above.
    r["A_bar_mm2"] = rs["A_bar_mm2"];
    r["A_ring_mm2"] = er["A_ring_mm2"];
    r["D_ring_mm"] = er["D_ring_mm"];
    return r;
}

}  // namespace im
