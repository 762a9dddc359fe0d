/*
 * Turns a current vector of fixed amplitude through the scan angles on the open FEMM model and
 * finds the angle of most torque. angle_scan_setup reads the winding, the rotor side and the rotor
 * positions from the project, and solve_dq_point uses them to move the rotor, set the currents,
 * solve and average. scan_current_angles repeats this for each scan angle. Its points, summed over
 * skew slices where there are any, go to AngleCurve, which accepts them only at those same angles.
 * mtpa_current_angle runs the whole chain in one call.
 */
#include "core/pmsm/current_angle_scan.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>
#include <stdexcept>

#include "core/infra/femm/femm.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "core/modelprep/readers.hpp"
#include "core/modelprep/time_stepping.hpp"
#include "core/pmsm/study_common.hpp"

namespace pmsm {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// With the two rotor positions of the setup, a full scan costs 7 × 2 = 14 solves.
constexpr int kAngles = 7;
// The fine grid on which the curve's best angle is looked for.
constexpr double kFineStepDeg = 0.05;

// Barycentric weights of the points x (a handful, so the plain product form does).
std::vector<double> barycentric_weights(const std::vector<double>& x) {
    // The weights depend on the points alone, so one set serves every curve sampled at them. Two
    // equal points would divide by zero.
    std::vector<double> w(x.size(), 1.0);
    for (std::size_t i = 0; i < x.size(); ++i)
        for (std::size_t j = 0; j < x.size(); ++j)
            if (i != j) w[i] /= x[i] - x[j];
    return w;
}

// The polynomial through (x_k, y_k) at t.
double interpolate(const std::vector<double>& x, const std::vector<double>& w, const std::vector<double>& y, double t) {
    double num = 0.0, den = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        // At a point itself the quotient below would divide by zero, so the sample is returned as
        // it stands. An exact comparison is enough: close to a point both sums grow together and
        // their ratio stays near y[k].
        if (t == x[k]) return y[k];
        const double c = w[k] / (t - x[k]);
        num += c * y[k];
        den += c;
    }
    return num / den;
}

}  // namespace

double torque_ripple_period_deg(std::int64_t slots, std::int64_t poles, std::size_t phases) {
    const std::int64_t p = std::max<std::int64_t>(1, poles / 2);
    const std::int64_t electrical = 2 * static_cast<std::int64_t>(std::max<std::size_t>(phases, 1)) * p;
    // Both ripples must fit a whole number of times into the period, hence the gcd of their
    // orders. For 12 slots, 10 poles and 3 phases: p = 5, the electrical order is 30, lcm(12, 10)
    // = 60, gcd(60, 30) = 30, so the period is 12°. The lower bounds on phases and pole pairs keep
    // the order above zero.
    const std::int64_t order = slots > 0 ? std::gcd(std::lcm(slots, std::max<std::int64_t>(poles, 2)), electrical)
                                         : electrical;
    return 360.0 / static_cast<double>(order);
}

AngleScanSetup angle_scan_setup(const Json& all_data) {
    AngleScanSetup s;
    s.phases = modelprep::phase_list(all_data);
    if (s.phases.empty()) throw std::invalid_argument("the winding table names no phase");
    s.paths = static_cast<double>(parallel_paths_of(all_data));
    s.conn_factor = modelprep::_conn_factor(all_data);
    // A line current of 10 A with two paths and a connection factor of 1 becomes 5 A in each
    // circuit.
    s.circuit_divisor = s.paths * s.conn_factor;
    const Json* io = modelprep::find_member(all_data, "Inner_Outer");
    if (!io) io = modelprep::find_member(all_data, "InnerOuter");
    // The sliding-band property that turns the rotor: 10 for an inner rotor, which is also assumed
    // when neither spelling of the key is present, 11 otherwise.
    s.band_index = !io || *io == "Inner Rotor" ? 10 : 11;
    const std::int64_t poles = modelprep::_iget(all_data, "NumPoles", 4);
    s.pole_pairs = std::max<std::int64_t>(1, poles / 2);
    const double period = torque_ripple_period_deg(modelprep::_iget(all_data, "NumSlots", 0), poles, s.phases.size());
    // Two samples half a period apart cancel the ripple's fundamental and its odd harmonics in the
    // mean. With a 12° period the rotor stands at 0° and 6°.
    s.positions = {0.0, period / 2};
    return s;
}

