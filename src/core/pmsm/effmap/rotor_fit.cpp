#include "core/pmsm/effmap/rotor_fit.hpp"

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>

namespace pmsm {

namespace {

constexpr int kQuadraticTerms = 6;
// A sweep's loss is judged against at least this share of the loss's largest over them: a
// miss within 15 % of the loss or 1.5 % of its largest (what its graphs are scaled to) is
// trusted, so that the zero-current sweep of a loss the current raises tenfold (a surface
// magnet's rotor iron) is not judged by the hundredths of a watt it holds there.
constexpr double kSmallestJudged = 0.1;

int terms_for(Eigen::Index sweeps) { return sweeps >= kQuadraticTerms ? kQuadraticTerms : sweeps >= 3 ? 3 : 1; }

Eigen::RowVectorXd terms_at(double x, double y, int terms) {
    Eigen::RowVectorXd r(terms);
    const double all[kQuadraticTerms] = {1.0, x, y, x * x, x * y, y * y};
    for (int k = 0; k < terms; ++k) r[k] = all[k];
    return r;
}

Eigen::MatrixXd design(const SweepShares& at, Eigen::Index rows, int terms) {
    Eigen::MatrixXd D(rows, terms);
    for (Eigen::Index r = 0; r < rows; ++r)
        D.row(r) = terms_at(at[static_cast<std::size_t>(r)].first, at[static_cast<std::size_t>(r)].second, terms);
    return D;
}

Eigen::MatrixXd matrix_of(const SweepLosses& losses) {
    const auto cols = static_cast<Eigen::Index>(losses.empty() ? 0 : losses.front().size());
    Eigen::MatrixXd m(static_cast<Eigen::Index>(losses.size()), cols);
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < cols; ++c) m(r, c) = losses[static_cast<std::size_t>(r)].at(static_cast<std::size_t>(c));
    return m;
}

}  // namespace

std::vector<double> RotorFit::raw(double x, double y) const {
    const Eigen::RowVectorXd t = terms_at(x, y, terms);
    std::vector<double> out;
    for (const auto& c : coef) {
        double v = 0.0;
        for (int k = 0; k < terms; ++k) v += t[k] * c[static_cast<std::size_t>(k)];
        out.push_back(v);
    }
    return out;
}

std::vector<double> RotorFit::at(double x, double y) const {
    std::vector<double> out = raw(x, y);
    for (double& v : out) v = std::max(0.0, v);
    return out;
}

RotorFit fit_rotor_losses(const SweepShares& at, const SweepLosses& losses) {
    RotorFit f;
    const Eigen::MatrixXd Y = matrix_of(losses);
    f.terms = terms_for(Y.rows());
    const Eigen::MatrixXd C = design(at, Y.rows(), f.terms).colPivHouseholderQr().solve(Y);
    for (Eigen::Index c = 0; c < C.cols(); ++c) f.coef.emplace_back(C.col(c).data(), C.col(c).data() + C.rows());
    return f;
}

std::vector<HeldOutMiss> held_out_misses(const SweepShares& at, const SweepLosses& sweeps) {
    const Eigen::MatrixXd losses = matrix_of(sweeps);
    const Eigen::Index n = losses.rows();
    if (n <= kQuadraticTerms) return {};
    const Eigen::MatrixXd D = design(at, n, kQuadraticTerms);
    const Eigen::ColPivHouseholderQR<Eigen::MatrixXd> qr(D);
    const Eigen::MatrixXd residual = losses - D * qr.solve(losses);
    // The leverages: the diagonal of D (DᵀD)⁻¹ Dᵀ, the squared row norms of an orthonormal
    // basis of D's columns.
    const Eigen::MatrixXd Q = qr.householderQ() * Eigen::MatrixXd::Identity(n, qr.rank());
    const Eigen::VectorXd h = Q.rowwise().squaredNorm();
    std::vector<HeldOutMiss> out(static_cast<std::size_t>(losses.cols()));
    const Eigen::RowVectorXd largest = losses.cwiseAbs().colwise().maxCoeff();
    for (Eigen::Index k = 0; k < n; ++k) {
        const double free = 1.0 - h[k];
        if (!(free > 1e-9)) continue;  // the others leave sweep k's value to it alone
        for (Eigen::Index c = 0; c < losses.cols(); ++c) {
            if (!(largest[c] > 0)) continue;
            const double judged = std::max(losses(k, c), kSmallestJudged * largest[c]);
            const double held_out = std::fabs(residual(k, c)) / free / judged;
            HeldOutMiss& m = out[static_cast<std::size_t>(c)];
            if (held_out * std::sqrt(free) > m.share) m = {held_out * std::sqrt(free), held_out, static_cast<int>(k)};
        }
    }
    return out;
}

}  // namespace pmsm
