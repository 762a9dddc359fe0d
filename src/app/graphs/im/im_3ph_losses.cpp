// The three-phase run's losses over slip: stator copper, rotor cage and core loss as curves,
// and every loss of the balance stacked with the efficiency on a second axis.
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/im/im_access.hpp"
#include "app/graphs/im/im_plots.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "core/im/loss_balance.hpp"

namespace graphs::im {

namespace {

bool all_zero(const std::vector<double>& v) {
    return std::all_of(v.begin(), v.end(), [](double x) { return x == 0.0; });
}

struct LossCurve {
    const char* key;
    const char* other;  // second name, or null
    QString placeholder;
    const char* color;
    QString label;  // empty: none, and no legend
    QString title;
};

void loss_curve(GraphsPage& page, const LossCurve& c, bool core) {
    const Json& ts = _get_im_fea_ts(page._get_im());
    std::vector<double> slip = numbers(ts, "slip");
    std::vector<double> loss = c.other ? numbers_or(ts, c.key, c.other) : numbers(ts, c.key);
    if (slip.empty() || loss.empty()) return page._show_placeholder(c.placeholder);
    if (core && all_zero(loss))
        return page._show_placeholder(QStringLiteral("Core loss is zero at every slip point.\n\n"
                                                     "No iron loss could be computed for this run."));
    pair_up(slip, loss);
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    ax.plot(slip, loss, main_style(QColor(c.color), c.label));
    ax.set_xlabel(QStringLiteral("Slip"), kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Loss (W)"), kAxisLabelPt);
    ax.set_title(c.title, kTitlePt, true);
    if (!c.label.isEmpty()) ax.legend(kLegendPt);
    ax.grid(kGridAlpha);
    ax.set_ylim(0.0, std::nullopt);
    ax.set_xlim(0.0, 1.0);
    page._show_canvas();
    page.canvas->redraw();
}

const QString kRun = QStringLiteral("\n\nRun an IM simulation first.");

struct Band {
    const char* color;
    QString label;
};

// A loss's band in the breakdown. The core loss is the stator's and the rotor's iron.
Band band(::im::Loss loss) {
    switch (loss) {
        case ::im::Loss::rotor_copper: return {"#1f77b4", QStringLiteral("Rotor Cage")};
        case ::im::Loss::stator_copper: return {"#e377c2", QStringLiteral("Stator Copper")};
        case ::im::Loss::core: return {"#9467bd", QStringLiteral("Iron")};
        case ::im::Loss::friction_windage: return {"#7f7f7f", QStringLiteral("Friction & Windage")};
        case ::im::Loss::main_copper:
        case ::im::Loss::aux_copper: break;  // single-phase windings
    }
    return {"#000000", QString()};
}

}  // namespace

void _plot_im_fea_stcu_slip(GraphsPage& page) {
    loss_curve(page, {"P_cu_stator_W", "P_stator_cu_W", QStringLiteral("No stator copper loss data.") + kRun, "#e377c2",
                      QString(), QStringLiteral("Stator Copper Loss vs Slip")},
               false);
}

void _plot_im_fea_rcu_slip(GraphsPage& page) {
    loss_curve(page, {"P_cu_rotor_W", "P_rotor_cu_W", QStringLiteral("No rotor copper loss data.") + kRun, "#1f77b4",
                      QStringLiteral("Rotor Cage Loss"), QStringLiteral("Rotor Copper Loss vs Slip")},
               false);
}

void _plot_im_fea_core_slip(GraphsPage& page) {
    loss_curve(page, {"P_core_W", nullptr, QStringLiteral("No core loss data.") + kRun, "#9467bd", QString(),
                      QStringLiteral("Core Loss vs Slip  (Bertotti separation model)")},
               true);
}

void _plot_im_fea_loss_breakdown(GraphsPage& page) {
    const Json& ts = _get_im_fea_ts(page._get_im());
    const std::vector<double> slip = numbers(ts, "slip");
    if (slip.empty()) return page._show_placeholder(QStringLiteral("No loss data.") + kRun);
    // Each list on the slips: a shorter one is padded with gaps, a missing one is zeros.
    const auto on_slips = [&](std::vector<double> v) {
        if (v.empty()) v.assign(slip.size(), 0.0);
        v.resize(slip.size(), std::numeric_limits<double>::quiet_NaN());
        return v;
    };
    const std::vector<double> eff = on_slips(numbers(ts, "efficiency"));
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    const auto nonzero = [](const std::vector<double>& v) {
        return std::any_of(v.begin(), v.end(), [](double x) { return x != 0.0 && !std::isnan(x); });
    };
    // Every loss of the balance, so that the bands add up to the input less the output: the
    // rotor cage at the bottom, drawn even when it is zero, then the others that are not.
    std::vector<std::vector<double>> stacks;
    std::vector<QColor> colors;
    std::vector<QString> labels;
    for (const bool cage : {true, false}) {
        for (const ::im::LossSeries& loss : ::im::curve_losses(ts, false)) {
            if ((loss.loss == ::im::Loss::rotor_copper) != cage) continue;
            const Band b = band(loss.loss);
            std::vector<double> v = on_slips(loss.watts);
            if (!cage && !nonzero(v)) continue;
            stacks.push_back(std::move(v));
            colors.emplace_back(b.color);
            labels.push_back(b.label);
        }
    }
    ax.stackplot(slip, stacks, colors, labels, 0.85);
    ax.set_xlabel(QStringLiteral("Slip"), kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Loss (W)"), kAxisLabelPt);
    ax.set_title(QStringLiteral("Loss Breakdown vs Slip  (FEA)"), kTitlePt, true);
    ax.legend(kLegendPt, QStringLiteral("upper left"));
    ax.grid(kGridAlpha);
    ax.set_xlim(0.0, 1.0);
    efficiency_twin(ax, slip, eff, 2.0);
    page._show_canvas();
    page.canvas->redraw();
}

}  // namespace graphs::im
