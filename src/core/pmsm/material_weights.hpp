#pragma once
// The material-weight step of every PMSM run: one magnetostatic solve of a copy of the
// assembled model gives the volumes of the steel and magnet blocks of groups 1 (stator),
// 2 (rotor side) and 21 (magnets), their "Air" blocks left out; with the library's
// densities (and the steels' stacking factors) they give masses. The winding mass comes
// from the coil table and the winding page's wire, the rotor inertia from the rotor
// masses as a hollow cylinder.
//
// Needs temp_wdg.FEM in the working folder; leaves temp_material_weight.FEM and its
// solution there. Opens its own connection and closes it on success; a failure (of the
// solver, the inputs or the coil table) propagates with the connection as it found it.
#include "core/infra/json/json.hpp"

namespace pmsm {

inline constexpr const char* kMaterialWeightFile = "temp_material_weight.FEM";

// The record, keys in order: filename, stator_weight, rotor_weight, magnet_weight,
// winding_weight (integer 0 without coil rows), total_weight, stator_material,
// rotor_material, winding_material, magnet_material, dc_bus and available_voltage (only
// when the drive method has a bus and its DC Bus Voltage (V) is given), resistance,
// fill_factor, rotor_inertia.
Json materialweightPMSM(const Json& all_data);

// Mass of the coil table's turns in kg, each turn the strands of wire_size/num_wires
// over the coil's own turn length: 0 (an integer) for no rows. Unreadable wire fields
// throw.
Json winding_weight(const Json& all_data);

// 0.5·m·(r_o² + r_i²) with the radii in m from the diameters in mm.
double rotor_inertia(double rotating_mass_kg, double rotor_od_mm, double rotor_id_mm);

}  // namespace pmsm
