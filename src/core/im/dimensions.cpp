/*
 * Converts the flat project record into separate dimension records, each built from defaulted
 * inputs without relying on another call. The winding geometry goes through the coil table twice,
 * first for the phase names, then for turns and pitches, and estimates from the slot and pole
 * counts what the table does not give. The rotor's position, inner or outer, decides which
 * diameters the end ring and the air gap are measured from.
 */
#include "core/im/dimensions.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "core/im/coil_table.hpp"
#include "core/im/inputs.hpp"
#include "core/infra/num.hpp"
#include "core/modelprep/readers.hpp"

namespace im {

namespace {


}  // namespace

// The second key counts only when the first is absent: Inner_Outer "Inner" wins over InnerOuter
// "Outer".
bool is_outer_rotor(const Json& all_data) {
    std::string text = "Inner";
    if (const Json* v = modelprep::find_member(all_data, "Inner_Outer"))
        text = value_text(*v);
    else if (const Json* w = modelprep::find_member(all_data, "InnerOuter"))
        text = value_text(*w);
    return ascii_lower(text).find("outer") != std::string::npos;
}

Json _get_winding_geometry(const Json& all_data) {
    const Json& rows = coil_rows(all_data);
    const std::int64_t Q_s = _iget(all_data, "NumSlots", 36);
    const std::int64_t p = pole_pairs(_iget(all_data, "NumPoles", 4));
    // Has to come before the divisions by p further down.
    require_pole_pairs(p);
    const std::int64_t a_p = std::max<std::int64_t>(1, _iget(all_data, "parallel_paths", 1));

    const double wire_dia_m = _fget(all_data, "wire_size", 1.0) * 0.001;
    const double A_wire_m2 = num::total_wire_area_m2(all_data, "wire_size", "num_wires", 1.0);

    std::vector<std::string> phases;
    // A vector keeps the phases in order of first appearance, which the returned list preserves;
    // the map of totals below sorts by name.
    for (const Json& row : rows) {
        const std::string ph = phase_of(row);
        if (!ph.empty() && std::find(phases.begin(), phases.end(), ph) == phases.end()) phases.push_back(ph);
    }
    const std::int64_t m = phases.empty() ? 3 : static_cast<std::int64_t>(phases.size());

    std::map<std::string, double> totals;
    std::vector<std::int64_t> pitches;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Coil c = read_coil(rows[i], i);
        if (c.phase.empty()) continue;
        totals[c.phase] += static_cast<double>(c.turns);
        // A coil without both slots still counts towards the turns, but gives no pitch.
        if (c.in_slot > 0 && c.out_slot > 0) {
            const std::int64_t pitch = coil_span(c.in_slot, c.out_slot, Q_s);
            if (pitch > 0 && pitch < Q_s) pitches.push_back(pitch);
        }
    }

    std::int64_t N_s = 0;
    if (!phases.empty()) {
        double sum = 0.0;
        for (const auto& [name, t] : totals) sum += t;
        // Mean turns per phase: totals of 100, 100 and 101 give 100.33, so 100.
        N_s = round_even_int(sum / static_cast<double>(phases.size()));
    } else {
        // In reals: six times an absurd pole-pair count must not overflow.
        const double per_phase_pole = std::floor(static_cast<double>(Q_s) / (6.0 * static_cast<double>(p)));
        // 36 slots and 2 pole pairs give a default of floor(36 / 12) = 3 turns.
        N_s = _iget(all_data, "Turns_per_Phase", static_cast<std::int64_t>(per_phase_pole));
    }

    // The pole pitch in slots, 36 / 4 = 9 for 36 slots and 4 poles; it stands in for the coil
    // pitch when no coil supplies one.
    const double tau_p_slots = static_cast<double>(Q_s) / (2.0 * static_cast<double>(p));
    std::int64_t coil_pitch = 0;
    if (!pitches.empty()) {
        double sum = 0.0;
        for (std::int64_t y : pitches) sum += static_cast<double>(y);
        coil_pitch = round_even_int(sum / static_cast<double>(pitches.size()));
    } else {
        coil_pitch = round_even_int(tau_p_slots);
    }
    const double q = static_cast<double>(Q_s) / (2.0 * static_cast<double>(p) * static_cast<double>(m));
    // Slots per phase, at least 1 so that the division holds. With 36 slots and 3 phases it is 12,
    // and 125 turns per phase give N_c = 10, rounded down.
    const std::int64_t per = std::max<std::int64_t>(1, round_even_int(static_cast<double>(Q_s) / static_cast<double>(m)));
    const std::int64_t N_c = floor_div(N_s, per);

    Json phase_list = Json::array();
    if (phases.empty())
        phase_list = Json::array({"Phase A", "Phase B", "Phase C"});
    else
        for (const auto& ph : phases) phase_list.push_back(ph);

