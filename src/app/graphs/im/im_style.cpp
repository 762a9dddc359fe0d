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
    s.label = qs("n_sync = " + infra::format_fixed(n_sync, 0) + " RPM");
    ax.axvline(n_sync, s);
}

}  // namespace graphs::im
