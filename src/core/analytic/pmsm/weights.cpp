/*
 * Estimates each mass as cross-section × length × density and adds them up. Lengths are converted
 * from millimetres to metres as they are read, so all later formulas are in SI units and results
 * come out in kg and kg·m². The stator, rotor, magnet and winding masses are independent of one
 * another; the rotor and magnet masses also give the inertia. The remaining keys repeat design
 * inputs or derive from the bus voltage.
 */
#include "core/analytic/pmsm/weights.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/analytic/pmsm/inputs.hpp"
#include "core/analytic/pmsm/winding.hpp"

namespace analytic::mec {

Json _calc_material_weights(const Json& all_data) {
    using std::numbers::pi;
    // Held as double so that slots per pole and the pitches below are real divisions, not integer
    // ones.
    const double NumPoles = static_cast<double>(_iget(all_data, "NumPoles", 4));
    const double NumSlots = static_cast<double>(_iget(all_data, "NumSlots", 12));
    const double StatorOD = _fget(all_data, "StatorOD", 150.0) / 1000.0;
    const double StatorID = _fget(all_data, "StatorID", 100.0) / 1000.0;
    const double RotorOD = _fget(all_data, "RotorOD", 98.0) / 1000.0;
    const double RotorID = _fget(all_data, "RotorID", 40.0) / 1000.0;
    const double Corelength = _fget(all_data, "Corelength", 100.0) / 1000.0;
    const double Lm_mag = std::max(_fget(all_data, "MagThickness", 5.0) / 1000.0, 0.0);
    // Held in [0.05, 1]: an input of 1.2 counts as a full pole pitch, and 0 still leaves a thin
    // magnet.
    const double Embrace = std::max(0.05, std::min(1.0, _fget(all_data, "Embrace", 0.8)));
    const double de_overhang = _fget(all_data, "de_overhang", 10.0) / 1000.0;
    const double nde_overhang = _fget(all_data, "nde_overhang", 10.0) / 1000.0;
    const double Hs0 = _fget(all_data, "Hs0", 0.5) / 1000.0, Hs1 = _fget(all_data, "Hs1", 0.5) / 1000.0,
                 Hs2 = _fget(all_data, "Hs2", 10.0) / 1000.0;
    const double Bs0 = _fget(all_data, "Bs0", 2.5) / 1000.0, Bs1 = _fget(all_data, "Bs1", 3.0) / 1000.0,
                 Bs2 = _fget(all_data, "Bs2", 5.0) / 1000.0;

    const SteelProps stator = _get_steel_props(all_data, "StatorSteel", "Stator");
    const SteelProps rotor = _get_steel_props(all_data, "RotorSteel", "Rotor");
    const MagnetProps magnet = _get_magnet_props(all_data);
    // A density that is zero or negative counts as not given and falls back to a typical value.
    const double dens_s = stator.density > 0.0 ? stator.density : 7650.0;
    const double dens_r = rotor.density > 0.0 ? rotor.density : 7650.0;
    const double dens_m = magnet.density > 0.0 ? magnet.density : 7500.0;

    const Json* winding = member(all_data, "Winding");
    // A missing Winding counts as copper. A value other than the exact text "Copper", including
    // one that is no text, gets the aluminium density.
    const bool copper = !winding || (winding->is_string() && winding->get_ref<const std::string&>() == "Copper");
    const double dens_c = copper ? 8960.0 : 2700.0;
    const double wire_dia = _fget(all_data, "Wire Diameter", 1.0) / 1000.0;
    const double dc_bus = _fget(all_data, "DC Bus Voltage (V)", 100.0);

    // Two rectangles, Bs0 × Hs0 and Bs1 × Hs1, and a trapezoid widening from Bs1 to Bs2. The
    // defaults give 1.25 + 1.5 + 40 = 42.75 mm².
    const double A_slot = Bs0 * Hs0 + Bs1 * Hs1 + (Bs1 + Bs2) / 2.0 * Hs2;
    const double R_so = StatorOD / 2.0, R_si = StatorID / 2.0;
    // With the defaults the ring is 9817 mm² and twelve slots remove 513 mm², leaving about 9304
    // mm² before the lamination fill factor is applied.
    const double A_s = std::max(pi * (R_so * R_so - R_si * R_si) - NumSlots * A_slot, 0.0) * stator.lam_fill_factor;
    const double stator_weight = A_s * Corelength * dens_s * 0.95;

    const double R_ro = RotorOD / 2.0, R_ri = RotorID / 2.0;
    const double A_r = pi * (R_ro * R_ro - R_ri * R_ri) * rotor.lam_fill_factor;
    const double rotor_weight = A_r * Corelength * dens_r;

    // Magnet arc at the rotor surface: 0.8·π·98 / 4 ≈ 61.6 mm with the defaults. This check for
    // zero poles must stay ahead of the plain division by NumPoles further down.
    const double tau_p_arc = Embrace * pi * RotorOD / nonzero(NumPoles, "NumPoles");
    const double magnet_weight = NumPoles * Lm_mag * tau_p_arc * Corelength * dens_m;

    // Each end turn spans the coil pitch: a whole number of slot pitches, one for tooth
    // coils, the pole pitch for an integral-slot winding.
    const double wire_area = pi * (wire_dia / 2.0) * (wire_dia / 2.0);
    // 12 slots on 4 poles span 3 slots; 12 slots on 14 poles would floor to 0 and are raised to 1.
    const double span_slots = std::max(1.0, std::floor(NumSlots / NumPoles));
    // Arc along the stator bore: 3 of 12 slot pitches at a 100 mm bore are π·100·3 / 12 ≈ 78.5 mm.
    const double arc_len = NumSlots > 0.0 ? pi * StatorID * span_slots / NumSlots : 0.0;
    // A turn has two sides and two ends, hence the factor 2. The defaults give 2·(100 + 10 + 10 +
    // 78.5) ≈ 397 mm.
    const double turn_len = 2.0 * (Corelength + de_overhang + nde_overhang + arc_len);
    const std::vector<const Json*> rows = coil_rows(all_data);
    double turns = 0.0;
    // Sums the turns of all rows without dividing by parallel paths, since each turn has mass
    // whichever path it belongs to. Rows without a phase name count too.
    for (std::size_t i = 0; i < rows.size(); ++i) turns += row_turns(*rows[i], i);
    const double winding_weight = turns * wire_area * turn_len * dens_c;

    const double total_weight = stator_weight + rotor_weight + magnet_weight + winding_weight;
    // A hollow cylinder from the shaft to the rotor surface, magnets included.
    const double rotor_inertia = 0.5 * (rotor_weight + magnet_weight) * (R_ro * R_ro + R_ri * R_ri);

    Json out = Json::object();
    out["stator_weight"] = stator_weight;
    out["rotor_weight"] = rotor_weight;
    out["magnet_weight"] = magnet_weight;
    out["winding_weight"] = winding_weight;
    out["total_weight"] = total_weight;
    out["stator_material"] = value_or(all_data, "StatorSteel", "");
    out["rotor_material"] = value_or(all_data, "RotorSteel", "");
    out["winding_material"] = value_or(all_data, "Winding", "");
    out["magnet_material"] = value_or(all_data, "Magnet", "");
    out["dc_bus"] = dc_bus;
    // Bus voltage to RMS phase voltage: 100 V gives 100 / √2 / √3 ≈ 40.8 V.
    out["available_voltage"] = dc_bus / std::sqrt(2.0) / std::sqrt(3.0);
    out["resistance"] = value_or(all_data, "phase_resistance", "");
    out["fill_factor"] = _fget(all_data, "fill_factor", 0.0);
    out["rotor_inertia"] = rotor_inertia;
    return out;
}

}  // namespace analytic::mec
