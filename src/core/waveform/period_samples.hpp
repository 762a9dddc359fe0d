#pragma once
// Samples of one whole period of a waveform taken at evenly spaced positions from its start
// to its end, both included, as the studies step the rotor: the last sample repeats the
// first, so a mean or an RMS over the period takes the distinct samples, all but the last
// (counting the repeat would weigh one position twice). A single sample stands for itself.
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace waveform {

// All but the last of two or more samples; one sample, or none, as it is.
std::vector<double> distinct_samples(std::span<const double> closed);

// The mean and the RMS over the period's distinct samples; std::invalid_argument naming
// `what` when there are none.
double period_mean(std::span<const double> closed, std::string_view what);
double period_rms(std::span<const double> closed, std::string_view what);

// The mean of the finite values among the period's distinct samples (NaN marks a position
// where the quantity is undefined); none when there is no such value.
std::optional<double> period_mean_of_finite(std::span<const double> closed);

}  // namespace waveform
