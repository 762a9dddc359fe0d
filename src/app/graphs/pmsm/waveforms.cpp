// The no-load and on-load waveforms over rotor position and the air-gap flux density around
// the gap.
#include <vector>

#include "app/graphs/graphs_page.hpp"
#include "app/graphs/mpl_canvas.hpp"
#include "app/graphs/pmsm/plots.hpp"
#include "app/graphs/pmsm/recipe.hpp"
#include "app/graphs/pmsm/unresolved.hpp"
#include "core/infra/text_form.hpp"
#include "core/pmsm/study_record_marks.hpp"
#include "core/waveform/period_samples.hpp"

namespace graphs::pmsm {

namespace {

// Placeholder texts for the two record sections these plots read; a plot shows one when its
// section is null or empty.
const QString kNoBemf = QStringLiteral("No Back-EMF results loaded.");
const QString kNoTorque = QStringLiteral("No Torque-Ripple results loaded.");

// Tells phase_plot what to lay over its curves: Phases makes it call _overlay_phase_slices, None
// leaves the curves alone.
enum class Overlay { None, Phases, Torque };

// One curve per phase over rotor position, the phase's colour, its overlay.
// The marks of the back-EMF's figures (each phase's are the same: they follow the steps).
QString back_emf_caption(const Json& section) {
    const Json* analysis = member(&section, "back_emf_analysis");
    // A missing, non-object or empty analysis gives no caption; the test for empty also has to
    // come before begin() below, which needs a first entry to point at.
    if (!analysis || !analysis->is_object() || analysis->empty()) return {};
    const Json* phase = &analysis->begin().value();
    // The THD note is said for the maximum and peak-to-peak as well, so one lookup covers all
    // three figures.
    return marks_caption({{"Back-EMF RMS", ::pmsm::back_emf_rms_note(*phase)},
                          {"Back-EMF THD, maximum and peak-to-peak", note_of(phase, "THD_percent")}});
}

// The shared body of the phase plots: `key` picks the quantity inside the section, and the
// remaining arguments set the labels and extras. Everything is read from the record before the
// canvas is cleared, so both placeholder returns happen before any drawing starts.
void phase_plot(GraphsPage& page, const Json* section_ptr, const char* section_name, const QString& missing,
                const char* key, const QString& ylabel, const QString& title, Overlay overlay, bool zero,
                QString (*caption)(const Json&) = nullptr) {
    if (!section_ptr || section_ptr->empty()) return page._show_placeholder(missing);
    const Json& section = as_section(section_ptr, section_name);
    const std::vector<double> angles = number_list(member(&section, "angles_degrees"), "angles_degrees");
    const PhaseSeries phases = phase_series(section, key, angles.size(), "angles_degrees");
    // The conversion to std::string makes this a comparison of text; two const char* would compare
    // addresses. Only the currents get a placeholder of their own: any other key without phases
    // goes on to draw axes with no phase curves.
    if (std::string(key) == "phase_currents_A" && phases.empty())
        return page._show_placeholder(QStringLiteral("No phase-current data in the results."));
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    // phase_color takes the whole list of names along with the one it colours, so the list is
    // completed in a first pass before any curve is drawn.
    std::vector<std::string> names;
    for (const auto& [name, values] : phases) names.push_back(name);
    for (const auto& [name, values] : phases) ax.plot(angles, values, curve(phase_color(name, names), qs(name)));
    if (zero) zero_line(ax);
    ax.set_xlabel(kRotorPosition, kAxisLabelPt);
    ax.set_ylabel(ylabel, kAxisLabelPt);
    if (overlay == Overlay::Phases) _overlay_phase_slices(ax, section, key);
    // The caption function is optional and receives the resolved section, not the raw pointer, so
    // it need not repeat the null and empty checks above.
    if (caption) show_caption(ax, caption(section));
    finish(page, ax, title);
}

// The air-gap flux density around the gap: the samples lie evenly over one turn from 0°.
void bn_plot(GraphsPage& page, const Json* section_ptr, const char* section_name, const QString& missing,
             const char* key, const QColor& color, const QString& label, const QString& title) {
    // Same order as in phase_plot: placeholder first, then the data, and only then the cleared
    // canvas.
    if (!section_ptr || section_ptr->empty()) return page._show_placeholder(missing);
    const Json& section = as_section(section_ptr, section_name);
    const std::vector<double> bn = number_list(member(&section, key), key);
    std::vector<double> angle(bn.size());
    // Dividing by the count, not the count minus one, keeps the last sample one step short of
    // 360°, which is the same place as 0°. Four samples land at 0, 90, 180 and 270°. With no
    // samples the loop body never runs, so nothing is divided by zero.
    for (std::size_t i = 0; i < bn.size(); ++i) angle[i] = 360.0 * static_cast<double>(i) / static_cast<double>(bn.size());
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    ax.plot(angle, bn, curve(color, label, 1.4));
    zero_line(ax);
    ax.set_xlabel(QString::fromUtf8("Air-Gap Position (\u00b0)"), kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Bn (T)"), kAxisLabelPt);
    finish(page, ax, title);
}

}  // namespace

// The one phase plot here that passes a caption function, since the notes it collects belong to
// the back-EMF analysis figures.
void _plot_induced_voltage(GraphsPage& page) {
    phase_plot(page, page._get_bemf(), "back_emf", kNoBemf, "back_emf_V", QStringLiteral("Back-EMF (V)"),
               QStringLiteral("Induced Voltage (Back-EMF)"), Overlay::Phases, false, back_emf_caption);
}

// Reads the same section as the induced voltage, under another key, and therefore shares its
// placeholder text.
void _plot_no_load_flux_linkage(GraphsPage& page) {
    phase_plot(page, page._get_bemf(), "back_emf", kNoBemf, "flux_linkages_Wb", QStringLiteral("Flux Linkage (Wb)"),
               QStringLiteral("No-Load Flux Linkage"), Overlay::Phases, false);
}

// Uses the same key as the no-load plot; the section alone decides that these are the on-load
// linkages.
void _plot_flux_linkage_on_load(GraphsPage& page) {
    phase_plot(page, page._get_torque(), "torque_ripple", kNoTorque, "flux_linkages_Wb",
               QStringLiteral("Flux Linkage (Wb)"), QString::fromUtf8("Flux Linkage \u2013 On Load"), Overlay::Phases,
               false);
}

// Draws a zero line and no slices. Its key is the one phase_plot tests for, so a section without
// phase currents ends in a placeholder of its own.
void _plot_phase_current_on_load(GraphsPage& page) {
    phase_plot(page, page._get_torque(), "torque_ripple", kNoTorque, "phase_currents_A",
               QStringLiteral("Phase Current (A)"), QString::fromUtf8("Phase Current \u2013 On Load"), Overlay::None,
               true);
}

// Cogging torque is the "torque_Nm" series of the back-EMF section; the torque-ripple section
// holds its on-load torque under the same key, so the two must not be swapped.
void _plot_cogging_torque(GraphsPage& page) {
    const Json* s = page._get_bemf();
    if (!s || s->empty()) return page._show_placeholder(kNoBemf);
    const Json& section = as_section(s, "back_emf");
    const std::vector<double> angles = number_list(member(&section, "angles_degrees"), "angles_degrees");
    const std::vector<double> torque = series(section, "torque_Nm", angles.size(), "angles_degrees");
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    ax.plot(angles, torque, curve(QColor("#d62728"), QStringLiteral("Cogging Torque")));
    zero_line(ax);
    ax.set_xlabel(kRotorPosition, kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Torque (Nm)"), kAxisLabelPt);
    _overlay_torque_slices(ax, section);
    show_caption(ax, marks_caption({{"Cogging torque", note_of(&section, "torque_Nm")}}));
    finish(page, ax, QStringLiteral("Cogging Torque"));
}

void _plot_torque_ripple(GraphsPage& page) {
    const Json* s = page._get_torque();
    if (!s || s->empty()) return page._show_placeholder(kNoTorque);
    const Json& section = as_section(s, "torque_ripple");
    const std::vector<double> angles = number_list(member(&section, "angles_degrees"), "angles_degrees");
    const std::vector<double> torque = series(section, "torque_Nm", angles.size(), "angles_degrees");
    page.canvas->clear();
    plot::Axes& ax = *page.canvas->axes;
    // An empty series has no mean, so the mean line is left out and the rest of the plot is still
    // drawn.
    if (!torque.empty()) {
        const double mean = waveform::period_mean(torque, "the torque");
        plot::LineStyle m;
        m.color = QColor("#7f7f7f");
        m.width_pt = 1.1;
        m.style = QStringLiteral("--");
        m.label = qs("Mean: " + infra::format_fixed(mean, 2) + " Nm");
        ax.axhline(mean, m);
    }
    ax.plot(angles, torque, curve(QColor("#e377c2"), QStringLiteral("Torque")));
    ax.set_xlabel(kRotorPosition, kAxisLabelPt);
    ax.set_ylabel(QStringLiteral("Torque (Nm)"), kAxisLabelPt);
    _overlay_torque_slices(ax, section);
    const Json* stats = member(&section, "torque_statistics");
    // The statistics may be absent. average_torque_note takes a reference, so the pointer is
    // tested before it is dereferenced, and an empty note stands in; note_of takes the pointer as
    // it is.
    show_caption(ax, marks_caption({{"Mean torque", stats ? ::pmsm::average_torque_note(*stats) : std::string()},
                                    {"Torque ripple", note_of(stats, "ripple_percent")}}));
    finish(page, ax, QStringLiteral("Torque Ripple (On Load)"));
}

// No-load density comes from the back-EMF section under "Bn_NL"; the on-load plot below pairs the
// torque-ripple section with "Bn_L".
void _plot_br_no_load(GraphsPage& page) {
    bn_plot(page, page._get_bemf(), "back_emf", kNoBemf, "Bn_NL", QColor("#9467bd"), QStringLiteral("Bn No Load"),
            QString::fromUtf8("Normal Air-Gap Flux Density \u2013 No Load (Bn_NL)"));
}

void _plot_br_on_load(GraphsPage& page) {
    bn_plot(page, page._get_torque(), "torque_ripple", kNoTorque, "Bn_L", QColor("#17becf"), QStringLiteral("Bn On Load"),
            QString::fromUtf8("Normal Air-Gap Flux Density \u2013 On Load (Bn_L)"));
}

}  // namespace graphs::pmsm
