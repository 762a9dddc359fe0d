#pragma once
// Phase resistance of the winding: the mean of the winding page's per-phase values, at the
// motor temperature, and at the electrical frequency of a speed (skin and proximity
// effect in round strands, a simplified Dowell model). None of it talks to the solver.
#include <utility>

#include "core/infra/json/json.hpp"

namespace pmsm {

// The phase resistance in ohms that phase_resistance gives: one value for every phase
// ("0.45", "0.45 Ω", "0.45 ohm") or the mean of "name: value" items, as the winding page
// writes them ("Phase A: 0.4500, Phase B: 0.4500"). Anything else (empty, "N/A", an item
// without a name or a value, a value that is no finite decimal number) throws
// std::invalid_argument naming the text.
double get_average_phase_resistance(const Json& all_data);

// The mean phase resistance corrected from the winding material's reference
// temperature to Motor_Temperature. A library that cannot be read throws.
double Resistance_at_temp(const Json& all_data);

// (r_ac, k_ac) at the electrical frequency of speed_rpm (a switched-reluctance motor's
// stroke frequency); k_ac >= 1. Unreadable wire
// fields and a fill_factor that is no number throw.
std::pair<double, double> Resistance_at_freq(const Json& all_data, double speed_rpm, double r_dc);

}  // namespace pmsm
