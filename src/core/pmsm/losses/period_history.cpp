#include "core/pmsm/losses/period_history.hpp"

#include <algorithm>
#include <numeric>

#include "core/infra/text_form.hpp"
#include "core/modelprep/readers.hpp"
#include "core/modelprep/time_stepping.hpp"

namespace pmsm {

namespace {

// The place of step `step` among the places all steps fold into, p·N / gcd(g, p·N): step
// m lies at m·360/(pN) degrees, frac(m·g/(pN)) of the field's period (no wrap at N: a
// rotor-side field need not repeat after one electrical period).
long long folded_place(const PeriodPlan& plan, long long step) {
    const long long pn = static_cast<long long>(plan.pole_pairs) * plan.steps;
    const long long m = (step % pn + pn) % pn;
    const long long d = std::gcd(static_cast<long long>(plan.order), pn);
    return m * plan.order % pn / d;
}

long long folded_places(const PeriodPlan& plan) {
    const long long pn = static_cast<long long>(plan.pole_pairs) * plan.steps;
    return pn / std::gcd(static_cast<long long>(plan.order), pn);
}

}  // namespace

double PeriodPlan::phase(long long step) const {
    return static_cast<double>(folded_place(*this, step)) / static_cast<double>(folded_places(*this));
}

int PeriodPlan::place(long long step) const {
    const long long pn = static_cast<long long>(pole_pairs) * steps;
    if (first_period) {
        // Step k lies k·g/(pN) periods on: inside the first one and on a place, or not taken.
        const long long turns = step * order;
        if (step < 0 || turns >= pn || turns * places % pn != 0) return -1;
        return static_cast<int>(turns * places / pn);
    }
    const long long q = folded_place(*this, step), all = folded_places(*this);
    if (q * places % all != 0) return -1;
    return static_cast<int>(q * places / all);
}

double PeriodPlan::angle(int q) const { return 360.0 / order * q / places; }

double PeriodPlan::base_freq(double rpm) const { return order * rpm / 60.0; }

PeriodPlan period_plan(int steps, int pole_pairs, int order) {
    PeriodPlan p;
    p.steps = std::max(1, steps);
    p.pole_pairs = std::max(1, pole_pairs);
    p.order = std::max(1, order);
    p.places = static_cast<int>(folded_places(p));
    return p;
}

RotorSampling rotor_sampling(int steps, int pole_pairs, int order, int slots, int sampled, bool extras, int budget) {
    RotorSampling out;
    out.plan = period_plan(steps, pole_pairs, order);
    const long long N = out.plan.steps, p = out.plan.pole_pairs, g = out.plan.order;
    sampled = std::max(1, sampled);
    if (slots <= 0) {  // no slotting known: the steps folded as they fall
        out.needed = out.have = static_cast<int>(std::min<long long>(sampled, out.plan.places));
        out.resolving_steps = static_cast<int>(N);
        return out;
    }
    // The slot pitches in one period of the field (g divides Q for every order above).
    const long long pitches = slots % g == 0 ? slots / g : slots;
    const long long M = kPlacesPerSlotPitch * pitches;
    out.needed = static_cast<int>(M);

    PeriodPlan grid = out.plan;
    grid.first_period = true;
    grid.places = static_cast<int>(M);
    std::vector<char> taken(static_cast<std::size_t>(M), 0);
    for (int k = 0; k < sampled; ++k)
        if (const int q = grid.place(k); q >= 0) taken[static_cast<std::size_t>(q)] = 1;
    std::vector<int> missing;
    for (int q = 0; q < M; ++q)
        if (!taken[static_cast<std::size_t>(q)]) missing.push_back(q);
    out.have = static_cast<int>(M) - static_cast<int>(missing.size());

    // The least step count whose own steps give every place: a step of 360/(pN') that
    // divides the places' 360/(gM), so N' a multiple of gM / gcd(gM, p), with the last
    // place, (M − 1)/M of the period, within the sampled steps' reach.
    const long long more = sampled - N;
    const long long L = g * M / std::gcd(g * M, p);
    for (long long n = (N + L - 1) / L * L, tries = 0; tries < 1000 && n <= (1LL << 30); n += L, ++tries)
        if (static_cast<double>(M - 1) * static_cast<double>(p * n) <=
            static_cast<double>(n + more - 1) * static_cast<double>(g * M)) {
            out.resolving_steps = static_cast<int>(n);
            break;
        }

    if (static_cast<long long>(missing.size()) > (extras ? budget : 0)) {
        out.resolved = false;
        return out;
    }
    out.plan = grid;
    out.extra = std::move(missing);
    return out;
}

std::string not_resolved_note(const RotorSampling& r, int shown_offset, const std::string& unit, int max_shown) {
    const long long shown = static_cast<long long>(r.plan.steps) + shown_offset;
    const long long resolving = static_cast<long long>(r.resolving_steps) + shown_offset;
    // "1 step", a count the back-EMF study's form allows.
    const std::string at_unit = shown == 1 && unit == "steps" ? std::string("step") : unit;
    std::string out = "not resolved at " + std::to_string(shown) + " " + at_unit + "; ";
    if (r.resolving_steps > 0 && (max_shown <= 0 || resolving <= max_shown))
        return out + std::to_string(resolving) + " " + unit + " resolve it";
    return out + "no " + (max_shown > 0 ? "count up to " + std::to_string(max_shown) : std::string("step count")) +
           " resolves it";
}

std::string not_resolved_reason(const RotorSampling& r, const std::string& limit) {
    return "the rotor-side field repeats every " + infra::format_fixed(360.0 / r.plan.order, 2) + "\u00b0 and needs " +
           std::to_string(r.needed) + " places of it; the steps give " + std::to_string(r.have) + " and the " +
           std::to_string(r.needed - r.have) + " more positions " + limit;
}

FieldOrders field_orders(const Json& all_data, bool loaded, bool sine_currents) {
    const std::int64_t p = std::max<std::int64_t>(1, modelprep::_iget(all_data, "NumPoles", 4) / 2);
    const std::int64_t q = modelprep::_iget(all_data, "NumSlots", 0);
    FieldOrders out;
    out.stator = static_cast<int>(p);
    if (q <= 0 || q > 100000) {
        out.rotor = static_cast<int>(p);
    } else if (!loaded) {
        out.rotor = static_cast<int>(q);
    } else {
        const auto m = static_cast<std::int64_t>(std::max<std::size_t>(1, modelprep::phase_list(all_data).size()));
        out.rotor = static_cast<int>(sine_currents ? std::gcd(q, 2 * m * p) : std::gcd(q, p));
    }
    return out;
}

void PeriodHistory::add_step(long long k, FieldSample vx, FieldSample vy) {
    place.push_back(plan.place(k));
    step_phase.push_back(plan.phase(k));
    x.push_back(std::move(vx));
    if (!vy.empty()) y.push_back(std::move(vy));
}

void PeriodHistory::pass_step(long long k) { step_phase.push_back(plan.phase(k)); }

void PeriodHistory::add_place(int q, FieldSample vx, FieldSample vy) {
    place.push_back(q);
    x.push_back(std::move(vx));
    if (!vy.empty()) y.push_back(std::move(vy));
}

}  // namespace pmsm
