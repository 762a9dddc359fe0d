/*
 * Evaluates a tabulated curve by finding the segment around x and interpolating on it, which
 * relies on ascending points.
 */
#include "core/im/curves.hpp"

#include <algorithm>
#include <stdexcept>

namespace im {

PiecewiseLinear::PiecewiseLinear(std::vector<double> x, std::vector<double> y, Ends ends)
    : x_(std::move(x)), y_(std::move(y)), ends_(ends) {
    if (x_.empty() || x_.size() != y_.size()) throw std::invalid_argument("a curve needs as many values as points");
}

namespace {
double on_segment(double x0, double y0, double x1, double y1, double x) {
    const double dx = x1 - x0;
    // Equal neighbours yield y0 instead of a division by zero.
    return dx != 0.0 ? y0 + (y1 - y0) * (x - x0) / dx : y0;
}
}  // namespace

double PiecewiseLinear::operator()(double x) const {
    const std::size_t n = x_.size();
    if (n == 1) return y_[0];
    if (x < x_.front())
        return ends_ == Ends::Clamp ? y_.front() : on_segment(x_[0], y_[0], x_[1], y_[1], x);
    // Taking x equal to the last point here keeps i + 1 below inside the table.
    if (x >= x_.back())
        return ends_ == Ends::Clamp || x == x_.back() ? y_.back()
                                                      : on_segment(x_[n - 2], y_[n - 2], x_[n - 1], y_[n - 1], x);
    // The segment [x_i, x_i+1] holding x.
    const std::size_t i = static_cast<std::size_t>(std::upper_bound(x_.begin(), x_.end(), x) - x_.begin()) - 1;
    // For points {0, 1, 1, 2} and x = 1, i is 2: the later value wins.
    return on_segment(x_[i], y_[i], x_[i + 1], y_[i + 1], x);
}

}  // namespace im
