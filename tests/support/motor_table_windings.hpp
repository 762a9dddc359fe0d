#pragma once
// The table of motors' coil tables: balanced three-phase single- and double-layer windings
// for the slot and pole counts drawn, and the pole counts a layout can wind.
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/infra/num.hpp"
#include "support/motor_table_kinds.hpp"

namespace test_support {

namespace motor_table_detail {

inline Json coil_row(std::size_t k, int in, int out, const char* phase, int turns) {
    return Json{{"Coil No.", std::to_string(k)},
                {"in slot", std::to_string(in)},
                {"Out slot", std::to_string(out)},
                {"Phase", phase},
                {"Turns", std::to_string(turns)}};
}

// The phase and sense of a coil side in slot s (from 1) of S under P poles: the belts
// A+ C- B+ A- C+ B- of 60 electrical degrees, the first centred on slot 1.
struct Belt {
    const char* phase;
    bool plus;
};
inline Belt belt_of(int s, int S, int P) {
    static const char* phases[6] = {"Phase A", "Phase C", "Phase B", "Phase A", "Phase C", "Phase B"};
    const double e = std::fmod(double(s - 1) * (P / 2) * 360.0 / S + 30.0 + 1e-9, 360.0);
    const int b = static_cast<int>(e / 60.0) % 6;
    return {phases[b], b % 2 == 0};
}

// One coil side in every slot: the coils from each slot of a "+" belt a pole pitch on
// (S a multiple of 3 P).
inline Json single_layer_table(int S, int P, int turns) {
    Json t = Json::array();
    const int pitch = S / P;
    for (int s = 1; s <= S; ++s) {
        const Belt b = belt_of(s, S, P);
        if (!b.plus) continue;
        t.push_back(coil_row(t.size() + 1, s, (s - 1 + pitch) % S + 1, b.phase, turns));
    }
    return t;
}

// Two coil sides in every slot: coil k from slot k to slot k + y, entered the other way
// round where slot k lies in a "-" belt.
inline Json double_layer_table(int S, int P, int turns) {
    Json t = Json::array();
    const int y = std::max(1, static_cast<int>(std::lround(double(S) / P)));
    for (int s = 1; s <= S; ++s) {
        const Belt b = belt_of(s, S, P);
        const int other = (s - 1 + y) % S + 1;
        t.push_back(b.plus ? coil_row(t.size() + 1, s, other, b.phase, turns)
                           : coil_row(t.size() + 1, other, s, b.phase, turns));
    }
    return t;
}

}  // namespace motor_table_detail

// The fundamental winding phasor of each phase of a coil table on S slots under P poles:
// the sum of turns e^(j p theta) over its sides, + in the Out slot, - in the in slot.
inline std::array<std::complex<double>, 3> phase_phasors(const Json& table, int S, int P) {
    std::array<std::complex<double>, 3> w{};
    const char* names[3] = {"Phase A", "Phase B", "Phase C"};
    for (const Json& row : table) {
        const std::string ph = row.at("Phase").get<std::string>();
        const int k = ph == names[0] ? 0 : ph == names[1] ? 1 : ph == names[2] ? 2 : -1;
        if (k < 0) continue;
        const double turns = num::to_real(row.at("Turns"));
        for (const auto& [key, sign] : {std::pair{"in slot", -1.0}, std::pair{"Out slot", 1.0}}) {
            const int s = static_cast<int>(num::to_whole(row.at(key)));
            const double e = double(s - 1) * (P / 2) * 2 * motor_table_detail::kPi / S;
            w[static_cast<std::size_t>(k)] += sign * turns * std::polar(1.0, e);
        }
    }
    return w;
}

namespace motor_table_detail {

inline bool balanced(const Json& table, int S, int P) {
    const auto w = phase_phasors(table, S, P);
    const double a = std::abs(w[0]);
    if (!(a > 1e-9)) return false;
    for (int k = 1; k < 3; ++k) {
        if (std::abs(std::abs(w[k]) - a) > 1e-9 * a) return false;
        // Each phase 120 electrical degrees on from the one before, either way round.
        const double d = std::abs(std::remainder(std::arg(w[k] / w[k - 1]), 2 * kPi));
        if (std::abs(d - 2 * kPi / 3) > 1e-6) return false;
    }
    return true;
}

// Pole counts a layout can wind on S slots: integer slots per pole and phase (q = 1 to 3)
// for the single layer, any balanced q of at least 0.3 (tooth coils among them) otherwise.
inline std::vector<int> pole_choices(int S, TableLayout layout, int p_lo, int p_hi) {
    std::vector<int> out;
    for (int P = p_lo; P <= p_hi; P += 2) {
        const double q = double(S) / (3.0 * P);
        if (q < 0.3 || P >= S) continue;
        if (layout == TableLayout::Single) {
            if (S % (3 * P) != 0 || q > 3) continue;
            if (!balanced(single_layer_table(S, P, 1), S, P)) continue;
        } else if (!balanced(double_layer_table(S, P, 1), S, P)) {
            continue;
        }
        out.push_back(P);
    }
    return out;
}

}  // namespace motor_table_detail

}  // namespace test_support
