#pragma once
// The widget-free half of the wizard's Verify step: the rows the form asks for, the
// reading of number texts (the magnet table's angle cells and the form's fields) and the
// checks Finish runs on what the user confirmed.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/infra/json/json.hpp"

namespace cad {

// A plain decimal number with an optional sign and exponent, blanks around it allowed;
// none for anything else ("30°", "45,5", "0x10", "inf", "nan", "", and overflow). Typed
// magnet directions and the Verify form's numbers are read with it.
std::optional<double> read_decimal(std::string_view text);

struct RequiredSpec {
    std::string key;
    std::string label;
    std::string kind;  // "int", "float", "steel", "magnet" or "winding"
};

// True for the induction-motor families (a case-sensitive "Induction" in the family).
bool is_im_family(const std::string& motor_family);
bool is_material_kind(const std::string& kind);
// The nine common rows, then the cage's four or the magnets' two.
std::vector<RequiredSpec> required_specs(const std::string& motor_family);

// One field as the form holds it.
struct FieldEntry {
    std::string key;
    bool is_combo = false;
    std::string text;
};

struct Collected {
    Json values = Json::object();  // key -> text, whole number or real, for fields that passed
    std::vector<std::string> errors;
};

// Checks every field in order (one message each at most), then the two diameter
// cross-checks. Whole-number fields are rounded half to even and must then be at least 1;
// NumPoles must be even unless the family is a switched-reluctance one.
Collected collect_required(const std::vector<FieldEntry>& fields, const std::vector<RequiredSpec>& specs,
                           const std::string& topology, const std::string& motor_family);

}  // namespace cad
