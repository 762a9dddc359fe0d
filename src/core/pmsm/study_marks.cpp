/*
 * Decides which results a number of solved places in the electrical period can support, and words
 * the reason when it cannot. study_orders turns phases, slots and poles into electrical harmonic
 * orders, and the *_resolved tests check whether those orders fall on the wanted one or exceed
 * what the places hold. bemf_marks and ripple_marks run the tests through count_note, where an
 * empty string means resolved. Several *_reason functions repeat the arithmetic of their test, so
 * the two must be changed together.
 */
#include "core/pmsm/study_marks.hpp"

#include <algorithm>
#include <numeric>

#include "core/infra/text_form.hpp"
#include "core/modelprep/readers.hpp"
#include "core/modelprep/time_stepping.hpp"
#include "core/pmsm/losses/period_history.hpp"

namespace pmsm {

// Orders are counted per electrical period, hence the division by the pole pairs: 36 slots and 4
// poles give lcm(36, 4)/2 = 18, and 12 slots with 10 poles give 60/5 = 12. Without a usable slot
// count the slot fields keep their initial values.
StudyOrders study_orders(const Json& all_data, std::int64_t NumPoles, bool sine_currents) {
    StudyOrders o;
    const long long p = std::max<std::int64_t>(1, NumPoles / 2);
    o.pole_pairs = static_cast<int>(p);
    o.phases = static_cast<int>(std::max<std::size_t>(1, modelprep::phase_list(all_data).size()));
    const std::int64_t q = modelprep::_iget(all_data, "NumSlots", 0);
    if (q > 0 && q <= 100000) o.slot_count = static_cast<int>(q);
    if (q > 0 && q <= 100000) o.slotting = static_cast<int>(std::lcm<long long>(q, 2 * p) / p);
    if (sine_currents) {
        const long long g = field_orders(all_data, true, true).rotor;
        // The rotor's field order in torque periods per electrical period: g = 12 with p = 2 gives
        // lcm(12, 4)/2 = 6. With other currents the field stays unset and its users take at least
        // 1.
        o.ripple = static_cast<int>(std::lcm(g, 2 * p) / p);
    }
    return o;
}

// A harmonic that is a multiple of the number of places has the same value at each of them and so
// adds to the mean. For 3 phases, 6 places fail on harmonic 6; with a slotting order of 18, 9
// places fail on 18.
bool mean_torque_resolved(const StudyOrders& o, long long places) {
    if (places < 1) return false;
    for (long long k = 1; k <= kWindingRanks; ++k)
        if (2LL * o.phases * k % places == 0) return false;
    if (o.slotting > 0)
        for (long long k = 1; k <= kSlotRanks; ++k)
            if (o.slotting * k % places == 0) return false;
    return true;
}

// More places do not always reach further. With a ripple order of 6, 10 places fall on 5 phases of
// the ripple period and reach 30, while 12 places fall on only 2 and reach 12.
bool torque_ripple_resolved(const StudyOrders& o, long long places) {
    if (!mean_torque_resolved(o, places)) return false;
    const long long r = std::max(1, o.ripple);
    // The places fall on places / gcd(places, r) even phases of the ripple period: as many
    // over r electrical orders.
    const long long reach = places / std::gcd(places, r) * r;
    const long long strongest = std::max<long long>(2LL * o.phases, o.slotting);
    const long long highest = std::max<long long>(2LL * o.phases * kWindingRanks, 1LL * o.slotting * kSlotRanks);
    // The first condition samples the strongest harmonic densely enough to catch its peaks, the
    // second keeps the highest one below half the reach.
    return reach >= kSamplesPerPeriod * strongest && reach > 2 * highest;
}

// Harmonic h appears in bin h mod places, and bins 1 and places − 1 both belong to the
// fundamental. So 4 places fail on harmonic 3, 6 on harmonic 5 and 8 on harmonic 7, while 5 and 7
// places pass.
bool back_emf_fundamental_resolved(const StudyOrders&, long long places) {
    if (places < 3) return false;
    for (const long long h : {3, 5, 7}) {
        const long long bin = h % places;
        if (bin == 1 || bin == places - 1) return false;
    }
    return true;
}

// Never below 7, so shape_resolved asks for at least 15 places even without slots. A slotting
// order of 18 gives 19 at one rank and 37 at two.
int shape_order(const StudyOrders& o, int slot_ranks) {
    return std::max(7, o.slotting > 0 ? slot_ranks * o.slotting + 1 : 0);
}

bool shape_resolved(const StudyOrders& o, long long places, int slot_ranks) {
    return places > 2LL * shape_order(o, slot_ranks);
}

bool cogging_resolved(const StudyOrders& o, long long places) {
    return o.slotting <= 0 || places >= 1LL * kSamplesPerPeriod * o.slotting;
}

// Squaring a sine gives a harmonic 2, which 1 or 2 places cannot tell from the mean.
bool phase_copper_resolved(long long places) { return places >= 3; }

// A count below 1 passes through unchanged, so that lcm does not turn it into a valid-looking
// number.
long long StudyGrid::stator_places(long long steps) const {
    const long long m = places(steps);
    return m < 1 ? m : std::lcm(m, static_cast<long long>(std::max(1, stator_fold)));
}

// Tries each count in turn because the tests are not monotonic: 5 places can pass where 6 fail.
// When nothing up to most_steps resolves, resolving_steps stays 0. The RotorSampling serves only
// to carry the two counts into the shared wording.
std::string count_note(long long steps, long long most_steps, const std::function<bool(long long)>& resolved) {
    if (resolved(steps)) return {};
    RotorSampling shown;
    shown.plan.steps = static_cast<int>(std::max<long long>(1, steps));
    shown.resolving_steps = 0;
    for (long long n = steps + 1; n <= most_steps; ++n)
        if (resolved(n)) {
            shown.resolving_steps = static_cast<int>(n);
            break;
        }
    return not_resolved_note(shown, 0, "steps", static_cast<int>(most_steps));
}

StudyMarks bemf_marks(const StudyOrders& o, const StudyGrid& g, long long steps) {
    StudyMarks m;
    const long long most = g.most_steps;
    m.emf_fundamental =
        count_note(steps, most, [&](long long n) { return back_emf_fundamental_resolved(o, g.places(n)); });
    // The RMS needs both tests: a clean fundamental and enough places for the harmonics that add
    // to it.
    m.emf_rms = count_note(steps, most, [&](long long n) {
        return back_emf_fundamental_resolved(o, g.places(n)) && shape_resolved(o, g.places(n));
    });
    m.emf_shape = count_note(steps, most, [&](long long n) { return shape_resolved(o, g.places(n), kThdSlotRanks); });
    m.cogging = count_note(steps, most, [&](long long n) { return cogging_resolved(o, g.places(n)); });
    // Uses stator_places, so the iron loss can be resolved at a step count where the EMF's shape
    // is not.
    m.stator_iron = count_note(steps, most, [&](long long n) { return shape_resolved(o, g.stator_places(n)); });
    return m;
}

StudyMarks ripple_marks(const StudyOrders& o, const StudyGrid& g, long long steps) {
    StudyMarks m;
    const long long most = g.most_steps;
    m.average = count_note(steps, most, [&](long long n) { return mean_torque_resolved(o, g.places(n)); });
    m.ripple = count_note(steps, most, [&](long long n) { return torque_ripple_resolved(o, g.places(n)); });
    m.stator_iron = count_note(steps, most, [&](long long n) { return shape_resolved(o, g.stator_places(n)); });
    m.phase_copper = count_note(steps, most, [&](long long n) { return phase_copper_resolved(g.places(n)); });
    return m;
}

namespace {

std::string str(long long v) { return std::to_string(v); }

// "the slotting's (36 slots, 4 poles)" or "the winding's (3 phases)" for an order the rule
// takes from either.
std::string whose(const StudyOrders& o, long long h) {
    // The slotting is tried first, so an order shared by both is put down to the slots: 18 with 3
    // phases and a slotting order of 18, though it is also the winding's third rank.
    if (o.slotting > 0 && h % o.slotting == 0 && h / o.slotting <= kSlotRanks)
        return "the slotting's of " + str(o.slot_count) + " slots and " + str(2LL * o.pole_pairs) + " poles";
    return "the " + str(o.phases) + "-phase winding's";
}

}  // namespace

std::string mean_torque_reason(const StudyOrders& o, long long places) {
    if (places < 1) return "no distinct place of the period is solved";
    long long first = 0;
    // Keeps the lowest harmonic that falls on the mean, whichever loop offers it. The early return
    // above also keeps the remainder from dividing by zero.
    auto take = [&](long long h) {
        if (h % places == 0 && (first == 0 || h < first)) first = h;
    };
    for (long long k = 1; k <= kWindingRanks; ++k) take(2LL * o.phases * k);
    if (o.slotting > 0)
        for (long long k = 1; k <= kSlotRanks; ++k) take(1LL * o.slotting * k);
    if (first == 0) return {};
    return "its " + str(places) + " places of the electrical period take the torque's harmonic " + str(first) + " (" +
           whose(o, first) + ") for its mean";
}

// Meant for counts that torque_ripple_resolved refuses: unlike mean_torque_reason it has no empty
// answer. The causes are tried in order: mean, highest harmonic, samples per period.
std::string torque_ripple_reason(const StudyOrders& o, long long places) {
    if (!mean_torque_resolved(o, places)) return "the mean they are read against is not";
    const long long r = std::max(1, o.ripple);
    const long long reach = places / std::gcd(places, r) * r;
    const long long strongest = std::max<long long>(2LL * o.phases, o.slotting);
    if (reach >= kSamplesPerPeriod * strongest) {
        const long long highest = std::max<long long>(2LL * o.phases * kWindingRanks, 1LL * o.slotting * kSlotRanks);
        return "the torque's harmonic " + str(highest) + " (" + whose(o, highest) + ") lies beyond what " +
               str(places) + " places of the electrical period hold";
    }
    // The closing figure is the places gained per period of the strongest harmonic: a reach of 30
    // against order 18 prints 1.7.
    return "the peaks need " + str(kSamplesPerPeriod) + " places a period of the torque's harmonic " + str(strongest) +
           " (" + whose(o, strongest) + "), and " + str(places) + " places of the electrical period give " +
           infra::format_fixed(static_cast<double>(reach) / static_cast<double>(strongest), 1);
}

std::string back_emf_fundamental_reason(const StudyOrders&, long long places) {
    if (places < 3) return str(places) + " places of the electrical period hold no fundamental beside the mean";
    for (const long long h : {3, 5, 7}) {
        const long long bin = h % places;
        if (bin == 1 || bin == places - 1)
            return "the flux linkage's harmonic " + str(h) + " falls on its fundamental at " + str(places) +
                   " places of the electrical period";
    }
    return {};
}

// (places − 1)/2 is the highest harmonic the places hold, so 10 places give 4. The text comes back
// even for a sufficient count, so the caller has to test first.
std::string shape_reason(const StudyOrders& o, long long places, const char* what, int slot_ranks) {
    const int h = shape_order(o, slot_ranks);
    return std::string(what) + " " + str(places) + " places of the electrical period hold harmonics up to " +
           str(std::max<long long>(0, (places - 1) / 2)) + ", short of harmonic " + str(h) +
           (o.slotting > 0 ? " (a slot harmonic of " + str(o.slot_count) + " slots and " + str(2LL * o.pole_pairs) + " poles)"
                           : std::string(" (of the magnets' field shape)"));
}

std::string phase_copper_reason(long long places) {
    return "the square of a phase current has its harmonic 2 on the mean at " + str(places) +
           " places of the electrical period";
}

}  // namespace pmsm
