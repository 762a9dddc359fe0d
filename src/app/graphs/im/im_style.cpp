/*
 * Gives the induction-motor graphs their common curve style, synchronous-speed line and efficiency
 * axis, built from the constants in the header. main_style only returns a style for the caller to
 * plot with, while the other two draw straight onto the axes they are given.
 */
#include "app/graphs/im/im_plots.hpp"

#include "core/infra/text_form.hpp"

namespace graphs::im {

plot::LineStyle main_style(const QColor& color, const QString& label) {
    plot::LineStyle s;
    s.color = color;
    s.width_pt = kMainWidth;
    s.marker_pt = kMarkerPt;
    s.pick_pt = kPick;
    s.label = label;
    return s;
}

void sync_line(plot::Axes& ax, double n_sync) {
    plot::LineStyle s;
    s.color = QColor("grey");
    s.width_pt = 0.8;
    s.style = QStringLiteral("--");
    // The label is rounded to whole RPM but the line is not: 1799.6 is labelled 1800 and drawn at
    // 1799.6.
    s.label = qs("n_sync = " + infra::format_fixed(n_sync, 0) + " RPM");
    ax.axvline(n_sync, s);
}

void efficiency_twin(plot::Axes& ax, const std::vector<double>& x, const std::vector<double>& eff, double width_pt) {
    plot::Axes& right = ax.twinx();
    plot::LineStyle e;
    e.color = QColor("#d62728");
    e.width_pt = width_pt;
    e.style = QStringLiteral("--");
    e.label = QStringLiteral("Efficiency (%)");
    e.pick_pt = 0.0;
    right.plot(x, eff, e);
    right.set_ylabel(QStringLiteral("Efficiency (%)"), kAxisLabelPt);
    right.set_ylabel_color(QColor("#d62728"));
    right.set_tick_label_color(QColor("#d62728"));
    // The fixed range keeps efficiency graphs comparable and leaves a little room above a curve
    // near 100 %.
    right.set_ylim(0.0, 105.0);
    right.legend(kLegendPt, QStringLiteral("upper right"));
}

}  // namespace graphs::im
