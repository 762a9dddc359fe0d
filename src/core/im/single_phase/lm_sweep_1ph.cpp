/*
 * Finds the main winding's saturated magnetising inductance from a series of magnetostatic FEMM
 * solves. A builder first derives the model file from the winding model in a FEMM session of its
 * own; the sweep then opens that file, solves it at rising currents and looks for the current at
 * which the winding takes the supply voltage at no load. The last solve is made at that current
 * and stays on disk. Leakage values from the pre-computed record then separate the magnetising
 * part from the solved inductance and are rescaled to the saturated state.
 */
#include "core/im/single_phase/lm_sweep_1ph.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/im/console_text.hpp"
#include "core/im/context.hpp"
#include "core/im/dimensions.hpp"
#include "core/im/inputs.hpp"
#include "core/im/record_fields.hpp"
#include "core/im/no_load_point.hpp"
#include "core/im/run_support.hpp"
#include "core/im/saturation_map.hpp"
#include "core/im/single_phase/inputs_1ph.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/prepare.hpp"

namespace im {

namespace {

using infra::format_fixed;

// Must stay at 2 or more, since the sweep's step divides by kPoints − 1.
constexpr int kPoints = 15;

// Adds a plus sign to values that are not negative, so 3.2 prints as +3.2 and the direction of a
// change is always visible.
std::string signed_fixed(double x, int decimals) {
    const std::string t = format_fixed(x, decimals);
    return t.front() == '-' ? t : "+" + t;
}

}  // namespace

void _build_im_1ph_femm_magnetostatic(const Json& all_data) {
    if (!_FEMM_AVAILABLE()) throw std::runtime_error("[SimulateIM 1ph] femm not available");
    if (!_HELPERS_AVAILABLE()) throw std::runtime_error("[SimulateIM 1ph] PrepareSimulation not available");
    const std::string source = femm::_femm_path("temp_wdg.FEM");
    if (!std::filesystem::is_regular_file(source)) throw std::runtime_error("temp_wdg.FEM not found at " + source);
    const std::string target = femm::_femm_path("temp_IM1ph_magnetostatic.FEM");
    femm::openfemm(1);
    try {
        femm::opendocument(source);
        double angle = 0.0;
        try {
            angle = modelprep::GetStatorPhaseAxisAngle_IM(all_data);
        } catch (const std::exception&) {
            // Without a usable winding axis the rotor is left at angle 0 and the model is still
            // built.
            angle = 0.0;
        }
        modelprep::SetInitialAngle(angle);
        modelprep::AddBoundaryCondition(all_data, 0);
        try {
            // Property 5 is the electrical conductivity; at 0 the bars cannot carry induced
            // current.
            femm::mi_modifymaterial(text_or(all_data, "RotorBar", "Aluminium"), 5, 0.0);
        } catch (const std::exception&) {
            // A model without that material keeps its bars as they are.
        }
        // Saved under a new name, so temp_wdg.FEM stays as it was for other uses.
        femm::mi_saveas(target);
    } catch (...) {
        _safe_close_femm();
        throw;
    }
    femm::closefemm();
    say("[SimulateIM 1ph] Magnetostatic FEMM saved: " + target);
}

Json MagnetostaticLmMap_1ph(Json& all_data, const Json& precomp, const infra::ProgressCallback& progress_callback,
                            const infra::StopCheck& stop_check_callback) {
    if (!_FEMM_AVAILABLE() || !_SCIENTIFIC_AVAILABLE()) {
        say("[SimulateIM 1ph Stage2] femm or the scientific routines (interpolation, root finding) unavailable — "
            "magnetostatic sweep skipped.");
        return Json();
    }
    // Gathered again for two values the sweep takes from it, has_aux and Q_r; the electrical
    // values come from precomp.
    const Json g1 = _gather_inputs_1ph(all_data);
    const bool has_aux = g1.at("has_aux").get<bool>();
    const std::int64_t Q_r = g1.at("Q_r").get<std::int64_t>();
    const double omega = required_number(precomp, "omega");
    const double V_phase = required_number(precomp, "V_phase");
    const double N_main = required_number(precomp, "N_main");
    // Parallel paths as a whole number of at least 1: 2.7 becomes 2 and 0 becomes 1, which keeps
    // the divisions by a_p valid.
    const double a_p = std::max(1.0, std::trunc(optional_number(precomp, "a_p", 1.0)));
    const double N_eff = optional_number(precomp, "N_eff_main", N_main / a_p);
    const double k_ws = required_number(precomp, "k_ws_main");
    const double R1 = required_number(precomp, "R1_main");
    // The main winding's in-plane leakage, which the 2-D model holds: its slot and tooth-tip
    // parts, and the differential part σ_d·Lm, which saturates with Lm.
    const Json& leakage = sub_map(precomp, "Lls_main");
    const double L_slot_tooth = required_number(leakage, "L_ls_slot") + required_number(leakage, "L_ls_tooth");
    const double sigma_d = required_number(leakage, "sigma_d");
    const double p = required_number(precomp, "p");
    const double g_m = _get_air_gap_mm(all_data);

    const double g_eff_approx = 1.2 * g_m;
    // A rough peak current from the air gap and the effective turns, used to place the sweep. A
    // winding product that is not positive would break the division, so 1 A is assumed then.
    const double I_est =
        N_eff * k_ws > 0.0 ? std::sqrt(2.0) * p * g_eff_approx * 0.7 / (_MU0 * N_eff * k_ws) : 1.0;
    std::vector<double> I_sweep(kPoints);
    // The span runs from a tenth to one and a half times the estimate. For 2 A that is 0.2 to 3 A
    // in steps of 0.2 A; the last point is set to the upper bound itself, free of rounding.
    const double lo = 0.1 * I_est, hi = 1.5 * I_est, step = (hi - lo) / (kPoints - 1);
    for (int k = 0; k < kPoints; ++k) I_sweep[k] = k == kPoints - 1 ? hi : lo + k * step;

    // Opens and closes its own connection, so it has to finish before openfemm is called below.
    _build_im_1ph_femm_magnetostatic(all_data);
    const std::string model = femm::_femm_path("temp_IM1ph_magnetostatic.FEM");
    const std::string main = text_or(all_data, "phase_A_circuit", "Main");

    SaturationSweep sweep;
    double I_rated = 0.0, L_d_rated = 0.0;
    femm::openfemm(1);
    try {
        femm::opendocument(model);
        // The main winding's apparent inductance at I (A peak), the auxiliary winding and the bars at 0 A.
        const auto solve = [&](double I) {
            // The circuit carries the current of one path, and its flux linkage covers the coils
            // of all paths, hence the a_p in the division below. With 4 A, two paths and 0.8 Wb
            // the circuit gets 2 A and the inductance is 0.8 / (2 · 4) = 0.1 H.
            femm::mi_modifycircprop(main, 1, I / a_p);
            if (has_aux) {
                // An error while setting this circuit is ignored and the solve goes on.
                try {
                    femm::mi_modifycircprop("Aux", 1, 0.0);
                } catch (const std::exception&) {
                }
            }
            zero_bar_circuits(Q_r);
            // The order is fixed: the solution must exist before it is loaded, and be loaded
            // before the flux linkage is read. Closing it afterwards keeps result windows from
            // piling up over the sweep.
            femm::mi_analyze(1);
            femm::mi_loadsolution();
            const double psi = femm::mo_getcircuitproperties(main).flux_linkage.real();
            femm::mo_close();
            return I > 1e-12 ? std::abs(psi) / (a_p * I) : 0.0;
        };
        for (int k = 0; k < kPoints; ++k) {
            infra::throw_if_stopped(stop_check_callback);
            sweep.I.push_back(I_sweep[k]);
            sweep.L.push_back(solve(I_sweep[k]));
            if (progress_callback)
                progress_callback(k + 1, kPoints, "Lm sweep " + std::to_string(k + 1) + "/" + std::to_string(kPoints));
        }

        // The main winding at no load: its resistance and saturated reactance take the peak
        // voltage; a winding that needs more current than the sweep holds gets further solves.
        const auto added = [&](double I) {
            const double L = solve(I);
            // The number of extra solves is not known in advance, so the total is reported equal
            // to the count: with 15 points held, the next is 16 of 16, "added point 1".
            const int k = static_cast<int>(sweep.I.size()) + 1;
            if (progress_callback) progress_callback(k, k, "Lm sweep, added point " + std::to_string(k - kPoints));
            return L;
        };
        // The sweep works in peak amperes, so the voltage is passed as a peak as well: 230 V rms
        // becomes 325.3 V.
        const std::optional<NoLoadPoint> found =
            no_load_current(sweep, R1, omega, 0.0, V_phase * std::sqrt(2.0), added, stop_check_callback);

        // Printed before the result is tested, so the curve can be read even when no operating
        // current was found.
        say("\n[1ph Stage2] L_d sweep (main winding, magnetostatic):");
        say("  " + rjust("I_peak (A)", 12) + "  " + rjust("L_d (mH)", 12) + "  " + rjust("Xm_apparent (Ω)", 18));
        for (std::size_t k = 0; k < sweep.I.size(); ++k)
            say("  " + rjust(format_fixed(sweep.I[k], 4), 12) + "  " + rjust(format_fixed(sweep.L[k] * 1000.0, 4), 12) +
                "  " + rjust(format_fixed(omega * sweep.L[k], 4), 18));
        if (!found)
            throw std::runtime_error("[SimulateIM 1ph Stage2] No main-winding current from " +
                                     format_fixed(sweep.I.front(), 4) + " to " + format_fixed(sweep.I.back(), 4) +
                                     " A peak takes the phase voltage of " + format_fixed(V_phase, 2) +
                                     " V rms at no load: check V_phase, the winding and the air gap.");
        I_rated = found->I;
        L_d_rated = found->L;
        // Checked before the rated solve, so an unusable inductance leaves no new rated solution
        // behind. The currents are passed as rms values.
        require_positive_magnetising("[1ph Stage2]", L_d_rated, L_slot_tooth, sigma_d, I_rated / std::sqrt(2.0),
                                     I_est / std::sqrt(2.0));
        // The rated solution at the operating current, the auxiliary winding and the bars at 0 A.
        femm::mi_modifycircprop(main, 1, I_rated / a_p);
        // Saved under its own name before solving, because FEMM names the .ans file after the open
        // document.
        femm::mi_saveas(femm::_femm_path("temp_IM1ph_rated.FEM"));
        femm::mi_analyze(1);
    } catch (...) {
        _safe_close_femm();
        throw;
    }
    _safe_close_femm();
    if (!std::filesystem::is_regular_file(std::filesystem::current_path() / "temp_IM1ph_rated.ans"))
        say("[SimulateIM 1ph Stage2] WARNING: temp_IM1ph_rated.ans not found after solve.");

    // The solved inductance is Lm · (1 + σ_d) plus the slot and tooth-tip part, solved here for
    // Lm. With 0.115 H, 0.007 H and σ_d = 0.08 this gives 0.108 / 1.08 = 0.1 H, leaving 0.015 H as
    // in-plane leakage.
    const double Lm_rated = (L_d_rated - L_slot_tooth) / (1.0 + sigma_d);
    const double L_ls_inplane = L_d_rated - Lm_rated;
    const double Xm_main = omega * Lm_rated;
    // Each winding's leakage reactance with its differential part taken at the rated field.
    const double Lm_analytical = required_number(precomp, "Lm_main_analytical");
    // Replaces the differential part by its saturated size and leaves the rest alone. For L_ls =
    // 0.02 H, of which 0.008 H is differential, and a scale of 0.75 the result is 0.012 + 0.006 =
    // 0.018 H, or 5.65 Ω at 50 Hz. An empty map gives null; an analytical Lm that is not positive
    // leaves the leakage unscaled.
    const auto rated_leakage = [&](const Json& lls) -> Json {
        if (!lls.is_object() || lls.empty()) return Json();
        const double L_diff = required_number(lls, "L_ls_diff");
        const double scale = Lm_analytical > 0.0 ? Lm_rated / Lm_analytical : 1.0;
        return omega * (required_number(lls, "L_ls") - L_diff + L_diff * scale);
    };
    say("\n[1ph Stage2]  I_rated=" + format_fixed(I_rated, 4) + " A peak  L_d_rated=" +
        format_fixed(L_d_rated * 1000.0, 4) + " mH");
    say("  L_ls_main_inplane=" + format_fixed(L_ls_inplane * 1000.0, 4) + " mH  Lm_rated=" +
        format_fixed(Lm_rated * 1000.0, 4) + " mH  Xm_main=" + format_fixed(Xm_main, 4) + " Ω" +
        reference_note("  (target 33.7 Ω)"));
    const double Xm_lin = required_number(precomp, "Xm_main_analytical");
    // Negative when saturation lowers the reactance: 30 Ω against a linear 40 Ω prints as -25.0%.
    say("  Saturation effect: Xm_sat/Xm_linear - 1 = " + signed_fixed((Xm_main / Xm_lin - 1.0) * 100.0, 1) + "%");

    Json r = Json::object();
    r["I_sweep"] = sweep.I;
    r["L_d_sweep"] = sweep.L;
    r["I_rated_peak"] = I_rated;
    r["L_d_rated"] = L_d_rated;
    r["Lm_rated"] = Lm_rated;
    r["Xm_main"] = Xm_main;
    r["X1_main"] = rated_leakage(leakage);
    r["X1_aux"] = rated_leakage(sub_map(precomp, "Lls_aux"));
    return r;
}

}  // namespace im
