/*
 * Solves the active document once with no phase current and the band at 0, then collects the mesh
 * elements of the groups that the enabled losses need.
 */
#include "core/pmsm/effmap/reference_solve.hpp"

#include "core/infra/femm/femm.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"

namespace pmsm {

LossElements _eff_reference_elements(int band_index, const std::vector<std::string>& phases, bool core_loss_enabled,
                                     bool magnet_loss_enabled) {
    femm::mi_modifyboundprop("SlidingBand", band_index, 0.0);
    for (const auto& p : phases) femm::mi_setcurrent(p, 0.0);
    femm::mi_analyze(1);
    femm::mi_loadsolution();
    std::vector<GroupRequest> groups;
    if (core_loss_enabled) groups.insert(groups.end(), {{1, "stator"}, {2, "rotor"}});
    if (magnet_loss_enabled) groups.push_back({21, "magnet"});
    LossElements out;
    // With both losses off the solve has still run, but the mesh is not walked and the lists stay
    // empty.
    if (groups.empty()) return out;
    auto lists = _collect_elements_by_groups(groups);
    // The lists come back in the order requested, so the magnets are at 0 when alone and at 2
    // after the two irons.
    std::size_t k = 0;
    if (core_loss_enabled) {
        out.stator = iron_elements(lists[k++]);
        out.rotor = iron_elements(lists[k++]);
    }
    if (magnet_loss_enabled) out.magnet = std::move(lists[k]);
    return out;
}

}  // namespace pmsm
