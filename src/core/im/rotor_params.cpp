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
constexpr double kBridgeTolerance = 0.005;  // on the logarithm of the bar current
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

// What the stage reads of the project and of Stages 1 and 2, checked before any solve.
struct Setup {
    std::string ans_path, rated_path;
    std::int64_t Q_r = 0;
    double L_core_mm = 0.0;
    std::string bar;
    double f_line = 0.0, R_r_DC = 0.0, L_lr_DC = 0.0, a_p = 1.0, I_ref = 0.0, p = 1.0;
    double sigma_bar = 0.0;  // MS/m
    double omega_s = 0.0, omega_sync_mech = 0.0;
    EndRing ring;
    TCircuit circuit;
    // The 2-D model holds the in-plane stator leakage and the magnetising field, not the
    // end windings or the end rings.
    Complex jX_in, jX_m;
    std::vector<std::string> ph;
    double m = 3.0, nk = 0.0;  // phases; N_eff·k_ws
};

Setup read_setup(const Json& all_data, const Json& precomp) {
    if (!_FEMM_AVAILABLE()) throw std::runtime_error("[HarmonicRotorParams] femm not available");
    if (!_SCIENTIFIC_AVAILABLE())
        throw std::runtime_error("[HarmonicRotorParams] GSL (linear interpolation) not available");
    Setup h;
    h.ans_path = femm::_femm_path("temp_IM_rated.ans");
    if (!regular_file(h.ans_path))
        throw std::runtime_error("[HarmonicRotorParams] temp_IM_rated.ans not found at '" + h.ans_path +
                                 "'. Run MagnetostaticLmMap (Stage 2) first.");
    h.rated_path = femm::_femm_path("temp_IM_rated.FEM");
    if (!regular_file(h.rated_path))
        throw std::runtime_error("[HarmonicRotorParams] temp_IM_rated.FEM not found at " + h.rated_path +
                                 ". Run MagnetostaticLmMap (Stage 2) first.");

    h.Q_r = _iget(all_data, "NumSlots_r", 28);
    h.L_core_mm = _fget(all_data, "Corelength", 100.0);
    h.bar = bar_material(all_data);

    h.f_line = required_number(precomp, "f_s");
    h.R_r_DC = required_number(precomp, "R_r_ref");
    h.L_lr_DC = required_number(precomp, "L_lr");
    h.a_p = std::max(1.0, std::trunc(optional_number(precomp, "a_p", 1.0)));
    h.I_ref = required_number(precomp, "I_m_rated");
    const double L_ew = optional_number(precomp, "L_ew", 0.0);
    const double L_ls = required_number(precomp, "L_ls");
    const double Lm = required_number(precomp, "Lm_rated");
    const double R_s = required_number(precomp, "R_s");
    const double V_phase = required_number(precomp, "V_phase");
    h.p = required_number(precomp, "p");
    if (h.Q_r == 0) throw std::invalid_argument("[HarmonicRotorParams] NumSlots_r (number of rotor bars) is 0");
    if (h.p == 0.0) throw std::invalid_argument("[HarmonicRotorParams] p (pole pairs) is 0");
    if (h.I_ref == 0.0)
        throw std::invalid_argument("[HarmonicRotorParams] I_m_rated (rated magnetising current) is 0");
    if (!(Lm > 0.0))
        throw std::invalid_argument("[HarmonicRotorParams] Lm_rated (rated magnetising inductance) is not positive");
    h.ring = end_ring_terms(precomp);

    if (!_WINDING_DESIGN_AVAILABLE())
        throw std::runtime_error("[HarmonicRotorParams] WindingDesign not available for bar resistivity");
    h.sigma_bar = 1e-06 / bar_resistivity(all_data);

    h.omega_s = 2.0 * pi * h.f_line;
    h.omega_sync_mech = h.omega_s / h.p;
    h.circuit = TCircuit{V_phase, R_s, h.omega_s * L_ls, h.omega_s * Lm, h.omega_s, h.p};
    h.jX_in = Complex(0.0, h.omega_s * (L_ls - L_ew));
    h.jX_m = Complex(0.0, h.circuit.X_m);
    h.ph = phase_circuits(all_data);
    h.m = optional_number(sub_map(precomp, "winding"), "m", 3.0);
    h.nk = required_number(precomp, "N_eff") * required_number(precomp, "k_ws");
    return h;
}

