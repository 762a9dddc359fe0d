// The iron, magnet and copper losses of each rotor step of the no-load and on-load runs.
#include <algorithm>
#include <numeric>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "app/graphs/pmsm/plots.hpp"
#include "app/graphs/pmsm/recipe.hpp"
#include "app/graphs/pmsm/unresolved.hpp"
#include "core/pmsm/switches.hpp"

namespace graphs::pmsm {

namespace {

// A loss record contributes when it is a non-empty map without a failure text.
bool usable(const Json* record) {
    // The order of the tests matters: the null check guards the two calls after it. An empty map
    // counts as no record, just like a null pointer.
    if (!record || !record->is_object() || record->empty()) return false;
    // An "error" key alone does not rule the record out; only a truthy value under it does.
    const Json* error = member(record, "error");
    return !error || !::pmsm::truthy(*error);
}

// An unusable record and a missing key both give an empty list, so loss_plot can add the part
// without asking first. A value that is present but is no list makes number_list throw
// MalformedData.
std::vector<double> loss_series(const Json* record, const char* key) {
    if (!usable(record)) return {};
    return number_list(member(record, key), key);
}

// The second key is read only when the first yields no entries. A list of zeros is not empty, so
// it is kept and the two series are never mixed.
std::vector<double> magnet_series(const Json* record) {
    std::vector<double> v = loss_series(record, "per_step_loss_W");
    return v.empty() ? loss_series(record, "per_step_magnet_loss_W") : v;
}

// The note of a usable record's figure that was not resolved; a series beside it is none of
// that figure's (a skewed stack's mean over the slices that had one, say).
std::string unresolved(const Json* record, const char* key) { return usable(record) ? note_of(record, key) : ""; }

// One curve of the figure. `values` may be empty until loss_plot pads it; `color` and `label` are
// borrowed pointers, here to string literals, which outlive the vector of parts.
struct Component {
    std::vector<double> values;
    const char* color;
    const char* label;
};

void loss_plot(GraphsPage& page, bool on_load) {
    const Json* s = on_load ? page._get_torque() : page._get_bemf();
    if (!s || s->empty())
        return page._show_placeholder(on_load ? QStringLiteral("No Torque-Ripple results loaded.")
                                              : QStringLiteral("No Back-EMF results loaded."));
    const Json& section = as_section(s, on_load ? "torque_ripple" : "back_emf");
    // A missing angle list is no failure here: it reads as empty, and the x axis below falls back
    // to step numbers.
    const std::vector<double> angles = number_list(member(&section, "angles_degrees"), "angles_degrees");
    const Json* core = member(&section, on_load ? "core_loss_L" : "core_loss_NL");
    const Json* magnet = member(&section, on_load ? "magnet_loss_L" : "magnet_loss_NL");
    std::vector<Component> parts;
    if (on_load)
        parts.push_back({loss_series(member(&section, "copper_loss"), "per_step_total_copper_loss_W"), "#e377c2",
                         "Copper Loss"});
    parts.push_back({loss_series(core, "per_step_stator_loss_W"), "#1f77b4", "Stator Core Loss"});
    // The two notes serve twice: they make up the caption, and further down a non-empty one keeps
    // its series out of `parts`, hence out of the total as well.
    const std::string rotor_note = unresolved(core, "rotor_core_loss_W");
    const std::string magnet_note = unresolved(magnet, "total_magnet_loss_W");
    const QString rotor_caption = rotor_side_caption(rotor_note, magnet_note);
    // The stator's curve its steps did not resolve is drawn and said.
    const QString stator_caption = marks_caption({{"Stator core loss", unresolved(core, "per_step_stator_loss_W")}});
    const QString caption =
        stator_caption.isEmpty() ? rotor_caption
        : rotor_caption.isEmpty() ? stator_caption
                                  : stator_caption + QStringLiteral("\n") + rotor_caption;
    if (rotor_note.empty()) parts.push_back({loss_series(core, "per_step_rotor_loss_W"), "#ff7f0e", "Rotor Core Loss"});
    if (magnet_note.empty()) parts.push_back({magnet_series(magnet), "#9467bd", "Magnet Eddy Loss"});
    // The longest series sets the number of steps, so one empty or short component does not
    // shorten the others.
    std::size_t n = 0;
    for (const Component& c : parts) n = std::max(n, c.values.size());
    // Tested before the general message, so that a figure left empty with unresolved rotor-side
    // losses gives that reason instead of asking for losses to be enabled.
    if (n == 0 && !rotor_caption.isEmpty()) return page._show_placeholder(rotor_caption);
    if (n == 0)
        return page._show_placeholder(
            on_load ? QStringLiteral("No loss data found in Torque-Ripple results.\n\nEnable Core Loss, Magnet Loss, "
                                     "and/or Copper Loss before running.")
                    : QStringLiteral("No loss data found in Back-EMF results.\n\nEnable Core Loss and/or Magnet Loss "
                                     "before running the simulation."));
    // Since n is the largest size, resize only ever lengthens. With series of 36 and 30 steps, the
    // shorter one gets six zeros at its end and adds nothing to the total there.
    const auto _pad = [n](const std::vector<double>& lst) {
        std::vector<double> out(lst);
        out.resize(n, 0.0);
        return out;
    };
    std::vector<double> x;
    // Surplus angles are cut so that x and the curves have equal length. With fewer angles than
    // steps none are used, and x becomes 0, 1, ... n-1.
    if (angles.size() >= n) {
        x.assign(angles.begin(), angles.begin() + std::ptrdiff_t(n));
    } else {
        x.resize(n);
        std::iota(x.begin(), x.end(), 0.0);
    }
    std::vector<double> total(n, 0.0);
    // Padding comes first because the inner loop reads n values from each part. A null entry was
    // read as NaN, so it makes the total of its step NaN instead of counting as zero.
    for (Component& c : parts) {
        c.values = _pad(c.values);
        for (std::size_t i = 0; i < n; ++i) total[i] += c.values[i];
    }
    // The series and angles have been read by now, so a MalformedData thrown by number_list leaves
    // before the canvas is cleared.
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    // A component that is zero at every step gets no curve. The total below is drawn regardless,
    // so the axes hold at least one.
    for (const Component& c : parts)
        if (std::any_of(c.values.begin(), c.values.end(), [](double v) { return v != 0.0; }))
            ax.plot(x, c.values, curve(QColor(c.color), QString::fromUtf8(c.label)));
    plot::LineStyle t = curve(QColor("#d62728"), total_label(QStringLiteral("Total Loss"), rotor_caption), 2.2);
    t.style = QStringLiteral("--");
    ax.plot(x, total, t);
    ax.set_xlabel(kRotorPosition, kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Loss (W)"), kAxisLabelPt);
    show_caption(ax, caption);
    finish(page, ax, on_load ? QStringLiteral("On-Load Losses per Step") : QStringLiteral("No-Load Losses per Step"));
}

}  // namespace

void _plot_no_load_losses(GraphsPage& page) { loss_plot(page, false); }
void _plot_on_load_losses(GraphsPage& page) { loss_plot(page, true); }

}  // namespace graphs::pmsm
