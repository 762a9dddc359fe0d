#include "fem/solve/blas_guard.hpp"

#include <dlfcn.h>

namespace fem::solve {

bool serial_openblas() {
    static const bool yes = [] {
        using Query = int (*)();
        auto parallel = reinterpret_cast<Query>(dlsym(RTLD_DEFAULT, "openblas_get_parallel"));
        return parallel && parallel() == 0;  // 0: built without threads
    }();
    return yes;
}

std::unique_lock<std::mutex> blas_guard() {
    static std::mutex lock;
    if (!serial_openblas()) return {};
    return std::unique_lock<std::mutex>(lock);
}

}  // namespace fem::solve

// CHOLMOD's supernodal factorisation opens an OpenMP region for every large supernode. The
// engine runs those regions with one thread (see Solver::Impl::oneThread), and libgomp still
// ends each one-thread team with a futex wake-up: thousands of system calls per
// factorisation, 5-7 % of a band step. A region that could only get one thread, opened
// outside any team of more, runs here on the calling thread directly: the same code in the
// same order, so the same bits. Any other region goes to libgomp.
extern "C" void GOMP_parallel(void (*fn)(void*), void* data, unsigned threads, unsigned flags) {
    using Real = void (*)(void (*)(void*), void*, unsigned, unsigned);
    using Query = int (*)();
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "GOMP_parallel"));
    static const auto levels = reinterpret_cast<Query>(dlsym(RTLD_NEXT, "omp_get_max_active_levels"));
    static const auto team = reinterpret_cast<Query>(dlsym(RTLD_NEXT, "omp_get_num_threads"));
    if (!real || (levels && team && levels() == 0 && team() == 1)) {
        fn(data);
        return;
    }
    real(fn, data, threads, flags);
}
