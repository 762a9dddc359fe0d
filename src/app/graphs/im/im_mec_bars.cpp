// The analytical magnetic-circuit diagnostics as bar charts: the peak flux density of five
// regions against the caution and saturation levels, and the masses of six components.
#include "app/plot/qcp.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/im/im_access.hpp"
#include "app/graphs/im/im_plots.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "app/plot/scale.hpp"
#include "core/infra/text_form.hpp"

namespace graphs::im {

// Both comparisons are strict: exactly 1.5 T stays green and exactly 1.8 T stays orange. The
// dashed lines of the flux graph repeat these limits as literals, so the two places have to change
// together.
const char* _bar_color(double b) {
    if (b > 1.8) return "#d62728";
    if (b > 1.5) return "#ff7f0e";
    return "#2ca02c";
}

namespace {

using infra::format_fixed;

// Ties a bar's label to its key in the diagnostics record. The colour is null for the flux
// regions, whose bars are coloured by value instead.
struct Row {
    const char* label;
    const char* key;
    const char* color;
};

const std::array<Row, 5> kRegions{{{"Airgap Peak", "B_airgap_peak_T", nullptr},
                                   {"Stator Tooth", "B_stator_tooth_T", nullptr},
                                   {"Stator Yoke", "B_stator_yoke_T", nullptr},
                                   {"Rotor Tooth", "B_rotor_tooth_T", nullptr},
                                   {"Rotor Yoke", "B_rotor_yoke_T", nullptr}}};
// The order of rows fixes the order of values, colours, labels and bar positions alike, since all
// of them are built by walking this table.
const std::array<Row, 6> kComponents{{{"Stator Yoke", "stator_yoke_mass_kg", "#1f77b4"},
                                      {"Stator Teeth", "stator_teeth_mass_kg", "#aec7e8"},
                                      {"Rotor Yoke", "rotor_yoke_mass_kg", "#ff7f0e"},
                                      {"Rotor Teeth", "rotor_teeth_mass_kg", "#ffbb78"},
                                      {"Rotor Bars", "rotor_bar_mass_kg", "#2ca02c"},
                                      {"End Rings", "end_ring_mass_kg", "#98df8a"}}};

// The values in table order: a number as stored; missing, null, false, text or NaN give 0.
template <std::size_t N>
std::vector<double> values(const Json& diag, const std::array<Row, N>& rows) {
    std::vector<double> v;
    for (const Row& r : rows) {
        // Infinity is also turned into 0, because one such value would spoil the total and the
        // axis range. A missing entry keeps its place as a bar of no height, so values and labels
        // stay aligned.
        const double x = number(diag, r.key, 0.0);
        v.push_back(std::isfinite(x) ? x : 0.0);
    }
    return v;
}

// True for an empty list too. One value other than zero is enough for a graph to be drawn.
bool all_zero(const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return x == 0.0; });
}

template <std::size_t N>
std::vector<QString> labels(const std::array<Row, N>& rows) {
    std::vector<QString> out;
    for (const Row& r : rows) out.push_back(QString::fromLatin1(r.label));
    return out;
}

// Bars, value texts and axis ticks share these positions 0, 1, 2 and so on, which keeps each label
// at its own bar.
std::vector<double> positions(std::size_t n) {
    std::vector<double> at;
    for (std::size_t i = 0; i < n; ++i) at.push_back(double(i));
    return at;
}

plot::LineStyle level_line(const char* color, const char* label) {
    plot::LineStyle s;
    s.color = QColor(color);
    s.width_pt = 1.2;
    s.style = QStringLiteral("--");
    s.alpha = 0.7;
    s.label = QString::fromLatin1(label);
    return s;
}

// The sentence is left open on purpose; each graph appends the name of its own data.
const QString kNoDiag = QStringLiteral("No MEC diagnostics available.\n\nRun a simulation with MEC-IM enabled to view ");

}  // namespace

void _plot_im_flux_density(GraphsPage& page) {
    const Json& diag = page._get_im_diag();
    if (!diag.is_object() || diag.empty()) {
        page._show_placeholder(kNoDiag + QStringLiteral("flux density data."));
        return;
    }
    const std::vector<double> b = values(diag, kRegions);
    if (all_zero(b)) {
        page._show_placeholder(QStringLiteral("All flux density values are zero or missing."));
        return;
    }
    std::vector<QColor> colors;
    // Each bar is coloured by its own flux density, so the colours must follow the order of b.
    for (double v : b) colors.emplace_back(_bar_color(v));
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    const std::vector<double> at = positions(b.size());
    constexpr double kWidth = 0.8;
    ax.bar(at, b, colors, false, kWidth);
    ax.axhline(1.5, level_line("#ff7f0e", "1.5 T (caution)"));
    ax.axhline(1.8, level_line("#d62728", "1.8 T (saturation)"));
    // The text sits 0.02 T above the bar's top and is aligned by its bottom edge, so it does not
    // overlap the bar. A value of 1.62 is written from 1.64 upwards.
    for (std::size_t i = 0; i < b.size(); ++i)
        ax.text_at(at[i], b[i] + 0.02, qs(format_fixed(b[i], 3)), Qt::black, 8,
                   Qt::AlignHCenter | Qt::AlignBottom);
    ax.set_xticks(at, labels(kRegions));
    ax.x_axis()->setTickLabelFont(plot::font_pt(9, ax.figure().px_per_pt()));
    ax.set_ylabel(QStringLiteral("Flux Density (T)"), kAxisLabelPt);
    ax.set_title(QStringLiteral("Peak Flux Density by Region"), kTitlePt, true);
    ax.legend(kLegendPt);
    ax.grid(kGridAlpha, 'y');
    page._show_canvas();
    page.canvas->redraw();
}

void _plot_im_material_weights(GraphsPage& page) {
    const Json& diag = page._get_im_diag();
    if (!diag.is_object() || diag.empty()) {
        page._show_placeholder(kNoDiag + QStringLiteral("material weight data."));
        return;
    }
    const std::vector<double> m = values(diag, kComponents);
    if (all_zero(m)) {
        page._show_placeholder(QStringLiteral("All material weight values are zero or missing."));
        return;
    }
    double total = 0.0;
    // Missing components were read as 0, so the total in the title covers just the masses that
    // were found.
    for (double v : m) total += v;
    std::vector<QColor> colors;
    for (const Row& r : kComponents) colors.emplace_back(r.color);
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    const std::vector<double> at = positions(m.size());
    // The bars lie horizontally here, so the value texts below pass the mass as x and the position
    // as y, the reverse of the flux graph.
    ax.bar(at, m, colors, true);
    // The gap to the text is 0.5 percent of the total mass rather than a fixed amount, so it suits
    // small and large motors alike: with 20 kg in total it is 0.1 kg.
    for (std::size_t i = 0; i < m.size(); ++i)
        ax.text_at(m[i] + 0.005 * total, at[i], qs(format_fixed(m[i], 3) + " kg"), Qt::black, 8,
                   Qt::AlignLeft | Qt::AlignVCenter);
    ax.set_yticks(at, labels(kComponents));
    ax.y_axis()->setTickLabelFont(plot::font_pt(9, ax.figure().px_per_pt()));
    ax.set_xlabel(QStringLiteral("Mass (kg)"), kAxisLabelPt);
    ax.set_title(qs("Motor Component Masses  (Total: " + format_fixed(total, 3) + " kg)"), kTitlePt, true);
    // Grid lines cross the mass axis only; the other axis holds names, where lines would tell
    // nothing.
    ax.grid(kGridAlpha, 'x');
    page._show_canvas();
    page.canvas->redraw();
}

}  // namespace graphs::im
