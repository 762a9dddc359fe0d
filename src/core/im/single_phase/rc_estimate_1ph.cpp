/*
 * Estimates the core-loss resistance from the stator steel's loss coefficients, the stator iron
 * mass and the phase voltage. The steel is looked up by name in the material library, its loss per
 * kilogram is scaled by the mass, and V²/P gives the resistance. Each step that lacks its input
 * leaves early with the same fallback, so the caller gets a usable number in every case.
 */
#include "core/im/single_phase/rc_estimate_1ph.hpp"

#include <algorithm>
#include <exception>
#include <initializer_list>

#include "core/im/context.hpp"
#include "core/im/im_materials.hpp"
#include "core/im/inputs.hpp"
#include "core/im/record_fields.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/readers.hpp"
#include "fem/text/excerpt.hpp"

namespace im {

namespace {

// Lies inside the 100 to 10000 range that computed values are limited to.
constexpr double kFallback = 5000.0;

// The first of `keys` holding a value other than null, zero or ""; null when none does.
Json coefficient(const Json& rec, std::initializer_list<const char*> keys) {
    // The order of the keys is their priority. A record with k_h = 0 and Kh = 0.02 yields 0.02,
    // because a zero counts as not filled in.
    for (const char* k : keys) {
        const Json* v = modelprep::find_member(rec, k);
        if (!v || v->is_null()) continue;
        if (v->is_number() && v->get<double>() == 0.0) continue;
        if ((v->is_string() || v->is_array() || v->is_object()) && v->empty()) continue;
        return *v;
    }
    return Json();
}

}  // namespace

double _estimate_Rc_1ph(const Json& all_data, const Json& precomp, const Json& material_weights) {
    // The try spans the whole estimate, so a missing f_s or V_phase, or a coefficient that is no
    // number, also ends in the fallback.
    try {
        const std::string steel = trimmed(stator_steel_name(all_data));
        if (steel.empty()) return kFallback;
        const Json lib = _load_mat_lib();
        if (lib.is_null()) {
            say("[1ph Rc] material_lib not found -- using Rc = 5000 Ohm");
            return kFallback;
        }
        Json k_h, k_e;
        const Json* list = modelprep::find_member(lib, "steel");
        if (list && !list->is_null()) {
            if (!list->is_array()) throw std::invalid_argument("material_lib 'steel' is not a list");
            for (const Json& rec : *list) {
                // Names are compared trimmed and without regard to ASCII case. The first match
                // decides, even if it lacks coefficients; a later record of the same name is not
                // tried.
                if (ascii_lower(trimmed(text_or(rec, "name", ""))) != ascii_lower(steel)) continue;
                k_h = coefficient(rec, {"k_h", "Kh", "kh"});
                k_e = coefficient(rec, {"k_e", "Ke", "kc"});
                break;
            }
        }
        if (k_h.is_null() || k_e.is_null()) {
            say("[1ph Rc] k_h/k_e absent for '" + fem::text::excerpt(steel) + "' -- using Rc = 5000 Ohm");
            return kFallback;
        }
        const double kh = num::to_real(k_h), ke = num::to_real(k_e);
        const double f_s = required_number(precomp, "f_s");
        const double m = optional_number(material_weights, "stator_iron_kg", 0.0);
        // Written as a negated comparison so that a NaN mass is turned away together with zero and
        // negative ones.
        if (!(m > 0.0)) return kFallback;
        // Hysteresis grows with f and eddy loss with f², both times 1.2² = 1.44. With kh = 0.02,
        // ke = 0.0001, 50 Hz and 10 kg this is (1.44 + 0.36)·10 = 18 W.
        const double P_core = (kh * f_s * 1.44 + ke * f_s * f_s * 1.44) * m;
        if (!(P_core > 0.0)) return kFallback;
        const double V = required_number(precomp, "V_phase");
        // At 230 V, 18 W gives 2939 Ω. A loss of 600 W would give 88 Ω and is raised to 100; 2 W
        // would give 26450 Ω and is cut to 10000.
        const double Rc = std::max(100.0, std::min(10000.0, V * V / P_core));
        say("[1ph Rc]  P_core=" + infra::format_fixed(P_core, 1) + " W  Rc=" + infra::format_fixed(Rc, 1) +
            " Ohm  (Bpeak=1.2T, m_s=" + infra::format_fixed(m, 3) + " kg, kh=" + infra::format_real(kh) +
            ", ke=" + infra::format_real(ke) + ")");
        return Rc;
    } catch (const std::exception& e) {
        say(std::string("[1ph Rc] WARNING: Rc estimation failed (") + e.what() + ") -- using 5000 Ohm");
        return kFallback;
    }
}

}  // namespace im
