#pragma once
// The stator phase resistance of the winding: the mean of the per-phase values the winding
// page stores, corrected to the motor temperature with the winding material's coefficient.
#include "core/infra/json/json.hpp"

namespace pmsm {

// Mean of the values of "name: value" items of phase_resistance (split at commas, then
// colons). 0.1 Ω for an empty field (with a warning line), for a text without such items
// (silently) and for an unreadable value (with the error line).
double get_average_phase_resistance(const Json& all_data);

// get_average_phase_resistance corrected from the Winding material's reference temperature
// to Motor_Temperature (default 20 °C): the library record's temp_coeff_resistance, else a
// coefficient by name (copper, aluminium, aluminum), else unchanged. A library that cannot
// be loaded, or a coefficient that is no number, throws.
double Resistance_at_temp(const Json& all_data);

}  // namespace pmsm
