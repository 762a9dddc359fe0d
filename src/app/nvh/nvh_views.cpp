// The window's two plots: the radial stress over angle and time as a colour mesh, and the
// force spectrum as bubbles over frequency and spatial order with the strongest labelled.
#include "app/plot/qcp.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "app/nvh/nvh_results_window.hpp"
#include "app/nvh/record_values.hpp"
#include "app/plot/bubbles.hpp"
#include "app/plot/colormaps.hpp"
#include "app/plot/figure.hpp"
#include "core/infra/text_form.hpp"

namespace nvh {

namespace {

constexpr double kLabelPt = 9, kTitlePt = 10;

// The text alone in the middle of empty axes that span 0 to 1.
void no_data(plot::Axes& ax, const char* text) {
    ax.set_xlim(0, 1);
    ax.set_ylim(0, 1);
    ax.text_axes(0.5, 0.5, QString::fromUtf8(text), QColor("#888888"), kLabelPt);
}

QString text_of(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void NVHResultsWindow::_plot_force_map(const Json& nvh) {
    plot::Figure& fig = *force_canvas->fig;
    // The figure is emptied and gets new axes on each call, so a redraw does not pile up on the
    // previous dataset's plot.
    fig.clear();
    plot::Axes& ax = fig.add_axes();
    const auto map = grid_of(nvh, "force_map_kPa");
    const auto theta = numbers_of(nvh, "theta_deg");
    const auto time = numbers_of(nvh, "time_ms");
    bool drawn = false;
    // Sizes that disagree with the axes never come from the analysis; they show as no data.
    if (map && theta && time && !map->empty() && !theta->empty() && !time->empty()) {
        try {
            const plot::Colormap viridis("viridis");
            QCPColorMap* mesh = ax.pcolormesh(*theta, *time, *map, viridis);
            // The colour bar takes its limits from the mesh itself, so both use the same scale.
            const QCPRange z = mesh->dataRange();
            ax.colorbar(viridis, z.lower, z.upper, QStringLiteral("Radial force density  [kPa]"), kLabelPt);
            ax.set_xlabel(QString::fromUtf8("Air-gap position \u03B8  [mech. deg]"), kLabelPt);
            ax.set_ylabel(QStringLiteral("Time  [ms]"), kLabelPt);
            ax.set_title(QString::fromUtf8("Radial Maxwell Stress  P\u1D63(\u03B8, t)  \u2014 one electrical period"),
                         kTitlePt);
            drawn = true;
        } catch (const std::invalid_argument&) {
            // Uneven or too few samples; the mesh refused before drawing anything.
        }
    }
    // One flag covers both ways to get here, missing or empty arrays and a mesh that refused its
    // input.
    if (!drawn) no_data(ax, "No force-map data");
    fig.tight_layout();
    fig.draw();
}

void NVHResultsWindow::_plot_spectrum(const Json& nvh) {
    plot::Figure& fig = *spec_canvas->fig;
    fig.clear();
    plot::Axes& ax = fig.add_axes();
    const auto mag = grid_of(nvh, "magnitude_Pa");
    const auto freqs = numbers_of(nvh, "frequencies_Hz");
    const auto orders = numbers_of(nvh, "spatial_orders");
    // Rows of the grid follow the frequencies and columns the spatial orders. At least two rows
    // are needed because row 0 is skipped below, so a single row would leave no bubbles. The size
    // test also comes before front(), which must not be called on an empty grid.
    const bool usable = mag && freqs && orders && mag->size() >= 2 && mag->size() == freqs->size() &&
                        !orders->empty() && mag->front().size() == orders->size();
    if (!usable) {
        no_data(ax, "No spectrum data");
        fig.tight_layout();
        fig.draw();
        return;
    }
    // Row 0 does not vary in time: it excites no vibration and is not drawn.
    std::vector<double> x, y, s;
    // The three lists stay parallel, one entry per bubble: 5 frequencies and 3 orders give 4 × 3 =
    // 12 entries.
    for (std::size_t k = 1; k < mag->size(); ++k)
        for (std::size_t r = 0; r < orders->size(); ++r) {
            x.push_back((*freqs)[k]);
            y.push_back((*orders)[r]);
            s.push_back((*mag)[k][r]);
        }
    // Starting from reversed infinities lets the first finite amplitude set both limits;
    // infinities and NaN are passed over, so they cannot distort the scale.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const double v : s)
        if (std::isfinite(v)) lo = std::min(lo, v), hi = std::max(hi, v);
    // When all amplitudes are zero, 1.0 avoids a division by zero in the areas below.
    const double s_max = hi > 0 ? hi : 1.0;
    const plot::Colormap plasma("plasma");
    std::vector<double> area;
    std::vector<QColor> fill;
    for (const double v : s) {
        // Area, not diameter, grows linearly with amplitude. With a maximum of 200, an amplitude
        // of 50 gives 600 × 0.25 + 4 = 154 and the strongest gives 604; the added 4 keeps a zero
        // amplitude visible as a small dot.
        area.push_back(600.0 * v / s_max + 4.0);
        fill.push_back(plasma.at(v, lo, hi));
    }
    plot::Bubbles* bubbles = ax.scatter(x, y, area, fill, 0.85, QColor("#000000"), 0.3);
    // The bubbles are given finished colours, so the name of their colour map is attached as a
    // property.
    bubbles->setProperty(plot::kColormapProperty, QStringLiteral("plasma"));
    ax.colorbar(plasma, lo, hi, QStringLiteral("Force amplitude  [Pa]"), kLabelPt);

    // The list is optional; without it the bubbles are drawn unlabelled.
    const Json* dominant = nvh.is_object() && nvh.contains("dominant") ? &nvh["dominant"] : nullptr;
    if (dominant && dominant->is_array())
        for (std::size_t i = 0; i < std::min<std::size_t>(5, dominant->size()); ++i) {
            // The first five entries are taken in the record's order; nothing is sorted here, so
            // the list has to arrive with the strongest first.
            const Json& d = (*dominant)[i];
            const Json* order = d.is_object() && d.contains("spatial_order") ? &d["spatial_order"] : nullptr;
            // A skipped entry still uses up one of the five places: if one of five lacks its
            // frequency, four labels appear.
            if (!order || !order->is_number() || !d.contains("freq_Hz") || !d["freq_Hz"].is_number()) continue;
            const double f = d["freq_Hz"].get<double>();
            // The label sits at the bubble's own data coordinates; order 2 at 1000.4 Hz reads
            // "r=2, 1000 Hz".
            ax.text(f, order->get<double>(),
                    text_of(" r=" + infra::plain_form(*order) + ", " + infra::format_fixed(f, 0) + " Hz"),
                    QColor("#b00020"), 8, true);
        }

    ax.set_xlabel(text_of("Frequency  [Hz]   (at " + infra::format_fixed(number_or(nvh, "rpm", 0.0), 0) + " RPM)"),
                  kLabelPt);
    ax.set_ylabel(QStringLiteral("Spatial order  r  (mode shape)"), kLabelPt);
    std::vector<double> ticks;
    std::vector<QString> labels;
    // Above 16 orders only every second one gets a tick, so 21 orders give 11 ticks.
    const std::size_t every = orders->size() > 16 ? 2 : 1;
    for (std::size_t r = 0; r < orders->size(); r += every) {
        ticks.push_back((*orders)[r]);
        // The label comes from the record's own value rather than the converted double, so an
        // integer order shows as "2" and not "2.0".
        labels.push_back(text_of(infra::plain_form(nvh["spatial_orders"][r])));
    }
    ax.set_yticks(ticks, labels);
    ax.set_title(QString::fromUtf8("2D-FFT Force Harmonics \u2014 low orders (r = 0\u20134) dominate acoustic noise"),
                 kTitlePt);
    ax.grid(0.3);
    fig.tight_layout();
    fig.draw();
}

}  // namespace nvh
