#pragma once
// Evenly spaced samples of one period of a waveform and its Fourier series.
//
//   x(φ) = Re Σ_k c_k e^{ikφ},  φ = 2π·j/M at sample j,  k = 0 … ⌊M/2⌋
//
// c_0 is the mean, c_k (0 < k < M/2) the complex peak amplitude of harmonic k, and for
// an even M the last one the amplitude of the Nyquist cosine the samples show.
#include <complex>
#include <vector>

namespace pmsm {

using Harmonics = std::vector<std::complex<double>>;

// The series of the M samples (an empty list for none).
Harmonics harmonics_of(const std::vector<double>& samples);

// The M samples of dx/dφ from the series (the Nyquist cosine has no slope at the samples).
std::vector<double> spectral_derivative(const std::vector<double>& samples);

}  // namespace pmsm
