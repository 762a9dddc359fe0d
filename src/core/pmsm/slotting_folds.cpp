#include "core/pmsm/slotting_folds.hpp"

#include <numeric>

namespace pmsm {

int folded_slotting_harmonic(int first_harmonic, int steps, int harmonics) {
    if (first_harmonic <= 0 || steps <= 0) return 0;
    // N divides m·h first at m = N / gcd(N, h).
    const int m = steps / std::gcd(steps, first_harmonic);
    return m <= harmonics ? m : 0;
}

}  // namespace pmsm
