/*
 * Puts a note beside each figure that a study's step count does not resolve, and builds the
 * sentences that report it. The two record functions take the notes from the rules in
 * study_marks.hpp, write them through put_note into the matching sections and return the warning
 * lines for the caller to print. The note functions work the other way: they read a marked record
 * back and add a second figure, from the d-q flux linkages or the fundamental. Numbers stay in the
 * record beside their notes, and the first note on a key is kept.
 */
#include "core/pmsm/study_record_marks.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/infra/text_form.hpp"
#include "core/pmsm/losses/record_values.hpp"

namespace pmsm {

namespace {

// An "error" member counts as a failure whatever it holds, so no note lands beside figures that a
// failed section may lack.
bool usable_section(const Json& s) { return s.is_object() && !s.empty() && !s.contains("error"); }

// Four decimals, a rounding's "-0.0000" as "0.0000".
std::string four(double x) { return infra::format_fixed(std::fabs(x) < 5e-5 ? 0.0 : x, 4); }

// A subject after the first of a sentence: "Torque ripple" as "torque ripple", "THD" as it is.
std::string in_sentence(std::string subject) {
    // The second letter tells a word from an abbreviation: "Mean" is lowered, while "THD" and a
    // single letter stay. The casts are needed because these functions are undefined for a
    // negative char, which a UTF-8 byte is where char is signed.
    if (subject.size() > 1 && std::isupper(static_cast<unsigned char>(subject[0])) &&
        std::islower(static_cast<unsigned char>(subject[1])))
        subject[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(subject[0])));
    return subject;
}

}  // namespace

std::string said_note(const std::string& subject, const std::string& note) {
    // rfind from position 0 tests the prefix alone. An empty note fails the test and comes back
    // empty, even with a subject.
    if (note.rfind("not resolved", 0) == 0) return subject.empty() ? note : subject + " " + note;
    std::string out = note;
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out;
}

std::string said_marks(const std::vector<std::pair<std::string, std::string>>& marks, const std::string& separator) {
    std::vector<std::pair<std::string, std::string>> lines;  // subjects, note
    for (const auto& [subject, note] : marks) {
        if (note.empty()) continue;
        // The linear search keeps the lines in order of first appearance. Mean torque with note A,
        // THD with B and Torque ripple with A give "Mean torque and torque ripple A", then "THD
        // B".
        auto same = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.second == note; });
        if (same == lines.end())
            lines.emplace_back(subject, note);
        else
            same->first += " and " + in_sentence(subject);
    }
    std::string out;
    for (const auto& [subjects, note] : lines) out += (out.empty() ? "" : separator) + said_note(subjects, note);
    return out;
}

namespace {

std::string with_figure(std::string note, const Json& record, const char* key, const char* before, const char* after) {
    // An unmarked figure returns here, so the second figure is not shown for it even when the
    // record holds one.
    if (note.empty() || !record.is_object()) return note;
    const auto it = record.find(key);
    if (it != record.end() && it->is_number())
        note += std::string("; ") + before + four(it->get<double>()) + after;
    return note;
}

}  // namespace

std::string average_torque_note(const Json& stats) {
    return with_figure(not_resolved_of(stats, "average_Nm"), stats, "average_dq_Nm", "",
                       " N\u00b7m from the d-q flux linkages");
}

std::string back_emf_rms_note(const Json& metrics) {
    return with_figure(not_resolved_of(metrics, "RMS_V"), metrics, "fundamental_RMS_V", "its fundamental ", " V RMS");
}

void put_note(Json& record, const std::string& key, const std::string& note) {
    if (note.empty() || !record.is_object()) return;
    if (!not_resolved_of(record, key).empty()) return;
    record["not_resolved"][key] = note;
}

