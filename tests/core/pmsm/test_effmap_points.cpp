// One look-up-table point over a rotor sweep, its base losses and their scaling to speed.
#include <gtest/gtest.h>

#include <cmath>

#include "analytic_machine.hpp"
#include "core/infra/femm/femm.hpp"
#include "core/infra/femm/recording.hpp"
#include "core/pmsm/effmap/base_losses.hpp"
#include "core/pmsm/effmap/lut_point.hpp"
#include "core/pmsm/effmap/sweep_plan.hpp"
#include "core/pmsm/slotting_folds.hpp"
#include "loss_fixture.hpp"

namespace {

using losstest::DebugSwitch;
using losstest::LibraryFolder;
using losstest::printed_lines;

const std::vector<std::string> kPhases{"Phase A", "Phase B", "Phase C"};

// Project data of a three-phase winding on `slots` slots and `poles` poles.
Json three_phase(int slots, int poles) {
    Json table = Json::array();
    for (const auto& p : kPhases) table.push_back(Json{{"Phase", p}});
    return Json{{"NumSlots", slots}, {"NumPoles", poles}, {"WindingTable", table}};
}

Json point(double I_d, double I_q, std::int64_t poles, const std::string& io, std::int64_t steps, const Json& data,
           std::int64_t paths = 1) {
    return pmsm::_run_lut_point_swept("temp_EffMap.FEM", I_d, I_q, poles, io, steps, data, paths, kPhases, {}, {}, {},
                                      false, false, 1000.0, 0.1);
}

TEST(LutPoint, SweepsOneElectricalPeriod) {
    femm::ScopedRecording rec([](femm::RecordingEndpoint& e) {
        e.answer_name("mo_gapintegral", "[2]");
        e.answer_name("mo_getcircuitproperties", "[1 0 0.1]");
    });
    femm::openfemm(1);
    for (const char* conn : {"Y", "Delta"}) {
        SCOPED_TRACE(conn);
        for (const char* io : {"Inner Rotor", "Outer Rotor"}) {
            rec.last()->clear();
            const Json p = point(-10, 20, 8, io, 5, Json{{"Connection", conn}}, 2);
            std::vector<std::string> bands, phase_a;
            for (const auto& c : rec.last()->commands()) {
                if (c.rfind("mi_modifyboundprop", 0) == 0) bands.push_back(c);
                if (c.rfind("mi_modifycircprop(\"Phase A\"", 0) == 0) phase_a.push_back(c);
            }
            const std::string prop = std::string(io) == "Inner Rotor" ? "10" : "11";
            ASSERT_EQ(bands.size(), 5u);
            for (int k = 0; k < 5; ++k) {
                EXPECT_EQ(bands[k], "mi_modifyboundprop(\"SlidingBand\"," + prop + "," + femm::format_number(18.0 * k) + ")");
                // θe = 72·k; phase a = Id·cos θ − Iq·sin θ over paths and connection factor.
                const double th = 72.0 * k * M_PI / 180, cf = std::string(conn) == "Y" ? 1 : std::sqrt(3.0);
                const double ia = (-10 * std::cos(th) - 20 * std::sin(th)) / (2 * cf);
                EXPECT_EQ(phase_a[k], "mi_modifycircprop(\"Phase A\",1," + femm::format_number(ia) + ")");
            }
            // The torque of the flux linkages: three equal ones carry none.
            EXPECT_EQ(p["torque"], 0.0);
            EXPECT_EQ(p["I_mag"], std::hypot(10.0, 20.0));
            EXPECT_TRUE(p.contains("base_losses"));
        }
    }
    femm::closefemm();
}

// 24 slots and 8 poles: the rotor side repeats every 15°, which five sweep steps 3° apart
// cannot resolve. The point says so, samples neither the rotor iron nor the magnets and
// leaves their losses out; the stator's are taken as before.
TEST(LutPoint, ARotorSideTheSweepCannotResolveIsLeftOutAndSaidSo) {
    DebugSwitch debug(false);
    LibraryFolder lib(Json{{"steel", Json::array()}});
    femm::ScopedRecording rec([](femm::RecordingEndpoint& e) {
        e.answer_name("mo_gapintegral", "[2]");
        e.answer_name("mo_getcircuitproperties", "[1 0 0.1]");
        e.answer_name("mo_getpointvalues", "[0.001 0.5 0.25]");
    });
    femm::openfemm(1);
    const pmsm::ElementList stator{{40, 0, 10}}, rotor{{20, 0, 10}}, magnets{{25, 0, 5}};
    Json p;
    printed_lines([&] {
        p = pmsm::_run_lut_point_swept("temp_EffMap.FEM", 0, 20, 8, "Inner Rotor", 5, three_phase(24, 8), 1,
                                       kPhases, stator, rotor, magnets, true, true, 1000.0, 0.1);
    });
    std::vector<std::string> sampled;
    for (const auto& c : rec.last()->commands())
        if (c.rfind("mo_getpointvalues", 0) == 0) sampled.push_back(c);
    femm::closefemm();
    // The solves spread over the 15° the torque repeats in; each is read at the stator's
    // centroids turned back by every whole number of those 15° in the electrical period.
    std::vector<std::string> want;
    for (int j = 0; j < 5; ++j)
        for (int t = 0; t < 6; ++t) {
            const double rad = -t * 15.0 * M_PI / 180;
            want.push_back("mo_getpointvalues(" + femm::format_number(40 * std::cos(rad)) + "," +
                           femm::format_number(40 * std::sin(rad)) + ")");
        }
    EXPECT_EQ(sampled, want);
    EXPECT_EQ(p[pmsm::kRotorSideNotResolved], "not resolved at 5 rotor sweep steps; no count up to 10 resolves it");
    EXPECT_EQ(p["base_losses"]["P_hyst_rotor_base_W"], 0.0);
    EXPECT_EQ(p["base_losses"]["P_eddy_rotor_base_W"], 0.0);
    EXPECT_EQ(p["base_losses"]["P_mag_base_W"], 0.0);
}

// The period torque repeats in, a sixth of the electrical period on these three-phase
// motors, and the stator turn that maps the field onto the one a period on: whole slot
// pitches, with a pole pitch's change of sign where the slots alone do not make it.
TEST(LutPoint, SweepPlanOfIntegralAndFractionalSlots) {
    struct Case {
        int slots, poles, fold;
        double span, turn;
        bool flip;
        int slot_harmonic, images;
    };
    const Case cases[] = {{36, 6, 6, 20, 20, false, 2, 18},  {24, 4, 6, 30, 30, false, 2, 12},
                          {24, 8, 6, 15, 15, false, 1, 24},  {12, 10, 6, 12, 120, true, 2, 3},
                          {9, 8, 6, 15, 240, true, 3, 3},    {12, 4, 6, 30, 30, false, 1, 12},
                          {0, 8, 1, 90, 0, false, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slots) + "/" + std::to_string(c.poles));
        Json data = three_phase(c.slots, c.poles);
        if (!c.slots) data.erase("NumSlots");
        const pmsm::SweepPlan plan = pmsm::sweep_plan(data, 4, c.poles);
        EXPECT_EQ(plan.symmetry.fold, c.fold);
        EXPECT_NEAR(plan.symmetry.span_deg, c.span, 1e-12);
        EXPECT_NEAR(plan.symmetry.turn_deg, c.turn, 1e-12);
        EXPECT_EQ(plan.symmetry.flip, c.flip);
        EXPECT_EQ(plan.slot_harmonic, c.slot_harmonic);
        EXPECT_EQ(plan.symmetry.images, c.images);
    }
    EXPECT_EQ(pmsm::sweep_plan(three_phase(36, 6), 4, 6).angle(3), 15.0);
}

