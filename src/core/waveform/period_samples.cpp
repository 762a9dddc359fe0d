/*
 * Averages a quantity over one period whose closing sample repeats the opening one. Each function
 * first drops that repeat through distinct and then works on what remains.
 */
#include "core/waveform/period_samples.hpp"

#include <cmath>
#include <stdexcept>
#include <string>

namespace waveform {

namespace {
// A view into the caller's samples, not a copy, so it is valid only as long as they are.
std::span<const double> distinct(std::span<const double> closed) {
    return closed.size() > 1 ? closed.first(closed.size() - 1) : closed;
}
}  // namespace

std::vector<double> distinct_samples(std::span<const double> closed) {
    const std::span<const double> d = distinct(closed);
    return {d.begin(), d.end()};
}

// Samples 1, 3, 1 give (1 + 3) / 2 = 2; with the repeat counted the mean would be 5/3.
double period_mean(std::span<const double> closed, std::string_view what) {
    const std::span<const double> d = distinct(closed);
    if (d.empty()) throw std::invalid_argument("no values for the mean of " + std::string(what));
    double sum = 0.0;
    for (const double x : d) sum += x;
    return sum / static_cast<double>(d.size());
}

double period_rms(std::span<const double> closed, std::string_view what) {
    const std::span<const double> d = distinct(closed);
    if (d.empty()) throw std::invalid_argument("no values for the RMS of " + std::string(what));
    double sum = 0.0;
    for (const double x : d) sum += x * x;
    return std::sqrt(sum / static_cast<double>(d.size()));
}

// The divisor counts only the values added: 2, NaN, 4, 2 loses its closing 2 and gives 6 / 2 = 3.
std::optional<double> period_mean_of_finite(std::span<const double> closed) {
    double sum = 0.0;
    std::size_t count = 0;
    for (const double x : distinct(closed))
        if (std::isfinite(x)) {
            sum += x;
            ++count;
        }
    if (count == 0) return std::nullopt;
    return sum / static_cast<double>(count);
}

}  // namespace waveform
