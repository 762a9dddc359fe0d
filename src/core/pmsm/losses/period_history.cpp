#include "core/pmsm/losses/period_history.hpp"

#include <algorithm>
#include <numeric>

#include "core/modelprep/readers.hpp"
#include "core/modelprep/time_stepping.hpp"

namespace pmsm {

int PeriodPlan::place(long long step) const {
    // Step m lies at m·360/(pN) degrees, frac(m·g/(pN)) of the field's period (no wrap at
    // N: a rotor-side field need not repeat after one electrical period).
    const long long pn = static_cast<long long>(pole_pairs) * steps;
    const long long m = (step % pn + pn) % pn;
    const long long d = std::gcd(static_cast<long long>(order), pn);
    return static_cast<int>((m * order % pn) / d);
}

double PeriodPlan::base_freq(double rpm) const { return order * rpm / 60.0; }

PeriodPlan period_plan(int steps, int pole_pairs, int order) {
    PeriodPlan p;
    p.steps = std::max(1, steps);
    p.pole_pairs = std::max(1, pole_pairs);
    p.order = std::max(1, order);
    const int pn = p.pole_pairs * p.steps;
    p.places = pn / std::gcd(p.order, pn);
    return p;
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
    x.push_back(std::move(vx));
    if (!vy.empty()) y.push_back(std::move(vy));
}

}  // namespace pmsm
