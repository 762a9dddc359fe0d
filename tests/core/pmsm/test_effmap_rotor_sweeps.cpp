// The map's rotor sweeps: which motors take them and at which currents, how they are dealt to
// the workers with the table's points, the quadratic every point takes its rotor-side losses
// from, and the notes of a stator loss its places do not resolve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/pmsm/effmap/lut_point.hpp"
#include "core/pmsm/effmap/rotor_sweeps.hpp"
#include "effmap_fixture.hpp"
#include "loss_fixture.hpp"

namespace {

Json three_phase(int slots, int poles) {
    Json table = Json::array();
    for (const char* p : {"Phase A", "Phase B", "Phase C"}) table.push_back(Json{{"Phase", p}});
    return Json{{"NumSlots", slots}, {"NumPoles", poles}, {"WindingTable", table}};
}

pmsm::EffMapContext context(int slots, int poles, bool core, bool magnet) {
    pmsm::EffMapContext c = efftest::make_ctx(20, 2, 5);
    c.all_data = three_phase(slots, poles);
    if (!slots) c.all_data.erase("NumSlots");
    c.NumPoles = poles;
    c.core_loss_enabled = core;
    c.magnet_loss_enabled = magnet;
    return c;
}

// Twelve places a slot pitch of the rotor side's period (36 slots, 6 poles: two pitches of
// 20°; 12 slots, 10 poles: two of 60°); none where no rotor-side loss is on or the slots are
// not known; a motor whose rotor side repeats only once a turn (13 slots) needs more than a
// sweep solves and says so.
TEST(EffMapRotorSweeps, WhichMotorsTakeThemAndWhere) {
    const pmsm::RotorSweepPlan plan = pmsm::rotor_sweep_plan(context(36, 6, true, false));
    EXPECT_EQ(plan.places, 24);
    ASSERT_EQ(plan.currents.size(), 7u);
    EXPECT_EQ(plan.currents[0], (std::pair{0.0, 0.0}));
    EXPECT_EQ(plan.currents[1], (std::pair{-20.0, 0.0}));
    EXPECT_EQ(plan.currents[2], (std::pair{0.0, 20.0}));
    for (const auto& [d, q] : plan.currents) EXPECT_LE(std::hypot(d, q), 20.0 + 1e-12);
    EXPECT_EQ(plan.solves(), 7 * 24);
    EXPECT_EQ(pmsm::rotor_sweep_plan(context(12, 10, false, true)).places, 24);
    EXPECT_TRUE(pmsm::rotor_sweep_plan(context(36, 6, false, false)).currents.empty());
    EXPECT_TRUE(pmsm::rotor_sweep_plan(context(0, 6, true, true)).currents.empty());
    const pmsm::RotorSweepPlan odd = pmsm::rotor_sweep_plan(context(13, 4, true, true));
    EXPECT_TRUE(odd.currents.empty());
    EXPECT_EQ(odd.not_resolved, "not resolved: the rotor side's period takes 156 positions, a rotor sweep at most 96");
    EXPECT_NE(odd.reason.find("needs 156 places"), std::string::npos) << odd.reason;
}

// The sweeps first, each to the chunk with the fewest solves so far, then the points: every
// item once, and no chunk more than a point's solves above another.
TEST(EffMapRotorSweeps, DealtWithThePointsBySolves) {
    const pmsm::EffMapContext ctx = context(36, 6, true, true);
    const auto points = pmsm::valid_points(ctx);
    const pmsm::RotorSweepPlan plan = pmsm::rotor_sweep_plan(ctx);
    for (std::size_t chunks : {1u, 3u, 8u, 200u}) {
        SCOPED_TRACE(chunks);
        const auto work = pmsm::deal_work(points, plan, chunks, ctx.n_rotor);
        EXPECT_LE(work.size(), chunks);
        std::size_t n_points = 0;
        std::vector<std::size_t> sweeps;
        std::vector<std::int64_t> load;
        for (const auto& w : work) {
            n_points += w.points.size();
            sweeps.insert(sweeps.end(), w.sweeps.begin(), w.sweeps.end());
            load.push_back(static_cast<std::int64_t>(w.points.size()) * ctx.n_rotor +
                           static_cast<std::int64_t>(w.sweeps.size()) * plan.places);
        }
        EXPECT_EQ(n_points, points.size());
        std::sort(sweeps.begin(), sweeps.end());
        std::vector<std::size_t> all(plan.currents.size());
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(sweeps, all);
        const auto [lo, hi] = std::minmax_element(load.begin(), load.end());
        if (chunks <= points.size() / 4) {
            EXPECT_LE(*hi - *lo, plan.places);
        }
    }
}

// A point of the table as the build returns it, its rotor side not resolved by its sweep.
Json table_point(double I_d, double I_q, double stator_share = 0.0) {
    Json pt{{"I_d", I_d}, {"I_q", I_q},
            {"base_losses", {{"P_hyst_stator_base_W", 1.0}, {"P_eddy_stator_base_W", 2.0}, {"P_hyst_rotor_base_W", 0.0},
                             {"P_eddy_rotor_base_W", 0.0}, {"P_mag_base_W", 0.0}, {"P_core_base_W", 3.0}}}};
    pt[pmsm::kRotorSideNotResolved] = "not resolved at 5 rotor sweep steps; no count up to 10 resolves it";
    pt[pmsm::kStatorUnresolvedShare] = stator_share;
    return pt;
}

// Losses that are a quadratic in the currents come back exactly at every point; with fewer
// sweeps back the fit takes fewer terms, with none the points keep their note.
TEST(EffMapRotorSweeps, EveryPointTakesTheQuadraticOfTheSweeps) {
    const pmsm::EffMapContext ctx = context(36, 6, true, true);
    const pmsm::RotorSweepPlan plan = pmsm::rotor_sweep_plan(ctx);
    auto loss = [](double d, double q) { return 0.3 + 0.02 * d + 0.01 * q + 0.004 * d * d - 0.001 * d * q + 0.006 * q * q; };
    std::vector<Json> results;
    for (const auto& [d, q] : plan.currents)
        results.push_back(Json{{"P_hyst_rotor_base_W", loss(d, q)}, {"P_eddy_rotor_base_W", 2 * loss(d, q)},
                               {"P_mag_base_W", 3 * loss(d, q)}});
    pmsm::PointMap map{{table_point(-20, 0), table_point(-14, 14)}, {table_point(0, 8), Json()}};
    pmsm::apply_rotor_sweeps(map, ctx, plan, results);
    for (const auto& row : map)
        for (const Json& pt : row) {
            if (pt.is_null()) continue;
            const double d = pt["I_d"], q = pt["I_q"];
            const Json& b = pt["base_losses"];
            EXPECT_NEAR(b["P_hyst_rotor_base_W"].get<double>(), loss(d, q), 1e-12);
            EXPECT_NEAR(b["P_eddy_rotor_base_W"].get<double>(), 2 * loss(d, q), 1e-12);
            EXPECT_NEAR(b["P_mag_base_W"].get<double>(), 3 * loss(d, q), 1e-12);
            EXPECT_NEAR(b["P_core_base_W"].get<double>(), 3.0 + 3 * loss(d, q), 1e-12);
            EXPECT_FALSE(pt.contains(pmsm::kRotorSideNotResolved));
            EXPECT_FALSE(pt.contains(pmsm::kRotorSweepsFailed));
            EXPECT_FALSE(pt.contains(pmsm::kStatorUnresolvedShare));
        }
    // Three back of seven: a plane through them, and the point says four failed.
    std::vector<Json> three(results.size());
    three[0] = Json{{"P_hyst_rotor_base_W", 1.0}, {"P_eddy_rotor_base_W", 0.0}, {"P_mag_base_W", 0.0}};
    three[1] = Json{{"P_hyst_rotor_base_W", 3.0}, {"P_eddy_rotor_base_W", 0.0}, {"P_mag_base_W", 0.0}};
    three[2] = Json{{"P_hyst_rotor_base_W", 2.0}, {"P_eddy_rotor_base_W", 0.0}, {"P_mag_base_W", 0.0}};
    pmsm::PointMap some{{table_point(-10, 10)}};
    pmsm::apply_rotor_sweeps(some, ctx, plan, three);
    EXPECT_NEAR(some[0][0]["base_losses"]["P_hyst_rotor_base_W"].get<double>(), 1.0 + 2.0 * 0.5 + 1.0 * 0.5, 1e-12);
    EXPECT_EQ(some[0][0][pmsm::kRotorSweepsFailed], 4);
    // None back: no rotor-side loss, and the note says why.
    pmsm::PointMap none{{table_point(-10, 10)}};
    pmsm::apply_rotor_sweeps(none, ctx, plan, std::vector<Json>(plan.currents.size()));
    EXPECT_EQ(none[0][0][pmsm::kRotorSideNotResolved], "not resolved: every rotor sweep failed");
    EXPECT_EQ(none[0][0]["base_losses"]["P_mag_base_W"], 0.0);
    // A motor no sweep resolves keeps the plan's note.
    const pmsm::EffMapContext odd = context(13, 4, true, true);
    pmsm::PointMap left{{table_point(-10, 10)}};
    const auto lines = losstest::printed_lines([&] { pmsm::apply_rotor_sweeps(left, odd, pmsm::rotor_sweep_plan(odd), {}); });
    EXPECT_EQ(left[0][0][pmsm::kRotorSideNotResolved],
              "not resolved: the rotor side's period takes 156 positions, a rotor sweep at most 96");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("  Rotor iron and magnet loss not resolved: the rotor side's period takes 156 positions, a "
                             "rotor sweep at most 96 (the rotor-side field repeats every 360.00\u00b0 and needs 156 "
                             "places of it",
                             0),
              0u)
        << lines[0];
}

