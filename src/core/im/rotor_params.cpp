#include "core/im/rotor_params.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "core/im/bridge_saturation.hpp"
#include "core/im/cage_resistance.hpp"
#include "core/im/coil_table.hpp"
#include "core/im/console_text.hpp"
#include "core/im/context.hpp"
#include "core/im/inputs.hpp"
#include "core/im/magnetising.hpp"
#include "core/im/record_fields.hpp"
#include "core/im/run_support.hpp"
#include "core/im/torque_slip.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "fem/io/fem_file.hpp"

namespace im {

namespace {

using infra::format_fixed;
using std::numbers::pi;
using Complex = std::complex<double>;

constexpr double kSlips[] = {0.05, 0.1, 0.15, 0.25, 0.4, 0.6, 0.8, 1.0};
constexpr int kPoints = 8;
constexpr const char* kBridgeMaterial = "Rotor bridge (loaded)";
constexpr int kBridgePasses = 8;
constexpr double kBridgeTolerance = 0.005;  // on ln μ
// The mesher grades a region as iron by its material's own permeability, so a bridge that
// saturates below that would mesh unlike the rated solution it reads. Its steel keeps
// this permeability; the stack's fill brings the mix, fill·μ + (1 − fill), down to the
// bridge's.
constexpr double kBridgeMu = 1e5;
double bridge_fill(double mu) { return std::clamp((mu - 1.0) / (kBridgeMu - 1.0), 1e-9, 1.0); }

bool regular_file(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Phase j's current of a positive-sequence set of amplitude `i` (A peak) on A, B, C.
Complex phase_current(int j, double i) {
    if (j == 1) return {-0.5 * i, -0.8660254037844387 * i};
    if (j == 2) return {-0.5 * i, 0.8660254037844387 * i};
    return {i, 0.0};
}

void set_currents(const std::vector<std::string>& ph, double i) {
    for (int j = 0; j < 3; ++j) femm::mi_modifycircprop(ph[j], 1, phase_current(j, i));
}

std::string t_text(double t) { return std::isnan(t) ? "---" : format_fixed(t, 3); }

}  // namespace

EndRing end_ring_terms(const Json& precomp) {
    const double L_lr_DC = required_number(precomp, "L_lr");
    const double N_r = required_number(precomp, "N_r");
    if (N_r == 0.0) throw std::invalid_argument("[SimulateIM] N_r (number of rotor bars) is 0");
    const double m = optional_number(sub_map(precomp, "winding"), "m", 3.0);
    const double nk = required_number(precomp, "N_eff") * required_number(precomp, "k_ws");
    const double R_end = optional_number(sub_map(precomp, "rotor_resistance"), "R_end", 0.0);
    const Json& leak = sub_map(precomp, "rotor_leakage");
    EndRing r;
    r.R = 4.0 * m * nk * nk * R_end / N_r;
    if (leak.contains("L_lr_end")) {
        r.L = optional_number(leak, "L_lr_end", 0.0);
    } else {
        const double ls = optional_number(leak, "lambda_slot_r", 0.0), le = optional_number(leak, "lambda_end_r", 0.0);
        r.L = ls + le > 0.0 ? L_lr_DC * le / (ls + le) : 0.0;
    }
    return r;
}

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
    const std::string bar = bar_material(all_data);

    const double f_line = required_number(precomp, "f_s");
    const double R_r_DC = required_number(precomp, "R_r_ref");
    const double L_lr_DC = required_number(precomp, "L_lr");
    const double a_p = std::max(1.0, std::trunc(optional_number(precomp, "a_p", 1.0)));
    const double I_ref = required_number(precomp, "I_m_rated");
    const double L_ew = optional_number(precomp, "L_ew", 0.0);
    const double L_ls = required_number(precomp, "L_ls");
    const double Lm = required_number(precomp, "Lm_rated");
    const double R_s = required_number(precomp, "R_s");
    const double V_phase = required_number(precomp, "V_phase");
    const double p = required_number(precomp, "p");
    if (Q_r == 0) throw std::invalid_argument("[HarmonicRotorParams] NumSlots_r (number of rotor bars) is 0");
    if (p == 0.0) throw std::invalid_argument("[HarmonicRotorParams] p (pole pairs) is 0");
    if (I_ref == 0.0) throw std::invalid_argument("[HarmonicRotorParams] I_m_rated (rated magnetising current) is 0");
    if (!(Lm > 0.0)) throw std::invalid_argument("[HarmonicRotorParams] Lm_rated (rated magnetising inductance) is not positive");
    const EndRing ring = end_ring_terms(precomp);

    if (!_WINDING_DESIGN_AVAILABLE())
        throw std::runtime_error("[HarmonicRotorParams] WindingDesign not available for bar resistivity");
    const double sigma_bar = 1e-06 / bar_resistivity(all_data);  // MS/m

