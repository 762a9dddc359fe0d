#pragma once
// The spacing of the band nodes a solution file stores: the longest gap between
// neighbouring nodes on either circle over the shortest (1 for evenly divided circles).
#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "fem/airgap/gap_commands.hpp"
#include "fem/airgap/gap_store.hpp"
#include "fem/io/ans_file.hpp"
#include "fem/post/solution.hpp"

namespace test_support {

inline double band_spacing_ratio(const std::filesystem::path& ans) {
    fem::post::Solution sol;
    fem::io::read_ans(ans, sol);
    const fem::airgap::GapPost* gp = fem::airgap::gap_post(sol);
    if (!gp || gp->bands().empty()) throw std::runtime_error("no air-gap band in " + ans.string());
    double ratio = 1;
    for (const fem::airgap::StoredBand& b : gp->bands())
        for (const std::vector<double>* side : {&b.inner_angles, &b.outer_angles}) {
            std::vector<double> a = *side;
            std::sort(a.begin(), a.end());
            double lo = 1e300, hi = 0;
            for (std::size_t k = 1; k < a.size(); ++k) {
                lo = std::min(lo, a[k] - a[k - 1]);
                hi = std::max(hi, a[k] - a[k - 1]);
            }
            ratio = std::max(ratio, hi / lo);
        }
    return ratio;
}

}  // namespace test_support
