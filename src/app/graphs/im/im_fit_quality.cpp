// How the identified equivalent circuit behaves over slip: the torque-slip curve with its
// breakdown, starting and full-load points and the circuit's main values above, the
// efficiency with the full-load point below.
#include "app/plot/qcp.hpp"

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/im/im_access.hpp"
#include "app/graphs/im/im_plots.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "core/infra/text_form.hpp"

namespace graphs::im {

namespace {

using infra::format_fixed;

// Draws one marker as a line of a single point with the line style switched off, so that its label
// enters the legend like that of a curve.
void point(plot::Axes& ax, double x, double y, const char* marker, const char* color, double size,
           const std::string& label) {
    plot::LineStyle s;
    s.color = QColor(color);
    s.style = QStringLiteral("none");
    s.marker = QString::fromLatin1(marker);
    s.marker_pt = size;
    s.pick_pt = 0.0;
    s.label = qs(label);
    ax.plot({x}, {y}, s);
}

plot::LineStyle plain(const char* color, double width, const QString& label) {
    plot::LineStyle s;
    s.color = QColor(color);
    s.width_pt = width;
    s.label = label;
    s.pick_pt = 0.0;
    return s;
}

}  // namespace

void _plot_im_fea_fit_quality(GraphsPage& page) {
    // The curve and the circuit values are separate records. An empty circuit record only drops
    // the text box, whereas an empty slip list ends the graph.
    const Json& ts = _get_im_fea_ts(page._get_im());
    const Json& ec = _get_im_fea_ec(page._get_im());
    std::vector<double> slip = numbers(ts, "slip");
    if (slip.empty()) return page._show_placeholder(QStringLiteral("No T-s curve data.\n\nRun an IM simulation first."));
    std::vector<double> torque = numbers(ts, "torque_Nm"), eff = numbers(ts, "efficiency");
    // A wholly missing efficiency list becomes a flat line at zero. This must run before the
    // resize below, which would otherwise fill the empty list with NaN and leave no line.
    if (eff.empty()) eff.assign(slip.size(), 0.0);
    // Positions a shorter list lacks are gaps.
    torque.resize(slip.size(), std::numeric_limits<double>::quiet_NaN());
    eff.resize(slip.size(), std::numeric_limits<double>::quiet_NaN());
    const Json& bd = member_map(ts, "breakdown");
    const Json& st = member_map(ts, "starting");
    const Json& fl = member_map(ts, "full_load");

    page.canvas->clear();
    // The panels are asked for after the clear; the first takes torque and the second efficiency.
    const std::vector<plot::Axes*> panels = page.canvas->use_panels(2);
    plot::Axes& ax1 = *panels[0];
    plot::Axes& ax2 = *panels[1];
    ax1.plot(slip, torque, plain("#1f77b4", 2.2, QStringLiteral("T-s curve (EC model)")));
    if (!bd.empty()) {
        const double s = number(bd, "slip"), t = number(bd, "torque_Nm");
        point(ax1, s, t, "*", "#d62728", 14, "Breakdown  " + format_fixed(t, 2) + " Nm @ s=" + format_fixed(s, 4));
    }
    if (!st.empty()) {
        const double t = number(st, "torque_Nm");
        // Starting means standstill, where slip is 1 by definition, so only the torque is read
        // from the record.
        point(ax1, 1.0, t, "s", "#9467bd", 9, "Starting  " + format_fixed(t, 2) + " Nm");
    }
    if (!fl.empty()) {
        const double s = number(fl, "slip"), t = number(fl, "torque_Nm");
        point(ax1, s, t, "D", "#2ca02c", 9, "Full-load  " + format_fixed(t, 2) + " Nm @ s=" + format_fixed(s, 4));
    }
    if (!ec.empty()) {
        // The record holds ohms and henries. Multiplying by 1000 gives the printed milliohms and
        // millihenries, so 0.0125 ohm reads 12.50.
        const std::string text = "Rs=" + format_fixed(number(ec, "Rs_ohm") * 1000.0, 2) + " m\u03a9  Rr'=" +
                                 format_fixed(number(ec, "Rr_prime_ohm") * 1000.0, 2) + " m\u03a9  Lm=" +
                                 format_fixed(number(ec, "Lm_H") * 1000.0, 2) + " mH";
        // The position is a fraction of the axes, near the upper right corner. Aligning the text
        // by its own top right corner makes it grow left and down, so longer values stay inside
        // the panel.
        QCPItemText* box = ax1.text_axes(0.98, 0.98, qs(text), QColor("#444444"), 8);
        box->setPositionAlignment(Qt::AlignRight | Qt::AlignTop);
        QColor face("lightyellow");
        face.setAlphaF(0.8);
        box->setBrush(face);
        // The padding is 0.3 of the 8-point font size, converted to pixels. At 2 pixels per point
        // that is 4.8, rounded to 5. If the font size of the box changes, the 8 here should
        // follow.
        const int pad = int(std::lround(0.3 * 8 * page.canvas->fig.px_per_pt()));
        box->setPadding(QMargins(pad, pad, pad, pad));
    }
    ax1.set_ylabel(QStringLiteral("Torque (Nm)"), 9);
    ax1.set_title(QStringLiteral("T-s Curve with Key Operating Points  (Equivalent-Circuit Solver)"), 11, true);
    ax1.legend(8);
    ax1.grid(kGridAlpha);
    // Both panels span slip 0 to 1, from synchronous speed to standstill, so a given slip falls at
    // the same place on either axis.
    ax1.set_xlim(0.0, 1.0);
    ax2.plot(slip, eff, plain("#2ca02c", 2.0, QStringLiteral("Efficiency (%)")));
    if (!fl.empty()) {
        const double s = number(fl, "slip"), e = number(fl, "efficiency");
        point(ax2, s, e, "D", "#d62728", 8, "FL  " + format_fixed(e, 1) + "% @ s=" + format_fixed(s, 4));
    }
    ax2.set_xlabel(QStringLiteral("Slip"), 9);
    ax2.set_ylabel(QStringLiteral("Efficiency (%)"), 9);
    // The fixed range leaves a little space above 100 percent for the curve and the full-load
    // marker.
    ax2.set_ylim(0.0, 105.0);
    ax2.set_xlim(0.0, 1.0);
    ax2.legend(8);
    ax2.grid(kGridAlpha);
    page._show_canvas();
    page.canvas->redraw();
}

}  // namespace graphs::im
