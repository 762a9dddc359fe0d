/*
 * Reads the two winding resistances out of one line of text and scales them to the operating
 * temperature. The text is split into labelled numbers, the winding material's coefficient is
 * looked up in the library, and one common factor corrects both values. A bad "Main" entry stops
 * the caller with an exception, whereas a library failure is only printed.
 */
#include "core/im/single_phase/resistance_1ph.hpp"

#include <exception>
#include <map>
#include <stdexcept>
#include <string>

#include "core/im/context.hpp"
#include "core/im/inputs.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/materials/manager.hpp"
#include "core/modelprep/readers.hpp"

namespace im {

namespace {

// label → value of "label: value" segments between commas; unreadable values are skipped,
// a later label replaces an earlier one.
std::map<std::string, double> parse_entries(const std::string& text) {
    // "Main: 3.45, Aux: 11.2" becomes {Aux: 11.2, Main: 3.45}. Labels keep their case, so the
    // later search for "Main" does not find "main".
    std::map<std::string, double> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string seg = trimmed(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        // A segment without a colon is passed over; the first colon separates label from value.
        if (const std::size_t colon = seg.find(':'); colon != std::string::npos)
            if (const auto v = num::parse_real(trimmed(seg.substr(colon + 1)))) out[trimmed(seg.substr(0, colon))] = *v;
        // The last segment has no comma after it, so the loop must end here, before start is
        // computed from npos.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

// The defaults are copper's values and serve whenever the library supplies nothing else.
struct Coefficient {
    double alpha = 0.00393;
    double T_ref = 20.0;
};

// The first library winding named `mat` (names trimmed) decides; null entries are absent.
Coefficient library_coefficient(const std::string& mat) {
    Coefficient c;
    const Json lib = materials::_load_lib();
    const Json* list = modelprep::find_member(lib, "winding");
    if (!list || list->is_null()) return c;
    if (!list->is_array()) throw std::runtime_error("material_lib.json: 'winding' is not a list");
    for (const Json& rec : *list) {
        if (trimmed(text_or(rec, "name", "")) != mat) continue;
        const Json* tc = modelprep::find_member(rec, "temp_coeff_resistance");
        // The reference temperature counts only together with a coefficient. A record with a
        // coefficient alone is taken to refer to 20 °C, and one without a coefficient leaves both
        // defaults in place.
        if (tc && !tc->is_null()) {
            const Json* tr = modelprep::find_member(rec, "temp_coeff_ref_temp");
            const double alpha = num::to_real(*tc);
            const double T_ref = (tr && !tr->is_null()) ? num::to_real(*tr) : 20.0;
            c = {alpha, T_ref};
        }
        break;
    }
    return c;
}

}  // namespace

std::pair<double, std::optional<double>> _parse_1ph_resistances(const Json& all_data) {
    const Json* raw = modelprep::find_member(all_data, "phase_resistance");
    const std::string text = raw ? value_text(*raw) : std::string();
    // An absent key and an empty value end in the same error.
    if (text.empty())
        throw std::invalid_argument(
            "[SimulateIM 1ph] 'phase_resistance' is empty. Set on Page 1 as 'Main: 3.45, Aux: 11.2'.");
    const std::map<std::string, double> entries = parse_entries(text);
    const auto main = entries.find("Main");
    if (main == entries.end())
        throw std::invalid_argument("[SimulateIM 1ph] 'Main' not found in phase_resistance='" + text +
                                    "'. Expected: 'Main: 3.45, Aux: 11.2'.");
    // Stays empty for a missing or unreadable "Aux" entry. That is no error here, unlike for
    // "Main".
    std::optional<double> aux;
    if (const auto a = entries.find("Aux"); a != entries.end()) aux = a->second;

    const double T_op = _fget(all_data, inputs::im::temperature.key, inputs::im::temperature.blank.value);
    const std::string mat = text_or(all_data, "Winding", "Copper");
    Coefficient c;
    try {
        // c is assigned only when the lookup returns, so an exception leaves the default pair
        // whole and never a mix of old and new values.
        c = library_coefficient(mat);
    } catch (const std::exception& e) {
        say(std::string("[1ph Rph] material_lib failed (") + e.what() + ") — using copper α=0.00393");
    }
    // Linear rise from the reference temperature. At 75 °C with copper's values the factor is 1 +
    // 0.00393·55 = 1.21615, which turns 3.45 Ω into 4.196 Ω and 11.2 Ω into 13.621 Ω. Below T_ref
    // a positive alpha makes the factor less than 1.
    const double corr = 1.0 + c.alpha * (T_op - c.T_ref);
    const double R1_main = main->second * corr;
    if (aux) *aux *= corr;
    say("[1ph Rph]  T_op=" + infra::format_real(T_op) + "°C  α=" + infra::format_real(c.alpha) +
        "  corr=" + infra::format_fixed(corr, 6));
    say("  R1_main=" + infra::format_fixed(R1_main, 6) + " Ω  R1_aux=" + (aux ? infra::format_real(*aux) : "None"));
    return {R1_main, aux};
}

}  // namespace im
