// The material weights of motors drawn by the builders and imported from drawings,
// against the drawn steel and magnet areas: the weight step must leave out the air its
// groups also hold.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>

#include "core/dxf/build_payload.hpp"
#include "core/dxf/femm_writer.hpp"
#include "core/dxf/polygons.hpp"
#include "core/dxf/records.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/pmsm/material_weights.hpp"
#include "pm_motor_fixture.hpp"
#include "pmsm_test_support.hpp"
#include "support/dxf_fixture.hpp"
#include "support/engine_folder.hpp"

namespace {

using pmsmtest::captured;
constexpr double kPi = std::numbers::pi;
// Shipped densities (kg/m³) of M-19 Steel and N42, and the stacking factor of a
// laminated steel whose record gives none.
constexpr double kSteel = 7650.0, kMagnet = 7500.0, kStack = 0.97;

struct Areas {
    double steel = 0, whole = 0;  // mm²
};

// Sums the elements of `group` in the weight step's solution: all of them, and those whose
// own permeability says steel (the air and the magnets sit near 1).
Areas group_areas(int group) {
    femm::openfemm(1);
    femm::opendocument("temp_material_weight.ans");
    Areas a;
    const std::int64_t n = femm::mo_numelements();
    for (std::int64_t k = 1; k <= n; ++k) {
        const femm::MeshElement e = femm::mo_getelement(k);
        if (e.group != group) continue;
        a.whole += e.area;
        if (femm::mo_getpointvalues(e.x, e.y).real(5) > 1.5) a.steel += e.area;
    }
    femm::closefemm();
    return a;
}

TEST(WeightsEngine, SurfaceMagnetMotorOfTheBuildersWeighsItsSteelAndMagnetsOnly) {
    test_support::EngineFolder folder("weights_spm");
    const test_support::PmMotor motor = pmsmtest::tooth_coil_motor();  // 50 mm stack
    femm::openfemm(1);
    test_support::build_pm_assembly(motor);
    femm::closefemm();
    Json w;
    captured([&] { w = pmsm::materialweightPMSM(test_support::pm_motor_data(motor)); });

    // Rotor core: r 24 on the 20 mm shaft; magnets: 0.8 of the ring from r 24 to 27.
    const double depth = 0.05, mm2 = 1e-6;
    const double rotor_core = kPi * (24.0 * 24 - 10.0 * 10);
    const double magnets = 0.8 * kPi * (27.0 * 27 - 24.0 * 24);
    EXPECT_NEAR(w["rotor_weight"].get<double>(), rotor_core * mm2 * depth * kSteel * kStack,
                0.005 * rotor_core * mm2 * depth * kSteel * kStack);
    EXPECT_NEAR(w["magnet_weight"].get<double>(), magnets * mm2 * depth * kMagnet, 0.005 * magnets * mm2 * depth * kMagnet);

    // The stator's steel, told from its air by the solution's own permeabilities.
    const Areas stator = group_areas(1);
    const double stator_kg = stator.steel * mm2 * depth * kSteel * kStack;
    EXPECT_NEAR(w["stator_weight"].get<double>(), stator_kg, 0.005 * stator_kg);
    EXPECT_NEAR(stator.steel, kPi * (50.0 * 50 - 27.5 * 27.5) - 12 * 90, 0.05 * stator.steel);  // slots about 90 mm²
    // The groups do hold air: weighed whole, both sides would be off by more than the tolerance.
    const Areas rotor = group_areas(2);
    EXPECT_NEAR(rotor.steel, rotor_core, 0.005 * rotor_core);
    EXPECT_GT(rotor.whole, 1.05 * rotor.steel);
    EXPECT_GT(stator.whole, 1.005 * stator.steel);
    EXPECT_DOUBLE_EQ(w["rotor_inertia"].get<double>(),
                     pmsm::rotor_inertia(w["rotor_weight"].get<double>() + w["magnet_weight"].get<double>(), 54, 20));
}

TEST(WeightsEngine, ImportedMotorLeavesItsShaftAndGapAirOut) {
    test_support::EngineFolder folder("weights_dxf");
    // Stator: r 60 outside, bore 30, 12 closed slots 8 mm wide from r 32 to r 48. Rotor: r 25
    // on an 8 mm shaft tagged as air. Four 70° magnets from r 25.5 to 28.5.
    std::vector<dxf::Region> regions;
    const auto add = [&](const char* name, const std::string& bytes, const char* component) {
        const std::string path = folder.file(name).string();
        dxf_fixture::write_file(path, bytes);
        for (const dxf::Geometry& p : dxf::load_dxf_polygons(path)) {
            dxf::Region r(p, dxf::TAG_UNASSIGNED, "", std::nullopt, component);
            if (std::string(component) == "magnet") {
                r.tag = dxf::TAG_MAGNET;
                r.material = "N42";
                const dxf::Point c = p.centroid();
                r.magnetization_angle = std::atan2(c.y, c.x) * 180 / kPi;  // radial; the weights need no poles
            } else if (p.hole_count() > 0) {
                r.tag = std::string(component) == "stator" ? dxf::TAG_STATOR : dxf::TAG_ROTOR;
                r.material = "M-19 Steel";
            } else if (std::string(component) == "rotor" && p.contains(dxf::Point{0, 0})) {
                r.tag = dxf::TAG_SHAFT;
            }
            regions.push_back(std::move(r));
        }
    };
    add("stator.dxf", dxf_fixture::stator_drawing(60, 30, 12, 32, 48, 8), "stator");
    add("rotor.dxf", dxf_fixture::rotor_drawing(25, 4), "rotor");
    add("magnets.dxf", dxf_fixture::arc_magnets_drawing(4, 25.5, 28.5, 70), "magnet");
    double stator_mm2 = 0, rotor_mm2 = 0, magnet_mm2 = 0;
    for (const dxf::Region& r : regions) {
        if (r.tag == dxf::TAG_STATOR) stator_mm2 += r.poly.area();
        if (r.tag == dxf::TAG_ROTOR) rotor_mm2 += r.poly.area();
        if (r.tag == dxf::TAG_MAGNET) magnet_mm2 += r.poly.area();
    }
    ASSERT_NEAR(rotor_mm2, kPi * (25.0 * 25 - 4.0 * 4), 0.01 * rotor_mm2);
    const dxf::CadPayload payload = dxf::build_payload(regions);
    captured([&] { dxf::write_cad_payload(payload); });
    femm::mi_saveas("temp_wdg.FEM");
    femm::closefemm();

    Json data = payload.to_page2_vars();
    data["Corelength"] = 50;
    Json w;
    captured([&] { w = pmsm::materialweightPMSM(data); });
    const double to_kg = 1e-6 * 0.05;
    EXPECT_NEAR(w["stator_weight"].get<double>(), stator_mm2 * to_kg * kSteel * kStack,
                0.005 * stator_mm2 * to_kg * kSteel * kStack);
    EXPECT_NEAR(w["rotor_weight"].get<double>(), rotor_mm2 * to_kg * kSteel * kStack,
                0.005 * rotor_mm2 * to_kg * kSteel * kStack);
    EXPECT_NEAR(w["magnet_weight"].get<double>(), magnet_mm2 * to_kg * kMagnet, 0.005 * magnet_mm2 * to_kg * kMagnet);
    // The rotor group holds the shaft and the gap's rotor-side air besides its steel.
    EXPECT_GT(group_areas(2).whole, rotor_mm2 + kPi * 4 * 4);
}

}  // namespace
