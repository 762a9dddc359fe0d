#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "fem/airgap/fft_plans.hpp"

// A block inside a larger FFTW buffer need not have FFTW's alignment (a plan is made for each): the
// transform at an odd offset is the direct sum all the same, for sizes of every kind of factor.
TEST(FftPlans, MatchesTheDirectSumForAnySizeAndAlignment) {
    for (const std::size_t n : {1u, 2u, 7u, 45u, 64u, 360u}) {
        fftw_complex* buffer = fftw_alloc_complex(2 * n + 1);
        fftw_complex* out = fftw_alloc_complex(2 * n + 1);
        for (const std::size_t offset : {std::size_t{0}, std::size_t{1}}) {
            fftw_complex* x = buffer + offset;
            for (std::size_t j = 0; j < n; ++j) {
                x[j][0] = std::cos(0.3 * j) + 0.1 * j;
                x[j][1] = std::sin(1.7 * j);
            }
            fem::airgap::forward_dft(x, out + offset, n);
            for (std::size_t k = 0; k < n; ++k) {
                std::complex<double> sum = 0;
                for (std::size_t j = 0; j < n; ++j)
                    sum += std::complex<double>(x[j][0], x[j][1]) *
                           std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(j * k % n) / n);
                EXPECT_NEAR(out[offset + k][0], sum.real(), 1e-9 * n) << n << " " << offset << " " << k;
                EXPECT_NEAR(out[offset + k][1], sum.imag(), 1e-9 * n) << n << " " << offset << " " << k;
            }
        }
        fftw_free(buffer);
        fftw_free(out);
    }
}
