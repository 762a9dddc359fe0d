#pragma once
// The induction-motor plotting operations, one per graph key, and the house style they share.
#include <QColor>
#include <QString>
#include <string>
#include <vector>

#include "app/plot/figure.hpp"
#include "core/infra/json/json.hpp"

class GraphsPage;
class QCPItemText;

namespace graphs::im {

inline constexpr double kMainWidth = 2.2;
inline constexpr double kMarkerPt = 3.0;
inline constexpr double kPick = 5.0;
inline constexpr double kAxisLabelPt = 10.0;
inline constexpr double kTitlePt = 12.0;
inline constexpr double kLegendPt = 9.0;
inline constexpr double kGridAlpha = 0.35;

inline QString qs(const std::string& s) { return QString::fromStdString(s); }

// A main curve: solid, width 2.2, circle markers of 3 points, pick radius 5.
plot::LineStyle main_style(const QColor& color, const QString& label);
// The synchronous-speed line: vertical, grey, 0.8, dashed, "n_sync = <n> RPM".
void sync_line(plot::Axes& ax, double n_sync);

// Efficiency (%) as a dashed red line on a right-hand axis of its own, 0-105 %.
void efficiency_twin(plot::Axes& ax, const std::vector<double>& x, const std::vector<double>& eff, double width_pt);

void _plot_im_fea_torque_slip(GraphsPage& page);
void _plot_im_fea_torque_speed(GraphsPage& page);
void _plot_im_fea_current_slip(GraphsPage& page);
void _plot_im_fea_pf_slip(GraphsPage& page);
void _plot_im_fea_eff_slip(GraphsPage& page);
void _plot_im_fea_mech_power_speed(GraphsPage& page);
void _plot_im_fea_fd_noload(GraphsPage& page);
void _plot_im_fea_fd_lr(GraphsPage& page);
void _plot_im_fea_stcu_slip(GraphsPage& page);
void _plot_im_fea_rcu_slip(GraphsPage& page);
void _plot_im_fea_core_slip(GraphsPage& page);
void _plot_im_fea_loss_breakdown(GraphsPage& page);
void _plot_im_fea_flux_vs_freq(GraphsPage& page);
void _plot_im_fea_fit_quality(GraphsPage& page);
void _plot_im_fea_ec_diagram(GraphsPage& page);
void _plot_im_1ph_torque_speed(GraphsPage& page);
void _plot_im_1ph_current_speed(GraphsPage& page);
void _plot_im_1ph_pf_speed(GraphsPage& page);
void _plot_im_1ph_eff_speed(GraphsPage& page);
void _plot_im_1ph_mech_power(GraphsPage& page);
void _plot_im_1ph_loss_breakdown(GraphsPage& page);
void _plot_im_1ph_ec_diagram(GraphsPage& page);
void _plot_im_ts_curve(GraphsPage& page);
void _plot_im_current_speed(GraphsPage& page);
void _plot_im_pf_speed(GraphsPage& page);
void _plot_im_eff_speed(GraphsPage& page);
void _plot_im_fwd_bwd_power(GraphsPage& page);
void _plot_im_current_time(GraphsPage& page);
void _plot_im_phasor(GraphsPage& page);
void _plot_im_pulsating_torque(GraphsPage& page);
void _plot_im_eff_map(GraphsPage& page);
void _plot_im_loss_breakdown(GraphsPage& page);
void _plot_im_flux_density(GraphsPage& page);
void _plot_im_material_weights(GraphsPage& page);
// The colour class of a peak flux density in tesla: green up to 1.5, orange up to 1.8, red above.
const char* _bar_color(double b);

// The single-phase speed graphs' marks: the switch cut-out line ("-.", "#9467bd") at the
// lowest speed with the auxiliary winding cut off, the rated-speed line, a key-point marker.
void _1ph_sw_vline(plot::Axes& ax, const Json& ts);
void rated_line(plot::Axes& ax, double speed);
void key_marker(plot::Axes& ax, double x, double y, const char* marker, const char* color, double size,
                const std::string& label);

// The circuit diagrams' pieces: a rounded box (pad 0.1, edge "#336699" 1.5 pt) with its bold
// centred label, a wire, and a text whose box is aligned on (x, y).
void circuit_box(plot::Axes& ax, double x, double y, double w, double h, const std::string& label, const char* face,
                 double pad = 0.1, double edge_pt = 1.5, double font_pt = 8.5);
void circuit_wire(plot::Axes& ax, double x1, double y1, double x2, double y2, const QColor& color, double width,
                  const QString& style);
QCPItemText* circuit_text(plot::Axes& ax, double x, double y, const QString& text, const QColor& color,
                          double size, bool bold, Qt::Alignment align);

}  // namespace graphs::im
