/*
 * Reopens a solved model and reduces its field to air-gap profiles and to single figures for
 * tooth, stator yoke and rotor. Both entry functions load the solution first, because the point
 * samplers query whatever solution the thread's connection holds, and close the connection last.
 * Radii and angles come from the project's dimensions, with separate arithmetic for inner and
 * outer rotors. Means and RMS values are summed with neumaier_sum, which keeps rounding errors
 * from building up over many points.
 */
#include "core/pmsm/flux_sampling.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "core/infra/femm/femm.hpp"
#include "core/modelprep/readers.hpp"
#include "core/nvh/airgap_sampling.hpp"
#include "core/winding/drawn_frame.h"

namespace pmsm {

namespace {

using modelprep::_fget;

constexpr double kDegree = std::numbers::pi / 180.0;

// A missing or different Inner_Outer counts as an outer rotor, which switches the radii used
// below.
bool inner_rotor(const Json& all_data) {
    const Json* v = modelprep::find_member(all_data, "Inner_Outer");
    return v && v->is_string() && v->get_ref<const std::string&>() == "Inner Rotor";
}

// (Bx, By) at the point; zeros when the query fails.
std::pair<double, double> b_at(double x, double y) {
    // Caught for each point, so one failed query does not abort a whole line or ring; its zero
    // does pull the mean or RMS down.
    try {
        return femm::mo_getb(x, y);
    } catch (const std::exception&) {
        return {0.0, 0.0};
    }
}

void open_solution(const std::string& filename) {
    femm::openfemm(1);
    femm::opendocument(filename);
    femm::mi_loadsolution();
}

// Needs at least one value: an empty vector would give 0/0, which is NaN.
double rms(const std::vector<double>& v) {
    std::vector<double> squares(v.size());
    std::transform(v.begin(), v.end(), squares.begin(), [](double b) { return b * b; });
    return std::sqrt(neumaier_sum(squares) / static_cast<double>(v.size()));
}

}  // namespace

double neumaier_sum(const std::vector<double>& values) {
    double sum = 0.0, c = 0.0;
    for (const double x : values) {
        const double t = sum + x;
        // c collects what each addition rounds away, recovered from whichever operand is larger.
        // For 1, 1e100, 1, -1e100 the plain sum ends at 0 while c has gathered 2, so the result is
        // 2. Compiler options that reorder floating-point arithmetic would cancel the correction.
        if (std::fabs(sum) >= std::fabs(x))
            c += (sum - t) + x;
        else
            c += (x - t) + sum;
        sum = t;
    }
    return sum + c;
}

double airgap_sampling_radius(const Json& all_data) {
    if (inner_rotor(all_data)) {
        const double rotor_od = _fget(all_data, "RotorOD", 100);
        const double gap = (_fget(all_data, "StatorID", 100) - rotor_od) / 2;
        // The 0.01 mm moves the circle slightly toward the rotor. With RotorOD 100 and StatorID
        // 103 the gap is 1.5 and the radius 50 + 0.5 - 0.01 = 50.49 mm.
        return 0.5 * rotor_od + gap / 3 - 0.01;
    }
    const double rotor_id = _fget(all_data, "RotorID", 100);
    const double gap = (rotor_id - _fget(all_data, "StatorOD", 100)) / 2;
    return 0.5 * rotor_id - gap / 3 + 0.01;
}

AirGapFlux get_ag_fluxdensity(const Json& all_data, const std::string& filename) {
    open_solution(filename);
    constexpr int kPoints = 1000;
    // The band's own field where the model has one, else point values (the force analysis's
    // rule) on the circle beside the rotor: Bn outward, Bt clockwise.
    std::vector<double> bn(kPoints, 0.0), bt(kPoints, 0.0);
    try {
        std::tie(bn, bt) = nvh::sample_gap_field(kPoints, airgap_sampling_radius(all_data));
    } catch (const std::runtime_error&) {
        // A profile that cannot be read is left at zero; the study's own records stand.
    }
    AirGapFlux out;
    for (auto* v : {&out.Bx, &out.By, &out.Bmag}) v->reserve(kPoints);
    for (int k = 0; k < kPoints; ++k) {
        const double theta = k * 360.0 / kPoints * kDegree;
        const double c = std::cos(theta), s = std::sin(theta);
        const double n = bn[static_cast<std::size_t>(k)], t = bt[static_cast<std::size_t>(k)];
        // Outward is (c, s) and clockwise is (s, -c), so at 0° Bx = n and By = -t, and at 90° Bx =
        // t and By = n. Changing the sign convention of Bt means changing both lines.
        out.Bx.push_back(n * c + t * s);
        out.By.push_back(n * s - t * c);
        out.Bmag.push_back(std::hypot(n, t));
    }
    // Moved only now, since the loop above still reads both vectors.
    out.Bn = std::move(bn);
    out.Bt = std::move(bt);
    out.Bn_rms = rms(out.Bn);
    out.Bt_rms = rms(out.Bt);
    out.Bmag_avg = neumaier_sum(out.Bmag) / kPoints;
    out.Bmax = *std::max_element(out.Bmag.begin(), out.Bmag.end());
    femm::closefemm();
    return out;
}

std::vector<double> sample_bmag_radial(double r_start, double r_end, double theta_deg, int num) {
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(std::max(num, 0)));
    const double c = std::cos(theta_deg * kDegree), s = std::sin(theta_deg * kDegree);
    for (int i = 0; i < num; ++i) {
        // Dividing by num rather than num - 1 leaves r_end out: from 10 to 20 mm with 100 points
        // the last one is at 19.9 mm.
        const double r = r_start + ((r_end - r_start) * i) / num;
        const auto [bx, by] = b_at(r * c, r * s);
        out.push_back(std::sqrt(bx * bx + by * by));
    }
    return out;
}

