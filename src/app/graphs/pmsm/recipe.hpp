#pragma once
// What the permanent-magnet plots share: the style settings of the waveform recipe, the
// checked readers of a results section, the skew-slice overlays and the recipe's last steps.
#include <QColor>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/graphs/pmsm/map_math.hpp"
#include "app/plot/figure.hpp"
#include "core/infra/json/json.hpp"

class GraphsPage;

namespace graphs::pmsm {

inline constexpr double kMainWidth = 1.8;
inline constexpr double kPick = 5.0;
inline constexpr double kAxisLabelPt = 10.0;
inline constexpr double kTitlePt = 12.0;
inline constexpr double kLegendPt = 9.0;
inline constexpr double kGridAlpha = 0.35;

inline QString qs(const std::string& s) { return QString::fromStdString(s); }
inline const QString kRotorPosition = QString::fromUtf8("Rotor Position (\u00b0)");

// map[key] or null when the key (or the map) is missing.
const Json* member(const Json* map, const char* key);
// A section as a map; MalformedData naming `name` when it is something else.
const Json& as_section(const Json* section, const std::string& name);

using PhaseSeries = std::vector<std::pair<std::string, std::vector<double>>>;
// The per-phase map under `key` in map order, each list `n` long (an empty map when the key
// is missing); MalformedData otherwise.
PhaseSeries phase_series(const Json& section, const char* key, std::size_t n, const std::string& against);
// The list under `key`, checked to be `n` long unless it is empty.
std::vector<double> series(const Json& section, const char* key, std::size_t n, const std::string& against);

// The colour of phase `name` among the phases `names` of one plot: its fixed colour
// ("Phase A" to "Phase F"), else one of a further palette by its place among the phases
// without one, so that no two phases share a colour.
QColor phase_color(const std::string& name, const std::vector<std::string>& names);
plot::LineStyle curve(const QColor& color, const QString& label, double width = kMainWidth);
void zero_line(plot::Axes& ax);

void _overlay_phase_slices(plot::Axes& ax, const Json& data, const std::string& series_key);
void _overlay_torque_slices(plot::Axes& ax, const Json& data, const QColor& color = QColor("#999999"));

// The recipe's end: title, legend, grid, the canvas state and the redraw.
void finish(GraphsPage& page, plot::Axes& ax, const QString& title);

// Runs a plot; data it cannot draw shows "Malformed data in the results file." with the
// detail in the graph area and one "[Page6] " line, and the canvas is left as it was.
void guarded(GraphsPage& page, const std::string& key, const std::function<void()>& draw);

}  // namespace graphs::pmsm