// Every point carries the losses whose quadratic the sweeps held out of it do not trust, or
// which it takes below 0 at a point: here the magnet loss of the V-magnet motor's sweeps
// (missed by a factor at the zero-current sweep), not the quadratic rotor iron; with a sweep
// lost, too few are left to tell.
TEST(EffMapRotorSweeps, APointCarriesTheLossesItsFitCannotBeTrustedFor) {
    const pmsm::EffMapContext ctx = context(36, 4, true, true);
    const pmsm::RotorSweepPlan plan = pmsm::rotor_sweep_plan(ctx);
    ASSERT_EQ(plan.currents.size(), 7u);
    const double magnet[] = {0.006517826762679683, 0.013931699287791312, 0.017347463971418998, 0.008788690964718788,
                             0.015977962862809746, 0.03599607213929845,  0.008491305088511902};
    std::vector<Json> results;
    for (std::size_t k = 0; k < plan.currents.size(); ++k) {
        const auto [d, q] = plan.currents[k];
        const double iron = 0.9 + 0.01 * d + 0.02 * q + 0.001 * d * d + 0.002 * q * q;
        results.push_back(Json{{"P_hyst_rotor_base_W", iron / 3}, {"P_eddy_rotor_base_W", 2 * iron / 3}, {"P_mag_base_W", magnet[k]}});
    }
    pmsm::PointMap map{{table_point(-20, 0), table_point(-10, 10)}};
    pmsm::apply_rotor_sweeps(map, ctx, plan, results);
    for (const Json& pt : map[0]) {
        ASSERT_TRUE(pt.contains(pmsm::kRotorFitMisses)) << pt.dump();
        const Json& m = pt[pmsm::kRotorFitMisses];
        EXPECT_FALSE(m.contains(pmsm::kRotorIronFit));
        EXPECT_NEAR(m[pmsm::kMagnetFit]["miss"].get<double>(), 1.2698, 1e-3);
        EXPECT_NEAR(m[pmsm::kMagnetFit]["held_out"].get<double>(), 5.2681, 5e-3);
        EXPECT_EQ(m[pmsm::kMagnetFit]["I_d_A"], 0.0);
        EXPECT_EQ(m[pmsm::kMagnetFit]["I_q_A"], 0.0);
    }
    // At 30 A the V motor's magnet sweeps miss their held-out ones by less (12 %), but the
    // quadratic falls below 0 W at a third of I_max on the q-axis: the first point it does so
    // at is missed wholly.
    const double at_30A[] = {0.006517826762679683, 0.029851252919896307, 0.11334898035696883, 0.010554753624000615,
                             0.006624299827912815, 0.11011083418279563, 0.017837071439100665};
    for (std::size_t k = 0; k < results.size(); ++k) results[k]["P_mag_base_W"] = at_30A[k];
    pmsm::PointMap low{{table_point(-10, 10), table_point(0, 6), table_point(0, 7)}};
    pmsm::apply_rotor_sweeps(low, ctx, plan, results);
    EXPECT_EQ(low[0][1]["base_losses"]["P_mag_base_W"], 0.0);
    EXPECT_EQ(low[0][0][pmsm::kRotorFitMisses],
              (Json{{pmsm::kMagnetFit, {{"miss", 1.0}, {"below_zero", true}, {"I_d_A", 0.0}, {"I_q_A", 6.0}}}}));
    results[4] = Json();
    pmsm::PointMap six{{table_point(-10, 10)}};
    pmsm::apply_rotor_sweeps(six, ctx, plan, results);
    EXPECT_FALSE(six[0][0].contains(pmsm::kRotorFitMisses));
    EXPECT_EQ(six[0][0][pmsm::kRotorSweepsFailed], 1);
}

