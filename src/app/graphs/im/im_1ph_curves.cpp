// The single-phase run's sweep over speed: net torque with its forward and backward field
// components, and the line, main and auxiliary currents, each with its key points.
#include <numbers>
#include <cmath>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/im/im_access.hpp"
#include "app/graphs/im/im_plots.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "core/infra/text_form.hpp"

namespace graphs::im {

using infra::format_fixed;

// Marks the speed at which the auxiliary winding is switched out. A run without a switch speed
// gets neither a line nor a legend entry. The power plots call it too, through marks().
void _1ph_sw_vline(plot::Axes& ax, const Json& ts) {
    const auto at = switch_speed(ts);
    if (!at) return;
    plot::LineStyle s;
    s.color = QColor("#9467bd");
    s.width_pt = 1.3;
    s.style = QStringLiteral("-.");
    s.label = qs("Switch cutout  " + format_fixed(*at, 0) + " RPM");
    ax.axvline(*at, s);
}

// Draws a vertical line at the full-load speed. The line sits at the exact value, while its legend
// text is rounded to whole RPM.
void rated_line(plot::Axes& ax, double speed) {
    plot::LineStyle s;
    s.color = QColor("#aec7e8");
    s.width_pt = 1.2;
    s.style = QStringLiteral("--");
    s.label = qs("Rated  " + format_fixed(speed, 0) + " RPM");
    ax.axvline(speed, s);
}

// Draws one point as a series of its own, with the connecting line turned off, so that it gets its
// own legend entry with the value in the label.
void key_marker(plot::Axes& ax, double x, double y, const char* marker, const char* color, double size,
                const std::string& label) {
    plot::LineStyle s;
    s.color = QColor(color);
    s.style = QStringLiteral("none");
    s.marker = QString::fromLatin1(marker);
    s.marker_pt = size;
    s.label = qs(label);
    ax.plot({x}, {y}, s);
}

namespace {

void component(plot::Axes& ax, const std::vector<double>& x, const std::vector<double>& y, const char* color,
               const char* style, const char* label) {
    // A run without this component adds no series, and so no legend entry without a curve.
    if (y.empty()) return;
    plot::LineStyle s;
    s.color = QColor(color);
    s.width_pt = 1.4;
    s.style = QString::fromLatin1(style);
    s.label = QString::fromLatin1(label);
    s.pick_pt = kPick;
    ax.plot(x, y, s);
}

}  // namespace

// Sorts the sweep by speed and draws net torque, the two field components and the key points. The
// components are stored as powers and are turned into torques here.
void _plot_im_1ph_torque_speed(GraphsPage& page) {
    const Json& ts = _get_im_1ph_ts(page._get_im());
    const std::vector<double> speed = numbers(ts, "speed_rpm");
    if (speed.empty())
        return page._show_placeholder(QStringLiteral("No torque-speed data.\n\nRun a 1-phase IM simulation first."));
    const SyncValues sync = _1ph_sync_speed(page._get_im(), page._get_project_data());
    // Synchronous mechanical speed in rad/s: 50 Hz with 2 pole pairs gives about 157.08. Dividing
    // the field powers by this constant and not by the rotor speed keeps the torque finite at
    // standstill; 314.16 W becomes 2.0 Nm.
    const double omega = 2.0 * std::numbers::pi * sync.f_s / sync.p_pairs;
    // One order of positions is applied to the lists that follow, so that each value stays with
    // its speed.
    const auto order = idx_sort(speed);
    const std::vector<double> x = reorder(speed, order);
    // A torque list of another length keeps its pairs by position, its missing ones as gaps.
    std::vector<double> torque = numbers(ts, "torque_Nm");
    // Has to come before reorder, since the order holds positions up to the number of speeds less
    // one. With 3 speeds and 2 torques the third becomes NaN; a fourth torque would be cut.
    torque.resize(speed.size(), std::numeric_limits<double>::quiet_NaN());
    std::vector<double> fwd = reorder(numbers(ts, "P_forward_W"), order);
    std::vector<double> bwd = reorder(numbers(ts, "P_backward_W"), order);
    for (double& v : fwd) v /= omega;
    for (double& v : bwd) v /= omega;
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    ax.plot(x, reorder(torque, order), main_style(QColor("#1f77b4"), QStringLiteral("Net Torque")));
    component(ax, x, fwd, "#ff7f0e", "--", "Forward component");
    component(ax, x, bwd, "#d62728", ":", "Backward component");
    const Json& bd = member_map(ts, "breakdown");
    const Json& st = member_map(ts, "starting");
    const Json& fl = member_map(ts, "full_load");
    if (!bd.empty())
        key_marker(ax, number(bd, "speed_rpm"), number(bd, "torque_Nm"), "*", "#d62728", 14,
                   "Breakdown  " + format_fixed(number(bd, "torque_Nm"), 2) + " Nm");
    // The starting point is standstill by definition, so its speed is set to 0 and not read from
    // the record.
    if (!st.empty())
        key_marker(ax, 0.0, number(st, "torque_Nm"), "s", "#9467bd", 9,
                   "Starting  " + format_fixed(number(st, "torque_Nm"), 2) + " Nm");
    if (!fl.empty()) {
        rated_line(ax, number(fl, "speed_rpm"));
        key_marker(ax, number(fl, "speed_rpm"), number(fl, "torque_Nm"), "o", "#2ca02c", 9,
                   "Rated  " + format_fixed(number(fl, "torque_Nm"), 2) + " Nm");
    }
    sync_line(ax, sync.n_sync);
    _1ph_sw_vline(ax, ts);
    ax.set_xlabel(QStringLiteral("Speed (RPM)"), kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Torque (Nm)"), kAxisLabelPt);
    ax.set_title(QStringLiteral("Torque vs Speed  (1-Phase IM)"), kTitlePt, true);
    // Made after the curves, markers and vertical lines, so that their labels are there to be
    // listed.
    ax.legend(kLegendPt);
    ax.grid(kGridAlpha);
    // The view ends at synchronous speed, so sweep points beyond it are not visible although they
    // are plotted.
    ax.set_xlim(0.0, sync.n_sync);
    page._show_canvas();
    page.canvas->redraw();
}

// Follows the same steps as the torque plot, but draws up to three currents, and of the full-load
// point only the line current.
void _plot_im_1ph_current_speed(GraphsPage& page) {
    const Json& ts = _get_im_1ph_ts(page._get_im());
    const std::vector<double> speed = numbers(ts, "speed_rpm");
    if (speed.empty())
        return page._show_placeholder(QStringLiteral("No current-speed data.\n\nRun a 1-phase IM simulation first."));
    const double n_sync = _1ph_sync_speed(page._get_im(), page._get_project_data()).n_sync;
    const auto order = idx_sort(speed);
    const std::vector<double> x = reorder(speed, order);
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    // Ties each list to its look, so that one loop can draw the three currents.
    struct Current {
        std::vector<double> values;
        const char* color;
        double width;
        const char* label;
    };
    // The line current may be stored under either of two keys. It is drawn thicker than the two
    // winding currents, at 2.2 against 1.8.
    const Current currents[] = {{numbers_or(ts, "I_line_A", "current_rms_A"), "#ff7f0e", 2.2, "I_line RMS"},
                                {numbers(ts, "I_main_A"), "#1f77b4", 1.8, "I_main RMS"},
                                {numbers(ts, "I_aux_A"), "#2ca02c", 1.8, "I_aux RMS"}};
    for (const Current& c : currents) {
        const std::vector<double> y = reorder(c.values, order);
        // An absent current is left out on its own; the remaining ones are still drawn.
        if (y.empty()) continue;
        plot::LineStyle s = main_style(QColor(c.color), QString::fromLatin1(c.label));
        // main_style brings a width of its own, so this has to follow it.
        s.width_pt = c.width;
        ax.plot(x, y, s);
    }
    const Json& fl = member_map(ts, "full_load");
    if (!fl.empty()) {
        rated_line(ax, number(fl, "speed_rpm"));
        key_marker(ax, number(fl, "speed_rpm"), number(fl, "I_line_A"), "o", "#ff7f0e", 9,
                   "Rated  I_line=" + format_fixed(number(fl, "I_line_A"), 2) + " A");
    }
    // Synchronous speed is drawn without a label here, so the legend lists only the currents, the
    // rated point and the switch speed.
    plot::LineStyle sync;
    sync.color = QColor("grey");
    sync.width_pt = 0.8;
    sync.style = QStringLiteral("--");
    ax.axvline(n_sync, sync);
    _1ph_sw_vline(ax, ts);
    ax.set_xlabel(QStringLiteral("Speed (RPM)"), kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Current RMS (A)"), kAxisLabelPt);
    ax.set_title(QStringLiteral("Currents vs Speed  (1-Phase IM)"), kTitlePt, true);
    ax.legend(kLegendPt);
    ax.grid(kGridAlpha);
    // Only the lower limit is pinned at zero; nullopt leaves the upper one unset, so no fixed
    // ceiling is imposed on the currents.
    ax.set_ylim(0.0, std::nullopt);
    ax.set_xlim(0.0, n_sync);
    page._show_canvas();
    page.canvas->redraw();
}

}  // namespace graphs::im
