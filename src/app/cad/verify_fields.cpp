#include "app/cad/verify_fields.hpp"

#include <cmath>
#include <map>
#include <regex>

#include "core/infra/num.hpp"
#include "core/infra/rounding.hpp"

namespace cad {

namespace {

std::string trimmed(std::string_view s) {
    const char* blanks = " \t\n\r\f\v";
    const auto b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(blanks);
    return std::string(s.substr(b, e - b + 1));
}

bool unsafe_name(const std::string& name) {
    for (unsigned char c : name)
        if (c == '"' || c < 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

std::optional<double> read_decimal(std::string_view text) {
    static const std::regex pattern(R"(^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$)");
    const std::string s(text);
    if (!std::regex_match(s, pattern)) return std::nullopt;
    const auto v = num::parse_real(trimmed(s));
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

bool is_im_family(const std::string& motor_family) { return motor_family.find("Induction") != std::string::npos; }

bool is_material_kind(const std::string& kind) { return kind == "steel" || kind == "magnet" || kind == "winding"; }

std::vector<RequiredSpec> required_specs(const std::string& motor_family) {
    std::vector<RequiredSpec> specs = {
        {"StatorOD", "Stator OD (mm)", "float"},
        {"StatorID", "Stator ID / bore (mm)", "float"},
        {"RotorOD", "Rotor OD (mm)", "float"},
        {"RotorID", "Rotor ID / shaft (mm)", "float"},
        {"NumSlots", "Number of stator slots", "int"},
        {"NumPoles", "Number of poles", "int"},
        {"StatorSteel", "Stator steel", "steel"},
        {"RotorSteel", "Rotor steel", "steel"},
        {"Corelength", "Stack length / Corelength (mm)", "float"},
    };
    if (is_im_family(motor_family)) {
        specs.push_back({"NumSlots_r", "Number of rotor slots / bars", "int"});
        specs.push_back({"RotorBar", "Rotor bar material", "winding"});
        specs.push_back({"EndRingHeight", "End-ring height (mm)", "float"});
        specs.push_back({"EndRingThickness", "End-ring thickness (mm)", "float"});
    } else {
        specs.push_back({"Magnet", "Magnet material", "magnet"});
        specs.push_back({"MagReduction", "Magnet reduction factor (0\u20131)", "float"});
    }
    return specs;
}

Collected collect_required(const std::vector<FieldEntry>& fields, const std::vector<RequiredSpec>& specs,
                           const std::string& topology, const std::string& motor_family) {
    std::map<std::string, std::string> kinds;
    for (const auto& s : specs) kinds[s.key] = s.kind;
    Collected out;
    for (const FieldEntry& f : fields) {
        const std::string text = trimmed(f.text);
        if (f.is_combo) {
            if (text.empty())
                out.errors.push_back(f.key + " (material) must be selected");
            else if (unsafe_name(text))
                out.errors.push_back(f.key + " (material) cannot contain a double quote or a control character");
            else
                out.values[f.key] = text;
            continue;
        }
        if (text.empty()) {
            out.errors.push_back(f.key + " is required");
            continue;
        }
        const auto v = read_decimal(text);
        if (!v) {
            out.errors.push_back(f.key + " must be a number");
            continue;
        }
        const auto kind = kinds.find(f.key);
        if (kind != kinds.end() && kind->second == "int") {
            // Rounded first: 0.4 would be stored as 0 slots or poles.
            const double whole = infra::round_half_even(*v, 0);
            if (whole < 1.0) {
                out.errors.push_back(f.key + " must be greater than 0");
                continue;
            }
            const std::int64_t n = num::saturating_trunc(whole);
            if (f.key == "NumPoles" && n % 2 != 0 && motor_family.find("SRM") == std::string::npos) {
                out.errors.push_back("NumPoles must be an even number");
                continue;
            }
            out.values[f.key] = n;
            continue;
        }
        if (!(*v > 0.0)) {
            out.errors.push_back(f.key + " must be greater than 0");
            continue;
        }
        out.values[f.key] = *v;
    }
    const auto& vals = out.values;
    if (topology == "Inner Rotor" && vals.contains("StatorOD") && vals.contains("StatorID") &&
        vals["StatorID"].get<double>() >= vals["StatorOD"].get<double>())
        out.errors.push_back("Stator ID must be smaller than Stator OD");
    if (vals.contains("RotorOD") && vals.contains("RotorID") &&
        vals["RotorID"].get<double>() >= vals["RotorOD"].get<double>())
        out.errors.push_back("Rotor ID must be smaller than Rotor OD");
    return out;
}

}  // namespace cad