    Json wg = Json::object();
    wg["N_s"] = N_s;
    wg["N_eff"] = static_cast<double>(N_s) / static_cast<double>(a_p);
    wg["N_c"] = N_c;
    wg["a_p"] = a_p;
    wg["q"] = q;
    wg["m"] = m;
    wg["p"] = p;
    wg["coil_pitch_slots"] = coil_pitch;
    wg["tau_p_slots"] = tau_p_slots;
    wg["Q_s"] = Q_s;
    wg["Wire_dia_m"] = wire_dia_m;
    wg["A_wire_m2"] = A_wire_m2;
    wg["phases"] = phase_list;
    return wg;
}

// b_s is the mean of the two slot widths; both widths are also returned, so a caller can still see
// the taper.
Json _get_stator_slot_dims(const Json& d) {
    const double Bs1 = _fget(d, "Bs1", 4.0), Bs2 = _fget(d, "Bs2", 4.0);
    Json s = Json::object();
    s["h_s"] = _fget(d, "Hs2", 10.0) * 0.001;
    s["b_s"] = 0.5 * (Bs1 + Bs2) * 0.001;
    s["h_os"] = _fget(d, "Hs0", 1.0) * 0.001;
    s["b_os"] = _fget(d, "Bs0", 2.0) * 0.001;
    s["h_s1"] = _fget(d, "Hs1", 1.0) * 0.001;
    s["Bs1"] = Bs1 * 0.001;
    s["Bs2"] = Bs2 * 0.001;
    return s;
}

Json _get_rotor_slot_dims(const Json& d) {
    const double Hs0 = _fget(d, "Hs0_r", 0.5), Hs1 = _fget(d, "Hs1_r", 0.5), Hs2 = _fget(d, "Hs2_r", 8.0);
    const double Bs0 = _fget(d, "Bs0_r", 1.5), Bs1 = _fget(d, "Bs1_r", 3.5), Bs2 = _fget(d, "Bs2_r", 3.5);
    const double Hs01 = _fget(d, "Hs01_r", 0.0);
    // A rectangle and two trapezoids stacked over the bar's depth. The defaults give 0.75 + 1.25 +
    // 28 = 30 mm². Hs01_r is no part of the bar, so neither the area nor h_bar includes it.
    double A = Hs0 * Bs0 + 0.5 * (Bs0 + Bs1) * Hs1 + 0.5 * (Bs1 + Bs2) * Hs2;
    if (A <= 0.0) A = Bs2 * (Hs0 + Hs1 + Hs2);
    Json r = Json::object();
    r["h_r"] = Hs2 * 0.001;
    r["b_r"] = 0.5 * (Bs1 + Bs2) * 0.001;
    r["h_or"] = Hs01 * 0.001;
    r["b_or"] = Bs0 * 0.001;
    r["h_bar"] = (Hs0 + Hs1 + Hs2) * 0.001;
    r["A_bar_mm2"] = A;
    r["A_bar"] = A * 1e-06;
    return r;
}

Json _get_endring_geometry(const Json& d) {
    const double h = _fget(d, "EndRingHeight", 0.0), t = _fget(d, "EndRingThickness", 0.0);
    // Written as negated comparisons so that a NaN is refused too.
    if (!(h > 0.0) || !(t > 0.0))
        throw std::invalid_argument("EndRingHeight and EndRingThickness must be > 0. Set them on the Rotor page.");
    const double A_mm2 = h * t;
    // D_ring is the ring's mean diameter: RotorOD 150, Hs01_r 0.5 and a height of 10 give 150 − 1
    // − 10 = 139 mm, midway between 149 and 129.
    const double hs01 = _fget(d, "Hs01_r", 0.0);
    // The ring's edge facing the gap lies at the bar tops; it extends h away from the gap.
    const double D_mm = is_outer_rotor(d) ? _fget(d, "RotorID", 100.0) + 2.0 * hs01 + h
                                          : _fget(d, "RotorOD", 150.0) - 2.0 * hs01 - h;
    Json e = Json::object();
    e["h_er"] = h * 0.001;
    e["t_er"] = t * 0.001;
    e["A_ring"] = A_mm2 * 1e-06;
    e["A_ring_mm2"] = A_mm2;
    e["D_ring"] = D_mm * 0.001;
    e["D_ring_mm"] = D_mm;
    return e;
}

double _get_air_gap_mm(const Json& d) {
    const double g = is_outer_rotor(d) ? (_fget(d, "RotorID", 100.0) - _fget(d, "StatorOD", 98.0)) / 2.0
                                       : (_fget(d, "StatorID", 100.0) - _fget(d, "RotorOD", 98.0)) / 2.0;
    // The floor, applied in mm before the conversion, keeps the gap positive when the diameters
    // touch or overlap.
    return std::max(g, 0.01) * 0.001;
}

}  // namespace im
