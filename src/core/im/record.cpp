/*
 * Turns what the stages of the run deliver into the JSON sections of the results record. The
 * record is opened with an empty phase list to which finished phases are appended, so opening it
 * comes first. The section builders return fresh objects and leave attaching them to the caller;
 * the equivalent-circuit block is built before the results block, which embeds it. Values arrive
 * in SI units and are scaled only where the key names another unit.
 */
#include "core/im/record.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include "core/im/inputs.hpp"
#include "core/im/record_fields.hpp"

namespace im {

namespace {
constexpr const char* kSolver = "equivalent-circuit-magnetostatic";
constexpr int kSchema = 7;

// A field of `precomp` as it is stored (integers stay integers); throws naming it.
const Json& stored(const Json& precomp, const char* key) {
    required_number(precomp, key);
    // The reference points into `precomp`, which must outlive its use.
    return precomp.at(key);
}
}  // namespace

Json new_master(const Json& all_data) {
    Json m = Json::object();
    m["schema_version"] = kSchema;
    m["motor_family"] = all_data.contains("Mot_Family") ? all_data.at("Mot_Family") : Json("Three phase Induction motor");
    m["solver"] = kSolver;
    m["simulation_metadata"] = Json{{"solver", kSolver}, {"schema_version", kSchema}, {"completed_phases", Json::array()}};
    return m;
}

void complete_phase(Json& master, const std::string& phase) {
    master["simulation_metadata"]["completed_phases"].push_back(phase);
}

Json saturation_section(const Json& stage2) {
    Json ld_mH = Json::array();
    for (const Json& l : stage2.at("Ld_table")) ld_mH.push_back(l.get<double>() * 1000.0);
    const double I_m = stage2.at("I_m_rated").get<double>();
    Json s = Json::object();
    s["status"] = "complete";
    s["I_table"] = stage2.at("I_table");
    s["Ld_table_mH"] = ld_mH;
    s["I_m_rated_A_peak"] = I_m;
    // The stage gives a peak current: 10 A peak is written as 7.07 A rms.
    s["I_m_rated_A_rms"] = I_m / std::sqrt(2.0);
    s["L_d_rated_mH"] = stage2.at("L_d_rated").get<double>() * 1000.0;
    s["Lm_rated_mH"] = stage2.at("Lm_rated").get<double>() * 1000.0;
    s["ans_path"] = stage2.at("ans_path");
    return s;
}

Json rotor_row(const RotorRow& r, double R_r_DC) {
    Json row = Json::object();
    row["s"] = r.s;
    row["f_slip_Hz"] = r.f_slip;
    row["I_s_rms_A"] = r.I_s_rms;
    row["P_bars_W"] = r.P_bars;
    row["Re_Zfea_Ohm"] = r.re_Zfea;
    row["Im_Zfea_Ohm"] = r.im_Zfea;
    row["R_r_mOhm"] = r.R_r * 1000.0;
    row["L_lr_uH"] = r.L_lr * 1e6;
    row["T_fea_Nm"] = r.T_fea;
    row["source"] = r.source;
    // NaN stands in for a division by a zero or vanishing DC resistance; 0.3 mΩ over 0.2 mΩ gives
    // 1.5.
    row["k_r_eff"] = R_r_DC > 1e-15 ? r.R_r / R_r_DC : std::nan("");
    return row;
}

Json rotor_section(const std::vector<RotorRow>& rows, double R_r_DC, double L_lr_DC, const std::string& fallback_error) {
    Json table = Json::array();
    for (const RotorRow& r : rows) table.push_back(rotor_row(r, R_r_DC));
    Json s = Json::object();
    // An empty text is the sign of success; the table and the DC values are written in both cases.
    if (fallback_error.empty()) {
        s["status"] = "complete";
    } else {
        s["status"] = "error_analytical_fallback";
        s["error"] = fallback_error;
    }
    s["table"] = table;
    s["R_r_DC_mOhm"] = R_r_DC * 1000.0;
    s["L_lr_DC_uH"] = L_lr_DC * 1e6;
    return s;
}

Json equivalent_circuit_block(const Json& precomp, const RotorCurves& curves) {
    const Json& R_s = stored(precomp, "R_s");
    const Json& R_r_DC = stored(precomp, "R_r_ref");
    const Json& L_ls = stored(precomp, "L_ls");
    const Json& Lm = stored(precomp, "Lm_rated");
    const double f_s = required_number(precomp, "f_s");
    const double slip_rated = optional_number(sub_map(precomp, "skin_rated"), "slip_rated", 0.04);
    // The curves take slip frequency, not slip: a rated slip of 0.04 at 50 Hz reads them at 2 Hz,
    // between the DC entry and the first solved point at 2.5 Hz (slip 0.05).
    const double R_r = curves.R_r_curve(slip_rated * f_s), L_lr = curves.L_lr_curve(slip_rated * f_s);

    const double omega = 2.0 * std::numbers::pi * f_s;
    const TCircuit c{required_number(precomp, "V_phase"), R_s.get<double>(), omega * L_ls.get<double>(),
                     omega * Lm.get<double>(), omega, required_number(precomp, "p")};
    std::vector<double> solved, curve;
    for (const RotorRow& r : curves.rotor_table) {
        // Rows whose torque could not be taken from the field solution carry NaN; skipping them
        // before both pushes keeps `solved` and `curve` paired by index.
        if (!std::isfinite(r.T_fea)) continue;
        solved.push_back(r.T_fea);
        // The row's slip frequency is a node of both curves, so the circuit is solved with that
        // row's own R_r and L_lr.
        curve.push_back(solve_t_circuit(c, r.s, curves.R_r_curve(r.f_slip), omega * curves.L_lr_curve(r.f_slip)).torque);
    }
    Json r2 = Json();
    if (solved.size() >= 2) {
        double mean = 0.0;
        for (const double t : solved) mean += t / static_cast<double>(solved.size());
        double ss_res = 0.0, ss_tot = 0.0;
        for (std::size_t i = 0; i < solved.size(); ++i) {
            ss_res += (solved[i] - curve[i]) * (solved[i] - curve[i]);
            ss_tot += (solved[i] - mean) * (solved[i] - mean);
        }
        // Torques of 10 and 20 against 11 and 19 give 1 - 2/50 = 0.96. Equal torques leave no
        // spread to divide by, so R2 stays null.
        if (ss_tot > 0.0) r2 = 1.0 - ss_res / ss_tot;
    }

    Json ec = Json::object();
    ec["Rs_ohm"] = R_s;
    ec["Rr_prime_ohm"] = R_r;
    ec["Lls_H"] = L_ls;
    ec["Llr_prime_H"] = L_lr;
    ec["Lm_H"] = Lm;
    // Second names for the values above, to be kept in step with them. L_lr is the curves' value
    // at rated slip, not the DC one that `precomp` holds under the same name.
    ec["R_s"] = R_s;
    ec["L_ls"] = L_ls;
    ec["L_lr"] = L_lr;
    ec["Lm_rated"] = Lm;
    ec["R_r_DC"] = R_r_DC;
    ec["k_ws"] = stored(precomp, "k_ws");
    ec["N_s"] = stored(precomp, "N_s");
    ec["N_r"] = stored(precomp, "N_r");
    ec["p"] = stored(precomp, "p");
    ec["goodness_of_fit"] = Json{{"R2", r2}, {"points", static_cast<std::int64_t>(solved.size())}};
    ec["slip_rated"] = slip_rated;
    // One frequency axis serves both columns because the two curves are built on the same
    // frequencies.
    ec["rotor_frequency_table"] =
        Json{{"f_Hz", curves.R_r_curve.xs()}, {"R_r_ohm", curves.R_r_curve.ys()}, {"L_lr_H", curves.L_lr_curve.ys()}};
    return ec;
}

Json results_block(const TorqueSlip& ts, const Json& ec) {
    Json r = Json::object();
    r["rated_torque"] = ts.rated_torque;
    r["rated_operating_point"] = ts.rated_operating_point;
    r["ts_curve"] = ts.ts_curve;
    r["torque_slip_curve"] = ts.ts_curve;
    r["equivalent_circuit"] = ec;
    return r;
}

Json aborted_form() { return Json{{"status", "aborted"}}; }
Json error_form(const std::string& text) { return Json{{"status", "error"}, {"error", text}}; }
Json bare_error(const std::string& text) { return Json{{"error", text}}; }
Json stop_form(const std::string& text, const char* stopped_by) {
    Json out = error_form(text);
    out["stopped_by"] = stopped_by;
    return out;
}

}  // namespace im
