#include "core/pmsm/losses/period_history.hpp"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <numbers>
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

std::optional<std::vector<Harmonics>> period_harmonics(const FieldHistory& rows, const std::vector<int>& place,
                                                       int places, std::size_t elements) {
    if (rows.empty() || rows.size() != place.size() || places < 1) return std::nullopt;
    for (const auto& r : rows)
        if (r.size() != elements) return std::nullopt;
    const auto M = static_cast<std::size_t>(places);
    // The mean of the rows at each place.
    std::vector<std::size_t> count(M, 0);
    std::vector<std::vector<double>> at(M);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto q = static_cast<std::size_t>(place[k]);
        if (q >= M) return std::nullopt;
        if (count[q]++ == 0) at[q].assign(elements, 0.0);
        for (std::size_t e = 0; e < elements; ++e) at[q][e] += rows[k][e];
    }
    std::vector<std::size_t> have;
    for (std::size_t q = 0; q < M; ++q)
        if (count[q]) {
            for (double& v : at[q]) v /= static_cast<double>(count[q]);
            have.push_back(q);
        }
    std::vector<Harmonics> out(elements);
    if (have.size() == M) {
        std::vector<double> series(M);
        for (std::size_t e = 0; e < elements; ++e) {
            for (std::size_t q = 0; q < M; ++q) series[q] = at[q][e];
            out[e] = harmonics_of(series);
        }
        return out;
    }
    // Fewer places than the period holds: x(φ) = a0 + Σ_h a_h·cos hφ − b_h·sin hφ fitted to
    // the places there are, with the most harmonics they determine.
    const auto n = static_cast<Eigen::Index>(have.size());
    Eigen::MatrixXd X(n, static_cast<Eigen::Index>(elements));
    for (Eigen::Index i = 0; i < n; ++i)
        for (std::size_t e = 0; e < elements; ++e) X(i, static_cast<Eigen::Index>(e)) = at[have[static_cast<std::size_t>(i)]][e];
    for (int K = static_cast<int>((have.size() - 1) / 2); K >= 0; --K) {
        Eigen::MatrixXd D(n, 2 * K + 1);
        for (Eigen::Index i = 0; i < n; ++i) {
            const double phi = 2 * std::numbers::pi * static_cast<double>(have[static_cast<std::size_t>(i)]) / static_cast<double>(M);
            D(i, 0) = 1.0;
            for (int h = 1; h <= K; ++h) {
                D(i, 2 * h - 1) = std::cos(h * phi);
                D(i, 2 * h) = -std::sin(h * phi);
            }
        }
        const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(D);
        if (qr.rank() < D.cols()) continue;
        const Eigen::MatrixXd C = qr.solve(X);
        for (std::size_t e = 0; e < elements; ++e) {
            Harmonics c(static_cast<std::size_t>(K) + 1);
            c[0] = C(0, static_cast<Eigen::Index>(e));
            for (int h = 1; h <= K; ++h)
                c[static_cast<std::size_t>(h)] = {C(2 * h - 1, static_cast<Eigen::Index>(e)), C(2 * h, static_cast<Eigen::Index>(e))};
            out[e] = std::move(c);
        }
        return out;
    }
    return std::nullopt;
}

double series_value(const Harmonics& c, int q, int places) {
    const double phi = 2 * std::numbers::pi * q / places;
    double v = 0.0;
    for (std::size_t h = 0; h < c.size(); ++h) v += std::real(c[h] * std::polar(1.0, static_cast<double>(h) * phi));
    return v;
}

double series_slope(const Harmonics& c, int q, int places) {
    const double phi = 2 * std::numbers::pi * q / places;
    double v = 0.0;
    for (std::size_t h = 1; h < c.size(); ++h) {
        if (2 * h == static_cast<std::size_t>(places)) continue;  // the Nyquist cosine has no slope at the places
        v += std::real(std::complex<double>(0.0, static_cast<double>(h)) * c[h] *
                       std::polar(1.0, static_cast<double>(h) * phi));
    }
    return v;
}

}  // namespace pmsm
