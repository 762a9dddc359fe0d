#pragma once
// Puts the CAD import wizard behind the geometry page's "custom geometry" button.
namespace cad {

void register_cad_wizard();

}  // namespace cad
