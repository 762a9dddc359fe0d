#include "core/nvh/airgap_sampling.hpp"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <string>

#include "core/infra/femm/client.hpp"
#include "core/infra/text_form.hpp"

namespace nvh {

namespace {

// More points than any air gap resolves; beyond this a count is a mistake, not a wish.
constexpr double kMostPoints = 1 << 20;

std::vector<double> sampling_angles(double n_points) {
    if (!std::isfinite(n_points) || n_points > kMostPoints)
        throw std::invalid_argument("the number of air-gap points " + infra::format_real(n_points) +
                                    " is not a usable count");
    const int n = std::max(16, static_cast<int>(std::trunc(std::max(n_points, 0.0))));
    std::vector<double> theta(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) theta[static_cast<std::size_t>(i)] = (i * 360.0) / n;
    return theta;
}

// The band's mid-gap field at every angle, its tangential part turned to clockwise (the band
// gives it counter-clockwise); false when the model has no band (its first read fails). A
// later failure is the band's own and is thrown.
bool band_pass(const std::vector<double>& theta, std::vector<double>& br, std::vector<double>& bt) {
    br.clear();
    bt.clear();
    for (const double deg : theta) {
        std::pair<double, double> b;
        try {
            b = femm::mo_getgapb("SlidingBand", deg);
        } catch (const std::exception& e) {
            if (br.empty()) return false;
            throw std::runtime_error(std::string("air-gap sampling failed at ") + infra::format_real(deg) +
                                     " degrees: " + e.what());
        }
        br.push_back(b.first);
        bt.push_back(-b.second);
    }
    return true;
}

}  // namespace

double airgap_sampling_radius(const Json& all_data) {
    const Json* io = modelprep::find_member(all_data, "Inner_Outer");
    if (!io) io = modelprep::find_member(all_data, "InnerOuter");
    const bool inner = !io || (io->is_string() && io->get_ref<const std::string&>() == "Inner Rotor");
    if (inner) {
        const double D_s = _fget(all_data, "StatorID", 100), D_r = _fget(all_data, "RotorOD", 100);
        const double g = (D_s - D_r) / 2.0;
        // Past the band's outer (stator-side) circle at r_rotor + 2g/3.
        return 0.5 * D_r + 2.0 * g / 3.0 + 0.01;
    }
    const double D_s = _fget(all_data, "StatorOD", 100), D_r = _fget(all_data, "RotorID", 100);
    const double g = (D_r - D_s) / 2.0;
    // Inside the band's inner (stator-side) circle at r_stator + g/3.
    return 0.5 * D_s + g / 3.0 - 0.01;
}

std::pair<std::vector<double>, std::vector<double>> sample_airgap_flux(const Json& all_data, double n_points) {
    return sample_gap_field(n_points, airgap_sampling_radius(all_data));
}

std::pair<std::vector<double>, std::vector<double>> sample_gap_field(double n_points, double r) {
    const std::vector<double> theta = sampling_angles(n_points);
    std::vector<double> br, bt;
    br.reserve(theta.size());
    bt.reserve(theta.size());
    if (band_pass(theta, br, bt)) return {std::move(br), std::move(bt)};

    bool any_read = false;
    for (const double deg : theta) {
        const double phi = deg * std::numbers::pi / 180.0;
        const double c = std::cos(phi), s = std::sin(phi);
        double bx = 0.0, by = 0.0;
        try {
            std::tie(bx, by) = femm::mo_getb(r * c, r * s);
            any_read = true;
        } catch (const std::exception&) {
            bx = by = 0.0;
        }
        br.push_back(bx * c + by * s);
        bt.push_back(bx * s - by * c);
    }
    if (!any_read) throw std::runtime_error("air-gap sampling failed: no field value could be read");
    return {std::move(br), std::move(bt)};
}

}  // namespace nvh
