// The banded maps over speed and torque: efficiency, copper loss and core plus magnet loss.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/graphs/colormap_scale_widget.hpp"
#include "app/graphs/graphs_page.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "app/graphs/pmsm/plots.hpp"
#include "app/graphs/pmsm/recipe.hpp"
#include "app/graphs/pmsm/unresolved.hpp"
#include "app/plot/colorbar.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/effmap/lost_points.hpp"
#include "fem/text/excerpt.hpp"

namespace graphs::pmsm {

namespace {

const QString kNoMap = QStringLiteral(
    "No Efficiency Map results loaded.\n\nEnable 'Efficiency Map and Loss Calculation' in Simulation Setup and run "
    "the simulation first.");

QColor qcolor(const plot::Rgb& c) {
    const plot::Rgb8 q = plot::to_rgb8(c);
    return QColor(q.r, q.g, q.b);
}

struct MapSpec {
    Array2 drawn;       // [torque][speed], what is filled (clamped for the efficiency map)
    Array2 lines_of;    // [torque][speed], what the iso-lines follow (NaN where nothing is drawn)
    Array2 record;      // [speed][torque], for the click read-out
    double vmin = 0, vmax = 1, data_min = 0, data_max = 1;
    std::vector<double> edges;
    const plot::ColorScale* scale = nullptr;
    plot::ContourStyle iso;
    std::function<QString(double)> iso_label;
    QString bar_label, title, caption;
    std::string record_label, units;
};

QColor band_color(const plot::BandColors& bands, double v) {
    if (v < bands.edges.front()) return *bands.below;
    if (v > bands.edges.back()) return *bands.above;
    const auto k = std::upper_bound(bands.edges.begin(), bands.edges.end(), v) - bands.edges.begin();
    return bands.colors[std::min<std::size_t>(std::size_t(std::max<std::ptrdiff_t>(k - 1, 0)), bands.colors.size() - 1)];
}

void draw_map(GraphsPage& page, const EffMapAxes& axes, const MapSpec& m) {
    plot::BandColors bands;
    bands.edges = m.edges;
    for (std::size_t e : band_entries(m.edges.size() - 1)) bands.colors.push_back(qcolor((*m.scale)[e]));
    bands.below = bands.colors.front();
    bands.above = qcolor((*m.scale)[255]);
    const std::vector<double> levels = iso_levels(m.edges, m.data_min, m.data_max, m.vmin, m.vmax);
    const auto max_speed = _last_loaded_speed(axes.speed, axes.torque, m.record);

    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    ax.tricontourf(grid_mesh(axes.speed, axes.torque, m.drawn), bands);
    // Cells that hold a value but make no band with their neighbours (the lowest torque at
    // the top speeds) show as a stroke in their band's colour, so the map reaches them.
    // Neighbouring stretches of one band make one line.
    plot::LineStyle stroke;
    stroke.width_pt = 3.0;
    stroke.pick_pt = 0.0;
    std::vector<double> xs, ys;
    const auto flush = [&] {
        if (xs.size() > 1) ax.plot(xs, ys, stroke);
        xs.clear();
        ys.clear();
    };
    for (const RowStretch& s : uncovered_row_stretches(axes.speed, axes.torque, m.drawn)) {
        const QColor c = band_color(bands, 0.5 * (s.z0 + s.z1));
        if (xs.empty() || c != stroke.color || ys.back() != s.y || xs.back() != s.x0) {
            flush();
            stroke.color = c;
            xs.push_back(s.x0);
            ys.push_back(s.y);
        }
        xs.push_back(s.x1);
        ys.push_back(s.y);
    }
    flush();
    if (!levels.empty()) ax.tricontour(grid_mesh(axes.speed, axes.torque, m.lines_of), levels, m.iso, m.iso_label, 7.0);
    page.canvas->fig.colorbar(ax, bands, m.bar_label, 9.0, 0.02);
    if (max_speed && *max_speed > 0) ax.set_xlim(0.0, *max_speed);
    const auto [t0, t1] = std::minmax_element(axes.torque.begin(), axes.torque.end());
    if (*t1 > *t0) ax.set_ylim(*t0, *t1);
    ax.set_xlabel(QStringLiteral("Speed (RPM)"), kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Torque (Nm)"), kAxisLabelPt);
    ax.set_title(m.title, kTitlePt, true);
    // Every grid of the map comes from the same sweep: a count that folds the slotting says so
    // on each of them.
    QString caption = m.caption;
    if (const std::string steps = note_of(axes.section, "rotor_sweep_steps"); !steps.empty())
        caption += (caption.isEmpty() ? QString() : QStringLiteral("\n")) + said("", steps);
    // So does a table point it was built without.
    if (const std::string lost = axes.section ? ::pmsm::lost_points_note(*axes.section) : ""; !lost.empty())
        caption += (caption.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(fem::text::note_excerpt(lost));
    show_caption(ax, caption);
    page.scale_widget->set_range(m.vmin, m.vmax);
    page.canvas->_eff_map_data = MapReadout{axes.speed, axes.torque, m.record, m.record_label, m.units};
    page._show_canvas(true);
    page.canvas->redraw();
}

// The grid under `key` in the map's shape: one row per speed, one cell per torque.
Array2 map_grid(const EffMapAxes& axes, const Json& grid, const std::string& key) {
    return shaped_grid(grid, key, axes.speed.size(), axes.torque.size(), "speeds", "torques");
}

bool empty_value(const Json* v) { return !v || v->is_null() || (v->is_array() && v->empty()); }

// A map of the losses says, after any note, what they come from.
QString with_coverage(const QString& caption, const EffMapAxes& axes) {
    const QString coverage = coverage_caption(axes);
    if (coverage.isEmpty()) return caption;
    return caption.isEmpty() ? coverage : caption + QStringLiteral("\n") + coverage;
}

}  // namespace

void _plot_eff_map_torque(GraphsPage& page) {
    const auto axes = _get_eff_map_axes(page._get_eff_map());
    if (!axes) return page._show_placeholder(kNoMap);
    const Json* grid = member(axes->section, "efficiency_pct");
    if (empty_value(grid)) return page._show_placeholder(QStringLiteral("Efficiency map data is empty."));
    MapSpec m;
    m.record = map_grid(*axes, *grid, "efficiency_pct");
    m.lines_of = transpose(loaded_cells(*axes, m.record));
    const auto [lo, hi] = page._get_scale("eff_map_torque");
    m.vmin = lo && hi ? *lo : 50.0;
    m.vmax = lo && hi ? *hi : 100.0;
    m.drawn = transpose(operating_cells(*axes, m.record));
    for (auto& row : m.drawn)
        for (double& v : row)
            if (!std::isnan(v)) v = std::min(std::max(v, m.vmin), m.vmax);
    // A reversed pair is drawn as given: one band between the two values.
    m.edges = efficiency_edges(m.vmin, m.vmax);
    const auto range = finite_range(m.lines_of);
    m.data_min = range ? range->first : m.vmin;
    m.data_max = range ? range->second : m.vmax;
    m.scale = &eff_blue_red();
    m.iso = {Qt::white, 0.85, QStringLiteral("--"), 0.75};
    m.iso_label = [](double v) { return qs(infra::format_general(v, 6) + "%"); };
    m.bar_label = QStringLiteral("Efficiency (%)");
    m.title = QStringLiteral("Efficiency Map  (Torque vs Speed)");
    m.caption = with_coverage(map_caption(*axes, {"efficiency_pct"}), *axes);
    m.record_label = "Efficiency Map";
    draw_map(page, *axes, m);
}

namespace {

// The engine writes its zero-torque cells as 0 W with no operating point behind them; bands
// and iso-lines drawn down to them would squeeze every level into the bottom strip and turn
// each line into a spike there. A loss map holds the cells that have an operating point
// (a map without the operating-point grid is taken as it is).
Array2 at_operating_points(const EffMapAxes& axes, const Array2& grid) {
    const Json* op = member(axes.section, "op_I_d_A");
    if (empty_value(op)) return grid;
    return at_points(grid, map_grid(axes, *op, "op_I_d_A"));
}

void loss_map(GraphsPage& page, const std::string& key, const Array2& loss_grid, const QString& all_nan,
              const plot::ColorScale& scale, const plot::ContourStyle& iso, const QString& bar, const QString& title,
              const std::string& label, const EffMapAxes& axes, const QString& caption) {
    const Array2 grid = at_operating_points(axes, loss_grid);
    MapSpec m;
    m.record = grid;
    m.drawn = transpose(grid);
    m.lines_of = m.drawn;
    const auto range = finite_range(m.drawn);
    if (!range) return page._show_placeholder(caption.isEmpty() ? all_nan : caption);
    m.caption = caption;
    const auto [lo, hi] = page._get_scale(key);
    m.vmin = lo && hi ? *lo : range->first;
    m.vmax = lo && hi ? *hi : range->second;
    m.edges = loss_edges(m.vmin, m.vmax);
    m.data_min = range->first;
    m.data_max = range->second;
    m.scale = &scale;
    m.iso = iso;
    m.iso_label = [](double v) { return qs(infra::format_fixed(v, 0) + " W"); };
    m.bar_label = bar;
    m.title = title;
    m.record_label = label;
    m.units = std::string("W");
    draw_map(page, axes, m);
}

}  // namespace

void _plot_eff_copper_map(GraphsPage& page) {
    const auto axes = _get_eff_map_axes(page._get_eff_map());
    if (!axes) return page._show_placeholder(kNoMap);
    const Json* grid = member(axes->section, "P_cu_W");
    if (empty_value(grid)) return page._show_placeholder(QStringLiteral("No copper-loss data found in results."));
    loss_map(page, "eff_copper_map", map_grid(*axes, *grid, "P_cu_W"), QStringLiteral("All copper-loss values are NaN."),
             cu_loss(), {Qt::black, 0.65, QStringLiteral("-"), 0.55}, QStringLiteral("Copper Loss (W)"),
             QStringLiteral("Copper Loss Map  (W)"), "Copper Loss Map", *axes, map_caption(*axes, {"P_cu_W"}));
}

void _plot_eff_core_mag_map(GraphsPage& page) {
    const auto axes = _get_eff_map_axes(page._get_eff_map());
    if (!axes) return page._show_placeholder(kNoMap);
    const Json* core = member(axes->section, "P_core_W");
    const Json* mag = member(axes->section, "P_mag_W");
    if (empty_value(core) && empty_value(mag))
        return page._show_placeholder(QStringLiteral("Core and magnet loss data not available.\n\nEnable Core Loss "
                                                     "and/or Magnet Eddy Current Loss before running the simulation."));
    if (loss_switched_off(*axes, "core_loss_enabled") && loss_switched_off(*axes, "magnet_loss_enabled"))
        return page._show_placeholder(QStringLiteral("Core and magnet losses were not computed for this efficiency "
                                                     "map.\n\nEnable Core Loss and/or Magnet Eddy Current Loss in "
                                                     "Simulation Setup and run the simulation again."));
    // A part switched off holds zeros, no values of the sum: as nulls (a magnet loss not
    // resolved has them already) it leaves the sum to the other part and blank where that
    // has none.
    const std::size_t ns = axes->speed.size(), nt = axes->torque.size();
    const auto part = [&](const Json* v, const char* key, const char* flag) -> std::optional<Array2> {
        if (empty_value(v)) return std::nullopt;
        if (loss_switched_off(*axes, flag)) return Array2(ns, std::vector<double>(nt, std::numeric_limits<double>::quiet_NaN()));
        return map_grid(*axes, *v, key);
    };
    const std::optional<Array2> c = part(core, "P_core_W", "core_loss_enabled"), g = part(mag, "P_mag_W", "magnet_loss_enabled");
    const Array2 total = combined_loss(c ? &*c : nullptr, g ? &*g : nullptr, ns, nt);
    loss_map(page, "eff_core_mag_map", total, QStringLiteral("All core/magnet loss values are NaN."), core_mag_loss(),
             {Qt::white, 0.65, QStringLiteral("--"), 0.65}, QStringLiteral("Core + Magnet Loss (W)"),
             QStringLiteral("Core & Magnet Loss Map  (W)"), "Core & Magnet Loss", *axes,
             with_coverage(map_caption(*axes, {"P_core_W", "P_mag_W"}), *axes));
}

}  // namespace graphs::pmsm