bool mark_stator_iron(Json& core, const std::string& note) {
    if (note.empty() || !usable_section(core) || !core.contains("stator_core_loss_W")) return false;
    const bool detailed = core.contains("stator_detail") && core["stator_detail"].is_object();
    // A detail record without num_elements reads as 0 and stops the marking too; a section with no
    // detail record at all is still marked.
    if (detailed && core["stator_detail"].value("num_elements", 0) == 0) return false;
    // The detail first: a note added to the section moves its members.
    if (detailed)
        for (const char* key : {"total_core_loss_W", "per_step_loss_W"}) put_note(core["stator_detail"], key, note);
    for (const char* key : {"stator_core_loss_W", "per_step_stator_loss_W", "total_core_loss_W", "per_step_total_loss_W"})
        put_note(core, key, note);
    // True says that the section was fit for marking, even if each key already had a note, so the
    // caller still writes its warning line.
    return true;
}

std::vector<std::string> mark_bemf_record(Json& record, const StudyOrders& o, const StudyGrid& g, long long steps,
                                          const std::map<std::string, double>& fundamentals) {
    const StudyMarks m = bemf_marks(o, g, steps);
    const long long places = g.places(steps);
    std::vector<std::string> lines;
    if (Json* analysis = record.contains("back_emf_analysis") ? &record["back_emf_analysis"] : nullptr;
        analysis && analysis->is_object() && !analysis->empty()) {
        std::string fundamental_said;
        for (auto& [phase, metrics] : analysis->items()) {
            if (!metrics.is_object()) continue;
            put_note(metrics, "RMS_V", m.emf_rms);
            for (const char* key : {"Max_V", "Peak_to_Peak_V", "THD_percent"}) put_note(metrics, key, m.emf_shape);
            const auto f = fundamentals.find(phase);
            // This needs a marked RMS and a fundamental that holds at the same steps. Each phase
            // stores its own value, while the warning line quotes the first phase found.
            if (!m.emf_rms.empty() && m.emf_fundamental.empty() && f != fundamentals.end()) {
                metrics["fundamental_RMS_V"] = f->second;
                if (fundamental_said.empty())
                    fundamental_said = "; " + phase + "'s fundamental is " + infra::format_fixed(f->second, 4) + " V RMS";
            }
        }
        // The RMS holds the first slot harmonics beside the fundamental: where the
        // fundamental is resolved, those are what it misses.
        if (!m.emf_rms.empty())
            lines.push_back("Back-EMF RMS " + m.emf_rms + ": " +
                            (m.emf_fundamental.empty() ? shape_reason(o, places, "its")
                                                       : back_emf_fundamental_reason(o, places)) +
                            fundamental_said + ".");
        if (!m.emf_shape.empty())
            lines.push_back("Back-EMF THD, maximum and peak-to-peak " + m.emf_shape + ": " +
                            shape_reason(o, places, "its", kThdSlotRanks) + ".");
    }
    // The analysis pointer is out of scope by now, and has to be: adding not_resolved to the
    // record can move its sections. The core loss is looked up afresh below for the same reason.
    put_note(record, "torque_Nm", m.cogging);
    if (record.contains("core_loss_NL") && mark_stator_iron(record["core_loss_NL"], m.stator_iron))
        lines.push_back("Stator iron loss " + m.stator_iron + ": " +
                        shape_reason(o, g.stator_places(steps), "the stator field's") + ".");
    return lines;
}

std::vector<std::string> mark_ripple_record(Json& record, const StudyOrders& o, const StudyGrid& g, long long steps,
                                            std::optional<double> dq_mean) {
    const StudyMarks m = ripple_marks(o, g, steps);
    // The reasons speak of places and the notes of steps: with on_load set, 11 steps are 10
    // places.
    const long long places = g.places(steps);
    std::vector<std::string> lines;
    if (Json* stats = record.contains("torque_statistics") ? &record["torque_statistics"] : nullptr;
        stats && stats->is_object()) {
        put_note(*stats, "average_Nm", m.average);
        for (const char* key : {"maximum_Nm", "minimum_Nm", "ripple_percent"}) put_note(*stats, key, m.ripple);
        if (!m.average.empty()) {
            std::string line = "Mean torque " + m.average + ": " + mean_torque_reason(o, places);
            // The d-q mean enters the record only beside a marked average, where
            // average_torque_note finds it later.
            if (dq_mean) {
                (*stats)["average_dq_Nm"] = *dq_mean;
                line += "; the d-q flux linkages give " + four(*dq_mean) + " N\u00b7m";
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
