/*
 * Adds up iron losses over the elements of a solved FEMM model, and separately estimates the
 * stator core loss from iron mass and one flux density. The two element-wise entry points run the
 * same pass and differ in the factor put on |B|; the pass keeps running totals per side and fills
 * the result record once the loop is through. The estimate goes from steel name to library record,
 * coefficients and iron mass, then samples the rated model if it can. A path that opens FEMM also
 * closes it, failures included.
 */
#include "core/im/iron_loss.hpp"

#include <QString>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include "core/im/context.hpp"
#include "core/im/im_materials.hpp"
#include "core/im/inputs.hpp"
#include "core/im/material_weights.hpp"
#include "core/im/record_fields.hpp"
#include "core/im/run_support.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/readers.hpp"
#include "fem/text/excerpt.hpp"

namespace im {

namespace {

using infra::format_fixed;
namespace fs = std::filesystem;

// Totals of one side. The loss is in watts at the side's own frequency, while the three sums below
// carry neither coefficients nor frequency.
struct Side {
    double loss = 0.0, mass = 0.0, b2_mass = 0.0;
    // Σ m·B^alpha, Σ m·B², Σ m·B^1.5: the loss at any frequency of these same elements.
    double hysteresis = 0.0, eddy = 0.0, excess = 0.0;
    std::int64_t count = 0;
};

// A steel property, its default when absent; anything else that is no number throws.
double property(const Json& props, const char* key, double def) {
    if (!props.is_object()) return def;
    auto it = props.find(key);
    return it == props.end() ? def : num::to_real(*it);
}

std::string set_text(const std::set<int>& groups) {
    std::string out = "{";
    for (int g : groups) out += (out.size() > 1 ? ", " : "") + std::to_string(g);
    return out + "}";
}

std::string replace_extension(const std::string& path, const std::string& ext) {
    fs::path p(path);
    return p.replace_extension(ext).string();
}

// Holds the same keys as a full result, so a caller can read them whether or not the pass ran.
Json zero_record(const Json& steel_props) {
    Json r = Json::object();
    r["P_iron_stator_W"] = 0.0;
    r["P_iron_rotor_W"] = 0.0;
    r["stator_n_elem"] = 0;
    r["rotor_n_elem"] = 0;
    r["stator_mass_kg"] = 0.0;
    r["rotor_mass_kg"] = 0.0;
    r["stator_B_rms_T"] = 0.0;
    r["rotor_B_rms_T"] = 0.0;
    r["steel_props"] = steel_props;
    r["rotor_loss_sums"] = Json{{"hysteresis", 0.0}, {"eddy", 0.0}, {"excess", 0.0}};
    return r;
}

// Folds case by Qt's Unicode rules, so non-ASCII letters in steel names match too, which
// ascii_lower would not give.
std::string folded(const std::string& s) {
    return QString::fromStdString(s).trimmed().toLower().toStdString();
}

bool truthy(const Json* v) {
    if (!v || v->is_null()) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() != 0.0;
    return !v->empty() && !(v->is_string() && v->get_ref<const std::string&>().empty());
}

// The first of `keys` that the record holds (the first one only when it is not zero, false
// or empty); null when none.
const Json* coefficient(const Json& rec, std::initializer_list<const char*> keys) {
    // The first key is passed over when it is zero, the later ones are not: k_h = 0 with kh = 0.02
    // gives 0.02, whereas a record holding just Kh = 0 gives that zero.
    bool first = true;
    for (const char* k : keys) {
        const Json* v = modelprep::find_member(rec, k);
        if (first ? truthy(v) : (v && !v->is_null())) return v;
        first = false;
    }
    return nullptr;
}

// Each iron element's centroid |B| times `peak_per_sample` stands for the peak of its field.
Json iron_loss_scaled(const Json& ans_path, const Json& steel_props, double L_core_m,
                      const std::set<int>& group_stator_iron, const std::set<int>& group_rotor_iron,
                      double f_stator_Hz, double f_rotor_Hz, double peak_per_sample) {
    Json record = zero_record(steel_props);
    if (!_FEMM_AVAILABLE()) return record;
    const std::string ans = ans_path.is_string() ? ans_path.get<std::string>() : std::string();
    if (ans.empty() || !fs::exists(ans)) {
        say("[IronLoss] .ans not found: " + infra::quote_text(ans));
        return record;
    }
    std::string model = replace_extension(ans, ".FEM");
    if (!fs::exists(model)) model = replace_extension(ans, ".fem");
    if (!fs::exists(model)) {
        say("[IronLoss] .FEM not found alongside " + infra::quote_text(ans));
        return record;
    }
    // Read ahead of the try block, so a property that is no number reaches the caller as an
    // exception instead of ending as a zero record.
    const double k_h = property(steel_props, "k_h", 0.02), k_e = property(steel_props, "k_e", 4e-05);
    const double k_exc = property(steel_props, "k_exc", 0.0001), alpha = property(steel_props, "alpha", 2.0);
    const double density = property(steel_props, "density", 7650.0);
    // With no fill factor in the record the iron counts as solid, unlike the 0.97 that
    // _get_steel_props fills in.
    const double fill = property(steel_props, "lam_fill_factor", 1.0);

    Side stator, rotor;
    try {
        femm::openfemm(1);
        // The solution is reached through its model: mi_loadsolution loads the solution of the
        // open document, and the mo_ calls below need it loaded.
        femm::opendocument(femm::_femm_path(model));
        femm::mi_loadsolution();
        // Each element at its own flux density, not the field smoothed across its neighbours.
        femm::call("mo_smooth", {"off"});
        const std::int64_t n = femm::mo_numelements();
        say("[IronLoss] Iterating " + std::to_string(n) + " elements (stator groups " + set_text(group_stator_iron) +
            ", rotor groups " + set_text(group_rotor_iron) + ")");
        for (std::int64_t k = 1; k <= n; ++k) {
            try {
                const femm::MeshElement e = femm::mo_getelement(k);
                const int group = static_cast<int>(e.group);
                const bool is_stator = group_stator_iron.count(group) > 0;
                if (!is_stator && !group_rotor_iron.count(group)) continue;
                // The iron groups also hold the gap-side air, the slot openings and the shaft.
                const IronSample iron = sample_iron(e.x, e.y);
                if (!iron.iron) continue;
                const double B = peak_per_sample * iron.B;
                // The area is in mm² and the depth in m: 2 mm² × 0.1 m at 7650 kg/m³ and a fill of
                // 0.97 is 0.00148 kg.
                const double mass = density * fill * e.area * 1e-06 * L_core_m;
                const double f = is_stator ? f_stator_Hz : f_rotor_Hz;
                const double B_alpha = std::pow(B, alpha), B_15 = std::pow(B, 1.5);
                // The FEMM calls for this element lie above this line, so an element they fail on
                // leaves no half-added sums.
                Side& s = is_stator ? stator : rotor;
                // Loss per kg times mass. With k_h 0.02, k_e 4e-05, k_exc 0.0001, alpha 2, 50 Hz
                // and 1 T the bracket is 1.0 + 0.1 + 0.035 = 1.135 W/kg.
                s.loss += (k_h * f * B_alpha + k_e * f * f * B * B + k_exc * std::pow(f, 1.5) * B_15) * mass;
                s.mass += mass;
                s.b2_mass += B * B * mass;
                // Free of coefficients and frequency, these sums let the rotor loss be worked out
                // at another frequency without a second pass.
                s.hysteresis += B_alpha * mass;
                s.eddy += B * B * mass;
                s.excess += B_15 * mass;
                s.count += 1;
            } catch (const std::exception&) {
                // One element that cannot be read or evaluated is left out.
            }
        }
    } catch (const std::exception& e) {
        // The record still holds its zeros here, so a pass that breaks off does not return a
        // partial sum.
        say(std::string("[IronLoss] FEMM traversal failed: ") + e.what());
        _safe_close_femm();
        return record;
    }

    // Prints one side's totals and returns its mass-weighted RMS flux density, so the log and the
    // record hold the same figure. A side without elements gives 0 instead of a division by zero.
    const auto summary = [&](const char* tag, const Side& s, double f, int f_decimals) {
        const double b_rms = s.mass > 0.0 ? std::sqrt(s.b2_mass / s.mass) : 0.0;
        const double p_avg = s.mass > 0.0 ? s.loss / s.mass : 0.0;
        say(std::string(tag) + std::to_string(s.count) + " elem  vol=" +
            format_fixed(s.mass / density / fill * 1000000.0, 2) + " cm³  mass=" + format_fixed(s.mass, 3) +
            " kg  B_rms=" + format_fixed(b_rms, 3) + " T  p_avg=" + format_fixed(p_avg, 2) + " W/kg  P=" +
            format_fixed(s.loss, 1) + " W  (f=" + format_fixed(f, f_decimals) + " Hz)");
        return b_rms;
    };
    const double b_s = summary("[IronLoss] Stator: ", stator, f_stator_Hz, 1);
    const double b_r = summary("[IronLoss] Rotor:  ", rotor, f_rotor_Hz, 2);
    record["P_iron_stator_W"] = std::max(0.0, stator.loss);
    record["P_iron_rotor_W"] = std::max(0.0, rotor.loss);
    record["stator_n_elem"] = stator.count;
    record["rotor_n_elem"] = rotor.count;
    record["stator_mass_kg"] = stator.mass;
    record["rotor_mass_kg"] = rotor.mass;
    record["stator_B_rms_T"] = b_s;
    record["rotor_B_rms_T"] = b_r;
    record["rotor_loss_sums"] = Json{{"hysteresis", rotor.hysteresis}, {"eddy", rotor.eddy}, {"excess", rotor.excess}};
    // The sums are complete: a failing close no longer discards them.
    _safe_close_femm();
    return record;
}

}  // namespace

IronSample sample_iron(double x, double y) {
    // Values 1 and 2 of the reply are the two components of B; value 0 is the vector potential.
    const femm::Reply v = femm::mo_getpointvalues(x, y);
    return {femm::is_iron(v), std::hypot(v.real(1), v.real(2))};
}

Json _iron_loss_from_ans(const Json& ans_path, const Json& steel_props, double L_core_m,
                         const std::set<int>& group_stator_iron, const std::set<int>& group_rotor_iron,
                         double f_stator_Hz, double f_rotor_Hz) {
    return iron_loss_scaled(ans_path, steel_props, L_core_m, group_stator_iron, group_rotor_iron, f_stator_Hz,
                            f_rotor_Hz, 1.0);
}

Json _iron_loss_rotating_field(const Json& ans_path, const Json& steel_props, double L_core_m,
                               const std::set<int>& group_stator_iron, const std::set<int>& group_rotor_iron,
                               double f_stator_Hz, double f_rotor_Hz) {
    // The √2 goes into B before the powers are taken: the B² terms double, while the excess term
    // grows by 2^0.75, about 1.68.
    return iron_loss_scaled(ans_path, steel_props, L_core_m, group_stator_iron, group_rotor_iron, f_stator_Hz,
                            f_rotor_Hz, std::numbers::sqrt2);
}

double _compute_core_loss(const Json& all_data, const Json& precomp) {
    try {
        const std::string name = stator_steel_name(all_data);
        if (name.empty()) {
            say("[CoreLoss] WARNING: StatorMaterial not set — P_core = 0");
            return 0.0;
        }
        const Json lib = _load_mat_lib();
        if (lib.is_null()) {
            say("[CoreLoss] WARNING: material_lib.json not found — P_core = 0");
            return 0.0;
        }
        // Points into lib, so lib must stay alive and unchanged until the last use of kh and ke in
        // the log line.
        const Json* rec = nullptr;
        if (auto it = lib.find("steel"); it != lib.end() && it->is_array())
            for (const Json& r : *it) {
                const Json* n = modelprep::find_member(r, "name");
                if (folded(n && n->is_string() ? n->get<std::string>() : "") == folded(name)) {
                    rec = &r;
                    break;
                }
            }
        // The raw library record is read here rather than _get_steel_props, so a steel without
        // coefficients gives 0 W and a warning instead of a loss built on default values.
        const Json* kh = rec ? coefficient(*rec, {"k_h", "Kh", "kh"}) : nullptr;
        const Json* ke = rec ? coefficient(*rec, {"k_e", "Ke", "kc"}) : nullptr;
        if (!kh || !ke) {
            say("[CoreLoss] WARNING: k_h/k_e absent for '" + fem::text::excerpt(name) + "' in material_lib — P_core = 0");
            return 0.0;
        }
        const double k_h = num::to_real(*kh), k_e = num::to_real(*ke);
        const double f = required_number(precomp, "f_s");
        const Json weights = materialweightIM(all_data);
        const double m = weights.value("stator_iron_kg", 0.0);
        // Written as a negation so that NaN is refused as well.
        if (!(m > 0.0)) {
            say("[CoreLoss] WARNING: stator_iron_kg = 0 — P_core = 0");
            return 0.0;
        }

        double B_peak = 1.2;
        const Json* ans = modelprep::find_member(precomp, "ans_path");
        // ans_path just decides whether to sample; the field itself is read from the rated model,
        // and both files must exist.
        const std::string rated = femm::_femm_path("temp_IM_rated.FEM");
        if (_FEMM_AVAILABLE() && ans && ans->is_string() && !ans->get<std::string>().empty() &&
            fs::exists(ans->get<std::string>()) && fs::exists(rated)) {
            try {
                femm::openfemm(1);
                femm::opendocument(rated);
                femm::mi_loadsolution();
                // Caps the number of FEMM calls; in a larger mesh the elements numbered above 5000
                // take no part.
                const std::int64_t n = std::min<std::int64_t>(femm::mo_numelements(), 5000);
                double sum = 0.0;
                std::int64_t count = 0;
                for (std::int64_t k = 1; k <= n; ++k) {
                    try {
                        const femm::MeshElement e = femm::mo_getelement(k);
                        if (e.group < 1 || e.group > 3) continue;
                        const auto [bx, by] = femm::mo_getb(e.x, e.y);
                        sum += bx * bx + by * by;
                        ++count;
                    } catch (const std::exception&) {
                    }
                }
                // The plain mean of B² over the sampled elements, not weighted by area, gives the
                // RMS, and √2 turns that into a peak: a mean of 0.72 T² gives 0.849 × 1.414 = 1.2
                // T. With no element sampled the preset value stays.
                if (count > 0) B_peak = std::sqrt(sum / static_cast<double>(count)) * std::sqrt(2.0);
                _safe_close_femm();
            } catch (const std::exception& e) {
                say(std::string("[CoreLoss] FEA B extraction failed (") + e.what() + "). Using B_peak = " +
                    format_fixed(B_peak, 2) + " T");
                _safe_close_femm();
            }
        }
        // Two terms with a fixed exponent of 2, without excess loss or alpha: k_h 0.02, k_e 4e-05,
        // 50 Hz and 1.2 T give 1.44 + 0.144 = 1.584 W/kg.
        const double p_fe = k_h * f * B_peak * B_peak + k_e * f * f * B_peak * B_peak;
        const double P = p_fe * m;
        say("[CoreLoss]  B_peak=" + format_fixed(B_peak, 3) + " T  k_h=" + infra::plain_form(*kh) +
            "  k_e=" + infra::plain_form(*ke) + "  p_fe=" + format_fixed(p_fe, 2) + " W/kg  m_s=" + format_fixed(m, 3) +
            " kg  P_core=" + format_fixed(P, 1) + " W");
        return std::max(0.0, P);
    } catch (const std::exception& e) {
        say(std::string("[CoreLoss] WARNING: core loss computation failed (") + e.what() + ") — P_core = 0");
        _safe_close_femm();
        return 0.0;
    }
}

}  // namespace im
