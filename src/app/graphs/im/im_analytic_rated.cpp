// The analytical graphs of the rated point: the stator currents over one period, the current
// phasors against the supply voltage, and the single-phase motor's pulsating torque.
#include <numbers>
#include "app/plot/qcp.hpp"

#include <algorithm>
#include <cmath>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/im/im_access.hpp"
#include "app/graphs/im/im_plots.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "core/infra/log.hpp"
#include "core/infra/text_form.hpp"

namespace graphs::im {

namespace {

using infra::format_fixed;

// Shared by the three graphs below, which test for an empty rated record before they touch the
// canvas.
const QString kNoRated = QStringLiteral("No IM rated-torque results available.\n\nRun a simulation first.");

// A field of the rated point; absent, null or zero take the default.
double field(const Json& rt, const char* key, double fallback) {
    // Infinity and NaN take the fallback as well. NaN compares unequal to zero, so the isfinite
    // test is what catches it.
    const double v = number(rt, key, 0.0);
    return v == 0.0 || !std::isfinite(v) ? fallback : v;
}

// Phases are stored in degrees while the sine and cosine calls take radians. Multiplying by this
// converts them, and dividing converts back for printed text.
constexpr double kDeg = std::numbers::pi / 180.0;

// 400 instants over one period, in ms.
std::vector<double> period_ms(double f) {
    // Dividing by 399 rather than 400 puts a sample on both ends of the period: at 50 Hz the first
    // is 0 ms and the last 20 ms. The frequency must not be zero; callers get it through field(),
    // which replaces zero by 50.
    std::vector<double> t(400);
    for (int i = 0; i < 400; ++i) t[std::size_t(i)] = 1000.0 / f * i / 399.0;
    return t;
}

plot::LineStyle solid(const char* color, double width, const std::string& label) {
    plot::LineStyle s;
    s.color = QColor(color);
    s.width_pt = width;
    s.label = qs(label);
    s.pick_pt = 0.0;
    return s;
}

}  // namespace

void _plot_im_current_time(GraphsPage& page) {
    const Json& rt = page._get_im_rt();
    if (rt.empty()) return page._show_placeholder(kNoRated);
    const double f = field(rt, "frequency_Hz", 50.0), w = 2 * std::numbers::pi * f;
    const std::vector<double> t = period_ms(f);
    const bool one = page._is_im_1ph();
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    // Turns an rms value into a sine at the instants of t. The root of two gives the peak, so 10 A
    // rms swings to about 14.14 A, and dividing by 1000 brings milliseconds back to the seconds
    // that w expects.
    const auto wave = [&](double rms, double phase) {
        std::vector<double> y;
        for (double ms : t) y.push_back(rms * std::sqrt(2.0) * std::sin(w * ms / 1000.0 + phase));
        return y;
    };
    if (one) {
        const double im = field(rt, "I_main_A", 0.0), ia = field(rt, "I_aux_A", 0.0);
        const double pm = field(rt, "I_main_phase_deg", 0.0) * kDeg, pa = field(rt, "I_aux_phase_deg", 0.0) * kDeg;
        ax.plot(t, wave(im, pm), solid("#1f77b4", 2.0, "Main  " + format_fixed(im, 2) + " A rms"));
        // A missing auxiliary current reads as 0, so the 1 mA threshold leaves out both the curve
        // and its legend entry instead of drawing a flat line.
        if (ia > 0.001) ax.plot(t, wave(ia, pa), solid("#ff7f0e", 2.0, "Aux  " + format_fixed(ia, 2) + " A rms"));
        // The angles go back to degrees for the log. The difference is auxiliary minus main and is
        // not wrapped: -40 and 35 degrees print 75.
        infra::print_line("[Page6] 1-ph phasor check: I_main_phase=" + format_fixed(pm / kDeg, 1) +
                          "\u00b0  I_aux_phase=" + format_fixed(pa / kDeg, 1) + "\u00b0  \u0394=" +
                          format_fixed((pa - pm) / kDeg, 1) + "\u00b0 (PSC expect +70\u00b0..+90\u00b0)");
    } else {
        const double is = field(rt, "I_stator_A", 0.0), ps = field(rt, "I_stator_phase_deg", 0.0) * kDeg;
        ax.plot(t, wave(is, ps), solid("#1f77b4", 2.0, "Phase A  " + format_fixed(is, 2) + " A rms"));
        // Only one stator current and phase are read. B and C repeat phase A's amplitude, shifted
        // by -120 and -240 degrees, so the graph shows a balanced set by construction.
        ax.plot(t, wave(is, ps - 2 * std::numbers::pi / 3), solid("#ff7f0e", 2.0, "Phase B"));
        ax.plot(t, wave(is, ps - 4 * std::numbers::pi / 3), solid("#2ca02c", 2.0, "Phase C"));
    }
    plot::LineStyle zero = solid("black", 0.6, "");
    zero.style = QStringLiteral("--");
    ax.axhline(0.0, zero);
    ax.set_xlabel(QStringLiteral("Time (ms)"), kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Current (A)"), kAxisLabelPt);
    ax.set_title(QStringLiteral("Current Waveform at Rated Operating Point"), kTitlePt, true);
    ax.legend(kLegendPt);
    ax.grid(kGridAlpha);
    page._show_canvas();
    page.canvas->redraw();
}

void _plot_im_phasor(GraphsPage& page) {
    const Json& rt = page._get_im_rt();
    if (rt.empty()) return page._show_placeholder(kNoRated);
    const bool one = page._is_im_1ph();
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    const double shaft = 0.012;  // of the plotting area's width
    // The voltage lies on the real axis with length 1 and is the zero for the current angles. It
    // is not scaled in volts.
    ax.arrow(0, 0, 1.0, 0.0, QColor("#d62728"), shaft, QStringLiteral("V (ref)"));
    if (one) {
        const double pm = field(rt, "I_main_phase_deg", 0.0) * kDeg, pa = field(rt, "I_aux_phase_deg", 0.0) * kDeg;
        const double im = field(rt, "I_main_A", 1.0), ia = field(rt, "I_aux_A", 0.0);
        // One factor serves both currents, so their length ratio stays true while the longer one
        // ends at 0.9, just short of the voltage arrow. With 8 A and 4 A, k is 0.1125 and the
        // arrows are 0.9 and 0.45 long. The 1e-9 floor prevents a division by zero.
        const double k = 0.9 / std::max({im, ia, 1e-9});
        ax.arrow(0, 0, k * im * std::cos(pm), k * im * std::sin(pm), QColor("#1f77b4"), shaft,
                 qs("I_main  " + format_fixed(im, 2) + " A"));
        if (ia > 0.001)
            ax.arrow(0, 0, k * ia * std::cos(pa), k * ia * std::sin(pa), QColor("#ff7f0e"), shaft,
                     qs("I_aux  " + format_fixed(ia, 2) + " A"));
        ax.set_title(QString::fromUtf8("Current Phasor Diagram \u2014 1-Phase (rated point)"), kTitlePt, true);
    } else {
        const double ps = field(rt, "I_stator_phase_deg", 0.0) * kDeg, is = field(rt, "I_stator_A", 1.0);
        // With a single current the arrow comes out 0.9 long for any value from 1e-9 A up, so its
        // angle carries the information and the label gives the size.
        const double k = 0.9 / std::max(is, 1e-9);
        ax.arrow(0, 0, k * is * std::cos(ps), k * is * std::sin(ps), QColor("#1f77b4"), shaft,
                 qs("I_stator  " + format_fixed(is, 2) + " A"));
        const double pf = number(rt, "power_factor", 0.0);
        // Rounding can push a power factor slightly past 1, where acos would return NaN, hence the
        // clamp. A factor of 0.85 gives 31.8 degrees. The result has no sign, so lead or lag shows
        // only in the arrow, which uses the stored phase.
        const double phi = std::acos(std::clamp(pf, -1.0, 1.0));
        ax.text(0.5, 0.02, qs("PF=" + format_fixed(pf, 3) + "\n \u03c6=" + format_fixed(phi / kDeg, 1) + "\u00b0"),
                QColor("#555555"), 9);
        ax.set_title(QString::fromUtf8("Current Phasor Diagram \u2014 3-Phase (rated point)"), kTitlePt, true);
    }
    // Equal scales on both axes keep the drawn angles true. The limit of 1.15 leaves a margin
    // around the unit arrow.
    ax.set_equal_aspect({-1.15, 1.15}, {-1.15, 1.15});
    plot::LineStyle axis_line = solid("grey", 0.5, "");
    ax.axhline(0.0, axis_line);
    ax.axvline(0.0, axis_line);
    ax.set_xlabel(QStringLiteral("Real (p.u.)"), kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Imaginary (p.u.)"), kAxisLabelPt);
    ax.legend(kLegendPt, QStringLiteral("upper left"));
    ax.grid(0.25);
    page._show_canvas();
    page.canvas->redraw();
}

void _plot_im_pulsating_torque(GraphsPage& page) {
    const Json& rt = page._get_im_rt();
    if (rt.empty()) return page._show_placeholder(kNoRated);
    // Tested after the empty-record check, so a page without results asks for a simulation first,
    // whatever the motor type.
    if (!page._is_im_1ph())
        return page._show_placeholder(QStringLiteral(
            "Pulsating torque is a single-phase phenomenon.\n\n3-phase balanced motors produce constant airgap torque."));
    const double avg = field(rt, "torque_Nm", 0.0), tp = field(rt, "T_pulsating_Nm", 0.0);
    const double f = field(rt, "frequency_Hz", 50.0);
    const std::vector<double> t = period_ms(f);
    // The base is the average repeated for each instant; it forms the other edge of the shaded
    // band and so needs the same length as t.
    std::vector<double> torque, base(t.size(), avg);
    // The factor 4 pi f is twice the supply's angular frequency, so one supply period holds two
    // torque cycles. With an average of 2 Nm and a pulsation of 1.5 Nm the curve runs from 0.5 to
    // 3.5 Nm, and at 50 Hz its minima fall at 0, 10 and 20 ms.
    for (double ms : t) torque.push_back(avg - tp * std::cos(4 * std::numbers::pi * f * ms / 1000.0));
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    ax.plot(t, torque, solid("#9467bd", 2.2, ""));
    plot::LineStyle a = solid("#1f77b4", 1.3, "Avg  " + format_fixed(avg, 2) + " Nm");
    a.style = QStringLiteral("--");
    ax.axhline(avg, a);
    ax.fill_between(t, base, torque, QColor("#9467bd"), 0.15, QStringLiteral("Pulsating component"));
    ax.set_xlabel(QStringLiteral("Time (ms)"), kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Torque (Nm)"), kAxisLabelPt);
    ax.set_title(QString::fromUtf8("Instantaneous Torque \u2014 1-Phase Motor (rated point)"), kTitlePt, true);
    ax.legend(kLegendPt);
    ax.grid(kGridAlpha);
    page._show_canvas();
    page.canvas->redraw();
}

}  // namespace graphs::im
