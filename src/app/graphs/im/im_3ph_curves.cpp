// The three-phase run's steady-state curves over slip and speed, and the two flux-density
// entries, which only explain where the solution is.
#include <cmath>

#include "app/graphs/graph_tables.hpp"
#include "app/graphs/graphs_page.hpp"
#include "app/graphs/im/im_access.hpp"
#include "app/graphs/im/im_plots.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "core/infra/text_form.hpp"

namespace graphs::im {

namespace {

using infra::format_fixed;

// The single marker of a key point, above the curves.
void key_point(plot::Axes& ax, double x, double y, const QString& marker, const char* color, double size,
               const std::string& label) {
    // With no line style a one-point plot leaves just the marker, and its label becomes the legend
    // entry.
    plot::LineStyle s;
    s.color = QColor(color);
    s.style = QStringLiteral("none");
    s.marker = marker;
    s.marker_pt = size;
    s.label = qs(label);
    ax.plot({x}, {y}, s);
}

// What sets one graph apart from the others: `main_curve` uses the placeholder, colour and label
// before drawing, `finish` the axis texts and title afterwards.
struct Curve {
    QString placeholder;
    const char* color;
    QString label;
    QString xlabel, ylabel, title;
};

// Steps 1 to 4 of every curve graph; false (and the placeholder shown) without data.
bool main_curve(GraphsPage& page, const Curve& c, std::vector<double> x, std::vector<double> y) {
    // The lists come in by value, so the cut below changes only these copies; a caller that
    // indexes its own lists later has to pair them itself. After false the placeholder is already
    // up and the caller must simply return.
    if (x.empty() || y.empty()) {
        page._show_placeholder(c.placeholder);
        return false;
    }
    // Five slips with three torques give three points; the surplus slips are dropped.
    pair_up(x, y);
    page.canvas->clear();
    page.canvas->axes->plot(x, y, main_style(QColor(c.color), c.label));
    return true;
}

// This does not show the page, so callers can still set axis limits between `finish` and `show`.
// The legend must come after the key points, which is why it is added here and not in
// `main_curve`.
void finish(GraphsPage& page, const Curve& c, bool legend = true) {
    plot::Axes& ax = *page.canvas->axes;
    ax.set_xlabel(c.xlabel, kAxisLabelPt);
    ax.set_ylabel(c.ylabel, kAxisLabelPt);
    ax.set_title(c.title, kTitlePt, true);
    if (legend) ax.legend(kLegendPt);
    ax.grid(kGridAlpha);
}

void show(GraphsPage& page) {
    page._show_canvas();
    page.canvas->redraw();
}

const QString kRunFea = QStringLiteral("\n\nRun a FEMM (FEA) IM simulation first.");

}  // namespace

// The curve comes from the sweep, but the two markers come from separate summary values, so they
// need not lie on a sampled point of the curve.
void _plot_im_fea_torque_slip(GraphsPage& page) {
    const Json& ts = _get_im_fea_ts(page._get_im());
    const Curve c{QStringLiteral("No torque-slip data.") + kRunFea, "#1f77b4",
                  QStringLiteral("Torque"), QStringLiteral("Slip"), QStringLiteral("Torque (Nm)"),
                  QStringLiteral("Torque vs Slip  (FEA)")};
    std::vector<double> slip = numbers(ts, "slip");
    if (!main_curve(page, c, slip, numbers(ts, "torque_Nm"))) return;
    plot::Axes& ax = *page.canvas->axes;
    const Json& bd = member_map(ts, "breakdown");
    // An empty section draws no marker, while one that lacks a single value gets 0 for it.
    if (!bd.empty()) {
        const double s = number(bd, "slip"), t = number(bd, "torque_Nm");
        key_point(ax, s, t, "*", "#d62728", 14,
                  "Breakdown  " + format_fixed(t, 2) + " Nm @ s=" + format_fixed(s, 4));
    }
    const Json& nl = _get_im_fea_nl(page._get_im());
    // The no-load section is marked at a fixed slip of 1e-4, not at a slip read from the record;
    // on an axis from 0 to 1 that is practically the left edge.
    if (!nl.empty()) key_point(ax, 1e-4, number(nl, "torque_Nm"), "D", "#2ca02c", 8, "No-Load  s=1e-4");
    finish(page, c);
    ax.set_xlim(0.0, 1.0);
    show(page);
}

void _plot_im_fea_torque_speed(GraphsPage& page) {
    const Json& ts = _get_im_fea_ts(page._get_im());
    const Curve c{QStringLiteral("No torque-speed data.") + kRunFea, "#1f77b4",
                  QStringLiteral("Torque"), QStringLiteral("Speed (RPM)"), QStringLiteral("Torque (Nm)"),
                  QStringLiteral("Torque vs Speed  (FEA)")};
    std::vector<double> speed = numbers(ts, "speed_rpm");
    if (!main_curve(page, c, speed, numbers(ts, "torque_Nm"))) return;
    plot::Axes& ax = *page.canvas->axes;
    const Json& bd = member_map(ts, "breakdown");
    if (!bd.empty()) {
        const double t = number(bd, "torque_Nm");
        key_point(ax, number(bd, "speed_rpm"), t, "*", "#d62728", 14, "Breakdown  " + format_fixed(t, 2) + " Nm");
    }
    // The synchronous speed comes from the supply frequency and pole count, not from the curve: 50
    // Hz and 4 poles give 60 * 50 / 2 = 1500 RPM. It places the line and also ends the axis, so
    // points at higher speeds fall outside the view.
    const double n_sync = _fea_sync_speed(page._get_im(), page._get_project_data());
    sync_line(ax, n_sync);
    finish(page, c);
    ax.set_xlim(0.0, n_sync);
    show(page);
}

void _plot_im_fea_current_slip(GraphsPage& page) {
    const Json& ts = _get_im_fea_ts(page._get_im());
    const Curve c{QStringLiteral("No current-slip data.") + kRunFea, "#ff7f0e",
                  QStringLiteral("I_rms"), QStringLiteral("Slip"), QStringLiteral("Current RMS (A)"),
                  QStringLiteral("Stator Current vs Slip  (FEA)")};
    std::vector<double> slip = numbers(ts, "slip");
    const Json& nl = _get_im_fea_nl(page._get_im());
    const Json& lr = _get_im_fea_lr(page._get_im());
    if (!main_curve(page, c, slip, numbers(ts, "current_rms_A"))) return;
    plot::Axes& ax = *page.canvas->axes;
    if (!nl.empty()) {
        // The stored no-load current is taken as a peak value and divided by √2 to match the RMS
        // curve: 14.14 A is marked as 10.00 A.
        const double i0 = number(nl, "I_noload_A") / std::sqrt(2.0);
        key_point(ax, 1e-4, i0, "D", "#2ca02c", 8, "No-Load  " + format_fixed(i0, 2) + " A");
    }
    if (!lr.empty()) {
        const double i1 = number(lr, "I_LR_A") / std::sqrt(2.0);
        // Locked rotor means standstill, which is slip 1, so this marker sits on the right edge of
        // the axis.
        key_point(ax, 1.0, i1, "s", "#d62728", 8, "LR  " + format_fixed(i1, 2) + " A");
    }
    finish(page, c);
    ax.set_xlim(0.0, 1.0);
    show(page);
}

void _plot_im_fea_pf_slip(GraphsPage& page) {
    const Json& ts = _get_im_fea_ts(page._get_im());
    const Curve c{QStringLiteral("No power-factor data.") + kRunFea, "#8c564b", QString(),
                  QStringLiteral("Slip"), QStringLiteral("Power Factor"),
                  QStringLiteral("Power Factor vs Slip  (FEA)")};
    std::vector<double> slip = numbers(ts, "slip");
    if (!main_curve(page, c, slip, numbers(ts, "power_factor"))) return;
    plot::Axes& ax = *page.canvas->axes;
    // The curve has no label, so a legend would have nothing to list.
    finish(page, c, false);
    // The margin of 0.05 at both ends keeps a curve that touches 0 or 1 off the frame.
    ax.set_ylim(-0.05, 1.05);
    ax.set_xlim(0.0, 1.0);
    show(page);
}

void _plot_im_fea_eff_slip(GraphsPage& page) {
    const Json& ts = _get_im_fea_ts(page._get_im());
    const Curve c{QStringLiteral("No efficiency data.") + kRunFea, "#2ca02c",
                  QStringLiteral("Efficiency"), QStringLiteral("Slip"), QStringLiteral("Efficiency (%)"),
                  QStringLiteral("Efficiency vs Slip  (FEA)")};
    std::vector<double> slip = numbers(ts, "slip"), eff = numbers(ts, "efficiency");
    if (!main_curve(page, c, slip, eff)) return;
    plot::Axes& ax = *page.canvas->axes;
    // `main_curve` paired only its own copies. The index found in `eff` is used on `slip` below,
    // so without this cut a shorter slip list would be read past its end.
    pair_up(slip, eff);
    // NaN gaps are skipped and the first of equal maxima wins. When no efficiency is finite there
    // is no index, and the curve stays without a marker.
    if (const std::size_t i = argmax(eff); i != kNone)
        key_point(ax, slip[i], eff[i], "*", "#d62728", 12,
                  "Max \u03b7 = " + format_fixed(eff[i], 1) + "% @ s=" + format_fixed(slip[i], 4));
    finish(page, c);
    ax.set_xlim(0.0, 1.0);
    show(page);
}

void _plot_im_fea_mech_power_speed(GraphsPage& page) {
    const Json& ts = _get_im_fea_ts(page._get_im());
    const Curve c{QStringLiteral("No mechanical power data.\n\nRun an IM simulation first."),
                  "#9467bd", QStringLiteral("P_mech (kW)"), QStringLiteral("Speed (RPM)"),
                  QStringLiteral("Mechanical Power (kW)"), QStringLiteral("Mechanical Power vs Speed")};
    // The mechanical power is preferred, and the output power stands in when that list is missing
    // or empty. The axis and legend texts are the same in both cases.
    std::vector<double> power = numbers_or(ts, "P_mech_W", "P_out_W");
    // Watts become kilowatts before plotting, so 1500 W is drawn at 1.5; a NaN gap stays a gap.
    for (double& p : power) p /= 1000.0;
    if (!main_curve(page, c, numbers(ts, "speed_rpm"), power)) return;
    plot::Axes& ax = *page.canvas->axes;
    finish(page, c);
    // Only the lower limit is fixed here; the upper one is not given.
    ax.set_ylim(0.0, std::nullopt);
    ax.set_xlim(0.0, _fea_sync_speed(page._get_im(), page._get_project_data()));
    show(page);
}

void _plot_im_fea_fd_noload(GraphsPage& page) {
    // The motor family only selects the file name quoted in the message. Nothing here opens the
    // solution or checks that it exists.
    const std::string file = graphs::is_single_phase(page._active_family()) ? "temp_IM1ph_rated.ans" : "temp_IM_rated.ans";
    page._show_placeholder(QString::fromUtf8(
        ("No-Load Flux Density Map\n\nFEA solution file: " + file +
         "\n(rated-point magnetostatic solve at low slip)\n\nUse 'Flux Density \u2013 No Load' button in the title "
         "bar\nto open the FEMM viewer directly.")
            .c_str()));
}

// The record is not read: the message is the same for every run.
void _plot_im_fea_fd_lr(GraphsPage& page) {
    page._show_placeholder(QString::fromUtf8(
        "Locked-Rotor Flux Density Map\n\nA separate locked-rotor snapshot is not available for this\nmotor type.\n\n"
        "Use 'Flux Density \u2013 No Load' to view the rated-point solution."));
}

}  // namespace graphs::im
