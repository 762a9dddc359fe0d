#pragma once
// The bottom layer of the induction-motor engine: its tolerant number readers, the input
// check every three-phase run starts with, and the supply's phase voltage.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/infra/json/json.hpp"

namespace im {

// d[key] as a real; `def` for a missing key, null, "", a text that is no number ("abc",
// "2,5", "   "), a list or a map. Texts are read locale-free, "1_000" as 1000.
double _fget(const Json& d, std::string_view key, double def = 0.0);
// _fget's reading cut toward zero; `def` for the same cases and for NaN. A value reading
// as an infinity or beyond the 64-bit range throws std::invalid_argument
// "[SimulateIM] '<key>' is out of range: <text>".
std::int64_t _iget(const Json& d, std::string_view key, std::int64_t def = 0);

// The input record of a run (18 entries, integers kept integers). Checks the seven
// required keys and the coil table first (std::invalid_argument with the user's message;
// nothing is changed then), then writes `wire_size` (when empty) and `RotorBar` back.
Json _gather_inputs(Json& all_data);

// RMS phase voltage: Line_Voltage_V (default 400) for a "DELTA" or "D" connection, else
// divided by √3.
double _get_v_phase(const Json& all_data);

// ASCII blanks off both ends; ASCII letters in upper or lower case.
std::string trimmed(std::string_view s);
std::string ascii_upper(std::string s);
std::string ascii_lower(std::string s);

// The text of a value as a text field holds it: texts as they are, null as "", other
// values in their plain form.
std::string value_text(const Json& v);
// A key's text, or `def` when the key is absent.
std::string text_or(const Json& d, std::string_view key, std::string_view def);

// a divided by b (> 0), rounded toward minus infinity.
std::int64_t floor_div(std::int64_t a, std::int64_t b);
// x rounded to the nearest integer, halves to the even one, held inside the 64-bit range.
std::int64_t round_even_int(double x);
// Pole pairs of a pole count: num_poles floor-divided by 2 (5 poles give 2).
inline std::int64_t pole_pairs(std::int64_t num_poles) { return floor_div(num_poles, 2); }

// The counts the engine divides by. Each throws std::invalid_argument
// "[SimulateIM] Invalid input '<key>' (<label>): at least ... needed." when too small.
void require_pole_pairs(std::int64_t p);
void require_stator_slots(std::int64_t Q_s);
void require_rotor_slots(std::int64_t Q_r);

}  // namespace im
