#pragma once
// Installs the CAD import wizard as the geometry page's wizard; start-up calls it once.
namespace cad {

void register_cad_wizard();

}  // namespace cad
