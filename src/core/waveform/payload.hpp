#pragma once
// The stored waveform record, the project data's "CustomWaveform":
//   {"phases": {name: {"time": [reals], "current": [reals]}, ...}}
// phases in the wizard's order, each with "time" then "current".
//
//   serialize(phase_tables)   null or {} -> {"phases": {}}; every element converted to a real
//                             (numbers as they are, texts by num::parse_real). Throws
//                             std::invalid_argument, naming phase, list and element, for an
//                             element that is no number (null and booleans included), a list
//                             that is not a list, a phase table that is not a map, or an
//                             argument that is neither null nor a map.
//   deserialize(payload)      {} for anything but a map; otherwise the phase tables, elements
//                             copied unchanged, a missing list as []. Throws
//                             std::invalid_argument when "phases", a phase table, "time" or
//                             "current" is present but of the wrong kind.
//   normalize_payload(p)      normalize_cycle of every phase of deserialize(p), in order.
//                             Throws std::invalid_argument, naming phase, row and value, for
//                             a time or current that reads as a number that is not finite.
#include "core/infra/json/json.hpp"
#include "core/waveform/cycle.hpp"

namespace waveform {

Json serialize(const Json& phase_tables);
Json deserialize(const Json& payload);
PhaseNorm normalize_payload(const Json& payload);

}  // namespace waveform
