#pragma once
// The band's forward DFTs through FFTW, with one estimated plan per size and alignment,
// made once (the same plan, so the same bits, in every session and process) and
// destroyed when the program ends.
#include <fftw3.h>

#include <cstddef>
#include <mutex>

namespace fem::airgap {

// FFTW's planner is not thread-safe (executing a plan is): whatever makes or destroys a
// plan in this process holds this lock.
std::mutex& fftw_planner_mutex();

// out[k] = sum_j x[j] e^{-2 pi i jk/n}, k = 0..n-1; `x` and `out` are distinct arrays.
void forward_dft(const fftw_complex* x, fftw_complex* out, std::size_t n);

}  // namespace fem::airgap
