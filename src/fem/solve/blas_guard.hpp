#pragma once
// The engine's calls into the BLAS (CHOLMOD's supernodal factorisation, UMFPACK's numeric
// factorisation and solve) go one at a time where the BLAS is a single-threaded OpenBLAS:
// that build shares one buffer pool among all threads without locks, so two calls at once
// can corrupt each other's results. Other BLAS builds are safe and are not serialised.
#include <mutex>

namespace fem::solve {

// Whether the BLAS in the process is OpenBLAS built without threads.
bool serial_openblas();

// Holds the engine's BLAS lock for its lifetime on a serial OpenBLAS, nothing otherwise.
std::unique_lock<std::mutex> blas_guard();

}  // namespace fem::solve
