#include "core/pmsm/study_record_marks.hpp"

#include "core/infra/text_form.hpp"
#include "core/pmsm/losses/record_values.hpp"

namespace pmsm {

namespace {

bool usable_section(const Json& s) { return s.is_object() && !s.empty() && !s.contains("error"); }

}  // namespace

void put_note(Json& record, const std::string& key, const std::string& note) {
    if (note.empty() || !record.is_object()) return;
    if (!not_resolved_of(record, key).empty()) return;
    record["not_resolved"][key] = note;
}

bool mark_stator_iron(Json& core, const std::string& note) {
    if (note.empty() || !usable_section(core) || !core.contains("stator_core_loss_W")) return false;
    Json* detail = core.contains("stator_detail") && core["stator_detail"].is_object() ? &core["stator_detail"] : nullptr;
    if (detail && detail->value("num_elements", 0) == 0) return false;
    for (const char* key : {"stator_core_loss_W", "per_step_stator_loss_W", "total_core_loss_W", "per_step_total_loss_W"})
        put_note(core, key, note);
    if (detail)
        for (const char* key : {"total_core_loss_W", "per_step_loss_W"}) put_note(*detail, key, note);
    return true;
}

std::vector<std::string> mark_bemf_record(Json& record, const StudyOrders& o, const StudyGrid& g, long long steps) {
    const StudyMarks m = bemf_marks(o, g, steps);
    const long long places = g.places(steps);
    std::vector<std::string> lines;
    if (Json* analysis = record.contains("back_emf_analysis") ? &record["back_emf_analysis"] : nullptr;
        analysis && analysis->is_object()) {
        for (auto& [phase, metrics] : analysis->items()) {
            if (!metrics.is_object()) continue;
            put_note(metrics, "RMS_V", m.emf_rms);
            for (const char* key : {"Max_V", "Peak_to_Peak_V", "THD_percent"}) put_note(metrics, key, m.emf_shape);
        }
        if (!m.emf_rms.empty()) lines.push_back("Back-EMF RMS " + m.emf_rms + ": " + back_emf_rms_reason(o, places) + ".");
        if (!m.emf_shape.empty())
            lines.push_back("Back-EMF THD, maximum and peak-to-peak " + m.emf_shape + ": " +
                            shape_reason(o, places, "its") + ".");
    }
    put_note(record, "torque_Nm", m.cogging);
    if (record.contains("core_loss_NL") && mark_stator_iron(record["core_loss_NL"], m.stator_iron))
        lines.push_back("Stator iron loss " + m.stator_iron + ": " +
                        shape_reason(o, g.stator_places(steps), "the stator field's") + ".");
    return lines;
}

std::vector<std::string> mark_ripple_record(Json& record, const StudyOrders& o, const StudyGrid& g, long long steps,
                                            std::optional<double> dq_mean) {
    const StudyMarks m = ripple_marks(o, g, steps);
    const long long places = g.places(steps);
    std::vector<std::string> lines;
    if (Json* stats = record.contains("torque_statistics") ? &record["torque_statistics"] : nullptr;
        stats && stats->is_object()) {
        put_note(*stats, "average_Nm", m.average);
        for (const char* key : {"maximum_Nm", "minimum_Nm", "ripple_percent"}) put_note(*stats, key, m.ripple);
        if (!m.average.empty()) {
            std::string line = "Mean torque " + m.average + ": " + mean_torque_reason(o, places);
            if (dq_mean) {
                (*stats)["average_dq_Nm"] = *dq_mean;
                line += "; the d-q flux linkages give " + infra::format_fixed(*dq_mean, 4) + " N\u00b7m";
            }
            lines.push_back(line + ".");
        }
        if (!m.ripple.empty())
            lines.push_back("Torque ripple, maximum and minimum " + m.ripple + ": " + torque_ripple_reason(o, places) + ".");
    }
    if (record.contains("core_loss_L") && mark_stator_iron(record["core_loss_L"], m.stator_iron))
        lines.push_back("Stator iron loss " + m.stator_iron + ": " +
                        shape_reason(o, g.stator_places(steps), "the stator field's") + ".");
    if (Json* cu = record.contains("copper_loss") ? &record["copper_loss"] : nullptr;
        cu && usable_section(*cu) && cu->contains("per_phase_avg_copper_loss_W") && !m.phase_copper.empty()) {
        put_note(*cu, "per_phase_avg_copper_loss_W", m.phase_copper);
        lines.push_back("Per-phase copper loss " + m.phase_copper + ": " + phase_copper_reason(places) + ".");
    }
    return lines;
}

}  // namespace pmsm