    const double omega_s = 2.0 * pi * f_line;
    const double omega_sync_mech = omega_s / p;
    const TCircuit circuit{V_phase, R_s, omega_s * L_ls, omega_s * Lm, omega_s, p};
    // The 2-D model holds the in-plane stator leakage and the magnetising field, not the
    // end windings or the end rings.
    const Complex jX_in(0.0, omega_s * (L_ls - L_ew)), jX_m(0.0, circuit.X_m);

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
    // Closed slots: the bridges take a linear steel whose permeability each slip point sets
    // from its own bar current; the frozen no-load field leaves them unsaturated.
    const BridgeLayout bridge = bridge_layout(all_data);
    std::optional<fem::model::Material> bridge_steel;
    if (bridge.present) {
        std::vector<fem::model::Point> labels;
        try {
            const fem::model::Document rated = fem::io::load_fem(rated_path);
            labels = bridge_labels(bridge, rated);
            if (const fem::model::Material* m = rotor_steel(rated)) bridge_steel = *m;
        } catch (const std::exception& e) {
            say(std::string("[Stage3] WARNING: cannot read the rated model's bridges: ") + e.what());
        }
        if (bridge_steel && static_cast<std::int64_t>(labels.size()) == bridge.bars) {
            femm::mi_addmaterial(kBridgeMaterial, {kBridgeMu, kBridgeMu, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
            for (const fem::model::Point& q : labels) femm::mi_selectlabel(q.x, q.y);
            femm::mi_setblockprop(kBridgeMaterial, 1, 0, "<None>", 0, 2, 0);
            femm::mi_clearselected();
        } else {
            if (bridge_steel)
                say("[Stage3] WARNING: " + std::to_string(labels.size()) + " bridge blocks for " +
                    std::to_string(bridge.bars) + " closed slots; the bridges keep the frozen permeability");
            bridge_steel.reset();
        }
    }
    // Peak bar current of a rotor branch current (A rms, referred).
    const auto bar_peak = [&](Complex I_2) {
        const double m = optional_number(sub_map(precomp, "winding"), "m", 3.0);
        const double nk = required_number(precomp, "N_eff") * required_number(precomp, "k_ws");
        return std::sqrt(2.0) * 2.0 * m * nk / static_cast<double>(Q_r) * std::abs(I_2);
    };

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
            RotorRow row;
            double R_bars = 0.0;
            bool solved = false, loss_read = false;
            const auto solve_point = [&] {
                // The problem is linear with the iron frozen: one solve at the rated magnetising
                // current (A peak, shared by the parallel paths) gives the impedance and, scaled
                // by the rotor current, the bars' loss at any stator current.
                femm::mi_probdef(f_slip, "millimeters", "planar", 1e-08, L_core_mm, 30, 0);
                femm::mi_setprevious(ans_path, 2);
                set_currents(ph, I_ref / a_p);
                femm::mi_analyze(1);
                femm::mi_loadsolution();
                // The iron is frozen in a snapshot of the field along A's axis, so the phases differ a
                // little: their mean impedance is the positive sequence's, whose power is the three's.
                Complex Z_model(0.0, 0.0);
                for (int j = 0; j < 3; ++j)
                    Z_model += femm::mo_getcircuitproperties(ph[j]).voltage.complex() / (phase_current(j, I_ref / a_p) * 3.0);
                double P_2D = std::nan("");
                try {
                    femm::mo_groupselectblock(21);
                    P_2D = femm::mo_blockintegral(4).re;
                    femm::mo_clearblock();
                } catch (const std::exception& e) {
                    say("[Stage3] WARNING: mo_blockintegral(4) failed at s=" + format_fixed(s, 3) + ": " + e.what());
                }
                femm::mo_close();

                row.s = s;
                row.f_slip = f_slip;
                // A phase of a_p paths has 1/a_p of the circuit's voltage at a_p times its
                // current. At slip frequency the same flux links 1/s of the line-frequency EMF.
                const Complex Z_fea = Z_model / (a_p * a_p) / s;
                row.re_Zfea = Z_fea.real();
                row.im_Zfea = Z_fea.imag();
                // The rotor branch of the T-circuit: the field impedance less the in-plane
                // leakage, the magnetising branch taken off in parallel.
                const Complex Z_2D = 1.0 / (1.0 / (Z_fea - jX_in) - 1.0 / jX_m);
                const double R_2D = s * Z_2D.real(), L_2D = Z_2D.imag() / omega_s;
                solved = std::isfinite(R_2D) && std::isfinite(L_2D) && R_2D > 0.0;
                loss_read = std::isfinite(P_2D) && P_2D > 0.0;
                R_bars = R_2D;  // the bars alone, by their loss where it was read
                if (solved) {
                    row.source = "FEA_frozen_mu";
                    row.R_r = R_2D + ring.R;
                    row.L_lr = L_2D + ring.L;
                    const Complex I_2D = I_ref / std::sqrt(2.0) * jX_m / (jX_m + Z_2D);
                    if (loss_read) R_bars = P_2D / (3.0 * std::norm(I_2D));
                } else {
                    say("[Stage3] WARNING: field impedance " + format_fixed(Z_fea.real(), 4) + (Z_fea.imag() < 0 ? "" : "+") +
                        format_fixed(Z_fea.imag(), 4) + "j Ω leaves no rotor branch at s=" + format_fixed(s, 3) +
                        " → fallback");
                    const auto [k_r, k_x] = skin_effect_factors(s, all_data);
                    row.source = "analytical_fallback";
                    row.R_r = (R_r_DC - ring.R) * k_r + ring.R;
                    row.L_lr = (L_lr_DC - ring.L) * k_x + ring.L;
                    R_bars = row.R_r - ring.R;
                }
            };
            if (!bridge_steel) {
                solve_point();
            } else {
                // The bridge permeability that the slip point's own bar current gives back:
                // a fixed point in ln μ, found by secant steps from the analytical leakage's
                // current (the plain iteration converges, the secant in fewer solves).
                double x = std::log(bridge_permeability(
                    *bridge_steel, bar_peak(solve_t_circuit(circuit, s, R_r_DC, omega_s * L_lr_DC).I_2), bridge.width));
                double x_last = 0.0, r_last = 0.0, mu_given = std::exp(x);
                bool converged = false;
                for (int pass = 0; pass < kBridgePasses; ++pass) {
                    mu_given = std::exp(x);
                    femm::mi_modifymaterial(kBridgeMaterial, 8, bridge_fill(mu_given));
                    solve_point();
                    if (!solved) break;
                    const Complex I_2 = solve_t_circuit(circuit, s, row.R_r, omega_s * row.L_lr).I_2;
                    const double fx = std::log(bridge_permeability(*bridge_steel, bar_peak(I_2), bridge.width));
                    const double r = fx - x;
                    if (std::abs(r) <= kBridgeTolerance) {
                        converged = true;
                        break;
                    }
                    double next = fx;
                    if (pass > 0 && r != r_last) {
                        const double secant = x - r * (x - x_last) / (r - r_last);
                        if (std::isfinite(secant) && secant > std::min(x, fx) - 1.0 && secant < std::max(x, fx) + 1.0)
                            next = secant;
                    }
                    x_last = x;
                    r_last = r;
                    x = next;
                }
                simlog::debug("[Stage3]  s=" + format_fixed(s, 3) + "  bridge μr=" + format_fixed(mu_given, 2) +
                              (converged || !solved ? "" : " (not settled)"));
                if (solved && !converged)
                    say("[Stage3] WARNING: the bridge permeability did not settle at s=" + format_fixed(s, 3));
            }
            // The operating point at this slip with the end windings and rings in place.
            const SlipPoint pt = solve_t_circuit(circuit, s, row.R_r, omega_s * row.L_lr);
            const double I_2 = std::abs(pt.I_2);
            row.I_s_rms = std::abs(pt.I_s);
            row.P_bars = 3.0 * I_2 * I_2 * R_bars;
            // The torque from the bars' own loss and the rings', not from the extraction.
            row.T_fea = solved && loss_read && s > 1e-09 ? 3.0 * I_2 * I_2 * (R_bars + ring.R) / s / omega_sync_mech
                                                         : std::nan("");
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
    // The leakage hardly changes below the first slip frequency: the field's value there
    // stands at DC too, so the analytical estimate does not bend the curve near rated slip.
    if (!rows.empty() && rows.front().source == "FEA_frozen_mu") L_tab.front() = rows.front().L_lr;

    RotorCurves out{PiecewiseLinear(freqs, R_tab, PiecewiseLinear::Ends::Clamp),
                    PiecewiseLinear(freqs, L_tab, PiecewiseLinear::Ends::Clamp), rows};

    simlog::debug("\n[Stage3] === R_r(f) / L_lr(f) diagnostic table ===");
    simlog::debug("  " + rjust("s", 6) + "  " + rjust("f_Hz", 7) + "  " + rjust("I_s_rms_A", 10) + "  " +
                  rjust("P_bars_W", 10) + "  " + rjust("R_r_mOhm", 10) + "  " + rjust("L_lr_uH", 9) + "  " +
                  rjust("T_fea_Nm", 9) + "  source");
    simlog::debug("  " + rjust("0(DC)", 6) + "  " + rjust("0.00", 7) + "  " + rjust("---", 10) + "  " +
                  rjust("---", 10) + "  " + rjust(format_fixed(R_r_DC * 1000.0, 4), 10) + "  " +
                  rjust(format_fixed(L_tab.front() * 1e6, 3), 9) + "  " + rjust("---", 9) + "  DC_anchor");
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
