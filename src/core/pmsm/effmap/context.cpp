#include "core/pmsm/effmap/context.hpp"

#include <cmath>

namespace pmsm {

bool EffMapContext::valid(std::size_t i, std::size_t j) const {
    return std::hypot(Id_axis[i], Iq_axis[j]) <= I_max + 1e-09;
}

void report(const EffMapContext& ctx, std::int64_t cur, std::int64_t tot, const std::string& lbl) {
    infra::throw_if_stopped(ctx.stop_check_callback);
    if (ctx.progress_callback) ctx.progress_callback(cur, tot, lbl);
}

}  // namespace pmsm
