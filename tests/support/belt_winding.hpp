#pragma once
// A full-pitch single-layer coil table for a stator of a multiple of 12 slots: belts of two
// slots per phase (phase A in slots 1-2 returning in 7-8, B and C 4 and 8 slots on), one coil
// side in every slot.
#include <string>

#include "core/infra/json/json.hpp"

namespace test_support {

inline Json belt_winding_table(int slot_count, const std::string& turns) {
    Json t = Json::array();
    const char* phases[3] = {"Phase A", "Phase B", "Phase C"};
    for (int g = 0; g < slot_count / 12; ++g)
        for (int p = 0; p < 3; ++p)
            for (int k = 0; k < 2; ++k) {
                const int in = 12 * g + 4 * p + k + 1;
                t.push_back(Json{{"Coil No.", std::to_string(t.size() + 1)}, {"in slot", std::to_string(in)},
                                 {"Out slot", std::to_string((in + 5) % slot_count + 1)}, {"Phase", phases[p]},
                                 {"Turns", turns}});
            }
    return t;
}

}  // namespace test_support
