#pragma once
// The efficiency map's operating points between the solved ones. Across each solved cell of
// the d-q current grid the flux linkages, torque and base losses are taken bilinearly (along
// a solved edge linearly), so an operating point is any current within the limit, not only
// a grid node: the map's envelope then follows the motor, not the step of its grid. A torque
// is made where its contour crosses the lines of the cells cut into sub-cells of at most
// I_max / kSubSteps a side, and where it crosses the current-limit circle; a solved node
// within kTorqueTolerance of the torque stands for it too.
#include <optional>
#include <vector>

#include "core/infra/json/json.hpp"
#include "core/pmsm/effmap/base_losses.hpp"
#include "core/pmsm/torque_speed/dq_voltage.hpp"

namespace pmsm {

// A LUT point stands for a commanded torque it makes within this fraction.
inline constexpr double kTorqueTolerance = 0.01;
// Sub-cells per I_max along each axis (a grid as fine keeps its own cells).
inline constexpr int kSubSteps = 100;

struct OperatingPoint {
    double torque = 0;
    DqState dq;
    double gamma_deg = 90;
    BaseLossParts base;
    const Json* not_resolved = nullptr;  // its rotor side's note: the base losses leave it out
};

// The point a fraction s of the way from a to b, everything taken linearly (the current
// angle from the currents).
OperatingPoint mix(const OperatingPoint& a, const OperatingPoint& b, double s);

class OperatingPoints {
public:
    // `lut` as the table lists its points (I_d, I_q, torque, psi_d, psi_q, gamma_deg,
    // base_losses); a point off the axes' grid only stands for its own torque.
    OperatingPoints(const std::vector<double>& Id_axis, const std::vector<double>& Iq_axis,
                    const std::vector<Json>& lut, double I_max);

    // The points within the current limit that make T (> 0).
    std::vector<OperatingPoint> making(double T) const;
    // The largest torque within the current limit; −∞ when the table holds none.
    double largest_torque() const;
    // The points of no torque: the −d axis (I_q = 0, no mean torque), from −I_max to zero
    // current at the lattice's spacing, torque 0; empty where a node is missing.
    std::vector<std::optional<OperatingPoint>> idle_line() const;

private:
    using Maybe = std::optional<OperatingPoint>;
    const Maybe& node(std::size_t i, std::size_t j) const { return nodes_[i * n_iq_ + j]; }
    // At grid position (i + u, j + v): a node, a solved edge or a solved cell.
    Maybe interpolate(std::size_t i, std::size_t j, double u, double v) const;
    // At currents (I_d, I_q) inside the grid.
    Maybe at(double I_d, double I_q) const;
    bool within_limit(const OperatingPoint& p) const;

    std::vector<double> Id_axis_, Iq_axis_;
    std::size_t n_id_ = 0, n_iq_ = 0;
    double I_max_ = 0;
    std::vector<Maybe> nodes_;                // n_id × n_iq, grid order
    std::vector<OperatingPoint> loose_;       // points off the grid
    std::size_t sub_ = 1, n_a_ = 0, n_b_ = 0;  // sub-cells per cell; lattice size
    std::vector<Maybe> lattice_;              // n_a × n_b
    std::vector<Maybe> circle_;               // the current limit from the q-axis to the −d-axis
};

}  // namespace pmsm
