// The analytical efficiency section: efficiency over speed (a curve for a direct-on-line or
// single-phase run) and the losses over speed, stacked by component or as one total, with the
// efficiency on a second axis.
#include <algorithm>
#include <cmath>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/im/im_access.hpp"
#include "app/graphs/im/im_plots.hpp"
#include "app/graphs/colormap_scale_widget.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "app/plot/color_scale.hpp"
#include "app/plot/colorbar.hpp"
#include "app/plot/tri_bands.hpp"
#include "core/infra/text_form.hpp"

namespace graphs::im {

namespace {

using infra::format_fixed;

// Used by both entry points when the efficiency record is not an object or has no members.
const QString kNoEff = QStringLiteral("No IM efficiency map results available.\n\nRun a simulation first.");

// `map_type` when it is a text, else the direct-on-line curve.
std::string map_type(const Json& eff) {
    // The text returned here picks the drawing: "V/f_2D" leads to the map, while "1D_curve" and
    // "1D_curve_1ph" lead to stacked losses. A record without a usable type is therefore treated
    // as a three-phase direct-on-line run.
    const Json* t = member(eff, "map_type");
    return t && t->is_string() ? t->get<std::string>() : std::string("1D_curve");
}

// An empty list gives false, and NaN entries do not count, so a list holding just zeros and NaN is
// also treated as having nothing to show.
bool any_nonzero(const std::vector<double>& v) {
    return std::any_of(v.begin(), v.end(), [](double x) { return x != 0.0 && !std::isnan(x); });
}

// Draws efficiency against speed as one line. Both lists come by value, so pair_up works on this
// function's own lists, and the caller moves its lists in because it has no further use for them.
void draw_curve_form(GraphsPage& page, const Json& eff, const std::string& type, std::vector<double> speed,
                     std::vector<double> efficiency) {
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    pair_up(speed, efficiency);
    plot::LineStyle s;
    s.color = QColor("#2ca02c");
    s.width_pt = kMainWidth;
    s.marker_pt = 2.5;
    s.label = QStringLiteral("Efficiency");
    s.pick_pt = 0.0;
    ax.plot(speed, efficiency, s);
    const Json& peak = member_map(eff, "peak_efficiency");
    // Here the peak sits at speed and efficiency, the two axes of the curve; the map form places
    // the same record at speed and torque.
    if (!peak.empty())
        key_marker(ax, number(peak, "speed_rpm"), number(peak, "efficiency"), "*", "#d62728", 14,
                   "Peak  " + format_fixed(number(peak, "efficiency"), 1) + "%");
    ax.set_xlabel(QStringLiteral("Speed (RPM)"), kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Efficiency (%)"), kAxisLabelPt);
    // Only "1D_curve_1ph" gets the single-phase title. Every other type that reaches this function
    // is titled DOL, an unknown one included.
    ax.set_title(QStringLiteral("Efficiency vs Speed") +
                     (type == "1D_curve_1ph" ? QStringLiteral(" (1-Phase)") : QStringLiteral(" (DOL)")),
                 kTitlePt, true);
    ax.legend(kLegendPt);
    ax.grid(kGridAlpha);
    page._show_canvas();
    page.canvas->redraw();
}

// The V/f drive's map: filled bands over the triangulated operating points, labelled
// iso-lines, the colour bar and the peak.
void draw_map_form(GraphsPage& page, const Json& eff, const std::vector<double>& speed,
                   const std::vector<double>& torque, const std::vector<double>& efficiency) {
    const plot::TriMesh mesh = plot::triangulate(speed, torque, efficiency);
    // Without triangles there is no surface to fill. The test comes before the canvas is cleared
    // and before the minimum and maximum of the mesh values are dereferenced.
    if (mesh.triangles.empty()) {
        page._show_placeholder(QStringLiteral("Efficiency map data cannot be contoured."));
        return;
    }
    auto [vmin, vmax] = std::pair{0.0, 0.0};
    // A range stored on the page is used only when both of its ends are set; with one end missing,
    // the range comes from the data.
    const auto [lo, hi] = page._get_scale("im_eff_map");
    if (lo && hi) {
        vmin = *lo, vmax = *hi;
    } else {
        const auto [mn, mx] = std::minmax_element(mesh.z.begin(), mesh.z.end());
        vmin = *mn, vmax = *mx;
    }
    const plot::ColorScale& scale = plot::rdylgn();
    const auto color = [&](std::size_t entry) {
        const plot::Rgb8 q = plot::to_rgb8(scale[entry]);
        return QColor(q.r, q.g, q.b);
    };
    plot::BandColors bands;
    std::vector<double> iso;
    if (vmax > vmin) {
        // Twenty edges enclose nineteen bands. For a range of 0 to 95 the edges are 0, 5, 10 and
        // so on up to 95.
        constexpr std::size_t kLevels = 20;
        for (std::size_t k = 0; k < kLevels; ++k)
            bands.edges.push_back(vmin + (vmax - vmin) * double(k) / double(kLevels - 1));
        // The computed last edge can differ from vmax by a rounding error, which would push the
        // largest value out of the top band. Storing vmax itself rules that out.
        bands.edges.back() = vmax;
        // There is one colour per band, so one fewer than there are edges; band_index picks the
        // entry of the colour scale for each.
        for (std::size_t k = 0; k + 1 < kLevels; ++k) bands.colors.push_back(color(plot::band_index(k, kLevels - 1)));
        // Values outside the edges occur when the page's range is narrower than the data. They
        // take the two end colours of the scale.
        bands.below = color(0);
        bands.above = color(255);
        // Every fourth edge gets a labelled line, so the lines lie on band borders. In the 0 to 95
        // example these are 0, 20, 40, 60 and 80 percent.
        for (std::size_t k = 0; k < kLevels; k += 4) iso.push_back(bands.edges[k]);
    } else {
        // No width to spread the scale over: every point in one band of the middle colour.
        const auto [mn, mx] = std::minmax_element(mesh.z.begin(), mesh.z.end());
        // Reached when the limits are equal or reversed, which is why both orders are compared.
        // The band extends 1 beyond the data and the limits: a constant 85 gives the edges 84 and
        // 86. The list of iso-lines stays empty, so no contour lines are drawn.
        bands.edges = {std::min(*mn, std::min(vmin, vmax)) - 1.0, std::max(*mx, std::max(vmin, vmax)) + 1.0};
        bands.colors = {color(127)};
    }
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    ax.tricontourf(mesh, bands);
    if (!iso.empty())
        ax.tricontour(mesh, iso, {Qt::white, 0.6, QStringLiteral("-"), 0.7},
                      [](double v) { return qs(format_fixed(v, 0) + "%"); }, 7.0);
    // The bar takes the same bands as the fill, so a change to the edges or colours shows in both.
    page.canvas->fig.colorbar(ax, bands, QStringLiteral("Efficiency (%)"), 9.0, 0.02);
    const Json& peak = member_map(eff, "peak_efficiency");
    if (!peak.empty()) {
        key_marker(ax, number(peak, "speed_rpm"), number(peak, "torque_Nm"), "*", "white", 14,
                   "Peak  " + format_fixed(number(peak, "efficiency"), 1) + "%");
        ax.legend(kLegendPt);
    }
    // Passes on the range actually used, so the widget shows the data's own limits when the page
    // had no complete range.
    page.scale_widget->set_range(vmin, vmax);
    page.canvas->_eff_map_data.reset();
    ax.set_xlabel(QStringLiteral("Speed (RPM)"), kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Torque (Nm)"), kAxisLabelPt);
    ax.set_title(QString::fromUtf8("Efficiency Map \u2014 V/f Drive (%)"), kTitlePt, true);
    page._show_canvas(true);
    page.canvas->redraw();
}

}  // namespace

void _plot_im_eff_map(GraphsPage& page) {
    const Json& eff = page._get_im_eff();
    if (!eff.is_object() || eff.empty()) {
        page._show_placeholder(kNoEff);
        return;
    }
    const std::string type = map_type(eff);
    std::vector<double> speed = numbers(eff, "speed_rpm");
    std::vector<double> efficiency = numbers(eff, "efficiency");
    if (speed.empty() || efficiency.empty()) {
        page._show_placeholder(QStringLiteral("Efficiency map data is empty."));
        return;
    }
    // Only the map needs torque, so it is read just for that branch. Types not known here fall
    // through to the curve.
    if (type == "V/f_2D")
        draw_map_form(page, eff, speed, numbers(eff, "torque_Nm"), efficiency);
    else
        draw_curve_form(page, eff, type, std::move(speed), std::move(efficiency));
}

void _plot_im_loss_breakdown(GraphsPage& page) {
    const Json& eff = page._get_im_eff();
    if (!eff.is_object() || eff.empty()) {
        page._show_placeholder(kNoEff);
        return;
    }
    const std::string type = map_type(eff);
    std::vector<double> speed = numbers(eff, "speed_rpm");
    if (speed.empty()) {
        page._show_placeholder(QStringLiteral("Loss breakdown data is empty."));
        return;
    }
    std::vector<double> efficiency = numbers(eff, "efficiency");
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    // Stacking needs a type with separate loss lists. Other types get a single line computed from
    // input and output power.
    const bool stacked = type == "1D_curve" || type == "1D_curve_1ph";
    if (stacked) {
        // One row of the stack. The function pointer decides, from the values read, whether the
        // layer is drawn; the lambdas below capture nothing, which lets them convert to it.
        struct Layer {
            const char* key;
            const char* label;
            const char* color;
            bool (*shown)(const std::vector<double>&);
        };
        const auto always = [](const std::vector<double>&) { return true; };
        // An absent list must not join the stack on this test, because its length of zero would
        // cut the common length to zero.
        const auto filled = [](const std::vector<double>& v) { return !v.empty(); };
        const auto nonzero = [](const std::vector<double>& v) { return any_nonzero(v); };
        const bool dol = type == "1D_curve";
        const std::vector<Layer> layers =
            dol ? std::vector<Layer>{{"P_cu_stator_W", "Stator Copper", "#e377c2", always},
                                     {"P_cu_rotor_W", "Rotor Copper", "#1f77b4", always},
                                     {"P_core_W", "Core Loss", "#9467bd", filled},
                                     {"P_eddy_bar_W", "Rotor Bar Eddy", "#aec7e8", nonzero}}
                : std::vector<Layer>{{"P_cu_main_W", "Main Copper", "#1f77b4", always},
                                     {"P_cu_aux_W", "Aux Copper", "#ff7f0e", nonzero},
                                     {"P_core_W", "Core Loss", "#9467bd", filled}};
        std::vector<std::vector<double>> ys;
        std::vector<QColor> colors;
        std::vector<QString> labels;
        for (const Layer& l : layers) {
            std::vector<double> v = numbers(eff, l.key);
            // Compares addresses to recognise the first row, which works because l refers to the
            // element inside the vector. If the first copper loss is missing, the whole breakdown
            // counts as missing and the graph ends here.
            if (&l == &layers.front() && v.empty()) {
                page._show_placeholder(dol ? QStringLiteral("Loss breakdown arrays not found in DOL results.")
                                           : QStringLiteral("Loss breakdown arrays not found in 1-phase results."));
                return;
            }
            if (!l.shown(v)) continue;
            ys.push_back(std::move(v));
            colors.emplace_back(l.color);
            labels.push_back(QString::fromLatin1(l.label));
        }
        // Stacks over the points every drawn layer has.
        std::size_t n = speed.size();
        // Cuts speed and layers to the shortest list, since stacking adds values position by
        // position. With 50 speeds and layers of 50 and 48 points, 48 are drawn.
        for (const auto& v : ys) n = std::min(n, v.size());
        speed.resize(n);
        for (auto& v : ys) v.resize(n);
        ax.stackplot(speed, ys, colors, labels, 0.85);
        ax.set_title(dol ? QString::fromUtf8("Loss Breakdown vs Speed \u2014 DOL 3-Phase")
                         : QString::fromUtf8("Loss Breakdown vs Speed \u2014 1-Phase Motor"),
                     kTitlePt, true);
    } else {
        const std::vector<double> p_in = numbers(eff, "P_in_W"), p_out = numbers(eff, "P_out_W");
        std::vector<double> loss;
        // Loss is input minus output power at the same position, taken as far as the shorter list
        // reaches. An input of 1200 W and an output of 1000 W give 200 W.
        for (std::size_t i = 0; i < std::min(p_in.size(), p_out.size()); ++i) loss.push_back(p_in[i] - p_out[i]);
        std::vector<double> x = speed;
        pair_up(x, loss);
        plot::LineStyle s;
        s.color = QColor("#d62728");
        s.width_pt = 2.0;
        s.label = QString::fromUtf8("Total Loss (P_in \u2212 P_out)");
        ax.plot(x, loss, s);
        ax.legend(kLegendPt);
        ax.set_title(QString::fromUtf8("Total Loss vs Speed \u2014 V/f Drive"), kTitlePt, true);
    }
    ax.set_xlabel(QStringLiteral("Speed (RPM)"), kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Loss (W)"), kAxisLabelPt);
    if (stacked) ax.legend(kLegendPt, QStringLiteral("upper left"));
    ax.grid(kGridAlpha);
    if (!efficiency.empty()) {
        // Speed is read again because the stack may have shortened the first copy. The efficiency
        // line thus keeps its points even where a loss list ends early.
        std::vector<double> x = numbers(eff, "speed_rpm");
        pair_up(x, efficiency);
        efficiency_twin(ax, x, efficiency, 1.8);
    }
    page._show_canvas();
    page.canvas->redraw();
}

}  // namespace graphs::im
