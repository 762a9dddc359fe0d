/*
 * Binds this folder's sampling, spectrum and slice-merging functions to the members of a
 * pmsm::NvhComponent, and registers the factory that makes it with the PMSM engine.
 */
#include "core/nvh/nvh_component.hpp"

#include "core/nvh/airgap_sampling.hpp"
#include "core/nvh/combine_slices.hpp"
#include "core/nvh/force_spectrum.hpp"

namespace nvh {

std::shared_ptr<const pmsm::NvhComponent> make_nvh_component() {
    auto c = std::make_shared<pmsm::NvhComponent>();
    c->sample_airgap_flux = [](const Json& all_data, int n_points) { return sample_airgap_flux(all_data, n_points); };
    c->compute_nvh_spectrum = [](const std::vector<std::vector<double>>& Br, const std::vector<std::vector<double>>& Bt,
                                 double RPM, std::int64_t NumPoles, bool drop_last) {
        return spectrum_from_rows(Br, Bt, RPM, NumPoles, drop_last);
    };
    c->combine_slices = [](const Json& nvh_list) { return combine_slices(nvh_list); };
    return c;
}

// Hands over the factory's address, not a finished component.
void install_nvh_component() { pmsm::set_nvh_loader(&make_nvh_component); }

}  // namespace nvh
