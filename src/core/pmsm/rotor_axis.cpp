#include "core/pmsm/rotor_axis.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace pmsm {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// Newton steps on the cross flux; each about doubles the digits the angle has right.
constexpr int kRefinements = 4;
constexpr double kSettledDeg = 1e-3;
// A magnet flux below this share of what the test current draws is numerical noise.
constexpr double kMagnetShare = 1e-3;

// x wrapped into (−half, half].
double wrapped(double x, double half) {
    const double period = 2 * half;
    double w = std::fmod(x, period);
    if (w <= -half) w += period;
    if (w > half) w -= period;
    return w;
}

}  // namespace

RotorAxis find_rotor_axis(const AngleScanSetup& s, double I, const std::function<void()>& each_solve) {
    if (!(I > 0) || !std::isfinite(I))
        throw std::invalid_argument("the rotor's axes need a test current above 0 A");
    RotorAxis a;
    // Flux linkage (ψd, ψq) of the current I at electrical angle phi from phase A's axis.
    const auto flux = [&](double phi_deg, double amp) {
        const DqPoint p = solve_dq_point(s, amp * std::cos(phi_deg * kDegree), amp * std::sin(phi_deg * kDegree), 0.0,
                                         each_solve);
        a.solves += static_cast<int>(s.positions.size());
        return std::pair{p.psi_d, p.psi_q};
    };
    const auto [m_d, m_q] = flux(0, 0);
    a.psi_magnet = std::hypot(m_d, m_q);
    const auto [x_d, x_q] = flux(0, I);
    const auto [y_d, y_q] = flux(90, I);
    // The apparent inductance tensor of the current alone, made symmetric.
    const double Lxx = (x_d - m_d) / I, Lyy = (y_q - m_q) / I, Lxy = ((x_q - m_q) + (y_d - m_d)) / (2 * I);
    const double mean = 0.5 * (Lxx + Lyy), half = 0.5 * std::hypot(Lxx - Lyy, 2 * Lxy);
    a.L_d = mean - half;
    a.L_q = mean + half;

    const double p = static_cast<double>(s.pole_pairs);
    if (a.psi_magnet > kMagnetShare * std::fabs(mean) * I) {
        a.magnet_axis = true;
        a.electrical_deg = std::atan2(m_q, m_d) / kDegree;
        a.turn_deg = -wrapped(a.electrical_deg, 180.0) / p;
        return a;
    }
    if (!(half > kMagnetShare * std::fabs(mean)))
        throw std::runtime_error("the rotor shows neither magnet flux nor saliency: it has no d-axis of its own");
    // The minor axis, then Newton on the flux across the current: at the axis it is zero,
    // and ε off it, ψ⊥ = I·half·sin 2ε.
    double delta = 0.5 * std::atan2(2 * Lxy, Lxx - Lyy) / kDegree + 90.0;
    for (int k = 0; k < kRefinements; ++k) {
        const auto [pd, pq] = flux(delta, I);
        const double c = std::cos(delta * kDegree), sn = std::sin(delta * kDegree);
        const double across = c * (pq - m_q) - sn * (pd - m_d);
        a.L_d = (c * (pd - m_d) + sn * (pq - m_q)) / I;
        const double ratio = std::clamp(across / (I * half), -1.0, 1.0);
        const double eps = 0.5 * std::asin(ratio) / kDegree;
        delta -= eps;
        if (std::fabs(eps) < kSettledDeg) break;
    }
    a.electrical_deg = wrapped(delta, 90.0);
    a.turn_deg = -a.electrical_deg / p;
    return a;
}

Json rotor_axis_record(const RotorAxis& a) {
    return Json{{"d_axis", a.magnet_axis ? "magnet axis, across the flux barriers (greatest reluctance)"
                                         : "across the flux barriers (greatest reluctance)"},
                {"q_axis", "along the flux paths (least reluctance)"},
                {"found_from", a.magnet_axis ? "flux linkage at zero current"
                                             : "saliency: flux linkage of orthogonal test currents"},
                {"d_axis_electrical_deg", a.electrical_deg},
                {"rotor_turn_deg", a.turn_deg},
                {"psi_magnet_Wb", a.psi_magnet},
                {"Ld_test_H", a.L_d},
                {"Lq_test_H", a.L_q},
                {"solves", a.solves}};
}

}  // namespace pmsm
