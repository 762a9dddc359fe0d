/*
 * Turns the notes of a results section into the caption texts of the plots. An empty string means
 * nothing to report all the way through: note_of gives one without a record, the caption builders
 * pass it on as an empty caption, and show_caption then leaves the axes alone.
 */
#include "app/graphs/pmsm/unresolved.hpp"

#include <QColor>
#include <vector>

#include "app/graphs/pmsm/recipe.hpp"
#include "app/shell/theme.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/study_record_marks.hpp"
#include "fem/text/excerpt.hpp"

namespace graphs::pmsm {

// A note of the results file reaches a caption by its excerpt.
std::string note_of(const Json* record, const char* key) {
    // The leading :: is needed, since inside this namespace a plain pmsm would mean graphs::pmsm.
    return record ? fem::text::note_excerpt(::pmsm::not_resolved_of(*record, key)) : "";
}

QString said(const char* subject, const std::string& note) {
    return QString::fromStdString(::pmsm::said_note(subject, note));
}

QString rotor_side_caption(const std::string& rotor_iron_note, const std::string& magnet_note) {
    // One shared note is said once for both parts; two different notes give two lines, and a
    // single note gives one.
    if (!rotor_iron_note.empty() && rotor_iron_note == magnet_note) return said("Rotor iron and magnet loss", magnet_note);
    QStringList lines;
    if (!rotor_iron_note.empty()) lines << said("Rotor iron loss", rotor_iron_note);
    if (!magnet_note.empty()) lines << said("Magnet loss", magnet_note);
    return lines.join('\n');
}

QString marks_caption(std::initializer_list<std::pair<const char*, std::string>> marks) {
    std::vector<std::pair<std::string, std::string>> list;
    for (const auto& [subject, note] : marks) list.emplace_back(subject, fem::text::note_excerpt(note));
    return QString::fromStdString(::pmsm::said_marks(list, "\n"));
}

QString map_caption(const EffMapAxes& axes, std::initializer_list<const char*> keys) {
    // The first key with a note decides the caption and later keys are not looked at, so their
    // order in the list is their priority.
    for (const char* key : keys)
        if (const std::string note = note_of(axes.section, key); !note.empty())
            return said("Rotor iron and magnet loss", note);
    return {};
}

QString coverage_caption(const EffMapAxes& axes) {
    const Json* v = member(axes.section, "loss_coverage");
    // A value that is not a string counts as no coverage text; it does not stop the map from being
    // drawn.
    if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) return {};
    return said("", fem::text::note_excerpt(v->get_ref<const std::string&>()));
}

void show_caption(plot::Axes& ax, const QString& caption) {
    if (!caption.isEmpty()) ax.set_caption(caption, kLegendPt, QColor(QString::fromStdString(theme::text_colour("#a04000"))));
}

QString total_label(const QString& label, const QString& caption) {
    // The caption serves only as a flag here: any text in it marks the total as lacking the rotor
    // side.
    return caption.isEmpty() ? label : label + QStringLiteral(" (rotor side left out)");
}

}  // namespace graphs::pmsm
