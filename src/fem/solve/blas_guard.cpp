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
