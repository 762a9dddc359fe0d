#pragma once
// The two stators the rotor, cage and winding tests build on, drawn through the real
// builders into the current working folder's temp_stator.FEM.
#include <string>

#include "core/builders/stator/stator.hpp"

namespace test_support {

// Inner rotor: 36 slots, outer diameter 150, bore 102 (a 1 to 2 mm gap for the inner
// rotors of the builder examples), slot 0.5 / 1 / 12 high, 2.5 / 3.5 / 5 wide, fillets
// 1 at the slot bottom and 0.5 at the wedge.
inline constexpr double kIrStatorBore = 102;
inline void build_ir_test_stator(const std::string& steel = "M-19 Steel") {
    builders::Geo_Stator_IR(36, 150, kIrStatorBore, 0.5, 1, 12, 2.5, 3.5, 5, 1, 0.5, steel);
}

// Outer rotor: 12 slots opening outwards on diameter 96, inner diameter 40 (an "Air"
// hole), slot 1 / 2 / 15 high, 3 / 8 / 6 wide, no fillets.
inline constexpr double kOrStatorOD = 96;
inline void build_or_test_stator(const std::string& steel = "M-19 Steel") {
    builders::Geo_Stator_OR(12, kOrStatorOD, 40, 1, 2, 15, 3, 8, 6, 0, 0, steel);
}

}  // namespace test_support
