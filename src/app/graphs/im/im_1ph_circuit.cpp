// The single-phase motor's double-revolving-field circuit as a schematic: the main branch with
// its forward and backward rotor impedances above, the auxiliary branch with the drive
// element below (dash-dot in purple while the full-load point has it switched out).
#include <numbers>
#include "app/plot/qcp.hpp"

#include <cmath>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/im/im_access.hpp"
#include "app/graphs/im/im_plots.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "core/infra/num.hpp"
#include "core/infra/text_form.hpp"

namespace graphs::im {

namespace {

using infra::format_fixed;

// A circuit value: a number, or a numeric text; anything else the default.
double value(const Json& map, const char* key, double fallback) {
    const Json* v = member(map, key);
    if (!v) return fallback;
    if (v->is_number()) return v->get<double>();
    // Text that parses to infinity or NaN is refused like text that does not parse, so "4.7" gives
    // 4.7 while "inf" gives the fallback.
    if (v->is_string())
        if (const auto d = num::parse_real(v->get_ref<const std::string&>()); d && std::isfinite(*d)) return *d;
    return fallback;
}

// Text for the drive element's box. Capacitances are stored in farads and shown in microfarads, so
// a C_run_F of 0.00002 reads "20.0 μF". A type without a branch here is shown by its own name, and
// an empty one as "Z_drive".
std::string drive_label(const std::string& type, const Json& params) {
    if (type == "PSC") return "C_run\n" + format_fixed(value(params, "C_run_F", 0.0) * 1e6, 1) + " \u03bcF";
    if (type == "Capacitor Start")
        return "C_start\n" + format_fixed(value(params, "C_start_F", 0.0) * 1e6, 1) + " \u03bcF\n(\u2192open)";
    if (type == "Split Phase") return "R_split\n" + format_fixed(value(params, "R_split", 0.0), 1) + " \u03a9";
    return type.empty() ? "Z_drive" : type;
}

}  // namespace

// The layout is fixed: the data changes only the texts in it and the style of the lower branch.
// Circuit values come from the precompute map and the operating point from full_load. A value that
// is absent falls back to its default, so an incomplete record still draws.
void _plot_im_1ph_ec_diagram(GraphsPage& page) {
    const Json& pc = member_map(page._get_im(), "precompute");
    if (pc.empty()) return page._show_placeholder(QStringLiteral("No 1-phase EC data.\n\nRun a 1-phase IM simulation first."));
    const Json& fl = member_map(_get_im_1ph_ts(page._get_im()), "full_load");
    const double r1m = value(pc, "R1_main", 0.0), x1m = value(pc, "X1_main", 0.0);
    const double r1a = value(pc, "R1_aux", 0.0), x1a = value(pc, "X1_aux", 0.0);
    const double r2 = value(pc, "R2_prime_main", 0.0), x2 = value(pc, "X2_prime_main", 0.0);
    const double a_eff = value(pc, "a_eff", 1.0);
    double omega = value(pc, "omega", 0.0);
    // A zero or absent angular frequency is rebuilt from the supply frequency; the default of 50
    // Hz gives about 314.16 rad/s. It has to be settled before xm below, which multiplies by it.
    if (omega == 0.0) omega = 2.0 * std::numbers::pi * value(pc, "f_s", 50.0);
    const double lm = value(pc, "Lm_FEMM", 0.0);
    // The inductance Lm_FEMM takes precedence when it is there: 0.2 H at 314.16 rad/s gives 62.8
    // Ω. Zero means absent, and then the analytical reactance is used.
    const double xm = lm != 0.0 ? omega * lm : value(pc, "Xm_main_analytical", 0.0);
    const Json* type_v = member(pc, "drive_type");
    const std::string type = type_v && type_v->is_string() ? type_v->get<std::string>() : "";
    const std::string z_lbl = drive_label(type, member_map(pc, "drive_params"));
    // Without a full-load point the default slip is printed as s_FL=0.0500 in the value line at
    // the bottom.
    const double slip_fl = value(fl, "slip", 0.05);
    const Json* disc = member(fl, "aux_disconnected");
    const bool aux_disc = disc && disc->is_boolean() && disc->get<bool>();

    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    // The positions below are in these 12 by 8 units, with the main branch running along y = 6.0
    // and the auxiliary branch along y = 2.2.
    ax.set_xlim(0.0, 12.0);
    ax.set_ylim(0.0, 8.0);
    ax.axis_off();
    const QColor wire("#333333");
    const auto line = [&](double x1, double y1, double x2, double y2) {
        circuit_wire(ax, x1, y1, x2, y2, wire, 1.5, QStringLiteral("-"));
    };
    // The same purple and dash-dot as the switch cutout line in the speed plots, so both views
    // mark the switched-out winding alike.
    const QColor aux_col = aux_disc ? QColor("#9467bd") : wire;
    const double aux_w = aux_disc ? 1.2 : 1.5;
    const QString aux_ls = aux_disc ? QStringLiteral("-.") : QStringLiteral("-");
    const auto aux_line = [&](double x1, double y1, double x2, double y2) {
        circuit_wire(ax, x1, y1, x2, y2, aux_col, aux_w, aux_ls);
    };
    // x and y are the lower left corner. A box must be centred on its wire and the next wire must
    // start at x + w: the first one spans 1.0 to 2.4 and 5.7 to 6.3, around the wire at 6.0.
    // Changing a width means moving its neighbours too.
    const auto box = [&](double x, double y, double w, double h, const std::string& label, const char* face) {
        circuit_box(ax, x, y, w, h, label, face, 0.08, 1.4, 7.5);
    };
    // The two side rails join the branches in parallel across the supply. They stay solid even
    // when the auxiliary branch is switched out.
    line(0.5, 2.2, 0.5, 6.0);
    line(11.5, 2.2, 11.5, 6.0);
    circuit_text(ax, 0.18, 4.1, QString::fromUtf8("V\u2081"), QColor("#c62828"), 13, true, Qt::AlignCenter);
    line(0.5, 6.0, 1.0, 6.0);
    box(1.0, 5.7, 1.4, 0.6, "R\u2081\u2098\n" + format_fixed(r1m, 2) + " \u03a9", "#ffe0b2");
    line(2.4, 6.0, 3.0, 6.0);
    box(3.0, 5.7, 1.4, 0.6, "jX\u2081\u2098\n" + format_fixed(x1m, 2) + " \u03a9", "#e8f5e9");
    line(4.4, 6.0, 5.0, 6.0);
    // The impedance boxes are 0.7 high instead of 0.6, so they start at 5.65 to remain centred on
    // 6.0.
    box(5.0, 5.65, 1.9, 0.7, "Zf (fwd)\nXm=" + format_fixed(xm, 0) + " \u03a9", "#f3e5f5");
    line(6.9, 6.0, 7.5, 6.0);
    box(7.5, 5.65, 1.9, 0.7, "Zb (bwd)\nR\u2082'/2(2\u2212s)", "#f3e5f5");
    line(9.4, 6.0, 11.5, 6.0);
    QCPItemText* main_t = circuit_text(ax, 6.0, 6.6, QStringLiteral("Main winding"), QColor("#555555"), 9, false,
                                       Qt::AlignHCenter | Qt::AlignBottom);
    // font() returns a copy, so the changed font has to be set back on the item. The same copy
    // serves the auxiliary caption further down.
    QFont italic = main_t->font();
    italic.setItalic(true);
    main_t->setFont(italic);
    aux_line(0.5, 2.2, 1.2, 2.2);
    box(1.2, 1.9, 1.5, 0.6, z_lbl, "#fff9c4");
    aux_line(2.7, 2.2, 3.3, 2.2);
    box(3.3, 1.9, 1.35, 0.6, "R\u2081\u2090\n" + format_fixed(r1a, 2) + " \u03a9", "#ffe0b2");
    aux_line(4.65, 2.2, 5.1, 2.2);
    box(5.1, 1.9, 1.35, 0.6, "jX\u2081\u2090\n" + format_fixed(x1a, 2) + " \u03a9", "#e8f5e9");
    aux_line(6.45, 2.2, 7.0, 2.2);
    // The auxiliary branch carries the same forward and backward impedances scaled by the square
    // of the turns ratio a.
    box(7.0, 1.85, 1.9, 0.7, "a\u00b2Zf\na=" + format_fixed(a_eff, 3), "#f3e5f5");
    aux_line(8.9, 2.2, 9.4, 2.2);
    box(9.4, 1.85, 1.9, 0.7, "a\u00b2Zb\n(bwd)", "#f3e5f5");
    aux_line(11.3, 2.2, 11.5, 2.2);
    QCPItemText* aux_t =
        circuit_text(ax, 6.0, 1.65, aux_disc ? QStringLiteral("Aux winding [DISCONNECTED]") : QStringLiteral("Aux winding"),
                     aux_disc ? QColor("#9467bd") : QColor("#555555"), 9, false, Qt::AlignHCenter | Qt::AlignTop);
    aux_t->setFont(italic);
    // The forward field sees slip s and the backward field 2 − s. At s = 0.05 the rotor resistance
    // is divided by 0.1 in Zf but by 3.9 in Zb, which is why the two boxes differ so much under
    // load.
    circuit_text(ax, 6.0, 7.88,
                 QString::fromUtf8("Zf = \u00bdjXm \u2225 (R\u2082\u2032/2s + \u00bdjX\u2082\u2032)    "
                                   "Zb = \u00bdjXm \u2225 (R\u2082\u2032/2(2\u2212s) + \u00bdjX\u2082\u2032)"),
                 QColor("#444444"), 8, false, Qt::AlignHCenter | Qt::AlignTop);
    QCPItemText* values = circuit_text(
        ax, 0.6, 0.35,
        qs("R\u2082\u2032=" + format_fixed(r2, 3) + " \u03a9   X\u2082\u2032=" + format_fixed(x2, 2) + " \u03a9   Xm=" +
           format_fixed(xm, 1) + " \u03a9   s_FL=" + format_fixed(slip_fl, 4)),
        QColor("#444444"), 8, false, Qt::AlignLeft | Qt::AlignBottom);
    QColor face("lightyellow");
    face.setAlphaF(0.8);
    values->setBrush(face);
    // The padding is 0.3 of the 8 pt font size, converted to whole pixels: at 2 pixels per point,
    // 4.8 rounds to 5.
    const int pad = int(std::lround(0.3 * 8 * page.canvas->fig.px_per_pt()));
    values->setPadding(QMargins(pad, pad, pad, pad));
    ax.set_title(qs("Double Revolving Field (DRF) Equivalent Circuit  [" + (type.empty() ? std::string("Unknown") : type) + "]"),
                 11, true);
    page._show_canvas();
    page.canvas->redraw();
}

}  // namespace graphs::im
