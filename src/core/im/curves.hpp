#pragma once
// Piecewise-linear functions over tabulated points, as the engine's stages use them.
#include <vector>

namespace im {

class PiecewiseLinear {
public:
    enum class Ends {
        Clamp,   // the end values outside the table
        Extend,  // the first and last segments' straight lines continued
    };
    PiecewiseLinear() = default;
    // x ascending (equal neighbours allowed), as many as y, at least one point.
    PiecewiseLinear(std::vector<double> x, std::vector<double> y, Ends ends);
    double operator()(double x) const;
    const std::vector<double>& xs() const { return x_; }
    const std::vector<double>& ys() const { return y_; }

private:
    std::vector<double> x_, y_;
    Ends ends_ = Ends::Clamp;
};

}  // namespace im