// Steps whose count divides one of the slotting's harmonics of the ripple period that carry
// the flux linkages (the first two) read it, not the mean: 36 slots and 6 poles at 2 steps
// read psi_d 2.9 % high at -20 A, 3 steps 0.03 % low; 36 slots and 4 poles at 2 and 6 steps
// fold the second (psi_q 0.25 % high at 6). The note names the least count from there that
// resolves them.
TEST(LutPoint, StepsThatFoldTheSlottingAreNamed) {
    struct Case {
        int slots, poles, steps;
        const char* note;
    };
    const Case cases[] = {
        {36, 6, 2, "not resolved at 2 rotor sweep steps; 3 rotor sweep steps resolve it"},
        {36, 6, 3, ""},
        {36, 6, 4, "not resolved at 4 rotor sweep steps; 5 rotor sweep steps resolve it"},
        {36, 6, 5, ""},
        {36, 4, 2, "not resolved at 2 rotor sweep steps; 4 rotor sweep steps resolve it"},
        {36, 4, 3, "not resolved at 3 rotor sweep steps; 4 rotor sweep steps resolve it"},
        {36, 4, 5, ""},
        {36, 4, 6, "not resolved at 6 rotor sweep steps; 7 rotor sweep steps resolve it"},
        {36, 4, 9, ""},
        {9, 8, 3, "not resolved at 3 rotor sweep steps; 4 rotor sweep steps resolve it"},
        {9, 8, 2, "not resolved at 2 rotor sweep steps; 4 rotor sweep steps resolve it"},
        {12, 4, 2, "not resolved at 2 rotor sweep steps; 3 rotor sweep steps resolve it"},
        {24, 8, 3, ""},
        // One place of the ripple reads its every harmonic.
        {24, 8, 1, "not resolved at 1 rotor sweep steps; 3 rotor sweep steps resolve it"},
        {0, 8, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.slots) + "/" + std::to_string(c.poles) + " at " + std::to_string(c.steps));
        Json data = three_phase(c.slots, c.poles);
        if (!c.slots) data.erase("NumSlots");
        EXPECT_EQ(pmsm::slotting_not_resolved(data, c.steps, c.poles, 10), c.note);
    }
}

