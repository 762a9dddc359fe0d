#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "core/builders/builder_geometry.hpp"
#include "core/builders/rotor/rotor.hpp"
#include "core/builders/rotor/rotor_frame.hpp"
#include "core/materials/manager.hpp"

namespace builders {

using namespace rotor;

namespace {

// Midway between the shaft and the surface, unless a layer without a web has its pockets
// meet along the axis there (from its bridge down to its web's foot): then the middle of the
// nearest stretch of the axis no such layer takes.
double steel_radius(double RotorOD, double RotorID, const std::vector<const VLayer*>& layers) {
    const double lo = 0.5 * RotorID, hi = 0.5 * RotorOD, mid = 0.5 * (lo + hi);
    std::vector<std::pair<double, double>> taken;
    for (const VLayer* L : layers)
        if (L->WebThickness == 0) taken.push_back({hi - L->BridgeLength - L->WebLength, hi - L->BridgeLength});
    const auto clear = [&](double rho) {
        return std::none_of(taken.begin(), taken.end(), [&](const auto& t) { return rho >= t.first && rho <= t.second; });
    };
    if (clear(mid)) return mid;
    std::vector<double> ends{lo, hi};
    for (const auto& [a, b] : taken) ends.insert(ends.end(), {a, b});
    std::sort(ends.begin(), ends.end());
    double best = mid, nearest = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k + 1 < ends.size(); ++k) {
        const double c = 0.5 * (ends[k] + ends[k + 1]);
        if (ends[k + 1] > ends[k] && clear(c) && std::fabs(c - mid) < nearest) nearest = std::fabs(c - mid), best = c;
    }
    return best;
}

}  // namespace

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
    std::vector<const VLayer*> layers{&L1};
    if (NumMagnetLayers == 2 || NumMagnetLayers == 3) layers.push_back(&L2);
    if (NumMagnetLayers == 3) layers.push_back(&L3);
    const Point steel = polar2cart(steel_radius(RotorOD, RotorID, layers), theta_temp);
    materials::load_material_femm(RotorSteel);
    label(steel, {.material = RotorSteel, .group = kRotorGroup});
    // "Air" is in the document from the layers.
    if (RotorID > 0) label({0, 0}, {.material = "Air", .group = kRotorGroup});
    save();
}

}  // namespace builders
