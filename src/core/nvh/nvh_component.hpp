#pragma once
// The NVH analysis as the PMSM studies reach it (pmsm::NvhComponent): sampling, spectrum
// and the merge of skew slices.
//
//   make_nvh_component()     a component bound to this folder's functions.
//   install_nvh_component()  makes it the PMSM engine's loader; called at start-up, which
//                            pool worker processes of the program pass through too.
#include <memory>

#include "core/pmsm/engine_setup.hpp"

namespace nvh {

std::shared_ptr<const pmsm::NvhComponent> make_nvh_component();
void install_nvh_component();

}  // namespace nvh
