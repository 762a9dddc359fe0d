#pragma once
// What the induction-motor graphs read of a loaded results record, in plain C++: the
// three-phase sections, the synchronous speeds, and checked lists that never make a graph
// throw (positions paired up to the shorter list, anything but a number a NaN gap).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/infra/json/json.hpp"

namespace graphs::im {

// map[key], or an empty map when the map or the key is missing (a non-map counts as empty).
const Json& member_map(const Json& map, const char* key);
// map[key] as it is, or null when missing.
const Json* member(const Json& map, const char* key);

// The three-phase sections under the record's `results`: `torque_slip_curve`, `no_load`,
// `locked_rotor` and `equivalent_circuit`; an empty map when missing.
const Json& _get_im_fea_ts(const Json& record);
const Json& _get_im_fea_nl(const Json& record);
const Json& _get_im_fea_lr(const Json& record);
const Json& _get_im_fea_ec(const Json& record);

// The list under `key` with every entry that is not a number as NaN; empty when the key is
// missing, null or no list.
std::vector<double> numbers(const Json& map, const char* key);
// The list under `key`, else under `other` when that one is missing, null or empty.
std::vector<double> numbers_or(const Json& map, const char* key, const char* other);
// A single value: a number as it is, anything else (missing, null, text) `fallback`.
double number(const Json& map, const char* key, double fallback = 0.0);
// Cuts both lists to the shorter one's length.
void pair_up(std::vector<double>& x, std::vector<double>& y);

// "Missing or false": null, false, 0, an empty text or an empty container.
bool falsy(const Json* v);
// The supply frequency of the record (`precomputed.f_s`, else `supply_freq_Hz`, else 50 Hz;
// a text is parsed, one that is no number gives 50) and the pole count of the project
// (`NumPoles`, else 4; "4.0" reads as 4, a text that is no number as 4).
double fea_frequency(const Json& record);
int pole_count(const Json& project, int fallback = 4);
// 60 f / max(1, P div 2), in RPM.
double _fea_sync_speed(const Json& record, const Json& project);

// The single-phase sweep at the record's top level: `ts_curve`, else `torque_slip_curve`
// (each when non-empty), else an empty map.
const Json& _get_im_1ph_ts(const Json& record);
struct SyncValues {
    double f_s = 50.0;
    int p_pairs = 2;
    double n_sync = 1500.0;
};
// f from `precompute.f_s`, else `supply_freq_Hz`, else 50 Hz; the pole count from the
// project's `NumPoles`, else `precompute.n_poles`, else 4.
SyncValues _1ph_sync_speed(const Json& record, const Json& project);
// The positions of `speed` in ascending order of speed (NaN last).
std::vector<std::size_t> idx_sort(const std::vector<double>& speed);
// `v` taken through `order`; empty when `v` is not as long as the order (a list that does not
// belong to the speeds is left out).
std::vector<double> reorder(const std::vector<double>& v, const std::vector<std::size_t>& order);
// The lowest speed whose `aux_disconnected` flag is true (flags paired with the speeds by
// position), or none.
std::optional<double> switch_speed(const Json& ts);

// The index of the first largest finite value, or none (npos) when there is none.
std::size_t argmax(const std::vector<double>& v);
inline constexpr std::size_t kNone = static_cast<std::size_t>(-1);

}  // namespace graphs::im
