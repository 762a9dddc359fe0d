#pragma once
// The reading layer of the analytical induction-motor parameters: tolerant readers of the
// project data, the library loader with its process-wide cache, the material look-up and
// the steel loss coefficients.
#include <cstdint>
#include <memory>
#include <numbers>
#include <string>
#include <string_view>

#include "core/analytic/pmsm/inputs.hpp"
#include "core/infra/json/json.hpp"

namespace analytic::mec_im {

inline constexpr double MU_0 = 4.0 * std::numbers::pi * 1e-07;

// The analytical PMSM solver's readers serve here unchanged: _fget reads numbers, texts
// (locale-free, "nan"/"inf" included) and booleans, `def` otherwise; _iget cuts that
// reading toward zero, `def` for NaN, std::overflow_error for an infinity or a value
// beyond the 64-bit range.
using analytic::mec::_fget;
using analytic::mec::_iget;
using analytic::mec::member;
using analytic::mec::stripped;
using analytic::mec::text_of;

// A yes/no value: a boolean as it is; a text false for "false", "0", "no" and "" in any
// case (blanks count), true otherwise; null, 0, [] and {} false, any other value true.
// An absent key gives `def` judged by the same rules.
bool _bget(const Json& d, std::string_view key, const Json& def = Json(true));

// The library map, parsed once per process from the first regular file among
// <program folder>/femm_scripts/Simulation/, GUI/ and the folder itself. Prints
// "[MEC_IM] material_lib.json loaded from: <path>" on the load that fills the cache.
// Throws std::runtime_error listing the searched paths when none exists; read and parse
// errors pass unchanged and leave the cache empty (the next call tries again).
std::shared_ptr<const Json> _load_material_lib();
// Forgets the cached library (tests only).
void reset_library_cache();

// The first record of `category` whose stripped name equals the stripped `name`, or
// null. An empty name reads nothing. A library, category or record of the wrong kind
// throws std::invalid_argument.
std::shared_ptr<const Json> _find_mat(const Json& name, std::string_view category);
std::shared_ptr<const Json> _find_mat(std::string_view name, std::string_view category);
inline std::shared_ptr<const Json> _find_mat(const char* name, std::string_view category) {
    return _find_mat(std::string_view(name), category);
}

// A record's number where zero means "not given": absent, null, false, "" and any value
// reading as zero give `def`; a text that is no number throws std::invalid_argument
// naming the material and the field.
double record_number(const Json& record, std::string_view field, double def);
// A value read as a number (numbers, booleans, numeric texts); std::invalid_argument
// naming the value otherwise.
double number_of(const Json& value);

struct SteelCoeffs {
    double kh, kc, n;  // P = (kh·f·B^n + kc·f²·B²)·mass
    double density;    // kg/m³
    double lam_fill_factor;
};

inline constexpr SteelCoeffs kM19{0.0275, 0.000183, 1.83, 7650.0, 0.97};

// The loss coefficients of the steel named under `material_key`; M-19 (with a console
// line naming `label`) when the library cannot tell. Never throws for library trouble.
SteelCoeffs _get_steel_coreloss_coeffs_im(const Json& all_data, std::string_view material_key,
                                          std::string_view label);

}  // namespace analytic::mec_im
