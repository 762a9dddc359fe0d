#include "core/builders/builder_geometry.hpp"
#include "core/builders/rotor/rotor.hpp"
#include "core/builders/rotor/rotor_frame.hpp"
#include "core/materials/manager.hpp"

namespace builders {

using namespace rotor;

void Geo_Rotor_IR_VIPM(int NumPoles, double RotorOD, double RotorID, int NumMagnetLayers, const VLayer& L1,
                       const VLayer& L2, const VLayer& L3, const std::string& Magnet, const std::string& RotorSteel) {
    constexpr const char* who = "Geo_Rotor_IR_VIPM";
    open();
    // The layers come before the outline, so no mirror or copy takes the outline in.
    Draw_V_Magnets(NumPoles, RotorOD, L1, Magnet);
    if (NumMagnetLayers == 2 || NumMagnetLayers == 3) Draw_V_Magnets(NumPoles, RotorOD, L2, Magnet);
    if (NumMagnetLayers == 3) Draw_V_Magnets(NumPoles, RotorOD, L3, Magnet);

    surface_and_shaft(0.5 * RotorOD, 0.5 * RotorID);

    // On the inter-pole axis, in the steel the webs leave between two poles' pockets.
    const double theta_temp = checked_div(180.0, NumPoles, who, "NumPoles");
    const Point steel = polar2cart(0.5 * RotorID + 0.5 * (0.5 * RotorOD - 0.5 * RotorID), theta_temp);
    materials::load_material_femm(RotorSteel);
    label(steel, {.material = RotorSteel, .group = kRotorGroup});
    // "Air" is in the document from the layers.
    if (RotorID > 0) label({0, 0}, {.material = "Air", .group = kRotorGroup});
    save();
}

}  // namespace builders
