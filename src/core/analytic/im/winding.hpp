#pragma once
// The stator winding's fundamental factors and series turns from the coil table.
#include <cstdint>
#include <string>
#include <vector>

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

// One coil of the reference phase: its turns and slots as the table gives them.
struct Coil {
    std::int64_t turns, in_slot, out_slot;
};

// The coils of the reference phase ("Phase A", then "A", then "Main", else the first
// phase of the table), empty for an empty table. "Turns", "in slot" and "Out slot" must
// be whole numbers (std::invalid_argument otherwise); turns count by magnitude.
std::vector<Coil> reference_coils(const Json& all_data);

// The winding record; prints its summary line, or the fallback line for an empty table.
// NumSlots or NumPoles of 0 throws std::domain_error.
WindingRecord _winding_factor(const Json& all_data);

}  // namespace analytic::mec_im