// The first slotting harmonic m up to the count that carries flux whose multiple m·h a step
// count divides.
TEST(LutPoint, WhichSlottingHarmonicAStepCountFolds) {
    struct Case {
        int first, steps, harmonics, folded;
    };
    const Case cases[] = {{3, 3, 2, 1}, {3, 6, 2, 2}, {3, 2, 2, 2}, {3, 9, 2, 0}, {3, 9, 3, 3},
                          {2, 5, 2, 0}, {2, 4, 2, 2}, {1, 1, 2, 1}, {0, 2, 2, 0}, {2, 0, 2, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.steps) + " " + std::to_string(c.harmonics));
        EXPECT_EQ(pmsm::folded_slotting_harmonic(c.first, c.steps, c.harmonics), c.folded);
    }
}

TEST(LutPoint, FluxLinkagesOfALinearMachine) {
    for (bool outer : {false, true}) {
        efftest::MachineParams params;
        params.outer_rotor = outer;
        params.paths = 2;
        efftest::ScopedAnalyticMachine machine(params);
        femm::openfemm(1);
        for (std::int64_t steps = 2; steps <= 10; ++steps) {
            for (const auto& [id, iq] : {std::pair{-30.0, 0.0}, std::pair{-12.5, 40.0}, std::pair{0.0, 50.0}}) {
                SCOPED_TRACE(std::to_string(steps) + (outer ? " outer" : " inner"));
                const Json p = point(id, iq, 8, outer ? "Outer Rotor" : "Inner Rotor", steps, Json::object(), 2);
                EXPECT_NEAR(p["psi_d"].get<double>(), params.psi_pm + params.Ld * id, 1e-12);
                EXPECT_NEAR(p["psi_q"].get<double>(), params.Lq * iq, 1e-12);
                EXPECT_NEAR(p["torque"].get<double>(),
                            1.5 * 4 * ((params.psi_pm + params.Ld * id) * iq - params.Lq * iq * id), 1e-9);
            }
        }
        femm::closefemm();
    }
}

TEST(LutPoint, AngleOfTheCurrentAndBadArguments) {
    efftest::ScopedAnalyticMachine machine;
    femm::openfemm(1);
    EXPECT_EQ(point(0, 0, 8, "Inner Rotor", 2, Json::object())["gamma_deg"], 90.0);
    EXPECT_EQ(point(-5, 0, 8, "Inner Rotor", 2, Json::object())["gamma_deg"], 180.0);
    EXPECT_LT(point(0, -5, 8, "Inner Rotor", 2, Json::object())["gamma_deg"].get<double>(), 0.0);
    const int before = machine.solves();
    EXPECT_THROW(point(1, 1, 0, "Inner Rotor", 2, Json::object()), std::invalid_argument);
    EXPECT_THROW(point(1, 1, 8, "Inner Rotor", 2, Json::object(), 0), std::invalid_argument);
    EXPECT_EQ(machine.solves(), before);
    femm::closefemm();
}

