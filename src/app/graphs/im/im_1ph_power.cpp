// The single-phase run's sweep over speed: power factor, efficiency with its maximum, output
// and input power, and the losses stacked by kind (every loss of the balance) with the
// efficiency on a second axis.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/im/im_access.hpp"
#include "app/graphs/im/im_plots.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "core/im/loss_balance.hpp"
#include "core/infra/text_form.hpp"

namespace graphs::im {

namespace {

// Colour and legend text of one loss in the stacked plot.
struct Band {
    const char* color;
    QString label;
};

// A loss's band in the breakdown.
Band band(::im::Loss loss) {
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a new kind of loss is added. Such a loss would otherwise be drawn black and without a
    // name.
    switch (loss) {
        case ::im::Loss::main_copper: return {"#e377c2", QStringLiteral("Cu main")};
        case ::im::Loss::aux_copper: return {"#ff7f0e", QStringLiteral("Cu aux")};
        case ::im::Loss::rotor_copper: return {"#1f77b4", QStringLiteral("Cu rotor")};
        case ::im::Loss::core: return {"#9467bd", QStringLiteral("Iron")};
        case ::im::Loss::friction_windage: return {"#7f7f7f", QStringLiteral("Friction & windage")};
        case ::im::Loss::stator_copper: break;  // three-phase windings
    }
    return {"#000000", QString()};
}

using infra::format_fixed;

// A series on the sorted speeds: as long as the speeds (a longer one cut, the positions a
// shorter one lacks as gaps), empty when it is.
std::vector<double> on_speeds(std::vector<double> v, const std::vector<std::size_t>& order) {
    // An empty list must stay empty: padding it would give a curve made of gaps only, and callers
    // could no longer tell that the data is absent.
    if (v.empty()) return v;
    v.resize(order.size(), std::numeric_limits<double>::quiet_NaN());
    return reorder(v, order);
}

// What the four graphs share: the sweep, its sorting order, the sorted speeds and the synchronous
// speed. ts is a reference into the page's results, so a Frame is for use within one plot call and
// must not be kept across a reload.
struct Frame {
    const Json& ts;
    std::vector<std::size_t> order;
    std::vector<double> x;
    double n_sync;
};

// Steps 1 to 5 of every graph; none (and the placeholder shown) without speeds.
std::optional<Frame> begin(GraphsPage& page, const QString& placeholder, bool power = false) {
    const Json& ts = _get_im_1ph_ts(page._get_im());
    const std::vector<double> speed = numbers(ts, "speed_rpm");
    // With power set, an absent output power list also counts as no data. Only the mechanical
    // power graph asks for this.
    if (speed.empty() || (power && numbers_or(ts, "P_out_W", "P_mech_W").empty())) {
        page._show_placeholder(placeholder);
        return std::nullopt;
    }
    // x is left empty at first because it is computed from the order stored in this same object.
    Frame f{ts, idx_sort(speed), {}, _1ph_sync_speed(page._get_im(), page._get_project_data()).n_sync};
    f.x = reorder(speed, f.order);
    // Reached only when there is something to draw; on the other path the placeholder is shown and
    // the canvas is left alone.
    page.canvas->clear();
    return f;
}

// The synchronous line has no label but the switch line does, so the switch speed is listed only
// by a caller that makes its legend after this call.
void marks(plot::Axes& ax, const Frame& f) {
    plot::LineStyle s;
    s.color = QColor("grey");
    s.width_pt = 0.8;
    s.style = QStringLiteral("--");
    ax.axvline(f.n_sync, s);
    _1ph_sw_vline(ax, f.ts);
}

void texts(plot::Axes& ax, const char* ylabel, const char* title) {
    ax.set_xlabel(QStringLiteral("Speed (RPM)"), kAxisLabelPt);
    ax.set_ylabel(QString::fromUtf8(ylabel), kAxisLabelPt);
    ax.set_title(QString::fromUtf8(title), kTitlePt, true);
}

void end(GraphsPage& page) {
    page._show_canvas();
    page.canvas->redraw();
}

const QString kRun1ph = QStringLiteral("\n\nRun a 1-phase IM simulation first.");

}  // namespace

void _plot_im_1ph_pf_speed(GraphsPage& page) {
    const auto f = begin(page, QStringLiteral("No power-factor data.") + kRun1ph);
    if (!f) return;
    plot::Axes& ax = *page.canvas->axes;
    const std::vector<double> pf = on_speeds(numbers(f->ts, "power_factor"), f->order);
    // The curve has an empty label because the axis title already names it.
    if (!pf.empty()) ax.plot(f->x, pf, main_style(QColor("#8c564b"), QString()));
    const Json& fl = member_map(f->ts, "full_load");
    // The marker needs a numeric power factor in the full-load point. Without one, neither marker
    // nor legend is made.
    if (const Json* p = member(fl, "power_factor"); p && p->is_number()) {
        key_marker(ax, number(fl, "speed_rpm"), p->get<double>(), "D", "#2ca02c", 9,
                   "Full-load  PF=" + format_fixed(p->get<double>(), 3));
        ax.legend(kLegendPt);  // made now: the marker alone
    }
    marks(ax, *f);
    texts(ax, "Power Factor", "Power Factor vs Speed  (1-Phase IM)");
    // Fixed limits with a margin of 0.05 on both sides, so that a curve at 0 or 1 does not lie on
    // the frame.
    ax.set_ylim(-0.05, 1.05);
    ax.set_xlim(0.0, f->n_sync);
    ax.grid(kGridAlpha);
    end(page);
}

void _plot_im_1ph_eff_speed(GraphsPage& page) {
    const auto f = begin(page, QStringLiteral("No efficiency data.") + kRun1ph);
    if (!f) return;
    plot::Axes& ax = *page.canvas->axes;
    const std::vector<double> eff = on_speeds(numbers(f->ts, "efficiency"), f->order);
    if (!eff.empty()) {
        ax.plot(f->x, eff, main_style(QColor("#2ca02c"), QStringLiteral("Efficiency")));
        // The index counts in the sorted lists, so eff[i] and f->x[i] belong together. Sorted
        // efficiencies 40, 62.5 and 55 at 1000, 1400 and 1450 RPM give "Max η = 62.5% @ 1400 RPM".
        // kNone means there is no maximum and must not be used as an index.
        if (const std::size_t i = argmax(eff); i != kNone)
            key_marker(ax, f->x[i], eff[i], "*", "#d62728", 12,
                       "Max \u03b7 = " + format_fixed(eff[i], 1) + "% @ " + format_fixed(f->x[i], 0) + " RPM");
    }
    const Json& fl = member_map(f->ts, "full_load");
    if (!fl.empty())
        key_marker(ax, number(fl, "speed_rpm"), number(fl, "efficiency"), "D", "#1f77b4", 9,
                   "Full-load  \u03b7=" + format_fixed(number(fl, "efficiency"), 1) + "%");
    marks(ax, *f);
    texts(ax, "Efficiency (%)", "Efficiency vs Speed  (1-Phase IM)");
    ax.legend(kLegendPt);
    ax.grid(kGridAlpha);
    ax.set_xlim(0.0, f->n_sync);
    end(page);
}

void _plot_im_1ph_mech_power(GraphsPage& page) {
    // The true makes begin refuse a run without output power, so the output list is plotted below
    // without an emptiness test.
    const auto f = begin(page, QStringLiteral("No mechanical power data.") + kRun1ph, true);
    if (!f) return;
    plot::Axes& ax = *page.canvas->axes;
    std::vector<double> out = on_speeds(numbers_or(f->ts, "P_out_W", "P_mech_W"), f->order);
    // Watts to kilowatts, matching the axis label: 750 W is drawn at 0.75.
    for (double& v : out) v /= 1000.0;
    ax.plot(f->x, out, main_style(QColor("#9467bd"), QStringLiteral("P_out (kW)")));
    std::vector<double> in = reorder(numbers_or(f->ts, "P_in_W", "P_input_W"), f->order);
    // Input power is optional, and the graph stands with the output alone.
    if (!in.empty()) {
        for (double& v : in) v /= 1000.0;
        plot::LineStyle s;
        s.color = QColor("#ff7f0e");
        s.width_pt = 1.8;
        s.style = QStringLiteral("--");
        s.label = QStringLiteral("P_in (kW)");
        s.pick_pt = kPick;
        ax.plot(f->x, in, s);
    }
    marks(ax, *f);
    texts(ax, "Power (kW)", "Mechanical Power vs Speed  (1-Phase IM)");
    ax.legend(kLegendPt);
    ax.grid(kGridAlpha);
    // The view starts at zero, so negative output power lies outside it.
    ax.set_ylim(0.0, std::nullopt);
    ax.set_xlim(0.0, f->n_sync);
    end(page);
}

// Stacks the losses in watts on the left axis and lays the efficiency over them on a right axis of
// its own.
void _plot_im_1ph_loss_breakdown(GraphsPage& page) {
    const auto f = begin(page, QStringLiteral("No loss data.") + kRun1ph);
    if (!f) return;
    plot::Axes& ax = *page.canvas->axes;
    // A list of another length than the speeds counts as missing: zeros.
    const auto on_speeds = [&](const std::vector<double>& v) {
        return v.size() == f->x.size() ? reorder(v, f->order) : std::vector<double>(f->x.size(), 0.0);
    };
    const std::vector<double> eff = on_speeds(numbers(f->ts, "efficiency"));
    const auto nonzero = [](const std::vector<double>& v) {
        // NaN has to be excluded by name, since NaN != 0.0 is true. A list of 0, NaN, 0 therefore
        // counts as zero.
        return std::any_of(v.begin(), v.end(), [](double x) { return x != 0.0 && !std::isnan(x); });
    };
    // Every loss of the balance, so that the bands add up to the input less the output: the
    // main winding's always, the others where they are not zero.
    std::vector<std::vector<double>> bands;
    // colors, labels and bands grow together, one entry for each loss kept, so the same index
    // means the same loss in all three.
    std::vector<QColor> colors;
    std::vector<QString> labels;
    for (const ::im::LossSeries& loss : ::im::curve_losses(f->ts, true)) {
        std::vector<double> v = on_speeds(loss.watts);
        // Tested before the list is moved into bands, after which v no longer holds the values.
        if (loss.loss != ::im::Loss::main_copper && !nonzero(v)) continue;
        const Band b = band(loss.loss);
        bands.push_back(std::move(v));
        colors.emplace_back(b.color);
        labels.push_back(b.label);
    }
    ax.stackplot(f->x, bands, colors, labels, 0.85);
    marks(ax, *f);
    texts(ax, "Loss (W)", "Loss Breakdown vs Speed  (1-Phase IM)");
    ax.legend(kLegendPt, QStringLiteral("upper left"));
    ax.grid(kGridAlpha);
    ax.set_xlim(0.0, f->n_sync);
    // The second axis shares the speeds but has its own scale, so that percentages stay readable
    // beside losses of hundreds of watts.
    plot::Axes& right = ax.twinx();
    plot::LineStyle e;
    e.color = QColor("#d62728");
    e.width_pt = 2.0;
    e.style = QStringLiteral("--");
    e.label = QStringLiteral("Efficiency (%)");
    e.pick_pt = 0.0;
    // eff has one value for each speed even when the record has no efficiency list, in which case
    // the curve runs along zero.
    right.plot(f->x, eff, e);
    right.set_ylabel(QStringLiteral("Efficiency (%)"), kAxisLabelPt);
    right.set_ylabel_color(QColor("#d62728"));
    right.set_tick_label_color(QColor("#d62728"));
    // The limit of 105 leaves room above a curve that comes near 100 percent.
    right.set_ylim(0.0, 105.0);
    // Each axis has its own legend, and placing them in opposite corners keeps one from covering
    // the other.
    right.legend(kLegendPt, QStringLiteral("upper right"));
    end(page);
}

}  // namespace graphs::im
