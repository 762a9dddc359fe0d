/*
 * Ranks the waves of a spectrum by sorting all its time-varying entries and turning the strongest
 * into JSON records, with frequency and mechanical order derived from the row number.
 */
#include "core/nvh/dominant.hpp"

#include <algorithm>

namespace nvh {

Json rank_dominant(const std::vector<double>& magnitude, std::size_t K, std::size_t R, double f_elec,
                   std::int64_t num_poles) {
    struct Candidate {
        double magnitude;
        std::size_t k, r;
    };
    std::vector<Candidate> c;
    // K is unsigned, so K - 1 would wrap to a huge size at 0.
    c.reserve(K > 0 ? (K - 1) * R : 0);
    for (std::size_t k = 1; k < K; ++k)
        for (std::size_t r = 0; r < R; ++r) c.push_back({magnitude[k * R + r], k, r});
    std::stable_sort(c.begin(), c.end(), [](const Candidate& a, const Candidate& b) { return a.magnitude > b.magnitude; });
    // A largest value of 2000 gives a floor of 2, and an entry of exactly 2 is dropped. In an
    // all-zero spectrum the floor is 0 and the list stays empty.
    const double floor = !c.empty() && c.front().magnitude > 0 ? 0.001 * c.front().magnitude : 0.0;
    Json out = Json::array();
    for (std::size_t i = 0; i < std::min(c.size(), MAX_DOMINANT); ++i) {
        if (!(c[i].magnitude > floor)) continue;
        const double k = static_cast<double>(c[i].k);
        out.push_back(Json{{"temporal_harmonic", static_cast<std::int64_t>(c[i].k)},
                           {"spatial_order", static_cast<std::int64_t>(c[i].r)},
                           {"freq_Hz", k * f_elec},
                           {"mech_order", (k * static_cast<double>(num_poles)) / 2.0},
                           {"magnitude_Pa", c[i].magnitude}});
    }
    return out;
}

}  // namespace nvh
