// The d-q frame of rotors drawn in an orientation of their own: the driver finds the
// rotor's axes, the study models carry the rotor turned onto them, and the current-angle
// search then finds the torque. Checked against the band torque of our own solves swept
// over the rotor positions and the current angles.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/infra/text_form.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "core/modelprep/prepare.hpp"
#include "core/pmsm/driver.hpp"
#include "core/pmsm/study_sequence.hpp"
#include "pmsm_test_support.hpp"
#include "reluctance_motors.hpp"
#include "support/engine_folder.hpp"

namespace {

using pmsmtest::captured;
constexpr double kDeg = std::numbers::pi / 180;
constexpr double kCurrent = 10;
constexpr int kPolePairs = 2;
// 36 slots, four poles, three phases: the torque repeats every 30°; four positions 7.5°
// apart average out its orders 12, 24 and 36, two its order 12.
constexpr double kRipplePeriod = 30;

// The band torque of current vector gamma (degrees from the frame's d-axis, which the
// study model puts at band angle 0) averaged over `positions` rotor positions spread over
// the ripple period, for each gamma.
std::vector<double> swept_mean_torques(const std::string& file, const std::vector<double>& gammas, int positions) {
    femm::openfemm(1);
    femm::opendocument(file);
    std::vector<double> out;
    for (const double g : gammas) {
        double sum = 0;
        for (int k = 0; k < positions; ++k) {
            const double turn = k * kRipplePeriod / positions;
            femm::mi_modifyboundprop("SlidingBand", 10, turn);
            const auto abc = modelprep::dq::InvClarkePark(kCurrent * std::cos(g * kDeg), kCurrent * std::sin(g * kDeg),
                                                          kPolePairs * turn, 3);
            femm::mi_setcurrent("Phase A", abc[0]);
            femm::mi_setcurrent("Phase B", abc[1]);
            femm::mi_setcurrent("Phase C", abc[2]);
            femm::mi_analyze(1);
            femm::mi_loadsolution();
            sum += femm::mo_gapintegral("SlidingBand", 0);
        }
        out.push_back(sum / positions);
    }
    femm::closefemm();
    return out;
}

class ReluctanceFrame : public ::testing::TestWithParam<bool> {
protected:
    ReluctanceFrame() {
        motor_.magnets = GetParam();
        femm::openfemm(1);
        pmsmtest::build_synrm(motor_);
        femm::closefemm();
        data_ = pmsmtest::synrm_data(motor_);
        // As the simulation page sets it: the rotor's drawing turned by phase A's axis.
        data_["Rotor_Position"] = modelprep::SetRotortoIq(data_);
        data_["Current (A)"] = infra::format_real(kCurrent);
        data_["Speed_RPM"] = "1500";
        data_["Drive_Method"] = "MTPA";
        data_["TorqueRipple_Enabled"] = true;
        data_["Num Steps_TorqueSim"] = "2";
        data_["phase_resistance"] = "0.2";
        data_["Mesh_Density"] = "Coarse";
    }
    test_support::EngineFolder folder_{"reluctance_frame"};
    pmsmtest::SynRmMotor motor_;
    Json data_;
};

TEST_P(ReluctanceFrame, AxisCurrentsMakeNoReluctanceTorqueAndTheSearchFindsTheBest) {
    const bool magnets = GetParam();
    Json data = data_;
    Json r;
    captured([&] { r = pmsm::SimulatePMSM(data, {}, "."); });

    // The drawing's barrier axis, 12° on from the rotor's zero, lands on phase A's axis:
    // a turn of −12° and whole pole pitches (two with magnets, whose polarity counts).
    const Json& axes = r["rotor_axes"];
    ASSERT_FALSE(axes.contains("error")) << axes;
    const double turn = axes["rotor_turn_deg"].get<double>();
    EXPECT_NEAR(std::remainder(turn + motor_.barrier_axis_deg, magnets ? 180.0 : 90.0), 0.0, 0.5) << axes;
    EXPECT_EQ(axes["found_from"], magnets ? "flux linkage at zero current"
                                          : "saliency: flux linkage of orthogonal test currents");
    EXPECT_LT(axes["Ld_test_H"].get<double>(), axes["Lq_test_H"].get<double>()) << axes;
    ASSERT_FALSE(r["torque_ripple"].contains("error")) << r["torque_ripple"];

    // On the study's own model: the axes and two angles between them over four positions,
    // then 5° steps over the search's range (90 to 180°) over two.
    const std::vector<double> axes_t = swept_mean_torques("temp_TorqueRipple.FEM", {0, 30, 60, 90, 180}, 4);
    std::vector<double> gammas, t;
    for (int g = 95; g <= 175; g += 5) gammas.push_back(g);
    t = swept_mean_torques("temp_TorqueRipple.FEM", gammas, 2);
    gammas.insert(gammas.begin(), 90);
    t.insert(t.begin(), axes_t[3]);
    gammas.push_back(180);
    t.push_back(axes_t[4]);
    std::size_t best = 0;
    for (std::size_t k = 0; k < t.size(); ++k)
        if (t[k] > t[best]) best = k;
    const double t_max = t[best];
    ASSERT_GT(t_max, 0.5) << "no torque at " << kCurrent << " A";

    // Pure d-axis current (either sign) draws no torque; pure q-axis current none but the
    // magnets'.
    EXPECT_LT(std::fabs(axes_t[0]), 0.02 * t_max) << "+d";
    EXPECT_LT(std::fabs(axes_t[4]), 0.02 * t_max) << "-d";
    if (!magnets) EXPECT_LT(std::fabs(axes_t[3]), 0.02 * t_max) << "q";
    else EXPECT_GT(axes_t[3], 0.1 * t_max) << "q";
    // Between the d- and q-axes the reluctance torque is negative: the search's range holds
    // every angle of positive reluctance torque.
    EXPECT_LT(axes_t[1], magnets ? axes_t[3] : 0.0) << "30°";
    EXPECT_LT(axes_t[2], magnets ? axes_t[3] : 0.0) << "60°";

    // The search's angle lies inside its range, within 5° of the sweep's best.
    const double gamma = std::atan2(data["_Iq_best"].get<double>(), data["_Id_best"].get<double>()) / kDeg;
    EXPECT_GT(gamma, 90.5);
    EXPECT_LT(gamma, 179.5);
    EXPECT_NEAR(gamma, gammas[best], 5.0) << "sweep best " << t_max << " N·m";
}

// The rotor's position is the one its d-axis takes: the search starts from the winding's
// phase-A alignment whatever the form holds, so a typed angle changes nothing of the run,
// and the record says it was not used and where the studies run.
TEST(ReluctanceFrameStart, ATypedRotorPositionIsReplacedAndSaidSo) {
    test_support::EngineFolder folder{"reluctance_start"};
    femm::openfemm(1);
    // With magnets, whose flux gives the axis in three solves.
    const pmsmtest::SynRmMotor motor{.magnets = true};
    pmsmtest::build_synrm(motor);
    femm::closefemm();
    Json base = pmsmtest::synrm_data(motor);
    base["Current (A)"] = "10";
    base["Mesh_Density"] = "Coarse";
    const double start = modelprep::SetRotortoIq(base);
    const auto frame = [&](const Json& position) {
        Json data = base, results = Json::object();
        data["Rotor_Position"] = position;
        infra::ProgressTracker tracker(1);
        const infra::ProgressCallback progress;
        const infra::StopCheck stop;
        pmsm::StudyRun run{data, results, tracker, progress, stop};
        captured([&] { pmsm::find_rotor_frame(run); });
        EXPECT_EQ(data["Rotor_Position"].get<double>(), start);
        return results["rotor_axes"];
    };
    const Json typed = frame("73.075");
    ASSERT_FALSE(typed.contains("error")) << typed;
    EXPECT_EQ(typed["rotor_position_replaced_deg"], 73.075);
    const double used = typed["rotor_position_deg"].get<double>();
    EXPECT_EQ(used, start + typed["rotor_turn_deg"].get<double>());
    // Started again from the angle that run ended at, as the page then shows it: the same
    // run, and that angle is the run's own, not another.
    const Json again = frame(infra::format_real(used));
    EXPECT_EQ(again["rotor_position_deg"], typed["rotor_position_deg"]);
    EXPECT_FALSE(again.contains("rotor_position_replaced_deg"));
}

INSTANTIATE_TEST_SUITE_P(Rotors, ReluctanceFrame, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "PmAssisted" : "MagnetFree"; });

}  // namespace
