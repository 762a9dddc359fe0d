#pragma once
// The induction-motor plotting operations, one per graph key, and the house style they share.
#include <QColor>
#include <QString>
#include <string>

#include "app/plot/figure.hpp"

class GraphsPage;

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

}  // namespace graphs::im
