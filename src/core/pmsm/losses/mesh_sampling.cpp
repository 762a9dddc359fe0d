#include "core/pmsm/losses/mesh_sampling.hpp"

#include <cmath>
#include <exception>
#include <string>

#include "core/infra/femm/femm.hpp"
#include "core/pmsm/losses/console.hpp"

namespace pmsm {

ElementList collect_group_elements(int group_id) {
    const femm::Reply count_reply = femm::call("mo_numelements");
    const double count = count_reply.value();
    if (!(count >= 0 && count < 9.2e18 && count == std::floor(count))) count_reply.malformed();
    const auto n = static_cast<std::int64_t>(count);
    ElementList out;
    for (std::int64_t k = 1; k <= n; ++k) {
        try {
            const femm::Reply e = femm::call("mo_getelement", {k});
            if (e.size() < 7) continue;
            const double g = e.real(6);
            if (!std::isfinite(g) || std::trunc(g) != static_cast<double>(group_id)) continue;
            out.push_back({e.real(3), e.real(4), std::fabs(e.real(5))});
        } catch (const std::exception&) {
            // an unreadable element is left out
        }
    }
    return out;
}

ElementList _collect_elements_by_group(int group_id, std::string_view label) {
    ElementList out = collect_group_elements(group_id);
    engine_print("[CoreLoss] Found " + std::to_string(out.size()) + " " + std::string(label) + " elements (Group " +
                 std::to_string(group_id) + ").");
    return out;
}

FieldSample _sample_B_mesh(const ElementList& elements) {
    FieldSample out(elements.size(), 0.0);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        try {
            const auto [bx, by] = femm::mo_getb(elements[i].cx, elements[i].cy);
            out[i] = std::sqrt(bx * bx + by * by);
        } catch (const std::exception&) {
            out[i] = 0.0;
        }
    }
    return out;
}

ElementList _collect_stator_elements() { return _collect_elements_by_group(1, "stator"); }
ElementList _collect_rotor_elements() { return _collect_elements_by_group(2, "rotor"); }
FieldSample _sample_stator_B_mesh(const ElementList& stator_elements) { return _sample_B_mesh(stator_elements); }

}  // namespace pmsm