std::vector<double> sample_bmag_ring(double r, int num) {
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(std::max(num, 0)));
    for (int i = 0; i < num; ++i) {
        const double a = (i * 360.0) / num * kDegree;
        const auto [bx, by] = b_at(r * std::cos(a), r * std::sin(a));
        out.push_back(std::sqrt(bx * bx + by * by));
    }
    return out;
}

IronFlux get_stator_rotor_fluxdensity(const Json& all_data, const std::string& filename) {
    open_solution(filename);
    const double stator_id = _fget(all_data, "StatorID", 100);
    const std::int64_t slots = modelprep::_iget(all_data, "NumSlots", 100);
    const double hs0 = _fget(all_data, "Hs0", 0), hs1 = _fget(all_data, "Hs1", 0), hs2 = _fget(all_data, "Hs2", 0);
    const double stator_od = _fget(all_data, "StatorOD", 100);
    const double rotor_od = _fget(all_data, "RotorOD", 100);
    const double rotor_id = _fget(all_data, "RotorID", 100);
    const bool inner = inner_rotor(all_data);
    if (slots == 0) throw std::invalid_argument("NumSlots is 0: the tooth angle 180/NumSlots is undefined");

    // An imported drawing has its slots' depth and its own slot directions: the tooth
    // between slots 1 and 2 lies where it draws it.
    const winding::SlotAngles at(all_data, slots);
    // A drawing without a positive SlotDepth falls back to the sum of the three slot heights.
    const double drawn_depth = at.drawn() ? _fget(all_data, "SlotDepth", 0) : 0;
    const double depth = drawn_depth > 0 ? drawn_depth : hs0 + hs1 + hs2;
    // Without a drawing the tooth's middle is taken half a slot pitch from 0°: 5° for 36 slots.
    const double theta = at.drawn() ? 0.5 * (at(1) + at(2)) : 180.0 / static_cast<double>(slots);
    // The stator's radial thickness less the slot depth. With StatorID 120, StatorOD 200 and depth
    // 20 it is 20 mm: an inner-rotor machine has its tooth from 60 to 80 mm and its yoke circle at
    // 90, an outer-rotor one its tooth from 80 to 100 and its yoke circle at 70.
    const double t_yoke = 0.5 * stator_od - (0.5 * stator_id + depth);
    const double r_s = inner ? 0.5 * stator_id : 0.5 * stator_id + t_yoke;
    const double r_e = inner ? 0.5 * stator_id + depth : 0.5 * stator_od;
    IronFlux out;
    // The 100 must match the default point count of sample_bmag_radial, or this is no longer a
    // mean.
    out.Bs_tooth = neumaier_sum(sample_bmag_radial(r_s, r_e, theta)) / 100;
    out.Bs_yoke = rms(sample_bmag_ring(inner ? 0.5 * stator_od - 0.5 * t_yoke : 0.5 * stator_id + 0.5 * t_yoke));
    // Both forms give the radius midway between the rotor's inner and outer surfaces: 39.5 mm for
    // diameters 40 and 118.
    out.Br_yoke = rms(sample_bmag_ring(inner ? 0.5 * rotor_id + (0.5 * rotor_od - 0.5 * rotor_id) / 2
                                             : 0.5 * rotor_od - (0.5 * rotor_od - 0.5 * rotor_id) / 2));
    femm::closefemm();
    return out;
}

}  // namespace pmsm