TEST(LutPoint, TwoPhasesTakeThePairsTransform) {
    femm::ScopedRecording rec([](femm::RecordingEndpoint& e) {
        e.answer_name("mo_gapintegral", "[0]");
        e.answer_text("mo_getcircuitproperties(\"Phase A\")", "[0 0 0.1]");
        e.answer_text("mo_getcircuitproperties(\"Phase B\")", "[0 0 0.05]");
    });
    femm::openfemm(1);
    const Json p = pmsm::_run_lut_point_swept("m.FEM", 0, 0, 4, "Inner Rotor", 2, Json::object(), 1,
                                              {"Phase A", "Phase B"}, {}, {}, {}, false, false, 1000, 0.1);
    femm::closefemm();
    // Steps at 0 and 180 electrical degrees: the means of (a, (a + 2b)/√3) and its negative.
    EXPECT_NEAR(p["psi_d"].get<double>(), 0.0, 1e-15);
    EXPECT_NEAR(p["psi_q"].get<double>(), 0.0, 1e-15);
    femm::ScopedRecording one([](femm::RecordingEndpoint& e) {
        e.answer_name("mo_gapintegral", "[0]");
        e.answer_text("mo_getcircuitproperties(\"Phase A\")", "[0 0 0.1]");
        e.answer_text("mo_getcircuitproperties(\"Phase B\")", "[0 0 0.05]");
    });
    femm::openfemm(1);
    const Json q = pmsm::_run_lut_point("m.FEM", 0, 90, Json::object(), 1, {"Phase A", "Phase B"});
    femm::closefemm();
    EXPECT_NEAR(q["psi_d"].get<double>(), 0.1, 1e-15);
    EXPECT_NEAR(q["psi_q"].get<double>(), 0.2 / std::sqrt(3.0), 1e-15);
}

const Json kSteel = {{"name", "S1"}, {"kh", 0.02}, {"kc", 0.0001}, {"n", 1.8}, {"density", 7600.0}, {"lam_fill_factor", 0.95}};
const pmsm::ElementList kElements{{0, 0, 10}, {1, 0, 20}, {2, 0, 0}, {3, 0, 5}};

// Element 0 alternates at the electrical frequency, element 1 holds a steady field.
pmsm::PeriodHistory alternating(int order = 4) {
    pmsm::PeriodHistory h;
    h.plan = pmsm::period_plan(12, 4, order);
    for (int k = 0; k < 12; ++k) {
        const double c = std::cos(2 * M_PI * k / 12);
        h.add_step(k, {1.2 * c, 0.8, 0.0, 0.0}, {0.0, 0.3, 0.0, 0.0});
    }
    return h;
}

TEST(BaseLosses, IronFromItsWaveformsCopperFromTheCircuits) {
    DebugSwitch debug;
    LibraryFolder lib(Json{{"steel", {kSteel}}});
    femm::ScopedRecording rec([](femm::RecordingEndpoint& e) {
        e.answer_text("mo_getcircuitproperties(\"Phase A\")", "[2 0 0]");
        e.answer_text("mo_getcircuitproperties(\"Phase B\")", "error: no circuit");
        e.answer_text("mo_getcircuitproperties(\"Phase C\")", "[-3 0 0]");
    });
    femm::openfemm(1);
    const Json data{{"StatorSteel", "S1"}, {"RotorSteel", "S1"}, {"Corelength", "50"}};
    pmsm::PeriodHistory none;
    const Json b = pmsm::_lut_base_losses_swept(data, kElements, kElements, {}, alternating(), none, none, 1500, 8, 2,
                                                kPhases, 0.5);
    femm::closefemm();
    // Element 0 only (1.2 T at f = 100 Hz, L = 0.05 m, mass 10e-6·L·0.95·7600); the steady
    // element 1 loses nothing.
    const double m = 10e-6 * 0.05 * 0.95 * 7600;
    EXPECT_NEAR(b["P_hyst_stator_base_W"].get<double>(), 0.02 * 100 * std::pow(1.2, 1.8) * m, 1e-12);
    EXPECT_NEAR(b["P_eddy_stator_base_W"].get<double>(), 1e-4 * 1e4 * 1.44 * m, 1e-12);
    EXPECT_EQ(b["P_hyst_rotor_base_W"], 0.0);  // no rotor history
    EXPECT_EQ(b["P_core_base_W"].get<double>(), b["P_hyst_stator_base_W"].get<double>() + b["P_eddy_stator_base_W"].get<double>());
    // (2² + 3²)·0.5 Ω·2²; the failing phase adds nothing.
    EXPECT_EQ(b["P_cu_base_W"], 26.0);
    EXPECT_EQ(b["freq_base_Hz"], 100.0);
    EXPECT_EQ(b.size(), 8u);
}

