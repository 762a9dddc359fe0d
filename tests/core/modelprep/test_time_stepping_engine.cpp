// The time-stepping solve on the engine: the inner-rotor fixture turning at 1000 rpm
// without current, 6 degrees per step.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "core/infra/femm/engine_endpoint.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/modelprep/time_stepping.hpp"
#include "fixtures.hpp"

namespace fs = std::filesystem;
using namespace modelprep;
using namespace modelprep::testing;

TEST(TimeSteppingEngine, FluxFollowsThePolePitch) {
    // The factory is global state, so the previous one has to be put back on both the normal and
    // the throwing path, or later tests would run on the engine.
    const auto previous = femm::set_endpoint_factory(femm::make_engine_endpoint);
    const fs::path dir = fs::path(::testing::TempDir()) / ("qvl_time_stepping_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path old_cwd = fs::current_path();
    fs::current_path(dir);  // the run resolves its model in the working folder

    const Machine m{false, false};
    Json data = machine_data(m);
    data["Mesh_Density"] = "Coarse";
    femm::openfemm(1);
    draw_machine(m, "temp_wdg.FEM");
    femm::opendocument("temp_wdg.FEM");
    AddBoundaryCondition(data);
    femm::mi_saveas("temp_ts.fem");
    // The drawing session ends here; the solve opens the saved temp_ts.fem itself, by its bare
    // name in the current folder.
    femm::closefemm();

    data["filename"] = "temp_ts.fem";
    data["Speed"] = "1000";
    data["Step_Time"] = 0.001;
    // 31.5 steps truncate to 31, and the half step keeps rounding in the division from changing
    // the count. Steps 0 to 30 cover 180 degrees.
    data["Stop_Time"] = 0.0315;
    Json out;
    try {
        out = solve_time_stepping(data);
    } catch (...) {
        fs::current_path(old_cwd);
        femm::set_endpoint_factory(previous);
        throw;
    }
    fs::current_path(old_cwd);
    femm::set_endpoint_factory(previous);
    fs::remove_all(dir);

    ASSERT_EQ(out.size(), 31u);
    EXPECT_NEAR(out[15]["angle"].get<double>(), 90, 1e-9);
    // The peak flux scales the 2 % tolerances below; the 1e-3 floor stops a nearly zero flux from
    // passing them.
    double amp = 0;
    for (const auto& r : out) amp = std::max(amp, std::abs(r["flux"]["Phase A"].get<double>()));
    ASSERT_GT(amp, 1e-3);
    const double psi0 = out[0]["flux"]["Phase A"].get<double>();
    // Step 15 is 90 degrees, one pole pitch, where the flux linkage reverses; step 30 is two
    // pitches, a full electrical period, where it returns.
    EXPECT_NEAR(out[15]["flux"]["Phase A"].get<double>(), -psi0, 0.02 * amp);
    EXPECT_NEAR(out[30]["flux"]["Phase A"].get<double>(), psi0, 0.02 * amp);
    for (const char* p : {"Phase A", "Phase B", "Phase C"}) {
        EXPECT_EQ(out[0]["induced_voltage"][p].get<double>(), 0.0);
        // Exact equality holds because the same subtraction and division are repeated on the same
        // doubles.
        for (std::size_t j = 1; j < out.size(); ++j)
            EXPECT_EQ(out[j]["induced_voltage"][p].get<double>(),
                      (out[j]["flux"][p].get<double>() - out[j - 1]["flux"][p].get<double>()) / 0.001)
                << p << " " << j;
    }
}
