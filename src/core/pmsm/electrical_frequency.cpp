/*
 * Converts a speed in rpm to the stator's electrical frequency through a pole count, so 3000 rpm
 * gives 100 Hz with 4 poles but 200 Hz with 4 switched-reluctance rotor poles (3000·8/120).
 */
#include "core/pmsm/electrical_frequency.hpp"

#include "core/modelprep/readers.hpp"
#include "core/pmsm/families.hpp"
#include "core/pmsm/srm_static_study.hpp"

namespace pmsm {

double frequency_pole_count(const Json& all_data, double poles) {
    if (switched_reluctance_family(all_data)) return 2.0 * static_cast<double>(srm_rotor_poles(all_data));
    return poles;
}

double electrical_frequency_Hz(const Json& all_data, double rpm) {
    const double poles = static_cast<double>(modelprep::_iget(all_data, "NumPoles", 4));
    return rpm * frequency_pole_count(all_data, poles) / 120.0;
}

}  // namespace pmsm
