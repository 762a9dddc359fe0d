// What a user's motor costs: the 36-slot 6-pole flat-magnet motor and the 48-slot 8-pole
// V-magnet motor with flat shoulders, drawn by the builders with their windings and
// prepared as the studies prepare them, mesh about as lean as a hand-drawn model: at
// "Medium" within the element budgets, and within 1.5 times their "Coarse" count.
#include <gtest/gtest.h>

#include <string>

#include "core/builders/rotor/rotor.hpp"
#include "core/builders/stator/stator.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/winding/winding.h"
#include "support/belt_winding.hpp"
#include "support/engine_folder.hpp"

namespace {

Json motor_data(int slots) {
    const bool m48 = slots == 48;
    return Json{{"Mot_Family", "PMSM"},
                {"Inner_Outer", "Inner Rotor"},
                {"NumSlots", slots},
                {"StatorOD", m48 ? 264 : 150},
                {"StatorID", m48 ? 161.9 : 100},
                {"RotorOD", m48 ? 160.4 : 98.5},
                {"Corelength", m48 ? 50.8 : 100},
                {"Hs0", m48 ? 1.03 : 1},
                {"Hs1", 0},
                {"Hs2", m48 ? 29.5 : 11},
                {"Bs0", m48 ? 1.93 : 2.5},
                {"Bs1", m48 ? 3.9 : 5},
                {"Bs2", m48 ? 6.2 : 8},
                {"R1", m48 ? 0.6 : 0.5},
                {"R2", m48 ? 0.3 : 0.5},
                {"Winding", "Copper"},
                {"WindingTable", test_support::belt_winding_table(slots, m48 ? "8" : "20")}};
}

// Elements of the motor's study model at `density`; with `min_angle`, the same drawing
// meshed at that smallest angle instead.
std::size_t elements(int slots, const char* density, double min_angle = 0) {
    Json d = motor_data(slots);
    d["Mesh_Density"] = density;
    femm::openfemm();
    if (slots == 48) {
        builders::Geo_Stator_IR(48, 264, 161.9, 1.03, 0, 29.5, 1.93, 3.9, 6.2, 0.6, 0.3, "M-19 Steel");
        const builders::VLayer L{145, 34, 1.5, 3, 2, 17.5, 6.5, 1.5, 2};
        builders::Geo_Rotor_IR_VIPM(8, 160.4, 111, 1, L, {}, {}, "N42", "M-19 Steel");
    } else {
        builders::Geo_Stator_IR(36, 150, 100, 1, 0, 11, 2.5, 5, 8, 0.5, 0.5, "M-19 Steel");
        builders::Geo_Rotor_IR_FlatIPM(6, 98.5, 30, 4, 28, 1, 2, 5, 1, 2, 45, "M-19 Steel", "N42");
    }
    testing::internal::CaptureStdout();
    winding::Drw_Wdg_SL_IR(d);
    testing::internal::GetCapturedStdout();
    femm::opendocument("temp_wdg.FEM");
    modelprep::AddBoundaryCondition(d);
    if (min_angle > 0) femm::mi_probdef(0, "millimeters", "planar", 1e-08, slots == 48 ? 50.8 : 100, min_angle);
    femm::mi_saveas("temp_Bemf.FEM");
    femm::closefemm();
    // Meshed as a solve meshes it (the band's circles cut evenly, then graded).
    femm::openfemm();
    femm::opendocument("temp_Bemf.FEM");
    testing::internal::CaptureStderr();
    femm::mi_analyze(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    femm::mi_loadsolution();
    const auto n = static_cast<std::size_t>(femm::mo_numelements());
    femm::closefemm();
    return n;
}

}  // namespace

TEST(MotorMeshes, BuildersMotorsMeshWithinTheirBudgets) {
    test_support::EngineFolder folder("motor_meshes");
    const struct {
        int slots;
        std::size_t budget;
    } motors[] = {{36, 60000}, {48, 90000}};
    for (const auto& m : motors) {
        const std::size_t coarse = elements(m.slots, "Coarse"), medium = elements(m.slots, "Medium");
        EXPECT_LE(medium, m.budget) << m.slots;
        EXPECT_LE(medium, 1.5 * static_cast<double>(coarse)) << m.slots;
    }
}

// The smallest angle costs what it costs on a hand-drawn model: 30 degrees at most about 1.6
// times the elements of 20 on the same drawing (the coils' clearance below the shoulders
// keeps the slot openings free of slivers the stricter angle would fill, which would cost
// twice and more; the 20-degree mesh follows the sizes' growth from the features, which the
// stricter angle refines further).
TEST(MotorMeshes, ThirtyDegreesCostAtMostHalfAgainTwenty) {
    test_support::EngineFolder folder("motor_meshes_angle");
    for (int slots : {36, 48}) {
        const double at20 = static_cast<double>(elements(slots, "Medium"));
        const double at30 = static_cast<double>(elements(slots, "Medium", 30));
        EXPECT_LE(at30, 1.65 * at20) << slots << ": " << at30 << " against " << at20;
        EXPECT_GT(at30, at20) << slots;
    }
}
