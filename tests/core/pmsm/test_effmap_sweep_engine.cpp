// The efficiency map's point sweep on motors the builders draw, integral and fractional
// slot, inner and outer rotor: torque and d-q flux linkages at "Rotor Sweep Steps" counts
// that resolve the slotting, against the engine's own solves over the electrical period
// averaged here, and the stator's iron loss read through the motor's symmetry against the
// engine's solves at the places that reading gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/infra/femm/femm.hpp"
#include "core/modelprep/dq/transforms.hpp"
#include "core/modelprep/readers.hpp"
#include "core/pmsm/effmap/lut_point.hpp"
#include "core/pmsm/effmap/rotor_sweeps.hpp"
#include "core/pmsm/effmap/sweep_plan.hpp"
#include "core/pmsm/losses/core_loss.hpp"
#include "core/pmsm/losses/mesh_sampling.hpp"
#include "core/pmsm/losses/period_history.hpp"
#include "core/pmsm/losses/steel_coeffs.hpp"
#include "loss_fixture.hpp"
#include "pm_motor_fixture.hpp"
#include "pmsm_test_support.hpp"
#include "study_engine_fixture.hpp"
#include "support/engine_folder.hpp"

namespace {

const std::vector<std::string> kPhases{"Phase A", "Phase B", "Phase C"};
constexpr double kRpm = 1500;

struct Sweep {
    double torque = 0, psi_d = 0, psi_q = 0, stator_W = 0;
};

// Solves at `places` even positions over the electrical period, the currents (I_d, I_q)
// turned with the rotor: the mean gap torque and d-q flux linkages, and the stator's iron
// loss from the field at its elements' own centroids where `stator` is given.
Sweep direct_sweep(const Json& data, int band, int pole_pairs, int places, double I_d, double I_q,
                   const pmsm::ElementList& stator = {}) {
    Sweep m;
    pmsm::PeriodHistory B;
    B.plan = pmsm::period_plan(places, pole_pairs, pole_pairs);
    for (int k = 0; k < places; ++k) {
        const double mech = 360.0 / pole_pairs * k / places, elec = mech * pole_pairs;
        femm::mi_modifyboundprop("SlidingBand", band, mech);
        const std::vector<double> abc = modelprep::dq::InvClarkePark(I_d, I_q, elec, 3);
        for (std::size_t j = 0; j < 3; ++j) femm::mi_setcurrent(kPhases[j], abc[j]);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        m.torque += femm::mo_gapintegral("SlidingBand", 0) / places;
        double psi[3];
        for (std::size_t j = 0; j < 3; ++j) psi[j] = femm::mo_getcircuitproperties(kPhases[j]).flux_linkage.real();
        const auto [d, q] = modelprep::dq::ClarkePark(psi[0], psi[1], psi[2], elec);
        m.psi_d += d / places;
        m.psi_q += q / places;
        if (stator.empty()) continue;
        pmsm::FluxSample b = pmsm::sample_B_components(stator);
        B.add_step(k, std::move(b.Bx), std::move(b.By));
    }
    if (!stator.empty()) {
        const pmsm::IronLoss loss = pmsm::iron_loss_parts(
            stator, B, pmsm::_get_steel_coreloss_coeffs(data, "StatorSteel", "Stator"), kRpm, 0.05);
        m.stator_W = loss.hysteresis_W + loss.eddy_W;
    }
    return m;
}

struct Case {
    const char* name;
    std::string file;  // the prepared motor
    Json data;
    std::string inner_outer;
    double I_d, I_q;      // A peak, rotor frame
    std::vector<int> counts;
    bool stator = false;  // the stator loss at 6 steps against solves at the 36 places it reads
};

Case builder_motor(const char* name, const test_support::PmMotor& m, double I_d, double I_q,
                   std::vector<int> counts, bool stator) {
    test_support::build_pm_motor(m, "motor.FEM");
    return {name, "motor.FEM", test_support::pm_motor_data(m), "Inner Rotor", I_d, I_q, std::move(counts), stator};
}

// Steps spread over the electrical period put 2, 3 and 6 of them on one place of a
// three-phase motor's torque ripple, which repeats every sixth of it (36 slots, 6 poles
// and 3 steps at -20 A d-current: torque 10 % low; the 12-slot outer rotor at 2 steps 7 %
// low).
TEST(EffMapSweepEngine, PointTorqueAndFluxHoldWhateverTheStepCount) {
    losstest::DebugSwitch debug(false);
    test_support::EngineFolder folder("effmap_sweep");
    std::vector<Case> cases;
    cases.push_back(builder_motor("36 slots 6 poles, interior magnets, deep in the field weakening",
                                  pmsmtest::six_pole_interior_motor(), -20, 10, {3, 5}, false));
    modelprep::testing::Machine outer;
    outer.outer_rotor = true;
    const Json outer_data = pmsmtest::fixture_data(outer);
    pmsmtest::prepare_fixture(outer, outer_data, -30, "outer.FEM");
    cases.push_back({"12 slots 4 poles, outer rotor", "outer.FEM", outer_data, "Outer Rotor", -5, 20, {5}, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int poles = static_cast<int>(modelprep::_iget(c.data, "NumPoles", 0));
        const int band = c.inner_outer == "Inner Rotor" ? 10 : 11, p = poles / 2;
        femm::openfemm(1);
        femm::opendocument(c.file);
        femm::mi_analyze(1);
        femm::mi_loadsolution();
        const pmsm::ElementList stator = pmsm::iron_elements(pmsm::collect_group_elements(1));
        ASSERT_FALSE(stator.empty());
        // Six places of each ripple period: the gap torque's mean holds to 0.2 % of 60 places.
        const Sweep ref = direct_sweep(c.data, band, p, 36, c.I_d, c.I_q, c.stator ? stator : pmsm::ElementList{});
        const double psi = std::hypot(ref.psi_d, ref.psi_q);
        auto point = [&](int n) {
            Json pt;
            pmsmtest::captured([&] {
                pt = pmsm::_run_lut_point_swept(c.file, c.I_d, c.I_q, poles, c.inner_outer, n, c.data, 1, kPhases,
                                                stator, {}, {}, c.stator, false, kRpm, 0.2);
            });
            return pt;
        };
        for (int n : c.counts) {
            SCOPED_TRACE(n);
            ASSERT_TRUE(pmsm::sweep_plan(c.data, n, poles).resolves_slotting());
            const Json pt = point(n);
            EXPECT_NEAR(pt["torque"].get<double>(), ref.torque, 0.01 * std::fabs(ref.torque));
            EXPECT_NEAR(pt["psi_d"].get<double>(), ref.psi_d, 0.01 * psi);
            EXPECT_NEAR(pt["psi_q"].get<double>(), ref.psi_q, 0.01 * psi);
        }
        if (c.stator) {
            // The ripple period holds one period of the slotting here: 3 steps fold its third
            // harmonic, which carries 1.1 % of psi_d (the first two carry more on most motors,
            // the third a thousandth or less). A rotor sweep's flux linkages show it, and the
            // count they name holds the flux linkages and torque.
            pmsm::EffMapContext ctx;
            ctx.all_data = c.data;
            ctx.I_max = std::hypot(c.I_d, c.I_q);
            ctx.NumPoles = poles;
            ctx.Inner_Outer = c.inner_outer;
            ctx.phases = kPhases;
            ctx.magnet_loss_enabled = true;
            ctx.n_rotor = 3;
            const pmsm::RotorSweepPlan plan = pmsm::rotor_sweep_plan(ctx);
            Json swept;
            pmsmtest::captured([&] {
                swept = pmsm::_run_rotor_sweep(c.I_d, c.I_q, poles, c.inner_outer, plan.places, c.data, 1, kPhases, {},
                                               {}, {}, false, true, kRpm);
            });
            pmsm::PointMap map{{Json{{"I_d", c.I_d}, {"I_q", c.I_q}, {"base_losses", Json::object()}}}};
            pmsm::apply_rotor_sweeps(map, ctx, plan, {swept});
            const std::string note = map[0][0].value(pmsm::kSlottingNotResolved, "");
            ASSERT_EQ(note.rfind("not resolved at 3 rotor sweep steps; ", 0), 0u) << note << swept.dump();
            const int named = std::stoi(note.substr(note.find("; ") + 2));
            SCOPED_TRACE(named);
            const Json at = point(named);
            EXPECT_NEAR(at["torque"].get<double>(), ref.torque, 0.01 * std::fabs(ref.torque));
            EXPECT_NEAR(at["psi_d"].get<double>(), ref.psi_d, 0.01 * psi);
            EXPECT_NEAR(at["psi_q"].get<double>(), ref.psi_q, 0.01 * psi);

            // Six solves over one ripple period, each read at the stator's centroids turned
            // back by whole ripple periods: 36 places over the electrical period, against the
            // solves at those 36 places (4.9 W; the 6 places of the solves alone give 3.3 W).
            const Json six = point(6);
            const Json& b = six["base_losses"];
            const double got = b["P_hyst_stator_base_W"].get<double>() + b["P_eddy_stator_base_W"].get<double>();
            ASSERT_GT(ref.stator_W, 0.0);
            EXPECT_NEAR(got, ref.stator_W, 0.01 * ref.stator_W);
        }
        femm::closefemm();
    }
}

}  // namespace

namespace {

// At every count the form allows, a map point's stator loss (its solves read through the
// symmetry) is within 5 % of the engine's solves at 60 places of the electrical period, or
// the point says it is not resolved and names a count that is: 36 slots and 6 poles deep
// in the field weakening, 2 steps 10.6 % high and 3 steps 3.6 % low, named by a rotor
// sweep's stator over 144 places.
TEST(EffMapSweepEngine, StatorLossAtEveryCountIsWithinBoundsOrSaysSo) {
    losstest::DebugSwitch debug(false);
    test_support::EngineFolder folder("effmap_counts");
    const test_support::PmMotor m = pmsmtest::six_pole_interior_motor();
    test_support::build_pm_motor(m, "motor.FEM");
    const Json data = test_support::pm_motor_data(m);
    const double I_d = -20, I_q = 10;
    femm::openfemm(1);
    femm::opendocument("motor.FEM");
    femm::mi_analyze(1);
    femm::mi_loadsolution();
    const pmsm::ElementList stator = pmsm::iron_elements(pmsm::collect_group_elements(1));
    const double ref = direct_sweep(data, 10, 3, 60, I_d, I_q, stator).stator_W;
    ASSERT_GT(ref, 0.0);
    pmsm::EffMapContext ctx;
    ctx.all_data = data;
    ctx.I_max = std::hypot(I_d, I_q);
    ctx.NumPoles = 6;
    ctx.core_loss_enabled = true;
    const pmsm::RotorSweepPlan plan = pmsm::rotor_sweep_plan(ctx);
    Json swept;
    pmsmtest::captured([&] {
        swept = pmsm::_run_rotor_sweep(I_d, I_q, 6, "Inner Rotor", plan.places, data, 1, kPhases, stator, {}, {}, true,
                                       false, kRpm);
    });
    auto stator_at = [&](int n, std::string* note) {
        Json pt;
        pmsmtest::captured([&] {
            pt = pmsm::_run_lut_point_swept("motor.FEM", I_d, I_q, 6, "Inner Rotor", n, data, 1, kPhases, stator, {}, {},
                                            true, false, kRpm, 0.2);
        });
        ctx.n_rotor = n;
        pmsm::PointMap map{{pt}};
        pmsm::apply_rotor_sweeps(map, ctx, plan, {swept});
        if (note) *note = map[0][0].value(pmsm::kStatorNotResolved, "");
        const Json& b = map[0][0]["base_losses"];
        return b["P_hyst_stator_base_W"].get<double>() + b["P_eddy_stator_base_W"].get<double>();
    };
    int flagged = 0;
    for (int n = 2; n <= 10; ++n) {
        SCOPED_TRACE(n);
        std::string note;
        const double got = stator_at(n, &note);
        if (note.empty()) {
            EXPECT_NEAR(got, ref, 0.05 * ref);
            continue;
        }
        ++flagged;
        const std::string head = "not resolved at " + std::to_string(n) + " rotor sweep steps; ";
        ASSERT_EQ(note.rfind(head, 0), 0u) << note;
        const int named = std::stoi(note.substr(head.size()));
        ASSERT_GT(named, n) << note;
        EXPECT_NEAR(stator_at(named, nullptr), ref, 0.05 * ref) << note;
    }
    EXPECT_GE(flagged, 1);  // 2 steps, 10.6 % high
    femm::closefemm();
}

}  // namespace
