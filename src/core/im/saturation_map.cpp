/*
 * Finds how the phase inductance saturates with current and which current magnetises the machine
 * at no load. The wound model is first turned into a magnetostatic one and saved, then solved at a
 * series of direct currents scaled from an air-gap estimate. The resulting current and inductance
 * table goes to the no-load voltage balance, which may ask for further solves through a callback.
 * The balanced point is split into magnetising and leakage parts, solved once more as the rated
 * model, and merged into `precomp` at the end. The steps share one solver connection and the
 * circuit currents set in it, so their order matters.
 */
#include "core/im/saturation_map.hpp"

#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/im/bridge_saturation.hpp"
#include "core/im/coil_table.hpp"
#include "core/im/console_text.hpp"
#include "core/im/context.hpp"
#include "core/im/inputs.hpp"
#include "core/im/no_load_point.hpp"
#include "core/im/record_fields.hpp"
#include "core/im/run_support.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/prepare.hpp"
#include "fem/io/fem_file.hpp"

namespace im {

namespace {

using infra::format_fixed;

// Number of sweep points; the k-th lies at k tenths of the estimated current, so the sweep ends at
// 1.5 times the estimate.
constexpr int kPoints = 15;
constexpr double kGapFluxDensity = 0.7;  // T, of the estimate only

// Phase currents of a direct-current pattern along A's axis: A carries i, B and C −i/2;
// every bar circuit 0 A (a cage drawn without bar circuits loses nothing).
void set_currents(const std::vector<std::string>& ph, double i, std::int64_t bars) {
    // Property 1 of a FEMM circuit is its current. The pattern is the instant at which phase A
    // peaks in a balanced system: 10 A gives 10, −5 and −5, which sum to zero.
    femm::mi_modifycircprop(ph[0], 1, i);
    femm::mi_modifycircprop(ph[1], 1, -i / 2.0);
    femm::mi_modifycircprop(ph[2], 1, -i / 2.0);
    zero_bar_circuits(bars);
}

}  // namespace

void zero_bar_circuits(std::int64_t bars) {
    for (std::int64_t j = 0; j < bars; ++j) {
        // The try block sits inside the loop, so one missing circuit does not stop the remaining
        // bars from being set.
        try {
            femm::mi_modifycircprop("Bar_" + std::to_string(j), 1, 0.0);
        } catch (const std::exception&) {
            // A rotor drawn without bar circuits has nothing to set.
        }
    }
}

void _build_im_femm_magnetostatic(const Json& all_data) {
    if (!_FEMM_AVAILABLE()) throw std::runtime_error("femm module not available");
    if (!_HELPERS_AVAILABLE()) throw std::runtime_error("PrepareSimulation not available");
    const std::string wdg = femm::_femm_path("temp_wdg.FEM");
    if (!std::filesystem::exists(wdg)) throw std::runtime_error("temp_wdg.FEM not found at " + wdg);
    // The argument 1 keeps the FEMM window hidden.
    femm::openfemm(1);
    femm::opendocument(wdg);
    // Closed slots: each bridge a block of its own, turned with the rotor.
    if (const BridgeLayout bridges = bridge_layout(all_data); bridges.present) {
        // Stays empty when the file cannot be read. draw_bridges is still asked, and neither a
        // read error nor a refusal to draw ends the build: the outcome is only reported.
        fem::model::Document drawn;
        try {
            drawn = fem::io::load_fem(wdg);
        } catch (const std::exception& e) {
            say(std::string("[SimulateIM] bridges over the closed rotor slots not drawn apart: ") + e.what());
        }
        if (draw_bridges(bridges, drawn))
            say("[SimulateIM] " + std::to_string(bridges.bars) + " bridges over the closed rotor slots drawn apart");
        else
            say("[SimulateIM] WARNING: the bridges over the closed rotor slots could not be drawn apart: the bar "
                "outlines are not where the slot dimensions put them");
    }
    modelprep::SetInitialAngle(modelprep::GetStatorPhaseAxisAngle_IM(all_data));
    modelprep::AddBoundaryCondition(all_data, 0);
    try {
        // Property 5 of a FEMM material is its electrical conductivity; at 0 the bars can carry no
        // eddy currents.
        femm::mi_modifymaterial(text_or(all_data, "RotorBar", "Aluminium"), 5, 0.0);
    } catch (const std::exception&) {
        // A model whose bars carry another material keeps their conductivity.
    }
    const std::string path = femm::_femm_path("temp_IM_magnetostatic.FEM");
    // Saved under another name, so the wound model temp_wdg.FEM stays as it was for other uses.
    femm::mi_saveas(path);
    femm::closefemm();
    say("[SimulateIM] Magnetostatic FEMM file saved: " + path);
}

Json MagnetostaticLmMap(const Json& all_data, Json& precomp, const infra::ProgressCallback& progress_callback,
                        const infra::StopCheck& stop_check_callback) {
    if (!_FEMM_AVAILABLE()) throw std::runtime_error("[SimulateIM] femm not available for MagnetostaticLmMap");
    if (!_SCIENTIFIC_AVAILABLE())
        throw std::runtime_error("[SimulateIM] GSL (Brent root finder) not available for MagnetostaticLmMap");

    const double omega = required_number(precomp, "omega");
    // V_phase is an rms value, while the sweep and the balance work in peak values: 230 V becomes
    // about 325.3 V.
    const double V_pk = required_number(precomp, "V_phase") * std::sqrt(2.0);
    const double R_s = required_number(precomp, "R_s");
    // The 2-D model holds the in-plane leakage but not the end windings': the slot and
    // tooth-tip parts, and the differential part σ_d·Lm, which saturates with the
    // magnetising field whose harmonics it is.
    const double L_ew = optional_number(precomp, "L_ew", 0.0);
    // The slot, tooth-tip and differential entries are required, whereas a missing end-winding
    // inductance above counts as 0.
    const Json& leakage = sub_map(precomp, "stator_leakage");
    const double L_slot_tooth = required_number(leakage, "L_ls_slot") + required_number(leakage, "L_ls_tooth");
    const double sigma_d = required_number(leakage, "sigma_d");
    const double p = required_number(precomp, "p");
    const double k_ws = required_number(precomp, "k_ws");
    const double N_eff = required_number(precomp, "N_eff");
    const double g_eff = required_number(sub_map(precomp, "lm_analytical"), "g_eff");
    // The number of parallel paths is cut to a whole number of at least 1: 2.7 gives 2 and 0 gives
    // 1. It divides the phase current below, so it must not be zero.
    const double a_p = std::max(1.0, std::trunc(optional_number(precomp, "a_p", 1.0)));
    if (N_eff == 0.0) throw std::invalid_argument("[LmMap] N_eff (effective turns per phase) is 0: no magnetising current can be estimated");
    if (k_ws == 0.0) throw std::invalid_argument("[LmMap] k_ws (winding factor) is 0: no magnetising current can be estimated");

    const std::vector<std::string> ph = phase_circuits(all_data);
    const std::int64_t bars = _iget(all_data, "NumSlots_r", 28);

    // The peak current that drives 0.7 T across the effective gap with the iron ignored. With p =
    // 2, g_eff = 0.5 mm, N_eff = 100 and k_ws = 0.95 it is about 8.29 A. It only sets the scale of
    // the sweep and of the plausibility warnings; the rated current comes from the balance.
    const double I_est = std::sqrt(2.0) * p * g_eff * kGapFluxDensity / (_MU0 * N_eff * k_ws);
    // Written as a negation so that NaN is refused along with zero and negative values; infinity
    // needs the second test.
    if (!(I_est > 0.0) || !std::isfinite(I_est))
        throw std::invalid_argument("[LmMap] the magnetising-current estimate is not a positive number (" +
                                    infra::format_real(I_est) + " A): check p, g_eff, N_eff and k_ws");
    say("[LmMap] I_m_est_peak = " + format_fixed(I_est, 4) + " A peak  (" + format_fixed(I_est / std::sqrt(2.0), 4) +
        " A rms)  [B_g=0.7 T, g_eff=" + format_fixed(g_eff * 1000.0, 3) + " mm]");
    std::vector<double> sweep;
    // For an estimate of 4 A the points run from 0.4 A to 6.0 A in steps of 0.4 A. Zero is left
    // out because L_d = λ/I has no value there.
    for (int k = 1; k <= kPoints; ++k) sweep.push_back(0.1 * I_est + (k - 1) * 0.1 * I_est);

    _build_im_femm_magnetostatic(all_data);
    // The build closed its own connection, so the saved model has to be opened on a new one.
    femm::openfemm(1);
    femm::opendocument(femm::_femm_path("temp_IM_magnetostatic.FEM"));

    SaturationSweep table;
    double I_m = 0.0, L_d_rated = 0.0;
    std::string ans_path;
    // From here on the connection is open, and whatever is thrown, a stop request included, passes
    // through the handler at the end that closes it.
    try {
        // Phase A's apparent inductance at the phase current I (A peak).
        const auto solve = [&](double I_k) {
            // The circuit carries the current of one parallel path, so the phase current is
            // divided by a_p.
            set_currents(ph, I_k / a_p, bars);
            femm::mi_analyze(1);
            femm::mi_loadsolution();
            const double lambda = femm::mo_getcircuitproperties(ph[0]).flux_linkage.real();
            // Each point's solution is closed before the next solve, so that open results do not
            // pile up.
            femm::mo_close();
            // The same path count comes back here: with a_p = 2, a phase current of 10 A puts 5 A
            // in the circuit, and a linkage of 1 Wb gives 1/(2·10) = 0.05 H. Currents of 1e-9 A or
            // less return 0 instead of dividing by almost nothing.
            const double L_d = std::abs(I_k) > 1e-9 ? lambda / (a_p * I_k) : 0.0;
            // The point's number in the log is read from the table's length, because solve itself
            // does not store its result.
            const std::size_t k = table.I.size() + 1;
            const char* of = k <= static_cast<std::size_t>(kPoints) ? "/15" : "   ";
            simlog::debug("[LmMap]  " + rjust(std::to_string(k), 2) + of + "  I=" + format_fixed(I_k, 4) +
                          " A  λ_A=" + format_fixed(lambda, 6) + " Wb  L_d=" + format_fixed(L_d * 1000.0, 4) + " mH");
            return L_d;
        };
        for (int k = 1; k <= kPoints; ++k) {
            // Checked before every solve, so a stop request waits for at most the one in progress.
            infra::throw_if_stopped(stop_check_callback);
            if (progress_callback)
                progress_callback(k, kPoints, "Lm saturation sweep " + std::to_string(k) + "/" + std::to_string(kPoints));
            const double I_k = sweep[k - 1];
            const double L_d = solve(I_k);
            // Current and inductance are appended together; the two lists must stay the same
            // length, since they are read by a common index.
            table.I.push_back(I_k);
            table.L.push_back(L_d);
        }

        // The stator phase at no load: R_s + jω·(L_d(I) + L_ew) takes the peak phase voltage;
        // a machine that needs more current than the sweep holds gets further solves.
        const auto added = [&](double I_k) {
            const int k = static_cast<int>(table.I.size()) + 1;
            // How many points will be added is not known beforehand, so count and total are both k
            // and the label numbers the extra ones from 1.
            if (progress_callback)
                progress_callback(k, k, "Lm saturation sweep, added point " + std::to_string(k - kPoints));
            return solve(I_k);
        };
        const std::optional<NoLoadPoint> found =
            no_load_current(table, R_s, omega, L_ew, V_pk, added, stop_check_callback);
        if (!found)
            throw std::runtime_error("[LmMap] No magnetising current from " + format_fixed(table.I.front(), 4) +
                                     " to " + format_fixed(table.I.back(), 4) + " A peak takes the phase voltage of " +
                                     format_fixed(V_pk / std::sqrt(2.0), 2) +
                                     " V rms at no load (the sweep's inductances " +
                                     format_fixed(table.L.front() * 1000.0, 4) + " to " +
                                     format_fixed(table.L.back() * 1000.0, 4) +
                                     " mH): check V_phase, the winding and the air gap.");
        I_m = found->I;
        L_d_rated = found->L;
        const std::vector<double>& I_table = table.I;
        const std::vector<double>& Ld_table = table.L;
        // Solves L_d = Lm + σ_d·Lm + L_slot_tooth for Lm. With L_d = 105 mH, a slot and tooth-tip
        // part of 5 mH and σ_d = 0.25, Lm is 80 mH and the in-plane leakage 25 mH, of which 20 mH
        // is differential.
        const double Lm_rated = (L_d_rated - L_slot_tooth) / (1.0 + sigma_d);
        const double L_ls_inplane = L_d_rated - Lm_rated;
        const double I_m_rms = I_m / std::sqrt(2.0), I_est_rms = I_est / std::sqrt(2.0);
        simlog::debug("\n[LmMap] === Saturation map results ===");
        simlog::debug("[LmMap]  I_m_rated = " + format_fixed(I_m_rms, 4) + " A rms  (" + format_fixed(I_m, 4) +
                      " A peak)");
        simlog::debug("[LmMap]  L_d_rated = " + format_fixed(L_d_rated * 1000.0, 4) + " mH");
        simlog::debug("[LmMap]  L_ls      = " + format_fixed(L_ls_inplane * 1000.0, 4) +
                      " mH  (in-plane: slot and tooth-tip " + format_fixed(L_slot_tooth * 1000.0, 4) +
                      " mH, differential σ_d·Lm_rated)");
        simlog::info("  Magnetizing inductance Lm_rated = " + format_fixed(Lm_rated * 1000.0, 4) + " mH");
        // Both limits only warn. For an estimate of 5 A rms they speak up below 1 A and above 10
        // A.
        if (I_m_rms < 0.2 * I_est_rms)
            simlog::warn("[LmMap] I_m_rated (" + format_fixed(I_m_rms, 3) + " A rms) < 0.2× estimate (" +
                         format_fixed(I_est_rms, 3) + " A rms) — check air-gap / N_s / V_phase");
        if (I_m_rms > 2.0 * I_est_rms)
            simlog::warn("[LmMap] I_m_rated (" + format_fixed(I_m_rms, 3) + " A rms) > 2× estimate (" +
                         format_fixed(I_est_rms, 3) + " A rms) — check air-gap / B_g assumption");
        simlog::debug("\n[LmMap]  L_d(I) saturation table (should bend over, not be flat/linear):");
        simlog::debug("  " + rjust("I_peak_A", 12) + "  " + rjust("L_d_mH", 10));
        for (std::size_t i = 0; i < I_table.size(); ++i)
            simlog::debug("  " + rjust(format_fixed(I_table[i], 4), 12) + "  " +
                          rjust(format_fixed(Ld_table[i] * 1000.0, 4), 10));
        // Comes after the log output, so a refused result still leaves its table to look at, and
        // before the rated model is saved or `precomp` is changed.
        require_positive_magnetising("[LmMap]", L_d_rated, L_slot_tooth, sigma_d, I_m_rms, I_est_rms);

        // The circuits still hold the currents of the last solve, which need not be the balanced
        // point, so the rated current is set again.
        set_currents(ph, I_m / a_p, bars);
        // The solver names its result after the saved model, so saving first is what makes the
        // solution temp_IM_rated.ans.
        femm::mi_saveas(femm::_femm_path("temp_IM_rated.FEM"));
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        femm::mo_close();
        ans_path = femm::_femm_path("temp_IM_rated.ans");
        if (std::filesystem::exists(ans_path)) {
            simlog::debug("[LmMap]  temp_IM_rated.FEM/.ans written: " + ans_path);
        } else {
            simlog::warn("[LmMap] temp_IM_rated.ans not found after analyze — Stage 3 mi_setprevious will fail.");
            // An empty path becomes null in the result, which tells a reader that there is no
            // rated solution to start from; the stage itself still succeeds.
            ans_path.clear();
        }

        Json result = Json::object();
        result["I_table"] = I_table;
        result["Ld_table"] = Ld_table;
        result["I_m_rated"] = I_m;
        result["L_d_rated"] = L_d_rated;
        result["Lm_rated"] = Lm_rated;
        result["ans_path"] = ans_path.empty() ? Json() : Json(ans_path);
        // Done after the last solve, so an error in the sweep, the balance or the rated solution
        // leaves `precomp` as it was.
        for (auto it = result.begin(); it != result.end(); ++it) precomp[it.key()] = it.value();
        precomp["Lm_FEMM"] = Lm_rated;
        // The circuit's leakage with the differential part at the rated point, so that
        // L_ls + Lm_rated = L_d_rated + L_ew, the no-load balance just met.
        precomp["L_ls_inplane"] = L_ls_inplane;
        // With the 25 mH above and an L_ew of 3 mH this is 28 mH; adding Lm = 80 mH gives 108 mH,
        // equal to L_d + L_ew.
        precomp["L_ls"] = L_ls_inplane + L_ew;
        _safe_close_femm();
        return result;
    } catch (...) {
        // The clean-up cannot throw, so the rethrow passes on the original error.
        _safe_close_femm();
        throw;
    }
}

}  // namespace im
