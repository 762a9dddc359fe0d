// The losses over speed at the top of the map's torque envelope: the stacked breakdown with
// the efficiency on a second axis, and one curve for each of copper, core and magnet loss.
#include <algorithm>
#include <cmath>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "app/graphs/pmsm/plots.hpp"
#include "app/graphs/pmsm/recipe.hpp"
#include "app/graphs/pmsm/unresolved.hpp"

namespace graphs::pmsm {

namespace {

const QString kNoMap = QStringLiteral(
    "No Efficiency Map results loaded.\n\nEnable 'Efficiency Map and Loss Calculation' in Simulation Setup and run "
    "the simulation first.");

// Missing, null and an empty array count as no data. An array holding empty rows does not, and is
// left for shaped_grid to judge.
bool empty_value(const Json* v) { return !v || v->is_null() || (v->is_array() && v->empty()); }

QString not_computed_text(const char* loss, const char* option) {
    return QStringLiteral("%1 was not computed for this efficiency map.\n\nEnable '%2' in Simulation Setup and run "
                          "the simulation again.")
        .arg(QString::fromUtf8(loss), QString::fromUtf8(option));
}

// The axis ends with the curve: past its last point the map holds no operating point.
void speed_limits(plot::Axes& ax, const std::vector<double>& speeds) {
    // Takes the largest speed, so the list need not be sorted. An empty list yields end(), which
    // must not be dereferenced, and a curve whose largest speed is 0 leaves the limits alone,
    // since a 0 to 0 axis has no width.
    const auto last = std::max_element(speeds.begin(), speeds.end());
    if (last != speeds.end() && *last > 0) ax.set_xlim(0.0, *last);
}

}  // namespace

// Reduces the map to one operating point per speed, the last torque index with a valid efficiency,
// and reads the losses and the efficiency at that same index. The loss layers and the efficiency
// line therefore describe the same points.
void _plot_eff_loss_breakdown(GraphsPage& page) {
    const auto axes = _get_eff_map_axes(page._get_eff_map());
    if (!axes) return page._show_placeholder(kNoMap);
    const Json* eff_json = member(axes->section, "efficiency_pct");
    if (empty_value(eff_json)) return page._show_placeholder(QStringLiteral("Efficiency map data is empty."));
    const std::size_t ns = axes->speed.size(), nt = axes->torque.size();
    // A loss without data becomes a grid of zeros in the map's shape, so the loop can index every
    // grid alike. Efficiency does not go through here, because its absence has already ended the
    // plot.
    const auto grid = [&](const char* key) {
        const Json* v = member(axes->section, key);
        if (empty_value(v)) return Array2(ns, std::vector<double>(nt, 0.0));
        return shaped_grid(*v, key, ns, nt, "speeds", "torques");
    };
    const Array2 eff = shaped_grid(*eff_json, "efficiency_pct", ns, nt, "speeds", "torques");
    const Array2 cu = grid("P_cu_W"), core = grid("P_core_W"), mag = grid("P_mag_W"), total = grid("P_loss_W");
    // A magnet loss not resolved (no figures, a note) is no layer of the stack; the top then
    // lacks the rotor side. One whose figures the note only qualifies stays a layer.
    bool magnet_known = note_of(axes->section, "P_mag_W").empty();
    const QString caption = map_caption(*axes, {"P_loss_W", "P_core_W", "P_mag_W"});
    std::vector<double> speeds, p_cu, p_core, p_mag, p_fw, p_eff;
    // Turns a NaN loss into 0 so that one unresolved part does not spoil the sum for that speed.
    const auto or0 = [](double v) { return std::isnan(v) ? 0.0 : v; };
    for (std::size_t i = 0; i < ns; ++i) {
        std::optional<std::size_t> top;
        // Keeps the last match, so a row of NaN, 88, 91, NaN gives index 2. This is the highest
        // torque as long as the torque axis ascends.
        for (std::size_t j = 0; j < nt; ++j)
            if (!std::isnan(eff[i][j]) && eff[i][j] > 0) top = j;
        // A speed without a valid point is left out of all the vectors together, so they stay
        // equal in length.
        if (!top) continue;
        const std::size_t j = *top;
        const double c = or0(cu[i][j]), k = or0(core[i][j]), m = or0(mag[i][j]);
        // One resolved magnet value at a plotted point is enough to keep the layer, even if a note
        // is attached.
        magnet_known = magnet_known || !std::isnan(mag[i][j]);
        const double known = c + k + m;
        // The total decides what is left for the last layer: 40, 25 and 5 W out of 82 W leave 12
        // W. Without a total the known sum stands in and the rest is 0. The clamp below keeps a
        // total smaller than its parts from giving a negative layer.
        const double all = std::isnan(total[i][j]) ? known : total[i][j];
        speeds.push_back(axes->speed[i]);
        p_cu.push_back(c);
        p_core.push_back(k);
        p_mag.push_back(m);
        p_fw.push_back(std::max(0.0, all - known));
        p_eff.push_back(eff[i][j]);
    }
    if (speeds.empty()) return page._show_placeholder(QStringLiteral("No valid loss data to plot."));
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    // A loss that was switched off keeps its legend entry, marked as not computed, so a flat layer
    // is not read as a result of zero.
    const auto named = [&](const char* label, const char* flag) {
        const bool off = loss_switched_off(*axes, flag);
        return QString::fromUtf8(label) + (off ? QStringLiteral(" (not computed)") : QString());
    };
    // Layers, colours and labels are matched by position, so the three lists must grow together,
    // including in the optional magnet block.
    std::vector<std::vector<double>> layers{p_cu, p_core};
    std::vector<QColor> colors{QColor("#e377c2"), QColor("#1f77b4")};
    std::vector<QString> labels{QStringLiteral("Copper Loss"), named("Core Loss", "core_loss_enabled")};
    if (magnet_known) {
        layers.push_back(p_mag);
        colors.emplace_back("#9467bd");
        labels.push_back(named("Magnet Eddy Loss", "magnet_loss_enabled"));
    }
    layers.push_back(p_fw);
    colors.emplace_back("#aec7e8");
    labels.push_back(QStringLiteral("Friction & Windage"));
    ax.stackplot(speeds, layers, colors, labels, 0.85);
    speed_limits(ax, speeds);
    ax.set_xlabel(QStringLiteral("Speed (RPM)"), kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Loss (W)"), kAxisLabelPt);
    ax.set_title(QStringLiteral("Loss Breakdown vs Speed  (at peak torque / max current)"), kTitlePt, true);
    show_caption(ax, caption);
    ax.legend(kLegendPt, QStringLiteral("upper left"));
    ax.grid(kGridAlpha);
    // The efficiency gets its own axis since percent and watts share no scale. The two legends sit
    // in opposite corners to stay apart.
    plot::Axes& right = ax.twinx();
    plot::LineStyle e = curve(QColor("#d62728"), QStringLiteral("Efficiency (%)"), 2.0);
    e.style = QStringLiteral("--");
    right.plot(speeds, p_eff, e);
    right.set_ylabel(QStringLiteral("Efficiency (%)"), kAxisLabelPt);
    right.set_ylabel_color(QColor("#d62728"));
    right.set_tick_label_color(QColor("#d62728"));
    right.set_ylim(0.0, 105.0);
    right.legend(kLegendPt, QStringLiteral("upper right"));
    page._show_canvas();
    page.canvas->redraw();
}

// Shared body of the three single-loss graphs. The checks go from the general to the particular:
// no map, loss switched off, no data under the key, and finally no point left after the slice.
// Each has its own message and returns before the canvas is cleared.
void _plot_loss_vs_speed_line(GraphsPage& page, const std::string& loss_key, const QString& label, const QColor& color,
                              const QString& title, const char* enabled_flag, const QString& off_text) {
    const auto axes = _get_eff_map_axes(page._get_eff_map());
    if (!axes) return page._show_placeholder(kNoMap);
    // Comes before the data check, so a loss that was switched off names the option to enable
    // instead of giving the generic message.
    if (loss_switched_off(*axes, enabled_flag)) return page._show_placeholder(off_text);
    const Json* v = member(axes->section, loss_key.c_str());
    if (empty_value(v))
        return page._show_placeholder(qs("No '" + loss_key + "' data found in results.\n\n") +
                                      QStringLiteral("Make sure the corresponding loss option is enabled before running."));
    const Array2 grid = shaped_grid(*v, loss_key, axes->speed.size(), axes->torque.size(), "speeds", "torques");
    // Cuts the speed-torque grid down to one value per speed kept, which is the curve to draw.
    const auto [speeds, values] = _max_torque_slice(axes->speed, axes->torque, grid);
    const QString caption = map_caption(*axes, {loss_key.c_str()});
    // If a note explains why there are no values, it is shown in place of the generic text.
    if (speeds.empty())
        return page._show_placeholder(caption.isEmpty() ? QStringLiteral("No valid data to plot.") : caption);
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    plot::LineStyle s = curve(color, label, 2.2);
    s.marker_pt = 3.0;
    ax.plot(speeds, values, s);
    speed_limits(ax, speeds);
    ax.set_xlabel(QStringLiteral("Speed (RPM)"), kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Loss (W)"), kAxisLabelPt);
    // Only the lower limit is given, which starts the losses at zero so that their height can be
    // compared.
    ax.set_ylim(0.0, std::nullopt);
    show_caption(ax, caption);
    finish(page, ax, title);
}

// Copper loss passes a null flag and an empty switched-off text, so loss_switched_off must go on
// accepting null.
void _plot_eff_copper_speed(GraphsPage& page) {
    _plot_loss_vs_speed_line(page, "P_cu_W", QStringLiteral("Copper Loss"), QColor("#e377c2"),
                             QStringLiteral("Copper Loss vs Speed  (at max current)"), nullptr, QString());
}

void _plot_eff_core_speed(GraphsPage& page) {
    _plot_loss_vs_speed_line(page, "P_core_W", QStringLiteral("Core Loss  (hysteresis + eddy)"), QColor("#1f77b4"),
                             QStringLiteral("Core Loss vs Speed  (at max current)"), "core_loss_enabled",
                             not_computed_text("Core loss", "Core Loss  (Steel Eddy Current + Hysteresis)"));
}

// The key, the flag and the two option texts have to name the same loss; nothing here checks that
// they agree.
void _plot_eff_mag_speed(GraphsPage& page) {
    _plot_loss_vs_speed_line(page, "P_mag_W", QStringLiteral("Magnet Eddy Loss"), QColor("#9467bd"),
                             QStringLiteral("Magnet Eddy Current Loss vs Speed  (at max current)"),
                             "magnet_loss_enabled",
                             not_computed_text("Magnet eddy-current loss", "Magnet Eddy Current Loss"));
}

}  // namespace graphs::pmsm
