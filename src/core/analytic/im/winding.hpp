#pragma once
// The stator winding's fundamental factors and series turns from the coil table.
#include <cstdint>

#include "core/infra/json/json.hpp"

namespace analytic::mec_im {

struct WindingRecord {
    double k_w;  // |k_d·k_p|
    std::int64_t N_ph;
    double k_d;
    double k_p;  // with its sign
    double q;    // slots per pole and phase, not rounded
    std::int64_t pitch_slots;
    std::int64_t par_paths;
};

// The winding record; prints its summary line, or the fallback line for an empty table.
// NumSlots or NumPoles of 0 throws std::domain_error.
WindingRecord _winding_factor(const Json& all_data);

}  // namespace analytic::mec_im