// Peak bar current of a rotor branch current (A rms, referred).
double bar_peak(const Setup& h, Complex I_2) {
    return std::sqrt(2.0) * 2.0 * h.m * h.nk / static_cast<double>(h.Q_r) * std::abs(I_2);
}

constexpr const char* kUnsaturated =
    "the no-load field's unsaturated permeability, so the rotor leakage is too high and the torque and current "
    "too low";

// The bridges' own steels: one linear material per slice, whose permeability each slip
// point sets from its own bar current; none when the bridges keep the frozen permeability.
// The note says which, for closed slots.
struct BridgeSteels {
    std::optional<fem::model::Material> steel;
    std::vector<std::string> materials;  // by slice
    std::string note;
};

std::string slice_material(std::size_t j) { return std::string(kBridgeMaterial) + " " + std::to_string(j + 1); }

// The rated model made the harmonic one's start: the bars' conductivity back, their
// circuits gone (free conductors joined by ideal end rings), and for closed slots the
// bridges in linear steels of their own.
BridgeSteels open_rated_model(const Setup& h, const BridgeLayout& bridge) {
    femm::openfemm(1);
    femm::opendocument(h.rated_path);
    try {
        femm::mi_modifymaterial(h.bar, 5, h.sigma_bar);
    } catch (const std::exception& e) {
        say(std::string("[Stage3] WARNING: could not restore bar conductivity: ") + e.what());
    }
    try {
        femm::mi_selectgroup(21);
        femm::mi_setblockprop(h.bar, 1, 0, "<None>", 0, 21, 0);
        femm::mi_clearselected();
    } catch (const std::exception& e) {
        say(std::string("[Stage3] mi_selectgroup(21) returned: ") + e.what() + " (continuing with mi_deletecircuit)");
    }
    for (std::int64_t k = 0; k < h.Q_r; ++k) {
        try {
            femm::mi_deletecircuit("Bar_" + std::to_string(k));
        } catch (const std::exception&) {
        }
    }
    // Closed slots: the bridges take linear steels whose permeability each slip point sets
    // from its own bar current; the frozen no-load field leaves them unsaturated.
    BridgeSteels out;
    if (!bridge.present) return out;
    std::vector<std::vector<fem::model::Point>> labels;
    std::optional<fem::model::Material> steel;
    try {
        const fem::model::Document rated = fem::io::load_fem(h.rated_path);
        labels = bridge_labels(bridge, rated);
        if (const fem::model::Material* m = rotor_steel(rated)) steel = *m;
    } catch (const std::exception& e) {
        say(std::string("[Stage3] WARNING: cannot read the rated model's bridges: ") + e.what());
    }
    std::size_t found = 0, wanted = 0;
    for (std::size_t j = 0; j < bridge.slices.size(); ++j) {
        found += labels.size() > j ? labels[j].size() : 0;
        wanted += static_cast<std::size_t>(bridge.bars) * (bridge.slices[j].theta0 == 0.0 ? 1 : 2);
    }
    if (!steel || found != wanted) {
        out.note = "Not found in the model (" + std::to_string(found) + " of " + std::to_string(wanted) +
                   " bridge blocks): " + kUnsaturated;
        say("[Stage3] WARNING: the bridges over the closed rotor slots: " + out.note);
        return out;
    }
    out.note = "Saturated by the bar current at each slip (" + std::to_string(bridge.bars) + " closed slots)";
    for (std::size_t j = 0; j < bridge.slices.size(); ++j) {
        const std::string name = slice_material(j);
        femm::mi_addmaterial(name, {kBridgeMu, kBridgeMu, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
        for (const fem::model::Point& q : labels[j]) femm::mi_selectlabel(q.x, q.y);
        femm::mi_setblockprop(name, 1, 0, "<None>", 0, 2, 0);
        femm::mi_clearselected();
        out.materials.push_back(name);
    }
    out.steel = steel;
    return out;
}

// Saved as temp_IM_harmonic.FEM on the rated solution's permeabilities; a file that does
// not name that solution would solve unfrozen.
void save_harmonic_model(const Setup& h) {
    femm::mi_setprevious(h.ans_path, 2);
    const std::string harm_path = femm::_femm_path("temp_IM_harmonic.FEM");
    femm::mi_saveas(harm_path);
    say("[Stage3] Harmonic model saved: " + harm_path);
    std::ifstream in(harm_path, std::ios::binary);
    if (!in) {
        say(std::string("[Stage3] WARNING: cannot verify temp_IM_harmonic.FEM (") + std::strerror(errno) + ")");
        return;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (text.find("temp_IM_rated.ans") == std::string::npos)
        throw std::runtime_error(
            "[Stage3] FAILED path integrity check: 'temp_IM_rated.ans' absent from temp_IM_harmonic.FEM "
            "after mi_setprevious.\n  ans_path used: '" +
            h.ans_path + "'\n  Frozen permeability will NOT load — check _femm_path() output.");
    say("[Stage3] Path integrity OK: 'temp_IM_rated.ans' found in harmonic .FEM");
}

// One slip point's solve and what it gives: the row's impedance and rotor branch, the
// bars' own resistance (by their loss where it was read), whether the impedance left a
// rotor branch and whether the loss was read.
struct PointSolve {
    RotorRow row;
    double R_bars = 0.0;
    bool solved = false, loss_read = false;
};

PointSolve solve_point(const Setup& h, const Json& all_data, double s) {
    const double f_slip = s * h.f_line;
    // The problem is linear with the iron frozen: one solve at the rated magnetising
    // current (A peak, shared by the parallel paths) gives the impedance and, scaled
    // by the rotor current, the bars' loss at any stator current.
    femm::mi_probdef(f_slip, "millimeters", "planar", 1e-08, h.L_core_mm, 30, 0);
    femm::mi_setprevious(h.ans_path, 2);
    set_currents(h.ph, h.I_ref / h.a_p);
    femm::mi_analyze(1);
    femm::mi_loadsolution();
    // The iron is frozen in a snapshot of the field along A's axis, so the phases differ a
    // little: their mean impedance is the positive sequence's, whose power is the three's.
    Complex Z_model(0.0, 0.0);
    for (int j = 0; j < 3; ++j)
        Z_model += femm::mo_getcircuitproperties(h.ph[j]).voltage.complex() / (phase_current(j, h.I_ref / h.a_p) * 3.0);
    double P_2D = std::nan("");
    try {
        femm::mo_groupselectblock(21);
        P_2D = femm::mo_blockintegral(4).re;
        femm::mo_clearblock();
    } catch (const std::exception& e) {
        say("[Stage3] WARNING: mo_blockintegral(4) failed at s=" + format_fixed(s, 3) + ": " + e.what());
    }
    femm::mo_close();

    PointSolve out;
    RotorRow& row = out.row;
    row.s = s;
    row.f_slip = f_slip;
    // A phase of a_p paths has 1/a_p of the circuit's voltage at a_p times its
    // current. At slip frequency the same flux links 1/s of the line-frequency EMF.
    const Complex Z_fea = Z_model / (h.a_p * h.a_p) / s;
    row.re_Zfea = Z_fea.real();
    row.im_Zfea = Z_fea.imag();
    // The rotor branch of the T-circuit: the field impedance less the in-plane
    // leakage, the magnetising branch taken off in parallel.
    const Complex Z_2D = 1.0 / (1.0 / (Z_fea - h.jX_in) - 1.0 / h.jX_m);
    const double R_2D = s * Z_2D.real(), L_2D = Z_2D.imag() / h.omega_s;
    out.solved = std::isfinite(R_2D) && std::isfinite(L_2D) && R_2D > 0.0;
    out.loss_read = std::isfinite(P_2D) && P_2D > 0.0;
    out.R_bars = R_2D;
    if (out.solved) {
        row.source = "FEA_frozen_mu";
        row.R_r = R_2D + h.ring.R;
        row.L_lr = L_2D + h.ring.L;
        const Complex I_2D = h.I_ref / std::sqrt(2.0) * h.jX_m / (h.jX_m + Z_2D);
        if (out.loss_read) out.R_bars = P_2D / (3.0 * std::norm(I_2D));
    } else {
        say("[Stage3] WARNING: field impedance " + format_fixed(Z_fea.real(), 4) + (Z_fea.imag() < 0 ? "" : "+") +
            format_fixed(Z_fea.imag(), 4) + "j Ω leaves no rotor branch at s=" + format_fixed(s, 3) + " → fallback");
        const auto [k_r, k_x] = skin_effect_factors(s, all_data);
        row.source = "analytical_fallback";
        row.R_r = (h.R_r_DC - h.ring.R) * k_r + h.ring.R;
        row.L_lr = (h.L_lr_DC - h.ring.L) * k_x + h.ring.L;
        out.R_bars = row.R_r - h.ring.R;
    }
    return out;
}

// The slip point with the bridges at the permeability that its own bar current gives
// back: a fixed point in the logarithm of that current, found by secant steps from the
// analytical leakage's current (the plain iteration converges, the secant in fewer solves).
PointSolve solve_point_with_bridges(const Setup& h, const Json& all_data, const BridgeSteels& steels,
                                    const BridgeLayout& bridge, double s) {
    const auto current_of = [&](const PointSolve& pt) {
        return std::log(bar_peak(h, solve_t_circuit(h.circuit, s, pt.row.R_r, h.omega_s * pt.row.L_lr).I_2));
    };
    double x = std::log(bar_peak(h, solve_t_circuit(h.circuit, s, h.R_r_DC, h.omega_s * h.L_lr_DC).I_2));
    double x_last = 0.0, r_last = 0.0, I_given = std::exp(x);
    bool converged = false;
    PointSolve pt;
    for (int pass = 0; pass < kBridgePasses; ++pass) {
        I_given = std::exp(x);
        const std::vector<double> mu = bridge_permeabilities(*steels.steel, I_given, bridge);
        for (std::size_t j = 0; j < mu.size(); ++j)
            femm::mi_modifymaterial(steels.materials[j], 8, bridge_fill(mu[j]));
        pt = solve_point(h, all_data, s);
        if (!pt.solved) break;
        const double fx = current_of(pt);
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
    simlog::debug("[Stage3]  s=" + format_fixed(s, 3) + "  bar current " + format_fixed(I_given, 1) +
                  " A peak, bridge μr=" + format_fixed(bridge_permeabilities(*steels.steel, I_given, bridge).front(), 2) +
                  (converged || !pt.solved ? "" : " (not settled)"));
    if (pt.solved && !converged) say("[Stage3] WARNING: the bridge permeability did not settle at s=" + format_fixed(s, 3));
    return pt;
}

// The operating point at the row's slip with the end windings and rings in place: the
// stator current, the bars' loss and the torque from the bars' own loss and the rings',
// not from the extraction.
RotorRow operating_row(const Setup& h, const PointSolve& pt) {
    RotorRow row = pt.row;
    const double s = row.s;
    const SlipPoint op = solve_t_circuit(h.circuit, s, row.R_r, h.omega_s * row.L_lr);
    const double I_2 = std::abs(op.I_2);
    row.I_s_rms = std::abs(op.I_s);
    row.P_bars = 3.0 * I_2 * I_2 * pt.R_bars;
    row.T_fea = pt.solved && pt.loss_read && s > 1e-09
                    ? 3.0 * I_2 * I_2 * (pt.R_bars + h.ring.R) / s / h.omega_sync_mech
                    : std::nan("");
    simlog::debug("[Stage3]  s=" + format_fixed(s, 3) + "  f=" + format_fixed(row.f_slip, 2) + " Hz  I_s=" +
                  format_fixed(row.I_s_rms, 4) + " A rms  P_bars=" + format_fixed(row.P_bars, 3) + " W  R_r=" +
                  format_fixed(row.R_r * 1000.0, 4) + " mΩ  L_lr=" + format_fixed(row.L_lr * 1e6, 3) +
                  " µH  T_fea=" + t_text(row.T_fea) + " Nm  [" + row.source + "]");
    return row;
}

void print_table(const std::vector<RotorRow>& rows, double R_r_DC, double L_DC) {
    simlog::debug("\n[Stage3] === R_r(f) / L_lr(f) diagnostic table ===");
    simlog::debug("  " + rjust("s", 6) + "  " + rjust("f_Hz", 7) + "  " + rjust("I_s_rms_A", 10) + "  " +
                  rjust("P_bars_W", 10) + "  " + rjust("R_r_mOhm", 10) + "  " + rjust("L_lr_uH", 9) + "  " +
                  rjust("T_fea_Nm", 9) + "  source");
    simlog::debug("  " + rjust("0(DC)", 6) + "  " + rjust("0.00", 7) + "  " + rjust("---", 10) + "  " +
                  rjust("---", 10) + "  " + rjust(format_fixed(R_r_DC * 1000.0, 4), 10) + "  " +
                  rjust(format_fixed(L_DC * 1e6, 3), 9) + "  " + rjust("---", 9) + "  DC_anchor");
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
}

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
    const Setup h = read_setup(all_data, precomp);
    const BridgeLayout bridge = bridge_layout(all_data);
    BridgeSteels bridge_steels = open_rated_model(h, bridge);
    if (!closed_slots(all_data) && text_or(all_data, "GeometrySource", "") != "custom_dxf") {
        bridge_steels.note = "None: open slots";
    } else if (!bridge.present && closed_slots(all_data)) {
        bridge_steels.note = std::string("Not found: the slot's top is not one the bridge model knows; ") + kUnsaturated;
        say("[Stage3] WARNING: the bridges over the closed rotor slots: " + bridge_steels.note);
    }
    save_harmonic_model(h);

    std::vector<double> freqs{0.0}, R_tab{h.R_r_DC}, L_tab{h.L_lr_DC};
    std::vector<RotorRow> rows;
    try {
        int k = 0;
        for (const double s : kSlips) {
            ++k;
            infra::throw_if_stopped(stop_check_callback);
            if (progress_callback)
                progress_callback(k, kPoints,
                                  "Harmonic solve " + std::to_string(k) + "/" + std::to_string(kPoints) +
                                      " s=" + format_fixed(s, 3));
            const PointSolve pt = bridge_steels.steel ? solve_point_with_bridges(h, all_data, bridge_steels, bridge, s)
                                                      : solve_point(h, all_data, s);
            rows.push_back(operating_row(h, pt));
            freqs.push_back(rows.back().f_slip);
            R_tab.push_back(rows.back().R_r);
            L_tab.push_back(rows.back().L_lr);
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
                    PiecewiseLinear(freqs, L_tab, PiecewiseLinear::Ends::Clamp), rows, bridge_steels.note};
    print_table(rows, h.R_r_DC, L_tab.front());
    return out;
}

}  // namespace im