const std::vector<double>& scan_angles() {
    static const std::vector<double> angles = [] {
        std::vector<double> a;
        // The points crowd towards both ends, about 90, 96.03, 112.5, 135, 157.5, 173.97 and 180°,
        // which keeps a polynomial of degree six from swinging there. The ends are then set
        // outright, so they carry no rounding.
        for (int k = 0; k < kAngles; ++k) a.push_back(135.0 - 45.0 * std::cos(k * std::numbers::pi / (kAngles - 1)));
        a.front() = 90.0;
        a.back() = 180.0;
        return a;
    }();
    return angles;
}

double dq_torque(std::int64_t pole_pairs, double conn_factor, double psi_d, double psi_q, double I_d, double I_q) {
    return 1.5 * static_cast<double>(pole_pairs) * (psi_d * I_q - psi_q * I_d) / conn_factor;
}

DqPoint solve_dq_point(const AngleScanSetup& s, double I_d, double I_q, double start_deg,
                       const std::function<void()>& each_solve) {
    const int n = static_cast<int>(s.phases.size());
    DqPoint pt;
    pt.gamma_deg = std::atan2(I_q, I_d) / kDegree;
    pt.I_d = I_d;
    pt.I_q = I_q;
    double band = 0.0;
    for (const double turn : s.positions) {
        // Only the turn from the start counts as electrical angle, so start_deg has to be the
        // rotor position whose electrical angle is zero. A turn of 6° with 5 pole pairs moves the
        // current vector by 30° electrical, and it keeps its place relative to the rotor.
        const double theta_e = turn * static_cast<double>(s.pole_pairs);
        femm::mi_modifyboundprop("SlidingBand", s.band_index, start_deg + turn);
        const auto abc = modelprep::dq::InvClarkePark(I_d, I_q, theta_e, n);
        for (int k = 0; k < n; ++k)
            femm::mi_setcurrent(s.phases[static_cast<std::size_t>(k)], abc[static_cast<std::size_t>(k)] / s.circuit_divisor);
        // The band angle and the circuit currents must be set before the solve, and the solution
        // loaded before the torque and flux linkages are read, or the readings belong to the
        // previous state.
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        band += femm::mo_gapintegral("SlidingBand", 0);
        std::vector<double> psi;
        for (const auto& p : s.phases) psi.push_back(phase_flux_linkage(p, static_cast<std::int64_t>(s.paths)));
        // Phases the winding lacks are filled in so that the three values sum to zero.
        const auto [d, q] =
            modelprep::dq::ClarkePark(psi[0], psi.size() > 1 ? psi[1] : 0.0,
                                      psi.size() > 2 ? psi[2] : -(psi[0] + (psi.size() > 1 ? psi[1] : 0.0)), theta_e);
        pt.psi_d += d;
        pt.psi_q += q;
        if (each_solve) each_solve();
    }
    const double k = static_cast<double>(s.positions.size());
    pt.psi_d /= k;
    pt.psi_q /= k;
    pt.torque = n == 3 ? dq_torque(s.pole_pairs, s.conn_factor, pt.psi_d, pt.psi_q, I_d, I_q) : band / k;
    return pt;
}

std::vector<DqPoint> scan_current_angles(const AngleScanSetup& s, double I, double start_deg,
                                         const std::function<void()>& each_solve) {
    std::vector<DqPoint> out;
    for (const double gamma : scan_angles()) {
        DqPoint pt = solve_dq_point(s, I * std::cos(gamma * kDegree), I * std::sin(gamma * kDegree), start_deg,
                                    each_solve);
        // The exact scan angle replaces the one atan2 gave, which carries rounding and says
        // nothing at zero current. AngleCurve compares the angles to within 1e-9.
        pt.gamma_deg = gamma;
        out.push_back(pt);
    }
    femm::mi_modifyboundprop("SlidingBand", s.band_index, start_deg);
    return out;
}

