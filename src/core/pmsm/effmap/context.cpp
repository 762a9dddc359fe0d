#include "core/pmsm/effmap/context.hpp"

#include <algorithm>
#include <cmath>

namespace pmsm {

// The cells next to the node are [Id_i−1, Id_i+1] × [Iq_j−1, Iq_j+1]; the one nearest the
// origin has its nearest corner at (Id_i+1, Iq_j−1).
bool EffMapContext::valid(std::size_t i, std::size_t j) const {
    const std::size_t i_near = std::min(i + 1, Id_axis.size() - 1), j_near = j == 0 ? 0 : j - 1;
    return std::hypot(Id_axis[i_near], Iq_axis[j_near]) <= I_max + 1e-09;
}

void report(const EffMapContext& ctx, std::int64_t cur, std::int64_t tot, const std::string& lbl) {
    infra::throw_if_stopped(ctx.stop_check_callback);
    if (ctx.progress_callback) ctx.progress_callback(cur, tot, lbl);
}

}  // namespace pmsm
