#pragma once
// The stator phase resistance: the user's value from the winding page, or an estimate
// from the coil table, the wire groups and the winding material.
#include <optional>

#include "core/infra/json/json.hpp"

namespace analytic::mec_im {

inline constexpr double COPPER_RHO_20 = 1.724e-08;  // Ω·m
inline constexpr double alpha_Cu = 0.00393;          // 1/°C

// phase_resistance as Ω at 20 °C: one number, else the first piece labelled "main",
// else the mean of the labelled pieces. Finite plain decimals only; none otherwise.
std::optional<double> _read_user_resistance(const Json& all_data);

// Ω at T (°C) of the table's first phase, over parallel_paths²; 1.0 for an empty table.
// Each coil's end turns cross the bore over the coil's span the shorter way round (a row
// without both slots spans a pole pitch). Throws for unreadable wire data, turns or
// material values, and std::domain_error for a zero copper section.
double _estimate_stator_resistance(const Json& all_data, double T);

}  // namespace analytic::mec_im
