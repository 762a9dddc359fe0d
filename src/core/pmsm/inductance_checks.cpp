/*
 * Looks for average d- and q-axis inductances that cannot be right and records the reasons in
 * words beside them. mark_inductance_doubts visits the torque-ripple and back-EMF records; for
 * each, inductance_notes tests an axis for its sign and then against second estimates taken from
 * the same results. Absent values and records that carry an error are passed over, so missing data
 * raises no doubt. The inductances themselves stay unchanged.
 */
#include "core/pmsm/inductance_checks.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "core/infra/text_form.hpp"

namespace pmsm {

namespace {

// Text, null, NaN and infinity all count as absent, so callers compare finite numbers only.
std::optional<double> number_at(const Json& map, const char* key) {
    if (!map.is_object()) return std::nullopt;
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    return std::isfinite(v) ? std::optional(v) : std::nullopt;
}

// An error entry that is null or blank text still leaves the record usable; any other error value,
// even one that is not text, rules it out.
bool usable(const Json& record) {
    if (!record.is_object() || record.empty()) return false;
    const auto e = record.find("error");
    return e == record.end() || e->is_null() || (e->is_string() && e->get_ref<const std::string&>().empty());
}

std::string mh(double henry) { return infra::format_fixed(henry * 1e3, 3) + " mH"; }

// The smallest share of the current amplitude the axis carries over the run's steps, where
// the record keeps its d-q currents.
std::optional<double> axis_share(const Json& record, const char* axis) {
    const auto d = record.find("id_A"), q = record.find("iq_A");
    if (d == record.end() || q == record.end() || !d->is_array() || !q->is_array() || d->size() != q->size() ||
        d->empty())
        return std::nullopt;
    // Steps without current are skipped, so a run with none at all gives 1. For steps (id, iq) of
    // (-3, 4) and (-4, 3) the d-axis shares are 0.6 and 0.8, and 0.6 is returned.
    double least = 1.0;
    for (std::size_t k = 0; k < d->size(); ++k) {
        if (!(*d)[k].is_number() || !(*q)[k].is_number()) return std::nullopt;
        const double id = (*d)[k].get<double>(), iq = (*q)[k].get<double>(), amp = std::hypot(id, iq);
        if (amp > 0) least = std::min(least, std::fabs(std::string(axis) == "d" ? id : iq) / amp);
    }
    return least;
}

struct Second {
    double Ld, Lq;
    std::string what;
};

// The run's second estimates of the machine's inductances, besides `record` itself.
std::vector<Second> second_estimates(const Json& record, const Json& results) {
    std::vector<Second> out;
    const Json& axes = results.is_object() && results.contains("rotor_axes") ? results["rotor_axes"] : Json();
    if (const auto ld = number_at(axes, "Ld_test_H"), lq = number_at(axes, "Lq_test_H"); ld && lq && usable(axes))
        out.push_back({*ld, *lq, "the test inductances the rotor's axes were found with (" +
                                     infra::format_real(number_at(axes, "test_current_A").value_or(0)) + " A)"});
    const Json& bemf = results.is_object() && results.contains("back_emf") ? results["back_emf"] : Json();
    const Json& noload = bemf.is_object() && bemf.contains("inductance") ? bemf["inductance"] : Json();
    if (&noload != &record && usable(noload))
        if (const auto ld = number_at(noload, "Ld_avg_H"), lq = number_at(noload, "Lq_avg_H"); ld && lq)
            out.push_back({*ld, *lq, "the no-load incremental inductance of the back-EMF study"});
    return out;
}

}  // namespace

Json inductance_notes(const Json& record, const Json& results) {
    Json notes = Json::array();
    if (!usable(record)) return notes;
    const std::string type = record.contains("type") && record["type"].is_string() ? record["type"].get<std::string>() : "";
    // True unless the type text starts with "Incremental", so a record without a type is treated
    // as flux over current. Only for that quotient does the axis's share of the current matter,
    // because a small divisor magnifies flux caused by the other axis.
    const bool apparent = type.rfind("Incremental", 0) != 0;
    const std::vector<Second> seconds = second_estimates(record, results);
    for (const auto& [key, axis] : {std::pair{"Ld_avg_H", "d"}, std::pair{"Lq_avg_H", "q"}}) {
        const std::optional<double> L = number_at(record, key);
        if (!L) continue;
        const std::string name = std::string("L") + axis;
        const std::optional<double> share = apparent ? axis_share(record, axis) : std::nullopt;
        const std::string current_word =
            share ? " The " + std::string(axis) + "-axis current is " + infra::format_fixed(100 * *share, 1) +
                        " % of the current here, so the flux the other axis's current draws across this axis "
                        "weighs on the quotient."
                  : std::string();
        if (*L <= 0) {
            notes.push_back(name + " is " + mh(*L) + ", not positive: not an inductance of this machine." +
                            (apparent ? current_word
                                      : " The flux linkage along the run falls as the current rises (saturation "
                                        "or slotting outweighs the slope)."));
            // A value of zero or less gets this note alone; the ratio below needs two positive
            // numbers.
            continue;
        }
        for (const Second& s : seconds) {
            const double other = std::string(axis) == "d" ? s.Ld : s.Lq;
            if (!(other > 0)) continue;
            // Larger over smaller, so the order of the two does not matter: 2 mH against 8 mH and
            // 8 mH against 2 mH both give 4.
            const double ratio = *L > other ? *L / other : other / *L;
            if (ratio <= kInductanceApart) continue;
            notes.push_back(name + " " + mh(*L) + " and the " + mh(other) + " of " + s.what + " are " +
                            infra::format_fixed(ratio, 1) +
                            " times apart: saturation keeps the two within about three times, so one of them is not "
                            "this machine's figure." + current_word);
            // One disagreement is enough, so an axis adds at most one note and a record at most
            // two.
            break;
        }
    }
    return notes;
}

void mark_inductance_doubts(Json& results) {
    if (!results.is_object()) return;
    for (const char* study : {"torque_ripple", "back_emf"}) {
        // Presence is tested before indexing because operator[] on a mutable object would insert a
        // null entry for a study that was not run.
        if (!results.contains(study) || !results[study].is_object()) continue;
        Json& section = results[study];
        if (!section.contains("inductance")) continue;
        Json& record = section["inductance"];
        const Json notes = inductance_notes(record, results);
        // Reached only for an object: inductance_notes returns an empty array for a record of
        // another kind, so the key is not written into one.
        if (!notes.empty()) record["notes"] = notes;
    }
}

}  // namespace pmsm
