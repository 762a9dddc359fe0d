// The analytical graphs of the torque-slip curve over speed: torque with its breakdown,
// starting and rated points, currents, power factor, efficiency, and the single-phase motor's
// forward and backward air-gap powers. Offered only through the dispatch.
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/im/im_access.hpp"
#include "app/graphs/im/im_plots.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "core/infra/text_form.hpp"

namespace graphs::im {

namespace {

using infra::format_fixed;

const QString kNoCurve = QStringLiteral("No IM Torque-Speed results available.\n\nRun a simulation first.");

// The curve of `_get_im_ts()` and its speeds; none (the placeholder shown) without them.
struct Curve {
    // A reference into the page's data, not a copy, so a `Curve` must not outlive that data.
    const Json& ts;
    std::vector<double> speed;
};
// On none a placeholder is already showing and the caller just returns. The canvas is cleared only
// once speeds exist, so each plot function can draw straight away.
std::optional<Curve> curve(GraphsPage& page, const QString& empty_speeds) {
    const Json& ts = page._get_im_ts();
    if (ts.empty()) {
        page._show_placeholder(kNoCurve);
        return std::nullopt;
    }
    Curve c{ts, numbers(ts, "speed_rpm")};
    if (c.speed.empty()) {
        page._show_placeholder(empty_speeds);
        return std::nullopt;
    }
    page.canvas->clear();
    return c;
}

void curve_on(plot::Axes& ax, std::vector<double> x, std::vector<double> y, const char* color, double width,
              double marker, const QString& label, double pick) {
    // The parameters are copies, so the caller's speeds keep their full length for the next curve
    // and for `rated_speed`.
    pair_up(x, y);
    plot::LineStyle s;
    s.color = QColor(color);
    s.width_pt = width;
    s.marker_pt = marker;
    s.label = label;
    s.pick_pt = pick;
    ax.plot(x, y, s);
}

// The rated speed: the speed at the slip nearest the full-load slip when the slips match the
// speeds; none otherwise.
std::optional<double> rated_speed(const Json& ts, const std::vector<double>& speed) {
    const Json& fl = member_map(ts, "full_load");
    const Json* s = member(fl, "slip");
    const std::vector<double> slip = numbers(ts, "slip");
    // The index found among the slips is used on the speeds, so lists of different length cannot
    // be matched and give no rated speed.
    if (!s || !s->is_number() || slip.empty() || slip.size() != speed.size()) return std::nullopt;
    // For a full-load slip of 0.04 and slips 1.0, 0.5, 0.05 and 0.0, the distances are 0.96, 0.46,
    // 0.01 and 0.04, so the third speed is returned. NaN slips are passed over, and on a tie the
    // first one stays.
    std::size_t best = kNone;
    for (std::size_t i = 0; i < slip.size(); ++i)
        if (std::isfinite(slip[i]) && (best == kNone || std::abs(slip[i] - s->get<double>()) < std::abs(slip[best] - s->get<double>())))
            best = i;
    return best == kNone ? std::nullopt : std::optional<double>(speed[best]);
}

// This also shows and redraws the page, so curves, markers and limits must all be in place before
// the call.
void finish(GraphsPage& page, plot::Axes& ax, const char* ylabel, const QString& title, bool legend) {
    ax.set_xlabel(QStringLiteral("Speed (RPM)"), kAxisLabelPt);
    ax.set_ylabel(QString::fromUtf8(ylabel), kAxisLabelPt);
    ax.set_title(title, kTitlePt, true);
    if (legend) ax.legend(kLegendPt);
    ax.grid(kGridAlpha);
    page._show_canvas();
    page.canvas->redraw();
}

}  // namespace

// The curve is the sweep, while the torques of the three key points come from its summary
// sections. Each marker is left out when its section is empty.
void _plot_im_ts_curve(GraphsPage& page) {
    const auto c = curve(page, QStringLiteral("Torque-Speed data is empty."));
    if (!c) return;
    plot::Axes& ax = *page.canvas->axes;
    curve_on(ax, c->speed, numbers(c->ts, "torque_Nm"), "#1f77b4", 2.2, 2.5, QStringLiteral("Torque"), kPick);
    const Json& bd = member_map(c->ts, "breakdown");
    const Json& st = member_map(c->ts, "starting");
    const Json& fl = member_map(c->ts, "full_load");
    if (!bd.empty())
        key_marker(ax, number(bd, "speed_rpm"), number(bd, "torque_Nm"), "*", "#d62728", 14,
                   "Breakdown  " + format_fixed(number(bd, "torque_Nm"), 1) + " Nm");
    // Starting is standstill by definition, so the speed is a fixed 0 and only the torque is read.
    if (!st.empty())
        key_marker(ax, 0.0, number(st, "torque_Nm"), "o", "#ff7f0e", 10,
                   "Starting  " + format_fixed(number(st, "torque_Nm"), 1) + " Nm");
    if (!fl.empty()) {
        // When no slip can be matched, the middle entry of the speed list stands in, such as index
        // 2 of 5. `curve` has already ruled out an empty list, so the index exists. The marker
        // then shows the full-load torque at an approximate speed.
        const double n = rated_speed(c->ts, c->speed).value_or(c->speed[c->speed.size() / 2]);
        rated_line(ax, n);
        key_marker(ax, n, number(fl, "torque_Nm"), "o", "#2ca02c", 9,
                   "Rated  " + format_fixed(number(fl, "torque_Nm"), 1) + " Nm");
    }
    finish(page, ax, "Torque (Nm)", QString::fromUtf8("IM Torque\u2013Speed Curve"), true);
}

void _plot_im_current_speed(GraphsPage& page) {
    const auto c = curve(page, QStringLiteral("Current-Speed data is empty."));
    if (!c) return;
    plot::Axes& ax = *page.canvas->axes;
    // The motor type decides which keys are read: one stator current for three phases, separate
    // main and auxiliary currents for a single phase.
    const bool one = page._is_im_1ph();
    if (!one) {
        curve_on(ax, c->speed, numbers(c->ts, "I_stator_A"), "#1f77b4", 2.0, 2.5, QStringLiteral("Stator Current"), 0);
    } else {
        curve_on(ax, c->speed, numbers(c->ts, "I_main_A"), "#1f77b4", 2.0, 2.5, QStringLiteral("Main Winding"), 0);
        const std::vector<double> aux = numbers(c->ts, "I_aux_A");
        // An auxiliary winding without any positive current gets no curve and no legend entry.
        // Comparisons with NaN are false, so gaps do not count as current.
        if (std::any_of(aux.begin(), aux.end(), [](double v) { return v > 0; }))
            curve_on(ax, c->speed, aux, "#ff7f0e", 2.0, 2.5, QStringLiteral("Aux Winding"), 0);
        const Json* sw = member(c->ts, "switch_engaged");
        // The flags index the speeds, so their lengths must agree. The line goes at the first
        // entry that turns false after a different one: flags true, true, false at 0, 1000 and
        // 1100 RPM put it at 1100. The search starts at 1 to have a predecessor, so flags that are
        // false throughout draw nothing, and later changes are ignored.
        if (sw && sw->is_array() && sw->size() == c->speed.size())
            for (std::size_t k = 1; k < sw->size(); ++k)
                if ((*sw)[k] != (*sw)[k - 1] && (*sw)[k].is_boolean() && !(*sw)[k].get<bool>()) {
                    plot::LineStyle s;
                    s.color = QColor("#9467bd");
                    s.width_pt = 1.3;
                    s.style = QStringLiteral("--");
                    s.label = QStringLiteral("Switch opens");
                    ax.axvline(c->speed[k], s);
                    break;
                }
    }
    if (!member_map(c->ts, "full_load").empty())
        if (const auto n = rated_speed(c->ts, c->speed)) rated_line(ax, *n);
    finish(page, ax, "Current (A)",
           one ? QStringLiteral("Main & Aux Winding Current vs Speed") : QStringLiteral("Stator Current vs Speed"), true);
}

void _plot_im_pf_speed(GraphsPage& page) {
    const auto c = curve(page, QStringLiteral("Power Factor data is empty."));
    if (!c) return;
    plot::Axes& ax = *page.canvas->axes;
    curve_on(ax, c->speed, numbers(c->ts, "power_factor"), "#8c564b", 2.2, 2.5, QString(), kPick);
    // The axis ends a little above 1 so that a power factor of 1 stays clear of the frame.
    ax.set_ylim(0.0, 1.05);
    finish(page, ax, "Power Factor", QStringLiteral("Power Factor vs Speed"), false);
}

void _plot_im_eff_speed(GraphsPage& page) {
    const auto c = curve(page, QStringLiteral("Efficiency data is empty."));
    if (!c) return;
    plot::Axes& ax = *page.canvas->axes;
    curve_on(ax, c->speed, numbers(c->ts, "efficiency"), "#2ca02c", 2.2, 2.5, QStringLiteral("Efficiency"), kPick);
    const Json& fl = member_map(c->ts, "full_load");
    const Json* e = member(fl, "efficiency");
    // The rated point needs both a numeric full-load efficiency and a matched speed. Its height is
    // the full-load value, which can differ slightly from the curve at that speed.
    if (e && e->is_number())
        if (const auto n = rated_speed(c->ts, c->speed)) {
            rated_line(ax, *n);
            key_marker(ax, *n, e->get<double>(), "o", "#d62728", 9, "Rated  " + format_fixed(e->get<double>(), 1) + "%");
        }
    finish(page, ax, "Efficiency (%)", QStringLiteral("Efficiency vs Speed"), true);
}

// The motor type is tested before any data, so a three-phase motor gets the explanation even when
// it has no results. The shared `curve` helper is not used, because the forward powers must also
// be checked before the canvas is cleared.
void _plot_im_fwd_bwd_power(GraphsPage& page) {
    if (!page._is_im_1ph())
        return page._show_placeholder(QStringLiteral(
            "Forward/Backward airgap power is a single-phase concept.\n\nNot applicable for 3-phase motors."));
    const Json& ts = page._get_im_ts();
    if (ts.empty()) return page._show_placeholder(kNoCurve);
    const std::vector<double> speed = numbers(ts, "speed_rpm"), fwd = numbers(ts, "P_forward_W");
    if (speed.empty() || fwd.empty())
        return page._show_placeholder(QStringLiteral("Forward/Backward power data not available."));
    const std::vector<double> bwd = numbers(ts, "P_backward_W");
    // The net covers only positions that both lists have, which keeps the loop inside each of
    // them. At a point with 900 W forward and 150 W backward it is 750 W; a gap in either list
    // leaves a gap in the net.
    std::vector<double> net(std::min(fwd.size(), bwd.size()));
    for (std::size_t i = 0; i < net.size(); ++i) net[i] = fwd[i] - bwd[i];
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    curve_on(ax, speed, fwd, "#2ca02c", 2.0, 2.0, QStringLiteral("Forward airgap power"), 0);
    curve_on(ax, speed, bwd, "#ff7f0e", 2.0, 2.0, QStringLiteral("Backward airgap power"), 0);
    plot::LineStyle n;
    n.color = QColor("#1f77b4");
    n.width_pt = 1.5;
    n.style = QStringLiteral("--");
    n.label = QString::fromUtf8("Net (Fwd \u2212 Bwd)");
    n.pick_pt = 0;
    // `speed` is const and may be longer than the net, so a copy is cut to match.
    std::vector<double> x = speed;
    pair_up(x, net);
    ax.plot(x, net, n);
    finish(page, ax, "Power (W)", QStringLiteral("Forward & Backward Airgap Power vs Speed"), true);
}

}  // namespace graphs::im
