/*
 * Turns what the solved table points say about their losses into text in the map's record.
 * note_map_losses scans the points once, writes the stator iron note, then the rotor fit notes
 * from rotor_fit_misses, and last the coverage sentence. The notes share the record's
 * "not_resolved" object, one string per figure, so the order of the calls is the order of the
 * text. slotting_note stands apart: it returns its text and leaves the record alone.
 */
#include "core/pmsm/effmap/loss_notes.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "core/infra/text_form.hpp"
#include "core/inputs/run_inputs.hpp"
#include "core/pmsm/effmap/lut_point.hpp"
#include "core/pmsm/effmap/sweep_plan.hpp"
#include "core/pmsm/effmap/rotor_sweeps.hpp"
#include "core/pmsm/engine_setup.hpp"
#include "core/pmsm/losses/record_values.hpp"
#include "core/pmsm/losses/stator_symmetry.hpp"

namespace pmsm {

namespace {

// The rotor sweeps the map's tables were built with.
RotorSweepPlan rotor_sweep_plan_of(const EffMapTables& t) {
    // Only these fields are filled and the rest keep their defaults. If rotor_sweep_plan comes to
    // read another one, copy it here too, or the notes will describe other sweeps than the map was
    // built with.
    EffMapContext ctx;
    ctx.all_data = t.all_data;
    ctx.I_max = t.I_max;
    ctx.NumPoles = t.NumPoles;
    ctx.core_loss_enabled = t.core_loss_enabled;
    ctx.magnet_loss_enabled = t.magnet_loss_enabled;
    return rotor_sweep_plan(ctx);
}

// `note` after the record's note on `key`, or as it.
void append_note(Json& record, const char* key, const std::string& note) {
    // operator[] creates the "not_resolved" object and the key on first use; a slot that holds no
    // string is overwritten, a string is extended after "; ".
    Json& slot = record["not_resolved"][key];
    slot = slot.is_string() ? Json(slot.get<std::string>() + "; " + note) : Json(note);
}

// The notes of the rotor-side losses whose quadratic misses a held-out sweep.
void note_rotor_fit(Json& record, const Json& misses, const FitShareOfTotal& share_of_total) {
    // of_figure is the miss as a share of the loss's own figure, of_total as a share of a cell's
    // total loss. The magnet loss is alone in its figure, so its 1.0 passes the threshold every
    // time.
    struct Loss {
        const char *key, *name, *figure;
        double of_figure, of_total;
    };
    const Loss losses[] = {
        {kRotorIronFit, "rotor iron loss", "P_core_W", share_of_total.rotor_iron_of_iron, share_of_total.rotor_iron},
        {kMagnetFit, "magnet loss", "P_mag_W", 1.0, share_of_total.magnet}};
    for (const Loss& l : losses) {
        const auto it = misses.find(l.key);
        if (it == misses.end() || !it->is_object()) continue;
        const std::string currents = "I_d " + infra::format_fixed(real_or(*it, "I_d_A", 0.0), 1) + " A, I_q " +
                                     infra::format_fixed(real_or(*it, "I_q_A", 0.0), 1) + " A";
        const std::string share = " (at most " + infra::format_fixed(100.0 * l.of_total, 2) + " % of a cell's total loss)";
        // A fit that dips below zero is worded first and gives no percentage of its own. Otherwise
        // a miss of 0.12 with held_out 0.3 reads "off by about 12 %" and "misses it by 30 %".
        const std::string note =
            it->value("below_zero", false)
                ? std::string(l.name) + " between the rotor sweeps below zero at " + currents +
                      ", where the map takes it as 0 W" + share
                : std::string(l.name) + " between the rotor sweeps off by about " +
                      infra::format_fixed(100.0 * real_or(*it, "miss", 0.0), 0) + " %: fitted without the sweep at " +
                      currents + ", the quadratic misses it by " +
                      infra::format_fixed(100.0 * real_or(*it, "held_out", 0.0), 0) + " %" + share;
        // The two thresholds are tested apart: a rotor iron share of 0.03 of the iron loss but
        // 0.005 of the total puts the note on P_core_W only.
        if (l.of_figure > kFitShareOfTotal) append_note(record, l.figure, note);
        if (l.of_total > kFitShareOfTotal)
            for (const char* key : {"P_loss_W", "efficiency_pct"}) append_note(record, key, note);
        std::string line = note;
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values other than EOF.
        line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
        print_line("  " + line + ".");
    }
}

}  // namespace

Json rotor_fit_misses(const EffMapTables& t) {
    Json out = Json::object();
    // Keeps the largest miss per loss over all points, together with the currents stored beside
    // it. The comparison is strict, so of equal misses the first point's stays.
    for (const Json& pt : t.lut)
        if (const auto it = pt.find(kRotorFitMisses); it != pt.end() && it->is_object())
            for (const auto& [loss, miss] : it->items())
                if (!out.contains(loss) || real_or(miss, "miss", 0.0) > real_or(out[loss], "miss", 0.0)) out[loss] = miss;
    return out;
}

void note_map_losses(Json& record, const EffMapTables& t, const FitShareOfTotal& share_of_total) {
    std::string stator_note;
    bool rotor_left_out = false;
    long long sweeps_failed = 0;
    // One pass gathers three things: the first stator note found, whether any point left the rotor
    // side out, and the largest count of failed sweeps. The maximum is taken, not the sum, so that
    // a count repeated on many points is not multiplied.
    for (const Json& pt : t.lut) {
        if (const auto it = pt.find(kStatorNotResolved); stator_note.empty() && it != pt.end() && it->is_string())
            stator_note = it->get<std::string>();
        rotor_left_out = rotor_left_out || pt.contains(kRotorSideNotResolved);
        if (const auto it = pt.find(kRotorSweepsFailed); it != pt.end() && it->is_number())
            sweeps_failed = std::max(sweeps_failed, it->get<long long>());
    }
    if (!stator_note.empty()) {
        const std::string note = "stator iron loss " + stator_note;
        for (const char* key : {"P_core_W", "P_loss_W", "efficiency_pct"}) append_note(record, key, note);
        print_line("  Stator iron loss " + stator_note + ".");
    }
    note_rotor_fit(record, rotor_fit_misses(t), share_of_total);
    // An empty table has nothing to cover, so the record then gets no "loss_coverage".
    if (t.lut.empty()) return;
    std::string coverage;
    if (t.core_loss_enabled) {
        // Each solved step is read at `fold` places: 5 steps with a fold of 3 give 15 places of
        // the electrical period.
        const int fold = field_symmetry(t.all_data, t.NumPoles).fold;
        coverage = "stator iron loss over " + std::to_string(t.n_rotor * fold) + " places of the electrical period (" +
                   std::to_string(t.n_rotor) + " rotor sweep steps" +
                   (fold > 1 ? ", each read at " + std::to_string(fold) + " through the motor's symmetry)" : ")");
    }
    // A single point without its rotor side drops this part, as the sentence speaks for the whole
    // map. With 9 sweeps planned and 2 failed it reads "7 of 9 rotor sweeps".
    if (const RotorSweepPlan plan = rotor_sweep_plan_of(t); !plan.currents.empty() && !rotor_left_out) {
        const auto n = static_cast<long long>(plan.currents.size());
        coverage += std::string(coverage.empty() ? "" : "; ") + "rotor iron and magnet loss from " +
                    (sweeps_failed > 0 ? std::to_string(n - sweeps_failed) + " of " : std::string()) + std::to_string(n) +
                    " rotor sweeps of " + std::to_string(plan.places) + " places" +
                    (sweeps_failed > 0 ? " (the others failed)" : "") +
                    ", taken between them by a quadratic in the d-q currents";
    }
    if (!coverage.empty()) record["loss_coverage"] = coverage;
}

std::string slotting_note(const EffMapTables& t) {
    // Stays true only when sweeps were planned, the table has points and none of them lacks its
    // rotor side; a note carried by a point is returned at once and ends the search.
    bool measured = !rotor_sweep_plan_of(t).currents.empty() && !t.lut.empty();
    for (const Json& pt : t.lut) {
        if (const auto it = pt.find(kSlottingNotResolved); it != pt.end() && it->is_string()) return it->get<std::string>();
        // Sweeps that all failed measured nothing.
        measured = measured && !pt.contains(kRotorSideNotResolved);
    }
    // The sweeps ran and no point carries a note, so the empty answer is a measured one; the
    // estimate from the step count below serves only when nothing was measured.
    if (measured) return {};
    return slotting_not_resolved(t.all_data, static_cast<int>(t.n_rotor), t.NumPoles,
                                 static_cast<int>(inputs::kMostRotorSweepSteps));
}

}  // namespace pmsm
