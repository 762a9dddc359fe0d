#pragma once
// Whether the inverter can supply an on-load operating point: the phase voltage the run's
// currents and flux linkages need, R·i + dψ/dt of their space vectors turning at the
// electrical speed, against the amplitude the DC bus gives (V_DC / √3, times √3 for a delta
// winding) — the limit the torque-speed curve and the efficiency map hold their points to.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "core/infra/json/json.hpp"

namespace pmsm {

struct DriveLimits {
    double R_phase = 0;      // Ω, at the winding temperature
    double conn_factor = 1;  // line current → winding current
    double V_limit = 0;      // phase-voltage amplitude the bus gives, V
    std::int64_t pole_pairs = 1;
};

// The bus, connection and pole pairs of the project, with the run's phase resistance.
DriveLimits drive_limits(const Json& all_data, double R_phase);

// The drive_voltage record of an on-load record (phase_currents_A and flux_linkages_Wb of
// one electrical period, phases in winding order, at `rpm`): V_required_V (the period mean
// of the voltage vector's amplitude), V_limit_V, exceeds_dc_bus, power_factor (of that
// voltage and the winding current: the mean power over the product of the period's RMS
// voltage and current; left out without either) and the limits it used. Null for fewer than three phases or no steps.
Json drive_voltage_record(const Json& onload, double rpm, const DriveLimits& limits);

// A drive_voltage record's voltages as the pages and exports show them: RMS, where the
// record holds peaks. None without a required voltage; `available` NaN without a limit.
struct PhaseVoltages {
    double required = 0.0;
    double available = std::numeric_limits<double>::quiet_NaN();
    bool beyond_bus = false;
};
std::optional<PhaseVoltages> phase_voltages_rms(const Json& drive_voltage);

// The sentence set beside the on-load figures when the bus cannot give the point, with
// the required and available RMS voltages; empty when it can or nothing is known.
std::string beyond_bus_warning(const Json& drive_voltage);

// Prints the run's word when the point needs more than the bus gives (a warning: the run's
// results stand).
void warn_if_beyond_bus(const Json& drive_voltage);

// The limits a drive_voltage record holds (for a record made of skew slices).
DriveLimits limits_of(const Json& drive_voltage);

}  // namespace pmsm
