// The identified per-phase T-model of the three-phase run as a schematic: supply, stator
// resistance and leakage, the magnetising shunt, rotor leakage and slip-dependent resistance,
// each element labelled with the quantity whose value it shows.
#include "app/plot/qcp.hpp"

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/im/im_access.hpp"
#include "app/graphs/im/im_plots.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/switches.hpp"

namespace graphs::im {

// `x` and `y` give the lower-left corner in axis units, and the label goes at the centre of the
// box. The Rs box at (1.0, 3.7), 1.2 by 0.6, gets its text at (1.6, 4.0), level with the series
// wire.
void circuit_box(plot::Axes& ax, double x, double y, double w, double h, const std::string& label, const char* face,
                 double pad, double edge_pt, double font_pt) {
    ax.box(x, y, w, h, pad, QColor(face), QColor("#336699"), edge_pt);
    QCPItemText* t = ax.text(x + w / 2, y + h / 2, qs(label), QColor(Qt::black), font_pt, true);
    t->setPositionAlignment(Qt::AlignCenter);
    t->setPadding(QMargins());
    t->setTextAlignment(Qt::AlignCenter);
}

void circuit_wire(plot::Axes& ax, double x1, double y1, double x2, double y2, const QColor& color, double width,
                  const QString& style) {
    plot::LineStyle s;
    s.color = color;
    s.width_pt = width;
    s.style = style;
    s.pick_pt = 0.0;
    ax.plot({x1, x2}, {y1, y2}, s);
}

// `align` picks the point of the text that sits on (x, y), so the same coordinates can centre a
// label or stand it on top of a point.
QCPItemText* circuit_text(plot::Axes& ax, double x, double y, const QString& text, const QColor& color, double size,
                          bool bold, Qt::Alignment align) {
    QCPItemText* t = ax.text(x, y, text, color, size, bold);
    t->setPositionAlignment(align);
    t->setPadding(QMargins());
    return t;
}

void _plot_im_fea_ec_diagram(GraphsPage& page) {
    const Json& ec = _get_im_fea_ec(page._get_im());
    // An `error` entry blocks the diagram only when its value is truthy; one that is null or false
    // lets it be drawn.
    const Json* error = member(ec, "error");
    if (ec.empty() || (error && ::pmsm::truthy(*error)))
        return page._show_placeholder(QStringLiteral("No equivalent circuit data.\n\nEnable 'Equivalent Circuit ID' in "
                                                     "Simulation Setup and run the simulation."));
    using infra::format_fixed;
    // A parameter that is missing or no number becomes 0, so its box still appears and reads, for
    // example, "0.0000 Ω".
    const double rs = number(ec, "Rs_ohm"), lls = number(ec, "Lls_H"), lm = number(ec, "Lm_H");
    const double llr = number(ec, "Llr_prime_H"), rr = number(ec, "Rr_prime_ohm");
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    // Every coordinate below is a fixed position on this 10 by 6 sheet. Only the label texts
    // depend on the record, so a moved box needs its adjoining wires moved by hand.
    ax.set_xlim(0.0, 10.0);
    ax.set_ylim(0.0, 6.0);
    ax.axis_off();
    const QColor wire("#333333");
    const auto line = [&](double x1, double y1, double x2, double y2) {
        circuit_wire(ax, x1, y1, x2, y2, wire, 1.5, QStringLiteral("-"));
    };
    // The series branch runs at y = 4.0, the mid-height of its boxes (3.7 + 0.6 / 2). Each wire
    // stops at a box edge: the Rs box ends at 1.0 + 1.2 = 2.2, where the next wire starts.
    line(0.3, 4.0, 1.0, 4.0);
    circuit_box(ax, 1.0, 3.7, 1.2, 0.6, "Rs\n" + format_fixed(rs, 4) + " \u03a9", "#ffe0b2");
    line(2.2, 4.0, 3.0, 4.0);
    // Inductances are stored in henries and shown in millihenries: 0.0123 H reads "12.300 mH".
    circuit_box(ax, 3.0, 3.7, 1.3, 0.6, "Lls\n" + format_fixed(lls * 1000.0, 3) + " mH", "#e8f5e9");
    line(4.3, 4.0, 5.2, 4.0);
    line(5.2, 4.0, 5.2, 2.5);
    // The shunt box is centred on its wire (4.6 + 1.2 / 2 = 5.2) and spans y from 1.7 to 2.5, the
    // ends of the wires above and below it.
    circuit_box(ax, 4.6, 1.7, 1.2, 0.8, "Lm\n" + format_fixed(lm * 1000.0, 2) + " mH", "#f3e5f5");
    line(5.2, 1.7, 5.2, 0.8);
    line(5.2, 0.8, 0.3, 0.8);
    line(0.3, 0.8, 0.3, 4.0);
    line(5.2, 4.0, 6.3, 4.0);
    circuit_box(ax, 6.3, 3.7, 1.3, 0.6, "Llr'\n" + format_fixed(llr * 1000.0, 3) + " mH", "#e8f5e9");
    // The slip-dependent element with the value it divides, named: Rr' itself, not Rr'/s.
    line(7.6, 4.0, 8.2, 4.0);
    circuit_box(ax, 8.2, 3.7, 1.6, 0.6, "Rr'/s\nRr' = " + format_fixed(rr, 4) + " \u03a9", "#ffe0b2");
    line(9.8, 4.0, 9.8, 0.8);
    line(9.8, 0.8, 5.2, 0.8);
    circuit_text(ax, 0.05, 2.4, QString::fromUtf8("V\u2081"), QColor("#c62828"), 12, true, Qt::AlignCenter);
    circuit_text(ax, 5.0, 4.25, QStringLiteral("A"), QColor("#555555"), 9, false, Qt::AlignHCenter | Qt::AlignBottom);
    ax.set_title(QStringLiteral("T-Model Equivalent Circuit  (Identified Parameters)"), 11, true);
    // Without a fit section this is an empty map, `R2` is not found and the line is left out.
    const Json& gof = member_map(ec, "goodness_of_fit");
    if (const Json* r2 = member(gof, "R2"); r2 && r2->is_number())
        circuit_text(ax, 5.0, 0.3, qs("Fit quality  R\u00b2 = " + format_fixed(r2->get<double>(), 4)), QColor("#444444"), 9,
                     false, Qt::AlignCenter);
    page._show_canvas();
    page.canvas->redraw();
}

}  // namespace graphs::im
