#include "core/pmsm/losses/phase_resistance.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"
#include "core/materials/manager.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/engine_setup.hpp"

namespace pmsm {

namespace {

void say(const std::string& line) { print_line(line); }

std::string trimmed(std::string_view s) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(blanks) - first + 1));
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::string::size_type start = 0;
    for (;;) {
        const auto at = s.find(sep, start);
        out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return out;
        start = at + 1;
    }
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

struct FallbackAlpha {
    const char* key;
    double alpha;
    double t_ref;
};
constexpr FallbackAlpha kFallbackAlpha[] = {{"copper", 0.00393, 20.0}, {"aluminium", 0.00403, 20.0}, {"aluminum", 0.00403, 20.0}};

}  // namespace

double get_average_phase_resistance(const Json& all_data) {
    const Json* v = modelprep::find_member(all_data, "phase_resistance");
    if (!v || v->is_null() || (v->is_string() && v->get_ref<const std::string&>().empty())) {
        say("Warning: No phase_resistance found. Using default 0.1 Ohm");
        return 0.1;
    }
    const std::string text = v->is_string() ? v->get<std::string>() : infra::plain_form(*v);
    try {
        std::vector<double> values;
        for (const std::string& item : split(text, ',')) {
            const auto parts = split(item, ':');
            if (parts.size() == 2) values.push_back(num::_float(trimmed(parts[1])));
        }
        if (values.empty()) return 0.1;
        double sum = 0.0;
        for (double r : values) sum += r;
        const double mean = sum / static_cast<double>(values.size());
        say("Average phase resistance: " + infra::format_fixed(mean, 4) + " Ohm");
        return mean;
    } catch (const std::exception& e) {
        say(std::string("Error parsing phase_resistance: ") + e.what());
        return 0.1;
    }
}

double Resistance_at_temp(const Json& all_data) {
    const double r_20 = get_average_phase_resistance(all_data);
    const Json* w = modelprep::find_member(all_data, "Winding");
    const std::string material = !w ? "Copper" : w->is_string() ? w->get<std::string>() : infra::plain_form(*w);
    const double T = modelprep::_fget(all_data, "Motor_Temperature", 20.0);
    const std::string T_text = infra::format_real(T);

    const Json lib = materials::_load_lib();
    const Json* record = nullptr;
    if (lib.is_object())
        if (auto it = lib.find("winding"); it != lib.end() && it->is_array())
            for (const Json& rec : *it) {
                const Json* name = modelprep::find_member(rec, "name");
                const std::string n = name && name->is_string() ? name->get<std::string>() : std::string();
                if (trimmed(n) == trimmed(material)) {
                    record = &rec;
                    break;
                }
            }

    if (record) {
        const Json* alpha = modelprep::find_member(*record, "temp_coeff_resistance");
        if (alpha && !alpha->is_null()) {
            const Json* ref = modelprep::find_member(*record, "temp_coeff_ref_temp");
            const Json t_ref_value = ref ? *ref : Json(20.0);
            const double a = num::to_real(*alpha);
            const double t_ref = num::to_real(t_ref_value);
            const double R = r_20 * (1.0 + a * (T - t_ref));
            say("Resistance at " + T_text + "°C (" + material + "): " + infra::format_fixed(R, 6) + " Ω  [R_ref=" +
                infra::format_fixed(r_20, 6) + " Ω @ " + infra::plain_form(t_ref_value) +
                "°C, alpha=" + infra::plain_form(*alpha) + "]");
            return R;
        }
        say("Warning: 'temp_coeff_resistance' not found for '" + material +
            "' in material_lib.json. Trying name-based fallback.");
    } else {
        say("Material '" + material + "' not found in material_lib.json. Trying name-based fallback.");
    }
    const std::string name = lower(material);
    for (const FallbackAlpha& f : kFallbackAlpha)
        if (name.find(f.key) != std::string::npos) {
            const double R = r_20 * (1.0 + f.alpha * (T - f.t_ref));
            say("Resistance at " + T_text + "°C (fallback '" + f.key + "'): " + infra::format_fixed(R, 6) + " Ω");
            return R;
        }
    say("Warning: No temperature coefficient found for '" + material +
        "'. Returning base resistance unchanged: " + infra::format_fixed(r_20, 6) + " Ω");
    return r_20;
}

}  // namespace pmsm
