#pragma once
// How a finished run went, judged from the record the engine returned: "ok", "partial"
// (some analyses failed) or "failed", with the failures as (section, message) pairs.
#include <string>
#include <utility>
#include <vector>

#include "core/infra/json/json.hpp"

namespace simulation {

struct Outcome {
    std::string status;  // "ok", "partial" or "failed"
    std::vector<std::pair<std::string, std::string>> errors;
    // A stage ended the run on a finding about the motor that its error names (its record's
    // "stopped_by"), not on a fault of the model.
    bool stopped_by_motor = false;
    bool operator==(const Outcome&) const = default;
};

// `family` is the project's Mot_Family ("" when missing). An induction-motor run (the
// family contains "Induction", or an empty family with an induction-motor record) needs
// a valid operating point; any other run needs one judged section that is a non-empty
// map without an error, unless every judged section present is an empty map (all
// studies switched off).
Outcome _evaluate_results(const std::string& family, const Json& results);

// "  •  label: message" per pair, one per line; "Unknown error." for none.
std::string _fmt(const std::vector<std::pair<std::string, std::string>>& errors);

// The studies' own words about their results (each section's "warnings" list), one text
// per warning prefixed with the study's name; empty when there are none.
std::vector<std::string> study_warnings(const Json& results);

// The NVH spectra of a PMSM record worth a window: "No-load (Back EMF)" from
// back_emf.nvh_NL and "On-load (Torque Ripple)" from torque_ripple.nvh_L, each when it is
// a map with a non-empty magnitude_Pa; an empty map when there are none.
Json nvh_datasets(const Json& results);

}  // namespace simulation
