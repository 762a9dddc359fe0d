#pragma once
// Starting and following a run: the induction motors' rated-speed check and the texts
// the progress bar and label show.
#include <QString>
#include <optional>
#include <string>

#include "core/infra/json/json.hpp"

namespace simulation {

// The refusal of the rated-speed check, or nothing when 0 < rated < n_sync = 60·f/p.
// Empty rated text counts as 0, empty frequency text as 50 Hz; NumPoles of the run's
// data as in the preset, but a text must be a whole number. A value that is not a finite
// number gives "Rated Speed must be a valid number.".
std::optional<std::string> rated_speed_refusal(const QString& rated_text, const QString& frequency_text,
                                               const Json& run_data);

// The bar's value for current of total (truncated per cent), or nothing outside 0..100.
std::optional<int> progress_percent(int current, int total);
// "label   [current/total FEMM runs]", or "FEMM run current/total" without a label.
QString progress_text(int current, int total, const QString& label);

}  // namespace simulation
