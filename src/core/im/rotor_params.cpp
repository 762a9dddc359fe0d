#include "core/im/rotor_params.hpp"

#include <cerrno>
#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>

#include "core/im/coil_table.hpp"
#include "core/im/console_text.hpp"
#include "core/im/context.hpp"
#include "core/im/inputs.hpp"
#include "core/im/magnetising.hpp"
#include "core/im/record_fields.hpp"
#include "core/im/run_support.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "core/winding/resistance.h"

namespace im {

namespace {

using infra::format_fixed;
using std::numbers::pi;
using Complex = std::complex<double>;

constexpr double kSlips[] = {0.05, 0.1, 0.15, 0.25, 0.4, 0.6, 0.8, 1.0};
constexpr int kPoints = 8;

bool regular_file(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// A positive-sequence set of amplitude `i` (A peak) on A, B, C.
void set_currents(const std::vector<std::string>& ph, double i) {
    femm::mi_modifycircprop(ph[0], 1, Complex(i, 0.0));
    femm::mi_modifycircprop(ph[1], 1, Complex(-0.5 * i, -0.8660254037844387 * i));
    femm::mi_modifycircprop(ph[2], 1, Complex(-0.5 * i, 0.8660254037844387 * i));
}

std::string t_text(double t) { return std::isnan(t) ? "---" : format_fixed(t, 3); }

}  // namespace

RotorCurves HarmonicRotorParams(const Json& all_data, const Json& precomp,
                                const infra::ProgressCallback& progress_callback,
                                const infra::StopCheck& stop_check_callback) {
    if (!_FEMM_AVAILABLE()) throw std::runtime_error("[HarmonicRotorParams] femm not available");
    if (!_SCIENTIFIC_AVAILABLE())
        throw std::runtime_error("[HarmonicRotorParams] GSL (linear interpolation) not available");
    const std::string ans_path = femm::_femm_path("temp_IM_rated.ans");
    if (!regular_file(ans_path))
        throw std::runtime_error("[HarmonicRotorParams] temp_IM_rated.ans not found at '" + ans_path +
                                 "'. Run MagnetostaticLmMap (Stage 2) first.");
    const std::string rated_path = femm::_femm_path("temp_IM_rated.FEM");
    if (!regular_file(rated_path))
        throw std::runtime_error("[HarmonicRotorParams] temp_IM_rated.FEM not found at " + rated_path +
                                 ". Run MagnetostaticLmMap (Stage 2) first.");

    const std::int64_t Q_r = _iget(all_data, "NumSlots_r", 28);
    const double L_core_mm = _fget(all_data, "Corelength", 100.0);
    const std::string bar = text_or(all_data, "RotorBar", "Aluminium");
    const double T_op = _fget(all_data, "Motor_Temperature", 75.0);

    const double f_line = required_number(precomp, "f_s");
    const double R_r_DC = required_number(precomp, "R_r_ref");
    const double L_lr_DC = required_number(precomp, "L_lr");
    const double N_eff = required_number(precomp, "N_eff");
    const double k_ws = required_number(precomp, "k_ws");
    const double a_p = std::max(1.0, std::trunc(optional_number(precomp, "a_p", 1.0)));
    const double m = optional_number(sub_map(precomp, "winding"), "m", 3.0);
    const double R_end = optional_number(sub_map(precomp, "rotor_resistance"), "R_end", 0.0);
    const double lambda_s = optional_number(sub_map(precomp, "rotor_leakage"), "lambda_slot_r", 0.0);
    const double lambda_e = optional_number(sub_map(precomp, "rotor_leakage"), "lambda_end_r", 0.0);
    const double I_ref = required_number(precomp, "I_m_rated");
    const double L_ew = optional_number(precomp, "L_ew", 0.0);
    const double R_s = required_number(precomp, "R_s");
    const double V_pk = required_number(precomp, "V_phase") * std::sqrt(2.0);
    const double p = required_number(precomp, "p");
    if (Q_r == 0) throw std::invalid_argument("[HarmonicRotorParams] NumSlots_r (number of rotor bars) is 0");
    if (p == 0.0) throw std::invalid_argument("[HarmonicRotorParams] p (pole pairs) is 0");
    if (I_ref == 0.0) throw std::invalid_argument("[HarmonicRotorParams] I_m_rated (rated magnetising current) is 0");

    if (!_WINDING_DESIGN_AVAILABLE())
        throw std::runtime_error("[HarmonicRotorParams] WindingDesign not available for bar resistivity");
    const double rho_bar = winding::_get_winding_resistivity(bar, T_op);
    if (rho_bar == 0.0) throw std::invalid_argument("[HarmonicRotorParams] the bar resistivity is 0");
    const double sigma_bar = 1e-06 / rho_bar;  // MS/m

    const double nk = N_eff * k_ws;
    const double R_ring = 4.0 * m * nk * nk * R_end / static_cast<double>(Q_r);
    const double lambda_tot = lambda_s + lambda_e;
    const double L_ring = lambda_tot > 0.0 ? L_lr_DC * (lambda_e / lambda_tot) : 0.0;
    const double L_slot_DC = L_lr_DC - L_ring;
    const double omega_s = 2.0 * pi * f_line;
    const double omega_sync_mech = omega_s / p;
    const double X_ew = omega_s * L_ew;

    const std::vector<std::string> ph = phase_circuits(all_data);
    std::vector<double> freqs{0.0}, R_tab{R_r_DC}, L_tab{L_lr_DC};
    std::vector<RotorRow> rows;

    femm::openfemm(1);
    femm::opendocument(rated_path);
    try {
        femm::mi_modifymaterial(bar, 5, sigma_bar);
    } catch (const std::exception& e) {
        say(std::string("[Stage3] WARNING: could not restore bar conductivity: ") + e.what());
    }
    try {
        femm::mi_selectgroup(21);
        femm::mi_setblockprop(bar, 1, 0, "<None>", 0, 21, 0);
        femm::mi_clearselected();
    } catch (const std::exception& e) {
        say(std::string("[Stage3] mi_selectgroup(21) returned: ") + e.what() + " (continuing with mi_deletecircuit)");
    }
    // Bars without circuits are free conductors joined by ideal end rings.
    for (std::int64_t k = 0; k < Q_r; ++k) {
        try {
            femm::mi_deletecircuit("Bar_" + std::to_string(k));
        } catch (const std::exception&) {
        }
    }
    femm::mi_setprevious(ans_path, 2);
    const std::string harm_path = femm::_femm_path("temp_IM_harmonic.FEM");
    femm::mi_saveas(harm_path);
    say("[Stage3] Harmonic model saved: " + harm_path);

    {
        std::ifstream in(harm_path, std::ios::binary);
        if (!in) {
            say(std::string("[Stage3] WARNING: cannot verify temp_IM_harmonic.FEM (") + std::strerror(errno) + ")");
        } else {
            const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            if (text.find("temp_IM_rated.ans") == std::string::npos)
                throw std::runtime_error(
                    "[Stage3] FAILED path integrity check: 'temp_IM_rated.ans' absent from temp_IM_harmonic.FEM "
                    "after mi_setprevious.\n  ans_path used: '" +
                    ans_path + "'\n  Frozen permeability will NOT load — check _femm_path() output.");
            say("[Stage3] Path integrity OK: 'temp_IM_rated.ans' found in harmonic .FEM");
        }
    }

    try {
        int k = 0;
        for (const double s : kSlips) {
            ++k;
            infra::throw_if_stopped(stop_check_callback);
            const double f_slip = s * f_line;
            if (progress_callback)
                progress_callback(k, kPoints,
                                  "Harmonic solve " + std::to_string(k) + "/" + std::to_string(kPoints) +
                                      " s=" + format_fixed(s, 3));
            const auto problem = [&] {
                femm::mi_probdef(f_slip, "millimeters", "planar", 1e-08, L_core_mm, 30, 0);
                femm::mi_setprevious(ans_path, 2);
            };
            // Pass 1: the phase voltage at this slip sets the stator current.
            problem();
            set_currents(ph, I_ref);
            femm::mi_analyze(1);
            femm::mi_loadsolution();
            const Complex V1 = femm::mo_getcircuitproperties(ph[0]).voltage.complex();
            femm::mo_close();
            // The model runs at slip frequency: at the terminals the same flux linkage gives
            // the line-frequency EMF, 1/s times the model's voltage.
            const Complex Z_total1 = Complex(R_s, X_ew) + V1 / I_ref / s;
            const double I_s = std::abs(Z_total1) > 1e-12 ? V_pk / std::abs(Z_total1) : I_ref;

            // Pass 2: that current, shared by the parallel paths; the bars' loss.
            problem();
            set_currents(ph, I_s / a_p);
            femm::mi_analyze(1);
            femm::mi_loadsolution();
            const Complex V2 = femm::mo_getcircuitproperties(ph[0]).voltage.complex();
            double P_bars = std::nan("");
            try {
                femm::mo_groupselectblock(21);
                P_bars = femm::mo_blockintegral(4).re;
                femm::mo_clearblock();
            } catch (const std::exception& e) {
                say("[Stage3] WARNING: mo_blockintegral(4) failed at s=" + format_fixed(s, 3) + ": " + e.what());
            }
            femm::mo_close();

            RotorRow row;
            row.s = s;
            row.f_slip = f_slip;
            row.I_s_rms = I_s / std::sqrt(2.0);
            const Complex Z_fea = std::abs(I_s) > 1e-15 ? V2 / I_s : Complex(0.0, 0.0);
            row.re_Zfea = Z_fea.real();
            row.im_Zfea = Z_fea.imag();
            const auto [k_r, k_x] = skin_effect_factors(s, all_data);
            if (std::isnan(P_bars) || P_bars <= 0.0 || row.I_s_rms < 1e-09) {
                row.source = "analytical_fallback";
                say("[Stage3] WARNING: P_bars=" + infra::format_general(P_bars, 4) + " invalid at s=" +
                    format_fixed(s, 3) + " → fallback");
                row.R_r = (R_r_DC - R_ring) * k_r + R_ring;
                row.L_lr = L_slot_DC * k_x + L_ring;
                row.T_fea = std::nan("");
                row.P_bars = 3.0 * row.I_s_rms * row.I_s_rms * (row.R_r - R_ring);
            } else {
                row.source = "FEA_frozen_mu";
                row.P_bars = P_bars;
                row.R_r = P_bars / (3.0 * row.I_s_rms * row.I_s_rms) + R_ring;
                row.L_lr = L_slot_DC * k_x + L_ring;
                row.T_fea = s > 1e-09 ? (P_bars / s) / omega_sync_mech : std::nan("");
            }
            rows.push_back(row);
            freqs.push_back(f_slip);
            R_tab.push_back(row.R_r);
            L_tab.push_back(row.L_lr);
            simlog::debug("[Stage3]  s=" + format_fixed(s, 3) + "  f=" + format_fixed(f_slip, 2) + " Hz  I_s=" +
                          format_fixed(row.I_s_rms, 4) + " A rms  P_bars=" + format_fixed(row.P_bars, 3) +
                          " W  R_r=" + format_fixed(row.R_r * 1000.0, 4) + " mΩ  L_lr=" +
                          format_fixed(row.L_lr * 1e6, 3) + " µH  T_fea=" + t_text(row.T_fea) + " Nm  [" +
                          row.source + "]");
        }
    } catch (...) {
        _safe_close_femm();
        throw;
    }
    _safe_close_femm();

    RotorCurves out{PiecewiseLinear(freqs, R_tab, PiecewiseLinear::Ends::Clamp),
                    PiecewiseLinear(freqs, L_tab, PiecewiseLinear::Ends::Clamp), rows};

    simlog::debug("\n[Stage3] === R_r(f) / L_lr(f) diagnostic table ===");
    simlog::debug("  " + rjust("s", 6) + "  " + rjust("f_Hz", 7) + "  " + rjust("I_s_rms_A", 10) + "  " +
                  rjust("P_bars_W", 10) + "  " + rjust("R_r_mOhm", 10) + "  " + rjust("L_lr_uH", 9) + "  " +
                  rjust("T_fea_Nm", 9) + "  source");
    simlog::debug("  " + rjust("0(DC)", 6) + "  " + rjust("0.00", 7) + "  " + rjust("---", 10) + "  " +
                  rjust("---", 10) + "  " + rjust(format_fixed(R_r_DC * 1000.0, 4), 10) + "  " +
                  rjust(format_fixed(L_lr_DC * 1e6, 3), 9) + "  " + rjust("---", 9) + "  DC_anchor");
    int n_fea = 0;
    for (const RotorRow& r : rows) {
        if (r.source.find("FEA") != std::string::npos) ++n_fea;
        simlog::debug("  " + rjust(format_fixed(r.s, 3), 6) + "  " + rjust(format_fixed(r.f_slip, 2), 7) + "  " +
                      rjust(format_fixed(r.I_s_rms, 4), 10) + "  " + rjust(format_fixed(r.P_bars, 3), 10) + "  " +
                      rjust(format_fixed(r.R_r * 1000.0, 4), 10) + "  " + rjust(format_fixed(r.L_lr * 1e6, 3), 9) +
                      "  " + rjust(t_text(r.T_fea), 9) + "  " + r.source);
    }
    simlog::info("  Stage 3: FEA points used " + std::to_string(n_fea) + "/" + std::to_string(rows.size()) +
                 " (fallback: " + std::to_string(static_cast<int>(rows.size()) - n_fea) + ")");
    return out;
}

}  // namespace im