std::vector<DqPoint> summed_points(const std::vector<std::vector<DqPoint>>& slices) {
    if (slices.empty()) return {};
    std::vector<DqPoint> out = slices.front();
    // Points are paired by index. Angle and currents stay those of the first slice, because all
    // slices carry the same current and only linkages and torque add up.
    for (std::size_t j = 1; j < slices.size(); ++j) {
        if (slices[j].size() != out.size())
            throw std::invalid_argument("the slices were scanned at different current angles");
        for (std::size_t k = 0; k < out.size(); ++k) {
            out[k].psi_d += slices[j][k].psi_d;
            out[k].psi_q += slices[j][k].psi_q;
            out[k].torque += slices[j][k].torque;
        }
    }
    return out;
}

AngleCurve::AngleCurve(std::vector<DqPoint> points, std::int64_t pole_pairs, double conn_factor, std::size_t phases)
    : points_(std::move(points)) {
    const auto& angles = scan_angles();
    bool same = points_.size() == angles.size();
    for (std::size_t k = 0; same && k < angles.size(); ++k) same = std::fabs(points_[k].gamma_deg - angles[k]) < 1e-9;
    // This check must precede the reads of the first point below, since it also turns away an
    // empty list.
    if (!same) throw std::invalid_argument("the current-angle points are not the scan's angles");
    current_ = std::hypot(points_.front().I_d, points_.front().I_q);
    // Zero marks a winding that is not three-phase, and at() then interpolates the solved torques
    // instead of computing them from the linkages.
    torque_factor_ = phases == 3 ? 1.5 * static_cast<double>(pole_pairs) / conn_factor : 0.0;
}

double AngleCurve::torque_of(double gamma_deg, double psi_d, double psi_q) const {
    const double I_d = current_ * std::cos(gamma_deg * kDegree), I_q = current_ * std::sin(gamma_deg * kDegree);
    return torque_factor_ * (psi_d * I_q - psi_q * I_d);
}

DqPoint AngleCurve::at(double gamma_deg) const {
    // Computed once and shared by all curves, which is valid because the constructor admits only
    // points at scan_angles().
    static const std::vector<double> w = barycentric_weights(scan_angles());
    std::vector<double> d, q, t;
    for (const DqPoint& p : points_) {
        d.push_back(p.psi_d);
        q.push_back(p.psi_q);
        t.push_back(p.torque);
    }
    DqPoint out;
    out.gamma_deg = gamma_deg;
    out.I_d = current_ * std::cos(gamma_deg * kDegree);
    out.I_q = current_ * std::sin(gamma_deg * kDegree);
    out.psi_d = interpolate(scan_angles(), w, d, gamma_deg);
    out.psi_q = interpolate(scan_angles(), w, q, gamma_deg);
    // Interpolating the linkages and applying the torque formula keeps the sine and cosine of the
    // angle exact, so only the smoother linkages are approximated.
    out.torque = torque_factor_ != 0.0 ? torque_of(gamma_deg, out.psi_d, out.psi_q)
                                       : interpolate(scan_angles(), w, t, gamma_deg);
    return out;
}

double mtpa_current_angle(const Json& all_data, double I, double start_deg) {
    // angle_scan_setup throws when there are no phases, so this case is answered before it is
    // called.
    if (modelprep::phase_list(all_data).empty()) return 90.0;
    const AngleScanSetup s = angle_scan_setup(all_data);
    return AngleCurve(scan_current_angles(s, I, start_deg), s.pole_pairs, s.conn_factor, s.phases.size()).mtpa_angle();
}

double AngleCurve::mtpa_angle() const {
    double best = 90.0, best_torque = 0.0;
    const int n = static_cast<int>(std::lround(90.0 / kFineStepDeg));
    for (int j = 0; j <= n; ++j) {
        const double g = 90.0 + j * kFineStepDeg;
        const double t = at(g).torque;
        // The search tries 1801 angles from 90° to 180°. The strict comparison starting from zero
        // keeps the smaller angle on a tie and leaves 90° when no torque is positive.
        if (t > best_torque) best_torque = t, best = g;
    }
    return best;
}

}  // namespace pmsm