// Loss per harmonic of a stator whose loss reaches harmonic `top` (odd harmonics, falling).
std::vector<double> spectrum(int top) {
    std::vector<double> s(73, 0.0);
    for (int h = 1; h <= top; h += 2) s[static_cast<std::size_t>(h)] = 1.0 / h;
    return s;
}

// The sweeps' fuller spectra say whether the map's count resolves the stator loss and name
// the count whose places leave at most a twentieth of it unseen (a loss 1/h on the odd
// harmonics up to 11, on a motor of fold 6: 4.8 % above half of 6n places from n = 3), or
// ask for more than the map's count; without them a point whose own places show more than
// a twentieth above 3/8 of them is not resolved.
TEST(EffMapRotorSweeps, AStatorLossItsPlacesDoNotResolveSaysWhichCountDoes) {
    pmsm::EffMapContext ctx = context(36, 6, true, false);
    const pmsm::RotorSweepPlan plan = pmsm::rotor_sweep_plan(ctx);
    const auto with_spectra = [&](int top) {
        std::vector<Json> r;
        for (std::size_t k = 0; k < plan.currents.size(); ++k)
            r.push_back(Json{{"P_hyst_rotor_base_W", 0.0}, {"P_eddy_rotor_base_W", 0.0}, {"P_mag_base_W", 0.0},
                             {"stator_per_harmonic_W", spectrum(k == 3 ? top : 7)}});
        return r;
    };
    struct Case {
        int steps, top;
        double share;
        const char* note;  // "" for none
    };
    const Case cases[] = {
        {2, 11, 0.0, "not resolved at 2 rotor sweep steps; 3 rotor sweep steps resolve it"},
        {2, 11, 0.2, "not resolved at 2 rotor sweep steps; 3 rotor sweep steps resolve it"},
        {3, 11, 0.0, ""},
        {3, 11, 0.2, ""},
        {5, 71, 0.0, "not resolved at 5 rotor sweep steps; no count up to 10 resolves it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.steps) + " steps, top " + std::to_string(c.top));
        ctx.n_rotor = c.steps;
        pmsm::PointMap map{{table_point(-10, 10, c.share)}};
        pmsm::apply_rotor_sweeps(map, ctx, plan, with_spectra(c.top));
        const Json& pt = map[0][0];
        if (*c.note) EXPECT_EQ(pt.value(pmsm::kStatorNotResolved, ""), c.note);
        else EXPECT_FALSE(pt.contains(pmsm::kStatorNotResolved)) << pt[pmsm::kStatorNotResolved];
    }
    // No sweep read the stator: the point's own share decides.
    ctx.n_rotor = 3;
    pmsm::PointMap own{{table_point(-10, 10, 0.2), table_point(0, 10, 0.01)}};
    pmsm::apply_rotor_sweeps(own, ctx, plan, std::vector<Json>(plan.currents.size()));
    EXPECT_EQ(own[0][0].value(pmsm::kStatorNotResolved, ""),
              "not resolved at 3 rotor sweep steps; 20 % of it lies in the harmonics its 18 places hardly resolve");
    EXPECT_FALSE(own[0][1].contains(pmsm::kStatorNotResolved));
}

// The sweeps' flux linkages show which slotting harmonics carry them: a step count that folds
// one holding a thousandth of them is named with the count that folds none (36 slots and 4
// poles, the first harmonic of the slotting the ripple period's third: 6 steps fold the
// second, 9 the third).
TEST(EffMapRotorSweeps, StepsThatFoldASlottingHarmonicTheSweepsShowCarryingAreNamed) {
    pmsm::EffMapContext ctx = context(36, 4, false, true);
    const pmsm::RotorSweepPlan plan = pmsm::rotor_sweep_plan(ctx);
    // One sweep shows the flux linkages' shares; the torque's are weighed against the
    // largest torque of any sweep, here 10 N·m: one on the d-axis makes 0.01 N·m and its
    // torque's slotting harmonics of 0.005 N·m carry no thousandth of the motor's.
    const auto with_shares = [&](const std::vector<double>& shares) {
        const Json none{{"flux", Json::array()}, {"torque", Json::array()}, {"torque_mean", 10.0}};
        std::vector<Json> r(plan.currents.size(), Json{{"P_hyst_rotor_base_W", 0.0}, {"P_eddy_rotor_base_W", 0.0},
                                                      {"P_mag_base_W", 0.0}, {"slotting_shares", none}});
        r[2]["slotting_shares"]["flux"] = shares;
        r[1]["slotting_shares"] = Json{{"flux", Json::array()}, {"torque", std::vector<double>(5, 0.005)}, {"torque_mean", 0.01}};
        return r;
    };
    struct Case {
        int steps;
        std::vector<double> shares;
        const char* note;
    };
    const Case cases[] = {
        {6, {0.04, 0.005, 0.0005}, "not resolved at 6 rotor sweep steps; 7 rotor sweep steps resolve it"},
        {2, {0.04, 0.005, 0.0005}, "not resolved at 2 rotor sweep steps; 4 rotor sweep steps resolve it"},
        {9, {0.04, 0.005, 0.0005}, ""},
        {9, {0.04, 0.005, 0.002}, "not resolved at 9 rotor sweep steps; 10 rotor sweep steps resolve it"},
        {6, {0.04, 0.0005}, ""},
        {5, {0.04, 0.005, 0.002, 0.002, 0.002}, "not resolved at 5 rotor sweep steps; 7 rotor sweep steps resolve it"},
    };
    // A torque harmonic of 0.02 N·m against the motor's 10 carries it: 5 steps fold the fifth.
    ctx.n_rotor = 5;
    std::vector<Json> torque = with_shares({0.04});
    torque[3]["slotting_shares"] = Json{{"flux", {0.0, 0.0, 0.0, 0.0, 0.0}}, {"torque", {0.0, 0.0, 0.0, 0.0, 0.02}},
                                        {"torque_mean", 4.0}};
    pmsm::PointMap carried{{table_point(-10, 10)}};
    pmsm::apply_rotor_sweeps(carried, ctx, plan, torque);
    EXPECT_EQ(carried[0][0].value(pmsm::kSlottingNotResolved, ""),
              "not resolved at 5 rotor sweep steps; 6 rotor sweep steps resolve it");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        ctx.n_rotor = c.steps;
        pmsm::PointMap map{{table_point(-10, 10)}};
        pmsm::apply_rotor_sweeps(map, ctx, plan, with_shares(c.shares));
        const Json& pt = map[0][0];
        if (*c.note) EXPECT_EQ(pt.value(pmsm::kSlottingNotResolved, ""), c.note);
        else EXPECT_FALSE(pt.contains(pmsm::kSlottingNotResolved)) << pt[pmsm::kSlottingNotResolved];
    }
}

}  // namespace
