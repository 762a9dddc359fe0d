#include "core/pmsm/periodic_series.hpp"

#include <unsupported/Eigen/FFT>

namespace pmsm {

namespace {

// The complex transform throughout: the real-input one needs a length it can halve.
std::vector<std::complex<double>> forward(const std::vector<double>& x) {
    std::vector<std::complex<double>> in(x.begin(), x.end()), out;
    if (in.size() < 2) return in;
    Eigen::FFT<double> fft;
    fft.fwd(out, in);
    return out;
}

}  // namespace

Harmonics harmonics_of(const std::vector<double>& samples) {
    const std::size_t m = samples.size();
    if (m == 0) return {};
    const std::vector<std::complex<double>> X = forward(samples);
    const double n = static_cast<double>(m);
    Harmonics c(m / 2 + 1);
    for (std::size_t k = 0; k < c.size(); ++k) {
        // X_k = Σ x_j e^{−2πijk/M}: the conjugate pairs k and M − k add up to 2·Re(X_k e^{ikφ})/M.
        const bool single = k == 0 || 2 * k == m;
        c[k] = X[k] * ((single ? 1.0 : 2.0) / n);
    }
    return c;
}

std::vector<double> spectral_derivative(const std::vector<double>& samples) {
    const std::size_t m = samples.size();
    if (m == 0) return {};
    std::vector<std::complex<double>> X = forward(samples);
    for (std::size_t k = 0; k < m; ++k) {
        if (2 * k == m) {
            X[k] = 0.0;
            continue;
        }
        const double kk = 2 * k < m ? static_cast<double>(k) : static_cast<double>(k) - static_cast<double>(m);
        X[k] *= std::complex<double>(0.0, kk);
    }
    if (m < 2) return std::vector<double>(m, 0.0);
    Eigen::FFT<double> fft;
    std::vector<std::complex<double>> back;
    fft.inv(back, X);
    std::vector<double> out(m);
    for (std::size_t j = 0; j < m; ++j) out[j] = back[j].real();
    return out;
}

}  // namespace pmsm
