// The rotor parameters of the frozen-permeability stage over slip frequency: the referred
// resistance with the source of each point above, the leakage inductance below.
#include <QString>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/im/im_access.hpp"
#include "app/graphs/im/im_plots.hpp"
#include "app/graphs/mpl_canvas.hpp"

namespace graphs::im {

namespace {

// Where a table row's resistance came from; it picks the marker drawn over the point, and None
// draws no marker.
enum class Source { None, Fea, Analytical };

// Lower-cases the row's source text and looks for a word inside it, so "FEA (frozen)" counts as
// Fea. "fea" is tested first and wins when both words occur. A missing or non-string source
// becomes an empty text, which matches neither and gives None.
Source source_class(const Json& row) {
    const Json* s = member(row, "source");
    const QString text = s && s->is_string() ? QString::fromStdString(s->get<std::string>()).toLower() : QString();
    if (text.contains(QLatin1String("fea"))) return Source::Fea;
    if (text.contains(QLatin1String("analytical"))) return Source::Analytical;
    return Source::None;
}

// The line style "none" leaves just the marker, so a single point can be laid over a curve drawn
// earlier without adding a line to it.
plot::LineStyle marker_alone(const char* color, const char* marker, double size) {
    plot::LineStyle s;
    s.color = QColor(color);
    s.style = QStringLiteral("none");
    s.marker = QString::fromLatin1(marker);
    s.marker_pt = size;
    s.pick_pt = 0.0;
    return s;
}

plot::LineStyle panel_curve(const char* color, const QString& label) {
    plot::LineStyle s;
    s.color = QColor(color);
    s.width_pt = 2.0;
    s.marker_pt = 5.0;
    s.label = label;
    s.pick_pt = 0.0;
    return s;
}

}  // namespace

void _plot_im_fea_flux_vs_freq(GraphsPage& page) {
    const Json& rp = member_map(page._get_im(), "rotor_params");
    const Json* table = member(rp, "table");
    if (!table || !table->is_array() || table->empty())
        return page._show_placeholder(QStringLiteral(
            "No rotor parameter data.\n\nRun an IM simulation to generate R_r(f) / L_lr(f) table (Stage 3)."));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Both curves start with a point at 0 Hz taken from the DC values, ahead of the table rows. A
    // table of three rows therefore gives curves of four points.
    std::vector<double> f{0.0}, r{number(rp, "R_r_DC_mOhm")}, l{number(rp, "L_lr_DC_uH")};
    std::vector<Source> sources{Source::None};
    for (const Json& row : *table) {
        // A row that is no map, or lacks a value, is a gap.
        f.push_back(number(row, "f_slip_Hz", nan));
        r.push_back(number(row, "R_r_mOhm", nan));
        l.push_back(number(row, "L_lr_uH", nan));
        // The four vectors grow by one entry per row, gaps included, so index i means the same
        // point in f, r, l and sources. The marker loop below depends on this.
        sources.push_back(source_class(row));
    }
    // clear() comes before use_panels() because it also drops the tooltips, the line list and the
    // zoom state of the previous graph; use_panels() resets just the main-axes pointers.
    page.canvas->clear();
    const std::vector<plot::Axes*> panels = page.canvas->use_panels(2);
    plot::Axes& ax1 = *panels[0];
    plot::Axes& ax2 = *panels[1];
    const QString xlabel = QString::fromUtf8("Slip Frequency  s\u00b7f_line  (Hz)");
    ax1.plot(f, r, panel_curve("#1f77b4", QString::fromUtf8("R_r referred (m\u03a9)")));
    for (std::size_t i = 0; i < f.size(); ++i) {
        // A classed point is drawn again as a one-point plot on top of the blue curve. The DC
        // point has Source::None and keeps the plain curve marker.
        if (sources[i] == Source::Fea) ax1.plot({f[i]}, {r[i]}, marker_alone("#2ca02c", "o", 5));
        if (sources[i] == Source::Analytical) ax1.plot({f[i]}, {r[i]}, marker_alone("#ff7f0e", "s", 4));
    }
    ax1.set_xlabel(xlabel, 9);
    ax1.set_ylabel(QString::fromUtf8("R_r referred (m\u03a9)"), 9);
    ax1.set_title(QStringLiteral("Rotor Parameters vs Slip Frequency  (Stage 3)"), 11, true);
    ax1.grid(kGridAlpha);
    ax2.plot(f, l, panel_curve("#d62728", QString::fromUtf8("L_lr referred (\u03bcH)")));
    ax2.set_xlabel(xlabel, 9);
    ax2.set_ylabel(QString::fromUtf8("L_lr referred (\u03bcH)"), 9);
    ax2.grid(kGridAlpha);
    ax2.legend(8);
    using Entry = plot::Axes::LegendEntry;
    // The legend is written by hand, since the overlaid markers carry no label and are plotted
    // point by point. Colours, marker shapes and sizes here must be kept equal to those in the
    // loop above.
    ax1.legend_from({Entry{QString::fromUtf8("FEA frozen-\u03bc"), QColor("#2ca02c"), 1.5, "-", 5, false, "o"},
                     Entry{QStringLiteral("Analytical skin"), QColor("#ff7f0e"), 1.5, "-", 4, false, "s"}},
                    8);
    page._show_canvas();
    page.canvas->redraw();
}

}  // namespace graphs::im