TEST(BaseLosses, AFailingMagnetBlockIsPrintedAndReadsZero) {
    DebugSwitch debug;
    LibraryFolder lib(nullptr);
    femm::ScopedRecording rec;
    femm::openfemm(1);
    const Json data{{"Magnet_Axial_Segments", "2.5"}};
    pmsm::PeriodHistory none;
    Json b;
    const auto lines = printed_lines([&] {
        b = pmsm::_lut_base_losses_swept(data, {}, {}, kElements, none, none, alternating(), 1500, 8, 1, {}, 0.5);
    });
    femm::closefemm();
    EXPECT_EQ(lines, std::vector<std::string>{"    [LUT magnet loss] Magnet_Axial_Segments: invalid whole number: '2.5'"});
    EXPECT_EQ(b["P_mag_base_W"], 0.0);
}

TEST(BaseLosses, ScalingToSpeed) {
    const Json base{{"P_hyst_stator_base_W", 1.0}, {"P_eddy_stator_base_W", 2.0}, {"P_hyst_rotor_base_W", 0.5},
                    {"P_eddy_rotor_base_W", 0.25}, {"P_mag_base_W", 3.0}};
    const Json same = pmsm::_scale_losses_to_speed(base, 100, 100, 0.4, 0.5, 1, 0, 0, 3, 7);
    EXPECT_EQ(same, (Json{{"P_hyst_W", 1.5}, {"P_eddy_W", 2.25}, {"P_mag_W", 3.0}, {"P_cu_W", 0.0}, {"P_fw_W", 7.0},
                          {"P_total_W", 13.75}}));
    const Json twice = pmsm::_scale_losses_to_speed(base, 100, 200, 0.4, 0.5, 1, 0, 0, 3, 0);
    EXPECT_EQ(twice["P_hyst_W"], 3.0);
    EXPECT_EQ(twice["P_eddy_W"], 9.0);
    EXPECT_EQ(twice["P_mag_W"], 12.0);
    for (double f_base : {0.0, -5.0}) {
        const Json none = pmsm::_scale_losses_to_speed(base, f_base, 200, 0.4, 0.5, 1, 0, 10, 3, 1);
        EXPECT_EQ(none["P_total_W"].get<double>(), none["P_cu_W"].get<double>() + 1.0);
    }
    // Peak currents: 3 phases · (10 A)²/2 · 0.5 Ω.
    EXPECT_EQ(pmsm::_scale_losses_to_speed(Json::object(), 100, 100, 0.4, 0.5, 1, 0, 10, 3, 0)["P_cu_W"], 75.0);
    EXPECT_NEAR(pmsm::_scale_losses_to_speed(Json::object(), 100, 100, 0.4, 0.5, 1, 0, 10, 3, 0, std::sqrt(3.0))["P_cu_W"]
                    .get<double>(),
                25.0, 1e-12);
    EXPECT_GT(pmsm::_scale_losses_to_speed(Json::object(), 100, 100, 0.4, 0.5, 1, 0, 1e-6, 3, 0, 0.0)["P_cu_W"]
                  .get<double>(),
              1e5);  // a connection factor of 0 counts as 1e-9
}

}  // namespace
