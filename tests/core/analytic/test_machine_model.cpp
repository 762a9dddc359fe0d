// The winding side, the air-gap flux, the d-q inductances and the d-q operations, on the
// default machine (100 mm bore, 1 mm gap, 5 mm magnets, 4 poles, 12 slots) with the
// fallback magnet (1.2 T, mu_r 1.05).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <tuple>
#include <stdexcept>

#include "core/analytic/pmsm/airgap.hpp"
#include "core/analytic/pmsm/dq_model.hpp"
#include "core/analytic/pmsm/winding.hpp"
#include "core/infra/text_form.hpp"
#include "mec_fixture.hpp"
#include "support/comma_locale.hpp"

using namespace analytic::mec;
using mec_test::LibraryFolder;
using mec_test::expect_rel;
using mec_test::quiet;
using mec_test::stdout_lines;

namespace {

TEST(MecWinding, PhasesTurnsAndWindingFactor) {
    // Phase B comes first on purpose, to show that the phases are returned sorted and not in table
    // order.
    const Json rows = Json::array({Json{{"Phase", "Phase B"}, {"Turns", "10"}}, Json{{"Phase", "Phase A"}, {"Turns", "-10"}},
                                   Json{{"Phase", ""}, {"Turns", "99"}}, Json{{"Phase", "Phase A"}, {"Turns", 5}},
                                   Json{{"Phase", "Phase A"}}});
    const Json d{{"WindingTable", rows}};
    EXPECT_EQ(_get_phases(d), (std::vector<std::string>{"Phase A", "Phase B"}));
    // Turns count by size, whatever the winding direction, and a row without the key adds nothing:
    // |-10| + 5 + 0 = 15 for Phase A.
    EXPECT_EQ(_get_turns_per_phase(d), (TurnsMap{{"Phase A", 15.0}, {"Phase B", 10.0}}));
    EXPECT_TRUE(_get_phases(Json::object()).empty());
    EXPECT_TRUE(_get_turns_per_phase(Json::object()).empty());

    // Four coils of 10 turns make 40 per phase; two parallel paths leave 20 in series.
    Json three{{"WindingTable", mec_test::coil_table(mec_test::kAbc, 4, 10)}, {"parallel_paths", "2"}};
    EXPECT_EQ(_get_turns_per_phase(three), (TurnsMap{{"Phase A", 20.0}, {"Phase B", 20.0}, {"Phase C", 20.0}}));
    // Both spellings are now present and the capitalised one wins: 40/4 = 10, not 40/2 = 20.
    three["Parallel_Paths"] = "4";
    EXPECT_EQ(_get_turns_per_phase(three)[0].second, 10.0);
    // Both keys are zeroed so that neither can supply a path count. The 40 turns then stay
    // undivided instead of causing a division by zero.
    three["Parallel_Paths"] = 0;
    three["parallel_paths"] = 0;
    EXPECT_EQ(_get_turns_per_phase(three)[0].second, 40.0);

    for (const Json& turns : {Json("10.5"), Json("")}) {
        // The bad row is the second one, which shows that the message counts rows from 1. A Turns
        // value that is present but not whole is an error, while a missing key is not.
        const Json bad{{"WindingTable", Json::array({Json{{"Phase", "A"}, {"Turns", "1"}}, Json{{"Phase", "A"}, {"Turns", turns}}})}};
        try {
            _get_turns_per_phase(bad);
            ADD_FAILURE() << turns.dump();
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()), "WindingTable row 2: Turns " + infra::quoted_form(turns) + " is not a whole number");
        }
    }
    // A phase label must be text; the number 3 is refused, not converted.
    EXPECT_THROW(_get_phases(Json{{"WindingTable", Json::array({Json{{"Phase", 3}}})}}), std::invalid_argument);

    // Slots per pole and phase are rounded to a whole q, with halves going to the even number:
    // 36/(8*3) = 1.5 and 30/(4*3) = 2.5 both become 2. For 8/36 the slot angle is 40 degrees, so
    // the factor is sin 40/(2 sin 20) = 0.939693.
    const std::vector<std::tuple<int, int, double>> kw = {{4, 24, 0.965926}, {8, 36, 0.939693}, {4, 30, 0.978148},
                                                          {4, 36, 0.959795}, {4, 12, 1.0}};
    for (const auto& [poles, slots, want] : kw)
        expect_rel(_calc_winding_factor(Json{{"NumPoles", poles}, {"NumSlots", slots}}), want, 1e-6,
                   std::to_string(poles) + "/" + std::to_string(slots));
    // 12/(10*3) is 0.4 slot per pole and phase, too few for the formula, so a fixed 0.93 is
    // returned.
    EXPECT_EQ(_calc_winding_factor(Json{{"NumPoles", 10}, {"NumSlots", 12}}), 0.93);
    EXPECT_EQ(_calc_winding_factor(Json{{"NumSlots", 0}}), 0.95);
    // The phase count comes from the winding table: 20/(4*5) = 1 gives exactly 1.0. Assuming three
    // phases would round 1.67 to 2 and give about 0.951.
    const Json five{{"NumPoles", 4}, {"NumSlots", 20}, {"WindingTable", mec_test::coil_table({"A", "B", "C", "D", "E"}, 1, 1)}};
    EXPECT_EQ(_calc_winding_factor(five), 1.0);
    EXPECT_EQ(phase_offsets(4), (std::vector<double>{0.0, -2.0 * M_PI / 3.0, 2.0 * M_PI / 3.0, 0.0}));
    EXPECT_EQ(phase_offsets(2), (std::vector<double>{0.0, -M_PI}));
}

