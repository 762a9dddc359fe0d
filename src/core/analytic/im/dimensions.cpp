/*
 * Reads the machine's sizes in mm, checks them, and derives the pitches, tooth widths, yoke
 * heights and conductor sections that the magnetic circuit works with in metres. The arrangement
 * is settled first, because it decides which diameters face the air gap and in which direction the
 * slots run. Later values build on those gap radii, so the order of the steps matters. Carter's
 * coefficient stands apart and works on plain numbers.
 */
#include "core/analytic/im/dimensions.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

#include "core/analytic/im/inputs.hpp"
#include "core/infra/text_form.hpp"

namespace analytic::mec_im {

using std::numbers::pi;

Dimensions _extract_geometry(const Json& all_data) {
    // The default of 0 makes a missing key fail the same test as a zero or negative one, and NaN
    // fails it too.
    const auto req_mm = [&](const char* key, const char* label) {
        const double v = _fget(all_data, key, 0.0);
        if (v > 0.0) return v;
        throw std::invalid_argument(std::string("[MEC_IM] Required geometry parameter '") + key + "' (" + label +
                                    ") is zero or missing in all_data. Please fill it in on Page 2.");
    };
    Dimensions g{};
    // A missing entry counts as an inner rotor. The search is case-sensitive, and a text without
    // "Inner" selects the outer rotor.
    const Json* arrangement = member(all_data, "Inner_Outer");
    g.is_ir = (arrangement ? text_of(*arrangement) : std::string("Inner Rotor")).find("Inner") != std::string::npos;

    g.NumSlots = std::max<std::int64_t>(1, _iget(all_data, "NumSlots", 36));
    g.StatorOD = req_mm("StatorOD", "Stator outer diameter");
    g.StatorID = req_mm("StatorID", "Stator inner bore diameter");
    g.Hs0 = _fget(all_data, "Hs0", 0.5);
    g.Hs1 = _fget(all_data, "Hs1", 1.0);
    g.Hs2 = req_mm("Hs2", "Stator slot body depth");
    g.Bs0 = req_mm("Bs0", "Stator slot opening width");
    g.Bs1 = req_mm("Bs1", "Stator slot body top width");
    g.Bs2 = req_mm("Bs2", "Stator slot body bottom width");
    g.NumSlots_r = std::max<std::int64_t>(1, _iget(all_data, "NumSlots_r", 28));
    g.RotorOD = req_mm("RotorOD", "Rotor outer diameter");
    g.RotorID = req_mm("RotorID", "Rotor inner bore diameter");
    g.Hs01_r = _fget(all_data, "Hs01_r", 0.0);
    g.Hs0_r = _fget(all_data, "Hs0_r", 0.5);
    g.Hs1_r = _fget(all_data, "Hs1_r", 1.0);
    g.Hs2_r = req_mm("Hs2_r", "Rotor bar slot body depth");
    g.Bs0_r = req_mm("Bs0_r", "Rotor slot opening width");
    g.Bs1_r = req_mm("Bs1_r", "Rotor bar top width");
    g.Bs2_r = req_mm("Bs2_r", "Rotor bar bottom width");
    g.EndRingH = _fget(all_data, "EndRingHeight", 10.0);
    g.EndRingT = _fget(all_data, "EndRingThickness", 8.0);
    const double core_mm = req_mm("Corelength", "Core stack length");
    g.NumPoles = std::max<std::int64_t>(2, _iget(all_data, "NumPoles", 4));
    // An odd count drops to the even one below it, so 5 becomes 4. The floor of 2 comes first, so
    // 3 becomes 2 and p_pairs is at least 1.
    if (g.NumPoles % 2 != 0) g.NumPoles -= 1;
    g.p_pairs = g.NumPoles / 2;
    g.L_stk = core_mm / 1000.0;

    // The _ag radii bound the gap and the _far radii are the opposite edges of the two cores. An
    // outer rotor swaps the roles: its inner diameter faces the stator's outer one.
    double g_mm;
    if (g.is_ir) {
        g_mm = (g.StatorID - g.RotorOD) / 2.0;
        g.r_s_ag = g.StatorID / 2.0;
        g.r_r_ag = g.RotorOD / 2.0;
        g.r_r_far = g.RotorID / 2.0;
        g.r_s_far = g.StatorOD / 2.0;
    } else {
        g_mm = (g.RotorID - g.StatorOD) / 2.0;
        g.r_s_ag = g.StatorOD / 2.0;
        g.r_r_ag = g.RotorID / 2.0;
        g.r_r_far = g.RotorOD / 2.0;
        g.r_s_far = g.StatorID / 2.0;
    }
    if (g_mm <= 0.0)
        throw std::invalid_argument("[MEC_IM] Computed air gap is " + infra::format_fixed(g_mm, 3) +
                                    " mm (non-positive). Check StatorID / RotorOD on Page 2.");
    g.g = g_mm / 1000.0;
    const double r_ag_mean = (g.r_s_ag + g.r_r_ag) / 2.0;
    const double S = static_cast<double>(g.NumSlots), Sr = static_cast<double>(g.NumSlots_r);
    g.tau_p = (2.0 * pi * r_ag_mean) / (1000.0 * static_cast<double>(g.NumPoles));
    g.tau_s = (2.0 * pi * g.r_s_ag) / (1000.0 * S);
    g.tau_r = (2.0 * pi * g.r_r_ag) / (1000.0 * Sr);

    // Tooth width is taken at half the depth of the slot body, which lies outward of the gap for
    // an inner rotor and inward otherwise. With a gap radius of 50 mm, a depth of 10 mm and 36
    // slots the pitch there is 10.47 mm, and a mean slot width of 6 mm leaves a 4.47 mm tooth.
    const double s_depth = g.Hs0 + g.Hs1 + g.Hs2 / 2.0;
    const double r_s_slot_mid = g.is_ir ? g.r_s_ag + s_depth : g.r_s_ag - s_depth;
    g.tau_s_mid = (2.0 * pi * r_s_slot_mid) / (1000.0 * S);
    g.b_ts = std::max(0.0001, g.tau_s_mid - (g.Bs1 + g.Bs2) / 2000.0);

    const double r_depth = g.Hs01_r + g.Hs0_r + g.Hs1_r + g.Hs2_r / 2.0;
    const double r_r_slot_mid = g.is_ir ? g.r_r_ag - r_depth : g.r_r_ag + r_depth;
    const double tau_r_mid = (2.0 * pi * r_r_slot_mid) / (1000.0 * Sr);
    g.b_tr = std::max(0.0001, tau_r_mid - (g.Bs1_r + g.Bs2_r) / 2000.0);

    // The yoke is what the slots leave of the core's radial thickness. The absolute value serves
    // both arrangements, and the 0.1 mm floor keeps later divisions by the height finite.
    g.h_sy = std::max(0.0001, (std::fabs(g.r_s_far - g.r_s_ag) - (g.Hs0 + g.Hs1 + g.Hs2)) / 1000.0);
    g.h_ry = std::max(0.0001, (std::fabs(g.r_r_far - g.r_r_ag) - (g.Hs01_r + g.Hs0_r + g.Hs1_r + g.Hs2_r)) / 1000.0);
    g.h_ts = (g.Hs0 + g.Hs1 + g.Hs2) / 1000.0;
    g.h_tr = (g.Hs0_r + g.Hs1_r + g.Hs2_r) / 1000.0;
    g.Bs0_m = g.Bs0 / 1000.0;
    g.Bs0_r_m = g.Bs0_r / 1000.0;
    // Trapezoid area in mm² brought to m²: a depth of 20 with widths 5 and 3 gives 80 mm², or 8e-5
    // m².
    g.A_bar = g.Hs2_r * (g.Bs1_r + g.Bs2_r) / 2.0 / 1000000.0;
    g.A_ring = g.EndRingH * g.EndRingT / 1000000.0;
    // The ring is placed flush with the rotor edge at the gap, so its mean diameter lies one ring
    // height inside RotorOD or outside RotorID.
    const double D = g.is_ir ? (g.RotorOD - g.EndRingH) / 1000.0 : (g.RotorID + g.EndRingH) / 1000.0;
    g.D_ring_mean = std::max(D, 0.01);
    return g;
}

double _carter_coefficient(double tau_m, double b_so, double g) {
    if (b_so <= 0.0 || g <= 0.0) return 1.0;
    const double ratio = b_so / g;
    // An opening of 3 over a gap of 0.5 gives ratio 6 and gamma 3.27. At a pitch of 10 the
    // denominator is 8.36 and the coefficient 1.196.
    const double gamma = ratio * ratio / (5.0 + ratio);
    const double denom = tau_m - gamma * g;
    if (denom <= 0.0) return 1.0;
    return std::max(1.0, tau_m / denom);
}

}  // namespace analytic::mec_im
