#pragma once
// The bottom layer of the analytical PMSM solver: tolerant readers of the project data,
// the guarded library load, the magnet and steel property sets, and the guards every
// model formula divides or raises through.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/infra/json/json.hpp"

namespace analytic::mec {

// d[key] as a real: numbers as they are, true 1 / false 0, texts locale-free ("nan" and
// "inf" read, "1,5" does not). `def` for an absent key, null, "", a text that is no
// number, a list or a map.
double _fget(const Json& d, std::string_view key, double def);
// _fget's reading cut toward zero; `def` for the same cases and for NaN. A value reading
// as an infinity or beyond the 64-bit range throws std::overflow_error.
std::int64_t _iget(const Json& d, std::string_view key, std::int64_t def);

// The value in the loose true/false sense: true, a non-zero number, a non-empty text,
// list or map. Absent, false, 0, null and "" are false.
bool truthy(const Json& d, std::string_view key);
// The member or null when absent (or when d is no map).
const Json* member(const Json& d, std::string_view key);
// A stored value as text: texts as they are, anything else in its plain form.
std::string text_of(const Json& v);
// d[key] as stored, `def` when absent.
Json value_or(const Json& d, std::string_view key, Json def);

// Pole pairs: max(1, floor(NumPoles / 2)).
std::int64_t pole_pairs(std::int64_t num_poles);

// The material library; on any load failure prints "[MEC] Could not load material
// library: <message>" and returns a fresh empty library.
Json _load_lib();

struct MagnetProps {
    double Br;            // T
    double Hc;            // A/m
    double mu_r;          // relative recoil permeability
    double conductivity;  // S/m (a record's MS/m times 1e6)
    double density;       // kg/m³
};

struct SteelProps {
    double kh, kc, n;  // P = kh·f·B^n + kc·f²·B² in W/kg
    double density;    // kg/m³
    double lam_fill_factor;
};

inline constexpr MagnetProps kFallbackMagnet{1.2, 900000.0, 1.05, 625000.0, 7500.0};
inline constexpr SteelProps kFallbackSteel{0.0275, 0.000183, 1.83, 7650.0, 0.97};

// The magnet named under "Magnet" (default "N30"). A null or blank field of the record
// takes its per-field default; a text that is no number throws std::invalid_argument
// naming material, field and text. No match prints the N35 line and gives the fallback.
MagnetProps _get_magnet_props(const Json& all_data);
// The steel named under `key`: the first matching record with kh, kc and n all given.
// None prints the M-19 line (with `label`) and gives the fallback.
SteelProps _get_steel_props(const Json& all_data, std::string_view key, std::string_view label);

// Record lookup shared by the material readers: the name with ASCII blanks stripped.
std::string stripped(std::string_view s);
bool name_matches(const Json& record, std::string_view sought);
// A record's field as a real: `def` when absent, null or ""; throws std::invalid_argument
// naming the material and field for a value that is no number.
double record_real(const Json& record, std::string_view field, double def);
// True when the field is absent, null or "".
bool record_blank(const Json& record, std::string_view field);

// Guards: `den` itself when non-zero, else std::domain_error "division by zero (<name> is 0)".
double nonzero(double den, std::string_view name);
// b^e for b >= 0 or an integral e; std::domain_error for a negative base with a
// fractional exponent (no NaN reaches a record).
double real_pow(double b, double e, std::string_view what);

}  // namespace analytic::mec
