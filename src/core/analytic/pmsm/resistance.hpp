#pragma once
// Phase resistance of the loaded studies: the mean of the winding page's phase values,
// corrected linearly to Motor_Temperature with the winding material's coefficient.
#include "core/infra/json/json.hpp"

namespace analytic::mec {

// Mean of the values of "label: value" pairs in phase_resistance ("Phase A: 0.0339,
// Phase B: 0.0341"); pieces without exactly one colon are skipped. 0.1 Ω when the text
// is absent, empty, no text, names no pair, or when any kept value is no number.
double _get_resistance(const Json& all_data);

// _get_resistance × (1 + α·(T − T_ref)): α and T_ref from the first winding record named
// Winding (default "Copper") that gives α, else from the copper/aluminium table by name,
// else uncorrected. A record's non-numeric coefficient throws std::invalid_argument.
double _get_resistance_at_temp(const Json& all_data);

}  // namespace analytic::mec
