#pragma once
// The Fourier series of many elements' waveforms over one field period, as matrices.
// Internal to the engine's sources (Eigen).
//
// Rows of a history sit at places q of M evenly spaced ones in the period (φ = 2π·q/M).
// Where every place has a row the series is the M-point transform (harmonics 0 … ⌊M/2⌋,
// the last the Nyquist cosine for an even M); otherwise the least-squares series of the
// places there are, with the most harmonics they determine. Rows at one place are
// averaged; rows at place −1 (between the places) are left out. x(φ) = Re Σ_h c_h·e^{ihφ}.
#include <Eigen/Core>
#include <optional>
#include <vector>

#include "core/pmsm/losses/mesh_sampling.hpp"

namespace pmsm {

struct PeriodSeries {
    Eigen::MatrixXcd c;  // elements × harmonics
    int places = 1;
    bool full = false;   // every place sampled (the last harmonic is the Nyquist one for an even M)
};

// None when a row's length differs from `elements`, a place is beyond the last or no row
// is on the places.
std::optional<PeriodSeries> period_series(const FieldHistory& rows, const std::vector<int>& place, int places,
                                          std::size_t elements);

// Σ_e w_e·(dx_e/dφ)² at each share of the period of `at` (φ = 2π·share). The Nyquist
// cosine is left out: it has no slope at the places, and between them the samples do not
// tell it from its sine.
std::vector<double> weighted_slope_squares(const PeriodSeries& s, const Eigen::ArrayXd& w, const std::vector<double>& at);

}  // namespace pmsm
