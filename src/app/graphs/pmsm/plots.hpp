#pragma once
// The permanent-magnet plotting operations, one per graph key; each reads the loaded results
// through the page's accessors and draws on its canvas, or shows its own message.
#include <QColor>
#include <QString>
#include <functional>
#include <string>

class GraphsPage;

namespace plot {
class Figure;
class Axes3D;
}  // namespace plot

namespace graphs::pmsm {

void _plot_induced_voltage(GraphsPage& page);
void _plot_cogging_torque(GraphsPage& page);
void _plot_br_no_load(GraphsPage& page);
void _plot_no_load_flux_linkage(GraphsPage& page);
void _plot_torque_ripple(GraphsPage& page);
void _plot_phase_current_on_load(GraphsPage& page);
void _plot_br_on_load(GraphsPage& page);
void _plot_flux_linkage_on_load(GraphsPage& page);
void _plot_inductance_no_load(GraphsPage& page);
void _plot_inductance_on_load(GraphsPage& page);
void _plot_no_load_losses(GraphsPage& page);
void _plot_on_load_losses(GraphsPage& page);
void _plot_torque_speed(GraphsPage& page);
void _plot_power_speed(GraphsPage& page);
void _plot_eff_map_torque(GraphsPage& page);
void _plot_eff_loss_breakdown(GraphsPage& page);
// `enabled_flag` names the map parameter that says whether the loss was computed (none for
// copper); when it was not, `off_text` stands in the graph area.
void _plot_loss_vs_speed_line(GraphsPage& page, const std::string& loss_key, const QString& label,
                              const QColor& color, const QString& title, const char* enabled_flag,
                              const QString& off_text);
void _plot_eff_copper_speed(GraphsPage& page);
void _plot_eff_core_speed(GraphsPage& page);
void _plot_eff_mag_speed(GraphsPage& page);
void _plot_eff_copper_map(GraphsPage& page);
void _plot_eff_core_mag_map(GraphsPage& page);
void _plot_inductance_map(GraphsPage& page, const std::string& which);
void _plot_ld_map(GraphsPage& page);
void _plot_lq_map(GraphsPage& page);

// How a surface gets its colour bar; tests put a failing one in. Returns the one replaced.
using SurfaceColorbar = std::function<void(plot::Figure&, plot::Axes3D&, double lo, double hi, const QString& label)>;
SurfaceColorbar set_surface_colorbar(SurfaceColorbar builder);

}  // namespace graphs::pmsm
