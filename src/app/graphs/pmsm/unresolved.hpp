#pragma once
// A loss the run could not resolve on the rotor side is stored as null with a note naming
// the step count that resolves it; the graphs leave such a loss out and say why, in the
// record's own words.
#include <QString>
#include <initializer_list>
#include <string>
#include <utility>

#include "app/graphs/pmsm/map_math.hpp"
#include "core/infra/json/json.hpp"

namespace plot {
class Axes;
}

namespace graphs::pmsm {

// record["not_resolved"][key], empty when the record marks none.
std::string note_of(const Json* record, const char* key);
// A note as a sentence of its own: one that begins "not resolved" gets `subject` before it,
// any other its first letter capitalised.
QString said(const char* subject, const std::string& note);
// The caption of a per-step loss plot: one line when the rotor iron and magnet loss carry
// the same note, a line for each otherwise; empty when neither carries one.
QString rotor_side_caption(const std::string& rotor_iron_note, const std::string& magnet_note);
// The caption of a study's curve from the notes of the figures it shows, each said after its
// subject, subjects of one note together ("Mean torque and torque ripple not resolved at …");
// empty when none carries one.
QString marks_caption(std::initializer_list<std::pair<const char*, std::string>> marks);
// The note of the first of the map's `keys` that carries one, said as a caption (a magnet
// grid's note is about the whole rotor side); empty when none does.
QString map_caption(const EffMapAxes& axes, std::initializer_list<const char*> keys);
// What the map's iron and magnet loss come from (the record's "loss_coverage"), as a
// sentence; empty when the record does not say.
QString coverage_caption(const EffMapAxes& axes);
// The caption line of a graph under its title.
void show_caption(plot::Axes& ax, const QString& caption);
// A total that lacks what the caption names says so in its label.
QString total_label(const QString& label, const QString& caption);

}  // namespace graphs::pmsm
