/*
 * Turns rows sampled at evenly spaced places into complex amplitudes per element and harmonic, and
 * evaluates weighted squared slopes from them. period_series first averages the rows of each place
 * into one column of X, then takes one of two routes: fixed cosine and sine weights when no place
 * is empty, a QR least-squares fit otherwise. Both routes store c with the same sign convention,
 * which weighted_slope_squares relies on when it differentiates the series. No state is kept
 * between calls.
 */
#include "core/pmsm/losses/period_series.hpp"

#include <Eigen/Dense>
#include <cmath>
#include <complex>
#include <numbers>

namespace pmsm {

namespace {

double phase_of(int q, int places) { return 2 * std::numbers::pi * q / places; }

}  // namespace

std::optional<PeriodSeries> period_series(const FieldHistory& rows, const std::vector<int>& place, int places,
                                          std::size_t elements) {
    if (rows.empty() || rows.size() != place.size() || places < 1) return std::nullopt;
    const auto E = static_cast<Eigen::Index>(elements);
    std::vector<int> count(static_cast<std::size_t>(places), 0);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        // A place past the last fails the whole call, while a negative one only drops its row. The
        // length check also keeps the Map below, which reads E values, inside the row.
        if (rows[k].size() != elements || place[k] >= places) return std::nullopt;
        if (place[k] >= 0) ++count[static_cast<std::size_t>(place[k])];
    }
    // The mean row at each place that has rows, places in order.
    std::vector<int> have, slot(static_cast<std::size_t>(places), -1);
    for (int q = 0; q < places; ++q)
        if (count[static_cast<std::size_t>(q)]) {
            slot[static_cast<std::size_t>(q)] = static_cast<int>(have.size());
            have.push_back(q);
        }
    const auto n = static_cast<Eigen::Index>(have.size());
    if (n == 0) return std::nullopt;
    Eigen::MatrixXd X = Eigen::MatrixXd::Zero(E, n);  // elements × places with rows
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (place[k] < 0) continue;
        const auto i = static_cast<Eigen::Index>(slot[static_cast<std::size_t>(place[k])]);
        // Each row is divided before it is added, so the column ends as the mean: two rows at one
        // place add half each.
        X.col(i) += Eigen::Map<const Eigen::VectorXd>(rows[k].data(), E) / count[static_cast<std::size_t>(place[k])];
    }
    PeriodSeries out;
    out.places = places;
    if (n == places) {
        out.full = true;
        const int H = places / 2 + 1;
        // X_h = Σ_q x_q e^{−ihφ_q}, scaled to amplitudes, as two real products.
        Eigen::MatrixXd Wc(places, H), Ws(places, H);
        for (int q = 0; q < places; ++q)
            for (int h = 0; h < H; ++h) {
                // A harmonic between the ends has an equal partner at M − h, hence the 2; the mean
                // and the Nyquist term have none. M = 6 gives the scales 1/6, 2/6, 2/6, 1/6.
                const double scale = (h == 0 || 2 * h == places ? 1.0 : 2.0) / places;
                // (h·q) mod M keeps the twiddle's angle small and exact.
                const double phi = phase_of(static_cast<int>((static_cast<long long>(h) * q) % places), places);
                Wc(q, h) = scale * std::cos(phi);
                Ws(q, h) = -scale * std::sin(phi);
            }
        out.c.resize(E, H);
        out.c.real() = X * Wc;
        out.c.imag() = X * Ws;
        return out;
    }
    // x(φ) = a0 + Σ_h a_h·cos hφ − b_h·sin hφ on the places there are.
    for (int K = static_cast<int>((n - 1) / 2); K >= 0; --K) {
        // 2K + 1 unknowns need at least as many places: 5 filled places of 8 start at K = 2.
        Eigen::MatrixXd D(n, 2 * K + 1);
        for (Eigen::Index i = 0; i < n; ++i) {
            const double phi = phase_of(have[static_cast<std::size_t>(i)], places);
            D(i, 0) = 1.0;
            for (int h = 1; h <= K; ++h) {
                D(i, 2 * h - 1) = std::cos(h * phi);
                // The minus sign makes the solved coefficient Im c_h itself, so it is copied below
                // unchanged.
                D(i, 2 * h) = -std::sin(h * phi);
            }
        }
        const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(D);
        // A rank short of the columns means the places do not fix this many harmonics, so one
        // fewer is tried.
        if (qr.rank() < D.cols()) continue;
        const Eigen::MatrixXd C = qr.solve(X.transpose());  // (2K + 1) × elements
        out.c.resize(E, K + 1);
        out.c.col(0) = C.row(0).transpose().cast<std::complex<double>>();
        for (int h = 1; h <= K; ++h)
            for (Eigen::Index e = 0; e < E; ++e) out.c(e, h) = {C(2 * h - 1, e), C(2 * h, e)};
        return out;
    }
    return std::nullopt;
}

// Needs one weight in w per element. Row 0 of A and B stays zero, as the mean has no slope.
std::vector<double> weighted_slope_squares(const PeriodSeries& s, const Eigen::ArrayXd& w, const std::vector<double>& at) {
    // slope_e(q) = Re Σ_h c_eh·i·h·e^{ihφ_q} = Σ_h −h·(Re c_eh·sin hφ_q + Im c_eh·cos hφ_q).
    const Eigen::Index H = s.c.cols(), R = static_cast<Eigen::Index>(at.size());
    Eigen::MatrixXd A = Eigen::MatrixXd::Zero(H, R), B = Eigen::MatrixXd::Zero(H, R);
    for (Eigen::Index r = 0; r < R; ++r)
        for (Eigen::Index h = 1; h < H; ++h) {
            if (s.full && 2 * h == s.places) continue;
            // h·share taken modulo 1 keeps the angle small.
            const double turns = static_cast<double>(h) * at[static_cast<std::size_t>(r)];
            // Whole turns are dropped: h = 5 at share 0.3 is 1.5 turns, so phi = π. floor also
            // brings a negative share into 0 … 1.
            const double phi = 2 * std::numbers::pi * (turns - std::floor(turns));
            A(h, r) = -static_cast<double>(h) * std::sin(phi);
            B(h, r) = -static_cast<double>(h) * std::cos(phi);
        }
    const Eigen::MatrixXd slope = s.c.real() * A + s.c.imag() * B;  // elements × rows
    const Eigen::ArrayXd sums = (slope.array().square().colwise() * w).colwise().sum().transpose();
    return std::vector<double>(sums.data(), sums.data() + sums.size());
}

}  // namespace pmsm