TEST(MecAirgap, CarterCorrectedLoadLine) {
    LibraryFolder folder;
    // Declared outside the lambda because stdout_lines returns the printed lines and not the flux
    // result.
    AirgapFlux f{};
    const auto lines = stdout_lines([&] { f = _calc_peak_airgap_flux(Json::object()); });
    ASSERT_EQ(lines.size(), 5u);  // the loader's three lines, the magnet's, the gap's
    EXPECT_EQ(lines[4], "[MEC] B_g=0.9861 T  \u03a6\u2081=0.005971 Wb  g=1.000 mm  Kc=1.033  Lm=5.000 mm  Embrace=0.800");
    expect_rel(f.Kc, 1.0328775, 1e-7);
    // By hand: B_g = 1.2/(1 + 1.05 * 1 * 1.0328775/5) = 0.98611, with the gap and the magnet
    // height in mm.
    expect_rel(f.B_g, 0.9861088, 1e-7);
    expect_rel(f.Phi_pole, 0.0059705079, 1e-7);

    struct Case {
        Json d;
        double Kc, B_g, Phi;
    };
    // Each row moves one input. A rotor as wide as the bore gets a gap of 0.1 mm instead of 0.
    // Embrace is held between 0.05 and 1, so 1.5 and 0 still give a flux. MagReduction adds 0.5 mm
    // to the gap in the load line but leaves Kc as it was.
    const std::vector<Case> cases = {
        {Json{{"RotorOD", "100"}}, 1.0864575, 1.1732320, 0.0071034667},
        {Json{{"Bs0", "10"}}, 1.3416478, 0.9362229, 0.0056684681},
        {Json{{"Embrace", "1.5"}}, 1.0328775, 0.9861088, 0.0062777635},
        {Json{{"Embrace", "0"}}, 1.0328775, 0.9861088, 0.00049254765},
        {Json{{"MagReduction", "0.5"}}, 1.0328775, 1.2 / (1 + 1.05 * 1.5 * 1.0328775 / 5), 0.0},
    };
    for (const Case& c : cases) {
        const AirgapFlux got = quiet([&] { return _calc_peak_airgap_flux(c.d); });
        expect_rel(got.Kc, c.Kc, 1e-7, c.d.dump());
        expect_rel(got.B_g, c.B_g, 1e-6, c.d.dump());
        // A zero Phi in the table means the flux is not compared for that row.
        if (c.Phi > 0) expect_rel(got.Phi_pole, c.Phi, 1e-6, c.d.dump());
        // The expected gap is written as a subtraction to reproduce its rounding, because the
        // comparison is exact. It also shows that MagReduction does not change the reported gap.
        EXPECT_EQ(got.g_m, c.d.contains("RotorOD") ? 0.0001 : (0.1 - 0.098) / 2) << c.d.dump();
    }
    // The line is the same under a decimal-comma locale.
    test_support::CommaLocale comma;
    const auto again = stdout_lines([] { _calc_peak_airgap_flux(Json::object()); });
    EXPECT_EQ(again.back(), lines[4]);
}

