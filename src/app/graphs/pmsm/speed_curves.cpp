// The torque-speed and power-speed envelopes with their base-speed and maximum-speed marks.
#include <cmath>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "app/graphs/pmsm/plots.hpp"
#include "app/graphs/pmsm/recipe.hpp"
#include "core/infra/text_form.hpp"

namespace graphs::pmsm {

namespace {

// A missing, null or NaN value gives no mark, so the curve is drawn without that line.
std::optional<double> mark(const Json& section, const char* key) {
    const Json* v = member(&section, key);
    if (!v || v->is_null()) return std::nullopt;
    const double x = cell_value(*v, key);
    return std::isnan(x) ? std::nullopt : std::optional<double>(x);
}

void speed_plot(GraphsPage& page, bool power) {
    const Json* s = page._get_ts();
    // An absent or empty section is an ordinary state and gets a message; a non-empty one that is
    // not a map throws in as_section below.
    if (!s || s->empty()) return page._show_placeholder(QStringLiteral("No Torque-Speed results loaded."));
    const Json& section = as_section(s, "torque_speed_curve");
    const std::vector<double> speed = number_list(member(&section, "speed_rpm"), "speed_rpm");
    std::vector<double> y = series(section, power ? "power_W" : "torque_Nm", speed.size(), "speed_rpm");
    if (power)
        for (double& v : y) v /= 1000.0;
    // Both marks are read before the canvas is cleared, so a malformed one throws while the
    // earlier drawing is still whole.
    const auto base = mark(section, "base_speed_rpm");
    const auto top = mark(section, "max_speed_rpm");
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    plot::LineStyle c = curve(QColor(power ? "#2ca02c" : "#1f77b4"), power ? QStringLiteral("Power") : QStringLiteral("Torque"), 2.2);
    c.marker_pt = 3.0;
    ax.plot(speed, y, c);
    // The marks are independent, and either can appear alone. The line stands at the exact speed
    // while its label shows no decimals, so a base speed of 2999.6 is labelled 3000 rpm.
    if (base) {
        plot::LineStyle b;
        b.color = QColor("#ff7f0e");
        b.width_pt = 1.3;
        b.style = QStringLiteral("--");
        b.label = qs("Base: " + infra::format_fixed(*base, 0) + " rpm");
        ax.axvline(*base, b);
    }
    if (top) {
        plot::LineStyle m;
        m.color = QColor("#d62728");
        m.width_pt = 1.3;
        m.style = QStringLiteral(":");
        m.label = qs("Max: " + infra::format_fixed(*top, 0) + " rpm");
        ax.axvline(*top, m);
    }
    ax.set_xlabel(QStringLiteral("Speed (RPM)"), kAxisLabelPt);
    ax.set_ylabel(power ? QStringLiteral("Power (kW)") : QStringLiteral("Torque (Nm)"), kAxisLabelPt);
    // The labelled curve and marks are already on the axes here, as finish adds the legend and
    // redraws.
    finish(page, ax, power ? QString::fromUtf8("Power\u2013Speed Curve") : QString::fromUtf8("Torque\u2013Speed Curve"));
}

}  // namespace

void _plot_torque_speed(GraphsPage& page) { speed_plot(page, false); }
void _plot_power_speed(GraphsPage& page) { speed_plot(page, true); }

}  // namespace graphs::pmsm
