#pragma once
// One study's air-gap force analysis: the radial Maxwell stress P = (Br² − Bt²)/(2 μ0)
// over time rows and angle columns, its 2-D amplitude spectrum folded onto temporal
// harmonic k >= 0 and spatial order r >= 0 (forward and backward waves summed, so a
// wave or a standing wave of peak a reads a), and the dominant components.
//
//   compute_nvh_spectrum(Br_matrix, Bt_matrix, RPM, NumPoles, drop_last)  the 16-key
//       record (n_spatial … dominant). The rows span one electrical period at RPM;
//       drop_last leaves out a last row that repeats the first (with 3 rows or more).
//       std::invalid_argument: "Br/Bt shape mismatch: (a, b) vs (c, d)" for grids that
//       are not 2-D or differ, "Not enough samples for NVH FFT (time=M, space=N)" below
//       4 rows or 16 columns, and errors naming an unreadable or non-finite RPM or
//       NumPoles, a ragged grid or a flux value that is not finite.
//   spectrum_from_rows(...)  the same for rows already in memory (the studies' form).
//
// Thread-safe: the transform's plans are made under one lock, so every thread and
// process gives the same bits.
#include <cstdint>
#include <vector>

#include "core/infra/json/json.hpp"

namespace nvh {

Json compute_nvh_spectrum(const Json& Br_matrix, const Json& Bt_matrix, const Json& RPM, const Json& NumPoles,
                          bool drop_last = true);

Json spectrum_from_rows(const std::vector<std::vector<double>>& Br_matrix,
                        const std::vector<std::vector<double>>& Bt_matrix, double RPM, std::int64_t NumPoles,
                        bool drop_last = true);

}  // namespace nvh