TEST(MecDq, InductancesAndFluxLinkage) {
    LibraryFolder folder;
    DqParams dq{};
    const auto lines = stdout_lines([&] { dq = _calc_inductances(Json::object(), 1.0, 100.0); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "[MEC] Ld=5.8314 mH  Lq=6.8624 mH  \u03c8_pm=0.597051 Wb");
    // The air-gap line comes just before the inductance line because _calc_inductances works out
    // the flux itself; psi_pm below is 100 turns times that flux.
    EXPECT_EQ(lines[lines.size() - 2].rfind("[MEC] B_g=", 0), 0u);
    // Hand: g_d = 1 + 5/1.05 mm, Lm_d = 1.5·4µ0·N²·R·L/(π·p²·g_d), leakage 12 % of it.
    const double mu0 = 4e-7 * M_PI, gd = 1e-3 + 5e-3 / 1.05, gq = 1e-3 + 0.8 * 5e-3 / 1.05;
    const double c = 1.5 * 4 * mu0 * 100 * 100 * 0.05 * 0.1 / (M_PI * 4);
    expect_rel(dq.Ld, 1.12 * c / gd, 1e-12);
    // Leakage is 12 % of the d-axis part on both axes, so the q axis adds 0.12 * c / gd and not
    // 0.12 * c / gq.
    expect_rel(dq.Lq, c / gq + 0.12 * c / gd, 1e-12);
    expect_rel(dq.psi_pm, 100 * 0.0059705079, 1e-7);

    // Inductance goes with the square of the turns, 0.4² = 0.16, and flux linkage with the turns
    // themselves.
    const DqParams forty = quiet([] { return _calc_inductances(Json::object(), 1.0, 40.0); });
    expect_rel(forty.Ld, dq.Ld * 0.16, 1e-12);
    expect_rel(forty.Lq, dq.Lq * 0.16, 1e-12);
    expect_rel(forty.psi_pm, dq.psi_pm * 0.4, 1e-12);
    // At full embrace the q axis crosses the same magnet depth as the d axis, gq = gd, so the
    // saliency disappears.
    const DqParams full = quiet([] { return _calc_inductances(Json{{"Embrace", "1"}}, 1.0, 100.0); });
    EXPECT_DOUBLE_EQ(full.Ld, full.Lq);
    // 5 poles have 2 pole pairs, as 4 do.
    const DqParams five = quiet([] { return _calc_inductances(Json{{"NumPoles", "5"}}, 1.0, 100.0); });
    EXPECT_DOUBLE_EQ(five.Ld, dq.Ld);
}

TEST(MecDq, TorqueVoltagesAndMtpa) {
    // 1.5 * 4 * (0.1 * 20 + (0.002 - 0.004) * -10 * 20) = 6 * 2.4 = 14.4. The first argument
    // counts pole pairs, not poles.
    EXPECT_NEAR(_dq_torque(4, 0.1, 0.002, 0.004, -10, 20), 14.4, 1e-12);
    // With equal inductances the reluctance term drops out and Id has no effect.
    EXPECT_DOUBLE_EQ(_dq_torque(4, 0.1, 0.003, 0.003, -7, 20), 12.0);
    // Zero speed leaves only the resistive drops; the second call has zero resistance and leaves
    // only the speed terms, so each part is checked alone.
    const DqVoltages v = _dq_voltages(0.5, 0, 0.002, 0.004, 0.1, -3, 4);
    EXPECT_EQ(v.Vd, -1.5);
    EXPECT_EQ(v.Vq, 2.0);
    const DqVoltages w = _dq_voltages(0, 100, 0.002, 0.004, 0.1, 0, 4);
    EXPECT_DOUBLE_EQ(w.Vd, -100 * 0.004 * 4);
    EXPECT_DOUBLE_EQ(w.Vq, 10.0);

    struct Case {
        double I, psi, Ld, Lq, Id, Iq, T;
    };
    // The search steps through angles, and the results lie on its grid. Without magnet flux the
    // true optimum is 135 degrees, but the expected Id is 20 cos 134° = -13.8932. A finer step
    // would change these numbers. With Ld above Lq the best point is the start, 90 degrees.
    const std::vector<Case> cases = {{20, 0.1, 0.002, 0.004, -6.1803, 19.0211, 12.8234},
                                     {20, 0.0, 0.002, 0.004, -13.8932, 14.3868, 2.3985},
                                     {20, 0.1, 0.004, 0.002, 0.0, 20.0, 12.0},
                                     {0, 0.1, 0.002, 0.004, 0.0, 0.0, 0.0}};
    for (const Case& c : cases) {
        const MtpaPoint m = _mtpa_search(c.I, 4, c.psi, c.Ld, c.Lq);
        EXPECT_NEAR(m.Id, c.Id, 1e-4);
        EXPECT_NEAR(m.Iq, c.Iq, 1e-4);
        EXPECT_NEAR(m.torque, c.T, 1e-4);
    }
    // cos(pi/2) in floating point is about 6e-17, so Id is not exactly zero. The tiny tolerance
    // pins that very value.
    EXPECT_NEAR(_mtpa_search(20, 4, 0.1, 0.004, 0.002).Id, 20 * std::cos(M_PI / 2), 1e-30);
    // A NaN torque never compares greater than the best so far, so the starting values come back
    // untouched: Id 0, the whole current in Iq and a torque of -1e9.
    const MtpaPoint none = _mtpa_search(20, 4, std::nan(""), 0.002, 0.004);
    EXPECT_EQ(none.Id, 0.0);
    EXPECT_EQ(none.Iq, 20.0);
    EXPECT_EQ(none.torque, -1e9);
}

TEST(MecModel, DivisionsByZeroAreErrors) {
    LibraryFolder folder;
    const Json data{{"NumPoles", "0"}};
    const Json before = data;
    // Wrapping the calls as void functions lets different return types share one table. Each
    // message must name the input that was zero.
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { _calc_peak_airgap_flux(data); }, "division by zero (NumPoles is 0)"},
        {[&] { _calc_peak_airgap_flux(Json{{"NumSlots", 0}}); }, "division by zero (NumSlots is 0)"},
        {[&] { _calc_winding_factor(data); }, "division by zero (NumPoles is 0)"},
    };
    for (const auto& [fn, text] : cases) {
        try {
            quiet([&] {
                fn();
                return 0;
            });
            ADD_FAILURE() << text;
        } catch (const std::domain_error& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    }
    // N30 is the name used when the project gives no magnet, so this record is found and its zero
    // mu_r is kept. The d-axis gap divides the magnet height by mu_r, which is where the error
    // arises.
    folder.library(mec_test::lib(Json::array({Json{{"name", "N30"}, {"mu_r", 0}}})));
    try {
        quiet([] { return _calc_inductances(Json::object(), 1.0, 100.0); });
        ADD_FAILURE();
    } catch (const std::domain_error& e) {
        EXPECT_EQ(std::string(e.what()), "division by zero (mu_r is 0)");
    }
    EXPECT_EQ(data, before);
}

}  // namespace
