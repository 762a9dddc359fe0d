/*
 * Works out the phase voltage an on-load run needs and compares it with what the DC bus gives.
 * drive_voltage_record turns the phase currents and flux linkages into space vectors, forms the
 * voltage vector step by step and stores the result together with the limits used. The other
 * functions read that record back: as RMS values, as a warning sentence, as a printed line, or as
 * limits for building another record. A run without usable series yields a null record, which the
 * RMS and warning functions accept quietly.
 */
#include "core/pmsm/drive_voltage.hpp"

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "core/infra/text_form.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/torque_speed/dq_voltage.hpp"
#include "core/waveform/period_samples.hpp"

namespace pmsm {

namespace {

using Vec = std::complex<double>;

// The amplitude-invariant space vector of each step: (2/m)·Σ x_k·e^{j2πk/m}.
std::vector<Vec> space_vectors(const Json& phases) {
    const std::size_t m = phases.size();
    std::vector<Vec> out;
    std::size_t k = 0;
    for (const auto& [name, series] : phases.items()) {
        if (!series.is_array()) return {};
        if (out.empty()) out.assign(series.size(), Vec{});
        if (series.size() != out.size()) return {};
        // The factor 2/m makes the vector's length equal the phase amplitude: three balanced sine
        // currents of 10 A peak sum to 15 A, and 2/3 of that is 10 A. Series of unequal length
        // give an empty result, which the caller turns into a null record.
        const Vec turn = std::polar(2.0 / static_cast<double>(m), 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(m));
        for (std::size_t s = 0; s < series.size(); ++s) out[s] += series[s].get<double>() * turn;
        ++k;
    }
    return out;
}

}  // namespace

DriveLimits drive_limits(const Json& all_data, double R_phase) {
    DriveLimits L;
    L.R_phase = R_phase;
    L.conn_factor = modelprep::_conn_factor(all_data);
    L.V_limit = phase_voltage_limit(all_data);
    // Without a pole count 4 poles are assumed, so two pole pairs.
    L.pole_pairs = std::max<std::int64_t>(1, modelprep::_iget(all_data, "NumPoles", 4) / 2);
    return L;
}

Json drive_voltage_record(const Json& onload, double rpm, const DriveLimits& L) {
    const auto currents = onload.find("phase_currents_A"), fluxes = onload.find("flux_linkages_Wb");
    if (currents == onload.end() || fluxes == onload.end() || !currents->is_object() || !fluxes->is_object() ||
        currents->size() < 3 || currents->size() != fluxes->size())
        return Json();
    const std::vector<Vec> i = space_vectors(*currents), psi = space_vectors(*fluxes);
    if (i.empty() || i.size() != psi.size()) return Json();
    // The flux linkage turns with the rotor, forward or backward with the phase order.
    double turning = 0.0;
    // Each term is the product of two neighbouring lengths and the sine of the angle between them,
    // positive for a forward turn. Only the sign of the sum is used, and a sum of zero counts as
    // forward.
    for (std::size_t s = 0; s + 1 < psi.size(); ++s) turning += std::imag(std::conj(psi[s]) * psi[s + 1]);
    // Electrical speed in rad/s: 3000 rpm with 4 pole pairs gives 3000 · 2π / 60 · 4 ≈ 1257.
    const double w = (turning < 0 ? -1.0 : 1.0) * rpm * 2.0 * std::numbers::pi / 60.0 * static_cast<double>(L.pole_pairs);
    std::vector<double> v, power, v_sq, i_sq;
    for (std::size_t s = 0; s < i.size(); ++s) {
        const Vec winding = i[s] / L.conn_factor;
        // The derivative of a vector turning at w is j·w times the vector, so no differences
        // between steps are needed. A wrong sign of w would put the induced voltage on the
        // opposite side of the resistive drop.
        const Vec u = L.R_phase * winding + Vec(0.0, w) * psi[s];
        v.push_back(std::abs(u));
        power.push_back(std::real(u * std::conj(winding)));
        v_sq.push_back(std::norm(u));
        i_sq.push_back(std::norm(winding));
    }
    const double needed = waveform::period_mean(v, "the phase voltage");
    Json record{{"V_required_V", needed},        {"V_limit_V", L.V_limit},
                {"exceeds_dc_bus", needed > L.V_limit}, {"R_phase_Ohm", L.R_phase},
                {"conn_factor", L.conn_factor},  {"pole_pairs", L.pole_pairs}};
    // The power factor of that voltage and the winding current: the period's mean power over
    // its RMS voltage times its RMS current (for sinusoidal currents, the fundamentals'
    // displacement factor); none without a current or a voltage.
    const double apparent = std::sqrt(waveform::period_mean(v_sq, "the phase voltage") *
                                      waveform::period_mean(i_sq, "the phase current"));
    // Guards the division: a zero product or NaN leaves the entry out. The vectors hold peak
    // values, but the scale cancels: 100 V and 10 A at 60° give 500 / 1000 = 0.5.
    if (apparent > 0 && std::isfinite(apparent))
        record["power_factor"] = waveform::period_mean(power, "the power") / apparent;
    return record;
}

std::optional<PhaseVoltages> phase_voltages_rms(const Json& d) {
    if (!d.is_object()) return std::nullopt;
    const auto needed = d.find("V_required_V");
    if (needed == d.end() || !needed->is_number()) return std::nullopt;
    PhaseVoltages out;
    // Peak to RMS: 141.4 V in the record becomes 100 V. The bus limit is converted the same way,
    // so the two stay comparable.
    out.required = needed->get<double>() / std::sqrt(2.0);
    if (const auto limit = d.find("V_limit_V"); limit != d.end() && limit->is_number())
        out.available = limit->get<double>() / std::sqrt(2.0);
    out.beyond_bus = d.value("exceeds_dc_bus", false);
    return out;
}

std::string beyond_bus_warning(const Json& d) {
    const std::optional<PhaseVoltages> v = phase_voltages_rms(d);
    if (!v || !v->beyond_bus) return {};
    std::string text = "The on-load point needs " + infra::format_fixed(v->required, 2) + " V (RMS) per phase";
    // The limit is NaN when the record has none, and the sentence then leaves that part out.
    if (std::isfinite(v->available)) text += ", above the " + infra::format_fixed(v->available, 2) + " V the DC bus gives";
    return text + ": the drive cannot supply this point, and the on-load figures are not reachable from this bus.";
}

void warn_if_beyond_bus(const Json& d) {
    // The flag is tested first, so the voltages are looked up only in a record that says the bus
    // is exceeded. Unlike the sentence above, this line gives peak values.
    if (!d.is_object() || !d.value("exceeds_dc_bus", false)) return;
    print_line("  [Drive] The on-load point needs a phase voltage of " +
               infra::format_fixed(d.at("V_required_V").get<double>(), 1) + " V (peak) where the DC bus gives " +
               infra::format_fixed(d.at("V_limit_V").get<double>(), 1) + " V: the inverter cannot supply it.");
}

DriveLimits limits_of(const Json& d) {
    DriveLimits L;
    // All four entries are required here, so a null record has to be ruled out by the caller.
    L.R_phase = d.at("R_phase_Ohm").get<double>();
    L.conn_factor = d.at("conn_factor").get<double>();
    L.V_limit = d.at("V_limit_V").get<double>();
    L.pole_pairs = d.at("pole_pairs").get<std::int64_t>();
    return L;
}

}  // namespace pmsm
